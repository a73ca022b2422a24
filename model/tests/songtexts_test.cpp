// The song's texts keep every character the user writes: typed under any
// interface language (the song's texts move to a code page that holds them,
// or the text is refused naming the character), saved and reopened under
// every language, read from files written on other systems and imported from
// MIDI files.
#include "model/songtexts.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "model/midifile.h"
#include "model/symbols.h"
#include "model/tests/smf_builder.h"
#include "model/tests/songtexttable.h"
#include "model/textcodeconverter.h"
#include "model/versetext.h"
#include "platform/archive.h"
#include "platform/encoding.h"

namespace {

using qk::CodePage;
using qk::ScopedCodePage;
using testing_support::kInterfaceLanguages;
using testing_support::kSongTexts;
using testing_support::LanguageName;
using testing_support::ReadsAsWritten;
using testing_support::SongTextCase;

// The conversion tables as the application folder holds them.
struct Tables {
    std::vector<uint8_t> big5ToGb, gbToBig5;
    bool ok = false;
    Tables() {
        const std::string dir = std::string(QK_APP_DIR) + "/Resources/";
        ok = LoadCodeTable(dir + kBig5ToGbTableName, big5ToGb) && LoadCodeTable(dir + kGbToBig5TableName, gbToBig5);
    }
};
const Tables& RealTables() {
    static const Tables tables;
    return tables;
}

// A new song as the document makes one under the language in force.
std::unique_ptr<CMidiFile> NewSong() {
    auto song = std::make_unique<CMidiFile>();
    song->SetCodeTables(RealTables().big5ToGb.data(), RealTables().gbToBig5.data());
    song->SetPunctuation(PunctuationText(CodePage::Active().SystemCodePage()));
    return song;
}

std::vector<uint8_t> StoreSong(CMidiFile& song) {
    ArchiveWriter out;
    Archive ar(out, SerialContext{kNativeFileVersion});
    song.Serialize(ar);
    return out.TakeBytes();
}

std::unique_ptr<CMidiFile> LoadSong(const std::vector<uint8_t>& bytes) {
    auto song = NewSong();
    ArchiveReader in(bytes);
    Archive ar(in, SerialContext{kNativeFileVersion});
    song->Serialize(ar);
    return song;
}

// The lyric of track 1 as the song's code page reads it.
std::string LyricText(const CMidiFile& song) { return qk::ToUtf8(song.GetLyric(1), qk::SongTextCodePage(song)); }

// A lyric without its blanks (where MIDI lyric events put them between a
// Chinese character and a word is the import's rule, not the text's).
std::string WithoutBlanks(std::string_view text) {
    std::string out;
    for (char c : text)
        if (c != ' ') out += c;
    return out;
}

// Types the text as track 1's lyric the way the lyric editor does.
qk::SongTextFit Type(CMidiFile& song, std::string_view text) {
    qk::KeptTexts kept;
    kept.replaced = &song.GetLyric(1);
    const qk::SongTextFit fit = qk::FitSongText(song, text, kept);
    if (fit.fits) {
        if (fit.Moves(song)) EXPECT_TRUE(qk::MoveSongTexts(song, fit.language));
        song.SetLyric(1, fit.bytes);
    }
    return fit;
}


using Param = testing_support::SongTextParam;

std::string ParamName(const ::testing::TestParamInfo<Param>& info) {
    return testing_support::SongTextParamName(info.param);
}

class SongTexts : public ::testing::TestWithParam<Param> {
protected:
    void SetUp() override { ASSERT_TRUE(RealTables().ok) << "conversion tables missing in " << QK_APP_DIR; }
};

// Typed into a new song (after an English verse), the text is kept as
// written; saved, the song reopens under every language with the text as
// written (or as the other Chinese system's conversion reads it).
TEST_P(SongTexts, TypedSavedAndReopenedUnderEveryLanguage) {
    const Param& p = GetParam();
    std::vector<uint8_t> stored;
    {
        ScopedCodePage page(p.language);
        auto song = NewSong();
        song->SetLyric(2, "la la la");
        const qk::SongTextFit fit = Type(*song, p.text.text);
        if (p.text.fileLanguage == 0) {
            EXPECT_FALSE(fit.fits);
            EXPECT_EQ(fit.unfit, U'\U0001F3B5');
            EXPECT_EQ(song->GetLyric(1), "");
            EXPECT_EQ(song->GetLyric(2), "la la la");
            return;
        }
        ASSERT_TRUE(fit.fits);
        EXPECT_EQ(LyricText(*song), p.text.text);
        EXPECT_EQ(qk::ToUtf8(song->GetLyric(2), qk::SongTextCodePage(*song)), "la la la");
        stored = StoreSong(*song);
    }
    for (uint16_t reader : kInterfaceLanguages) {
        SCOPED_TRACE(std::string("reopened under ") + LanguageName(reader));
        ScopedCodePage page(reader);
        auto again = LoadSong(stored);
        EXPECT_PRED2(ReadsAsWritten, p.text, LyricText(*again));
        EXPECT_EQ(qk::ToUtf8(again->GetLyric(2), qk::SongTextCodePage(*again)), "la la la");
    }
}

class SongTextFiles : public SongTexts {};

// A file written on a system of the text's code page reads as written under
// every language.
TEST_P(SongTextFiles, AFileFromAnotherSystemReadsAsWritten) {
    const Param& p = GetParam();
    std::vector<uint8_t> stored;
    {
        ScopedCodePage page(p.text.fileLanguage);
        auto song = NewSong();
        song->SetLyric(1, testing_support::FileBytes(p.text));
        stored = StoreSong(*song);
    }
    ScopedCodePage page(p.language);
    auto song = LoadSong(stored);
    EXPECT_PRED2(ReadsAsWritten, p.text, LyricText(*song));
    // What the views read is what is stored: the code page decodes it cleanly.
    EXPECT_TRUE(qk::IsCleanText(song->GetLyric(1), qk::SongTextCodePage(*song)));
}

// A MIDI file with the text's syllables as lyric events, one a note, written
// in the text's code page: imported under every language, the lyric holds the
// text's characters in order (MIDI lyrics keep no blanks between a Chinese
// character and a word), in a code page that reads them.
TEST_P(SongTextFiles, ImportedFromMidiReadsAsWritten) {
    const Param& p = GetParam();
    const CodePage filePage(p.text.fileLanguage);
    const std::string bytes = testing_support::FileBytes(p.text);
    const std::string separators = PunctuationText(filePage.SystemCodePage());
    smf::Track t;
    int syllables = 0;
    for (int n = 0; !GetTextSyllable(bytes, n, true, separators, filePage).empty(); ++n) {
        std::string syllable = GetTextSyllable(bytes, n, false, separators, filePage);
        // A word ends with its blank, so that the import adds no hyphen; an
        // empty syllable (a blank after a Chinese character) leaves its note
        // without one.
        if (!syllable.empty() && static_cast<uint8_t>(syllable[0]) < 0x80) syllable += ' ';
        if (!syllable.empty()) t.Lyric(0, syllable);
        t.Note(0, 0, 60 + n % 12, 60).Raw(60, {0xB0, 7, 100});
        ++syllables;
    }
    ASSERT_GE(syllables, 4);
    const smf::Bytes file = smf::File(1, 120, {smf::Track().End(), t.End()});
    ScopedCodePage page(p.language);
    auto song = NewSong();
    ASSERT_EQ(song->OpenMidiData(file.data(), file.size(), false, "song.mid"), 1);
    const std::string lyric = WithoutBlanks(LyricText(*song));
    EXPECT_TRUE(lyric == WithoutBlanks(p.text.text) || (p.text.converted && lyric == WithoutBlanks(p.text.converted)))
        << lyric;
}

INSTANTIATE_TEST_SUITE_P(Table, SongTexts, ::testing::ValuesIn(testing_support::SongTextParams()), ParamName);
INSTANTIATE_TEST_SUITE_P(Table, SongTextFiles, ::testing::ValuesIn(testing_support::SongTextParams(true)), ParamName);

class SongTextMoves : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(RealTables().ok); }
};

// Under an English interface a Chinese verse moves every text of the song to
// GB2312 with it: the other lyrics, the track names, the song information and
// the text symbols, each read as before; undoing puts them all back.
TEST_F(SongTextMoves, EveryTextOfTheSongMovesAndComesBack) {
    ScopedCodePage page(CodePage::kEnglish);
    auto song = NewSong();
    song->SetLyric(2, "Caf\xE9 song");
    song->SetTrackName(1, "Voix \xE0 moi");
    song->GetSongInfo()->SetTitle("Title/Cr\xE8me/");
    auto symbol = std::make_unique<CSymbolData>();
    symbol->type = CSymbolData::kText;
    symbol->text = "d\xE9j\xE0";
    song->GetSymbolList(1)->InsertSymbol(std::move(symbol));
    const qk::SongTextState before = qk::CaptureSongTexts(*song);

    const qk::SongTextFit fit = Type(*song, "月亮");
    ASSERT_TRUE(fit.fits);
    EXPECT_EQ(fit.language, CodePage::kSimplifiedChinese);
    const CodePage moved = qk::SongTextCodePage(*song);
    EXPECT_EQ(moved.SystemLanguage(), CodePage::kSimplifiedChinese);
    EXPECT_EQ(qk::ToUtf8(song->GetLyric(1), moved), "月亮");
    EXPECT_EQ(qk::ToUtf8(song->GetLyric(2), moved), "Café song");
    EXPECT_EQ(qk::ToUtf8(song->GetTrackName(1), moved), "Voix à moi");
    EXPECT_EQ(qk::ToUtf8(song->GetSongInfo()->GetPart(1), moved), "Crème");
    EXPECT_EQ(qk::ToUtf8(song->GetSymbolList(1)->GetHead()->text, moved), "déjà");

    qk::RestoreSongTexts(*song, before);
    EXPECT_EQ(qk::SongTextCodePage(*song).SystemLanguage(), CodePage::kEnglish);
    EXPECT_EQ(qk::CaptureSongTexts(*song), before);
    EXPECT_EQ(song->GetLyric(2), "Caf\xE9 song");
}

// What no code page can keep with the song's texts is refused, naming the
// character where the longest run one code page could keep ends; nothing of
// the song changes.
TEST_F(SongTextMoves, WhatNoCodePageKeepsIsRefusedAndNamed) {
    struct Case {
        uint16_t language;
        const char* others;  // the song's verse 2 (UTF-8)
        const char* typed;
        char32_t unfit;
    };
    const Case cases[] = {
        {CodePage::kEnglish, "la", "a\xF0\x9F\x8E\xB5", U'\U0001F3B5'},
        {CodePage::kSimplifiedChinese, "月亮", "\xF0\x9F\x98\x80", U'\U0001F600'},
        // The verse holds ñ (not in GB2312 nor in Big5): a Chinese character can't join it.
        {CodePage::kEnglish, "mañana", "月", U'月'},
        // A Chinese verse: the song's texts are in GB2312, which lacks ñ.
        {CodePage::kEnglish, "月", "ñ", U'ñ'},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.typed);
        ScopedCodePage page(c.language);
        auto song = NewSong();
        ASSERT_TRUE(Type(*song, c.others).fits);
        song->SetLyric(2, song->GetLyric(1));
        song->SetLyric(1, "");
        const qk::SongTextState before = qk::CaptureSongTexts(*song);
        const qk::SongTextFit fit = Type(*song, c.typed);
        EXPECT_FALSE(fit.fits);
        EXPECT_EQ(fit.unfit, c.unfit) << std::hex << static_cast<uint32_t>(fit.unfit);
        EXPECT_EQ(qk::CaptureSongTexts(*song), before);
    }
    EXPECT_EQ(qk::CodePointName(U'\U0001F3B5'), "U+1F3B5");
    EXPECT_EQ(qk::CodePointName(U'月'), "U+6708");
}

// A song of the other Chinese system is converted on loading only when every
// character has its counterpart; otherwise it stays in its own code page,
// which the song records and the views read it by.
TEST_F(SongTextMoves, LoadingConvertsOnlyWhatKeepsEveryCharacter) {
    // 们 has its traditional counterpart; 們, stored by a Simplified system
    // in GBK's additions, is no GB2312 character and has none in the table.
    std::vector<uint8_t> stored;
    const std::string gbk = testing_support::Gbk("我们們");
    {
        ScopedCodePage page(CodePage::kSimplifiedChinese);
        auto song = NewSong();
        song->SetLyric(1, gbk);
        stored = StoreSong(*song);
    }
    ScopedCodePage page(CodePage::kTraditionalChinese);
    auto song = LoadSong(stored);
    EXPECT_EQ(song->GetLyric(1), gbk);  // not converted: 們 would be lost
    EXPECT_EQ(qk::SongTextCodePage(*song).SystemLanguage(), CodePage::kSimplifiedChinese);
    EXPECT_EQ(LyricText(*song), "我们們");
}

}  // namespace
