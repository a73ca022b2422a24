/*
 * Answers one embedding request per call. It builds a document from the request's stored bytes,
 * merges any pending record from the named shared block, and runs the verb's interface when asked.
 * It then draws the result. Draw records the item on a recording canvas and returns the stored
 * bytes, the extent in HIMETRIC and the presentation.
 */
#include "textserver/core/zindrelserver.h"

#include <stdexcept>

#include "platform/canvas/recordingcanvas.h"
#include "platform/shm/sharedmemory.h"

namespace qk {

ZindrelServer::ZindrelServer(IZindrelUi* ui, LogFont guiFont, std::string blockName, bool realMetrics)
    : ui_(ui), guiFont_(guiFont), blockName_(std::move(blockName)), realMetrics_(realMetrics) {}

EmbedReply ZindrelServer::Draw(const CZindrelDoc& doc, int dpiX, int dpiY, bool realMetrics) {
    // The canvas is a 4096 by 4096 device at the request's resolution.
    RecordingCanvas canvas(DeviceInfo{dpiX, dpiY, 4096, 4096, false},
                           realMetrics ? RecordingCanvas::Metrics::Real : RecordingCanvas::Metrics::Fake);
    const Size size = doc.DrawItem(canvas);
    EmbedReply reply;
    reply.storage = doc.Store();
    // Each axis is converted with its own resolution, so non-square pixels still give the correct
    // HIMETRIC extent.
    reply.extent = {PixelsToHimetric(size.cx, dpiX), PixelsToHimetric(size.cy, dpiY)};
    reply.presentation = Presentation::FromRecording(canvas, size);
    return reply;
}

EmbedReply ZindrelServer::Handle(const EmbedRequest& request) {
    if (request.classId != kZindrelClassId) throw std::runtime_error("not an item of this server: " + request.classId);
    CZindrelDoc doc(guiFont_);
    // With no stored bytes, the item starts as a new document in the server's font. A FormatError
    // from Load leaves this call without a reply.
    if (!request.storage.empty()) doc.Load(request.storage);
    SharedMemory memory =
        blockName_.empty() ? SharedMemory() : SharedMemory::Open(blockName_, sizeof(TextItemRecord));
    TextItemRecord* block = memory ? static_cast<TextItemRecord*>(memory.Data()) : nullptr;
    // The pending record is merged before the verb runs, so the interface edits the merged item.
    if (block != nullptr) doc.TakePending(*block);

    if (request.op == EmbedOp::DoVerb && ui_ != nullptr) {
        TextItemRecord& r = doc.Record();
        if (r.kind == kKeyKind) {
            if (std::optional<uint32_t> colour = ui_->ChooseColour(r.colour)) {
                // Only the low 24 bits are kept, in 0x00BBGGRR form.
                r.colour = *colour & 0xFFFFFF;
                doc.SetModified(true);
                // The block receives the chosen colour and the key fields but stays not pending,
                // so the writer can read the result after its call.
                if (block != nullptr) {
                    block->kind = r.kind;
                    block->key = r.key;
                    block->beats = r.beats;
                    block->unit = r.unit;
                    block->colour = r.colour;
                }
            }
        } else if (ui_->EditItem(doc)) {
            doc.SetModified(true);
        }
    }
    EmbedReply reply = Draw(doc, request.dpiX, request.dpiY, realMetrics_);
    // The item reports a change if a pending record was taken or the verb modified it.
    reply.changed = doc.IsModified();
    return reply;
}

}  // namespace qk
