// The cached presentation of an embedded item: what its server drew, kept as a
// list of drawing operations in the server's device pixels. It draws again on
// any canvas, scaled into any rectangle, without the server: on the screen as
// vectors and text, and as sharply on a printer or in a PDF.
//
// It is made from a recording canvas the server drew on (bitmaps are not
// kept: the servers draw text and lines), stored as bytes in the item's data,
// and read back bounded by those bytes: a damaged list throws FormatError and
// gives nothing.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "platform/canvas/canvas.h"
#include "platform/canvas/recordingcanvas.h"

class ArchiveReader;
class ArchiveWriter;

namespace qk {

struct PresentationOp {
    OpKind kind = OpKind::Line;
    std::vector<Point> points;   // device pixels of the drawing
    Rect rect;
    std::string text;
    FontSpec font;               // height in device pixels
    Pen pen;
    Brush brush;
    Color color;
    Color color2;
    Color bkColor = kWhite;
    BkMode bkMode = BkMode::Transparent;
    uint32_t textAlign = 0;

    friend bool operator==(const PresentationOp&, const PresentationOp&) = default;
};

class Presentation {
public:
    Presentation() = default;
    // What the recording canvas holds, as drawn into a picture of `size`
    // device pixels.
    static Presentation FromRecording(const RecordingCanvas& recording, Size size);

    bool IsEmpty() const { return ops_.empty(); }
    Size GetSize() const { return size_; }
    const std::vector<PresentationOp>& Ops() const { return ops_; }

    // Draws the picture into the rectangle (logical units of the canvas),
    // each axis scaled on its own, clipped to the rectangle.
    void Draw(Canvas& canvas, const Rect& dest) const;

    // The stored form, and back (throws FormatError on damaged bytes).
    std::vector<uint8_t> ToBytes() const;
    static Presentation FromBytes(const std::vector<uint8_t>& bytes);
    void Store(ArchiveWriter& out) const;
    static Presentation Load(ArchiveReader& in);

    friend bool operator==(const Presentation&, const Presentation&) = default;

private:
    Size size_;
    std::vector<PresentationOp> ops_;
};

}  // namespace qk
