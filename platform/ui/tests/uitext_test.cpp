// Texts of a string table as the windows show them.
#include "platform/ui/uitext.h"

#include <gtest/gtest.h>

#include "platform/ui/resources.h"
#include "platform/ui/tests/testutil.h"

using qk::UiLanguage;

namespace {

// Each test of this fixture holds a FixtureResourceRoot, which points resources at the test data
// for the test's length and then puts them back.
class UiTextResources : public testing::Test {
    qk::test::FixtureResourceRoot resources_;
};

}  // namespace

TEST(UiText, Utf8BytesBecomeTheirCharacters) {
    // Wx takes UTF-8 bytes: six bytes become two characters.
    EXPECT_EQ(qk::Wx("\xE5\x8A\x9B\xE5\xBA\xA6"), wxString(L"\u529B\u5EA6"));
    // A string_view of length 3 keeps its embedded zero byte, so all three characters come
    // through.
    EXPECT_EQ(qk::Wx(std::string_view("a\0b", 3)).length(), 3u) << "the whole view, not up to a NUL";
    EXPECT_EQ(qk::Wx(""), wxString());
}

TEST_F(UiTextResources, WholeFirstLineAndCommandNameInEveryLanguage) {
    struct Case { UiLanguage language; const wchar_t* whole; const wchar_t* first; const wchar_t* name; };
    const Case cases[] = {
        {UiLanguage::English, L"Two lines\nwith a \"quote\" and a tab\there", L"Two lines",
         L"with a \"quote\" and a tab\there"},
        {UiLanguage::SimplifiedChinese, L"\u4E24\u884C\n\u6709\"\u5F15\u53F7\"\u548C\u5236\u8868\u7B26\t\u5728\u6B64",
         L"\u4E24\u884C", L"\u6709\"\u5F15\u53F7\"\u548C\u5236\u8868\u7B26\t\u5728\u6B64"},
        {UiLanguage::TraditionalChinese,
         L"\u5169\u884C\n\u6709\"\u5F15\u865F\"\u548C\u5B9A\u4F4D\u5B57\u5143\t\u5728\u6B64", L"\u5169\u884C",
         L"\u6709\"\u5F15\u865F\"\u548C\u5B9A\u4F4D\u5B57\u5143\t\u5728\u6B64"},
    };
    // Entry 102 of the "Sample" table is two lines. FirstLine gives the text before the newline,
    // and CommandName gives the text after it.
    constexpr qk::UiTexts text{"Sample"};
    for (const Case& c : cases) {
        // The code page set from each language selects which language's table is read.
        qk::ScopedCodePage language(qk::LanguageId(c.language));
        EXPECT_EQ(text(102), wxString(c.whole));
        EXPECT_EQ(text.FirstLine(102), wxString(c.first));
        EXPECT_EQ(text.CommandName(102), wxString(c.name));
        // A one-line string is its own first line and its own name.
        EXPECT_EQ(text.FirstLine(100), text(100));
        EXPECT_EQ(text.CommandName(100), text(100));
        EXPECT_NE(text(100), wxString());
    }
}

TEST_F(UiTextResources, AModuleReadsItsOwnTextsWhateverTheScope) {
    qk::ScopedCodePage language(qk::LanguageId(UiLanguage::English));
    constexpr qk::UiTexts sample{"Sample"};
    // A default-constructed UiTexts reads whichever module is current, while "Sample" always reads
    // its own.
    constexpr qk::UiTexts inScope;
    EXPECT_EQ(inScope(100), wxString()) << "no module is current";
    EXPECT_EQ(sample(100), "Velocity");
    // "Sample" lacks entry 1, so the text comes from Common.
    EXPECT_EQ(sample(1), "OK") << "Common answers what the module lacks";
    // An entry that neither table has gives an empty string.
    EXPECT_EQ(sample(99), wxString());
    {
        qk::test::TempDir dir;
        qk::test::WriteFile(dir.Path() / "Lib/strings/l.en.txt", "100 \"Library's own\"\n");
        // Loads a module from the temporary folder; the scope makes it current until the closing
        // brace.
        const qk::ResourceModule lib = qk::ResourceModule::Load(dir.Path() / "Lib", "Lib");
        qk::ResourceScope scope(lib);
        EXPECT_EQ(inScope(100), "Library's own");
        EXPECT_EQ(sample(100), "Velocity");
        EXPECT_EQ(inScope(100), "Library's own") << "the module's read leaves the scope in force";
    }
    // Outside any scope, the unnamed reader falls back to the application resources, now set to
    // "Sample".
    qk::SetApplicationResources("Sample");
    EXPECT_EQ(inScope(100), "Velocity") << "outside any scope: the application's texts";
}
