// The grace-notes dialog's settings: the count stays within 1..3, the record
// carries what was chosen, and the preview draws it.
#include "notation-view/core/gracedialog.h"

#include <gtest/gtest.h>

#include <vector>

#include "notation-engine/draw/notationdraw.h"
#include "platform/canvas/musicfonts.h"
#include "platform/canvas/recordingcanvas.h"

namespace qk::gallidor {
namespace {

// Clicks: n >= 0 selects note n; kNoneOn / kNoneOff set or clear "None".
constexpr int kNoneOn = -1;
constexpr int kNoneOff = -2;

struct CountCase {
    const char* name;
    std::vector<int> clicks;
    int count;
    bool noneChecked;
};

const CountCase kCountCases[] = {
    {"initial", {}, 1, false},
    {"third note raises to three", {2}, 3, false},
    {"second note raises to two", {1}, 2, false},
    {"none on the first is not offered", {0, kNoneOn}, 1, false},
    {"none on the second leaves one", {1, kNoneOn}, 1, true},
    {"none twice on the second stays one", {1, kNoneOn, kNoneOn}, 1, true},
    {"none cleared on the second gives two", {1, kNoneOn, kNoneOff}, 2, false},
    {"none on the third leaves two", {2, kNoneOn}, 2, true},
    {"none off on the third keeps three", {2, kNoneOff, kNoneOff}, 3, false},
    {"none on second after third", {2, 1, kNoneOn}, 1, true},
    {"back to the third raises again", {1, kNoneOn, 2}, 3, false},
    {"first note keeps the count", {2, 0}, 3, false},
};

class GraceCounts : public ::testing::TestWithParam<CountCase> {};

TEST_P(GraceCounts, StayWithinOneToThree) {
    GraceDialogModel m;
    for (int click : GetParam().clicks) {
        if (click >= 0)
            m.SelectNote(click);
        else
            m.SetNone(click == kNoneOn);
        ASSERT_GE(m.GetCount(), 1);
        ASSERT_LE(m.GetCount(), 3);
    }
    EXPECT_EQ(m.GetCount(), GetParam().count);
    EXPECT_EQ(m.IsNoneChecked(), GetParam().noneChecked);
}

INSTANTIATE_TEST_SUITE_P(Table, GraceCounts, ::testing::ValuesIn(kCountCases), [](const auto& info) {
    std::string n = info.param.name;
    for (char& ch : n)
        if (!isalnum(static_cast<unsigned char>(ch))) ch = '_';
    return n;
});

TEST(GraceDialog, InitialValuesAndPerNoteSettings) {
    GraceDialogModel m;
    EXPECT_FALSE(m.IsAfter());
    EXPECT_EQ(m.GetRecord().beams, 2);
    EXPECT_EQ(m.GetStep(), 0);
    EXPECT_EQ(m.GetAccidental(), 0);
    EXPECT_EQ(m.GetOctave(), 4);
    EXPECT_FALSE(m.IsNoneEnabled());
    m.SetStep(4);
    m.SetAccidental(-2);
    m.SelectNote(1);
    EXPECT_TRUE(m.IsNoneEnabled());
    EXPECT_EQ(m.GetStep(), 0);  // the second note has its own values
    m.SetStep(6);
    m.SetOctave(6);
    m.SetStep(7);        // outside 0..6: ignored
    m.SetOctave(0);      // outside 1..7: ignored
    m.SetAccidental(3);  // outside -2..2: ignored
    m.SetBeams(3);
    m.SetBeams(4);
    m.SetAfter(true);
    m.SelectNote(0);
    EXPECT_EQ(m.GetStep(), 4);
    EXPECT_EQ(m.GetAccidental(), -2);
    const CGraceRecord& r = m.GetRecord();
    EXPECT_EQ(r.after, 1);
    EXPECT_EQ(r.beams, 3);
    EXPECT_EQ(r.count, 2);
    EXPECT_EQ(r.step[0], 4);
    EXPECT_EQ(r.step[1], 6);
    EXPECT_EQ(r.octave[1], 6);
    EXPECT_EQ(r.accidental[1], 0);
}

// The preview draws the record's notes (heads: the small digit of the first
// step plus the step, never below it) in the music font at 32 pixels,
// centred in a white area, with beams.
TEST(GraceDialog, PreviewDrawsTheRecordCentred) {
    GraceDialogModel m;
    m.SelectNote(1);
    m.SetStep(6);
    m.SetAccidental(1);
    RecordingCanvas dc;
    const Rect area{0, 0, 200, 100};
    m.PaintPreview(dc, area);
    const auto fills = dc.OpsOf(OpKind::FillSolidRect);
    ASSERT_FALSE(fills.empty());
    EXPECT_EQ(fills[0]->rect, area);
    const auto texts = dc.Texts();
    ASSERT_EQ(texts.size(), 1u);
    const std::string expected = {' ', char(0xA0), char(0x49), char(0xA6), ' '};
    EXPECT_EQ(texts[0]->text, expected);
    EXPECT_EQ(texts[0]->text, notation::GraceText(m.GetRecord()));
    EXPECT_EQ(texts[0]->font.face, kMusicFontFace);
    EXPECT_EQ(texts[0]->font.height, -GraceDialogModel::kPreviewFontPx);
    // Centred: as much room left of the text as right of it (within a pixel).
    const int left = texts[0]->rect.left - area.left;
    const int right = area.right - texts[0]->rect.right;
    EXPECT_LE(std::abs(left - right), 1) << left << " " << right;
    EXPECT_FALSE(dc.OpsOf(OpKind::Line).empty());  // beams and stem
}

}  // namespace
}  // namespace qk::gallidor
