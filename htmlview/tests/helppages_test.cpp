// The help of the application folder as the build lays it out: every link of
// every page (help and song library, in the three languages) leads to a page,
// a picture or a song that is there; every help page of a language is reached
// from that language's contents; each page has its counterparts in the other
// two languages, the style sheet and a way back to the contents.
#include <gtest/gtest.h>

#include <deque>
#include <filesystem>
#include <fstream>
#include <map>
#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "htmlview/core/browserlogic.h"

namespace {

namespace fs = std::filesystem;

const fs::path kApp = fs::path(QK_APP_DIR);
const fs::path kHelp = kApp / "Help";
const char* const kLanguages[] = {"", "zh_CN", "zh_TW"};  // "" is English, the folder itself

std::string ReadText(const fs::path& file) {
    std::ifstream in(file, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

bool IsPage(const fs::path& p) { return p.extension() == ".htm" || p.extension() == ".html"; }

// The pages of one language of the help: the pages of its folder.
std::set<fs::path> PagesOf(const std::string& language) {
    std::set<fs::path> pages;
    const fs::path folder = language.empty() ? kHelp : kHelp / language;
    for (const auto& e : fs::directory_iterator(folder))
        if (e.is_regular_file() && IsPage(e.path()))
            pages.insert(fs::weakly_canonical(e.path()));
    return pages;
}

struct Link {
    std::string attribute;  // href or src
    std::string target;     // as written
};

std::vector<Link> LinksOf(const std::string& html) {
    static const std::regex attr(R"re(\b(href|src)\s*=\s*"([^"]*)")re", std::regex::icase);
    std::vector<Link> links;
    for (std::sregex_iterator i(html.begin(), html.end(), attr), end; i != end; ++i)
        links.push_back({(*i)[1].str(), (*i)[2].str()});
    return links;
}

// A link as a file of the application folder: none for a link that the
// program handles itself (the song search) or one that leads elsewhere.
std::optional<fs::path> FileOf(const fs::path& page, const std::string& target) {
    if (target.empty() || target[0] == '#')
        return std::nullopt;
    if (target.find("://") != std::string::npos || target.rfind("mailto:", 0) == 0)
        return std::nullopt;
    if (qk::html::ActionFor(target) == qk::html::NavigationAction::HandOver &&
        qk::html::LastComponent(target) == "QKC_SEARCH")
        return std::nullopt;
    std::string file = target.substr(0, target.find_first_of("?#"));
    // Escapes as a browser reads them.
    std::string decoded;
    for (size_t i = 0; i < file.size(); ++i) {
        if (file[i] == '%' && i + 2 < file.size()) {
            decoded += static_cast<char>(std::stoi(file.substr(i + 1, 2), nullptr, 16));
            i += 2;
        } else {
            decoded += file[i];
        }
    }
    return fs::weakly_canonical(page.parent_path() / decoded);
}

bool Inside(const fs::path& file, const fs::path& folder) {
    const fs::path f = fs::weakly_canonical(folder);
    const auto [end, unused] = std::mismatch(f.begin(), f.end(), file.begin(), file.end());
    return end == f.end();
}

bool IsPng(const fs::path& file) {
    const std::string data = ReadText(file);
    return data.size() > 100 && data.compare(0, 8, "\x89PNG\r\n\x1a\n") == 0;
}

// Every page of the help and of the song library.
std::vector<fs::path> AllPages() {
    std::vector<fs::path> pages;
    for (const fs::path folder : {kHelp, kApp / "Introduce"})
        for (const auto& e : fs::recursive_directory_iterator(folder))
            if (e.is_regular_file() && IsPage(e.path()))
                pages.push_back(e.path());
    return pages;
}

TEST(HelpPages, EveryLinkAndPictureLeadsToAFileOfTheApplicationFolder) {
    const std::vector<fs::path> pages = AllPages();
    ASSERT_GE(pages.size(), 30u);
    int pictures = 0;
    for (const fs::path& page : pages) {
        SCOPED_TRACE(page.string());
        for (const Link& link : LinksOf(ReadText(page))) {
            const std::optional<fs::path> file = FileOf(page, link.target);
            if (!file) {
                EXPECT_EQ(link.target.find("://"), std::string::npos) << "a link out of the program: " << link.target;
                continue;
            }
            EXPECT_TRUE(fs::is_regular_file(*file)) << link.attribute << "=\"" << link.target << "\" is missing";
            EXPECT_TRUE(Inside(*file, kApp)) << link.target << " leads out of the application folder";
            if (link.attribute == "src" || file->extension() == ".png") {
                ++pictures;
                EXPECT_TRUE(IsPng(*file)) << link.target << " is not a picture";
            }
        }
    }
    EXPECT_GE(pictures, 24) << "the help shows too few pictures";
}

TEST(HelpPages, EachLanguagesContentsReachEveryPageOfItsLanguage) {
    for (const std::string language : kLanguages) {
        SCOPED_TRACE(language.empty() ? "English" : language);
        const std::set<fs::path> pages = PagesOf(language);
        ASSERT_GE(pages.size(), 11u);
        const fs::path folder = language.empty() ? kHelp : kHelp / language;
        const fs::path index = fs::weakly_canonical(folder / "index.htm");
        ASSERT_TRUE(pages.count(index));
        // Every page reached by following links from the contents.
        std::set<fs::path> reached{index};
        std::deque<fs::path> open{index};
        while (!open.empty()) {
            const fs::path page = open.front();
            open.pop_front();
            for (const Link& link : LinksOf(ReadText(page))) {
                const std::optional<fs::path> file = FileOf(page, link.target);
                if (file && IsPage(*file) && pages.count(*file) && reached.insert(*file).second)
                    open.push_back(*file);
            }
        }
        for (const fs::path& page : pages)
            EXPECT_TRUE(reached.count(page)) << page << " is not reached from " << index;
    }
}

TEST(HelpPages, EveryPageHasItsCounterpartsTheStyleSheetAndTheContents) {
    std::set<std::string> english;
    for (const fs::path& p : PagesOf(""))
        english.insert(p.filename().string());
    for (const std::string language : kLanguages) {
        std::set<std::string> names;
        for (const fs::path& page : PagesOf(language)) {
            SCOPED_TRACE(page.string());
            names.insert(page.filename().string());
            const std::string html = ReadText(page);
            bool styled = false, contents = page.filename() == "index.htm";
            std::set<std::string> otherLanguages;
            for (const Link& link : LinksOf(html)) {
                const std::optional<fs::path> file = FileOf(page, link.target);
                if (!file)
                    continue;
                styled = styled || file->filename() == "style.css";
                contents = contents || (file->filename() == "index.htm" && file->parent_path() == page.parent_path());
                // The same page in another language of the help.
                const fs::path help = fs::weakly_canonical(kHelp);
                const fs::path folder = file->parent_path();
                const bool inHelp = folder == help || folder.parent_path() == help;
                if (inHelp && file->filename() == page.filename() && *file != page)
                    otherLanguages.insert(folder.string());
            }
            EXPECT_TRUE(styled) << "no style sheet";
            EXPECT_TRUE(contents) << "no link to the contents";
            EXPECT_EQ(otherLanguages.size(), 2u) << "not linked to the page in the other two languages";
            // The language the page says it is in.
            const std::string lang = language.empty() ? "en" : language == "zh_CN" ? "zh-CN" : "zh-TW";
            EXPECT_NE(html.find("<html lang=\"" + lang + "\""), std::string::npos);
        }
        EXPECT_EQ(names, english) << (language.empty() ? "English" : language);
    }
}

// The pictures that show the interface's texts show them in the page's language.
TEST(HelpPages, PicturesWithTextAreInThePagesLanguage) {
    for (const std::string language : {"zh_CN", "zh_TW"}) {
        for (const fs::path& page : PagesOf(language)) {
            SCOPED_TRACE(page.string());
            for (const Link& link : LinksOf(ReadText(page))) {
                if (link.attribute != "src")
                    continue;
                const std::optional<fs::path> file = FileOf(page, link.target);
                ASSERT_TRUE(file);
                EXPECT_EQ(file->parent_path().filename(), language) << link.target;
            }
        }
    }
}

}  // namespace
