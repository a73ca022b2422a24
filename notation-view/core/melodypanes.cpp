/*
 * Keeps the row count, the active row and the track each row shows, and answers the frame's menu
 * state from them. Execute turns a command id into a state change plus a Change record that the
 * frame applies to its windows. Each command is first checked with IsEnabled, so a disabled one
 * returns kNone and leaves the state as it was.
 */
#include "notation-view/core/melodypanes.h"

#include "notation-view/core/noteframestate.h"

namespace qk::gallidor {

bool MelodyPanes::Handles(int id) {
    return id == cmd::kShowMelody1 || id == cmd::kShowMelody2 || id == cmd::kSwapMelody ||
           id == cmd::kBothMelodies || id == cmd::kOneMelody;
}

bool MelodyPanes::IsEnabled(int id, int melodyCount) const {
    switch (id) {
        case cmd::kShowMelody1: return melodyCount >= 1;
        case cmd::kShowMelody2: return melodyCount >= 2;
        // Back to melody 1 always; on to melody 2 only where the song has it.
        case cmd::kSwapMelody: return ActiveTrack() == 2 ? melodyCount >= 1 : melodyCount >= 2;
        // Splitting needs a single row and a second melody; unsplitting needs two rows.
        case cmd::kBothMelodies: return rows_ == 1 && melodyCount >= 2;
        case cmd::kOneMelody: return rows_ == 2;
        default: return false;
    }
}

bool MelodyPanes::IsChecked(int id) const {
    switch (id) {
        case cmd::kShowMelody1: return ActiveTrack() == 1;
        case cmd::kShowMelody2: return ActiveTrack() == 2;
        case cmd::kBothMelodies: return rows_ == 2;
        case cmd::kOneMelody: return rows_ == 1;
        default: return false;
    }
}

void MelodyPanes::SetActive(int row) {
    // Rows outside 0 to rows_ - 1 are ignored.
    if (row >= 0 && row < rows_) active_ = row;
}

MelodyPanes::Change MelodyPanes::Show(int track, int melodyCount) {
    // With fewer than two melodies the row is held on track 1, whatever track was asked for.
    tracks_[active_] = melodyCount >= 2 ? NoteFrameState::MelodyTrack(track) : 1;
    return {Change::Kind::kTrack, active_, tracks_[active_]};
}

MelodyPanes::Change MelodyPanes::Execute(int id, int melodyCount) {
    if (!IsEnabled(id, melodyCount)) return {};
    switch (id) {
        case cmd::kShowMelody1: return Show(1, melodyCount);
        case cmd::kShowMelody2: return Show(2, melodyCount);
        case cmd::kSwapMelody: return Show(ActiveTrack() == 1 ? 2 : 1, melodyCount);
        case cmd::kBothMelodies:
            rows_ = 2;
            // The active row stays as it was; the new row 1 always shows melody 2.
            tracks_[1] = 2;
            return {Change::Kind::kSplit, 1, 2};
        case cmd::kOneMelody: {
            // With two rows, the removed row is the other one: active 0 removes 1, and active 1
            // removes 0. The active row's track moves to row 0, and row 1 goes back to melody 2
            // for the next split.
            const int removed = 1 - active_;
            tracks_[0] = tracks_[active_];
            tracks_[1] = 2;
            rows_ = 1;
            active_ = 0;
            return {Change::Kind::kUnsplit, removed, 0};
        }
        default: return {};
    }
}

}  // namespace qk::gallidor
