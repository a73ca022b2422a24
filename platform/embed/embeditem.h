// The container side of an embedded item: what a document keeps of an item a
// server program made. The server's class id, its own stored document (bytes
// the container never reads), the extent the server gave it (HIMETRIC, 0.01
// mm) and the presentation it last drew, which draws and prints the item
// without the server. The server is only asked again when the item changes
// (serverlink.h).
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "platform/canvas/canvas.h"
#include "platform/embed/presentation.h"

class ArchiveReader;
class ArchiveWriter;

namespace qk {

// The aspect the item is shown in: its content.
inline constexpr uint32_t kContentAspect = 1;
// The longest class id an item may carry.
inline constexpr std::size_t kMaxClassIdLength = 64;

struct EmbeddedItem {
    uint32_t itemNumber = 0;
    uint32_t aspect = kContentAspect;
    std::string classId;
    std::vector<uint8_t> storage;
    Size extent;                 // HIMETRIC
    Presentation presentation;

    // The cached presentation scaled into the rectangle; an item without one
    // is drawn as a grey frame, so that it can still be found and moved.
    void Draw(Canvas& canvas, const Rect& dest) const;

    // The item's data in an archive: item number, aspect, class id, the
    // storage bytes, the extent and the presentation. Loading is bounded by
    // the bytes and checks every value (FormatError).
    void Store(ArchiveWriter& out) const;
    static EmbeddedItem Load(ArchiveReader& in);

    friend bool operator==(const EmbeddedItem&, const EmbeddedItem&) = default;
};

}  // namespace qk
