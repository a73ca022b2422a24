/*
 * Draws, stores and loads the container's record of an embedded item. Load reads the fields in the
 * same order Store writes them and throws FormatError at the first value out of range, so a
 * damaged archive gives no item at all.
 */
#include "platform/embed/embeditem.h"

#include "platform/archive.h"

namespace qk {

namespace {
// The largest extent an item may claim: 10 m.
constexpr int32_t kMaxExtent = 1000000;
}  // namespace

void EmbeddedItem::Draw(Canvas& canvas, const Rect& dest) const {
    // A cached picture with any operations wins; only an item with none falls back to the frame.
    if (!presentation.IsEmpty()) {
        presentation.Draw(canvas, dest);
        return;
    }
    CanvasStateScope state(canvas);
    canvas.FrameRect(dest, Brush::Solid(Rgb(128, 128, 128)));
}

void EmbeddedItem::Store(ArchiveWriter& out) const {
    out.WriteU32(itemNumber);
    out.WriteU32(aspect);
    out.WriteString(classId);
    out.WriteU32(static_cast<uint32_t>(storage.size()));
    out.WriteBytes(storage);
    out.WriteI32(extent.cx);
    out.WriteI32(extent.cy);
    // The presentation goes in as its own length-prefixed block, so Load hands exactly those bytes
    // to Presentation::FromBytes, which refuses any bytes left over.
    const std::vector<uint8_t> picture = presentation.ToBytes();
    out.WriteU32(static_cast<uint32_t>(picture.size()));
    out.WriteBytes(picture);
}

EmbeddedItem EmbeddedItem::Load(ArchiveReader& in) {
    EmbeddedItem item;
    item.itemNumber = in.ReadU32();
    item.aspect = in.ReadU32();
    if (item.aspect != kContentAspect) throw FormatError("the embedded item has an unknown aspect");
    item.classId = in.ReadString();
    if (item.classId.empty() || item.classId.size() > kMaxClassIdLength)
        throw FormatError("the embedded item's class id is empty or too long");
    // Every byte must be printable ASCII, 0x20 to 0x7E, so control characters and bytes of
    // multi-byte encodings are refused.
    for (unsigned char c : item.classId)
        if (c < 0x20 || c > 0x7E) throw FormatError("the embedded item's class id is not plain text");
    const uint32_t storageSize = in.ReadU32();
    in.CheckCount(storageSize, 1, "bytes of the embedded item's storage");
    item.storage = in.ReadByteVector(storageSize);
    item.extent.cx = in.ReadI32();
    item.extent.cy = in.ReadI32();
    if (item.extent.cx < 0 || item.extent.cy < 0 || item.extent.cx > kMaxExtent || item.extent.cy > kMaxExtent)
        throw FormatError("the embedded item's extent is out of range");
    const uint32_t pictureSize = in.ReadU32();
    in.CheckCount(pictureSize, 1, "bytes of the embedded item's presentation");
    item.presentation = Presentation::FromBytes(in.ReadByteVector(pictureSize));
    return item;
}

}  // namespace qk
