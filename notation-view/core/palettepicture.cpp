#include "notation-view/core/palettepicture.h"

#include <string>

#include "notation-engine/draw/notationdraw.h"
#include "notation-view/core/noteframestate.h"
#include "platform/canvas/musicfonts.h"

namespace qk::gallidor {

using namespace qk::notation;

namespace {

std::string Bytes(std::initializer_list<int> codes) {
    std::string s;
    for (int c : codes) s += static_cast<char>(c);
    return s;
}

}  // namespace

void DrawCentredText(Canvas& dc, const FontSpec& font, const Rect& r, const std::string& text) {
    if (!dc.SelectFont(font)) return;
    dc.SetTextAlign(TextAlign::Center | TextAlign::Top);
    const Size size = dc.GetTextExtent(text);
    dc.TextOut((r.left + r.right) / 2, (r.top + r.bottom - size.cy) / 2, text);
}

void DrawPaletteButton(Canvas& dc, int page, int button, const Rect& r) {
    const int id = NoteFrameState::ButtonCommand(page, button);
    if (!NoteFrameState::IsButtonCommand(id)) return;
    CanvasStateScope scope(dc);
    dc.SetBkMode(BkMode::Transparent);
    dc.SetTextColor(kBlack);
    dc.SetPen(Pen::Solid(kBlack));
    const int h = r.bottom - r.top;
    const FontSpec music = MusicFont(kMusicFontFace, h * 3 / 4);
    const FontSpec symbols = MusicFont(kSymbolFontFace, h * 3 / 4);
    const FontSpec label = MusicFont(kMusicFontFace, h / 2, CharSet::Ansi);
    const int midY = (r.top + r.bottom) / 2;
    const int left = r.left + 3, right = r.right - 4;
    using namespace cmd;
    if (id < kFirstPaletteSymbol) {
        if (id < kTriplet) {
            const int octave = id - (kFirstOctave + 3);
            DrawCentredText(dc, label, r, octave > 0 ? "+" + std::to_string(octave) : std::to_string(octave));
        } else if (id == kTriplet) {
            DrawCentredText(dc, music, r, "3");
        } else if (id == kFineGrid) {
            DrawCentredText(dc, label, r, "32");
        } else if (id == kNormalGrid) {
            DrawCentredText(dc, label, r, "16");
        } else if (id <= kFirstLength + 5) {
            static const int kHeads[] = {0x77, 0x68, 0x71, 0x65, 0x78, 0x72};
            DrawCentredText(dc, music, r, Bytes({kHeads[id - kFirstLength]}));
        } else {
            DrawCentredText(dc, music, r, id == kDot ? Bytes({0xAF}) : Bytes({0xAF, 0xAF}));
        }
        return;
    }
    const int index = id - kFirstPaletteSymbol;
    switch (index) {
        case kSymbolWedgeOpen:
        case kSymbolWedgeClose: {
            const int apex = index == kSymbolWedgeOpen ? left : right;
            const int open = index == kSymbolWedgeOpen ? right : left;
            dc.MoveTo(apex, midY);
            dc.LineTo(open, midY - h / 5);
            dc.MoveTo(apex, midY);
            dc.LineTo(open, midY + h / 5);
            break;
        }
        case kSymbolSlurAbove:
        case kSymbolSlurBelow: {
            const Rect box{left, midY - h / 4, right, midY + h / 4};
            if (index == kSymbolSlurAbove)
                dc.Arc(box, {right, midY}, {left, midY});
            else
                dc.Arc(box, {left, midY}, {right, midY});
            break;
        }
        case kSymbolText:
            DrawCentredText(dc, label, r, "Abc");
            break;
        case kSymbolTempo:
            DrawCentredText(dc, music, r, Bytes({0x71}));
            break;
        case kSymbolGrace:
            DrawCentredText(dc, music, r, Bytes({0xA0}));
            break;
        case kSymbolTextSpan:
            DrawCentredText(dc, music, r, Bytes({0xD9, 0x6D}));
            break;
        default:
            DrawCentredText(dc, PaletteFontSelector(index) == 1 ? symbols : music, r, PaletteGlyphText(index));
            break;
    }
}

}  // namespace qk::gallidor
