// The print layout's side of the text, title and key objects: it owns the
// shared text-item block for its life (made fresh at the start, removed at
// the end), fills the record for an object and asks the object's server to
// draw it, and runs an object's verb (for the key object: reads back the
// colour the user chose). The servers are found through the registration
// file of the application folder and kept running between calls.
//
// Every call has a timeout; when a server fails, the object keeps its cached
// drawing and the returned message says why (an empty message: done).
#pragma once

#include <filesystem>
#include <map>
#include <memory>
#include <string>
#include <string_view>

#include "platform/embed/serverlink.h"
#include "platform/message.h"
#include "platform/shm/sharedmemory.h"
#include "printview/objects/pageobject.h"
#include "textserver/core/textitemrecord.h"

namespace qk {

class TextObjectService {
public:
    // `blockName`: the base name of the shared block (tests give their own;
    // the servers are then started with it).
    explicit TextObjectService(std::filesystem::path appDir, std::string blockName = kTextItemBlockName);
    ~TextObjectService();
    TextObjectService(const TextObjectService&) = delete;
    TextObjectService& operator=(const TextObjectService&) = delete;

    bool HasBlock() const { return bool(block_); }

    // A text or title object gets its text (at most 10239 bytes of the active
    // code page, lines in CR LF) in the GUI font at 18 or 36 points, black.
    Message SetItemText(CStaffPrnCntrItem& object, std::string_view text, bool title, const LogFont& guiFont,
                        int dpi = 96);
    // The key object gets the key, beats and beat unit of the song's first
    // measure in the key colour.
    Message SetItemStaffKey(CStaffPrnCntrItem& object, int key, int beats, int unit, uint32_t keyColour,
                            int dpi = 96);
    // Runs the object's verb (its server opens its own window); for a key
    // object the colour the user chose comes back in `keyColour`.
    Message DoVerb(CStaffPrnCntrItem& object, int verb, uint32_t* keyColour = nullptr, int dpi = 96);
    // Asks the server to draw the object again.
    Message Update(CStaffPrnCntrItem& object, int dpi = 96);

    // The objects' class for the text server.
    static void MakeTextObject(CStaffPrnCntrItem& object);

private:
    ServerLink* LinkFor(const std::string& classId, Message& error);
    Message Call(CStaffPrnCntrItem& object, EmbedOp op, int verb, int dpi);
    TextItemRecord* Record() const { return static_cast<TextItemRecord*>(block_.Data()); }

    std::filesystem::path appDir_;
    std::string blockName_;
    SharedMemory block_;
    std::map<std::string, std::unique_ptr<ServerLink>> links_;
};

}  // namespace qk
