// Fonts through Pango and fontconfig: turns a font request into a Pango font
// at a device size, with the metrics that the canvases report, and measures
// text. Shared by the Cairo canvas and the recording canvas's real metrics.
// Used from the user-interface thread only.
#pragma once

#include <cairo.h>

#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

#include "platform/canvas/canvas.h"

typedef struct _PangoContext PangoContext;
typedef struct _PangoLayout PangoLayout;
typedef struct _PangoFontDescription PangoFontDescription;
typedef struct _PangoAttrList PangoAttrList;
typedef struct _PangoFont PangoFont;

namespace qk {

// A text shaped once in one font: its width and baseline, and its glyphs in
// runs of one cairo font each, placed as Pango places them when it draws the
// text from a current point (positions relative to that point).
struct ShapedText {
    ShapedText() = default;
    ~ShapedText();
    ShapedText(const ShapedText&) = delete;
    ShapedText& operator=(const ShapedText&) = delete;

    struct Glyph {
        unsigned long index = 0;
        double x = 0;          // from the run's origin, device pixels
        double y = 0;          // from the baseline
    };
    struct Run {
        cairo_scaled_font_t* font = nullptr;          // referenced
        double x = 0;                                  // the run's origin from the current point
        std::vector<Glyph> glyphs;
        std::string utf8;                              // the run's text, for the text of a PDF file
        std::vector<cairo_text_cluster_t> clusters;
        bool backward = false;
    };
    std::vector<Run> runs;
    int width = 0;             // logical width, Pango units, without the width stretch
    double baseline = 0;       // of the first line from the layout's top, device pixels
    // False when the text must be drawn through its layout: it has glyphs that
    // the font lacks (drawn as boxes), an underline or strike-out, or lines.
    bool drawable = true;
};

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
    bool decorated = false;            // underlined or struck out
    std::string family;                // the family that fontconfig chose
    // Texts shaped in this font (FontEngine::Shape), kept while it lives.
    mutable std::unordered_map<std::string, std::unique_ptr<const ShapedText>> shaped;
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
    // The text shaped in the font, from the font's store of shaped texts (a
    // text is shaped once): what drawing and measuring a text on a page
    // mostly cost otherwise.
    const ShapedText& Shape(const ResolvedFont& font, const std::string& utf8);
    // Draws the shaped text on cr from its current point in the current
    // source, as Pango draws the text's layout; false when the text is not
    // drawable so (ShapedText::drawable).
    static bool Draw(cairo_t* cr, const ShapedText& text);
    // Width of the text in device pixels (with the width stretch).
    double MeasureWidth(const ResolvedFont& font, const std::string& utf8);

    // Forgets every resolved font (after fonts were added to fontconfig).
    void Reset();

private:
    FontEngine();
    ~FontEngine();
    struct Impl;
    std::unique_ptr<Impl> impl_;
};

}  // namespace qk
