// MIDI output ports: one output device driven as a timed stream.
//
// During playback every message that the sequencer or the style player sends
// is stamped with the current queue tick (the ticks the play data has stepped
// since its run started) and written into the port's five stream buffers,
// which the stream plays at the song's tempo. Outside playback messages go out
// at once. The port remembers each channel's program and the notes it has
// sounded, so that it can release them and repeat the programs when a stream
// starts.
//
// Threads: buffers come back on the engine thread, which runs the buffer pump;
// the user-interface thread opens, starts and stops; MIDI input may send from
// its own thread. One mutex per port guards its state and is never held while
// the port calls out to the engine.
#pragma once

#include "engine/core/enginemessages.h"
#include "platform/midi/midistream.h"

#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>

class CMidiOutPort;

// What a port needs from the play data it serves (the sequencer's play data
// implements it): the current queue tick.
class IMidiPortPlayData {
public:
    virtual ~IMidiPortPlayData() = default;
    // Ticks stepped since the run started (stream tick - start tick); only grows
    // during a run, also across repeat jumps. Safe to call from any thread.
    virtual int32_t GetQueueTick() const = 0;
};

// What a port needs from the engine (the engine's application object
// implements it).
class IMidiPortHost {
public:
    virtual ~IMidiPortHost() = default;
    // A stream buffer came back while the port is playing: the buffer pump in its
    // callback form. Runs on the engine thread; the pump try-locks the engine
    // mutex and returns at once when it cannot take it.
    virtual void BufferPump(CMidiOutPort& port) = 0;
    // The first buffer of a run has gone out: the input recorder starts its take.
    virtual void OutputStarted() = 0;
    // A stream starts: the 16 channel levels are cleared.
    virtual void ClearChannelLevels() = 0;
    // A message for the user (engine_msg::kCantOpenMidiOut); the engine shows
    // it on the user-interface thread.
    virtual void ShowMessage(const qk::Message& message) = 0;
};

// The message for an output device that could not be opened: "Can't open
// MidiOut Driver" with the reason (no sound output for the built-in
// synthesizer, a device number past the machine's `deviceCount` devices, or a
// device that is there but refused) and where to choose another.
qk::Message OutputOpenFailure(int device, int deviceCount);

// SetTimeDivision's result when no stream can be opened.
inline constexpr int kErrorNoStream = 276;
// The XG System On message, sent after a device opens.
inline constexpr uint8_t kXgSystemOn[9] = {0xF0, 0x43, 0x10, 0x4C, 0x00, 0x00, 0x7E, 0x00, 0xF7};

class CMidiStreamPort {
public:
    static constexpr int kBufferCount = 5;
    static constexpr uint32_t kBufferBytes = 8192;
    // An event is not written into a buffer with fewer bytes left than this,
    // and a buffer with fewer left after an append is sent.
    static constexpr uint32_t kReserve = 40;
    // A filler is written only into a buffer holding fewer bytes than this.
    static constexpr uint32_t kFillerLimit = 8173;

    enum class State { kStopped, kPlaying };

    // `device`: the output device number; -1 is the default device (the built-in
    // synthesizer).
    CMidiStreamPort(int device, IMidiPortHost* host);
    virtual ~CMidiStreamPort();
    CMidiStreamPort(const CMidiStreamPort&) = delete;
    CMidiStreamPort& operator=(const CMidiStreamPort&) = delete;

    int GetDevice() const { return device_; }
    bool IsOpen() const;
    State GetState() const;
    int GetTimeDivision() const;
    int GetBuffersOut() const { return buffersOut_.load(); }
    // The last queued tick + 1 (lowered by the lead).
    int64_t GetLastQueuedTick() const;
    int GetLead() const;

    // Opens the device (and sends the XG System On message) or closes it. An
    // open port stays as it is. Returns whether the port is then as asked.
    bool Open(bool open);

    // 0 on success; kErrorNoStream when no stream can be opened; else the
    // stream's error.
    int SetTimeDivision(int division);

    // The stream position in ticks minus the lead, at least 0, while playing;
    // the last value read otherwise.
    int32_t Position();

    // The start lead becomes division x perMille / 500 ticks, and the last
    // queued tick is lowered by as much.
    void SetLead(int perMille);

    // With fewer than 2 buffers out: marks `tick` in the open buffer (when it
    // holds fewer than kFillerLimit bytes) and sends the buffer, so that the
    // stream keeps running and returning buffers.
    void Pad(int32_t tick);

    // True after a buffer could not be handed to the stream; until it can,
    // events are refused rather than lost silently.
    bool HasSendFailed() const;

    // Why the device could not be opened the last time it was tried ("Can't
    // open MidiOut Driver" with the reason); empty once it opened.
    qk::Message OpenFailure() const;

protected:
    // A buffer came back while the stream plays (engine thread, no lock held).
    virtual void BufferReturned() {}

    // --- everything below expects mx_ held ---
    bool QueueShortLocked(int64_t tick, uint32_t message);
    bool QueueTempoLocked(int64_t tick, uint32_t microsPerQuarter);
    // Queues one fixed-size record written by put(at, delta) (a short event or a tempo).
    template <class Put>
    bool QueueRecordLocked(int64_t tick, Put put);
    // The delta time of an event at `tick` after the last one queued; moves the last tick on.
    uint32_t AdvanceTicksLocked(int64_t tick);
    // `withF0`: the bytes lack the leading F0, which is written before them.
    bool QueueLongLocked(int64_t tick, const uint8_t* bytes, size_t length, bool withF0);
    bool SendBufferLocked();
    void StopStreamLocked();
    int SetTimeDivisionLocked(int division);
    bool OpenLocked(bool& failed);

    // Holds the port lock; on release tells the engine that output has started
    // when a buffer sent under the lock started the stream (never with the lock
    // held: the engine may call back into the port).
    class PortLock {
    public:
        explicit PortLock(CMidiStreamPort& port) : port_(port), lock_(port.mx_) {}
        ~PortLock();
        PortLock(const PortLock&) = delete;
        PortLock& operator=(const PortLock&) = delete;

    private:
        CMidiStreamPort& port_;
        std::unique_lock<std::mutex> lock_;
    };

    struct Buffer {
        qk::midi::StreamHeader header;
        uint8_t data[kBufferBytes];
    };

    mutable std::mutex mx_;
    IMidiPortHost* const host_;
    const int device_;
    std::unique_ptr<qk::midi::OutputStream> stream_;
    qk::Message openFailure_;
    State state_ = State::kStopped;
    int division_ = 0;
    std::atomic<int> buffersOut_{0};
    int current_ = 0;           // the open buffer
    int64_t lastTick_ = 0;      // last queued tick + 1
    int64_t bufferTicks_ = 0;   // ticks queued in the open buffer
    bool firstBuffer_ = true;
    bool sendFailed_ = false;
    bool startedPending_ = false;
    int lead_ = 0;
    int32_t lastPosition_ = 0;
    uintptr_t epoch_ = 1;       // buffers handed over before the last stop carry an older one
    std::unique_ptr<Buffer[]> buffers_;

private:
    void OnBufferDone(qk::midi::StreamHeader* header);
};

class CMidiOutPort : public CMidiStreamPort {
public:
    static constexpr int kNoteSlots = 100;
    static constexpr uint8_t kUnknown = 255;

    CMidiOutPort(int device, IMidiPortHost* host);
    ~CMidiOutPort() override;

    void SetPlayData(IMidiPortPlayData* play);
    IMidiPortPlayData* GetPlayData() const;
    bool IsStreaming() const;

    // Starts a run at a time division: queues the cached programs at tick 0 and
    // sounds again the first held note of every channel but channel index 9.
    bool StartStream(int division);
    // Stops the stream at once (no waiting for buffers), turns off every note
    // it sounded, and forgets the programs and notes.
    void StopStream();

    // One channel message through the program and note filter. Returns whether
    // it was sent or queued (false: filtered out or refused).
    bool Send(uint8_t status, uint8_t data1, uint8_t data2);
    // A tempo change at the current queue tick. During a run a tempo change
    // that the buffer ring refuses waits and goes in as soon as it can (it
    // counts as taken).
    bool SendTempo(int bpm);
    // A system-exclusive message (its bytes without the leading F0) at the
    // current queue tick while streaming, else at once. It (and SendRaw)
    // empties the program cache: the message may have reset the device. During a run a message
    // that the ring refuses waits like a tempo change; false only when the
    // room for waiting messages is full too.
    bool SendLong(const uint8_t* bytes, size_t length);
    // A complete message (F0 ... F7) as given: at once outside a run, queued at
    // the current tick during one (waiting like SendLong when refused).
    bool SendRaw(const uint8_t* bytes, size_t length);
    // A short message straight to the device, outside the filter and the
    // stream (MIDI input passed through, the engine's immediate messages). A
    // program change or bank select updates the program cache as Send does.
    bool SendNow(uint32_t message);
    // A note-off for every held note (channel index 9 holds none). A note-off
    // that is refused keeps its slot; during a run the release is then tried
    // again, before anything else, as soon as the ring takes events.
    void ReleaseAll();

    uint8_t GetCachedProgram(int channel) const;
    int CountHeldNotes(int channel) const;
    // True while a tempo change, a system-exclusive message or a release that
    // the buffer ring refused during the run waits to go in.
    bool HasPendingMessages() const;

protected:
    void BufferReturned() override;

private:
    struct Note {
        uint8_t pitch = kUnknown;
        uint8_t velocity = 0;
    };
    int32_t QueueTick() const;
    // --- mx_ held ---
    bool Emit(uint32_t message, int64_t tick);
    // The program cache after a program change or bank select went out.
    void NoteProgramLocked(uint32_t message);
    // Note-offs for the held notes; true when every one was taken.
    bool ReleaseHeldLocked(int64_t tick);
    bool HasPendingLocked() const;
    // Queues what waits, in order; true when nothing waits any more.
    bool FlushPendingLocked();
    // Keeps a refused system-exclusive message; false when there is no room.
    bool KeepLongLocked(int64_t tick, const uint8_t* bytes, size_t length, bool withF0);
    void ClearPendingLocked();

    std::atomic<IMidiPortPlayData*> play_{nullptr};
    bool streaming_ = false;
    uint8_t programs_[16];
    Note notes_[16][kNoteSlots];

    // A tempo change, a system-exclusive message or a release must not be lost
    // when the buffer ring refuses it during a run (all five buffers out, or a
    // buffer that the stream would not take). It waits here and goes in before
    // anything else as soon as the ring takes events again: when a buffer comes
    // back, or with the next message sent. The caller is never held up: the
    // thread that runs the buffer pump is the one that gives buffers back.
    static constexpr size_t kPendingLongCount = 16;
    static constexpr size_t kPendingLongBytes = 4096;
    struct PendingLong {
        int64_t tick = 0;
        uint32_t offset = 0;  // into pendingBytes_
        uint32_t length = 0;
        bool withF0 = false;
    };
    uint32_t pendingTempo_ = 0;  // microseconds per quarter; 0 = none
    int64_t pendingTempoTick_ = 0;
    PendingLong pendingLongs_[kPendingLongCount];
    size_t pendingLongCount_ = 0;
    uint8_t pendingBytes_[kPendingLongBytes];
    size_t pendingBytesUsed_ = 0;
    bool pendingRelease_ = false;
    int64_t pendingReleaseTick_ = 0;
};
