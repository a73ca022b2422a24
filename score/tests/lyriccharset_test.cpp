// The printed score reads a song's lyric bytes in the song's own code page:
// a Chinese verse stored in GB2312 bytes, found so by the song's text
// converter, prints as its characters under every interface language, its
// full-width punctuation kept with the syllables.
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "model/midifile.h"
#include "model/notes.h"
#include "model/songtexts.h"
#include "model/tests/songtexttable.h"
#include "model/textcodeconverter.h"
#include "model/versetext.h"
#include "platform/canvas/recordingcanvas.h"
#include "platform/canvas/textcodec.h"
#include "platform/codepage.h"
#include "platform/encoding.h"
#include "score/lucimber.h"

namespace {

// The texts of a page as characters, each read in its font's character set.
std::vector<std::string> DrawnCharacters(const qk::RecordingCanvas& page) {
    std::vector<std::string> out;
    for (const qk::RecordedOp* op : page.Texts()) out.push_back(qk::DecodeCanvasText(op->text, op->font.charSet));
    return out;
}

// The song's first printed page, laid out for the page's size.
bool PrintFirstPage(CMidiFile& song, qk::RecordingCanvas& page) {
    qk::RecordingCanvas screen{qk::DeviceInfo{96, 96, 1280, 1024, false}};
    const qk::Rect printable{40, 40, page.Device().width - 40, page.Device().height - 40};
    CPrintScore score{1, 1};
    score.Create(&screen);
    if (!score.LoadMidiFile(&song)) return false;
    score.ResetBeatWidth();
    score.SetRect(&page, &printable, &printable);
    if (score.CalculatePages(&page) < 1) return false;
    score.DrawStaff(&page, 0);
    return true;
}

}  // namespace

TEST(PrintedLyricCharSet, AChineseVersePrintsAsItsCharactersUnderEveryInterfaceLanguage) {
    std::vector<uint8_t> big5ToGb, gbToBig5;
    const std::string dir = std::string(QK_APP_DIR) + "/Resources/";
    ASSERT_TRUE(LoadCodeTable(dir + kBig5ToGbTableName, big5ToGb) && LoadCodeTable(dir + kGbToBig5TableName, gbToBig5));
    const qk::CodePage gbk(qk::CodePage::kSimplifiedChinese);
    const std::vector<std::string> chinese = {"欢", "迎", "你", "来", "唱", "新", "歌，", "大", "家", "一", "起", "玩。"};
    std::string verse2;
    for (const std::string& c : chinese) verse2 += qk::FromUtf8(c, gbk);
    // The song's punctuation text is the one a program in that interface
    // language gives it, or the Chinese one: either way the full-width comma
    // and stop stay with their syllables (else the verse runs two notes late
    // and its last syllable finds no note).
    for (uint16_t language : {qk::CodePage::kEnglish, qk::CodePage::kTraditionalChinese, qk::CodePage::kSimplifiedChinese})
    for (bool interfacePunctuation : {false, true}) {
        SCOPED_TRACE(language);
        SCOPED_TRACE(interfacePunctuation);
        const qk::ScopedCodePage interfaceLanguage(language);
        CMidiFile song;
        song.SetTicksPerQuarter(120);
        song.GetMeasures()->SetTimeSignature(0, 4, 4);
        song.GetMeasures()->SetMeasureCount(4);
        for (int i = 0; i < 12; ++i) {
            auto note = CNoteData::FromMidiKey(60 + (i % 5) * 2, 100, 120);
            note->SetTick(i * 120);
            song.GetNoteList(1)->InsertByTick(std::move(note));
        }
        song.SetPunctuation(PunctuationText(interfacePunctuation ? qk::CodePage(language).SystemCodePage() : 936));
        const std::string text = "Wel- come to the song we make, sing a- long and play,\r\n" + verse2;
        song.SetLyric(1, text);
        song.SetTextConverter(std::make_unique<CTextCodeConverter>(big5ToGb.data(), gbToBig5.data()));
        ASSERT_EQ(song.GetTextConverter()->DetectLanguage(text), qk::CodePage::kSimplifiedChinese);

        qk::RecordingCanvas page{qk::DeviceInfo{96, 96, 800, 1100, false}};
        ASSERT_TRUE(PrintFirstPage(song, page));
        const std::vector<std::string> drawn = DrawnCharacters(page);
        // Each syllable's character in a text of its own (its punctuation may
        // be drawn apart).
        for (const std::string& c : chinese) {
            const std::string character = c.substr(0, 3);
            EXPECT_EQ(std::count_if(drawn.begin(), drawn.end(),
                                    [&](const std::string& t) { return t.rfind(character, 0) == 0; }),
                      1)
                << character << " is not drawn once";
        }
        for (const char* word : {"Wel-", "come", "play,"})
            EXPECT_EQ(std::count(drawn.begin(), drawn.end(), std::string(word)), 1) << word;
    }
}

// A verse typed under each interface language prints as typed: the printed
// score reads the song's bytes in the code page the song's texts are in.
namespace {

std::vector<char32_t> Characters(std::string_view utf8) {
    std::vector<char32_t> out;
    for (std::size_t i = 0; i < utf8.size();) {
        char32_t c = 0;
        const int n = qk::DecodeUtf8Char(utf8.substr(i), c);
        if (n <= 0) break;
        if (c != ' ') out.push_back(c);
        i += static_cast<std::size_t>(n);
    }
    return out;
}

using Param = testing_support::SongTextParam;

class PrintedTexts : public ::testing::TestWithParam<Param> {};

TEST_P(PrintedTexts, AVerseTypedUnderEveryLanguagePrintsAsTyped) {
    const Param& p = GetParam();
    std::vector<uint8_t> big5ToGb, gbToBig5;
    const std::string dir = std::string(QK_APP_DIR) + "/Resources/";
    ASSERT_TRUE(LoadCodeTable(dir + kBig5ToGbTableName, big5ToGb) && LoadCodeTable(dir + kGbToBig5TableName, gbToBig5));
    const qk::ScopedCodePage interfaceLanguage(p.language);
    CMidiFile song;
    song.SetCodeTables(big5ToGb.data(), gbToBig5.data());
    song.SetPunctuation(PunctuationText(qk::CodePage::Active().SystemCodePage()));
    song.SetTicksPerQuarter(120);
    song.GetMeasures()->SetTimeSignature(0, 4, 4);
    song.GetMeasures()->SetMeasureCount(8);
    for (int i = 0; i < 28; ++i) {
        auto note = CNoteData::FromMidiKey(60 + (i % 5) * 2, 100, 120);
        note->SetTick(i * 120);
        song.GetNoteList(1)->InsertByTick(std::move(note));
    }
    const qk::SongTextFit fit = qk::FitSongText(song, p.text.text);
    ASSERT_TRUE(fit.fits);
    if (fit.Moves(song)) ASSERT_TRUE(qk::MoveSongTexts(song, fit.language));
    song.SetLyric(1, fit.bytes);

    qk::RecordingCanvas page{qk::DeviceInfo{96, 96, 1600, 1100, false}};
    ASSERT_TRUE(PrintFirstPage(song, page));
    // The characters of the page's texts that belong to the verse's words, in
    // the order they are drawn (the line's punctuation is the layout's).
    const std::vector<char32_t> wanted = Characters(testing_support::Letters(p.text.text));
    const std::set<char32_t> verse(wanted.begin(), wanted.end());
    std::vector<char32_t> drawn;
    for (const qk::RecordedOp* op : page.Texts())
        for (char32_t c : Characters(qk::DecodeCanvasText(op->text, op->font.charSet)))
            if (verse.count(c)) drawn.push_back(c);
    EXPECT_EQ(drawn, wanted);
}

INSTANTIATE_TEST_SUITE_P(Table, PrintedTexts, ::testing::ValuesIn(testing_support::SongTextParams(true)),
                         [](const auto& info) { return testing_support::SongTextParamName(info.param); });

}  // namespace
