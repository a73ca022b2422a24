// The ink of a drawing, item by item: every recorded operation is drawn again
// on its own (with the real fonts, through Cairo) and its inked pixels kept as
// a mask, so that two items that share ink are found exactly, whatever the
// glyphs' shapes. An item is what a reader tells apart: an accidental, a note
// head, a digit, a stem, a dot, a bracket, a symbol, a syllable, a chord name,
// a header glyph. Staff lines, bar lines, beams, ties and underlines are drawn
// through the others by design; they are kept (for the check of a rasterised
// page) but not compared.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <functional>
#include <string>
#include <vector>

#include "platform/canvas/bitmap.h"
#include "platform/canvas/cairocanvas.h"
#include "platform/canvas/recordingcanvas.h"

namespace qk::test {

enum class InkKind {
    Other,       // drawn, not compared (staff and bar lines, beams, ties, underlines)
    Accidental,
    Head,        // a staff note glyph (with the stem and flag it carries)
    Digit,       // a numbered note or rest digit, an extension dash
    Stem,
    Dot,         // octave, augmentation and duration dots
    Bracket,     // tuplet and ending brackets with their numbers
    Symbol,      // slurs, wedges, fermatas, tempo marks, grace notes, texts
    Syllable,
    ChordName,
    Header,      // clef, key signature, time signature, key header "1="
};

inline const char* InkKindName(InkKind k) {
    switch (k) {
    case InkKind::Other: return "other";
    case InkKind::Accidental: return "accidental";
    case InkKind::Head: return "note head";
    case InkKind::Digit: return "digit";
    case InkKind::Stem: return "stem";
    case InkKind::Dot: return "dot";
    case InkKind::Bracket: return "bracket";
    case InkKind::Symbol: return "symbol";
    case InkKind::Syllable: return "syllable";
    case InkKind::ChordName: return "chord name";
    case InkKind::Header: return "header";
    }
    return "?";
}

struct InkItem {
    const RecordedOp* op = nullptr;
    std::size_t index = 0;   // of the operation in the recording
    InkKind kind = InkKind::Other;
    int group = -1;          // items of one group may touch (a bracket's lines and number)
    Rect box;                // device pixels of the mask (the ink's bounds)
    std::vector<uint8_t> mask;

    bool Inked(int x, int y) const {
        if (x < box.left || x >= box.right || y < box.top || y >= box.bottom) return false;
        return mask[std::size_t((y - box.top) * box.Width() + (x - box.left))] != 0;
    }
    bool Empty() const { return box.IsEmpty(); }
    std::string Describe() const {
        std::string s = std::string(InkKindName(kind)) + " #" + std::to_string(index);
        if (op->kind == OpKind::Text) s += " \"" + op->utf8 + "\"";
        s += " [" + std::to_string(box.left) + "," + std::to_string(box.top) + " - " + std::to_string(box.right) +
             "," + std::to_string(box.bottom) + "]";
        return s;
    }
};

// A pixel counts as ink when it is well away from white (half covered).
inline bool IsInk(Color c) { return 255 - std::min({c.r, c.g, c.b}) > 110; }

// Whether an operation draws in white: the raised look's shadows and the
// background are not ink.
inline bool DrawsWhite(const RecordedOp& op) {
    switch (op.kind) {
    case OpKind::Text: return op.color == kWhite;
    case OpKind::Line:
    case OpKind::Polyline:
    case OpKind::Arc: return op.pen.color == kWhite;
    case OpKind::Polygon: return op.brush.color == kWhite;
    default: return true;
    }
}

// The ink of one operation, drawn alone.
inline InkItem InkOfOp(const RecordingCanvas& rec, std::size_t index, int dpi) {
    const RecordedOp& op = rec.Ops()[index];
    InkItem item;
    item.op = &op;
    item.index = index;
    Rect area = op.deviceRect.Normalized();
    int grow = 3 + std::max(0, op.pen.width);
    if (op.kind == OpKind::Text) grow += std::abs(op.deviceFontHeight);
    area = Rect{area.left - grow, area.top - grow, area.right + grow + 1, area.bottom + grow + 1};
    if (area.Width() <= 0 || area.Height() <= 0 || area.Width() > 4000 || area.Height() > 4000) return item;
    Bitmap bitmap(area.Width(), area.Height());
    {
        auto canvas = CairoCanvas::ForBitmap(bitmap, dpi, dpi);
        RecordingCanvas::ReplayOp(op, *canvas, area.TopLeft());
        canvas->Flush();
    }
    int left = area.Width(), top = area.Height(), right = -1, bottom = -1;
    for (int y = 0; y < area.Height(); ++y)
        for (int x = 0; x < area.Width(); ++x)
            if (IsInk(bitmap.PixelAt(x, y))) {
                left = std::min(left, x);
                right = std::max(right, x);
                top = std::min(top, y);
                bottom = std::max(bottom, y);
            }
    if (right < 0) return item;
    item.box = Rect{area.left + left, area.top + top, area.left + right + 1, area.top + bottom + 1};
    item.mask.assign(std::size_t(item.box.Width() * item.box.Height()), 0);
    for (int y = top; y <= bottom; ++y)
        for (int x = left; x <= right; ++x)
            if (IsInk(bitmap.PixelAt(x, y))) item.mask[std::size_t((y - top) * item.box.Width() + (x - left))] = 1;
    return item;
}

// Every inked operation of a recording with the kind the classifier gives it;
// runs of consecutive bracket operations (a bracket's lines and its number)
// and of a symbol's parts form groups.
inline std::vector<InkItem> InkItems(const RecordingCanvas& rec, int dpi,
                                     const std::function<InkKind(std::size_t, const RecordedOp&)>& classify) {
    std::vector<InkItem> items;
    int group = 0;
    InkKind lastKind = InkKind::Other;
    for (std::size_t i = 0; i < rec.Ops().size(); ++i) {
        const RecordedOp& op = rec.Ops()[i];
        if (DrawsWhite(op)) continue;
        InkItem item = InkOfOp(rec, i, dpi);
        if (item.Empty()) continue;
        item.kind = classify(i, op);
        if (item.kind != lastKind || (item.kind != InkKind::Bracket && item.kind != InkKind::Symbol)) ++group;
        item.group = group;
        lastKind = item.kind;
        items.push_back(std::move(item));
    }
    return items;
}

// The pixels two items both ink.
inline int SharedInk(const InkItem& a, const InkItem& b) {
    const int l = std::max(a.box.left, b.box.left), r = std::min(a.box.right, b.box.right);
    const int t = std::max(a.box.top, b.box.top), bo = std::min(a.box.bottom, b.box.bottom);
    int n = 0;
    for (int y = t; y < bo; ++y)
        for (int x = l; x < r; ++x)
            if (a.Inked(x, y) && b.Inked(x, y)) ++n;
    return n;
}

// A stem joins the head it stands on: its x within the head's ink.
inline bool StemOfHead(const InkItem& stem, const InkItem& head) {
    return stem.box.left >= head.box.left - 1 && stem.box.right <= head.box.right + 1;
}

// Pairs of compared items that share ink, described; touching items of one
// group and a stem on its head are fine.
inline std::vector<std::string> InkCollisions(const std::vector<InkItem>& items) {
    std::vector<std::string> out;
    for (std::size_t i = 0; i < items.size(); ++i) {
        const InkItem& a = items[i];
        if (a.kind == InkKind::Other) continue;
        for (std::size_t j = i + 1; j < items.size(); ++j) {
            const InkItem& b = items[j];
            if (b.kind == InkKind::Other || a.group == b.group) continue;
            if (a.box.right <= b.box.left || b.box.right <= a.box.left || a.box.bottom <= b.box.top ||
                b.box.bottom <= a.box.top)
                continue;
            if (a.kind == InkKind::Stem && b.kind == InkKind::Head && StemOfHead(a, b)) continue;
            if (b.kind == InkKind::Stem && a.kind == InkKind::Head && StemOfHead(b, a)) continue;
            if (a.kind == InkKind::Stem && b.kind == InkKind::Stem) continue;
            const int shared = SharedInk(a, b);
            if (shared > 0) out.push_back(a.Describe() + " and " + b.Describe() + ": " + std::to_string(shared) + " px");
        }
    }
    return out;
}

// Whether some ink of a lies within `margin` pixels of some ink of b.
inline bool InkWithin(const InkItem& a, const InkItem& b, int margin) {
    if (a.box.right + margin <= b.box.left || b.box.right + margin <= a.box.left ||
        a.box.bottom + margin <= b.box.top || b.box.bottom + margin <= a.box.top)
        return false;
    for (int y = a.box.top; y < a.box.bottom; ++y)
        for (int x = a.box.left; x < a.box.right; ++x) {
            if (!a.Inked(x, y)) continue;
            for (int dy = -margin; dy <= margin; ++dy)
                for (int dx = -margin; dx <= margin; ++dx)
                    if (b.Inked(x + dx, y + dy)) return true;
        }
    return false;
}

// Ink counted by kind (to see that a drawing holds what it should).
inline int CountKind(const std::vector<InkItem>& items, InkKind kind) {
    return int(std::count_if(items.begin(), items.end(), [&](const InkItem& i) { return i.kind == kind; }));
}

}  // namespace qk::test
