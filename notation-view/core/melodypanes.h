// The melody panes of a notes frame: one or two rows of its splitter, each a
// melody view showing melody track 1 or 2 (voice 0), and the row that is
// active (the one the frame's commands, the ruler and the clipboard work on).
// The frame's windows follow what this decides:
// - melody 1 / melody 2 put the active row on that track;
// - swap melody moves the active row to the other melody (melody 1 goes to
//   2, anything else back to 1);
// - both melodies splits one row into two, the new lower row on melody 2;
// - one melody keeps the active row alone (it becomes row 0).
// A song without a second melody (fewer than three tracks) never gets a row on
// melody 2: those commands are disabled and change nothing.
#pragma once

#include <algorithm>
#include <array>

namespace qk::gallidor {

namespace cmd {
inline constexpr int kSwapMelody = 33021;
inline constexpr int kBothMelodies = 33031;
inline constexpr int kOneMelody = 33231;
}  // namespace cmd

class MelodyPanes {
public:
    static constexpr int kMaxRows = 2;

    // What the frame's windows do after a command.
    struct Change {
        enum class Kind { kNone, kTrack, kSplit, kUnsplit };
        Kind kind = Kind::kNone;
        int row = -1;    // kTrack: the row shown on `track`; kSplit: the new row; kUnsplit: the row removed
        int track = 0;   // kTrack, kSplit: the track the row shows
    };

    // The melody tracks a song holds (tracks 1 and 2 are the melodies; track 0
    // holds none): 0, 1 or 2.
    static int MelodyCount(int trackCount) { return std::clamp(trackCount - 1, 0, 2); }
    static bool Handles(int id);

    // Runs a command with the song's melody count; a disabled one changes
    // nothing (kNone).
    Change Execute(int id, int melodyCount);
    bool IsEnabled(int id, int melodyCount) const;
    bool IsChecked(int id) const;

    int Rows() const { return rows_; }
    int Active() const { return active_; }
    int Track(int row) const { return row >= 0 && row < rows_ ? tracks_[row] : 0; }
    int ActiveTrack() const { return tracks_[active_]; }
    // A row taking the focus becomes the active one (a row outside is ignored).
    void SetActive(int row);
    // Shows a track in the active row (the view's own melody choice, the
    // frame point's): 2 where the song has a second melody, else 1.
    Change Show(int track, int melodyCount);
    // The track the frame point's track button names: the active row's, or 0
    // ("both") with two rows.
    int FramePointTrack() const { return rows_ == 2 ? 0 : ActiveTrack(); }

private:
    int rows_ = 1;
    int active_ = 0;
    std::array<int, kMaxRows> tracks_{1, 2};
};

}  // namespace qk::gallidor
