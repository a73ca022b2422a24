/*
 * Makes the application's two font files known to fontconfig and Pango, builds font requests for
 * the music fonts, and reads one glyph's ink and advance through HarfBuzz. RegisterAppFonts must
 * run before text is drawn: when it adds a file it refreshes Pango's font map and resets
 * FontEngine, so that later Resolve calls, including the one in LookupGlyph, can find the new
 * faces.
 */
#include "platform/canvas/musicfonts.h"

#include <fontconfig/fontconfig.h>
#include <hb.h>
#include <pango/pangocairo.h>
#include <pango/pangofc-fontmap.h>

#include <cmath>
#include <set>
#include <sys/stat.h>

#include "platform/canvas/fontengine.h"

namespace qk {

bool RegisterAppFonts(const std::string& appDir, std::string* error) {
    // Paths added by earlier calls, so a repeated call for the same folder adds nothing and
    // refreshes nothing.
    static std::set<std::string> registered;
    bool added = false;
    for (const char* file : {kMusicFontFile, kSymbolFontFile}) {
        std::string path = appDir;
        if (!path.empty() && path.back() != '/')
            path += '/';
        path += file;
        if (registered.count(path))
            continue;
        struct stat st;
        if (stat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) {
            if (error)
                *error = "the font file \"" + path + "\" is missing";
            return false;
        }
        if (!FcConfigAppFontAddFile(FcConfigGetCurrent(), reinterpret_cast<const FcChar8*>(path.c_str()))) {
            if (error)
                *error = "the font file \"" + path + "\" cannot be read as a font";
            return false;
        }
        registered.insert(path);
        added = true;
    }
    // A failure returns before this point, so a file added earlier in the same call gets the
    // refresh only from a later call that adds something.
    if (added) {
        PangoFontMap* map = pango_cairo_font_map_get_default();
        if (PANGO_IS_FC_FONT_MAP(map))
            pango_fc_font_map_config_changed(PANGO_FC_FONT_MAP(map));
        FontEngine::Instance().Reset();
    }
    return true;
}

FontSpec MusicFont(const char* face, int pixelHeight, CharSet charSet) {
    FontSpec f;
    f.face = face;
    // A negative height asks for the em height; the sign of pixelHeight is ignored, so 24 and -24
    // both give -24.
    f.height = -std::abs(pixelHeight);
    f.weight = 400;
    f.charSet = charSet;
    return f;
}

int MusicGlyphTopForAxis(int axisY, int pixelHeight, int ascent) {
    // Worked: axisY 100, pixelHeight 40, ascent 30; the axis sits 10 px above the baseline, which
    // lies ascent below the top, so top = 100 + 10 - 30 = 80.
    return axisY + int(std::lround(MusicGlyph::kAxis * pixelHeight)) - ascent;
}

std::optional<GlyphInk> LookupGlyph(const std::string& face, char32_t codePoint) {
    FontSpec spec = MusicFont(face.c_str(), 1000);
    auto font = FontEngine::Instance().Resolve(spec, 1000.0);
    if (!font)
        return std::nullopt;
    hb_font_t* pangoHb = pango_font_get_hb_font(font->font);
    if (!pangoHb)
        return std::nullopt;
    hb_face_t* hbFace = hb_font_get_face(pangoHb);
    // A fresh font at the face's default scale reports plain font units, whatever size Pango
    // chose; it is destroyed below, while pangoHb stays Pango's.
    hb_font_t* hb = hb_font_create(hbFace);   // scale = units per em
    unsigned upem = hb_face_get_upem(hbFace);
    GlyphInk ink;
    ink.family = font->family;
    hb_codepoint_t g = 0;
    // Glyph 0 is the face's missing glyph; then only family is filled, so the caller still learns
    // which family answered.
    if (hb_font_get_nominal_glyph(hb, codePoint, &g) && g != 0) {
        ink.glyph = g;
        hb_glyph_extents_t ext{};
        if (hb_font_get_glyph_extents(hb, g, &ext)) {
            // Scales font units to a 1000-unit em: with upem 2048, a bearing of 2048 becomes 1000.
            double k = upem ? 1000.0 / upem : 1.0;
            ink.inkLeft = int(std::lround(ext.x_bearing * k));
            ink.inkTop = int(std::lround(ext.y_bearing * k));
            ink.inkWidth = int(std::lround(std::abs(ext.width) * k));
            ink.inkHeight = int(std::lround(std::abs(ext.height) * k));
        }
        ink.advance = int(std::lround(hb_font_get_glyph_h_advance(hb, g) * (upem ? 1000.0 / upem : 1.0)));
    }
    hb_font_destroy(hb);
    return ink;
}

}  // namespace qk
