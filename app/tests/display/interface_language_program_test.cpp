// The whole interface in Simplified and Traditional Chinese: the running
// program is walked as a user would, through every view of the views bar, every
// menu of every view (each entry chosen with the mouse, each dialog it opens
// read and closed), the help window and the save prompt on quit. Every text
// it shows (its text report) must come from the Chinese string tables or the
// toolkit's Chinese texts: a text that only the English tables or the
// toolkit's English have, or that holds a word only English texts use, is an
// English leftover.
#include <algorithm>
#include <cctype>
#include <cstring>
#include <map>
#include <regex>
#include <set>

#include "app/tests/display/programharness.h"
#include "app/tests/display/textreportreader.h"
#include "platform/ui/resources.h"

namespace qk::programtest {
namespace {

// ---- the texts the interface may show ---------------------------------------------

bool HasCjk(const std::string& s) {
    for (size_t i = 0; i < s.size(); ++i) {
        const auto c = static_cast<unsigned char>(s[i]);
        // Three-byte UTF-8 sequences from U+2E80 on hold the CJK blocks and the full-width forms.
        if (c >= 0xE2 && c <= 0xEF && !(c == 0xE2 && static_cast<unsigned char>(s[i + 1]) < 0xBA))
            return true;
    }
    return false;
}

// A text as the tables and the screen can be compared: without mnemonics
// ("(&F)", "&", "_"), keys after a tab, trailing dots and colons, blanks at
// the ends.
std::string Normal(std::string t) {
    t = t.substr(0, t.find('\t'));
    t = std::regex_replace(t, std::regex(R"(\((&|_)?[A-Za-z0-9]\))"), "");
    std::string out;
    for (size_t i = 0; i < t.size(); ++i)
        if (!((t[i] == '&' || t[i] == '_') && i + 1 < t.size() && t[i + 1] != ' '))
            out += t[i];
    auto trailing = [&](const std::string& s) {
        return out.size() >= s.size() && out.compare(out.size() - s.size(), s.size(), s) == 0;
    };
    for (bool again = true; again;) {
        again = false;
        for (const char* end : {"...", "\xE2\x80\xA6", ":", "\xEF\xBC\x9A", " "})
            if (trailing(end)) {
                out.erase(out.size() - std::string(end).size());
                again = true;
            }
    }
    while (!out.empty() && out.front() == ' ')
        out.erase(0, 1);
    return out;
}

std::vector<std::string> Words(const std::string& text) {
    std::vector<std::string> words;
    std::string w;
    for (char c : text + ' ') {
        if (std::isalpha(static_cast<unsigned char>(c))) {
            w += static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
        } else {
            if (w.size() >= 3)
                words.push_back(w);
            w.clear();
        }
    }
    return words;
}

// The entries (msgid, msgstr) of a gettext catalog.
std::vector<std::pair<std::string, std::string>> CatalogEntries(const fs::path& file) {
    std::ifstream in(file, std::ios::binary);
    const std::string d((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    std::vector<std::pair<std::string, std::string>> out;
    if (d.size() < 20)
        return out;
    auto u32 = [&](size_t at) {
        uint32_t v = 0;
        std::memcpy(&v, d.data() + at, 4);
        return v;
    };
    const uint32_t n = u32(8), originals = u32(12), translations = u32(16);
    for (uint32_t i = 0; i < n; ++i) {
        const uint32_t ol = u32(originals + 8 * i), oo = u32(originals + 8 * i + 4);
        const uint32_t tl = u32(translations + 8 * i), to = u32(translations + 8 * i + 4);
        if (oo + ol > d.size() || to + tl > d.size())
            break;
        std::string id = d.substr(oo, ol);
        id = id.substr(id.find('\x04') == std::string::npos ? 0 : id.find('\x04') + 1);  // without its context
        out.emplace_back(id.substr(0, id.find('\0')), d.substr(to, tl).substr(0, d.substr(to, tl).find('\0')));
    }
    return out;
}

class InterfaceTexts {
public:
    explicit InterfaceTexts(const std::string& language) {
        const int lang = language == "zh_CN" ? 1 : 2;
        const fs::path resources = fs::path(QK_PROGRAM).parent_path() / "Resources";
        for (const auto& e : fs::directory_iterator(resources)) {
            if (!e.is_directory())
                continue;
            const ResourceModule m = ResourceModule::Load(e.path(), e.path().filename().string());
            for (const auto& [id, text] : m.Strings(UiLanguage::English))
                for (const std::string& line : Lines(text))
                    AddEnglish(line);
            for (const auto& [id, text] : m.Strings(static_cast<UiLanguage>(lang)))
                for (const std::string& line : Lines(text))
                    AddChinese(line);
            for (const auto& [id, dialog] : m.Dialogs())
                AddDialog(dialog.title, dialog.body, lang);
        }
        for (const char* domain : {"wxstd-3.2", "gtk30"})
            for (const auto& [en, zh] :
                 CatalogEntries(fs::path("/usr/share/locale") / language / "LC_MESSAGES" / (std::string(domain) + ".mo"))) {
                if (en.empty())
                    continue;
                toolkitEnglish_.insert(Normal(en));
                AddChinese(zh);
            }
    }

    // Why a text shown in the Chinese interface is English; empty when it is not.
    std::string Leftover(const std::string& shown) const {
        const std::string t = Normal(shown);
        if (t.empty() || HasCjk(t) || chinese_.count(t))
            return {};
        if (english_.count(t))
            return "only in the English string tables";
        for (const std::regex& pattern : englishPatterns_)
            if (std::regex_match(t, pattern))
                return "an English text of the string tables with its values filled in";
        if (toolkitEnglish_.count(t))
            return "the toolkit's English";
        for (const std::string& w : Words(t))
            if (englishWords_.count(w) && !chineseWords_.count(w))
                return "the English word \"" + w + "\"";
        return {};
    }

private:
    static std::vector<std::string> Lines(const std::string& text) {
        std::vector<std::string> lines;
        std::istringstream in(text);
        std::string line;
        while (std::getline(in, line))
            lines.push_back(line);
        return lines;
    }
    void AddEnglish(const std::string& text) {
        const std::string t = Normal(text);
        if (t.empty())
            return;
        english_.insert(t);
        for (const std::string& w : Words(t))
            englishWords_.insert(w);
        if (t.find('%') != std::string::npos) {
            std::string pattern;
            for (size_t i = 0; i < t.size(); ++i) {
                if (t[i] == '%' && i + 1 < t.size()) {
                    size_t j = i + 1;
                    while (j < t.size() && std::strchr("0123456789.-$l", t[j]))
                        ++j;
                    if (j < t.size() && std::strchr("sdux", t[j])) {
                        pattern += ".*";
                        i = j;
                        continue;
                    }
                }
                pattern += std::isalnum(static_cast<unsigned char>(t[i])) || t[i] == ' ' ? std::string(1, t[i])
                                                                                       : std::string("\\") + t[i];
            }
            englishPatterns_.emplace_back(pattern);
        }
    }
    void AddChinese(const std::string& text) {
        const std::string t = Normal(text);
        chinese_.insert(t);
        for (const std::string& w : Words(t))
            chineseWords_.insert(w);
    }
    void AddDialog(const LocalText& title, const DialogItem& item, int lang) {
        for (const LocalText* text : {&title, &item.text}) {
            if (text->count == 3) {
                AddEnglish(text->text[0]);
                AddChinese(text->text[static_cast<size_t>(lang)]);
            } else if (text->count == 1) {
                AddChinese(text->text[0]);  // one text for all three languages
            }
        }
        for (const DialogItem& child : item.children)
            AddDialog(LocalText(), child, lang);
    }

    std::set<std::string> english_, chinese_, toolkitEnglish_;
    std::set<std::string> englishWords_, chineseWords_;
    std::vector<std::regex> englishPatterns_;
};

// ---- the walk ----------------------------------------------------------------------

class InterfaceLanguage : public ProgramTest, public ::testing::WithParamInterface<std::string> {
protected:
    std::string Report() const { return (root_ / "report.txt").string(); }
    TextReport Now() const { return ReadTextReport(Report()); }
    void ClickAt(const wxRect& r, int button = 1) {
        const wxPoint c = r.GetPosition() + wxPoint(r.GetWidth() / 2, r.GetHeight() / 2);
        Shell("xdotool mousemove --sync " + std::to_string(c.x) + " " + std::to_string(c.y) + " click " +
              std::to_string(button));
    }
    static bool MenuOpen(const TextReport& t) {
        return std::any_of(t.texts.begin(), t.texts.end(),
                           [](const ShownText& s) { return s.kind == "menuitem" && !s.rect.IsEmpty(); });
    }
    // Starts the program in the language on a song of its own and waits for the views bar.
    void Start(Program& p) {
        const fs::path config = root_ / "config" / "quintalark";
        fs::create_directories(config);
        std::ofstream(config / "Vardune for Quintalark.ini") << "[Settings]\nLanguage=" << GetParam() << "\n";
        env_.push_back("QK_TEXT_REPORT=" + Report());
        // A song whose texts hold no English words.
        const fs::path song = root_ / "songs" / "q1.qkn";
        WriteScale(song);
        ASSERT_TRUE(p.Start({song.string()}, env_, log_));
        ASSERT_TRUE(p.WaitWindow("q1.qkn")) << Log();
        const TextReport r = WaitReport(Report(), [](const TextReport& t) {
            return t.Idle() && std::count_if(t.texts.begin(), t.texts.end(),
                                             [](const ShownText& s) { return s.kind == "cell"; }) >= 4;
        }, 60s);
        ASSERT_GE(std::count_if(r.texts.begin(), r.texts.end(), [](const ShownText& s) { return s.kind == "cell"; }),
                  4) << "the views bar has not its items\n" << Log();
    }
    // Opens every menu of the menu bar with the mouse, so that its entries are
    // shown as they are at that moment, and closes it again.
    void OpenEveryMenu(const std::string& shot) {
        std::vector<ShownText> menus;
        for (const ShownText& s : Now().texts)
            if (s.kind == "menu" && !s.rect.IsEmpty())
                menus.push_back(s);
        ASSERT_GE(menus.size(), 4u);
        for (const ShownText& menu : menus) {
            ClickAt(menu.rect);
            EXPECT_TRUE(MenuOpen(WaitReport(Report(), MenuOpen, 10s))) << menu.text << " did not open";
            Shell("xdotool key Escape");
            WaitReport(Report(), [](const TextReport& t) { return !MenuOpen(t); }, 10s);
        }
        p_->Shot(shot);
    }
    // Every English leftover among the texts shown in the run.
    std::vector<std::string> Leftovers() const {
        const InterfaceTexts tables(GetParam());
        std::vector<std::string> out;
        for (const ShownText& t : ReadSeenTexts(Report()))
            if (const std::string why = tables.Leftover(t.text); !why.empty())
                out.push_back(t.kind + " \"" + t.text + "\" in \"" + t.window + "\": " + why);
        return out;
    }
    // Song > Insert Measures..., and OK in its dialog.
    void InsertMeasure() {
        const auto text = [&](int id) {
            const std::string* s = GetResourceModule("Common").FindString(id, GetParam() == "zh_CN"
                                                                                 ? UiLanguage::SimplifiedChinese
                                                                                 : UiLanguage::TraditionalChinese);
            return s ? Normal(*s) : std::string();
        };
        const std::optional<ShownText> song = Now().Find("menu", text(62731));
        ASSERT_TRUE(song) << "no Song menu";
        ClickAt(song->rect);
        const std::optional<ShownText> insert =
            WaitReport(Report(), [&](const TextReport& t) { return t.Find("menuitem", text(62740)).has_value(); }, 10s)
                .Find("menuitem", text(62740));
        ASSERT_TRUE(insert) << "no Insert Measures entry";
        ClickAt(insert->rect);
        ASSERT_GT(WaitReport(Report(), [](const TextReport& t) { return t.modal > 0; }, 10s).modal, 0);
        // The dialog has the keyboard: its default button takes Return.
        p_->WaitFor("xdotool getwindowfocus | grep -vx '" + p_->window + "'", 10s);
        Shell("xdotool key Return");
        ASSERT_TRUE(WaitReport(Report(), [](const TextReport& t) { return t.Idle(); }, 10s).Idle());
    }
    Program* p_ = nullptr;
};

// Every view of the views bar with its menus and toolbars, the views bar
// button's menu, the status while the song plays, the help window, and the
// save prompt on quit with its buttons.
TEST_P(InterfaceLanguage, EveryViewMenuAndPromptIsInTheLanguage) {
    Program p;
    p_ = &p;
    Start(p);
    OpenEveryMenu("language_" + GetParam() + "_start");
    // Each view of the views bar, in turn.
    std::vector<ShownText> items;
    for (const ShownText& s : Now().texts)
        if (s.kind == "cell" && !s.rect.IsEmpty())
            items.push_back(s);
    for (const ShownText& item : items) {
        const TextReport before = Now();
        const size_t pages = static_cast<size_t>(std::count_if(before.texts.begin(), before.texts.end(),
                                                               [](const ShownText& s) { return s.kind == "page"; }));
        ClickAt(item.rect);
        WaitReport(Report(), [&](const TextReport& t) {
            return t.Idle() && (t.Has("page", item.text) ||
                                static_cast<size_t>(std::count_if(t.texts.begin(), t.texts.end(), [](const ShownText& s) {
                                    return s.kind == "page";
                                })) > pages);
        }, 30s);
        OpenEveryMenu("language_" + GetParam() + "_view" + std::to_string(&item - items.data()));
    }
    // The views bar button's menu: its arrow.
    const TextReport r = Now();
    std::optional<ShownText> viewsBar;
    for (const ShownText& s : r.texts)
        if (s.kind == "tool" && s.rect.GetWidth() > 30 && (!viewsBar || s.rect.GetX() > viewsBar->rect.GetX()) &&
            s.rect.GetY() < 60)
            viewsBar = s;
    ASSERT_TRUE(viewsBar) << "no views bar button";
    ClickAt(wxRect(viewsBar->rect.GetRight() - 8, viewsBar->rect.GetY(), 6, viewsBar->rect.GetHeight()));
    EXPECT_TRUE(MenuOpen(WaitReport(Report(), MenuOpen, 10s))) << "the views bar button's menu did not open";
    p.Shot("language_" + GetParam() + "_viewsbar_menu");
    Shell("xdotool key Escape");
    WaitReport(Report(), [](const TextReport& t) { return !MenuOpen(t); }, 10s);

    // The song plays: the status bar says so.
    p.Key("space");
    WaitReport(Report(), [](const TextReport& t) {
        return std::any_of(t.texts.begin(), t.texts.end(), [](const ShownText& s) { return s.kind == "status"; });
    }, 10s);
    p.Key("space");
    WaitReport(Report(), [](const TextReport& t) { return t.Idle(); }, 10s);

    // The help window and its menus.
    p.Key("F1");
    WaitReport(Report(), [](const TextReport& t) {
        return t.Idle() && std::count_if(t.texts.begin(), t.texts.end(), [](const ShownText& s) {
                               return s.kind == "tool";
                           }) > 20;
    }, 30s);
    OpenEveryMenu("language_" + GetParam() + "_help");

    // A change (Song > Insert Measures..., OK), then quit: the save prompt and its buttons.
    InsertMeasure();
    p.Key("ctrl+q");
    const TextReport prompt = WaitReport(Report(), [](const TextReport& t) {
        return t.modal > 0 && std::any_of(t.texts.begin(), t.texts.end(), [](const ShownText& s) {
                   return s.kind == "button";
               });
    }, 30s);
    ASSERT_GT(prompt.modal, 0) << "no save prompt\n" << Log();
    const wxImage shot = ScreenImage();
    if (shot.IsOk())
        shot.SaveFile(std::string(QK_TEST_OUTPUT) + "/language_" + GetParam() + "_save_prompt.png", wxBITMAP_TYPE_PNG);
    // Cancel first: the program stays; then Yes.
    p.WaitFor("xdotool search --onlyvisible --name '^Quintalark$' 2>/dev/null", 10s);
    Shell("xdotool key Escape");
    WaitReport(Report(), [](const TextReport& t) { return t.modal == 0; }, 10s);
    p.Key("ctrl+q");
    WaitReport(Report(), [](const TextReport& t) { return t.modal > 0; }, 20s);
    const std::string box = p.WaitFor("xdotool search --onlyvisible --name '^Quintalark$' 2>/dev/null | head -1", 10s);
    // Yes, the default: the song is saved and the program ends.
    Shell("xdotool windowfocus --sync " + box + " 2>/dev/null; xdotool key Return");
    EXPECT_EQ(p.WaitExit(60s), 0) << Log();

    const std::vector<std::string> leftovers = Leftovers();
    std::string list;
    for (const std::string& l : leftovers)
        list += "  " + l + "\n";
    EXPECT_TRUE(leftovers.empty()) << leftovers.size() << " English texts:\n" << list;
    // The report saw the prompt and a good part of the interface.
    const std::vector<ShownText> seen = ReadSeenTexts(Report());
    EXPECT_GE(seen.size(), 300u);
    EXPECT_TRUE(std::any_of(seen.begin(), seen.end(), [](const ShownText& s) { return s.kind == "message"; }));
    EXPECT_EQ(Log().find("ERROR: AddressSanitizer"), std::string::npos) << Log();
}

INSTANTIATE_TEST_SUITE_P(Chinese, InterfaceLanguage, ::testing::Values("zh_CN", "zh_TW"),
                         [](const ::testing::TestParamInfo<std::string>& i) { return i.param; });

}  // namespace
}  // namespace qk::programtest
