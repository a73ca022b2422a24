// The document's page objects in drawing order (an object later in the list
// is drawn over an earlier one of the same layer), stored in the document's
// print-data stream: u32 count, then each object's stored form
// (pageobject.h). The document holds one list for its whole life, so the
// objects outlive any view; a view finds them through the document.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "printview/objects/pageobject.h"
#include "viewframe/core/docdata.h"

namespace qk {

class PageObjectList : public IPrintItems {
public:
    PageObjectList() = default;

    std::size_t Count() const { return items_.size(); }
    CQkCntrItem& At(std::size_t i) { return *items_.at(i); }
    const CQkCntrItem& At(std::size_t i) const { return *items_.at(i); }
    const std::vector<std::unique_ptr<CQkCntrItem>>& Items() const { return items_; }

    // Adds at the end (drawn over the others); returns the object.
    CQkCntrItem& Add(std::unique_ptr<CQkCntrItem> object);
    // Takes an object out of the list (it is handed back), or null when the
    // object is not in the list.
    std::unique_ptr<CQkCntrItem> Remove(const CStaffPrnCntrItem* object);
    // The first object of a role, or null.
    CQkCntrItem* FindRole(int32_t role);
    // Moves an object to the front or the back of the drawing order.
    void BringToFront(const CStaffPrnCntrItem* object);
    void SendToBack(const CStaffPrnCntrItem* object);
    // Moves an object one step in the drawing order of a page: over the next
    // object (forward) or under the previous one that is drawn on that page in
    // the same layer; objects of other pages and layers are passed over. False
    // when there is none to pass (nothing moves).
    bool MoveOneStep(const CStaffPrnCntrItem* object, int page, bool forward);

    // The objects of a page and layer in drawing order: the layer behind the
    // score (front = false) or in front of it.
    std::vector<CQkCntrItem*> OnPage(int page, bool front) const;
    // The object drawn topmost at a point of a page (the last in list order
    // whose placed rectangle holds it), or null.
    CQkCntrItem* HitTest(Point p, int page, const PagePlacement& placement) const;
    // Draws a page's objects of one layer on the canvas.
    void DrawLayer(Canvas& canvas, int page, bool front, const PagePlacement& placement) const;
    // Shifts the free objects' rectangles (aligned ones follow the margins by
    // themselves) when a margin moves by dx, dy millimetres.
    void ShiftFree(double dxMm, double dyMm);

    // IPrintItems: the print-data stream. Loading reads everything first and
    // replaces the list only when all of it was read (FormatError otherwise).
    // Objects whose edges lay beyond reach come back within it (counted by
    // ClampedOnLoad until the next load).
    std::vector<uint8_t> StoreItems() override;
    void LoadItems(const std::vector<uint8_t>& bytes) override;
    void ClearItems() override {
        items_.clear();
        clamped_ = 0;
    }
    std::size_t ClampedOnLoad() const { return clamped_; }
    // The song (its document's song serial) that was given its default
    // objects (a new song's title and key), so that it is given them once.
    uint64_t DefaultsGivenTo() const { return defaultsGivenTo_; }
    void SetDefaultsGivenTo(uint64_t song) { defaultsGivenTo_ = song; }

    // The screen the new objects are read for.
    void SetScreenDpi(int dpiX, int dpiY) {
        dpiX_ = dpiX;
        dpiY_ = dpiY;
    }

private:
    std::vector<std::unique_ptr<CQkCntrItem>> items_;
    int dpiX_ = 96;
    int dpiY_ = 96;
    std::size_t clamped_ = 0;
    uint64_t defaultsGivenTo_ = 0;
};

// What a document that holds page objects offers its views: a view finds
// the objects with dynamic_cast<IPageObjectHolder*>(its document).
class __attribute__((visibility("default"))) IPageObjectHolder {
public:
    virtual ~IPageObjectHolder();
    virtual PageObjectList& GetPageObjects() = 0;
};

}  // namespace qk
