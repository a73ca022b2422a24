/*
 * Wraps a song's document file as an embedded item's storage and draws that item for its server.
 * SongItemStorage appends a four-byte zero trailer, and SongItemDocument checks the trailer and
 * strips it. Draw loads the stripped bytes as a compound file into a document that has no engine,
 * lays the song out on an A4 page and records the first page's score. Handle checks the class id,
 * lets a verb replace the storage with a chosen song, and then draws the result.
 */
#include "printview/core/songitem.h"

#include <stdexcept>

#include "platform/archive.h"
#include "platform/canvas/recordingcanvas.h"
#include "platform/storage/storage.h"
#include "printview/core/staffprnlogic.h"
#include "viewframe/core/docdata.h"

namespace orvedal {

namespace {

// The u32 after the document file.
constexpr std::size_t kTrailer = 4;

}  // namespace

std::vector<uint8_t> SongItemStorage(const std::vector<uint8_t>& documentFile) {
    std::vector<uint8_t> storage = documentFile;
    storage.insert(storage.end(), kTrailer, 0);
    return storage;
}

std::vector<uint8_t> SongItemDocument(const std::vector<uint8_t>& storage) {
    // Four bytes or fewer leave no document before the trailer. For example, a 10-byte storage has
    // bytes 6 to 9 checked for zero and keeps bytes 0 to 5.
    if (storage.size() <= kTrailer) throw FormatError("the item holds no song");
    for (std::size_t i = storage.size() - kTrailer; i < storage.size(); ++i)
        if (storage[i] != 0) throw FormatError("the item's song does not end as it should");
    return std::vector<uint8_t>(storage.begin(), storage.end() - kTrailer);
}

qk::EmbedReply SongItemServer::Draw(const std::vector<uint8_t>& storage, int dpi) {
    const std::vector<uint8_t> file = SongItemDocument(storage);
    const qk::Storage root = qk::ReadCompoundBytes(file);
    // The song alone: no engine plays it here.
    qk::CQkDocumentData doc(nullptr);
    doc.LoadFromStorage(root);
    // The recording canvas reports the requested resolution on both axes, so the page and the
    // score rectangle come out in pixels at that resolution.
    qk::RecordingCanvas canvas(qk::DeviceInfo{dpi, dpi, 8192, 8192, false}, qk::RecordingCanvas::Metrics::Real);
    StaffPrnLogic logic(canvas, doc.GetLayout());
    logic.SetPrinterPage(A4Page());
    qk::Size size;
    // When the song cannot be laid out, nothing is recorded and the extent comes from the size as
    // it was first built.
    if (logic.SetSong(doc.GetSong())) {
        if (const std::vector<uint8_t>* param = root.Stream(qk::kPrintParamStream)) logic.LoadParam(*param);
        logic.UpdatePages();
        // The first page's score with its rectangle's corner at the origin.
        const qk::Rect score = logic.ScoreRect(0);
        size = {score.Width(), score.Height()};
        const qk::CanvasStateScope state(canvas);
        // Moving the origin by the score's corner puts the score at 0, 0 of the recording. The
        // clip keeps page objects and the page number that lie outside the rectangle out of the
        // drawing.
        canvas.SetViewportOrg({-score.left, -score.top});
        canvas.PushClipRect(score);
        logic.RenderPage(canvas, 0, false);
        canvas.PopClip();
    }
    qk::EmbedReply reply;
    reply.storage = storage;
    reply.extent = {qk::PixelsToHimetric(size.cx, dpi), qk::PixelsToHimetric(size.cy, dpi)};
    reply.presentation = qk::Presentation::FromRecording(canvas, size);
    return reply;
}

qk::EmbedReply SongItemServer::Handle(const qk::EmbedRequest& request) {
    if (request.classId != kSongItemClassId) throw std::runtime_error("not an item of this server: " + request.classId);
    std::vector<uint8_t> storage = request.storage;
    bool changed = false;
    // Without a UI, a verb asks nothing and acts like an update of the stored song.
    if (request.op == qk::EmbedOp::DoVerb && ui_ != nullptr) {
        if (std::optional<std::vector<uint8_t>> chosen = ui_->ChooseSong(!storage.empty())) {
            storage = SongItemStorage(*chosen);
            changed = true;
        }
    }
    // A verb that leaves the storage empty (a new item whose user cancelled) throws, so the caller
    // can refuse the item.
    if (storage.empty()) {
        // A new item is drawn once its song is chosen (its verb).
        if (request.op == qk::EmbedOp::Update) return {};
        throw NoSongChosen();
    }
    qk::EmbedReply reply = Draw(storage, request.dpiX);
    // Only a song chosen through the verb marks the reply as changed; a plain redraw reports no
    // change.
    reply.changed = changed;
    return reply;
}

}  // namespace orvedal
