#include "printview/objects/textobjects.h"

#include <system_error>

#include "platform/archive.h"
#include "textserver/core/zindreldoc.h"

namespace qk {

TextObjectService::TextObjectService(std::filesystem::path appDir, std::string blockName)
    : appDir_(std::move(appDir)), blockName_(std::move(blockName)) {
    try {
        block_ = SharedMemory::Create(blockName_, sizeof(TextItemRecord));
    } catch (const std::system_error&) {
        // Without the block the servers draw the objects from their own records.
    }
}

TextObjectService::~TextObjectService() { links_.clear(); }

void TextObjectService::MakeTextObject(CStaffPrnCntrItem& object) { object.item.classId = kZindrelClassId; }

ServerLink* TextObjectService::LinkFor(const std::string& classId, Message& error) {
    auto it = links_.find(classId);
    if (it != links_.end()) return it->second.get();
    const std::optional<std::filesystem::path> program = ServerRegistry(appDir_).Find(classId);
    if (!program) {
        error = Message(kEmbedNoServer, {classId});
        return nullptr;
    }
    std::vector<std::string> args;
    if (blockName_ != kTextItemBlockName) args = {"--block", blockName_};
    return links_.emplace(classId, std::make_unique<ServerLink>(*program, args)).first->second.get();
}

Message TextObjectService::Call(CStaffPrnCntrItem& object, EmbedOp op, int verb, int dpi) {
    Message error;
    ServerLink* link = LinkFor(object.item.classId, error);
    if (link == nullptr) return error;
    error = op == EmbedOp::Update ? UpdateItem(*link, object.item, dpi, kUpdateTimeout)
                                  : DoItemVerb(*link, object.item, verb, dpi, kVerbTimeout);
    if (!error) object.UpdateFromServerExtent();
    return error;
}

Message TextObjectService::SetItemText(CStaffPrnCntrItem& object, std::string_view text, bool title,
                                       const LogFont& guiFont, int dpi) {
    if (TextItemRecord* r = Record()) FillTextRecord(*r, text, title, guiFont);
    Message m = Call(object, EmbedOp::Update, 0, dpi);
    if (TextItemRecord* r = Record()) r->pending = 0;
    return m;
}

Message TextObjectService::SetItemStaffKey(CStaffPrnCntrItem& object, int key, int beats, int unit,
                                           uint32_t keyColour, int dpi) {
    if (TextItemRecord* r = Record()) FillKeyRecord(*r, key, beats, unit, keyColour);
    Message m = Call(object, EmbedOp::Update, 0, dpi);
    if (TextItemRecord* r = Record()) {
        r->pending = 0;
        r->kind = kTextKind;
    }
    return m;
}

Message TextObjectService::DoVerb(CStaffPrnCntrItem& object, int verb, uint32_t* keyColour, int dpi) {
    Message m = Call(object, EmbedOp::DoVerb, verb, dpi);
    if (m || keyColour == nullptr || object.role != kRoleKey) return m;
    if (Record() != nullptr) {
        *keyColour = Record()->colour;
    } else {
        // Without the block the colour is in the server's document.
        CZindrelDoc doc;
        try {
            doc.Load(object.item.storage);
            *keyColour = doc.Record().colour;
        } catch (const FormatError&) {
        }
    }
    return m;
}

Message TextObjectService::Update(CStaffPrnCntrItem& object, int dpi) { return Call(object, EmbedOp::Update, 0, dpi); }

}  // namespace qk
