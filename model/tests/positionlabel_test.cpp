/*
 * Tests the position label: SetPosition reports whether any value changed, and the text shows
 * measure and beat counted from one, with the tick as given. Drawing goes to a canvas that records
 * each operation, so the test can check that erasing fills the client black and painting draws
 * green text centred in it.
 */
#include "model/label/positionlabel.h"

#include <gtest/gtest.h>

#include <cstdlib>

#include "platform/canvas/recordingcanvas.h"

using qk::OpKind;
using qk::Rect;
using qk::RecordingCanvas;

TEST(PositionLabel, PositionAndText) {
    CPositionLabel label;
    // A new label holds measure 0, beat 0, tick 0, shown as 001:01:000.
    EXPECT_EQ(label.GetText(), "001:01:000");
    // Setting the values already held returns false.
    EXPECT_FALSE(label.SetPosition(0, 0, 0));
    EXPECT_TRUE(label.SetPosition(0, 0, 5));
    EXPECT_EQ(label.GetText(), "001:01:005");
    EXPECT_FALSE(label.SetPosition(0, 0, 5));
    EXPECT_TRUE(label.SetPosition(11, 3, 119));
    EXPECT_EQ(label.GetMeasure(), 11);
    EXPECT_EQ(label.GetBeat(), 3);
    EXPECT_EQ(label.GetTick(), 119);
    // Measure 11 shows as 012 and beat 3 as 04, while tick 119 shows unchanged.
    EXPECT_EQ(label.GetText(), "012:04:119");
}

TEST(PositionLabel, ErasesBlackAndPaintsGreenTextCentred) {
    CPositionLabel label;
    label.SetPosition(0, 0, 5);
    RecordingCanvas dc;
    dc.SelectFont(qk::FontSpec{"DejaVu Sans", -12});
    for (const Rect client : {Rect{0, 0, 120, 24}, Rect{10, 40, 210, 90}, Rect{0, 0, 30, 10}}) {
        SCOPED_TRACE(testing::Message() << client.left << "," << client.top << " " << client.Width() << "x"
                                        << client.Height());
        // Clear drops the operations of the last client, so each client is checked alone.
        dc.Clear();
        label.EraseBackground(dc, client);
        label.Paint(dc, client);
        // Exactly one fill and one text operation are expected.
        ASSERT_EQ(dc.Ops().size(), 2u);

        const qk::RecordedOp& erase = dc.Ops()[0];
        EXPECT_EQ(erase.kind, OpKind::FillSolidRect);
        EXPECT_EQ(erase.rect, client);
        EXPECT_EQ(erase.color, (qk::Color{0, 0, 0}));

        const qk::RecordedOp& text = dc.Ops()[1];
        EXPECT_EQ(text.kind, OpKind::Text);
        EXPECT_EQ(text.text, "001:01:005");
        EXPECT_EQ(text.color, (qk::Color{0, 255, 0}));
        EXPECT_EQ(text.bkColor, (qk::Color{0, 0, 0}));
        // The text's cell lies in the middle of the client rectangle (to a
        // pixel), also when the text is wider than the label.
        const qk::Size extent = dc.GetTextExtent(text.text);
        EXPECT_EQ(text.rect.Width(), extent.cx);
        // An odd leftover width lets the left and right margins differ by one pixel.
        EXPECT_LE(std::abs((text.rect.left - client.left) - (client.right - text.rect.right)), 1);
        EXPECT_LE(std::abs((text.rect.top - client.top) - (client.bottom - text.rect.bottom)), 1);
    }
}
