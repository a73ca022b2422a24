// The engine's settings: key "Tavrin --- Quintalark Applications", section
// "Quintalark", read when the engine starts and written back when it ends (and
// whenever one of its dialogs changes them).
//
//   "MidiOutNumber"          number of output ports, 0-10          default 1
//   "MidiOutDriver" + n      device of port n (n < MidiOutNumber)   default -1
//   "MidiInDriver"           input device, -1 = none                default -1
//   "MidiDriverFlag"         close the devices while inactive        default 0
//   "BeatTicksValue0"        metronome velocity on beat 1            default 80
//   "BeatTicksValue1"        metronome velocity on the other beats   default 80
//   "TrackMapToDriver" + n   output port of routing entry n (0-15)   default 0
//   "StyleResFileName"       style resource file     default module directory + "StyleRes.dat"
//
// Reading never trusts the stored values: a port count outside 0-10, device
// numbers below -1, velocities outside 0-127 and ports outside 0-9 are brought
// into range (device numbers beyond the devices of the machine are checked when
// the ports are made, against the devices there are then).
#pragma once

#include <array>
#include <string>
#include <string_view>
#include <vector>

namespace qk {
class Settings;
}

inline constexpr std::string_view kEngineSection = "Quintalark";

struct VantorelSettings {
    static constexpr int kMaxPorts = 10;
    static constexpr int kRoutingEntries = 16;
    static constexpr int kDefaultVelocity = 80;

    std::vector<int> outDevices = {-1};   // one per port
    int inDevice = -1;
    bool closeWhenInactive = false;
    int beatVelocity0 = kDefaultVelocity;  // beat 1
    int beatVelocity1 = kDefaultVelocity;  // other beats
    std::array<int, kRoutingEntries> trackMap{};
    std::string styleFile;

    // The values stored under the engine's key, with the defaults for those
    // that are absent; `moduleDirectory` ends with '/'.
    static VantorelSettings Read(const qk::Settings& settings, std::string_view moduleDirectory);
    // Writes every value; false when the store refused one.
    bool Write(qk::Settings& settings) const;

    bool operator==(const VantorelSettings&) const = default;
};

// The default style file: the module directory + "StyleRes.dat".
std::string DefaultStyleFile(std::string_view moduleDirectory);
