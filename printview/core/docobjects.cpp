/*
 * Adapts the page object list to the PageItems view used by the geometry code. Places are read and
 * written field by field on the objects, and IndexOf finds an object by its address.
 */
#include "printview/core/docobjects.h"

namespace orvedal {

ItemPlace DocObjects::GetPlace(size_t i) const {
    const qk::CQkCntrItem& o = list_.At(i);
    return {o.left, o.top, o.right, o.bottom, o.alignment};
}

void DocObjects::SetPlace(size_t i, const ItemPlace& place) {
    qk::CQkCntrItem& o = list_.At(i);
    o.left = place.left;
    o.top = place.top;
    o.right = place.right;
    o.bottom = place.bottom;
    o.alignment = place.alignment;
}

int DocObjects::IndexOf(const qk::CStaffPrnCntrItem* object) const {
    for (size_t i = 0; i < list_.Count(); ++i)
        if (&list_.At(i) == object)
            return static_cast<int>(i);
    return -1;
}

}  // namespace orvedal
