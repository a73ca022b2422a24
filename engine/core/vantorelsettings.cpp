/*
 * Converts between the values stored in the engine's section and VantorelSettings. Read fetches
 * each value with its default and brings it into range, and Write stores every field back.
 */
#include "engine/core/vantorelsettings.h"

#include "platform/settings.h"

#include <algorithm>

namespace {
// Appends the number in decimal, so ("MidiOutDriver", 3) gives "MidiOutDriver3".
std::string Numbered(std::string_view name, int n) { return std::string(name) + std::to_string(n); }
}  // namespace

std::string DefaultStyleFile(std::string_view moduleDirectory) {
    return std::string(moduleDirectory) + "StyleRes.dat";
}

VantorelSettings VantorelSettings::Read(const qk::Settings& s, std::string_view moduleDirectory) {
    const std::string_view sec = kEngineSection;
    VantorelSettings v;
    // A stored 15 gives 10 ports, and -2 gives none with an empty device list.
    const int count = std::clamp(s.GetProfileInt(sec, "MidiOutNumber", 1), 0, kMaxPorts);
    // Each port starts at -1 before its stored device is read.
    v.outDevices.assign(static_cast<std::size_t>(count), -1);
    for (int n = 0; n < count; ++n)
        v.outDevices[static_cast<std::size_t>(n)] = std::max(-1, s.GetProfileInt(sec, Numbered("MidiOutDriver", n), -1));
    v.inDevice = std::max(-1, s.GetProfileInt(sec, "MidiInDriver", -1));
    v.closeWhenInactive = s.GetProfileInt(sec, "MidiDriverFlag", 0) != 0;
    v.beatVelocity0 = std::clamp(s.GetProfileInt(sec, "BeatTicksValue0", kDefaultVelocity), 0, 127);
    v.beatVelocity1 = std::clamp(s.GetProfileInt(sec, "BeatTicksValue1", kDefaultVelocity), 0, 127);
    for (int n = 0; n < kRoutingEntries; ++n)
        v.trackMap[static_cast<std::size_t>(n)] =
            std::clamp(s.GetProfileInt(sec, Numbered("TrackMapToDriver", n), 0), 0, kMaxPorts - 1);
    v.styleFile = s.GetProfileString(sec, "StyleResFileName", DefaultStyleFile(moduleDirectory));
    // A stored empty string also falls back to the default.
    if (v.styleFile.empty()) v.styleFile = DefaultStyleFile(moduleDirectory);
    return v;
}

bool VantorelSettings::Write(qk::Settings& s) const {
    const std::string_view sec = kEngineSection;
    // Only entries below the count are written; higher-numbered MidiOutDriver entries already
    // stored stay as they were.
    bool ok = s.WriteProfileInt(sec, "MidiOutNumber", static_cast<int>(outDevices.size()));
    for (std::size_t n = 0; n < outDevices.size(); ++n)
        ok &= s.WriteProfileInt(sec, Numbered("MidiOutDriver", static_cast<int>(n)), outDevices[n]);
    ok &= s.WriteProfileInt(sec, "MidiInDriver", inDevice);
    ok &= s.WriteProfileInt(sec, "MidiDriverFlag", closeWhenInactive ? 1 : 0);
    ok &= s.WriteProfileInt(sec, "BeatTicksValue0", beatVelocity0);
    ok &= s.WriteProfileInt(sec, "BeatTicksValue1", beatVelocity1);
    for (int n = 0; n < kRoutingEntries; ++n)
        ok &= s.WriteProfileInt(sec, Numbered("TrackMapToDriver", n), trackMap[static_cast<std::size_t>(n)]);
    ok &= s.WriteProfileString(sec, "StyleResFileName", styleFile);
    return ok;
}
