// The program as the server of its songs embedded in other documents
// (printview/core/songitem.h): "quintalark --embedding <fd>" answers its
// container without a window of its own; a verb asks for the song in a file
// dialog that stays above the program that waits.
#include <stdexcept>
#include <string>

#include <wx/filedlg.h>

#include "platform/embed/wx/embedserve.h"
#include "platform/readfile.h"
#include "platform/ui/resources.h"
#include "printview/core/songitem.h"
#include "printview/orvedal.h"
#include "viewframe/core/docdata.h"
#include "viewframe/core/moduleloader.h"

namespace {

// String ids of the song item (the "Common" string table).
constexpr int kStrChooseSong = 63542;
constexpr int kStrSongFilter = 63543;
constexpr int kStrNoSong = 63544;
// The largest song file an item takes.
constexpr uint64_t kMaxSongFile = 32u << 20;

wxString Text(int id) { return wxString::FromUTF8(qk::LoadString(id)); }

class SongChooser : public orvedal::ISongItemUi {
public:
    std::optional<std::vector<uint8_t>> ChooseSong(bool) override {
        wxFileDialog dialog(nullptr, Text(kStrChooseSong), wxString(), wxString(), Text(kStrSongFilter),
                            wxFD_OPEN | wxFD_FILE_MUST_EXIST);
        dialog.SetWindowStyleFlag(dialog.GetWindowStyleFlag() | wxSTAY_ON_TOP);
        if (dialog.ShowModal() != wxID_OK)
            return std::nullopt;
        qk::FileBytes file = qk::ReadRegularFile(dialog.GetPath().utf8_string(), kMaxSongFile);
        if (!file)
            throw std::runtime_error(file.message);
        return std::move(file.bytes);
    }
};

}  // namespace

int QkServeSongItems(int argc, char** argv) {
    const int fd = argc == 3 ? qk::EmbeddingDescriptor(argv[2]) : -1;
    if (fd < 0)
        return 2;
    SongChooser chooser;
    std::unique_ptr<orvedal::SongItemServer> server;
    return qk::ServeContainer(fd, qk::ExecutableFolder(), "Quintalark", argv[0], [&](bool windows) {
        server = std::make_unique<orvedal::SongItemServer>(windows ? &chooser : nullptr);
        return [&](const qk::EmbedRequest& request) {
            // The container shows why in the interface language.
            try {
                return server->Handle(request);
            } catch (const qk::DocumentError& e) {
                throw std::runtime_error(qk::LoadString(e.StringId()));
            } catch (const orvedal::NoSongChosen&) {
                throw std::runtime_error(qk::LoadString(kStrNoSong));
            }
        };
    });
}
