/*
 * Turns a font request into a cached Pango font at a device em size and shapes, measures and draws
 * single-line texts in it. Resolve builds a ResolvedFont (description, attributes, rounded
 * metrics, width stretch) and keeps it in a size-limited cache. Shape runs the shared layout
 * through ShapeLayout once per text and font, and stores the glyph runs in the font itself. Draw
 * replays those runs with Cairo glyph calls, and MeasureWidth reads their width. Every call goes
 * through one engine instance whose single layout is reused, so a layout returned by Layout holds
 * only the most recent text.
 */
#include "platform/canvas/fontengine.h"

#include <pango/pangocairo.h>

#include <cmath>
#include <map>
#include <mutex>
#include <strings.h>
#include <tuple>

#include "platform/canvas/textcodec.h"

namespace qk {

// Releases the scaled-font reference that ShapeLayout took for each run, including runs kept
// before shaping stopped early.
ShapedText::~ShapedText() {
    for (Run& r : runs)
        if (r.font)
            cairo_scaled_font_destroy(r.font);
}

// Each pointer may be null, because Resolve can return before filling them in and the object is
// destroyed then.
ResolvedFont::~ResolvedFont() {
    if (font)
        g_object_unref(font);
    if (attrs)
        pango_attr_list_unref(attrs);
    if (desc)
        pango_font_description_free(desc);
}

namespace {

using Key = std::tuple<std::string, int, int, int, bool, bool, bool, int, long long>;

// The height field is not part of the key; the resolved em size stands in for it, rounded to 1/64
// pixel. For example, 12.3 px keys as 787, so sizes closer than 1/128 px share one font. The
// escapement slot is always 0.
Key MakeKey(const FontSpec& s, double emPx) {
    return Key{s.face, s.width, s.weight, 0, s.italic, s.underline, s.strikeOut, int(s.charSet),
               std::llround(emPx * 64.0)};
}

// When the cache is full it is emptied whole; fonts already handed out live on through their
// shared pointers.
constexpr size_t kMaxCachedFonts = 512;
constexpr size_t kMaxShapedTexts = 4096;   // a font's store of shaped texts

// The text of the layout in glyph runs, placed as Pango's Cairo renderer
// places them: each run at the line's origin plus the logical widths of the
// runs before it, each glyph at the run's origin plus the widths before it
// and its own offsets.
void ShapeLayout(PangoLayout* layout, ShapedText& out) {
    PangoRectangle logical;
    pango_layout_get_extents(layout, nullptr, &logical);
    out.width = logical.width;
    out.baseline = double(pango_layout_get_baseline(layout)) / PANGO_SCALE;
    // Width and baseline are still filled in for measuring, but a text of more than one line is
    // left to its layout.
    if (pango_layout_get_line_count(layout) != 1) {
        out.drawable = false;
        return;
    }
    const char* text = pango_layout_get_text(layout);
    PangoLayoutIter* iter = pango_layout_get_iter(layout);
    PangoRectangle lineRect;
    pango_layout_iter_get_line_extents(iter, nullptr, &lineRect);
    // Pango units from the layout's top; PANGO_SCALE units make one device pixel.
    const int baseline = pango_layout_iter_get_baseline(iter);
    pango_layout_iter_free(iter);
    PangoLayoutLine* line = pango_layout_get_line_readonly(layout, 0);
    int runX = 0;
    for (GSList* l = line->runs; l; l = l->next) {
        PangoGlyphItem* item = static_cast<PangoGlyphItem*>(l->data);
        PangoGlyphString* glyphs = item->glyphs;
        ShapedText::Run run;
        // The run holds its own reference; on a bad font it is released here, and runs kept so far
        // are released by the ShapedText destructor.
        run.font = cairo_scaled_font_reference(pango_cairo_font_get_scaled_font(PANGO_CAIRO_FONT(item->item->analysis.font)));
        if (!run.font || cairo_scaled_font_status(run.font) != CAIRO_STATUS_SUCCESS) {
            if (run.font)
                cairo_scaled_font_destroy(run.font);
            out.drawable = false;
            return;
        }
        // For example, with a line x of 0 and earlier runs 5120 units wide, the run starts 5.0 px
        // from the current point.
        run.x = double(lineRect.x + runX) / PANGO_SCALE;
        // An odd bidi level marks a right-to-left run.
        run.backward = (item->item->analysis.level & 1) != 0;
        int position = 0;
        for (int i = 0; i < glyphs->num_glyphs; ++i) {
            const PangoGlyphInfo& g = glyphs->glyphs[i];
            // A glyph the fonts lack would be drawn as a box, so the whole text goes through its
            // layout instead.
            if (g.glyph & PANGO_GLYPH_UNKNOWN_FLAG) {
                cairo_scaled_font_destroy(run.font);
                out.drawable = false;
                return;
            }
            // Empty glyphs emit nothing, but their width still advances the position.
            if (g.glyph != PANGO_GLYPH_EMPTY) {
                const double y = double(baseline) / PANGO_SCALE;
                run.glyphs.push_back({g.glyph, double(position + g.geometry.x_offset) / PANGO_SCALE,
                                      g.geometry.y_offset == 0 ? y : y + double(g.geometry.y_offset) / PANGO_SCALE});
            }
            position += g.geometry.width;
        }
        // Clusters of the run's text and glyphs, for surfaces that keep text.
        run.utf8.assign(text + item->item->offset, size_t(item->item->length));
        PangoGlyphItemIter it;
        if (pango_glyph_item_iter_init_start(&it, item, text)) {
            do {
                int bytes = it.end_index - it.start_index;
                // Only glyphs actually pushed are counted, so the clusters match run.glyphs.
                // Forward example: glyphs 2 to 4 give a count of 2, and the loop checks glyphs 2
                // and 3. In a backward run the iterator's indices fall: start 4 and end 2 give a
                // count of 2, and the loop checks glyphs 3 and 4.
                int count = run.backward ? it.start_glyph - it.end_glyph : it.end_glyph - it.start_glyph;
                for (int i = std::min(it.start_glyph, it.end_glyph + 1); i < std::max(it.start_glyph + 1, it.end_glyph); ++i)
                    if (glyphs->glyphs[i].glyph == PANGO_GLYPH_EMPTY)
                        --count;
                run.clusters.push_back({bytes, count});
            } while (pango_glyph_item_iter_next_cluster(&it));
        }
        PangoRectangle runLogical;
        // The run's logical advance moves the next run's origin along.
        pango_glyph_string_extents(glyphs, item->item->analysis.font, nullptr, &runLogical);
        runX += runLogical.width;
        out.runs.push_back(std::move(run));
    }
}

}  // namespace

// One context and one layout serve every call; cache and cellRatio are emptied by Destroy.
struct FontEngine::Impl {
    PangoFontMap* map = nullptr;
    PangoContext* context = nullptr;
    PangoLayout* layout = nullptr;
    std::map<Key, std::shared_ptr<const ResolvedFont>> cache;
    std::map<std::string, double> cellRatio;   // (ascent + descent) / em per face key

    Impl() { Create(); }
    ~Impl() { Destroy(); }

    void Create() {
        map = pango_cairo_font_map_get_default();
        // The default map is shared, so this reference balances the unref in Destroy.
        g_object_ref(map);
        context = pango_font_map_create_context(map);
        cairo_font_options_t* opts = cairo_font_options_create();
        // No hinting, so that screen, printer and PDF lay text out alike.
        cairo_font_options_set_hint_style(opts, CAIRO_HINT_STYLE_NONE);
        cairo_font_options_set_hint_metrics(opts, CAIRO_HINT_METRICS_OFF);
        cairo_font_options_set_antialias(opts, CAIRO_ANTIALIAS_GRAY);
        pango_cairo_context_set_font_options(context, opts);
        cairo_font_options_destroy(opts);
        // Keeps fractional glyph positions so that text lays out the same at every size.
        pango_context_set_round_glyph_positions(context, FALSE);
        layout = pango_layout_new(context);
        // Line feeds then stay in the one line instead of starting a paragraph.
        pango_layout_set_single_paragraph_mode(layout, TRUE);
    }

    void Destroy() {
        cache.clear();
        cellRatio.clear();
        if (layout)
            g_object_unref(layout);
        if (context)
            g_object_unref(context);
        if (map)
            g_object_unref(map);
        layout = nullptr;
        context = nullptr;
        map = nullptr;
    }

    // An empty face becomes Sans, a weight of 0 or less becomes 400, and the result is clamped to
    // 100..1000. The size is at least 1 px. Width, decoration and character set are applied
    // elsewhere.
    PangoFontDescription* Describe(const FontSpec& s, double emPx) {
        PangoFontDescription* d = pango_font_description_new();
        std::string face = s.face.empty() ? std::string("Sans") : DecodeCanvasText(s.face, CharSet::Default);
        pango_font_description_set_family(d, face.c_str());
        int w = std::clamp(s.weight <= 0 ? 400 : s.weight, 100, 1000);
        pango_font_description_set_weight(d, PangoWeight(w));
        pango_font_description_set_style(d, s.italic ? PANGO_STYLE_ITALIC : PANGO_STYLE_NORMAL);
        pango_font_description_set_absolute_size(d, std::max(1.0, emPx) * PANGO_SCALE);
        return d;
    }

    // (ascent + descent) / em of the face, from its metrics at a large size.
    double CellRatio(const FontSpec& s) {
        std::string key = s.face + "/" + std::to_string(s.weight) + (s.italic ? "i" : "");
        auto it = cellRatio.find(key);
        if (it != cellRatio.end())
            return it->second;
        // Measured at a 1000 px em. For example, ascent plus descent of 1160 px gives 1.16. A
        // ratio outside 0.1..10, or NaN, falls back to 1.0.
        PangoFontDescription* d = Describe(s, 1000.0);
        PangoFontMetrics* m = pango_context_get_metrics(context, d, nullptr);
        double ratio = double(pango_font_metrics_get_ascent(m) + pango_font_metrics_get_descent(m)) /
                       (1000.0 * PANGO_SCALE);
        pango_font_metrics_unref(m);
        pango_font_description_free(d);
        if (!(ratio > 0.1 && ratio < 10))
            ratio = 1.0;
        cellRatio.emplace(key, ratio);
        return ratio;
    }
};

FontEngine& FontEngine::Instance() {
    // Built on first use and shared by every caller.
    static FontEngine engine;
    return engine;
}

FontEngine::FontEngine() : impl_(std::make_unique<Impl>()) {}
FontEngine::~FontEngine() = default;

// Fonts already handed out stay usable, but later requests build new ones.
void FontEngine::Reset() {
    impl_->Destroy();
    impl_->Create();
}

std::shared_ptr<const ResolvedFont> FontEngine::Resolve(const FontSpec& spec, double emPx) {
    // A cell-height request becomes an em height. For example, -14 with a ratio of 1.16 gives
    // about 12.07 px.
    if (emPx < 0)
        emPx = -emPx / impl_->CellRatio(spec);
    emPx = std::clamp(emPx, 0.5, 20000.0);
    Key key = MakeKey(spec, emPx);
    auto it = impl_->cache.find(key);
    if (it != impl_->cache.end())
        return it->second;

    auto f = std::make_shared<ResolvedFont>();
    f->symbol = spec.charSet == CharSet::Symbol;
    f->emPx = emPx;
    f->desc = impl_->Describe(spec, emPx);
    f->font = pango_font_map_load_font(impl_->map, impl_->context, f->desc);
    if (!f->font)
        return nullptr;
    PangoFontDescription* chosen = pango_font_describe(f->font);
    const char* fam = pango_font_description_get_family(chosen);
    f->family = fam ? fam : "";
    pango_font_description_free(chosen);
    std::string wanted = pango_font_description_get_family(f->desc);
    // fontconfig may have chosen another family; for a symbol font that counts as not installed,
    // compared without regard to case.
    if (f->symbol && strcasecmp(f->family.c_str(), wanted.c_str()) != 0)
        return nullptr;   // a symbol font stands for its own glyphs: no substitute

    f->attrs = pango_attr_list_new();
    f->decorated = spec.underline || spec.strikeOut;
    if (f->symbol)
        pango_attr_list_insert(f->attrs, pango_attr_fallback_new(FALSE));
    if (spec.underline)
        pango_attr_list_insert(f->attrs, pango_attr_underline_new(PANGO_UNDERLINE_SINGLE));
    if (spec.strikeOut)
        pango_attr_list_insert(f->attrs, pango_attr_strikethrough_new(TRUE));

    PangoFontMetrics* m = pango_font_get_metrics(f->font, nullptr);
    f->ascent = int(std::lround(double(pango_font_metrics_get_ascent(m)) / PANGO_SCALE));
    f->descent = int(std::lround(double(pango_font_metrics_get_descent(m)) / PANGO_SCALE));
    double ave = double(pango_font_metrics_get_approximate_char_width(m)) / PANGO_SCALE;
    pango_font_metrics_unref(m);
    // For example, a width of 10 against an average of 8 gives a stretch of 1.25, and aveCharWidth
    // rounds 8 x 1.25 to 10.
    if (spec.width > 0 && ave > 0)
        f->widthScale = spec.width / ave;
    f->aveCharWidth = int(std::lround(ave * f->widthScale));
    // Measuring "W" fills the font's shaped store already. Symbol fonts measure the empty text
    // (0), so their maximum equals the average.
    f->maxCharWidth = std::max(f->aveCharWidth, int(std::lround(MeasureWidth(*f, f->symbol ? "" : "W"))));

    if (impl_->cache.size() >= kMaxCachedFonts)
        impl_->cache.clear();
    impl_->cache.emplace(key, f);
    return f;
}

// The returned layout is the same object on every call, so the next Layout or Shape replaces its
// contents.
PangoLayout* FontEngine::Layout(const ResolvedFont& font, const std::string& utf8) {
    pango_layout_set_font_description(impl_->layout, font.desc);
    pango_layout_set_attributes(impl_->layout, font.attrs);
    pango_layout_set_text(impl_->layout, utf8.data(), int(utf8.size()));
    return impl_->layout;
}

const ShapedText& FontEngine::Shape(const ResolvedFont& font, const std::string& utf8) {
    auto it = font.shaped.find(utf8);
    if (it != font.shaped.end())
        return *it->second;
    // Clearing the store ends the validity of every reference handed out for this font earlier.
    if (font.shaped.size() >= kMaxShapedTexts)
        font.shaped.clear();
    auto shaped = std::make_unique<ShapedText>();
    ShapeLayout(Layout(font, utf8), *shaped);
    // Underline and strike-out come only from the layout's attributes, so such texts always go
    // through the layout.
    if (font.decorated)
        shaped->drawable = false;
    return *font.shaped.emplace(utf8, std::move(shaped)).first->second;
}

bool FontEngine::Draw(cairo_t* cr, const ShapedText& text) {
    if (!text.drawable)
        return false;
    if (text.runs.empty())
        return true;
    double x0 = 0, y0 = 0;
    cairo_get_current_point(cr, &x0, &y0);
    // Surfaces that keep text, such as PDF, also get each run's UTF-8 and clusters; others get
    // glyphs only.
    const bool clusters = cairo_surface_has_show_text_glyphs(cairo_get_target(cr));
    std::vector<cairo_glyph_t> glyphs;
    for (const ShapedText::Run& run : text.runs) {
        const double baseX = x0 + run.x;
        glyphs.clear();
        for (const ShapedText::Glyph& g : run.glyphs)
            glyphs.push_back({g.index, baseX + g.x, y0 + g.y});
        // Save and restore keep the caller's font selection.
        cairo_save(cr);
        cairo_set_scaled_font(cr, run.font);
        if (clusters)
            cairo_show_text_glyphs(cr, run.utf8.data(), int(run.utf8.size()), glyphs.data(), int(glyphs.size()),
                                   run.clusters.data(), int(run.clusters.size()),
                                   run.backward ? CAIRO_TEXT_CLUSTER_FLAG_BACKWARD : cairo_text_cluster_flags_t(0));
        else
            cairo_show_glyphs(cr, glyphs.data(), int(glyphs.size()));
        cairo_restore(cr);
    }
    // Showing glyphs moves the current point, so it is put back where drawing began.
    cairo_move_to(cr, x0, y0);
    return true;
}

// The empty text returns 0 without shaping. For example, 30720 Pango units are 30 px, or 37.5 px
// with a stretch of 1.25.
double FontEngine::MeasureWidth(const ResolvedFont& font, const std::string& utf8) {
    if (utf8.empty())
        return 0;
    return double(Shape(font, utf8).width) / PANGO_SCALE * font.widthScale;
}


}  // namespace qk
