// Rules of the piano-roll frame that need no window: which track the track
// button shows next, how the splitter divides the panes, the tools.
#pragma once

namespace qk::piano {

// The upper pane never gets less than this.
inline constexpr int kMinUpperPane = 50;

// The track the track button switches to: 2 from track 1, 1 from any other.
int NextMelodyTrack(int current);
// The track a view shows for a requested track: 2 stays 2, anything else is 1.
int ShownMelodyTrack(int requested);
// The upper pane's height when the lower pane asks for `lowerHeight` of the
// panes' total height `total` (without the sash): at least kMinUpperPane.
int UpperPaneHeight(int total, int lowerHeight);

}  // namespace qk::piano
