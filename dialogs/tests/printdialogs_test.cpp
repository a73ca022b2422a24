/*
 * Tests the print-setting and about-box presenters without a display. They cover the note size and
 * row split of note printing, page margins shown in millimetres, the page-number position,
 * alignment and font, the about box's key word and expanded layout, the byte offsets of the shared
 * records and the whole-number parser. On Accept, each settings presenter reads its typed texts.
 * It returns 0 and updates Result, or returns a string id and leaves Result as it was. The
 * page-number test checks that edits before Result never touch the caller's record.
 */
#include "dialogs/core/printdialogs.h"

#include <gtest/gtest.h>

#include "dialogs/tests/printtestutil.h"

#include <cstring>

using namespace drennic;

namespace {

// The record's fields in order are scale, row split, colour and two print flags. The colour is
// only checked to come back unchanged.
DrennicNotePrint NotePrint(float scale, float rowSplit = 30.0f) { return {scale, rowSplit, 0x123456, 1, 0}; }


}  // namespace

TEST(NotePrintDialog, ShowsTheScaleTimesTwentyFour) {
    // The size shown is the scale times 24: 0.5 gives 12 and 1.0 gives 24.
    EXPECT_EQ(NotePrintPresenter(NotePrint(0.5f)).SizeText(), "12");
    EXPECT_EQ(NotePrintPresenter(NotePrint(1.0f)).SizeText(), "24");
    // After the reduce command's steps of 1/24 the product is not exact.
    EXPECT_EQ(NotePrintPresenter(NotePrint(1.0f - 0.041666668f)).SizeText(), "23");
    EXPECT_EQ(NotePrintPresenter(NotePrint(1.0f, 40.0f)).RowSplitText(), "40");
}

TEST(NotePrintDialog, TypedSizesAreWholeNumbersInRange) {
    NotePrintPresenter p(NotePrint(0.5f));
    // A typed size of 18 gives a scale of 18 / 24 = 0.75, and the two flags are written as passed.
    // The colour is not part of the dialog and is kept.
    ASSERT_EQ(p.Accept("18", "20", false, true), 0);
    EXPECT_FLOAT_EQ(p.Result().scale, 0.75f);
    EXPECT_FLOAT_EQ(p.Result().rowSplit, 20.0f);
    EXPECT_EQ(p.Result().printChord, 0);
    EXPECT_EQ(p.Result().printText, 1);
    EXPECT_EQ(p.Result().colour, 0x123456u);

    struct Case {
        const char* size;
        const char* split;
        int refusal;
    };
    // A size must be a whole number from 4 to 144 with no fraction, sign, trailing text or
    // overflow, and a row split must be 0 to 500. Each refusal returns the id of the field at
    // fault.
    for (const Case c : {Case{"0", "20", IDS_NOTE_SIZE_RANGE}, Case{"abc", "20", IDS_NOTE_SIZE_RANGE},
                         Case{"", "20", IDS_NOTE_SIZE_RANGE}, Case{"12.5", "20", IDS_NOTE_SIZE_RANGE},
                         Case{"-12", "20", IDS_NOTE_SIZE_RANGE}, Case{"3", "20", IDS_NOTE_SIZE_RANGE},
                         Case{"145", "20", IDS_NOTE_SIZE_RANGE}, Case{"12x", "20", IDS_NOTE_SIZE_RANGE},
                         Case{"99999999999", "20", IDS_NOTE_SIZE_RANGE}, Case{"12", "-1", IDS_ROW_SPLIT_RANGE},
                         Case{"12", "ten", IDS_ROW_SPLIT_RANGE}, Case{"12", "501", IDS_ROW_SPLIT_RANGE}}) {
        NotePrintPresenter q(NotePrint(0.5f));
        EXPECT_EQ(q.Accept(c.size, c.split, true, true), c.refusal) << c.size << " / " << c.split;
        EXPECT_FLOAT_EQ(q.Result().scale, 0.5f) << "a refused OK changes nothing";
        EXPECT_FLOAT_EQ(q.Result().rowSplit, 30.0f);
    }
    NotePrintPresenter edge(NotePrint(1.0f));
    // Surrounding spaces are accepted. The bounds 4 and 144 give scales 4/24 and 144/24 = 6.
    EXPECT_EQ(edge.Accept(" 4 ", "0", true, true), 0);
    EXPECT_FLOAT_EQ(edge.Result().scale, 4.0f / 24.0f);
    EXPECT_EQ(edge.Accept("144", "500", true, true), 0);
    EXPECT_FLOAT_EQ(edge.Result().scale, 6.0f);
}

TEST(PageSideDialog, ShowsMillimetresAndSpinsInWholeMillimetres) {
    // Each text shows one decimal and "mm", so 7.25 shows as 7.2mm. The spin position is whole
    // millimetres: 12.5 spins as 12.
    PageSidePresenter p({10.0, 7.25, 12.5, 0.0});  // left, right, top, bottom
    EXPECT_EQ(p.Text(PageSidePresenter::kTop), "12.5mm");
    EXPECT_EQ(p.Text(PageSidePresenter::kLeft), "10.0mm");
    EXPECT_EQ(p.Text(PageSidePresenter::kBottom), "0.0mm");
    EXPECT_EQ(p.Text(PageSidePresenter::kRight), "7.2mm");
    EXPECT_EQ(p.SpinPosition(PageSidePresenter::kTop), 12);
    EXPECT_EQ(p.OnSpin(PageSidePresenter::kTop, 13), "13.0mm");
    EXPECT_EQ(p.Margin(PageSidePresenter::kTop), 13.0);
    // Spin positions are held to 0..50, so 80 spins as 50 and -3 as 0.
    EXPECT_EQ(PageSidePresenter({0, 0, 80.0, -3.0}).SpinPosition(PageSidePresenter::kTop), 50);
    EXPECT_EQ(PageSidePresenter({0, 0, 80.0, -3.0}).SpinPosition(PageSidePresenter::kBottom), 0);

    // OK with the texts as shown keeps the exact values.
    std::array<std::string, 4> texts = {p.Text(0), p.Text(1), p.Text(2), p.Text(3)};
    ASSERT_EQ(p.Accept(texts), 0);
    EXPECT_EQ(p.Result().top, 13.0);
    EXPECT_EQ(p.Result().right, 7.25) << "not rounded to what the edit shows";
    EXPECT_EQ(p.Result().left, 10.0);
}

TEST(PageSideDialog, TypedMarginsAreReadOrRefused) {
    const DrennicPageMargins start{10.0, 10.0, 10.0, 10.0};
    struct Case {
        const char* text;
        double value;  // < 0: refused
    };
    // A typed margin may carry spaces and an "mm" suffix and may use a comma as the decimal point,
    // and it must lie from 0 to 50. The second text is the left margin's, so every refusal reports
    // kLeft and leaves left at 10.
    for (const Case c : {Case{"12.5", 12.5}, Case{"12.5mm", 12.5}, Case{" 8 mm", 8.0}, Case{"0", 0.0},
                         Case{"50", 50.0}, Case{"3,5", 3.5}, Case{"abc", -1}, Case{"", -1}, Case{"51", -1},
                         Case{"-2", -1}, Case{"1.2.3", -1}, Case{"mm", -1}, Case{"12 5", -1}}) {
        PageSidePresenter p(start);
        std::array<std::string, 4> texts = {p.Text(0), c.text, p.Text(2), p.Text(3)};
        int bad = -1;
        const int result = p.Accept(texts, &bad);
        if (c.value < 0) {
            EXPECT_EQ(result, IDS_MARGIN_RANGE) << c.text;
            EXPECT_EQ(bad, PageSidePresenter::kLeft);
            EXPECT_EQ(p.Result().left, 10.0) << "nothing written";
        } else {
            EXPECT_EQ(result, 0) << c.text;
            EXPECT_DOUBLE_EQ(p.Result().left, c.value) << c.text;
            EXPECT_EQ(p.Result().top, 10.0);
        }
    }
}

TEST(PageNumberDialog, TheFontIsWrittenOnlyWithOk) {
    // The fields are position, alignment, font and colour.
    DrennicPageNumber settings{1, 2, printtest::LogFont("Sans", -16), 0x0000FF};
    PageNumberPresenter p(settings);
    EXPECT_EQ(p.Position(), 1);
    EXPECT_EQ(p.Alignment(), 2);
    p.ChooseFont(printtest::LogFont("Serif", -24), 0x00FF00);
    p.SetPosition(2);
    p.SetAlignment(0);
    // The dialog's Cancel: the caller's record was never touched.
    EXPECT_STREQ(settings.font.faceName, "Sans");
    EXPECT_EQ(settings.colour, 0x0000FFu);
    // OK writes everything.
    const DrennicPageNumber& r = p.Result();
    EXPECT_EQ(r.position, 2u);
    EXPECT_EQ(r.alignment, 0u);
    EXPECT_STREQ(r.font.faceName, "Serif");
    EXPECT_EQ(r.font.height, -24);
    EXPECT_EQ(r.colour, 0x00FF00u);
    // A stored value outside the lists shows as the last entry, as it draws.
    EXPECT_EQ(PageNumberPresenter(DrennicPageNumber{7, 9, {}, 0}).Position(), 2);
    EXPECT_EQ(PageNumberPresenter(DrennicPageNumber{7, 9, {}, 0}).Alignment(), 2);
}

TEST(PrintRecords, KeepTheDocumentLayout) {
    // These records pass through the exported functions, so their field offsets are pinned.
    // Changing a field's type or order moves them and breaks any caller built against the header.
    EXPECT_EQ(offsetof(DrennicLogFont, weight), 16u);
    EXPECT_EQ(offsetof(DrennicLogFont, italic), 20u);
    EXPECT_EQ(offsetof(DrennicLogFont, faceName), 28u);
    EXPECT_EQ(offsetof(DrennicPageNumber, font), 8u);
    EXPECT_EQ(offsetof(DrennicPageNumber, colour), 68u);
    EXPECT_EQ(offsetof(DrennicNotePrint, colour), 8u);
    EXPECT_EQ(offsetof(DrennicNotePrint, printText), 16u);
    EXPECT_EQ(offsetof(DrennicPageMargins, top), 16u);
}

TEST(AboutBox, TheWordOpensTheBox) {
    AboutPresenter a;
    bool opened = false;
    // OnKeyDown returns whether this key opened the box, so the value left after the loop is the
    // eighth key's.
    for (char c : std::string("QWMZTRPK")) opened = a.OnKeyDown(c);
    EXPECT_TRUE(opened);
    EXPECT_TRUE(a.Expanded());
}

TEST(AboutBox, AnyOtherKeyBeforeTheWordKeepsItClosed) {
    struct Case {
        std::vector<int> keys;
        bool expands;
    };
    auto word = [](std::vector<int> before) {
        for (char c : std::string("QWMZTRPK")) before.push_back(c);
        return before;
    };
    // Any key typed before the word keeps the box closed, including ten letters or Escape. Seven
    // of the eight letters are not enough, and a key after the word leaves it open. Lowercase
    // letters do not count.
    const Case cases[] = {
        {word({'A'}), false},
        {word({' '}), false},
        {{'Q', 'W', 'M', 'Z', 'T', 'R', 'P'}, false},
        {{'Q', 'W', 'M', 'Z', 'T', 'R', 'P', 'K', 'K'}, true},  // opened at the 8th key
        {word({'A', 'B', 'C', 'D', 'E', 'F', 'G', 'H', 'I', 'J'}), false},
        {word({27}), false},  // Escape leaves its own code in the buffer
        {{'q', 'w', 'm', 'z', 't', 'r', 'p', 'k'}, false},
    };
    for (const Case& c : cases) {
        AboutPresenter a;
        for (int k : c.keys) a.OnKeyDown(k);
        EXPECT_EQ(a.Expanded(), c.expands) << testing::PrintToString(c.keys);
        // However many keys arrive, the buffer holds at most nine.
        EXPECT_LE(a.Buffer().size(), 9u) << "the buffer stops growing";
    }
    AboutPresenter a;
    a.OnKeyDown('X');
    // Escape first empties the buffer of the X and then stores its own code, 27.
    a.OnKeyDown(27);
    EXPECT_EQ(a.Buffer(), std::string(1, char(27))) << "Escape empties the buffer before its own code";
}

TEST(AboutBox, ExpandedLayout) {
    // In this case the picture takes the 240 x 120 size from left 12, top 110, so it ends at 252
    // and 230. The note starts 5 to its right and reaches 380, the last rect's right edge, and the
    // expanded height of 250 is 20 below the picture.
    const auto l = AboutPresenter::ExpandedLayout(100, {12, 30, 60, 50}, {240, 120}, {70, 30, 380, 90});
    EXPECT_EQ(l.picture, (qk::Rect{12, 110, 252, 230}));
    EXPECT_EQ(l.note, (qk::Rect{257, 110, 380, 230}));
    EXPECT_EQ(l.expandedHeight, 250);
    // A child stays enabled only when its top (90) lies above the bottom of the collapsed area
    // (100); a top at 100 disables it.
    EXPECT_TRUE(AboutPresenter::ChildEnabled({0, 90, 10, 110}, {0, 0, 400, 100}));
    EXPECT_FALSE(AboutPresenter::ChildEnabled({0, 100, 10, 110}, {0, 0, 400, 100}));
}

TEST(WholeNumbers, Parse) {
    // A whole number may have a sign and surrounding spaces. An exponent, a lone sign or hex is
    // refused.
    EXPECT_EQ(ParseWholeNumber("12"), 12);
    EXPECT_EQ(ParseWholeNumber(" -3 "), -3);
    EXPECT_FALSE(ParseWholeNumber("1e3"));
    EXPECT_FALSE(ParseWholeNumber("+"));
    EXPECT_FALSE(ParseWholeNumber("0x10"));
}
