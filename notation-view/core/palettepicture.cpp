#include "notation-view/core/palettepicture.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <map>
#include <optional>
#include <string>
#include <utility>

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

namespace {

// The ink of a text in a music font in a 1000-unit em (x right from the
// pen, y up from the baseline); none when a glyph can't be read (the font is
// not there yet). Glyphs read are kept.
struct TextInk {
    int left = 0, right = 0, top = 0, bottom = 0;
    int advance = 0;
};
std::optional<TextInk> MusicTextInk(const FontSpec& font, const std::string& text) {
    static std::map<std::pair<std::string, char32_t>, GlyphInk> glyphs;
    std::optional<TextInk> ink;
    int pen = 0;
    for (const char c : text) {
        const auto byte = static_cast<unsigned char>(c);
        // The symbol character set's byte b is the font's code point U+F000 + b;
        // other texts are read in ASCII only.
        if (font.charSet != CharSet::Symbol && byte >= 0x80) return std::nullopt;
        const auto key = std::make_pair(font.face, font.charSet == CharSet::Symbol ? 0xF000u + byte : char32_t{byte});
        auto found = glyphs.find(key);
        if (found == glyphs.end()) {
            const std::optional<GlyphInk> read = LookupGlyph(key.first, key.second);
            if (!read || read->glyph == 0 || read->family != key.first) return std::nullopt;
            found = glyphs.emplace(key, *read).first;
        }
        const GlyphInk* g = &found->second;
        if (g->inkWidth > 0 && g->inkHeight > 0) {
            const TextInk one{pen + g->inkLeft, pen + g->inkLeft + g->inkWidth, g->inkTop, g->inkTop - g->inkHeight};
            if (!ink) ink = one;
            else ink = TextInk{std::min(ink->left, one.left), std::max(ink->right, one.right), std::max(ink->top, one.top),
                               std::min(ink->bottom, one.bottom)};
        }
        pen += g->advance;
    }
    if (ink) ink->advance = pen;
    return ink;
}

}  // namespace

void DrawCentredText(Canvas& dc, const FontSpec& font, const Rect& r, const std::string& text) {
    // A glyph of the music fonts stands far from the middle of its text cell
    // (a note's stem rises over the cell's top): its ink is what is centred,
    // made smaller where it would not fit.
    const std::optional<TextInk> ink =
        font.face == kMusicFontFace || font.face == kSymbolFontFace ? MusicTextInk(font, text) : std::nullopt;
    if (!ink) {
        if (!dc.SelectFont(font)) return;
        dc.SetTextAlign(TextAlign::Center | TextAlign::Top);
        const Size size = dc.GetTextExtent(text);
        dc.TextOut((r.left + r.right) / 2, (r.top + r.bottom - size.cy) / 2, text);
        return;
    }
    double em = std::abs(font.height);
    const double inkWidth = std::max(1, ink->right - ink->left) * em / 1000;
    const double inkHeight = std::max(1, ink->top - ink->bottom) * em / 1000;
    // One pixel of the button's face stays around the picture.
    const double room = std::min((r.right - r.left - 2) / inkWidth, (r.bottom - r.top - 2) / inkHeight);
    if (room < 1) em = std::max(1.0, std::floor(em * room));
    FontSpec sized = font;
    sized.height = -static_cast<int>(em);
    if (!dc.SelectFont(sized)) return;
    const int ascent = dc.GetTextMetrics().ascent;
    const double middleX = (ink->left + ink->right) / 2.0 * em / 1000;
    const double middleY = (ink->top + ink->bottom) / 2.0 * em / 1000;  // above the baseline
    // Drawn centred on its advance, moved by what the ink lies off its middle.
    const double advanceMiddle = ink->advance / 2.0 * em / 1000;
    const int x = static_cast<int>(std::lround((r.left + r.right) / 2.0 - middleX + advanceMiddle));
    const int baseline = static_cast<int>(std::lround((r.top + r.bottom) / 2.0 + middleY));
    dc.SetTextAlign(TextAlign::Center | TextAlign::Top);
    dc.TextOut(x, baseline - ascent, text);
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
