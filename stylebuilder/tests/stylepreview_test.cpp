// The preview: its timing driven by a clock of the test's own, on the capture
// device of the port layer.
#include "stylebuilder/stylepreview.h"

#include "platform/midi/midicapture.h"
#include "stylebuilder/tests/smfwriter.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <map>
#include <set>
#include <thread>

using namespace testsmf;

namespace {

const char* const kRequired[] = {"IntroA", "MainA",   "FillAA",  "FillAB", "EndingA", "IntroB",
                                 "MainB",  "FillBB",  "FillBA",  "EndingB", "Setup"};

// A style of one bar per section at `tpq`, `bpm`: on channel 0 a quarter note
// (key 60 + section) at every section's start, a program change at tick 0.
std::shared_ptr<CStyleSource> MakeStyle(int tpq, int bpm, int bars = 11) {
    TestTrack t0;
    t0.Meta(0, 0x03, "Preview");
    t0.Tempo(0, static_cast<uint32_t>(60000000 / bpm));
    t0.Meter(0, 4, 2);
    const int64_t bar = 4 * int64_t{tpq};
    for (int s = 0; s < 11; ++s) t0.Marker(s * bar * bars / 11, kRequired[s]);
    TestTrack t1;
    t1.Raw(0, {0xC0, 5});
    for (int s = 0; s < bars; ++s) t1.Note(s * bar, s * bar + tpq, 0, static_cast<uint8_t>(60 + s));
    auto style = std::make_shared<CStyleSource>();
    qk::Message message;
    EXPECT_TRUE(style->ImportBytes(File({t0, t1}, static_cast<uint16_t>(tpq), bars * bar), "preview", "", message))
        << message;
    return style;
}

struct Rig {
    qk::midi::TestMidiSystem system;
    qk::midi::ScopedMidiSystem scoped{system};
    qk::midi::CaptureDevice& capture = system.AddOutput("capture");
    CPreviewDevice device;

    Rig() {
        device.SetDevice(0);
        EXPECT_TRUE(device.Open());
        capture.Take();  // XG System On
    }
    std::vector<std::vector<uint8_t>> Take() {
        std::vector<std::vector<uint8_t>> out;
        for (auto& e : capture.Take()) out.push_back(e.bytes);
        return out;
    }
};

bool IsNoteOn(const std::vector<uint8_t>& b) { return b.size() == 3 && (b[0] & 0xF0) == 0x90 && b[2] > 0; }
bool IsNoteOff(const std::vector<uint8_t>& b) {
    return b.size() == 3 && ((b[0] & 0xF0) == 0x80 || ((b[0] & 0xF0) == 0x90 && b[2] == 0));
}

// Every note sounded has been released, and all sound off and reset all
// controllers went to every channel after the last note.
void ExpectSilenced(const std::vector<std::vector<uint8_t>>& sent) {
    std::map<std::pair<int, int>, int> sounding;
    for (const auto& b : sent) {
        if (IsNoteOn(b)) ++sounding[{b[0] & 0x0F, b[1]}];
        if (IsNoteOff(b) && sounding[{b[0] & 0x0F, b[1]}] > 0) --sounding[{b[0] & 0x0F, b[1]}];
    }
    for (const auto& [key, count] : sounding) EXPECT_EQ(count, 0) << "channel " << key.first << " key " << key.second;
    std::set<std::pair<int, int>> resets;
    for (std::size_t i = sent.size() >= 32 ? sent.size() - 32 : 0; i < sent.size(); ++i)
        if (sent[i].size() == 3 && (sent[i][0] & 0xF0) == 0xB0 && sent[i][2] == 0)
            resets.insert({sent[i][0] & 0x0F, sent[i][1]});
    for (int ch = 0; ch < 16; ++ch) {
        EXPECT_TRUE(resets.count({ch, 120})) << "all sound off, channel " << ch;
        EXPECT_TRUE(resets.count({ch, 121})) << "reset all controllers, channel " << ch;
    }
}

}  // namespace

TEST(PreviewScheduler, TicksFollowTheTempoWithoutRoundingDrift) {
    struct Case { int64_t ms; int tpq; int bpm; int64_t ticks; };
    const Case cases[] = {
        {0, 120, 120, 0},      {10, 120, 120, 2},      {1000, 120, 120, 240},  {60000, 120, 120, 14400},
        {10, 480, 120, 9},     {1000, 480, 120, 960},  {500, 480, 90, 360},    {1000, 96, 60, 96},
        // An hour at 480 ticks and 300 BPM stays exact in 64 bits.
        {3600000, 480, 300, 8640000},
    };
    for (const Case& c : cases)
        EXPECT_EQ(CPreviewScheduler::TicksAt(c.ms, c.tpq, c.bpm), c.ticks) << c.ms << " ms " << c.tpq << " tpq";
}

// Driven every 10 ms by the test's clock, each note sounds at the first step at
// which its tick is due: the ticks advance at tpq x bpm / 60000 per ms.
TEST(PreviewScheduler, NotesSoundWhenTheirTickIsDueAt120And480TicksPerQuarter) {
    for (int tpq : {120, 480}) {
        SCOPED_TRACE(tpq);
        Rig rig;
        auto style = MakeStyle(tpq, 120);
        ASSERT_TRUE(style->IsLoaded());
        CPreviewScheduler scheduler(style);
        std::vector<std::string> markers;
        PreviewReports reports;
        reports.marker = [&](const std::string& text) { markers.push_back(text); };
        const int64_t start = 5000;  // any clock origin
        scheduler.Start(start);
        std::map<int, int64_t> onAt;  // key -> ms after start
        const int64_t bar = 4 * int64_t{tpq};
        int64_t ms = 0;
        for (; ms <= 30000; ms += 10) {
            const bool going = scheduler.Advance(start + ms, rig.device, reports);
            EXPECT_EQ(scheduler.Tick(), CPreviewScheduler::TicksAt(ms, tpq, 120));
            for (const auto& b : rig.Take())
                if (IsNoteOn(b)) onAt.emplace(b[1], ms);
            if (!going) break;
        }
        ASSERT_EQ(onAt.size(), 11u);
        for (int s = 0; s < 11; ++s) {
            // Tick s x bar is due at s x bar x 60000 / (tpq x 120) ms; at 120 BPM
            // one bar is 2000 ms whatever the resolution.
            EXPECT_EQ(onAt[60 + s], s * 2000) << "section " << s;
            EXPECT_EQ(CPreviewScheduler::TicksAt(onAt[60 + s], tpq, 120), s * bar);
        }
        EXPECT_EQ(markers.front(), "IntroA");
        EXPECT_EQ(markers.size(), 11u);
        // Eleven bars, then two quarters past the last quarter-note boundary.
        EXPECT_EQ(ms, 22000 + 1000);
        EXPECT_EQ(scheduler.SoundingNotes(), 0);
    }
}

TEST(PreviewScheduler, PositionIsReportedAtMostEveryTenTicksAsBarBeatTick) {
    Rig rig;
    auto style = MakeStyle(120, 100);  // exactly 2 ticks every 10 ms
    CPreviewScheduler scheduler(style);
    std::vector<std::string> positions;
    PreviewReports reports;
    reports.position = [&](const std::string& text) { positions.push_back(text); };
    scheduler.Start(0);
    for (int64_t ms = 0; ms <= 2500; ms += 10) scheduler.Advance(ms, rig.device, reports);
    // 2 ticks per step: a report every 10 ticks, 0 to 500.
    ASSERT_EQ(positions.size(), 51u);
    EXPECT_EQ(positions[0], " 001:01:000 ");
    EXPECT_EQ(positions[1], " 001:01:010 ");
    EXPECT_EQ(positions[47], " 001:04:110 ");
    // The marker of the second section (tick 480) counts bars from 1 again.
    EXPECT_EQ(positions[48], " 001:01:000 ");
    EXPECT_EQ(positions[50], " 001:01:020 ");
}

// Stopping in the middle: the note that sounds gets its note-off, then every
// channel gets all sound off and reset all controllers.
TEST(PreviewScheduler, StopSilencesEverything) {
    Rig rig;
    auto style = MakeStyle(480, 120);
    CPreviewScheduler scheduler(style);
    scheduler.Start(0);
    scheduler.Advance(200, rig.device, {});  // inside the first note
    EXPECT_EQ(scheduler.SoundingNotes(), 1);
    scheduler.Silence(rig.device);
    EXPECT_EQ(scheduler.SoundingNotes(), 0);
    const auto sent = rig.Take();
    ASSERT_FALSE(sent.empty());
    EXPECT_EQ(sent.front(), (std::vector<uint8_t>{0xC0, 5}));
    EXPECT_EQ(sent[1], (std::vector<uint8_t>{0x90, 60, 100}));
    EXPECT_EQ(sent[2], (std::vector<uint8_t>{0x80, 60, 0}));
    EXPECT_EQ(sent.size(), 3u + 32u);
    ExpectSilenced(sent);
}

// The note table holds 1024 sounding notes: a note-on beyond that is not sent,
// and its note-off is not sent either.
TEST(PreviewScheduler, ANoteOnWithTheTableFullIsNotSent) {
    TestTrack t0;
    t0.Tempo(0, 500000);
    for (int s = 0; s < 11; ++s) t0.Marker(s, kRequired[s]);
    TestTrack t1;
    for (int i = 0; i < 1025; ++i) t1.Raw(0, {static_cast<uint8_t>(0x90 | (i / 128 % 16)), uint8_t(i % 128), 90});
    t1.Raw(100, {0x90, 0, 0});
    auto style = std::make_shared<CStyleSource>();
    qk::Message message;
    ASSERT_TRUE(style->ImportBytes(File({t0, t1}, 120, 200), "full", "", message)) << message;
    Rig rig;
    CPreviewScheduler scheduler(style);
    scheduler.Start(0);
    scheduler.Advance(0, rig.device, {});
    EXPECT_EQ(scheduler.SoundingNotes(), 1024);
    const auto sent = rig.Take();
    EXPECT_EQ(std::count_if(sent.begin(), sent.end(), IsNoteOn), 1024);
    scheduler.Silence(rig.device);
    ExpectSilenced(rig.Take());
}

// The player on its own thread, with a clock the test moves: it plays as the
// clock goes, keeps the style alive when the list drops it, and a stop
// silences everything before it returns.
TEST(PreviewPlayer, PlaysOnItsThreadAndStopSilencesEverything) {
    Rig rig;
    std::atomic<int64_t> now{1000};
    std::atomic<int> ended{0};
    std::vector<std::string> markers;
    std::mutex mx;
    PreviewReports reports;
    reports.marker = [&](const std::string& text) {
        std::lock_guard lock(mx);
        markers.push_back(text);
    };
    CPreviewPlayer player(reports, [&] { ++ended; }, [&] { return now.load(); }, std::chrono::milliseconds(1));
    auto style = MakeStyle(120, 120);
    std::weak_ptr<CStyleSource> watch = style;
    ASSERT_TRUE(player.Play(style, rig.device));
    style.reset();  // the list let it go: the player holds its own copy
    EXPECT_FALSE(watch.expired());
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    // The clock moves once the player has started on it.
    for (;;) {
        {
            std::lock_guard lock(mx);
            if (!markers.empty()) break;
        }
        ASSERT_LT(std::chrono::steady_clock::now(), deadline);
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    now += 2100;  // into the second section's note
    for (;;) {
        {
            std::lock_guard lock(mx);
            if (markers.size() >= 2) break;
        }
        ASSERT_LT(std::chrono::steady_clock::now(), deadline);
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    EXPECT_TRUE(player.IsPlaying());
    player.Stop();
    EXPECT_FALSE(player.IsPlaying());
    EXPECT_TRUE(watch.expired());
    EXPECT_EQ(ended.load(), 0);
    const auto sent = rig.Take();
    EXPECT_EQ(std::count_if(sent.begin(), sent.end(), IsNoteOn), 2);
    ExpectSilenced(sent);
    EXPECT_FALSE(player.Play(std::make_shared<CStyleSource>(), rig.device));  // nothing loaded to play
}

TEST(PreviewPlayer, APreviewThatRunsToItsEndSaysSo) {
    Rig rig;
    std::atomic<int64_t> now{0};
    std::atomic<int> ended{0};
    std::atomic<int> markers{0};
    PreviewReports reports;
    reports.marker = [&](const std::string&) { ++markers; };
    CPreviewPlayer player(reports, [&] { ++ended; }, [&] { return now.load(); }, std::chrono::milliseconds(1));
    ASSERT_TRUE(player.Play(MakeStyle(480, 120), rig.device));
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (markers.load() == 0) {
        ASSERT_LT(std::chrono::steady_clock::now(), deadline);
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    now = 23000;
    while (player.IsPlaying()) {
        ASSERT_LT(std::chrono::steady_clock::now(), deadline);
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    player.Stop();
    EXPECT_EQ(ended.load(), 1);
    const auto sent = rig.Take();
    EXPECT_EQ(std::count_if(sent.begin(), sent.end(), IsNoteOn), 11);
    ExpectSilenced(sent);
}

TEST(PreviewDevice, OpensTheChosenDeviceAndStartsItInXgMode) {
    qk::midi::TestMidiSystem system;
    qk::midi::ScopedMidiSystem scoped{system};
    auto& first = system.AddOutput("first");
    auto& second = system.AddOutput("second");
    CPreviewDevice device;
    device.SetDevice(1);
    ASSERT_TRUE(device.Open());
    EXPECT_TRUE(second.IsOpen());
    EXPECT_FALSE(first.IsOpen());
    const auto sent = second.Take();
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(sent[0].bytes, (std::vector<uint8_t>{0xF0, 0x43, 0x10, 0x4C, 0x00, 0x00, 0x7E, 0x00, 0xF7}));
    device.SetDevice(7);  // no such device: closed, and does not open
    EXPECT_FALSE(second.IsOpen());
    EXPECT_FALSE(device.Open());
    device.SendShort(0x403C90);  // goes nowhere
}
