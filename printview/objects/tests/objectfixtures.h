// Page objects for the tests: an embedded item with a real presentation (a
// line of text and a rule drawn on a recording canvas), and objects of every
// role, alignment and page.
#pragma once

#include <memory>
#include <string>

#include "platform/canvas/recordingcanvas.h"
#include "printview/objects/pageobject.h"

namespace qk::test {

inline EmbeddedItem SampleItem(const std::string& text = "Evening Waltz") {
    RecordingCanvas rec;
    rec.SetBkMode(BkMode::Transparent);
    rec.SetTextColor(Rgb(200, 20, 40));
    rec.SelectFont(FontSpec{"Sans", -24, 0, 0, 700});
    rec.TextOut(4, 2, text);
    rec.SetPen(Pen::Solid(kBlack, 2));
    rec.MoveTo(0, 40);
    rec.LineTo(200, 40);
    EmbeddedItem item;
    item.itemNumber = 7;
    item.classId = "{2A640FA3-F70A-11D2-A3D7-0080C867570E}";
    item.storage = {1, 2, 3, 0, 255, 'x'};
    item.extent = {PixelsToHimetric(200, 96), PixelsToHimetric(50, 96)};
    item.presentation = Presentation::FromRecording(rec, {200, 50});
    return item;
}

inline std::unique_ptr<CQkCntrItem> SampleObject(int32_t role, int32_t alignment, int32_t page, int32_t layer = 0) {
    auto o = std::make_unique<CQkCntrItem>();
    o->item = SampleItem("object " + std::to_string(role) + "/" + std::to_string(alignment));
    o->role = role;
    o->alignment = alignment;
    o->page = page;
    o->layer = layer;
    o->left = 10.58 + role;
    o->top = 12.25 + alignment;
    o->right = o->left + 44.45;
    o->bottom = o->top + 13.2;
    return o;
}

}  // namespace qk::test
