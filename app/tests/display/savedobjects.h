// The page objects of a song as the program saved it, read back through the
// model, and the text a text-item object holds (its server's document, read
// in its character set).
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "app/tests/display/programharness.h"
#include "printview/objects/pageobjectlist.h"
#include "textserver/core/zindreldoc.h"

namespace qk::programtest {

inline std::vector<std::unique_ptr<qk::CQkCntrItem>> SavedObjects(const fs::path& song) {
    qk::test::FakeEngine engine;
    qk::CQkDocumentData data(&engine);
    data.LoadFile(song.string());
    qk::PageObjectList objects;
    objects.LoadItems(data.GetPrintDataBytes());
    std::vector<std::unique_ptr<qk::CQkCntrItem>> out;
    for (const auto& o : objects.Items())
        out.push_back(std::make_unique<qk::CQkCntrItem>(*o));
    return out;
}

// The first object of a role, or of a server's class; null when none.
inline const qk::CQkCntrItem* WithRole(const std::vector<std::unique_ptr<qk::CQkCntrItem>>& objects, int role) {
    for (const auto& o : objects)
        if (o->role == role)
            return o.get();
    return nullptr;
}
inline const qk::CQkCntrItem* OfClass(const std::vector<std::unique_ptr<qk::CQkCntrItem>>& objects,
                                      const std::string& classId) {
    for (const auto& o : objects)
        if (o->item.classId == classId)
            return o.get();
    return nullptr;
}

inline std::string ObjectText(const qk::CQkCntrItem& object) {
    qk::CZindrelDoc doc;
    doc.Load(object.item.storage);
    return doc.TextForUi();
}

}  // namespace qk::programtest
