// The whole interface in Simplified and Traditional Chinese: the running
// program is walked as a user would, through every view of the views bar, every
// menu of every view (each entry chosen with the mouse, each dialog it opens
// read and closed), the help window and the save prompt on quit. Every text
// it shows (its text report) must come from the Chinese string tables or the
// toolkit's Chinese texts: a text that only the English tables or the
// toolkit's English have, or that holds a word only English texts use, is an
// English leftover.
#include <pwd.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstring>
#include <functional>
#include <map>
#include <optional>
#include <regex>
#include <set>
#include <vector>

#include "app/tests/display/programharness.h"
#include "app/tests/display/textreportreader.h"
#include "platform/ui/resources.h"
#include "viewframe/core/doccommandids.h"
#include "viewframe/wx/docmenu.h"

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
        // A text of the English tables with its values filled in, when what it
        // says besides the values has a word that no Chinese text has.
        for (const auto& [pattern, words] : englishPatterns_)
            if (std::any_of(words.begin(), words.end(), [&](const std::string& w) { return !chineseWords_.count(w); }) &&
                std::regex_match(t, pattern))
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
            std::string pattern, literal;
            for (size_t i = 0; i < t.size(); ++i) {
                if (t[i] == '%' && i + 1 < t.size()) {
                    size_t j = i + 1;
                    while (j < t.size() && std::strchr("0123456789.-$l", t[j]))
                        ++j;
                    if (j < t.size() && std::strchr("sdux", t[j])) {
                        pattern += ".*";
                        literal += ' ';
                        i = j;
                        continue;
                    }
                }
                literal += t[i];
                pattern += std::isalnum(static_cast<unsigned char>(t[i])) || t[i] == ' ' ? std::string(1, t[i])
                                                                                       : std::string("\\") + t[i];
            }
            englishPatterns_.emplace_back(std::regex(pattern), Words(literal));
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
    std::vector<std::pair<std::regex, std::vector<std::string>>> englishPatterns_;
};

// ---- what may show in English -------------------------------------------------------

// Texts that are the same in every language.
struct SameEverywhere {
    const char* text;
    const char* why;
};
constexpr SameEverywhere kSameInEveryLanguage[] = {
    {"Ferrosk", "the chord and style view's name, a name like the program's own"},
    {"Quintalark Document", "a new song's template property, stored in the song as it stands"},
};

// English that is being taken out of the interface elsewhere: listed while it
// is still shown, not counted. Each entry: the window ("menu" for a popup
// menu) and the texts.
struct KnownGapEntry {
    const char* window;
    const char* texts;  // a pattern of the whole text
    const char* where;
};
// None at present.
const std::vector<KnownGapEntry> kKnownGaps;

const char* KnownGap(const ShownText& t) {
    for (const KnownGapEntry& g : kKnownGaps)
        if (t.window == g.window && std::regex_match(t.text, std::regex(g.texts)))
            return g.where;
    return nullptr;
}

// What a text field holds that is the user's and not the interface's: a
// file's path, the user's name (the author of a new song).
bool UsersData(const ShownText& t) {
    if (t.kind != "value")
        return false;
    const passwd* user = ::getpwuid(::geteuid());
    return t.text.rfind('/', 0) == 0 || (user && t.text == user->pw_name);
}

bool SameInEveryLanguage(const std::string& text) {
    return std::any_of(std::begin(kSameInEveryLanguage), std::end(kSameInEveryLanguage),
                       [&](const SameEverywhere& s) { return text == s.text; });
}

// ---- the walk ----------------------------------------------------------------------

// Menu entries that open a dialog though their texts end in no dots: the
// Setup menu's.
constexpr int kSetupDialogs[] = {qk::ID_SYSTEM_EXCLUSIVE, qk::ID_STYLE_DATA, qk::ID_MIDI_DRIVER, qk::ID_TICKS_SETUP,
                                 qk::ID_TRACK_DRIVER};

bool EndsWith(const std::string& t, const std::string& end) {
    return t.size() >= end.size() && t.compare(t.size() - end.size(), end.size(), end) == 0;
}

bool OpensDialog(const ShownText& entry) {
    return EndsWith(entry.text, "...") || EndsWith(entry.text, "\xE2\x80\xA6") ||
           std::find(std::begin(kSetupDialogs), std::end(kSetupDialogs), entry.command) != std::end(kSetupDialogs);
}

std::vector<ShownText> Placed(const TextReport& t, const std::string& kind) {
    std::vector<ShownText> out;
    for (const ShownText& s : t.texts)
        if (s.kind == kind && !s.rect.IsEmpty())
            out.push_back(s);
    return out;
}

// The first placed text of a kind that reads `text` as the tables have it (see Normal).
std::optional<ShownText> Shown(const TextReport& t, const std::string& kind, const std::string& text) {
    for (const ShownText& s : Placed(t, kind))
        if (Normal(s.text) == text)
            return s;
    return std::nullopt;
}

// The menu bar is laid out: each of its menus has its place.
bool MenusPlaced(const TextReport& t) {
    return std::any_of(t.texts.begin(), t.texts.end(), [](const ShownText& s) { return s.kind == "menu"; }) &&
           std::none_of(t.texts.begin(), t.texts.end(), [](const ShownText& s) { return s.kind == "menu" && s.rect.IsEmpty(); });
}
bool MenuOpen(const TextReport& t) { return !Placed(t, "menuitem").empty(); }
// At rest with its menu bar laid out and no menu open.
bool AtRest(const TextReport& t) { return t.Idle() && MenusPlaced(t) && !MenuOpen(t); }

class InterfaceLanguage : public ProgramTest, public ::testing::WithParamInterface<std::string> {
protected:
    UiLanguage Language() const {
        return GetParam() == "zh_CN" ? UiLanguage::SimplifiedChinese : UiLanguage::TraditionalChinese;
    }
    // A string of a deliverable's tables in the language, as the screen shows it.
    std::string Text(const char* module, int id) const {
        const std::string* s = GetResourceModule(module).FindString(id, Language());
        return s ? Normal(s->substr(0, s->find('\n'))) : std::string();
    }
    std::string Report() const { return (root_ / "report.txt").string(); }
    TextReport Now() const { return ReadTextReport(Report()); }
    TextReport Await(const std::function<bool(const TextReport&)>& test, std::chrono::seconds limit = 20s) const {
        return WaitReport(Report(), test, limit);
    }
    std::string Shot(const std::string& name) const { return "language_" + GetParam() + "_" + name; }
    void ClickAt(const wxRect& r, int button = 1) {
        const wxPoint c = r.GetPosition() + wxPoint(r.GetWidth() / 2, r.GetHeight() / 2);
        const std::string to = std::to_string(c.x) + " " + std::to_string(c.y);
        // A move to where the pointer is already would wait for a motion that never comes.
        // Clicked once the program has done with what came before (a busy
        // program misses nothing, but a click on a menu still being laid out
        // lands beside it), never as the second half of a double click.
        p_.Sync();
        if (Shell("xdotool getmouselocation | cut -d' ' -f1,2 | tr -d 'xy:'") != to)
            Shell("xdotool mousemove --sync " + to);
        p_.BeforeClick();
        Shell("xdotool click " + std::to_string(button));
    }
    // A key in one of the program's windows: without a window manager a new
    // window does not take the keyboard by itself.
    void KeyIn(const std::string& window, const std::string& key) {
        Shell("xdotool windowfocus --sync " + window + " 2>/dev/null; xdotool key --clearmodifiers " + key);
    }
    // The program's window that shows up after `before` (a dialog, a message
    // box); empty when none comes within 20 s.
    std::string NewWindow(const std::vector<std::string>& before) {
        for (auto until = std::chrono::steady_clock::now() + 20s; std::chrono::steady_clock::now() < until;
             std::this_thread::sleep_for(100ms))
            for (const std::string& w : p_.Windows())
                if (std::find(before.begin(), before.end(), w) == before.end())
                    return w;
        return {};
    }
    // A picture of the whole screen once it stands still (a menu or a dialog
    // drawn), under test-output.
    void SaveScreen(const std::string& name) {
        wxImage shot = ScreenImage();
        for (int i = 0; i < 20; ++i) {
            std::this_thread::sleep_for(150ms);
            wxImage again = ScreenImage();
            const bool still = SameImage(shot, again);
            shot = again;
            if (still)
                break;
        }
        if (shot.IsOk())
            shot.SaveFile(std::string(QK_TEST_OUTPUT) + "/" + Shot(name) + ".png", wxBITMAP_TYPE_PNG);
    }

    // Starts the program in the language and waits for its views bar.
    void Start(const std::vector<std::string>& args, const std::string& title) {
        const fs::path config = root_ / "config" / "quintalark";
        fs::create_directories(config);
        std::ofstream(config / "Vardune for Quintalark.ini") << "[Settings]\nLanguage=" << GetParam() << "\n";
        env_.push_back("QK_TEXT_REPORT=" + Report());
        // A mail program that is not there, as xdg-email says it: Send Mail
        // tells so in a message.
        fs::create_directories(root_ / "bin");
        std::ofstream(root_ / "bin" / "xdg-email") << "#!/bin/sh\nexit 3\n";
        fs::permissions(root_ / "bin" / "xdg-email", fs::perms::owner_all);
        env_.push_back("PATH=" + (root_ / "bin").string() + ":" + std::getenv("PATH"));
        ASSERT_TRUE(p_.Start(args, env_, log_));
        ASSERT_TRUE(p_.WaitWindow(title)) << "no main window \"Quintalark - " << title << "\"\n" << Log();
        const TextReport r = Await([](const TextReport& t) { return AtRest(t) && Placed(t, "cell").size() >= 4; }, 60s);
        ASSERT_GE(Placed(r, "cell").size(), 4u) << "the views bar has not its items\n" << Log();
    }
    // On a song of its own, whose texts hold no English words.
    void StartOnSong() {
        song_ = root_ / "songs" / "q1.qkn";
        WriteScale(song_);
        Start({song_.string()}, song_.filename().string());
    }
    // On a new song, whose name is the toolkit's in the language.
    void StartOnNewSong() {
        std::string unnamed;
        for (const auto& [en, zh] : CatalogEntries(fs::path("/usr/share/locale") / GetParam() / "LC_MESSAGES" / "wxstd-3.2.mo"))
            if (en == "unnamed")
                unnamed = zh;
        ASSERT_TRUE(HasCjk(unnamed)) << "the toolkit has no Chinese name for a new document";
        Start({}, unnamed + "1");
    }

    std::vector<ShownText> ViewsBarItems() const { return Placed(Now(), "cell"); }
    // Shows the view of a views bar item and waits until it is shown with its menus.
    void ShowView(const ShownText& item) {
        ClickAt(item.rect);
        const TextReport r = Await([&](const TextReport& t) { return AtRest(t) && t.Has("selected", item.text); }, 30s);
        ASSERT_TRUE(r.Has("selected", item.text)) << item.text << " is not shown";
    }
    // Opens a menu of the menu bar with the mouse; the report with it open.
    TextReport OpenMenu(const ShownText& menu) {
        ClickAt(menu.rect);
        return Await(MenuOpen, 10s);
    }
    // Opens a menu of the menu bar and waits until its entry `text` has its
    // place (the toolkit lays a menu's entries out one after the other).
    std::optional<ShownText> OpenMenuAt(const ShownText& menu, const std::string& text) {
        ClickAt(menu.rect);
        return Shown(Await([&](const TextReport& t) { return Shown(t, "menuitem", text).has_value(); }, 10s), "menuitem",
                     text);
    }
    void CloseMenus() {
        for (int i = 0; i < 3 && MenuOpen(Now()); ++i) {
            Shell("xdotool key Escape");
            Await([](const TextReport& t) { return !MenuOpen(t); }, 5s);
        }
    }
    // Opens every menu of the menu bar, so that its entries are shown as they
    // are at that moment, and closes it again.
    void OpenEveryMenu(const std::string& shot) {
        const std::vector<ShownText> menus = Placed(Await(MenusPlaced, 10s), "menu");
        ASSERT_GE(menus.size(), 4u);
        for (const ShownText& menu : menus) {
            EXPECT_TRUE(MenuOpen(OpenMenu(menu))) << menu.text << " did not open";
            if (&menu == &menus.back())
                SaveScreen(shot);
            CloseMenus();
        }
    }
    // The menus of the shared document menu (File, Edit, Song, Play, Setup,
    // Help), by their texts.
    std::set<std::string> SharedMenus() const {
        std::set<std::string> out;
        for (int id : {62700, 62728, 62731, 62717, 62709, 62714})
            out.insert(Text("Common", id));
        return out;
    }
    // Every enabled entry of the menu bar's menus (those that `walk` takes)
    // that opens a dialog: each opened, read, kept as a picture and closed;
    // the song stays as it was. An entry met before (the same menu, the same
    // entry) is not opened again.
    void OpenEveryDialogOfTheMenus(std::set<std::string>& opened, const std::function<bool(const std::string&)>& walk) {
        for (const ShownText& menu : Placed(Await(MenusPlaced, 10s), "menu")) {
            if (!walk(Normal(menu.text)))
                continue;
            std::vector<ShownText> entries;
            for (const ShownText& e : Placed(OpenMenu(menu), "menuitem"))
                if (e.enabled && OpensDialog(e) && opened.insert(Normal(menu.text) + " > " + Normal(e.text)).second)
                    entries.push_back(e);
            CloseMenus();
            for (const ShownText& e : entries) {
                const std::string what = menu.text + " > " + e.text;
                const std::vector<std::string> before = p_.Windows();
                const std::optional<ShownText> entry = OpenMenuAt(menu, Normal(e.text));
                ASSERT_TRUE(entry) << e.text << " is not in " << menu.text;
                const int modified = Now().modified;
                ClickAt(entry->rect);
                CloseDialog(what, dialogShots_ + std::to_string(++dialogs_), before);
                // A cancelled import leaves the song marked changed, as the
                // document's commands do; nothing else may.
                if (entry->command == qk::ID_MIDI_IMPORT)
                    markedChanged_ = true;
                else
                    EXPECT_EQ(Now().modified, modified) << what << ", closed with Escape, changed the song";
            }
        }
    }
    // Waits for the dialog of the last command (a modal dialog, a message box
    // or a file dialog), keeps a picture of the screen with it and closes it
    // with Escape (else its Cancel button); then waits until the program is at
    // rest again. `before`: the program's windows before the command.
    void CloseDialog(const std::string& what, const std::string& shot, const std::vector<std::string>& before) {
        ASSERT_GT(Await([](const TextReport& t) { return t.modal > 0; }).modal, 0) << what << " opened no dialog";
        // Its window: the program's window that was not there before.
        const std::string dialog = NewWindow(before);
        ASSERT_FALSE(dialog.empty()) << what << ": the dialog's window did not show";
        SaveScreen(shot);
        KeyIn(dialog, "Escape");
        TextReport after = Await([](const TextReport& t) { return t.modal == 0 && t.done; }, 10s);
        if (after.modal > 0)
            if (const auto cancel = Shown(after, "label", Text("Common", 2))) {
                ClickAt(cancel->rect);
                after = Await([](const TextReport& t) { return t.modal == 0 && t.done; }, 10s);
            }
        ASSERT_EQ(after.modal, 0) << what << ": the dialog does not close with Escape or Cancel";
        Await(AtRest, 10s);
    }
    // Ends the program: the song was not changed, so no prompt comes (but
    // for a cancelled import, whose prompt is answered No).
    void QuitUnchanged() {
        const std::vector<std::string> before = p_.Windows();
        p_.Key("ctrl+q");
        if (markedChanged_) {
            ASSERT_GT(Await([](const TextReport& t) { return t.modal > 0; }).modal, 0) << "no save prompt";
            KeyIn(NewWindow(before), "alt+n");
        }
        const int status = p_.WaitExit(60s);
        EXPECT_EQ(status, 0) << "the program asked to save a song that the walk should not have changed\n" << Log();
    }
    // No text shown in the run was English, but for the known gaps, which
    // are listed.
    void ExpectNoEnglish() {
        const InterfaceTexts tables(GetParam());
        std::string list, gaps;
        size_t count = 0;
        std::set<std::string> listed;
        for (const ShownText& t : ReadSeenTexts(Report())) {
            const std::string why = tables.Leftover(t.text);
            // A window's name without a caption shows nowhere.
            if (why.empty() || t.kind == "name" || SameInEveryLanguage(t.text) || UsersData(t) ||
                !listed.insert(t.text).second)
                continue;
            if (const char* gap = KnownGap(t)) {
                gaps += "  " + t.kind + " \"" + t.text + "\" (" + gap + ")\n";
                continue;
            }
            ++count;
            list += "  " + t.kind + " \"" + t.text + "\" in \"" + t.window + "\": " + why + "\n";
        }
        if (!gaps.empty())
            std::printf("Known gaps, English still shown in the %s interface:\n%s", GetParam().c_str(), gaps.c_str());
        EXPECT_EQ(count, 0u) << "English texts:\n" << list;
        EXPECT_EQ(Log().find("ERROR: AddressSanitizer"), std::string::npos) << Log();
    }

    void TearDown() override {
        if (p_.pid > 0) {
            ::kill(p_.pid, SIGKILL);
            ::waitpid(p_.pid, nullptr, 0);
            p_.pid = -1;
        }
        ProgramTest::TearDown();
    }

    Program p_;
    fs::path song_;
    int dialogs_ = 0;            // the dialogs opened so far
    std::string dialogShots_;    // the names of their pictures, before their numbers
    bool markedChanged_ = false;  // a cancelled import marked the song changed
};

// Every view of the views bar with its menus, toolbars and palettes, the
// views bar button's menu, the status while the song plays, the help window,
// the play/mix panel and the save prompt on quit with its buttons.
TEST_P(InterfaceLanguage, EveryViewMenuAndPromptIsInTheLanguage) {
    StartOnSong();
    OpenEveryMenu("start");
    // Each view of the views bar, in turn.
    const std::vector<ShownText> items = ViewsBarItems();
    for (const ShownText& item : items) {
        ShowView(item);
        OpenEveryMenu("view" + std::to_string(&item - items.data()));
    }
    // The views bar button's menu: its arrow.
    std::optional<ShownText> viewsBar;
    for (const ShownText& s : Placed(Now(), "tool"))
        if (s.rect.GetWidth() > 30 && s.rect.GetY() < 60 && (!viewsBar || s.rect.GetX() > viewsBar->rect.GetX()))
            viewsBar = s;
    ASSERT_TRUE(viewsBar) << "no views bar button";
    ClickAt(wxRect(viewsBar->rect.GetRight() - 8, viewsBar->rect.GetY(), 6, viewsBar->rect.GetHeight()));
    const TextReport barMenu = Await(MenuOpen, 10s);
    for (int id : {33012, 33013, 33014})
        EXPECT_TRUE(Shown(barMenu, "menuitem", Text("Quintalark", id))) << "the views bar button's menu lacks " << id;
    SaveScreen("viewsbar_menu");
    CloseMenus();

    // The song plays: the status bar says so.
    p_.Key("space");
    EXPECT_TRUE(Shown(Await([&](const TextReport& t) { return Shown(t, "status", Text("Quintalark", 62615)).has_value(); }),
                      "status", Text("Quintalark", 62615)))
        << "the status bar does not say that the song plays";
    p_.Key("space");
    Await(AtRest, 10s);

    // The help window and its menus.
    p_.Key("F1");
    const std::string help = Text("Pelloway", 131);
    EXPECT_TRUE(Await([&](const TextReport& t) { return AtRest(t) && t.Has("selected", help); }, 30s).Has("selected", help));
    OpenEveryMenu("help");

    // A change in the first view (Song > Insert Measures..., OK).
    ShowView(items.front());
    const std::optional<ShownText> songMenu = Shown(Await(MenusPlaced, 10s), "menu", Text("Common", 62731));
    ASSERT_TRUE(songMenu) << "no Song menu";
    // A click the menu let pass (on a busy machine it may still be placing
    // its entries) is given again, the menu opened anew.
    std::vector<std::string> windows;
    bool asked = false;
    for (int attempt = 0; attempt < 3 && !asked; ++attempt) {
        CloseMenus();
        const std::optional<ShownText> insert = OpenMenuAt(*songMenu, Text("Common", 62740));
        ASSERT_TRUE(insert) << "no Insert Measures entry";
        windows = p_.Windows();
        ClickAt(insert->rect);
        asked = Await([](const TextReport& t) { return t.modal > 0; }, 15s).modal > 0;
    }
    ASSERT_TRUE(asked) << "Insert Measures opened no dialog";
    KeyIn(NewWindow(windows), "Return");  // OK, the default button
    ASSERT_TRUE(Await(AtRest, 10s).Idle());

    // The play/mix panel, from the main window's View menu with the views closed.
    const auto pages = [](const TextReport& t) {
        return std::count_if(t.texts.begin(), t.texts.end(), [](const ShownText& s) { return s.kind == "page"; });
    };
    for (int i = 0; i < 10 && pages(Now()) > 0; ++i) {
        const auto before = pages(Now());
        p_.Key("ctrl+F4");
        Await([&](const TextReport& t) { return t.Idle() && pages(t) < before; }, 10s);
    }
    const std::optional<ShownText> viewMenu = Shown(Await(MenusPlaced, 10s), "menu", Text("Quintalark", 62706));
    ASSERT_TRUE(viewMenu) << "no View menu with the views closed";
    const std::optional<ShownText> panel = OpenMenuAt(*viewMenu, Text("Quintalark", 62707));
    ASSERT_TRUE(panel) << "no Play/Mix Panel entry";
    const size_t shownBefore = Now().texts.size();
    ClickAt(panel->rect);
    EXPECT_GT(Await([&](const TextReport& t) { return AtRest(t) && t.texts.size() > shownBefore + 8; }).texts.size(),
              shownBefore + 8)
        << "the play/mix panel did not show";
    SaveScreen("playmix");

    // Quit: the save prompt and its buttons. Cancel first: the program stays; then Yes.
    const std::vector<std::string> beforePrompt = p_.Windows();
    p_.Key("ctrl+q");
    const TextReport prompt = Await([](const TextReport& t) {
        return t.modal > 0 && std::any_of(t.texts.begin(), t.texts.end(), [](const ShownText& s) { return s.kind == "button"; });
    }, 30s);
    ASSERT_GT(prompt.modal, 0) << "no save prompt\n" << Log();
    CloseDialog("the save prompt", "save_prompt", beforePrompt);
    p_.Key("ctrl+q");
    ASSERT_GT(Await([](const TextReport& t) { return t.modal > 0; }).modal, 0) << "no save prompt the second time";
    // Yes, the default: the song is saved and the program ends.
    KeyIn(NewWindow(beforePrompt), "Return");
    EXPECT_EQ(p_.WaitExit(60s), 0) << Log();

    ExpectNoEnglish();
    // The report saw the prompt and a good part of the interface.
    const std::vector<ShownText> seen = ReadSeenTexts(Report());
    EXPECT_GE(seen.size(), 300u);
    EXPECT_TRUE(std::any_of(seen.begin(), seen.end(), [](const ShownText& s) { return s.kind == "message"; }));
}

// Every dialog behind the shared document menu (File, Song, Setup, Help),
// opened and closed with Escape: the song stays as it was.
TEST_P(InterfaceLanguage, EveryDialogOfTheDocumentMenuIsInTheLanguage) {
    StartOnNewSong();
    dialogShots_ = "menus_dialog";
    std::set<std::string> opened;
    const std::set<std::string> shared = SharedMenus();
    OpenEveryDialogOfTheMenus(opened, [&](const std::string& menu) { return shared.count(menu) > 0; });
    std::string list;
    for (const std::string& o : opened)
        list += "  " + o + "\n";
    // File (4), Song (10), Setup (5), Help (1).
    EXPECT_GE(opened.size(), 20u) << "the dialogs opened:\n" << list;
    QuitUnchanged();
    ExpectNoEnglish();
}

// Each view's own menus with the dialogs behind them, the chord pickers of
// the chord grid, the notation view's context menu and the help window's
// menus: the song stays as it was.
TEST_P(InterfaceLanguage, EveryViewsDialogsPickersAndContextMenusAreInTheLanguage) {
    StartOnSong();
    dialogShots_ = "views_dialog";
    std::set<std::string> opened;
    const std::set<std::string> shared = SharedMenus();
    const auto own = [&](const std::string& menu) { return shared.count(menu) == 0; };
    bool pickers = false, contextMenu = false;
    for (const ShownText& item : ViewsBarItems()) {
        ShowView(item);
        OpenEveryDialogOfTheMenus(opened, own);
        const std::optional<ShownText> page = Shown(Now(), "page", Normal(item.text));
        ASSERT_TRUE(page);
        if (Normal(item.text) == Text("Ferroskel", 130)) {
            // A beat of the chord row: the chord pickers, closed with Escape.
            const std::vector<std::string> before = p_.Windows();
            ClickAt(wxRect(page->rect.x + 150, page->rect.y + 58, 4, 4));
            const auto shown = [](const TextReport& t) { return !Placed(t, "name").empty() && !Placed(t, "item").empty(); };
            pickers = shown(Await(shown, 10s));
            ASSERT_TRUE(pickers) << "the chord row opened no chord pickers";
            SaveScreen("chordpickers");
            KeyIn(NewWindow(before), "Escape");
            EXPECT_TRUE(Await([](const TextReport& t) { return Placed(t, "name").empty(); }, 10s).Idle())
                << "the chord pickers do not close with Escape";
        } else if (Normal(item.text) == Text("Gallidor", 120)) {
            // The context menu of the notes' pane.
            ClickAt(wxRect(page->rect.GetPosition() + wxPoint(page->rect.width / 2, page->rect.height / 2), wxSize(4, 4)),
                    3);
            contextMenu = MenuOpen(Await(MenuOpen, 10s));
            EXPECT_TRUE(contextMenu) << "no context menu in the notation view";
            SaveScreen("notation_context_menu");
            CloseMenus();
        }
        EXPECT_EQ(Await(AtRest, 10s).modified, 0) << item.text << ": the walk changed the song";
    }
    EXPECT_TRUE(pickers && contextMenu) << "the chord grid or the notation view is missing";
    p_.Key("F1");
    const std::string help = Text("Pelloway", 131);
    Await([&](const TextReport& t) { return AtRest(t) && t.Has("selected", help); }, 30s);
    OpenEveryDialogOfTheMenus(opened, own);
    QuitUnchanged();
    ExpectNoEnglish();
}

INSTANTIATE_TEST_SUITE_P(Chinese, InterfaceLanguage, ::testing::Values("zh_CN", "zh_TW"),
                         [](const ::testing::TestParamInfo<std::string>& i) { return i.param; });

}  // namespace
}  // namespace qk::programtest
