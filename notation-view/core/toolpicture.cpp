/*
 * Maps toolbar commands to small pictures and draws them with plain canvas shapes and the music
 * font. ToolPictureOf turns a command, and whether playback runs, into a ToolPicture, returning
 * false and leaving the picture untouched for commands that have none. DrawToolPicture then draws
 * that picture in a button rectangle inside a canvas state scope. Most sizes are fractions of the
 * rectangle, so the pictures scale with the button.
 */
#include "notation-view/core/toolpicture.h"

#include <algorithm>
#include <string>

#include "notation-view/core/melodypanes.h"
#include "notation-view/core/noteframestate.h"
#include "notation-view/core/palettepicture.h"
#include "notation-view/core/numberedview.h"
#include "platform/canvas/musicfonts.h"

namespace qk::gallidor {

namespace {

// A small staff across a band of the area: five lines, `gap` apart.
void Staff(Canvas& dc, int left, int right, int top, int gap) {
    // Lines are gap pixels apart, so the staff reaches 4 * gap below top.
    for (int i = 0; i < 5; ++i) {
        dc.MoveTo(left, top + i * gap);
        dc.LineTo(right, top + i * gap);
    }
}

}  // namespace

bool ToolPictureOf(int command, bool playing, ToolPicture& picture) {
    switch (command) {
        case cmd::kSelect: picture = ToolPicture::kSelect; return true;
        case cmd::kWrite: picture = ToolPicture::kWrite; return true;
        case cmd::kDelete: picture = ToolPicture::kDelete; return true;
        case cmd::kStaff: picture = ToolPicture::kStaff; return true;
        case cmd::kNumbered: picture = ToolPicture::kNumbered; return true;
        // Play has two pictures, and the caller passes whether playback is running to choose
        // between them.
        case cmd::kPlay: picture = playing ? ToolPicture::kPlaying : ToolPicture::kPlay; return true;
        case cmd::kShowMelody1: picture = ToolPicture::kMelody1; return true;
        case cmd::kShowMelody2: picture = ToolPicture::kMelody2; return true;
        case cmd::kBothMelodies: picture = ToolPicture::kBothMelodies; return true;
        case cmd::kOneMelody: picture = ToolPicture::kOneMelody; return true;
        case cmd::kSwapMelody: picture = ToolPicture::kSwapMelody; return true;
        default: return false;
    }
}

void DrawToolPicture(Canvas& dc, ToolPicture picture, const Rect& r) {
    CanvasStateScope scope(dc);
    dc.SetBkMode(BkMode::Transparent);
    dc.SetTextColor(kBlack);
    dc.SetPen(Pen::Solid(kBlack));
    dc.SetBrush(Brush::Solid(kBlack));
    const int w = r.Width(), h = r.Height();
    const int midX = (r.left + r.right) / 2, midY = (r.top + r.bottom) / 2;
    const FontSpec label = MusicFont(kMusicFontFace, h * 5 / 8, CharSet::Ansi);
    // The staff of the melody pictures: one in the whole area, or one in each half.
    const int gap = std::max(1, h / 8);
    switch (picture) {
        case ToolPicture::kSelect: {
            // The tip sits at the top, a quarter in from the left; the tail points down and right,
            // and the polygon closes back to the tip from the right-hand wing.
            const Point arrow[] = {{r.left + w / 4, r.top + 1},
                                   {r.left + w / 4, r.bottom - h / 4},
                                   {r.left + w * 5 / 12, r.bottom - h * 5 / 12},
                                   {r.left + w * 7 / 12, r.bottom - 1},
                                   {r.left + w * 8 / 12, r.bottom - 3},
                                   {r.left + w / 2, r.bottom - h / 2},
                                   {r.right - w / 4, r.bottom - h / 2}};
            dc.Polygon(arrow);
            break;
        }
        case ToolPicture::kWrite: {
            // A quarter note: a filled head and its stem.
            const int headW = std::max(3, w * 3 / 8), headH = std::max(2, h / 4);
            const Rect head{r.left + w / 4, r.bottom - 2 - headH, r.left + w / 4 + headW, r.bottom - 2};
            dc.Ellipse(head);
            dc.MoveTo(head.right - 1, head.top + headH / 2);
            dc.LineTo(head.right - 1, r.top + 1);
            break;
        }
        case ToolPicture::kDelete:
            // A 2-pixel red pen replaces the black one for the cross only; the lines stop 3 pixels
            // inside each corner.
            dc.SetPen(Pen::Solid(Rgb(200, 0, 0), 2));
            dc.MoveTo(r.left + 3, r.top + 3);
            dc.LineTo(r.right - 3, r.bottom - 3);
            dc.MoveTo(r.right - 3, r.top + 3);
            dc.LineTo(r.left + 3, r.bottom - 3);
            break;
        case ToolPicture::kStaff:
            // Centred on midY: with h = 24 the gap is 3, so the lines run from midY - 6 to midY +
            // 6.
            Staff(dc, r.left + 1, r.right - 1, midY - 2 * gap, gap);
            // The head is about two gaps wide and one gap tall, centred on the middle line.
            dc.Ellipse({midX - gap, midY - gap / 2 - 1, midX + gap + 1, midY + gap / 2 + 1});
            break;
        case ToolPicture::kNumbered:
            DrawCentredText(dc, label, r, "123");
            break;
        case ToolPicture::kPlay:
        case ToolPicture::kPlaying: {
            const bool playing = picture == ToolPicture::kPlaying;
            if (playing) {
                // While playing, the frame and the filled triangle both take the playing colour
                // instead of black.
                dc.SetBrush(Brush::Solid(kPlayingColor));
                dc.SetPen(Pen::Solid(kPlayingColor));
                dc.FrameRect({r.left, r.top, r.right, r.bottom}, Brush::Solid(kPlayingColor));
            }
            const Point triangle[] = {{r.left + w / 4, r.top + h / 5}, {r.left + w / 4, r.bottom - h / 5},
                                      {r.right - w / 5, midY}};
            dc.Polygon(triangle);
            break;
        }
        case ToolPicture::kMelody1:
        case ToolPicture::kMelody2:
            // A staff on the left half, with the melody's number centred in the right half.
            Staff(dc, r.left + 1, r.left + w / 2, midY - 2 * gap, gap);
            DrawCentredText(dc, label, {r.left + w / 2, r.top, r.right, r.bottom}, picture == ToolPicture::kMelody1 ? "1" : "2");
            break;
        case ToolPicture::kBothMelodies:
            // Half the gap lets two staves fit, one from the top and one from just below the
            // middle; with h = 24 the gap falls from 3 to 1, making each staff 4 pixels tall.
            Staff(dc, r.left + 1, r.right - 1, r.top + 1, std::max(1, gap / 2));
            Staff(dc, r.left + 1, r.right - 1, midY + 1, std::max(1, gap / 2));
            break;
        case ToolPicture::kOneMelody:
            Staff(dc, r.left + 1, r.right - 1, midY - 2 * gap, gap);
            break;
        case ToolPicture::kSwapMelody: {
            // Two arrows, up and down.
            const int x1 = r.left + w / 3, x2 = r.right - w / 3;
            dc.MoveTo(x1, r.bottom - 2);
            dc.LineTo(x1, r.top + 2);
            dc.MoveTo(x2, r.top + 2);
            dc.LineTo(x2, r.bottom - 2);
            // Each head is a triangle 6 pixels wide and 4 deep, its tip one pixel inside the area
            // at the end of its shaft.
            const Point up[] = {{x1 - 3, r.top + 5}, {x1 + 3, r.top + 5}, {x1, r.top + 1}};
            const Point down[] = {{x2 - 3, r.bottom - 5}, {x2 + 3, r.bottom - 5}, {x2, r.bottom - 1}};
            dc.Polygon(up);
            dc.Polygon(down);
            break;
        }
    }
}

}  // namespace qk::gallidor
