// The engine's settings under its key.
#include "engine/core/vantorelsettings.h"

#include "platform/ui/settings.h"

#include <gtest/gtest.h>

// With an empty store there is one port on device -1 and no input, close-when-inactive is off,
// both beat velocities are 80 and every routing entry is 0; the style file is StyleRes.dat added
// to the module folder just as given, with its trailing slash.
TEST(VantorelSettings, DefaultsWhenNothingIsStored) {
    qk::MemorySettingsStore store;
    const VantorelSettings s = VantorelSettings::Read(qk::Settings(store), "/opt/quintalark/");
    EXPECT_EQ(s.outDevices, std::vector<int>{-1});
    EXPECT_EQ(s.inDevice, -1);
    EXPECT_FALSE(s.closeWhenInactive);
    EXPECT_EQ(s.beatVelocity0, 80);
    EXPECT_EQ(s.beatVelocity1, 80);
    EXPECT_EQ(s.trackMap, (std::array<int, 16>{}));
    EXPECT_EQ(s.styleFile, "/opt/quintalark/StyleRes.dat");
}

TEST(VantorelSettings, WritesTheValuesUnderTheirNames) {
    qk::MemorySettingsStore store;
    qk::Settings settings(store);
    VantorelSettings s;
    s.outDevices = {2, -1, 0};
    s.inDevice = 1;
    s.closeWhenInactive = true;
    s.beatVelocity0 = 100;
    s.beatVelocity1 = 60;
    s.trackMap[0] = 1;
    s.trackMap[15] = 2;
    s.styleFile = "/home/u/My Styles.dat";
    // MidiOutNumber is stored as the size of outDevices, with one MidiOutDriverN entry per port;
    // routing entries are written even when they are zero, as TrackMapToDriver1 shows, and reading
    // the store back gives an equal struct.
    ASSERT_TRUE(s.Write(settings));
    struct Entry {
        const char* name;
        const char* value;
    };
    const Entry entries[] = {
        {"MidiOutNumber", "3"},    {"MidiOutDriver0", "2"},  {"MidiOutDriver1", "-1"},
        {"MidiOutDriver2", "0"},   {"MidiInDriver", "1"},    {"MidiDriverFlag", "1"},
        {"BeatTicksValue0", "100"}, {"BeatTicksValue1", "60"}, {"TrackMapToDriver0", "1"},
        {"TrackMapToDriver1", "0"}, {"TrackMapToDriver15", "2"}, {"StyleResFileName", "/home/u/My Styles.dat"},
    };
    for (const auto& e : entries) EXPECT_EQ(store.Read("Quintalark", e.name), e.value) << e.name;
    EXPECT_EQ(VantorelSettings::Read(settings, "/x/"), s);
}

TEST(VantorelSettings, StoredValuesOutOfRangeAreBroughtIntoRange) {
    struct Case {
        const char* entry;
        const char* stored;
        // A pointer to a member lets one loop check a different int field for each case.
        int VantorelSettings::*field;
        int expected;
    };
    // An input below -1 becomes -1, velocities are held to 0 to 127, and a value that isn't a
    // number falls back to 80.
    const Case cases[] = {
        {"MidiInDriver", "-7", &VantorelSettings::inDevice, -1},
        {"BeatTicksValue0", "300", &VantorelSettings::beatVelocity0, 127},
        {"BeatTicksValue1", "-5", &VantorelSettings::beatVelocity1, 0},
        {"BeatTicksValue1", "loud", &VantorelSettings::beatVelocity1, 80},
    };
    for (const auto& c : cases) {
        qk::MemorySettingsStore store;
        store.Write("Quintalark", c.entry, c.stored);
        const VantorelSettings s = VantorelSettings::Read(qk::Settings(store), "/");
        EXPECT_EQ(s.*c.field, c.expected) << c.entry << " = " << c.stored;
    }

    qk::MemorySettingsStore store;
    store.Write("Quintalark", "MidiOutNumber", "50");
    for (int n = 0; n < 12; ++n) store.Write("Quintalark", "MidiOutDriver" + std::to_string(n), "-9");
    store.Write("Quintalark", "TrackMapToDriver3", "42");
    store.Write("Quintalark", "TrackMapToDriver4", "-1");
    store.Write("Quintalark", "StyleResFileName", "");
    VantorelSettings s = VantorelSettings::Read(qk::Settings(store), "/app/");
    // A count of 50 is capped at ten ports, and each device number below -1 is raised to -1.
    EXPECT_EQ(s.outDevices, std::vector<int>(10, -1)) << "at most ten ports, devices at least -1";
    EXPECT_EQ(s.trackMap[3], 9);
    EXPECT_EQ(s.trackMap[4], 0);
    // Routing entries are clamped to 0 to 9, and an empty style file name falls back to the
    // default in the module folder.
    EXPECT_EQ(s.styleFile, "/app/StyleRes.dat");

    store.Write("Quintalark", "MidiOutNumber", "-2");
    s = VantorelSettings::Read(qk::Settings(store), "/app/");
    // A negative port count gives no ports at all, not the single default port.
    EXPECT_TRUE(s.outDevices.empty());
}
