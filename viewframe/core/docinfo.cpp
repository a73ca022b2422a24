/*
 * Converts fonts and the document information record to and from archive bytes. StoreFont and
 * LoadFont handle one font field by field, and Serialize calls them for each style inside the
 * record's own fixed order. Storing and loading must therefore match field for field.
 */
#include "viewframe/core/docinfo.h"

#include <algorithm>
#include <cstring>

#include "platform/archive.h"

namespace qk {

std::string LogFont::FaceName() const {
    // Stops at the first zero byte, or takes all 32 bytes when the array holds no zero.
    const auto end = std::find(faceName.begin(), faceName.end(), '\0');
    return std::string(faceName.begin(), end);
}

void LogFont::SetFaceName(std::string_view name) {
    // Zeroing first means a shorter name leaves none of the previous one's bytes behind. A 40-byte
    // name keeps its first 31 bytes, and byte 31 stays zero.
    faceName.fill('\0');
    const std::size_t n = std::min(name.size(), kFaceSize - 1);
    std::memcpy(faceName.data(), name.data(), n);
}

uint8_t CharSetForCodePage(int codePage) {
    switch (codePage) {
        case 936: return 134;
        case 950: return 136;
        default: return 0;
    }
}

namespace {

void StoreFont(ArchiveWriter& out, const LogFont& f) {
    // Weight is written third, after width, not in the struct's declaration order; LoadFont reads
    // it back in the same place.
    out.WriteI32(f.height);
    out.WriteI32(f.width);
    out.WriteI32(f.weight);
    out.WriteI32(f.escapement);
    out.WriteI32(f.orientation);
    // The eight byte fields go out as one block, so LoadFont reads them with one call and assigns
    // them by index.
    const uint8_t bytes[8] = {f.italic,       f.underline,     f.strikeOut, f.charSet,
                              f.outPrecision, f.clipPrecision, f.quality,   f.pitchAndFamily};
    out.WriteBytes(bytes, sizeof bytes);
    out.WriteString(f.FaceName());
}

void LoadFont(ArchiveReader& in, LogFont& f) {
    f.height = in.ReadI32();
    f.width = in.ReadI32();
    f.weight = in.ReadI32();
    f.escapement = in.ReadI32();
    f.orientation = in.ReadI32();
    uint8_t bytes[8];
    in.ReadBytes(bytes, sizeof bytes);
    f.italic = bytes[0];
    f.underline = bytes[1];
    f.strikeOut = bytes[2];
    f.charSet = bytes[3];
    f.outPrecision = bytes[4];
    f.clipPrecision = bytes[5];
    f.quality = bytes[6];
    f.pitchAndFamily = bytes[7];
    f.SetFaceName(in.ReadString());
}

}  // namespace

void DocInfoRecord::Serialize(Archive& ar) {
    if (ar.IsStoring()) {
        ArchiveWriter& out = ar.Writer();
        out.WriteU32(year);
        out.WriteU32(month);
        out.WriteU32(day);
        out.WriteString(author);
        out.WriteString(description);
        out.WriteString(title);
        for (int i = 0; i < kStyleCount; ++i) {
            out.WriteU32(styleColour[i]);
            out.WriteU32(styleShown[i]);
            out.WriteU32(stylePlacement[i]);
            StoreFont(out, styles[i]);
        }
        out.WriteU32(values[0]);
        out.WriteU32(values[1]);
        // colour2 and text2 are written before colour1 and text1, and loading follows the same
        // order.
        out.WriteU32(colour2);
        out.WriteU32(colour1);
        out.WriteString(text2);
        out.WriteString(text1);
        return;
    }
    ArchiveReader& in = ar.Reader();
    year = in.ReadU32();
    month = in.ReadU32();
    day = in.ReadU32();
    author = in.ReadString();
    description = in.ReadString();
    title = in.ReadString();
    for (int i = 0; i < kStyleCount; ++i) {
        styleColour[i] = in.ReadU32();
        styleShown[i] = in.ReadU32();
        stylePlacement[i] = in.ReadU32();
        LoadFont(in, styles[i]);
    }
    values[0] = in.ReadU32();
    values[1] = in.ReadU32();
    colour2 = in.ReadU32();
    colour1 = in.ReadU32();
    text2 = in.ReadString();
    text1 = in.ReadString();
}

}  // namespace qk
