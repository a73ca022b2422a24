/*
 * Keeps one process-wide default font record, built in and replaceable through a registered
 * provider, which every new set of print settings copies as its lyric font. It also converts a
 * font record to the canvas font type. The settings are written and read in their fixed 1708-byte
 * form through the archive writer and reader, in the header's field order. Reading checks each
 * value against a range and puts the default in place of any value outside it.
 */
#include "score/core/printsettings.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "platform/archive.h"

namespace {

LyricLogFont MakeInitialGuiFont() {
    LyricLogFont f;
    const char face[] = "DejaVu Sans";
    // sizeof face includes the terminating NUL, and the rest of the zero-initialized array stays
    // zero.
    std::memcpy(f.faceName.data(), face, sizeof face);
    return f;
}

LyricLogFont& GuiFont() {
    static LyricLogFont font = MakeInitialGuiFont();
    return font;
}

float SaneLineSpace(float v, float fallback) {
    // NaN, infinities and anything outside the open range (-1, 1) give the fallback, so 1.0f and
    // -1.0f are themselves rejected.
    if (!std::isfinite(v) || v <= -1.0f || v >= 1.0f) return fallback;
    return v;
}

}  // namespace

qk::FontSpec LyricLogFont::ToFontSpec() const {
    qk::FontSpec f;
    // strnlen stops at the array's size, so a face name without a NUL yields all 32 characters
    // rather than reading past the array.
    f.face.assign(faceName.data(), strnlen(faceName.data(), faceName.size()));
    f.height = height;
    f.width = width;
    f.escapement = escapement;
    f.weight = weight;
    f.italic = italic != 0;
    f.underline = underline != 0;
    f.strikeOut = strikeOut != 0;
    f.charSet = static_cast<qk::CharSet>(charSet);
    return f;
}

GuiFontProvider& Provider() {
    static GuiFontProvider provider = nullptr;
    return provider;
}

void SetGuiFontProvider(GuiFontProvider provider) { Provider() = provider; }

const LyricLogFont& DefaultGuiFont() {
    // Set only after the provider answers true. A provider that fails is asked again on the next
    // call, and one that succeeds is never asked again. Before any provider is set, the built-in
    // record is returned.
    static bool asked = false;
    if (!asked && Provider()) {
        LyricLogFont f;
        if (Provider()(f)) {
            asked = true;
            SetDefaultGuiFont(f);
        }
    }
    return GuiFont();
}

void SetDefaultGuiFont(const LyricLogFont& font) {
    GuiFont() = font;
    // The last byte is forced to NUL, so face names from a provider or caller always end inside
    // the array.
    GuiFont().faceName.back() = '\0';
}

PrintScoreSettings::PrintScoreSettings() : lyricFont(DefaultGuiFont()) {
    // Point size from the font height at 96 dots per inch, with the sign dropped: the default
    // height -12 gives 12 * 72 / 96 = 9. The result is at least 1.
    lyricPoints = std::max(1, qk::MulDiv(lyricFont.height < 0 ? -lyricFont.height : lyricFont.height, 72, 96));
}

std::vector<uint8_t> PrintScoreSettings::ToBytes() const {
    ArchiveWriter w;
    w.WriteU32(showChords);
    w.WriteU32(showLyrics);
    w.WriteFloat(lineSpace[2]);
    w.WriteFloat(lineSpace[1]);
    w.WriteFloat(lineSpace[0]);
    w.WriteI32(lyricPoints);
    w.WriteI32(lyricFont.height);
    w.WriteI32(lyricFont.width);
    w.WriteI32(lyricFont.escapement);
    w.WriteI32(lyricFont.orientation);
    w.WriteI32(lyricFont.weight);
    for (uint8_t b : {lyricFont.italic, lyricFont.underline, lyricFont.strikeOut, lyricFont.charSet,
                      lyricFont.outPrecision, lyricFont.clipPrecision, lyricFont.quality, lyricFont.pitchAndFamily})
        w.WriteU8(b);
    w.WriteBytes(lyricFont.faceName.data(), lyricFont.faceName.size());
    for (const auto& voice : voiceSizes)
        for (uint32_t s : voice) w.WriteU32(s);
    for (int t = 0; t < kTracks; ++t) {
        w.WriteU32(melodyColor[static_cast<size_t>(t)]);
        w.WriteU32(lyricColor[static_cast<size_t>(t)]);
        w.WriteU32(showChords);
        w.WriteU32(showChords);
    }
    return w.TakeBytes();
}

bool PrintScoreSettings::FromBytes(const uint8_t* data, std::size_t size, PrintScoreSettings& out) {
    PrintScoreSettings s;
    if (data == nullptr || size < kSize) {
        out = s;
        return false;
    }
    // Only the first 1708 bytes are read; any bytes after them are ignored.
    ArchiveReader r(data, kSize);
    s.showChords = r.ReadU32() != 0;
    s.showLyrics = r.ReadU32() != 0;
    const PrintScoreSettings defaults;
    s.lineSpace[2] = SaneLineSpace(r.ReadFloat(), defaults.lineSpace[2]);
    s.lineSpace[1] = SaneLineSpace(r.ReadFloat(), defaults.lineSpace[1]);
    s.lineSpace[0] = SaneLineSpace(r.ReadFloat(), defaults.lineSpace[0]);
    int32_t points = r.ReadI32();
    s.lyricPoints = points >= 1 && points <= 200 ? points : defaults.lyricPoints;
    LyricLogFont f;
    f.height = r.ReadI32();
    f.width = r.ReadI32();
    f.escapement = r.ReadI32();
    f.orientation = r.ReadI32();
    f.weight = r.ReadI32();
    f.italic = r.ReadU8();
    f.underline = r.ReadU8();
    f.strikeOut = r.ReadU8();
    f.charSet = r.ReadU8();
    f.outPrecision = r.ReadU8();
    f.clipPrecision = r.ReadU8();
    f.quality = r.ReadU8();
    f.pitchAndFamily = r.ReadU8();
    r.ReadBytes(f.faceName.data(), f.faceName.size());
    f.faceName.back() = '\0';
    // A font record no font dialog makes keeps the default font.
    if (f.height < -1000 || f.height > 1000 || f.width < 0 || f.width > 1000 || f.weight < 0 || f.weight > 1000 ||
        f.faceName[0] == '\0')
        f = defaults.lyricFont;
    s.lyricFont = f;
    for (int v = 0; v < 2; ++v) {
        for (int i = 0; i < 3; ++i) {
            uint32_t size = r.ReadU32();
            s.voiceSizes[static_cast<size_t>(v)][static_cast<size_t>(i)] =
                std::clamp<uint32_t>(size, kMinFontSize, kMaxFontSize);
        }
    }
    for (int t = 0; t < kTracks; ++t) {
        // Only the low 24 bits of each colour are kept.
        s.melodyColor[static_cast<size_t>(t)] = r.ReadU32() & 0xFFFFFF;
        s.lyricColor[static_cast<size_t>(t)] = r.ReadU32() & 0xFFFFFF;
        s.showChords = r.ReadU32() != 0;
        s.showChords = r.ReadU32() != 0;
    }
    out = s;
    return true;
}
