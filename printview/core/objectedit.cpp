/*
 * Copies, cuts and pastes page objects through an ObjectClipboard as their serialised bytes, and
 * inserts new objects through an ObjectServer. Cut and insert leave the list unchanged when a
 * later step fails. Creatable kinds come from the server registry.
 */
#include "printview/core/objectedit.h"

#include <stdexcept>

#include "platform/embed/serverlink.h"

namespace orvedal {

bool CopyObject(const qk::CStaffPrnCntrItem& object, ObjectClipboard& clipboard) {
    return clipboard.Put(qk::WriteQkObject(object));
}

bool CutObject(qk::PageObjectList& list, const qk::CStaffPrnCntrItem* object, ObjectClipboard& clipboard) {
    if (!object)
        return false;
    // Checks membership by address first, so an object from another list is neither copied nor
    // removed.
    bool inList = false;
    for (const auto& o : list.Items())
        inList = inList || o.get() == object;
    if (!inList || !CopyObject(*object, clipboard))
        return false;
    // The cut counts as done only when Remove hands the object back.
    return list.Remove(object) != nullptr;
}

qk::CQkCntrItem* PasteObject(qk::PageObjectList& list, ObjectClipboard& clipboard, int page, int dpiX, int dpiY,
                             std::string* error) {
    const std::optional<std::vector<uint8_t>> bytes = clipboard.Get();
    if (!bytes) {
        if (error)
            *error = "no page object on the clipboard";
        return nullptr;
    }
    std::unique_ptr<qk::CQkCntrItem> object;
    try {
        // A read failure thrown as an exception becomes the error text. A null result without an
        // exception returns null and leaves error untouched.
        object = qk::ReadQkObject(*bytes, dpiX, dpiY);
    } catch (const std::exception& e) {
        if (error)
            *error = e.what();
        return nullptr;
    }
    if (!object)
        return nullptr;
    // The pasted object goes on the requested page, not the page it was copied from.
    object->page = page;
    return &list.Add(std::move(object));
}

std::vector<ObjectKind> CreatableObjectKinds(const std::filesystem::path& appDir) {
    return CreatableObjectKinds(qk::ServerRegistry(appDir));
}

std::vector<ObjectKind> CreatableObjectKinds(const qk::ServerRegistry& registry) {
    std::vector<ObjectKind> kinds;
    // Keeps only the entries whose class id Find resolves.
    for (const auto& [classId, program] : registry.Entries())
        if (registry.Find(classId))
            kinds.push_back({classId, program});
    return kinds;
}

qk::CQkCntrItem* InsertNewObject(qk::PageObjectList& list, ObjectServer& server, const std::string& classId,
                                 int page, int dpiX, int dpiY, qk::Message* error) {
    auto made = std::make_unique<qk::CQkCntrItem>(dpiX, dpiY);
    made->item.classId = classId;
    made->page = page;
    // The object is added before the server calls because they act on the object in the list. A
    // message from Update skips DoVerb.
    qk::CQkCntrItem* object = &list.Add(std::move(made));
    qk::Message why = server.Update(*object);
    if (!why)
        why = server.DoVerb(*object, kShowVerb);
    if (!why)
        return object;
    // Removing the object again undoes the Add, so a failed insert leaves the list as it was.
    list.Remove(object);
    if (error)
        *error = why;
    return nullptr;
}

}  // namespace orvedal
