// An item server for the tests of the embedding layer, started as
//   embed_testserver --embedding <fd> <behaviour>
// behaviour: "draw" answers every request with a drawing of its storage's
// text (and its verb number as the new storage's last byte); "hang", "die"
// and "garbage" answer the first request so and then, from the second on,
// never answer, end, or answer with bytes that are no reply.
#include <unistd.h>

#include <cstdlib>
#include <string>
#include <thread>

#include "platform/canvas/recordingcanvas.h"
#include "platform/embed/serverlink.h"

int main(int argc, char** argv) {
    if (argc < 4 || std::string(argv[1]) != qk::kEmbeddingSwitch) return 2;
    const int fd = std::atoi(argv[2]);
    const std::string behaviour = argv[3];
    int served = 0;
    qk::ServeEmbedding(fd, [&](const qk::EmbedRequest& request) {
        const bool misbehave = ++served > 1;
        if (misbehave && behaviour == "hang")
            for (;;) std::this_thread::sleep_for(std::chrono::seconds(1));
        if (misbehave && behaviour == "die") std::_Exit(3);
        if (misbehave && behaviour == "garbage") {
            qk::WriteMessage(fd, {1, 2, 3}, std::chrono::milliseconds(1000));
            std::_Exit(0);
        }
        const std::string text(request.storage.begin(), request.storage.end());
        qk::RecordingCanvas canvas(qk::DeviceInfo{request.dpiX, request.dpiY, 1000, 1000, false});
        canvas.SelectFont(qk::FontSpec{"Sans", -20});
        canvas.TextOut(0, 0, text);
        const qk::Size size = canvas.GetTextExtent(text);
        qk::EmbedReply reply;
        reply.storage = request.storage;
        if (request.op == qk::EmbedOp::DoVerb) {
            reply.storage.push_back(static_cast<uint8_t>(request.verb));
            reply.changed = true;
        }
        reply.extent = {qk::PixelsToHimetric(size.cx, request.dpiX), qk::PixelsToHimetric(size.cy, request.dpiY)};
        reply.presentation = qk::Presentation::FromRecording(canvas, size);
        return reply;
    });
    return 0;
}
