// Ids of the play/mix panel and the tables that tie its meters, mute buttons,
// engine channels and accompaniment parts together. The buttons are not in
// the order of the parts they mute (the bass button sits before the drums),
// so code looks them up here and never computes a part from a button id.
#pragma once

#include <array>
#include <optional>
#include <string_view>

namespace qk::playmix {

inline constexpr int kPanelTemplate = 304;   // the bar's layout and title
inline constexpr int kPanelBarId = 306;
inline constexpr int kToolbarResource = 321;
inline constexpr int kPositionDisplay = 322;
inline constexpr int kToolbarItem = 323;

// Mute button images.
inline constexpr int kBitmapPlay = 324;
inline constexpr int kBitmapMuted = 325;
inline constexpr int kBitmapRecord = 326;

// Transport commands of the toolbar (the main program acts on them).
inline constexpr int kCmdGoStart = 33342;
inline constexpr int kCmdBack = 33343;
inline constexpr int kCmdPlay = 33344;
inline constexpr int kCmdStop = 33345;      // image of the Play button while playing
inline constexpr int kCmdRecord = 33346;
inline constexpr int kCmdForward = 33347;
inline constexpr int kCmdEnd = 33348;
inline constexpr int kImageRecordArmed = 33010;  // image of the Record button while armed

// The toolbar's six buttons, left to right.
inline constexpr std::array<int, 6> kTransportButtons = {kCmdGoStart, kCmdBack,    kCmdPlay,
                                                         kCmdRecord,  kCmdForward, kCmdEnd};

struct CommandName {
    int id;
    const char* name;
};
// The transport commands under the names the program's command table knows.
inline constexpr std::array<CommandName, 7> kTransportCommandNames = {{
    {kCmdGoStart, "ID_PLAY_GO_START"},
    {kCmdBack, "ID_PLAY_BACK"},
    {kCmdPlay, "ID_PLAY_PLAY"},
    {kCmdStop, "ID_PLAY_STOP"},
    {kCmdRecord, "ID_PLAY_RECORD"},
    {kCmdForward, "ID_PLAY_FORWARD"},
    {kCmdEnd, "ID_PLAY_END"},
}};

inline constexpr int kMelodyCount = 2;
inline constexpr int kPartCount = 8;
inline constexpr int kFirstPart = 4;   // accompaniment parts 4..11 of the engine
inline constexpr int kMeterCount = 10;

// One column of the panel: its meter item, the engine channel whose level it
// shows, its mute button and what that button mutes (a melody 0/1 or an
// accompaniment part 4-11; the other field is -1).
struct MixChannel {
    int meterItem;
    std::string_view name;
    int channel;
    int muteButton;
    int melody;
    int part;
};

inline constexpr std::array<MixChannel, kMeterCount> kMixChannels = {{
    {327, "M1", 0, 337, 0, -1},
    {328, "M2", 1, 338, 1, -1},
    {329, "C1", 11, 339, -1, 4},
    {330, "C2", 12, 340, -1, 5},
    {331, "C3", 13, 341, -1, 6},
    {332, "C4", 14, 342, -1, 7},
    {333, "C5", 15, 343, -1, 8},
    {334, "D1", 8, 345, -1, 9},
    {335, "D2", 9, 346, -1, 10},
    {336, "B", 10, 344, -1, 11},
}};

inline constexpr const MixChannel* ChannelOfButton(int buttonId) {
    for (const MixChannel& c : kMixChannels)
        if (c.muteButton == buttonId)
            return &c;
    return nullptr;
}

// The melody (0 or 1) that a mute button cycles, if it is a melody button.
inline constexpr std::optional<int> MelodyOfButton(int buttonId) {
    const MixChannel* c = ChannelOfButton(buttonId);
    if (c && c->melody >= 0)
        return c->melody;
    return std::nullopt;
}

// The accompaniment part (4-11) that a mute button mutes, if it is a part button.
inline constexpr std::optional<int> PartOfButton(int buttonId) {
    const MixChannel* c = ChannelOfButton(buttonId);
    if (c && c->part >= 0)
        return c->part;
    return std::nullopt;
}

inline constexpr int MelodyButton(int melody) { return kMixChannels[melody == 0 ? 0 : 1].muteButton; }

}  // namespace qk::playmix
