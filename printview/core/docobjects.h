// The document's page objects as the print layout places and draws them.
#pragma once

#include "printview/core/pagegeometry.h"
#include "printview/objects/pageobjectlist.h"

namespace orvedal {

class DocObjects : public PageItems {
public:
    explicit DocObjects(qk::PageObjectList& list) : list_(list) {}

    qk::PageObjectList& List() { return list_; }
    size_t Count() const override { return list_.Count(); }
    ItemPlace GetPlace(size_t i) const override;
    void SetPlace(size_t i, const ItemPlace& place) override;
    int Page(size_t i) const override { return list_.At(i).page; }
    int Layer(size_t i) const override { return list_.At(i).layer; }
    void Draw(size_t i, qk::Canvas& dc, const qk::Rect& r) override { list_.At(i).Draw(dc, r); }
    // The index of an object in the list, or -1.
    int IndexOf(const qk::CStaffPrnCntrItem* object) const;

private:
    qk::PageObjectList& list_;
};

}  // namespace orvedal
