/*
 * Builds, reads and checks the fixed-size text-item record shared through the block. The text sits
 * NUL-terminated in a 10240-byte field, so SetRecordText and RecordText keep at most 10239 bytes.
 * CheckedRecord vets a raw record before it is used. The Fill functions write what the print
 * layout sends and mark the record pending.
 */
#include "textserver/core/textitemrecord.h"

#include <algorithm>
#include <cstring>

namespace qk {

TextItemRecord EmptyTextItemRecord() {
    TextItemRecord r;
    // This zeroes every byte, including the whole text and face-name fields, so the text reads as
    // empty.
    std::memset(static_cast<void*>(&r), 0, sizeof r);
    return r;
}

std::string RecordText(const TextItemRecord& r) {
    // Only the first 10239 bytes are searched, so a field with no NUL yields 10239 bytes and never
    // reads past the field.
    const char* end = static_cast<const char*>(std::memchr(r.text, 0, kTextItemTextSize - 1));
    return std::string(r.text, end != nullptr ? end : r.text + kTextItemTextSize - 1);
}

void SetRecordText(TextItemRecord& r, std::string_view text) {
    // The whole field is cleared first, so no bytes of a longer earlier text are left after the
    // new NUL.
    std::memset(r.text, 0, kTextItemTextSize);
    const std::size_t n = std::min(text.size(), kTextItemTextSize - 1);
    std::memcpy(r.text, text.data(), n);
}

std::optional<TextItemRecord> CheckedRecord(const TextItemRecord& raw, std::string* why) {
    auto refuse = [&](const char* reason) -> std::optional<TextItemRecord> {
        if (why != nullptr) *why = reason;
        return std::nullopt;
    };
    // The key range is checked only for key records; other kinds keep whatever key bytes they
    // carry.
    if (std::memchr(raw.text, 0, kTextItemTextSize) == nullptr) return refuse("the record's text has no end");
    if (raw.kind > kKeyKind) return refuse("the record's kind is unknown");
    if (raw.kind == kKeyKind && (raw.key < -7 || raw.key > 7)) return refuse("the record's key is out of range");
    if (std::memchr(raw.font.faceName.data(), 0, raw.font.faceName.size()) == nullptr)
        return refuse("the record's font name has no end");
    TextItemRecord r = raw;
    // The returned copy's last bytes are set to NUL, so its text and face name always end inside
    // their fields.
    r.text[kTextItemTextSize - 1] = 0;
    r.font.faceName.back() = 0;
    return r;
}

void FillTextRecord(TextItemRecord& r, std::string_view text, bool title, const LogFont& guiFont) {
    // Only these fields are set; reserved, key, beats and unit keep their previous values.
    r.pending = 1;
    r.kind = title ? kTitleKind : kTextKind;
    SetRecordText(r, text);
    r.font = guiFont;
    r.font.height = title ? 36 : 18;
    r.colour = 0;
}

void FillKeyRecord(TextItemRecord& r, int key, int beats, int unit, uint32_t colour) {
    r.pending = 1;
    r.reserved = 0;
    SetRecordText(r, "1111");
    r.kind = kKeyKind;
    r.key = static_cast<int8_t>(key);
    r.beats = static_cast<uint8_t>(beats);
    r.unit = static_cast<uint8_t>(unit);
    r.colour = colour;
}

}  // namespace qk
