// The lyric editor: what the song stores for what is typed (in GB2312, Big5
// and English), and the note the melody scrolls to.
#include "notation-view/core/lyricedit.h"

#include <gtest/gtest.h>

#include "model/measure.h"
#include "model/versetext.h"
#include "notation-view/tests/framefixture.h"
#include "platform/codepage.h"

namespace qk::gallidor {
namespace {

struct EditCase {
    const char* name;
    uint16_t language;
    const char* before;  // the editor's text (UTF-8, LF)
    const char* after;
    const char* stored;  // the song's bytes
    int syllable;
    int32_t tick;
};

// The fixture's melody: eight quarters at 0, 120, ... 840.
const EditCase kEdits[] = {
    {"english first verse", CodePage::kEnglish, "Ev-ning falls ", "Ev-ning falls so", "Ev-ning falls so", 2, 240},
    {"asterisk stored as a blank", CodePage::kEnglish, "", "a*b", "a b", 0, 0},
    // "a*b c" is "a ", "b ", "c" in the song: the change at "c" is syllable 2.
    {"asterisk counts as the song sings", CodePage::kEnglish, "a*b ", "a*b c", "a b c", 2, 240},
    {"typed blank belongs to its syllable", CodePage::kEnglish, "la la", "la la ", "la la ", 1, 120},
    {"line break starts a verse", CodePage::kEnglish, "la la\n", "la la\nli", "la la\r\nli", 0, 0},
    {"second verse, second syllable", CodePage::kEnglish, "la la\nli li", "la la\nli lo", "la la\r\nli lo", 1, 120},
    {"second verse, first syllable", CodePage::kEnglish, "la la\nli", "la la\nlu", "la la\r\nlu", 0, 0},
    {"deleting across syllables", CodePage::kEnglish, "one two three four", "one four", "one four", 1, 120},
    {"past the last note", CodePage::kEnglish, "a b c d e f g h i ", "a b c d e f g h i j", "a b c d e f g h i j", 9,
     840},
    {"gb2312 typed", CodePage::kSimplifiedChinese, "春眠不觉晓", "春眠不知晓",
     "\xB4\xBA\xC3\xDF\xB2\xBB\xD6\xAA\xCF\xFE", 3, 360},
    {"gb2312 with punctuation", CodePage::kSimplifiedChinese, "春眠，", "春眠，不", "\xB4\xBA\xC3\xDF\xA3\xAC\xB2\xBB", 2,
     240},
    {"big5 typed", CodePage::kTraditionalChinese, "春眠不", "春眠不覺曉", "\xAC\x4B\xAF\x76\xA4\xA3\xC4\xB1\xBE\xE5", 3,
     360},
};

class LyricEdits : public test::FrameFixture, public ::testing::WithParamInterface<EditCase> {};

TEST_P(LyricEdits, StoreTheBytesAndScrollToTheSyllablesNote) {
    const EditCase& c = GetParam();
    ScopedCodePage page(c.language);
    Song().SetPunctuation(PunctuationText(CodePage(c.language).SystemCodePage()));
    Song().SetLyric(1, StoredLyricText(c.before));
    const LyricChange change = ApplyLyricEdit(Song(), 1, c.before, c.after);
    EXPECT_TRUE(change.changed);
    EXPECT_EQ(Song().GetLyric(1), c.stored);
    EXPECT_EQ(change.syllable, c.syllable);
    EXPECT_EQ(change.tick, c.tick);
}

INSTANTIATE_TEST_SUITE_P(Table, LyricEdits, ::testing::ValuesIn(kEdits), [](const auto& info) {
    std::string n = info.param.name;
    for (char& ch : n)
        if (!isalnum(static_cast<unsigned char>(ch))) ch = '_';
    return n;
});

class LyricEditor : public test::FrameFixture {};

// Bound again, the editor shows what the song holds (the blank), and a text
// equal to the song's changes nothing.
TEST_F(LyricEditor, RebindingShowsWhatTheSongHolds) {
    ScopedCodePage page(CodePage::kSimplifiedChinese);
    ApplyLyricEdit(Song(), 1, "", "a*b\n春眠");
    EXPECT_EQ(EditorLyricText(Song(), 1), "a b\n春眠");
    const LyricChange again = ApplyLyricEdit(Song(), 1, "a*b\n春眠", "a b\n春眠");
    EXPECT_FALSE(again.changed);
    EXPECT_EQ(again.syllable, 0);
}

// The editor notices a lyric changed elsewhere, but not its own asterisks.
TEST_F(LyricEditor, ALyricChangedElsewhereAsksForRebinding) {
    ApplyLyricEdit(Song(), 1, "", "a*b c");
    EXPECT_FALSE(LyricChangedElsewhere(Song(), 1, "a*b c"));
    Song().SetLyric(1, "x y");
    EXPECT_TRUE(LyricChangedElsewhere(Song(), 1, "a*b c"));
    EXPECT_EQ(EditorLyricText(Song(), 1), "x y");
}

// Notes closer than a thirty-second share a slot; a group stands for its
// members; deleted notes open no slot.
TEST_F(LyricEditor, SyllableSlotsFollowTheNotes) {
    CNoteList& list = *Song().GetNoteList(1);
    list.RemoveAll();
    auto add = [&](int32_t tick, uint8_t flags = 0) {
        auto n = CNoteData::FromMidiKey(60, 100, 60);
        n->SetTick(tick);
        n->flags |= flags;
        list.InsertByTick(std::move(n));
    };
    add(0);
    add(10);  // within a 32nd (15 ticks) of 0: the same slot
    add(120);
    auto head = std::make_unique<CNoteData>(uint8_t{0}, uint8_t{0}, 120u, int8_t{0});
    head->SetTick(240);
    head->flags = CNoteData::GroupFlags(1);
    for (int i = 0; i < 3; ++i) {
        auto m = std::make_unique<CNoteData>(uint8_t(62 + i), uint8_t{100}, 40u, int8_t{0});
        m->SetTick(240 + i * 40);
        m->flags = CNoteData::GroupFlags(1);
        head->AppendMember(std::move(m));
    }
    list.InsertByTick(std::move(head));
    add(480, CNoteData::kDeleted);
    add(600);
    const int32_t expected[] = {0, 120, 240, 280, 320, 600, 600};
    for (int slot = 0; slot < 7; ++slot) EXPECT_EQ(SyllableSlotTick(Song(), 1, slot), expected[slot]) << slot;
    EXPECT_EQ(SyllableSlotTick(Song(), 2, 3), 0);  // a track without notes
}

}  // namespace
}  // namespace qk::gallidor

namespace qk::gallidor {
namespace {

// The melody scrolls only when the syllable's measure is not shown, and then
// starts at that measure.
TEST_F(LyricEditor, TheMelodyScrollsToTheSyllablesMeasure) {
    Song().GetMeasures()->SetMeasureCount(40);
    auto note = CNoteData::FromMidiKey(67, 100, 120);
    note->SetTick(30 * 480);
    Song().GetNoteList(1)->InsertByTick(std::move(note));
    view.SetFirstMeasure(0);
    Paint();
    ASSERT_GT(view.GetVisibleCount(), 2);
    EXPECT_FALSE(ShowTickInView(view, 480));  // measure 2 is shown
    EXPECT_EQ(view.GetFirstMeasure(), 0);
    EXPECT_TRUE(ShowTickInView(view, SyllableSlotTick(Song(), 1, 8)));  // the ninth note, in measure 31
    EXPECT_EQ(view.GetFirstMeasure(), 30);
    EXPECT_TRUE(ShowTickInView(view, 0));
    EXPECT_EQ(view.GetFirstMeasure(), 0);
}

}  // namespace
}  // namespace qk::gallidor
