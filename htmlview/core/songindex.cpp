/*
 * Reads the library index one entry at a time and runs the song search over it in bounded steps.
 * Each entry is found by looking, without regard to case, for "<LI>", then the sitemap object
 * start, then "</OBJECT>"; the "Name" and "Local" values are taken from the text between the last
 * two. SongSearch owns a reader and calls Next a limited number of times per Step. The history
 * helpers lower the search texts, remove duplicates and store lists as numbered values in a
 * SettingsStore section.
 */
#include "htmlview/core/songindex.h"

#include <algorithm>
#include <cctype>

#include "platform/settings.h"

namespace qk::html {

namespace {

// Goes through unsigned char because std::tolower on a negative char, such as a UTF-8 byte, is
// undefined.
char Lower(char c) { return static_cast<char>(std::tolower(static_cast<unsigned char>(c))); }

// The first place at or after `from` where `what` stands, letters compared
// without case; npos when there is none.
size_t FindNoCase(std::string_view text, std::string_view what, size_t from) {
    // Checked before searching, so that text.begin() + from never passes the end and text.size() -
    // from cannot wrap.
    if (from > text.size() || what.size() > text.size() - from)
        return std::string_view::npos;
    const auto it = std::search(text.begin() + static_cast<std::ptrdiff_t>(from), text.end(), what.begin(),
                                what.end(), [](char a, char b) { return Lower(a) == Lower(b); });
    return it == text.end() ? std::string_view::npos : static_cast<size_t>(it - text.begin());
}

// The value of the parameter that starts with `head` in an entry.
std::string ParamValue(std::string_view entry, std::string_view head) {
    const size_t start = FindNoCase(entry, head, 0);
    if (start == std::string_view::npos)
        return {};
    // The parameter ends at the next '>', so value=" and its closing quote are looked for only
    // before it. For `<param name="Name" value="Evening Star">`, the slice is `value="Evening
    // Star"` and the result is Evening Star.
    const size_t close = entry.find('>', start + head.size());
    const std::string_view param =
        entry.substr(start + head.size(), close == std::string_view::npos ? std::string_view::npos
                                                                          : close - start - head.size());
    constexpr std::string_view kValue = "value=\"";
    const size_t value = FindNoCase(param, kValue, 0);
    if (value == std::string_view::npos)
        return {};
    const size_t end = param.find('"', value + kValue.size());
    if (end == std::string_view::npos)
        return {};
    return std::string(param.substr(value + kValue.size(), end - value - kValue.size()));
}

}  // namespace

bool SongIndexReader::Next(SongIndexEntry& entry) {
    constexpr std::string_view kItem = "<LI>";
    constexpr std::string_view kObject = "<OBJECT type=\"text/sitemap\">";
    constexpr std::string_view kObjectEnd = "</OBJECT>";
    if (ended_)
        return false;
    const std::string_view text = text_;
    const size_t item = FindNoCase(text, kItem, pos_);
    // Each marker is searched for only after the previous one, so stray text between entries is
    // skipped. A missing marker passes npos down to end.
    const size_t object = item == std::string_view::npos ? item : FindNoCase(text, kObject, item + kItem.size());
    const size_t end = object == std::string_view::npos ? object : FindNoCase(text, kObjectEnd, object + kObject.size());
    if (end == std::string_view::npos) {
        // No more whole entries: the rest is consumed.
        ended_ = true;
        pos_ = text.size();
        return false;
    }
    // An entry that lacks a parameter still counts: ParamValue leaves that field empty, and
    // SongSearch then skips the entry.
    const std::string_view body = text.substr(object + kObject.size(), end - object - kObject.size());
    entry.name = ParamValue(body, "<param name=\"Name\" ");
    entry.location = ParamValue(body, "<param name=\"Local\" ");
    pos_ = end + kObjectEnd.size();
    return true;
}

int ProgressPermille(uint64_t consumed, uint64_t length) {
    // Example: 50 of 200 bytes gives 250. An empty text, or one that is fully consumed, reports
    // 1000.
    if (length == 0 || consumed >= length)
        return 1000;
    // consumed < length <= 2^64 / 1000 for any file we read; divide first otherwise.
    if (length <= UINT64_MAX / 1000)
        return static_cast<int>(consumed * 1000 / length);
    // The divisor is larger than length/1000, so the quotient stays below 1000.
    return static_cast<int>(consumed / (length / 1000 + 1));
}

std::string LowerAscii(std::string_view text) {
    std::string out(text);
    // Only A..Z change, whatever the locale, so the bytes of UTF-8 sequences are left alone.
    for (char& c : out)
        if (c >= 'A' && c <= 'Z')
            c = static_cast<char>(c - 'A' + 'a');
    return out;
}

SongSearch::SongSearch(std::string indexText, std::string_view needle)
    : reader_(std::move(indexText)), needle_(LowerAscii(needle)) {}

bool SongSearch::Step(size_t maxEntries) {
    SongIndexEntry entry;
    // A maxEntries of zero reads nothing and only reports whether the search is still running. One
    // entry object is reused, because Next overwrites both of its fields.
    for (size_t i = 0; i < maxEntries && !done_; ++i) {
        if (!reader_.Next(entry)) {
            done_ = true;
            break;
        }
        entry.name = LowerAscii(entry.name);
        // An empty needle is found in every name, so every entry with both a name and a location
        // then matches.
        if (!entry.name.empty() && !entry.location.empty() && entry.name.find(needle_) != std::string::npos)
            results_.push_back(entry);
    }
    return !done_;
}

std::string PushSearchHistory(std::vector<std::string>& history, std::string_view text) {
    std::string lowered = LowerAscii(text);
    // Only exact equals of the lowered text are removed. Pushing "A" onto {"b", "a"} gives {"a",
    // "b"}, while "ab" would stay beside "a".
    history.erase(std::remove(history.begin(), history.end(), lowered), history.end());
    history.insert(history.begin(), lowered);
    if (history.size() > kSearchHistorySize)
        history.resize(kSearchHistorySize);
    return lowered;
}

std::vector<std::string> ReadNumberedList(const SettingsStore& store, std::string_view section,
                                          std::string_view prefix, int first, size_t maxCount) {
    std::vector<std::string> list;
    // For prefix "url" and first 1, it reads url1, url2, and so on. A gap ends the list, so later
    // values are never read.
    for (int i = first; list.size() < maxCount; ++i) {
        const std::optional<std::string> value = store.Read(section, std::string(prefix) + std::to_string(i));
        if (!value || value->empty())
            break;
        list.push_back(*value);
    }
    return list;
}

bool WriteNumberedList(SettingsStore& store, std::string_view section, std::string_view prefix, int first,
                       const std::vector<std::string>& list) {
    // Clearing the section first drops entries numbered past the end of the new list, which
    // ReadNumberedList would otherwise read back.
    store.RemoveSection(section);
    bool ok = true;
    int i = first;
    for (const std::string& value : list)
        ok = store.Write(section, std::string(prefix) + std::to_string(i++), value) && ok;
    return ok;
}

}  // namespace qk::html
