// Editing the page objects of the print layout: copy, cut and paste through a
// clipboard (an object travels as the bytes of its ".QkObject" form), delete.
// Cut copies first and deletes only what the clipboard took.
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "platform/embed/serverlink.h"
#include "platform/message.h"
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

// A kind of object the system can make new: a server registered in the
// application folder whose program is there.
struct ObjectKind {
    std::string classId;
    std::string program;  // the server's file name
};
std::vector<ObjectKind> CreatableObjectKinds(const qk::ServerRegistry& registry);
std::vector<ObjectKind> CreatableObjectKinds(const std::filesystem::path& appDir);

// The calls a new object needs from its server (an empty message: done).
class ObjectServer {
public:
    virtual ~ObjectServer() = default;
    // The server makes or draws the object (a new one has no storage yet).
    virtual qk::Message Update(qk::CStaffPrnCntrItem& object) = 0;
    virtual qk::Message DoVerb(qk::CStaffPrnCntrItem& object, int verb) = 0;
};

// The verb that shows a new object to the user.
inline constexpr int kShowVerb = -1;

// A new object of a kind on a page, drawn over the others: its server makes
// it, then shows it (the show verb). Any failure deletes the object again
// (the list is as it was) and gives the reason.
qk::CQkCntrItem* InsertNewObject(qk::PageObjectList& list, ObjectServer& server, const std::string& classId,
                                 int page, int dpiX, int dpiY, qk::Message* error = nullptr);

}  // namespace orvedal
