// The song library's index ("Introduce/Songs.hhk") and the song search over it.
//
// The index is a list of entries, each
//     <LI> <OBJECT type="text/sitemap">
//         <param name="Name" value="Evening Star">
//         <param name="Local" value="Evening Star.qkn">
//     </OBJECT>
// read one at a time, so that a search can run in steps between the events of
// the window that shows its progress (no nested event loop).
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace qk {
class SettingsStore;
}

namespace qk::html {

// The largest index file that is read (far above any library of ours).
inline constexpr uint64_t kMaxSongIndexBytes = uint64_t{64} << 20;

struct SongIndexEntry {
    std::string name;      // as written (UTF-8)
    std::string location;  // relative to the index's folder
};

// Reads entries from the text of an index. A missing "<LI>", object start or
// "</OBJECT>" ends the list; a missing parameter gives an empty string.
class SongIndexReader {
public:
    explicit SongIndexReader(std::string text) : text_(std::move(text)) {}
    // The next entry; false at the end of the list.
    bool Next(SongIndexEntry& entry);
    // Characters consumed so far, and the length of the text.
    size_t Consumed() const { return pos_; }
    size_t Length() const { return text_.size(); }

private:
    std::string text_;
    size_t pos_ = 0;
    bool ended_ = false;
};

// Progress in thousandths: consumed * 1000 / length without overflow; an empty
// text counts as done.
int ProgressPermille(uint64_t consumed, uint64_t length);

// ASCII letters lowered; other bytes (UTF-8 of other scripts) stay.
std::string LowerAscii(std::string_view text);

// A search for `needle` (lowered) in the names of an index, run in steps.
class SongSearch {
public:
    SongSearch(std::string indexText, std::string_view needle);
    // Reads up to `maxEntries` more entries; false once the list has ended.
    bool Step(size_t maxEntries);
    bool Done() const { return done_; }
    int Permille() const { return done_ ? 1000 : ProgressPermille(reader_.Consumed(), reader_.Length()); }
    // The matching entries so far: the name lowered, as the list shows it.
    const std::vector<SongIndexEntry>& Results() const { return results_; }

private:
    SongIndexReader reader_;
    std::string needle_;
    std::vector<SongIndexEntry> results_;
    bool done_ = false;
};

// The search history: at most kSearchHistorySize texts, the latest first.
inline constexpr size_t kSearchHistorySize = 10;
// Puts `text` (lowered) at the top; an entry that is the same text (not one
// that merely begins with it) leaves its place. Returns the lowered text.
std::string PushSearchHistory(std::vector<std::string>& history, std::string_view text);

// A list kept in a settings section as numbered values: `prefix` followed by
// the number, counting from `first`, up to the first missing or empty one.
std::vector<std::string> ReadNumberedList(const SettingsStore& store, std::string_view section,
                                          std::string_view prefix, int first, size_t maxCount);
// Replaces the section with the list (numbered from `first`).
bool WriteNumberedList(SettingsStore& store, std::string_view section, std::string_view prefix, int first,
                       const std::vector<std::string>& list);

// Where the song search keeps its history in the main program's settings.
inline constexpr std::string_view kSearchHistorySection = "CurSearchList";
inline constexpr std::string_view kSearchHistoryPrefix = "SearchList";

}  // namespace qk::html
