/*
 * Turns a song's tracks into dialog rows and turns selected rows back into print flags. Row r
 * stands for track r + 1, since track 0 gets no row, and at most 100 tracks are looked at.
 */
#include "score/core/printtrack.h"

#include <algorithm>

#include "model/midifile.h"
#include "model/songtexts.h"
#include "platform/encoding.h"

CPrintTrackPresenter::CPrintTrackPresenter(const CMidiFile& song, const std::array<int, 100>& printFlags)
    : flags_(printFlags) {
    const int count = std::min(song.GetTrackCount(), 100);
    for (int t = 1; t < count; ++t) {
        std::string name = qk::ToUtf8(song.GetTrackName(t), qk::SongTextCodePage(song));
        if (name.empty()) name = "Track " + std::to_string(t);
        rows_.push_back(name);
    }
}

std::vector<int> CPrintTrackPresenter::InitialSelection() const {
    std::vector<int> rows;
    for (int r = 0; r < static_cast<int>(rows_.size()); ++r)
        if (flags_[static_cast<size_t>(r + 1)]) rows.push_back(r);
    return rows;
}

bool CPrintTrackPresenter::Apply(const std::vector<int>& selectedRows, std::array<int, 100>& printFlags) const {
    std::vector<int> valid;
    for (int r : selectedRows)
        if (r >= 0 && r < static_cast<int>(rows_.size())) valid.push_back(r);
    if (valid.empty()) return false;
    // Flags change only once a valid row is known, so a rejected OK leaves them untouched; flag 0
    // always ends up cleared.
    printFlags.fill(0);
    for (int r : valid) printFlags[static_cast<size_t>(r + 1)] = 1;
    return true;
}
