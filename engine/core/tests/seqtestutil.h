// Helpers shared by the sequencer and MIDI file writer tests: songs built in
// code, an engine on capture devices with a virtual clock, a notifier that
// keeps what the engine posts, and a stand-in for the style players.
#pragma once

#include "engine/core/playengine.h"

#include "platform/midi/midicapture.h"
#include "model/midifile.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace seqtest {

using qk::midi::CapturedEvent;
using qk::midi::CaptureDevice;

class Notifier : public IEngineNotifier {
public:
    void PostMessage(const qk::Message& message) override {
        std::lock_guard lock(mx);
        posted.push_back(message);
        messages.push_back(message.English());
    }
    void PostSongEnded(CPlayData* play) override {
        std::lock_guard lock(mx);
        ended.push_back(play);
    }
    size_t EndedCount() {
        std::lock_guard lock(mx);
        return ended.size();
    }
    std::mutex mx;
    std::vector<qk::Message> posted;
    std::vector<std::string> messages;  // their English texts
    std::vector<CPlayData*> ended;
};

// A song of `measures` measures at 120 ticks per quarter, tracks 1 (channel 0)
// and 2 (channel 1).
inline std::unique_ptr<CMidiFile> MakeSong(int measures, int beats = 4, int unit = 4) {
    auto song = std::make_unique<CMidiFile>();
    song->GetMeasures()->SetMeasureCount(static_cast<uint32_t>(measures));
    if (beats != 4 || unit != 4) song->GetMeasures()->SetTimeSignature(0, beats, unit);
    return song;
}

inline CNoteData* AddNote(CMidiFile& song, int track, int32_t tick, int key, uint32_t length, int velocity = 100) {
    auto note = CNoteData::FromMidiKey(key, static_cast<uint8_t>(velocity), length);
    note->SetTick(tick);
    CNoteData* n = song.GetNoteList(track)->InsertNewNote(std::move(note));
    if (n) n->velocity = static_cast<uint8_t>(velocity);
    return n;
}

inline void AddMark(CMidiFile& song, int measure, int kind, uint32_t mask = 0) {
    auto mark = std::make_unique<CInformation>(measure, static_cast<uint8_t>(kind));
    if (kind == 15) {
        const uint8_t bytes[4] = {static_cast<uint8_t>(mask), static_cast<uint8_t>(mask >> 8),
                                  static_cast<uint8_t>(mask >> 16), static_cast<uint8_t>(mask >> 24)};
        mark->SetData(15, bytes, 4);
    }
    song.GetInformList()->Append(std::move(mark));
}

inline void AddEvent(CMidiFile& song, int track, int32_t tick, uint8_t status, uint8_t d1, uint8_t d2) {
    auto e = std::make_unique<CEventData>(status, d1, d2);
    e->SetTick(tick);
    song.GetEventList(track)->InsertByTick(std::move(e));
}

// "q on 60 ch0", "q off 60 ch0", "q tempo 120", "q cc7 100 ch0", ... with q the
// queue tick (stream tick - lead - 1; -1 for a message sent at once).
inline std::string Describe(const CapturedEvent& e, int64_t offset) {
    const int64_t q = e.tick < 0 ? -1 : e.tick - offset;
    char buf[96];
    const auto& b = e.bytes;
    if (b.size() >= 6 && b[0] == 0xFF && b[1] == 0x51) {
        const uint32_t micros = uint32_t{b[3]} << 16 | uint32_t{b[4]} << 8 | b[5];
        std::snprintf(buf, sizeof buf, "%lld tempo %u", static_cast<long long>(q), 60000000u / micros);
    } else if (b.size() >= 3 && ((b[0] & 0xF0) == 0x90) && b[2] > 0) {
        std::snprintf(buf, sizeof buf, "%lld on %d ch%d", static_cast<long long>(q), b[1], b[0] & 15);
    } else if (b.size() >= 2 && ((b[0] & 0xF0) == 0x80 || (b[0] & 0xF0) == 0x90)) {
        std::snprintf(buf, sizeof buf, "%lld off %d ch%d", static_cast<long long>(q), b[1], b[0] & 15);
    } else if (b.size() >= 3 && (b[0] & 0xF0) == 0xB0) {
        std::snprintf(buf, sizeof buf, "%lld cc%d %d ch%d", static_cast<long long>(q), b[1], b[2], b[0] & 15);
    } else if (b.size() >= 2 && (b[0] & 0xF0) == 0xC0) {
        std::snprintf(buf, sizeof buf, "%lld program %d ch%d", static_cast<long long>(q), b[1], b[0] & 15);
    } else {
        std::snprintf(buf, sizeof buf, "%lld raw %02x", static_cast<long long>(q), b.empty() ? 0 : b[0]);
    }
    return buf;
}

// Every note-on of the events has a note-off after it (pitch and channel).
inline bool NotesPaired(const std::vector<CapturedEvent>& events) {
    int sounding[16][128] = {};
    for (const auto& e : events) {
        if (e.bytes.size() < 3) continue;
        const int kind = e.bytes[0] & 0xF0, ch = e.bytes[0] & 15, key = e.bytes[1] & 127;
        if (kind == 0x90 && e.bytes[2] > 0) ++sounding[ch][key];
        else if ((kind == 0x80 || kind == 0x90) && sounding[ch][key] > 0) --sounding[ch][key];
    }
    for (int ch = 0; ch < 16; ++ch) {
        if (ch == 9) continue;  // drums get no note-offs
        for (int k = 0; k < 128; ++k)
            if (sounding[ch][k] != 0) return false;
    }
    return true;
}

// A stand-in for the style players: it remembers what the sequencer asks and,
// like a player, sounds one note per style quarter note on channel index 10
// (note 40 + the chord root) with its own clock, so that a test can hear
// whether the accompaniment goes on.
class FakeAccompaniment : public IAccompaniment {
public:
    void SetOutput(IStyleOutput* out) override { out_ = out; }
    void SetPlaying(bool playing) override { playing_ = playing; }
    void ResetAppliedState() override { calls.push_back("reset"); }
    int64_t StartAt(const IStyleSongSource& song, int32_t songTick, bool styleMode) override {
        Silence();
        root_ = song.StateAt(songTick).Root();
        calls.push_back("start " + std::to_string(songTick) + " root " + std::to_string(root_));
        clock_ = int64_t{songTick} * kTicksPerQuarter / song.SongTicksPerQuarter();
        return clock_;
    }
    void Apply(const AccompState& state, bool force) override {
        root_ = state.Root();
        calls.push_back("apply root " + std::to_string(root_) + " style " + std::to_string(state.Style()));
    }
    void Step(int32_t ticks) override {
        stepped += ticks;
        maxStep = std::max(maxStep, ticks);
        for (int32_t i = 0; i < ticks; ++i) {
            ++clock_;
            if (clock_ % kTicksPerQuarter == 0 && out_) {
                Silence();
                sounding_ = 40 + root_;
                out_->Send(0x9A, static_cast<uint8_t>(sounding_), 90);
            }
        }
    }
    int TicksPerQuarter() const override { return kTicksPerQuarter; }
    void PrepareStyle(int style) override { calls.push_back("prepare " + std::to_string(style)); }
    void StopNotes() override {
        Silence();
        calls.push_back("stop");
    }

    static constexpr int kTicksPerQuarter = 96;
    std::vector<std::string> calls;
    int64_t stepped = 0;
    int32_t maxStep = 0;
    bool playing_ = false;

private:
    void Silence() {
        if (sounding_ >= 0 && out_) out_->Send(0x8A, static_cast<uint8_t>(sounding_), 0);
        sounding_ = -1;
    }
    IStyleOutput* out_ = nullptr;
    int64_t clock_ = 0;
    int root_ = 0;
    int sounding_ = -1;
};

// The built-in style library.
inline std::filesystem::path BuiltInStyles() { return std::filesystem::path(QK_APP_DIR) / "StyleRes.dat"; }

// Renders a play data's song to a file with the engine and returns the file's
// bytes; the file is removed.
inline std::vector<uint8_t> RenderPlayToBytes(CPlayEngine& engine, CPlayData* play, const std::string& name) {
    const auto path = std::filesystem::path(QK_TEST_OUTPUT) /
                      ("render-" + name + "-" + std::to_string(::getpid()) + ".mid");
    std::string error;
    EXPECT_TRUE(engine.SaveAsMidi(play, path, &error)) << error;
    std::ifstream in(path, std::ios::binary);
    std::vector<uint8_t> bytes{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    in.close();
    std::filesystem::remove(path);
    return bytes;
}

// The same with a play data of its own (stepping every tick or from event to
// event).
inline std::vector<uint8_t> RenderToBytes(CPlayEngine& engine, CMidiFile& song, bool tickByTick, const std::string& name) {
    CPlayData* play = engine.CreatePlayData(&song);
    play->SetTickByTick(tickByTick);
    std::vector<uint8_t> bytes = RenderPlayToBytes(engine, play, name);
    engine.ReleasePlayData(play);
    return bytes;
}

// An engine with `ports` capture outputs on a virtual clock.
class EngineFixture : public ::testing::Test {
protected:
    static constexpr int kTicksPerQuarter = 120;
    static constexpr int64_t kOffset = kTicksPerQuarter / 5 + 1;  // start lead + 1

    // `count` capture ports; no accompaniment unless a test sets one.
    void UsePorts(int count) {
        engine.SetAccompaniment(nullptr);
        std::vector<int> devices;
        for (int i = 0; i < count; ++i) {
            if (i >= static_cast<int>(devices_.size())) devices_.push_back(&system_.AddOutput("cap" + std::to_string(i)));
            devices.push_back(i);
        }
        ASSERT_TRUE(engine.SetOutputDevices(devices));
        ASSERT_TRUE(engine.OpenPorts(true));
        for (auto* d : devices_) d->Clear();
    }
    CaptureDevice& Device(int i) { return *devices_.at(static_cast<size_t>(i)); }

    // Moves every device's clock forward together, a little at a time, until
    // the engine says that the song has ended (or `limit` stream ticks).
    void RunToEnd(int64_t limit = 2'000'000) {
        for (int64_t t = 0; t < limit && notifier.EndedCount() == 0; t += 10) AdvanceAll(t);
    }
    void AdvanceAll(int64_t tick) {
        for (int i = 0; i < engine.GetPortCount(); ++i) Device(i).AdvanceToTick(tick);
    }
    // Advances to the stream tick at which queue tick `q` sounds.
    void AdvanceToQueue(int64_t q) {
        const int64_t to = q + kOffset;
        const int64_t from = Device(0).IsOpen() ? 0 : to;
        for (int64_t t = from; t < to; t += 10) AdvanceAll(t);
        AdvanceAll(to);
    }

    std::vector<std::string> Notes(int device, bool withTempo = false) {
        std::vector<std::string> out;
        for (const auto& e : Device(device).Events()) {
            const std::string d = Describe(e, kOffset);
            if (d.find(" on ") != std::string::npos || d.find(" off ") != std::string::npos ||
                (withTempo && d.find("tempo") != std::string::npos))
                out.push_back(d);
        }
        return out;
    }

    qk::midi::TestMidiSystem system_;
    qk::midi::ScopedMidiSystem scoped_{system_};
    std::vector<CaptureDevice*> devices_;
    Notifier notifier;
    CPlayEngine engine{&notifier};
};

}  // namespace seqtest
