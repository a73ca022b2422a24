// Page objects for the tests: an embedded item with a real presentation (a
// line of text and a rule drawn on a recording canvas), and objects of every
// role, alignment and page.
#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "platform/canvas/recordingcanvas.h"
#include "printview/objects/pageobject.h"
#include "printview/objects/pageobjectlist.h"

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

// Objects of every role and alignment, on every page, on one page, on pages
// beyond a one-page song, behind and in front of the score.
inline void AddEveryKind(PageObjectList& list) {
    const int32_t pages[] = {kEveryPage, 0, 3, 250};
    int n = 0;
    for (int32_t role : {kRoleOther, kRoleKey, kRoleTitle})
        for (int32_t align : {kAlignFree, kAlignLeft, kAlignCentre, kAlignRight}) {
            list.Add(SampleObject(role, align, pages[n % 4], n % 3 == 0 ? 1 : 0));
            ++n;
        }
}

inline void ExpectSameObjects(const PageObjectList& a, const PageObjectList& b) {
    ASSERT_EQ(a.Count(), b.Count());
    for (std::size_t i = 0; i < a.Count(); ++i) EXPECT_TRUE(a.At(i).SameStoredValues(b.At(i))) << "object " << i;
}

}  // namespace qk::test
