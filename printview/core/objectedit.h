// Editing the page objects of the print layout: copy, cut and paste through a
// clipboard (an object travels as the bytes of its ".QkObject" form), delete.
// Cut copies first and deletes only what the clipboard took.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "printview/objects/pageobjectlist.h"

namespace orvedal {

class ObjectClipboard {
public:
    virtual ~ObjectClipboard() = default;
    // False when the clipboard could not take the bytes.
    virtual bool Put(const std::vector<uint8_t>& bytes) = 0;
    // The bytes of an object on the clipboard, if there are any.
    virtual std::optional<std::vector<uint8_t>> Get() = 0;
};

bool CopyObject(const qk::CStaffPrnCntrItem& object, ObjectClipboard& clipboard);
// Copies the object, then takes it out of the list (false, nothing deleted,
// when the copy failed or the object is not in the list).
bool CutObject(qk::PageObjectList& list, const qk::CStaffPrnCntrItem* object, ObjectClipboard& clipboard);
// The clipboard's object added to the list on a page (drawn over the
// others); null with the reason when there is none or its bytes are damaged
// (nothing is added then).
qk::CQkCntrItem* PasteObject(qk::PageObjectList& list, ObjectClipboard& clipboard, int page, int dpiX, int dpiY,
                             std::string* error = nullptr);

}  // namespace orvedal
