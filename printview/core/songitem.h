// The song as an item embedded in other documents: another song's print
// layout inserts it as a page object, and the program started as its server
// ("quintalark --embedding <fd>") draws it. The item's storage is the song's
// document file (the ".qkn" bytes) followed by a u32 0; reading it never makes
// the objects of a new song. It draws the score of the song's first page as
// the print layout lays it out (on an A4 page, with the song's margins, note
// scale and print settings), as large as the page's score rectangle.
//
// A verb asks the user for the song the item shows (a new item has none
// yet); what the user is asked goes through an interface.
#pragma once

#include <cstdint>
#include <optional>
#include <stdexcept>
#include <vector>

#include "platform/embed/serverlink.h"

namespace orvedal {

// The class id the program is registered under as the song's server, and its
// program in the application folder.
inline constexpr const char* kSongItemClassId = "{FD25D766-E5C2-12D2-A5FC-0780C967570E}";
inline constexpr const char* kSongItemProgram = "quintalark";

// The item's storage of a document file's bytes, and back (FormatError when
// the bytes are no item's storage).
std::vector<uint8_t> SongItemStorage(const std::vector<uint8_t>& documentFile);
std::vector<uint8_t> SongItemDocument(const std::vector<uint8_t>& storage);

// A verb on an item without a song, where the user chose none.
class NoSongChosen : public std::runtime_error {
public:
    NoSongChosen() : std::runtime_error("no song was chosen") {}
};

class ISongItemUi {
public:
    virtual ~ISongItemUi() = default;
    // The bytes of the document file of the song the user chooses; nothing
    // when the user cancels. `hasSong`: the item shows a song now.
    virtual std::optional<std::vector<uint8_t>> ChooseSong(bool hasSong) = 0;
};

class SongItemServer {
public:
    explicit SongItemServer(ISongItemUi* ui) : ui_(ui) {}

    // Update draws the item; a verb first asks for the song (a new item the
    // user gives none is refused, an item that had one keeps it).
    qk::EmbedReply Handle(const qk::EmbedRequest& request);

    // The item's drawing at a resolution: its storage, the score rectangle's
    // extent and the score. Throws FormatError or DocumentError for a storage
    // that holds no song.
    static qk::EmbedReply Draw(const std::vector<uint8_t>& storage, int dpi);

private:
    ISongItemUi* ui_;
};

}  // namespace orvedal
