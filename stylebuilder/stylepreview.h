// The style builder's preview: a whole imported style file played on one MIDI
// output, every track from its start, at the style's tempo.
//
// CPreviewScheduler is the timing without a clock or a thread: the caller says
// how many milliseconds have passed and it sends what has fallen due. The
// player (CPreviewPlayer) drives it from a thread of its own on the steady
// clock, every 10 ms; tests drive it with a clock of their own.
//
// Ticks: ticks per quarter x the style's BPM / 60000 per millisecond, worked
// out from the time since the start in 64-bit, so no rounding adds up.
// Sounding notes are kept in a table of 1024 slots (a note-on finds no slot: it
// is not sent; a note-off is sent only for a note that sounds). The preview ends
// two quarter notes past the last quarter-note boundary after every track has
// ended. Stopping turns off every sounding note and sends all sound off (CC 120)
// and reset all controllers (CC 121) on all 16 channels.
#pragma once

#include "stylebuilder/stylesource.h"

#include <array>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace qk::midi {
class OutputStream;
}

// Where the preview sends its messages.
class IPreviewOutput {
public:
    virtual ~IPreviewOutput() = default;
    // A short message packed as status | data1 << 8 | data2 << 16.
    virtual void SendShort(uint32_t message) = 0;
    // A complete system-exclusive message (F0 ... F7).
    virtual void SendLong(const uint8_t* bytes, size_t length) = 0;
};

// What the preview reports while it plays (called on the thread that drives it).
struct PreviewReports {
    std::function<void(const std::string&)> marker;    // a marker's text
    std::function<void(const std::string&)> position;  // " bbb:bb:ttt "
};

class CPreviewScheduler {
public:
    static constexpr int kNoteSlots = 1024;
    static constexpr int64_t kPositionStep = 10;  // ticks between position reports

    explicit CPreviewScheduler(std::shared_ptr<const CStyleSource> style);

    // The tick reached `elapsedMs` after the start.
    static int64_t TicksAt(int64_t elapsedMs, int ticksPerQuarter, int bpm);

    // Rewinds every track; tick 0 is at `nowMs`.
    void Start(int64_t nowMs);
    // Sends everything due at `nowMs`. False once the preview has come to its
    // end (the caller then stops it).
    bool Advance(int64_t nowMs, IPreviewOutput& out, const PreviewReports& reports);
    // Turns off every sounding note, then all sound off and reset all
    // controllers on every channel.
    void Silence(IPreviewOutput& out);

    int64_t Tick() const { return lastTick_; }
    int SoundingNotes() const;
    const CStyleSource& Style() const { return *style_; }

private:
    struct Slot {
        uint8_t channel = 0;
        uint8_t note = 0;
        bool used = false;
    };
    void Handle(const CStyleSource::Event& e, int64_t tick, IPreviewOutput& out, const PreviewReports& reports);
    std::string PositionText(int64_t tick) const;

    std::shared_ptr<const CStyleSource> style_;  // kept alive while it plays
    int tpq_;
    int bpm_;
    int64_t startMs_ = 0;
    int64_t lastTick_ = -1;
    int64_t lastPositionTick_ = -kPositionStep;
    std::vector<std::size_t> next_;  // per track: its next event
    std::vector<bool> ended_;
    int64_t endTick_ = -1;           // when every track has ended: the tick the preview stops at
    std::array<Slot, kNoteSlots> slots_{};
    // Bar counting for the position: bars counted up to barTick_, the meter since.
    int64_t barTick_ = 0;
    int64_t bars_ = 0;
    int beats_ = 4;
    int unit_ = 4;
};

// The output device the preview plays on, opened on demand: device -1 is the
// default output (the built-in synthesizer), device numbers as the port layer
// counts them. After opening, XG System On is sent.
class CPreviewDevice final : public IPreviewOutput {
public:
    CPreviewDevice();
    ~CPreviewDevice() override;

    int Device() const { return device_; }
    // Takes effect at the next Open (the device in use is closed).
    void SetDevice(int device);
    bool Open();
    bool IsOpen() const { return stream_ != nullptr; }
    void Close();

    void SendShort(uint32_t message) override;
    void SendLong(const uint8_t* bytes, size_t length) override;

private:
    int device_ = -1;
    std::unique_ptr<qk::midi::OutputStream> stream_;
    std::mutex mutex_;
};

// Plays one style at a time on its own thread.
//
// Owner: the window that starts previews. Threads: Play, Stop and IsPlaying are
// called from one thread (the user interface); the reports and `ended` run on
// the player's thread, and must only post. The player holds the style it plays
// (a shared copy), so the list may drop it meanwhile.
class CPreviewPlayer {
public:
    using Clock = std::function<int64_t()>;  // milliseconds, never going back

    // `ended` is called on the player's thread when a preview comes to its own
    // end (not after Stop).
    CPreviewPlayer(PreviewReports reports, std::function<void()> ended, Clock clock = SteadyMilliseconds,
                   std::chrono::milliseconds period = std::chrono::milliseconds(10));
    ~CPreviewPlayer();
    CPreviewPlayer(const CPreviewPlayer&) = delete;
    CPreviewPlayer& operator=(const CPreviewPlayer&) = delete;

    // Stops any preview, then plays `style` on `out` (which must outlive the
    // preview). False for a style that is not loaded.
    bool Play(std::shared_ptr<const CStyleSource> style, IPreviewOutput& out);
    // Stops the preview and waits until its notes are silenced.
    void Stop();
    bool IsPlaying() const { return playing_.load(); }

    static int64_t SteadyMilliseconds();

private:
    void Run(std::shared_ptr<const CStyleSource> style, IPreviewOutput* out);

    PreviewReports reports_;
    std::function<void()> ended_;
    Clock clock_;
    std::chrono::milliseconds period_;
    std::thread thread_;
    std::mutex mutex_;
    std::condition_variable wake_;
    bool stop_ = false;
    std::atomic<bool> playing_{false};
};
