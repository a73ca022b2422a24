// The print layout's side of the text, title and key objects: it owns a
// shared text-item block of its own for its life (made when it starts, so
// that two programs of one user never share one), fills the record for an
// object and asks the object's server to draw it, and runs an object's verb
// (for the key object: reads back the colour the user chose). The servers
// are found through the registration (the application folder's and the
// user's) and kept running between calls; each is told the block's name.
//
// Every call has a timeout; when a server fails, the object keeps its cached
// drawing and the returned message says why (an empty message: done). A
// block that could not be made is said by every call that needs it.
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

class CZindrelDoc;

// The clipboard format of a page object (its ".QkObject" bytes), as the print
// layout copies and pastes objects and the text server's "Copy as Item" puts one.
inline constexpr const char* kPageObjectClipboardFormat = "application/x-quintalark-page-object";

// A page object of the text server holding the document as drawn at the
// resolution: its storage, extent and presentation, as large as drawn, at
// the given place (mm from the printable area's corner), page 0.
CQkCntrItem TextItemObject(const CZindrelDoc& doc, int dpi = 96, double left = 0, double top = 0);

class TextObjectService {
public:
    // `registry`: where the servers are registered. `blockName`: the exact
    // base name of the shared block (tests); empty: one of this program's own.
    explicit TextObjectService(ServerRegistry registry, std::string blockName = {});
    explicit TextObjectService(std::filesystem::path appDir, std::string blockName = {})
        : TextObjectService(ServerRegistry(std::move(appDir)), std::move(blockName)) {}
    ~TextObjectService();
    TextObjectService(const TextObjectService&) = delete;
    TextObjectService& operator=(const TextObjectService&) = delete;

    bool HasBlock() const { return bool(block_); }
    // Why there is no block (empty when there is one).
    const Message& BlockError() const { return blockError_; }
    // The block's base name, as the servers are told it.
    const std::string& BlockName() const { return block_.BaseName(); }
    const ServerRegistry& Registry() const { return registry_; }

    // How the calls wait for their servers (the plain wait when none); the
    // service does not own it.
    void SetWait(EmbedWait* wait) { wait_ = wait; }

    // A text or title object gets its text (at most 10239 bytes of the code
    // page of the font's character set, lines in CR LF) in the GUI font at 18
    // or 36 points, black.
    Message SetItemText(CStaffPrnCntrItem& object, std::string_view text, bool title, const LogFont& guiFont,
                        int dpi = 96);
    // The key object gets the key, beats and beat unit of the song's first
    // measure in the key colour.
    Message SetItemStaffKey(CStaffPrnCntrItem& object, int key, int beats, int unit, uint32_t keyColour,
                            int dpi = 96);
    // Runs the object's verb (its server opens its own window; with a wait
    // that the user can stop, the verb has no time limit); for a key object
    // the colour the user chose comes back in `keyColour`.
    Message DoVerb(CStaffPrnCntrItem& object, int verb, uint32_t* keyColour = nullptr, int dpi = 96);
    // Asks the server to draw the object again.
    Message Update(CStaffPrnCntrItem& object, int dpi = 96);

    // The objects' class for the text server.
    static void MakeTextObject(CStaffPrnCntrItem& object);

private:
    ServerLink* LinkFor(const std::string& classId, Message& error);
    Message Call(CStaffPrnCntrItem& object, EmbedOp op, int verb, int dpi);
    TextItemRecord* Record() const { return static_cast<TextItemRecord*>(block_.Data()); }

    ServerRegistry registry_;
    SharedMemory block_;
    Message blockError_;
    EmbedWait* wait_ = nullptr;
    // A call is on its way (its wait lets other events run): another call
    // meanwhile is refused rather than sent over the same link.
    bool calling_ = false;
    std::map<std::string, std::unique_ptr<ServerLink>> links_;
};

}  // namespace qk
