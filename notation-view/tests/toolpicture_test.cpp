// The tool bar's and the melody menu's pictures: each command its own
// picture, drawn inside its area; the play button's two pictures differ.
#include "notation-view/core/toolpicture.h"

#include <gtest/gtest.h>

#include <map>
#include <set>
#include <sstream>
#include <string>

#include "notation-view/core/melodypanes.h"
#include "notation-view/core/noteframestate.h"
#include "notation-view/core/numberedview.h"
#include "platform/canvas/recordingcanvas.h"

namespace qk::gallidor {
namespace {

// What a picture draws, as text: each operation's kind, points, rectangle,
// text and colours.
std::string Drawn(const RecordingCanvas& dc) {
    // Only the pen's red and green and the brush's green go in, with no separator between them.
    // The text just has to differ between pictures that differ.
    std::ostringstream out;
    for (const RecordedOp& op : dc.Ops()) {
        out << static_cast<int>(op.kind) << ":";
        for (const Point& p : op.points) out << p.x << "," << p.y << " ";
        out << op.rect.left << "," << op.rect.top << "," << op.rect.right << "," << op.rect.bottom << " " << op.text
            << " " << int(op.pen.color.r) << int(op.pen.color.g) << int(op.brush.color.g) << ";";
    }
    return out.str();
}

// All four edges count as inside, so a point on the right or bottom edge passes.
bool Inside(const Rect& area, Point p) {
    return p.x >= area.left && p.x <= area.right && p.y >= area.top && p.y <= area.bottom;
}

// The map runs in command-id order. Each command is paired with the picture it must map to while
// the song is stopped.
const std::map<int, ToolPicture> kCommands = {
    {cmd::kSelect, ToolPicture::kSelect},         {cmd::kWrite, ToolPicture::kWrite},
    {cmd::kDelete, ToolPicture::kDelete},         {cmd::kStaff, ToolPicture::kStaff},
    {cmd::kNumbered, ToolPicture::kNumbered},     {cmd::kPlay, ToolPicture::kPlay},
    {cmd::kShowMelody1, ToolPicture::kMelody1},   {cmd::kShowMelody2, ToolPicture::kMelody2},
    {cmd::kBothMelodies, ToolPicture::kBothMelodies}, {cmd::kOneMelody, ToolPicture::kOneMelody},
    {cmd::kSwapMelody, ToolPicture::kSwapMelody},
};

TEST(ToolPicture, EachCommandHasItsOwnPictureInsideItsArea) {
    const Rect area{4, 2, 20, 18};
    std::set<std::string> seen;
    for (auto [command, expected] : kCommands) {
        // ToolPictureOf fills this only when it returns true.
        ToolPicture picture{};
        ASSERT_TRUE(ToolPictureOf(command, false, picture)) << command;
        EXPECT_EQ(picture, expected) << command;
        RecordingCanvas dc;
        DrawToolPicture(dc, picture, area);
        ASSERT_FALSE(dc.Ops().empty()) << command;
        for (const RecordedOp& op : dc.Ops()) {
            // A text's points are left out of the area check because its height comes from the
            // font. Only its anchor is checked, against the left and right edges.
            for (const Point& p : op.points)
                if (op.kind != OpKind::Text) EXPECT_TRUE(Inside(area, p)) << command << " at " << p.x << "," << p.y;
            // A text stands centred on a point across the area (its height is the font's).
            if (op.kind == OpKind::Text) {
                EXPECT_GT(op.points[0].x, area.left) << command;
                EXPECT_LT(op.points[0].x, area.right) << command;
                EXPECT_TRUE((op.textAlign & TextAlign::Center) != 0) << command;
            }
        }
        // If the set already holds the same drawing, insert returns false, so two commands drawing
        // alike fail here.
        EXPECT_TRUE(seen.insert(Drawn(dc)).second) << command << " draws what another command draws";
    }
    // Commands without a picture draw nothing.
    for (int command : {cmd::kSnap, cmd::kZoomIn, 0}) {
        // The picture is given a value first, so only the returned false is checked.
        ToolPicture picture = ToolPicture::kSelect;
        EXPECT_FALSE(ToolPictureOf(command, false, picture)) << command;
    }
}

TEST(ToolPicture, ThePlayButtonChangesWhileTheSongPlays) {
    ToolPicture rest{}, playing{};
    ASSERT_TRUE(ToolPictureOf(cmd::kPlay, false, rest));
    ASSERT_TRUE(ToolPictureOf(cmd::kPlay, true, playing));
    EXPECT_EQ(rest, ToolPicture::kPlay);
    EXPECT_EQ(playing, ToolPicture::kPlaying);
    // Only the play button has a playing picture.
    ToolPicture select{};
    // For any command other than play, the playing flag leaves the picture unchanged.
    ASSERT_TRUE(ToolPictureOf(cmd::kSelect, true, select));
    EXPECT_EQ(select, ToolPicture::kSelect);

    const Rect area{0, 0, 16, 16};
    RecordingCanvas a, b;
    DrawToolPicture(a, rest, area);
    DrawToolPicture(b, playing, area);
    // Each picture draws exactly one polygon, its triangle. The two pictures are told apart by
    // that triangle's fill colour.
    const auto restTriangle = a.OpsOf(OpKind::Polygon), playingTriangle = b.OpsOf(OpKind::Polygon);
    ASSERT_EQ(restTriangle.size(), 1u);
    ASSERT_EQ(playingTriangle.size(), 1u);
    EXPECT_EQ(restTriangle[0]->brush.color, kBlack);
    EXPECT_EQ(playingTriangle[0]->brush.color, kPlayingColor);
}

}  // namespace
}  // namespace qk::gallidor
