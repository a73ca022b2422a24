// The text-item record: what the print layout and the text-item server
// exchange about one text, title or key object, in a block of named shared
// memory ("TEXTITEMDATA", scoped to the user). The same record is also the
// server's description of its own document.
//
// 10320 bytes, little-endian, packed:
//   0 pending u32      1 while the writer has filled a record the server has not taken
//   4 reserved u32
//   8 kind u32         0 text, 1 title, 2 key and time signature
//  12 font             a platform font record (60 bytes), its height in points
//  72 colour u32       0x00BBGGRR
//  76 text char[10240] NUL-terminated bytes of the active code page, lines in CR LF
// 10316 key i8         -7..+7, sharps positive
// 10317 beats u8
// 10318 unit u8
// 10319 pad
//
// The block has no lock: the writer fills it and then waits in a call to the
// server with a timeout, the server reads (and for the key verb writes) it
// during that call.
#pragma once

#include <bit>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "viewframe/core/docinfo.h"

namespace qk {

enum TextItemKind : uint32_t { kTextKind = 0, kTitleKind = 1, kKeyKind = 2 };

inline constexpr std::size_t kTextItemTextSize = 10240;

#pragma pack(push, 1)
struct TextItemRecord {
    uint32_t pending;
    uint32_t reserved;
    uint32_t kind;
    LogFont font;
    uint32_t colour;
    char text[kTextItemTextSize];
    int8_t key;
    uint8_t beats;
    uint8_t unit;
    uint8_t pad;
};
#pragma pack(pop)

static_assert(std::endian::native == std::endian::little, "the record is shared little-endian");
static_assert(sizeof(LogFont) == 60);
static_assert(offsetof(LogFont, italic) == 20 && offsetof(LogFont, faceName) == 28);
static_assert(sizeof(TextItemRecord) == 10320);
static_assert(offsetof(TextItemRecord, pending) == 0);
static_assert(offsetof(TextItemRecord, reserved) == 4);
static_assert(offsetof(TextItemRecord, kind) == 8);
static_assert(offsetof(TextItemRecord, font) == 12);
static_assert(offsetof(TextItemRecord, colour) == 72);
static_assert(offsetof(TextItemRecord, text) == 76);
static_assert(offsetof(TextItemRecord, key) == 10316);
static_assert(offsetof(TextItemRecord, beats) == 10317);
static_assert(offsetof(TextItemRecord, unit) == 10318);
static_assert(offsetof(TextItemRecord, pad) == 10319);

// The base name of the blocks (each program makes one of its own on it,
// SharedMemory::CreateUnique) and the server's argument that names a block.
inline constexpr const char* kTextItemBlockName = "TEXTITEMDATA";
inline constexpr const char* kBlockSwitch = "--block";

// A record with everything zero (what a fresh block holds).
TextItemRecord EmptyTextItemRecord();
// The text up to its NUL (at most the field's size less one).
std::string RecordText(const TextItemRecord& r);
// Puts at most 10239 bytes of the text and a NUL; the rest of the field is zero.
void SetRecordText(TextItemRecord& r, std::string_view text);

// A record read from the block, checked: its text must end within the field
// (the last byte is forced to NUL too), its kind be known and a key record's
// key be -7..+7. Nothing otherwise, with the reason.
std::optional<TextItemRecord> CheckedRecord(const TextItemRecord& raw, std::string* why = nullptr);

// The writer's steps, as the print layout fills the record before it asks
// the server to update the object (the block is left pending).
// A text or a title: the font given (its height is set in points: 36 for a
// title, 18 for a text), colour black.
void FillTextRecord(TextItemRecord& r, std::string_view text, bool title, const LogFont& guiFont);
// The key object: text "1111", the key, beats and beat unit of the song's
// first measure, the key colour.
void FillKeyRecord(TextItemRecord& r, int key, int beats, int unit, uint32_t colour);

}  // namespace qk
