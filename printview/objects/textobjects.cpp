/*
 * Owns one shared text-item block and one server link per class id, kept in links_ between calls.
 * The constructor makes the block, or keeps why it could not for every call that needs it.
 * SetItemText and SetItemStaffKey fill the block's record, then Call asks the object's server to
 * draw, and the record's pending flag is cleared afterwards. calling_ refuses any call made while
 * another waits, so a wait that lets other events run never sends a second call over the same
 * link.
 */
#include "printview/objects/textobjects.h"

#include <system_error>

#include "platform/archive.h"
#include "textserver/core/zindreldoc.h"
#include "textserver/core/zindrelserver.h"

namespace qk {

TextObjectService::TextObjectService(ServerRegistry registry, std::string blockName)
    : registry_(std::move(registry)) {
    try {
        // No name gives a block unique to this program; a given name is used exactly, and when
        // making it fails block_ stays empty.
        block_ = blockName.empty() ? SharedMemory::CreateUnique(kTextItemBlockName, sizeof(TextItemRecord))
                                   : SharedMemory::Create(blockName, sizeof(TextItemRecord));
    } catch (const std::system_error& e) {
        // Said by every call that needs the block.
        blockError_ = Message(kEmbedNoBlock, {e.what()});
    }
}

TextObjectService::~TextObjectService() { links_.clear(); }

CQkCntrItem TextItemObject(const CZindrelDoc& doc, int dpi, double left, double top) {
    const EmbedReply drawn = ZindrelServer::Draw(doc, dpi, dpi);
    CQkCntrItem object(dpi, dpi);
    object.item.itemNumber = 1;
    object.item.classId = kZindrelClassId;
    object.item.storage = drawn.storage;
    object.item.extent = drawn.extent;
    object.item.presentation = drawn.presentation;
    object.page = 0;
    object.layer = 0;
    object.left = left;
    object.top = top;
    // The extent is in hundredths of a millimetre: an extent of 5000 x 2000 gives an object 50 x
    // 20 mm from its left and top.
    object.right = left + drawn.extent.cx / 100.0;
    object.bottom = top + drawn.extent.cy / 100.0;
    return object;
}

void TextObjectService::MakeTextObject(CStaffPrnCntrItem& object) { object.item.classId = kZindrelClassId; }

// A link found once is reused; a class id with no registered program gives kEmbedNoServer naming
// it and nullptr.
ServerLink* TextObjectService::LinkFor(const std::string& classId, Message& error) {
    auto it = links_.find(classId);
    if (it != links_.end()) return it->second.get();
    const std::optional<std::filesystem::path> program = registry_.Find(classId);
    if (!program) {
        error = Message(kEmbedNoServer, {classId});
        return nullptr;
    }
    std::vector<std::string> args;
    // The text server fills its objects from the block; others are not told of it.
    if (block_ && classId == kZindrelClassId) args = {kBlockSwitch, block_.BaseName()};
    return links_.emplace(classId, std::make_unique<ServerLink>(*program, args)).first->second.get();
}

Message TextObjectService::Call(CStaffPrnCntrItem& object, EmbedOp op, int verb, int dpi) {
    if (calling_) return Message(kEmbedBusy);
    Message error;
    ServerLink* link = LinkFor(object.item.classId, error);
    if (link == nullptr) return error;
    calling_ = true;
    // Only a verb with a wait the user can cancel runs without a time limit; updates always keep
    // kUpdateTimeout.
    const bool untimed = op == EmbedOp::DoVerb && wait_ != nullptr && wait_->UserCanCancel();
    error = op == EmbedOp::Update ? UpdateItem(*link, object.item, dpi, kUpdateTimeout, nullptr, wait_)
                                  : DoItemVerb(*link, object.item, verb, dpi, untimed ? kNoTimeout : kVerbTimeout,
                                               nullptr, wait_);
    calling_ = false;
    // On any failure the object keeps its size and cached drawing.
    if (!error) object.UpdateFromServerExtent();
    return error;
}

Message TextObjectService::SetItemText(CStaffPrnCntrItem& object, std::string_view text, bool title,
                                       const LogFont& guiFont, int dpi) {
    // Without the block the server would draw what the object had.
    if (!block_) return blockError_;
    // Checked before filling: filling while another call waits would overwrite the record its
    // server is reading.
    if (calling_) return Message(kEmbedBusy);
    FillTextRecord(*Record(), text, title, guiFont);
    Message m = Call(object, EmbedOp::Update, 0, dpi);
    // Cleared on success, failure and cancel alike, so a later drawing takes nothing stale.
    Record()->pending = 0;
    return m;
}

Message TextObjectService::SetItemStaffKey(CStaffPrnCntrItem& object, int key, int beats, int unit,
                                           uint32_t keyColour, int dpi) {
    if (!block_) return blockError_;
    if (calling_) return Message(kEmbedBusy);
    FillKeyRecord(*Record(), key, beats, unit, keyColour);
    Message m = Call(object, EmbedOp::Update, 0, dpi);
    Record()->pending = 0;
    // Each key call leaves the record with the text kind.
    Record()->kind = kTextKind;
    return m;
}

Message TextObjectService::DoVerb(CStaffPrnCntrItem& object, int verb, uint32_t* keyColour, int dpi) {
    Message m = Call(object, EmbedOp::DoVerb, verb, dpi);
    // Returns as it is on failure, with no place for the colour, or for an object that is not the
    // key.
    if (m || keyColour == nullptr || object.role != kRoleKey) return m;
    // The key's colour as the server's document keeps it: the one chosen, or
    // the one it had when the choice was cancelled (the block holds only a
    // chosen one).
    CZindrelDoc doc;
    try {
        doc.Load(object.item.storage);
        *keyColour = doc.Record().colour;
    } catch (const FormatError&) {
        // Storage the document cannot load falls back to the record's colour, and only when a
        // block exists.
        if (Record() != nullptr) *keyColour = Record()->colour;
    }
    return m;
}

Message TextObjectService::Update(CStaffPrnCntrItem& object, int dpi) { return Call(object, EmbedOp::Update, 0, dpi); }

}  // namespace qk
