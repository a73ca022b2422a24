// Plain rules of the frames and small controls of the view modules: frame-point
// kinds, the melody-track button texts, the palette's column wrap, the ruler's
// follow decision and click clamping, the child-frame title, the version test
// that decides docked toolbars. No window system here: the wx classes call these.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace qk::frame {

// What GetFrameFlag answers.
inline constexpr int kKindNone = 0;
inline constexpr int kKindStyle = 1;     // chord and style view
inline constexpr int kKindPrint = 2;     // print point: do not bind as a module
inline constexpr int kKindNotation = 3;
inline constexpr int kKindPianoRoll = 4;
inline constexpr int kKindHtml = 5;

// String ids of the melody-track button.
inline constexpr int kStrMelody1 = 63500;
inline constexpr int kStrMelody2 = 63501;
inline constexpr int kStrBothMelody = 63502;
inline constexpr int kStrMelodyOne = 63508;
inline constexpr int kStrMelodyTwo = 63509;

// The text id the track button shows for a melody track (0 both, 1, 2); none
// for any other value (the text stays).
std::optional<int> MelodyTrackStringId(int track);

// One entry the melody popup appends after dropping the menu's first items.
struct MenuEntry {
    int command = 0;   // 0: a separator
    int stringId = 0;
};
inline constexpr int kMelodyMenuDropped = 5;
// Melody1 (33029), Melody2 (33030), separator, Melody(one) (33231), Melody(two) (33031).
const std::vector<MenuEntry>& MelodyMenuEntries();
// The popup's items: the menu's items without the first kMelodyMenuDropped,
// then MelodyMenuEntries(). Built afresh each time, so repeated openings keep
// every item.
std::vector<MenuEntry> BuildMelodyMenu(const std::vector<MenuEntry>& menuItems);

// The palette's wrap flags for `buttons` buttons in `columns` columns (at
// least 1): button i (0-based) wraps when i + 1 is a multiple of columns.
std::vector<bool> PaletteWraps(int buttons, int columns);
enum class Dock { Floating, Left, Right, Top, Bottom };
// The column count the palette takes when its docking changes: the floating
// count when floating, 1 at the left or right, all buttons in one row at the
// top or bottom.
int PaletteColumnsFor(Dock dock, int floatingColumns, int buttons);

// Whether a version is at least major.minor.
bool VersionAtLeast(int major, int minor, int wantMajor, int wantMinor);
// Docked toolbars with bands are used from version 4.71 of the common controls on.
inline bool UsesBands(int major, int minor) { return VersionAtLeast(major, minor, 4, 71); }

// The title of a child frame: the view kind alone, or "document:kind" when the
// frame fills the main frame.
std::string ChildTitle(std::string_view documentTitle, std::string_view viewKind, bool maximised);

// The ruler's answer to a new play position.
struct RulerFollow {
    bool scroll = false;  // the ruler must show `firstVisible` and redraw
    int firstVisible = 0;
};
// span = max(1, visibleCount - 1); a measure outside [first, first + span)
// becomes the first visible one.
RulerFollow DecideRulerFollow(int playMeasure, int firstVisible, int visibleCount);

// A clicked position, clamped to the song: a measure at or beyond the count
// becomes the count with beat and tick 0.
struct MeasureBeat {
    int measure = 0;
    int beat = 0;
    int tick = 0;
    friend bool operator==(const MeasureBeat&, const MeasureBeat&) = default;
};
MeasureBeat ClampRulerClick(MeasureBeat clicked, int measureCount);

// The accompaniment value types that channels 8..15 read per beat.
inline constexpr int kChannelValueTypes[8] = {4, 5, 6, 7, 8, 11, 9, 10};
// The value type of a channel; -1 for channels 0..7 and outside.
int ChannelValueType(int channel);

}  // namespace qk::frame
