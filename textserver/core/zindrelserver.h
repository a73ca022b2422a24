// The text-item server's answers to its container (platform/embed/serverlink.h):
// an update loads the item's document, takes a pending record of the shared
// block, draws the item on a recording canvas at the container's resolution
// and hands back the document, its extent and the drawing; a verb on a key
// object asks for a colour and writes it back into the block, a verb on a
// text or title opens the item for editing. What the user is asked goes
// through an interface (windows in the program, fakes in the tests).
#pragma once

#include <optional>
#include <string>

#include "platform/embed/serverlink.h"
#include "textserver/core/zindreldoc.h"

namespace qk {

class IZindrelUi {
public:
    virtual ~IZindrelUi() = default;
    // A colour for the key object (0x00BBGGRR), or nothing when cancelled.
    virtual std::optional<uint32_t> ChooseColour(uint32_t current) = 0;
    // Lets the user edit a text or title item (text, font, colour); true when
    // it changed.
    virtual bool EditItem(CZindrelDoc& doc) = 0;
};

class ZindrelServer {
public:
    // `blockName`: the base name of the shared block (the print layout's);
    // empty: none (items draw from their own records).
    // Text is measured with the real fonts, or (tests) with fixed fake metrics.
    ZindrelServer(IZindrelUi* ui, LogFont guiFont = CZindrelDoc::DefaultGuiFont(),
                  std::string blockName = {}, bool realMetrics = true);

    EmbedReply Handle(const EmbedRequest& request);

    // Draws a document as an item at a resolution: the reply's storage,
    // extent and presentation.
    static EmbedReply Draw(const CZindrelDoc& doc, int dpiX, int dpiY, bool realMetrics = true);

private:
    IZindrelUi* ui_;
    LogFont guiFont_;
    std::string blockName_;
    bool realMetrics_;
};

}  // namespace qk
