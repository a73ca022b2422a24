// Fonts through Pango and fontconfig: turns a font request into a Pango font
// at a device size, with the metrics that the canvases report, and measures
// text. Shared by the Cairo canvas and the recording canvas's real metrics.
// Used from the user-interface thread only.
#pragma once

#include <memory>
#include <string>

#include "platform/canvas/canvas.h"

typedef struct _PangoContext PangoContext;
typedef struct _PangoLayout PangoLayout;
typedef struct _PangoFontDescription PangoFontDescription;
typedef struct _PangoAttrList PangoAttrList;
typedef struct _PangoFont PangoFont;

namespace qk {

// A font ready for drawing at one device size (device pixels).
struct ResolvedFont {
    ~ResolvedFont();
    PangoFontDescription* desc = nullptr;
    PangoAttrList* attrs = nullptr;    // fallback off (symbol), underline, strike-out
    PangoFont* font = nullptr;
    double emPx = 0;                   // em height
    int ascent = 0;                    // rounded like a TEXTMETRIC
    int descent = 0;
    int aveCharWidth = 0;
    int maxCharWidth = 0;
    double widthScale = 1.0;           // horizontal stretch asked for by the width field
    bool symbol = false;
    std::string family;                // the family that fontconfig chose
};

class FontEngine {
public:
    static FontEngine& Instance();

    // The font for a request; emPx > 0 is an em height, emPx < 0 a cell
    // height (-emPx) in device pixels. Null when the font cannot be made: a
    // symbol-character-set face that is not installed.
    std::shared_ptr<const ResolvedFont> Resolve(const FontSpec& spec, double emPx);

    // The shared layout holding the UTF-8 text in the font.
    PangoLayout* Layout(const ResolvedFont& font, const std::string& utf8);
    // Width of the layout's text in device pixels (with the width stretch).
    double MeasureWidth(const ResolvedFont& font, const std::string& utf8);
    // Offset of the layout's first baseline from its top, device pixels.
    double LayoutBaseline() const;

    // Forgets every resolved font (after fonts were added to fontconfig).
    void Reset();

private:
    FontEngine();
    ~FontEngine();
    struct Impl;
    std::unique_ptr<Impl> impl_;
};

}  // namespace qk
