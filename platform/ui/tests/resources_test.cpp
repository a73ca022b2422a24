/*
 * Checks the resource layer in three ways. The plain TEST cases parse string tables and dialog
 * layouts from in-memory text and check both the entries and the reported problems. The
 * FixtureResources cases look up strings, bitmaps, icons and dialogs through ResourceScope and
 * ScopedCodePage against the fixture tree. The ResourceCheck cases start each time from a module
 * that validates cleanly, spoil one file, and expect the checker to name the file, the line and
 * the fault. HasProblem matches problems by file-name suffix, line and message words, so no test
 * depends on a whole message text.
 */
#include "platform/ui/resources.h"

#include <gtest/gtest.h>

#include <algorithm>

#include "platform/ui/tests/testutil.h"

using qk::ResourceModule;
using qk::UiLanguage;
namespace fs = std::filesystem;

namespace {

// Points the process's resources at the test fixtures for one test.
class FixtureResources : public testing::Test {
    qk::test::FixtureResourceRoot resources_;
};

bool HasProblem(const qk::ResourceProblems& problems, std::string_view fileEnd, int line, std::string_view words) {
    return std::any_of(problems.begin(), problems.end(), [&](const qk::ResourceProblem& p) {
        // The size check comes first so the offset p.file.size() - fileEnd.size() cannot wrap
        // around when the file name is shorter than the suffix.
        const bool file = p.file.size() >= fileEnd.size() && p.file.compare(p.file.size() - fileEnd.size(), fileEnd.size(), fileEnd) == 0;
        return file && (line < 0 || p.line == line) && p.message.find(words) != std::string::npos;
    });
}

// Builds one line per problem and is only used as the failure text, so a failing expectation shows
// everything the parser or checker reported.
std::string Dump(const qk::ResourceProblems& problems) {
    std::string s;
    for (const auto& p : problems)
        s += p.ToString() + "\n";
    return s;
}

// A module folder with three complete string topics to spoil one file at a time.
void WriteGoodModule(const fs::path& m) {
    // Every topic has en, zh_CN and zh_TW with the same ids 1000 and 1001, and the dialog title
    // refers to @1000. The module therefore validates with no problems, and each case in
    // CatchesWhatWouldFailAtRunTime adds exactly the fault it writes.
    qk::test::WriteFile(m / "strings/a.en.txt", "1000 \"One\"\n1001 \"Two\"\n");
    qk::test::WriteFile(m / "strings/a.zh_CN.txt", "1000 \"一\"\n1001 \"二\"\n");
    qk::test::WriteFile(m / "strings/a.zh_TW.txt", "1000 \"一\"\n1001 \"二\"\n");
    qk::test::WriteFile(m / "dialogs/d.dlg", "dialog 500 @1000 {\n  label \"x\"\n  buttons ok\n}\n");
}

}  // namespace

TEST(StringTable, ReadsIdsAndEscapedTexts) {
    qk::ResourceProblems problems;
    // The input holds a comment, a blank line, leading blanks and a CRLF ending. It also holds the
    // highest accepted id 65535 and an empty text, so one call covers skipped lines, escapes and
    // the limits.
    const auto entries = qk::ParseStringTable(
        "# comment\n\n  12 \"tab\\there\"\r\n65535 \"quote \\\" and \\\\ and\\nnew line\"\n7 \"\"\n", "t.en.txt",
        problems);
    EXPECT_TRUE(problems.empty()) << Dump(problems);
    ASSERT_EQ(entries.size(), 3u);
    EXPECT_EQ(entries[0].id, 12);
    EXPECT_EQ(entries[0].text, "tab\there");
    EXPECT_EQ(entries[0].line, 3);
    EXPECT_EQ(entries[1].text, "quote \" and \\ and\nnew line");
    EXPECT_EQ(entries[2].text, "");
}

TEST(StringTable, BadLinesAreReportedWithTheirLine) {
    struct Case { const char* content; int line; const char* words; };
    const Case cases[] = {
        {"1 \"ok\"\n2 no quotes\n", 2, "expected"},
        {"1 \"ok\"\n\n3 \"open\n", 3, "closing quote"},
        {"1 \"a\\q\"\n", 1, "unknown escape"},
        {"0 \"zero\"\n", 1, "out of range"},
        {"65536 \"big\"\n", 1, "out of range"},
        {"5 \"a\"\n5 \"b\"\n", 2, "twice"},
        {"5 \"a\" \"b\"\n", 1, "expected"},
        {"5 \"a\"x\n", 1, "followed by a blank"},
        {"x5 \"a\"\n", 1, "expected"},
        {"5\n", 1, "expected"},
    };
    // Each case gets its own problem list, so a problem left by an earlier case cannot satisfy
    // HasProblem.
    for (const auto& c : cases) {
        qk::ResourceProblems problems;
        qk::ParseStringTable(c.content, "t.en.txt", problems);
        EXPECT_TRUE(HasProblem(problems, "t.en.txt", c.line, c.words)) << c.content << "\n" << Dump(problems);
    }
    qk::ResourceProblems problems;
    EXPECT_TRUE(qk::ParseStringTable("1 \"\xC3\x28\"\n", "bad.txt", problems).empty());
    EXPECT_TRUE(HasProblem(problems, "bad.txt", 0, "UTF-8"));
}

TEST(DialogLayout, ReadsTheTreeWithIdsTextsAndOptions) {
    qk::ResourceProblems problems;
    const auto dialogs = qk::ParseDialogFile(R"(# two dialogs
dialog 937 "Devices" "设备" "裝置" w=300 {
  grid cols=2 growcol=1 {
    label "Out:" "输出：" "輸出："
    list 1001 multi grow {
      item "Synth"
      item "None" "无" "無"
    }
  }
  check 1002 @62607 checked
  buttons ok cancel
}
dialog 938 "Style" {
  edit 1003 grow
}
)", "x.dlg", problems);
    ASSERT_TRUE(problems.empty()) << Dump(problems);
    ASSERT_EQ(dialogs.size(), 2u);
    const qk::DialogLayout& d = dialogs[0];
    EXPECT_EQ(d.id, 937);
    EXPECT_EQ(d.line, 2);
    // title.text is indexed per language in the order the texts are written, so index 1 holds the
    // second of the three titles.
    EXPECT_EQ(d.title.text[1], "设备");
    EXPECT_EQ(d.body.IntOption("w", 0), 300);
    ASSERT_EQ(d.body.children.size(), 3u);
    const qk::DialogItem& grid = d.body.children[0];
    EXPECT_EQ(grid.kind, qk::DialogItemKind::Grid);
    EXPECT_EQ(grid.IntOption("cols", 0), 2);
    ASSERT_EQ(grid.children.size(), 2u);
    const qk::DialogItem& list = grid.children[1];
    EXPECT_EQ(list.kind, qk::DialogItemKind::List);
    EXPECT_EQ(list.id, 1001);
    EXPECT_TRUE(list.Has("multi"));
    EXPECT_TRUE(list.Has("grow"));
    ASSERT_EQ(list.children.size(), 2u);
    EXPECT_EQ(list.children[0].text.count, 1);
    // With a single text, count is 1 and that text fills every language slot, so index 2 (the
    // third slot) still reads "Synth".
    EXPECT_EQ(list.children[0].text.text[2], "Synth");  // one text serves every language
    EXPECT_EQ(list.children[1].text.text[2], "無");
    // A @ reference is kept as a string id for later lookup instead of being resolved into text
    // while parsing.
    EXPECT_EQ(d.body.children[1].text.stringId, 62607);
    EXPECT_EQ(d.body.children[2].kind, qk::DialogItemKind::Buttons);
    std::vector<int> ids;
    // Controls() walks into the grid and lists only items with a control id, in layout order; the
    // label and the buttons row do not appear.
    for (const auto* c : d.Controls())
        ids.push_back(c->id);
    EXPECT_EQ(ids, (std::vector<int>{1001, 1002}));
    EXPECT_EQ(dialogs[1].id, 938);
    EXPECT_EQ(dialogs[1].title.text[1], "Style");
}

// Each case is one dialog with a single fault. The expected line points at the offending item,
// except for an unclosed block, which is reported at the dialog's own line.
TEST(DialogLayout, BadLayoutsAreReportedWithTheirLine) {
    struct Case { const char* content; int line; const char* words; };
    const Case cases[] = {
        {"dialog 1 \"T\" {\n  edit 1001 bogus\n}\n", 2, "unknown option for edit: bogus"},
        {"dialog 1 \"T\" {\n  edit 5100\n}\n", 2, "4999..5999"},
        {"dialog 1 \"T\" {\n  edit 40000\n}\n", 2, "control id"},
        {"dialog 1 \"T\" {\n  edit 1001\n  check 1001 \"x\"\n}\n", 3, "used twice"},
        {"dialog 1 \"T\" {\n  button 1 \"OK\"\n  buttons ok\n}\n", 3, "used twice"},
        {"dialog 1 \"T\" {\n  label \"a\" \"b\"\n}\n", 2, "one text or three"},
        {"dialog 1 \"T\" {\n  label \"a\" \"\" \"c\"\n}\n", 2, "translation is empty"},
        {"dialog 1 \"T\" {\n  check 1001\n}\n", 2, "needs a text"},
        {"dialog 1 \"T\" {\n  edit\n}\n", 2, "needs a control id"},
        {"dialog 1 \"T\" {\n  slider 1001 min=10 max=5\n}\n", 2, "min is above max"},
        {"dialog 1 \"T\" {\n  slider 1001 min=x\n}\n", 2, "needs a number"},
        {"dialog 1 \"T\" {\n  grid {\n  }\n}\n", 2, "cols"},
        {"dialog 1 \"T\" {\n  hbox\n}\n", 2, "needs a block"},
        {"dialog 1 \"T\" {\n  label \"a\" {\n  }\n}\n", 2, "takes no block"},
        {"dialog 1 \"T\" {\n  widget 1001\n}\n", 2, "unknown kind"},
        {"dialog 1 \"T\" {\n  item \"a\"\n}\n", 2, "belongs inside"},
        {"dialog 1 \"T\" {\n  report 1001 {\n    item \"a\"\n  }\n}\n", 3, "only column"},
        {"dialog 1 \"T\" {\n  buttons\n}\n", 2, "at least one"},
        {"dialog 1 \"T\" {\n  label \"a\"\n", 1, "closing }"},
        {"dialog 1 {\n}\n", 1, "needs a title"},
        {"dialog \"T\" {\n}\n", 1, "needs an id"},
        {"label \"stray\"\n", 1, "expected a dialog"},
        {"dialog 1 \"T\" {\n  label @0\n}\n", 2, "bad string reference"},
    };
    for (const auto& c : cases) {
        qk::ResourceProblems problems;
        qk::ParseDialogFile(c.content, "x.dlg", problems);
        EXPECT_TRUE(HasProblem(problems, "x.dlg", c.line, c.words)) << c.content << "\n" << Dump(problems);
    }
}

// After an error the parser drops only the bad item and goes on. The unknown option and the
// unknown kind give exactly two problems, the group keeps its good check box, and the second
// dialog is still read.
TEST(DialogLayout, ABadLineDoesNotHideTheRest) {
    qk::ResourceProblems problems;
    const auto dialogs = qk::ParseDialogFile(
        "dialog 1 \"T\" {\n  edit 1001 bogus\n  edit 1002\n  group \"G\" {\n    widget\n    check 1003 \"c\"\n  }\n}\n"
        "dialog 2 \"U\" {\n}\n",
        "x.dlg", problems);
    EXPECT_EQ(problems.size(), 2u) << Dump(problems);
    ASSERT_EQ(dialogs.size(), 2u);
    ASSERT_EQ(dialogs[0].body.children.size(), 2u);  // the bad edit is left out
    EXPECT_EQ(dialogs[0].body.children[0].id, 1002);
    ASSERT_EQ(dialogs[0].body.children[1].children.size(), 1u);
    EXPECT_EQ(dialogs[0].body.children[1].children[0].id, 1003);
}

TEST(ResourceModule, StringsPerLanguageFallBackToEnglish) {
    qk::test::TempDir dir;
    const fs::path m = dir.Path() / "Mod";
    qk::test::WriteFile(m / "strings/a.en.txt", "1 \"One\"\n2 \"Two\"\n3 \"Three\"\n");
    qk::test::WriteFile(m / "strings/a.zh_CN.txt", "1 \"一\"\n");
    qk::test::WriteFile(m / "strings/a.zh_TW.txt", "1 \"壹\"\n3 \"參\"\n");
    // Loading accepts the partial translations without problems because lookups fall back to
    // English; only the checker called below reports them.
    const ResourceModule mod = ResourceModule::Load(m, "Mod");
    EXPECT_TRUE(mod.Problems().empty()) << Dump(mod.Problems());
    struct Case { int id; UiLanguage language; const char* expect; };
    const Case cases[] = {
        {1, UiLanguage::English, "One"}, {1, UiLanguage::SimplifiedChinese, "一"},
        {1, UiLanguage::TraditionalChinese, "壹"}, {2, UiLanguage::SimplifiedChinese, "Two"},
        {2, UiLanguage::TraditionalChinese, "Two"}, {3, UiLanguage::TraditionalChinese, "參"},
        {3, UiLanguage::SimplifiedChinese, "Three"},
    };
    for (const auto& c : cases) {
        const std::string* s = mod.String(c.id, c.language);
        ASSERT_NE(s, nullptr) << c.id;
        EXPECT_EQ(*s, c.expect) << c.id << " in " << qk::LanguageCode(c.language);
    }
    EXPECT_EQ(mod.String(4, UiLanguage::English), nullptr);
    // FindString makes no English fallback, so an id that exists only in en gives nullptr here,
    // while String above returns "Two".
    EXPECT_EQ(mod.FindString(2, UiLanguage::SimplifiedChinese), nullptr);
    // The checker insists on the translations that the lookup would have to make up for.
    const auto problems = qk::ValidateResourceModule(m);
    EXPECT_TRUE(HasProblem(problems, "Mod/strings", 0, "string 2 has no zh_CN translation")) << Dump(problems);
    EXPECT_TRUE(HasProblem(problems, "Mod/strings", 0, "string 3 has no zh_CN translation")) << Dump(problems);
    EXPECT_TRUE(HasProblem(problems, "Mod/strings", 0, "string 2 has no zh_TW translation")) << Dump(problems);
    // Exactly three problems: string 1 exists in every language, and zh_TW also has string 3, so
    // only the three gaps listed above are reported.
    EXPECT_EQ(problems.size(), 3u) << Dump(problems);
}

TEST_F(FixtureResources, LoadStringFollowsTheScopeAndTheActiveLanguage) {
    struct Case { UiLanguage language; const char* velocity; const char* ok; };
    const Case cases[] = {
        {UiLanguage::English, "Velocity", "OK"},
        {UiLanguage::SimplifiedChinese, "力度", "确定"},
        {UiLanguage::TraditionalChinese, "力度", "確定"},
    };
    for (const auto& c : cases) {
        // ScopedCodePage built from the language id makes that language active for the lookups
        // inside the loop body.
        qk::ScopedCodePage language(qk::LanguageId(c.language));
        EXPECT_FALSE(qk::TryLoadString(100).has_value()) << "no module is current";
        {
            qk::ResourceScope scope("Sample");
            EXPECT_EQ(qk::LoadString(100), c.velocity);
            // Id 1 is not in Sample, so the answer comes from the shipped Common module.
            EXPECT_EQ(qk::LoadString(1), c.ok) << "Common answers what the module lacks";
            // Leading and trailing blanks inside the quotes survive into the loaded string.
            EXPECT_EQ(qk::LoadString(103), c.language == UiLanguage::English ? " spaced " : " 空格 ");
            EXPECT_FALSE(qk::TryLoadString(99).has_value());
            // LoadString turns an unknown id into an empty string, while TryLoadString reports it
            // as no value.
            EXPECT_EQ(qk::LoadString(99), "");
        }
        EXPECT_FALSE(qk::TryLoadString(100).has_value()) << "the scope is over";
    }
}

TEST_F(FixtureResources, ScopesNestAndTheApplicationModuleIsTheDefault) {
    qk::test::TempDir dir;
    qk::test::WriteFile(dir.Path() / "Lib/strings/l.en.txt", "100 \"Library's own\"\n200 \"Only in the library\"\n");
    const ResourceModule lib = ResourceModule::Load(dir.Path() / "Lib", "Lib");
    // Once an application module is set, it is current whenever no ResourceScope is active, which
    // is why LoadString works here without any scope.
    qk::SetApplicationResources("Sample");
    ASSERT_NE(qk::ApplicationResources(), nullptr);
    EXPECT_EQ(qk::CurrentResources(), qk::ApplicationResources());
    EXPECT_EQ(qk::LoadString(100), "Velocity");
    {
        qk::ResourceScope scope(lib);
        EXPECT_EQ(qk::CurrentResources(), &lib);
        EXPECT_EQ(qk::LoadString(100), "Library's own");
        // Lookup goes from the scoped module to the application module: 110 is absent from Lib, so
        // Sample answers.
        EXPECT_EQ(qk::LoadString(110), "Melody1") << "the application answers what the library lacks";
        {
            qk::ResourceScope inner("Sample");
            EXPECT_EQ(qk::LoadString(100), "Velocity");
            // An inner scope hides the outer one completely; Lib is not searched, so 200 is not
            // found while Sample is current.
            EXPECT_FALSE(qk::TryLoadString(200).has_value());
        }
        EXPECT_EQ(qk::LoadString(200), "Only in the library");
    }
    EXPECT_EQ(qk::CurrentResources(), qk::ApplicationResources());
    // The same address from two calls shows that modules are cached by name and not loaded again.
    EXPECT_EQ(&qk::GetResourceModule("Sample"), &qk::GetResourceModule("Sample")) << "read once";
}

// LoadSongText returns bytes in the active code page, not UTF-8, so one string id gives different
// bytes per Chinese code page.
TEST_F(FixtureResources, SongTextsComeInTheActiveCodePage) {
    qk::ResourceScope scope("Sample");
    {
        qk::ScopedCodePage page(qk::CodePage::kSimplifiedChinese);
        EXPECT_EQ(qk::LoadSongText(100), "\xC1\xA6\xB6\xC8");  // 力度 in GBK
    }
    {
        qk::ScopedCodePage page(qk::CodePage::kTraditionalChinese);
        EXPECT_EQ(qk::LoadSongText(100), "\xA4\x4F\xAB\xD7");  // 力度 in Big5
    }
    qk::ScopedCodePage page(qk::CodePage::kEnglish);
    EXPECT_EQ(qk::LoadSongText(110), "Melody1");
}

// zh_CN has its own bitmap file, while zh_TW falls back to the plain <id>.png. An unknown id gives
// an empty path, and the icon sizes come back in ascending order.
TEST_F(FixtureResources, BitmapsAndIconsByIdAndLanguage) {
    qk::ResourceScope scope("Sample");
    {
        qk::ScopedCodePage page(qk::CodePage::kSimplifiedChinese);
        EXPECT_EQ(qk::FindBitmapFile(200).filename(), "200.zh_CN.png");
    }
    {
        qk::ScopedCodePage page(qk::CodePage::kTraditionalChinese);
        EXPECT_EQ(qk::FindBitmapFile(200).filename(), "200.png");
    }
    EXPECT_TRUE(qk::FindBitmapFile(201).empty());
    const auto icons = qk::FindIconFiles(300);
    ASSERT_EQ(icons.size(), 2u);
    EXPECT_EQ(icons[0].filename(), "300-16.png");
    EXPECT_EQ(icons[1].filename(), "300-32.png");
}

TEST_F(FixtureResources, DialogsAreFoundThroughTheScope) {
    // Without a scope or an application module, FindDialog reports nothing found through a null
    // layout instead of throwing.
    EXPECT_EQ(qk::FindDialog(900).layout, nullptr);
    qk::ResourceScope scope("Sample");
    const qk::FoundDialog found = qk::FindDialog(900);
    ASSERT_NE(found.layout, nullptr);
    EXPECT_EQ(found.module->Name(), "Sample");
    EXPECT_EQ(found.module->Text(found.layout->title, UiLanguage::TraditionalChinese), "範例設定");
    const qk::FoundDialog small = qk::FindDialog(901);
    ASSERT_NE(small.layout, nullptr);
    EXPECT_EQ(small.module->Text(small.layout->title, UiLanguage::SimplifiedChinese), "旋律1");
}

TEST(ResourceCheck, TheShippedAndTheFixtureResourcesAreClean) {
    const auto shipped = qk::ValidateResourceTree(qk::test::SourceResources());
    EXPECT_TRUE(shipped.empty()) << Dump(shipped);
    const auto fixture = qk::ValidateResourceTree(qk::test::FixtureRoot());
    EXPECT_TRUE(fixture.empty()) << Dump(fixture);
}

// Each case starts from a fresh good module, writes one file (or deletes it when content is null),
// and validates the parent folder as a tree. This is why the expected problem file names end in
// "Mod/...".
TEST(ResourceCheck, CatchesWhatWouldFailAtRunTime) {
    struct Case {
        const char* file;     // relative to the module; written over the good module
        const char* content;  // nullptr: remove the file
        const char* where;    // end of the problem's file name
        int line;
        const char* words;
    };
    const Case cases[] = {
        {"strings/a.zh_TW.txt", "1000 \"一\"\n", "Mod/strings", 0, "string 1001 has no zh_TW translation"},
        {"strings/a.zh_CN.txt", "1000 \"一\"\n1001 \"二\"\n1002 \"三\"\n", "Mod/strings", 0,
         "string 1002 is in zh_CN but not in en"},
        {"strings/a.zh_TW.txt", nullptr, "a.zh_TW.txt", 0, "every topic needs en, zh_CN and zh_TW"},
        {"strings/a.en.txt", "1000 \"One\"\n1001 Two\n", "a.en.txt", 2, "expected"},
        {"strings/b.en.txt", "1000 \"Again\"\n", "b.en.txt", 1, "also in another topic"},
        {"strings/a.fr.txt", "1000 \"Un\"\n", "a.fr.txt", 0, "lang en, zh_CN or zh_TW"},
        {"dialogs/d.dlg", "dialog 500 @1002 {\n}\n", "d.dlg", 1, "@1002 does not exist"},
        {"dialogs/e.dlg", "dialog 500 \"Twice\" {\n}\n", "e.dlg", 1, "defined twice"},
        {"dialogs/d.dlg", "dialog 500 \"T\" {\n  bitmap bitmap=77\n}\n", "d.dlg", 2, "bitmap 77 does not exist"},
        {"dialogs/d.dlg", "dialog 500 \"T\" {\n  edit 1001 colour=red\n}\n", "d.dlg", 2, "unknown option"},
        {"dialogs/notes.txt", "x", "notes.txt", 0, "not a dialog layout"},
        {"bitmaps/logo.png", "x", "logo.png", 0, "<id>.png"},
        {"bitmaps/12.png", "not a png", "12.png", 0, "not a PNG"},
        {"icons/12-big.png", "x", "12-big.png", 0, "<id>-<size>.png"},
        {"string/x.en.txt", "1 \"misplaced\"\n", "Mod/string", 0, "unknown entry"},
    };
    for (const auto& c : cases) {
        qk::test::TempDir dir;
        const fs::path m = dir.Path() / "Mod";
        WriteGoodModule(m);
        // Confirms the starting point is clean, so the problem that follows can only come from the
        // spoiled file.
        ASSERT_TRUE(qk::ValidateResourceModule(m).empty()) << Dump(qk::ValidateResourceModule(m));
        if (c.content)
            qk::test::WriteFile(m / c.file, c.content);
        else
            fs::remove(m / c.file);
        const auto problems = qk::ValidateResourceTree(dir.Path());
        EXPECT_TRUE(HasProblem(problems, c.where, c.line, c.words)) << c.file << "\n" << Dump(problems);
    }
}
