// The engine context: what playback needs around the play data.
//
// CPlayEngine owns the output ports, the style players, the input recorder
// and the play data it creates, and holds the track-to-port routing table,
// the melody mutes, the metronome, the playing play data, the channel levels
// with their level queues, and the MIDI file writer while a song is rendered.
// The engine's application object owns one CPlayEngine; the engine's exports
// wrap its functions. Tests may put other style players (IAccompaniment) or
// recorder hooks (IRecorderHooks) in place of the engine's own.
//
// Threads:
// - The user-interface thread calls the functions below. Each takes the engine
//   lock (one recursive mutex) for as long as it runs.
// - Output ports return their buffers on the engine thread (or, with a virtual
//   clock, on the thread that moves the clock); each return runs the buffer
//   pump there, which only try-locks the engine lock. A pump that cannot get it
//   is remembered and handed to the engine's pump thread, which runs it as soon
//   as the lock is free, so that no refill is lost and the stream never stalls.
//   Queries (the play position, the levels, ...) never pump on the caller's
//   thread, however often the user interface polls them. The position query
//   alone may re-take the run's copy of the song (after a committed edit):
//   the song is only read on the thread that edits it.
// - Nothing waits for a buffer to come back while holding the lock (ports stop
//   at once), and nothing shows a message: messages and the end of a song go
//   to the user-interface thread through IEngineNotifier.
//
// The pump keeps the queued music about half a second (at the tempo in force)
// ahead of what is heard, in buffers of about half that, with at most four
// buffers out per port. So a solo or a mute is heard within that time, and
// setting the position while playing restarts the streams at once from there.
#pragma once

#include "engine/core/accompaniment.h"
#include "engine/core/levelqueue.h"
#include "engine/core/midioutport.h"
#include "engine/core/midirecorder.h"
#include "engine/core/playdata.h"
#include "engine/core/styleplayer.h"

#include <array>
#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

class CMidiFile;
class CMidiFileWriter;

// What the engine tells the user-interface thread. Implementations post the
// notice to that thread and return at once; they never call into the engine.
class IEngineNotifier {
public:
    virtual ~IEngineNotifier() = default;
    // A message for a message box (engine_msg::kNoMidiOut, ...).
    virtual void PostMessage(const qk::Message& message) = 0;
    // The song that `play` plays has been played to its end (or its output can
    // go no further): the user-interface thread stops it. The play data may be
    // released before the notice arrives; compare with GetPlaying() first.
    virtual void PostSongEnded(CPlayData* play) = 0;
};

// The input recorder as playback drives it.
class IRecorderHooks {
public:
    virtual ~IRecorderHooks() = default;
    // A run was prepared from this song tick.
    virtual void SetStartTick(int32_t tick) = 0;
    // The first buffer of a run went out (any thread; must not block).
    virtual void OutputStarted() = 0;
    // A take runs.
    virtual bool IsTaking() const = 0;
    // Playback stopped at song tick `stopTick` (the audible position).
    // `leadTicks`: stream ticks between the start of output and the sounding
    // of the run's start tick. `jumps`: the run's jumps in queue ticks (ticks
    // stepped since `startTick`). Called with the engine lock held and no pump
    // running. With `merge` (on the thread that edits the song) the recorder
    // merges its take into the song now; without, it ends the take and keeps
    // it for MergeFinishedTake.
    virtual void Stop(CMidiFile& song, int32_t stopTick, int32_t leadTicks, int32_t startTick,
                      const std::vector<PlayJump>& jumps, bool merge) = 0;
    // Merges a take that a stop kept (on the thread that edits the song).
    virtual void MergeFinishedTake(CMidiFile& song) {}
};

class CPlayEngine : public IMidiPortHost, public IMidiInRecorderHost, public ISequencerHost {
public:
    static constexpr int kMaxPorts = 10;
    static constexpr int kRoutingEntries = 16;
    static constexpr int kDefaultClickVelocity = 80;
    // The pump keeps at most this many buffers out per port, and steps ahead
    // of what is heard by this much music (at the tempo in force), at most
    // this many quarter notes.
    static constexpr int kPumpBufferLimit = 4;
    static constexpr int kLookAheadMs = 500;
    static constexpr int kPumpQuartersAhead = 20;
    // Start lead in thousandths of a fifth of a quarter (ticks per quarter x
    // 100 / 500).
    static constexpr int kStartLead = 100;

    explicit CPlayEngine(IEngineNotifier* notifier = nullptr);
    ~CPlayEngine() override;
    CPlayEngine(const CPlayEngine&) = delete;
    CPlayEngine& operator=(const CPlayEngine&) = delete;

    void SetNotifier(IEngineNotifier* notifier);

    // The engine's own style players (loading styles, mutes, previews) and
    // input recorder (device, arming, record track).
    CStylePlayers& GetStylePlayers() { return players_; }
    CMidiInRecorder& GetRecorder() { return recorder_; }
    // Other style players in place of the engine's own; the engine becomes
    // their output. Null: no accompaniment. Refused while playing.
    bool SetAccompaniment(IAccompaniment* accompaniment);
    // Back to the engine's own style players.
    bool UseOwnStylePlayers();
    IAccompaniment* GetAccompaniment() const { return accompaniment_; }
    // Other recorder hooks in place of the engine's own recorder (null: none).
    void SetRecorder(IRecorderHooks* recorder);
    // The output the style players send through.
    IStyleOutput& AccompOutput() { return accompOut_; }

    // --- output ports ------------------------------------------------------------
    // Replaces the ports by one port per device (at most 10, in order); the new
    // ports are not opened, and the MIDI input is closed (its pass-through
    // uses the ports). Refused while playing.
    bool SetOutputDevices(const std::vector<int>& devices);
    std::vector<int> GetOutputDevices() const;
    int GetPortCount() const;
    CMidiOutPort* GetPort(int index) const;
    // Opens or closes every port's stream. Returns whether all are as asked.
    bool OpenPorts(bool open);
    // The ports and the MIDI input together (the engine's devices).
    bool OpenDevices(bool open);
    // The port of a track-to-port entry (0-15): the entry's port, port 0 when
    // the entry names no port; null without ports. Any thread; takes no lock.
    CMidiOutPort* GetRoutedPort(int entry) override;

    // --- settings --------------------------------------------------------------
    // Track-to-port entry e routes song track e + 1 and accompaniment channel e.
    void SetTrackMap(int entry, int port);
    int GetTrackMap(int entry) const;
    // Melody mute of song track 1-16. Changed during playback, the track's
    // sounding notes are turned off (or sound again) at once.
    void SetMelodyMute(int track, bool mute);
    bool GetMelodyMute(int track) const;
    void SetMetronome(bool on);
    bool GetMetronome() const;
    // Click velocities on beat 1 and on the other beats (0-127).
    void SetMetronomeVelocities(int firstBeat, int otherBeats);
    int GetMetronomeVelocity(int which) const;

    // --- play data -------------------------------------------------------------
    // A new play data for a song (not owned), at tick 0 and 120 BPM; every port
    // serves it from now on. Null for a null song.
    CPlayData* CreatePlayData(CMidiFile* song);
    // Releases a play data of this engine; one that plays is stopped first.
    // Null is ignored.
    void ReleasePlayData(CPlayData* play);

    // Starts (start) or stops playback of a play data. Start fails when
    // something plays already, without ports ("There is no MIDI_OUT device!"
    // goes to the user-interface thread) or when a port cannot start its
    // stream. Stop fails when this play data does not play. `mode`: the song's
    // accompaniment drives the style players.
    bool Play(CPlayData* play, bool start, uint32_t mode);
    bool IsPlaying() const;
    CPlayData* GetPlaying() const;

    // Locates to the measure, beat and tick of `info` and writes back the
    // absolute tick and the tempo there. While the play data plays, playback
    // goes on from there at once (a take being recorded ends first).
    bool SetCurrentInfo(CPlayData* play, PlayCurrentInfo* info);
    // While the play data plays: the audible position (tempo field untouched),
    // the channel levels brought up to it, and 1; song edits committed since
    // the run copied the song are handed to it first (the user interface polls
    // the position while a song plays, on the thread that edits the song, so
    // an edit is heard on the next pass without a call of its own); 0 once the song has been
    // played to its end. Stopped: the sequencer's position, all five fields,
    // and 0.
    bool GetCurrentInfo(CPlayData* play, PlayCurrentInfo* info);
    // The solo track (-1 none).
    void SetSolo(CPlayData* play, int track);
    // The song of a playing play data was edited: playback goes on with the
    // edits from the current position.
    void SongChanged(CPlayData* play);

    // Renders the song with its accompaniment and lyrics to a Standard MIDI
    // File. Refused while anything plays. Writes a temporary file and renames
    // it; on failure an existing file stays as it was and `error` says why.
    bool SaveAsMidi(CPlayData* play, const std::filesystem::path& path, std::string* error = nullptr);

    // --- levels ----------------------------------------------------------------
    // A channel's level; it is reset to 0 by the read.
    int GetMidiVolume(int channel);
    // The level rises to the velocity when that is higher (MIDI input; any
    // thread).
    void RaiseChannelLevel(int channel, int velocity) override;

    // --- IMidiPortHost ---------------------------------------------------------
    void BufferPump(CMidiOutPort& port) override;
    void OutputStarted() override;
    void ClearChannelLevels() override;
    void ShowMessage(const qk::Message& message) override;  // also the recorder's

    // --- IMidiInRecorderHost: GetRoutedPort, RaiseChannelLevel, ShowMessage ---

    // --- ISequencerHost (the play data's side) ---------------------------------
    void SendTrackMessage(int track, uint8_t status, uint8_t data1, uint8_t data2) override;
    void SendTempo(int bpm) override;
    void SendMetronome(bool firstBeat) override;
    bool IsTrackMuted(int track) const override;
    bool IsRendering() const override { return writer_ != nullptr; }
    IAccompaniment* Accompaniment() override { return accompaniment_; }
    void RunPrepared(int32_t startTick) override;
    void MeasureStarted(int beats, int beatUnit, int key) override;
    void LyricText(int channel, std::string_view text) override;

    // The number of pump runs that stepped (for tests).
    int GetPumpCount() const { return pumpCount_.load(); }
    // Waits until no pump is pending (for tests that move a virtual clock and
    // then look at what was sent). Never call it holding the engine lock.
    void WaitForPumps();

    // Runs `f` under the engine lock (what the engine's application object does
    // with the style players and the ports goes through here).
    template <class F>
    decltype(auto) Locked(F&& f) {
        Guard g(*this);
        return f();
    }

private:
    // Holds the engine lock (the depth tells a pump that the lock is held
    // further up its own thread).
    class Guard {
    public:
        explicit Guard(const CPlayEngine& engine);
        ~Guard();
        Guard(const Guard&) = delete;
        Guard& operator=(const Guard&) = delete;

    private:
        CPlayEngine& engine_;
    };

    // The engine's recorder behind the hooks.
    class OwnRecorderHooks : public IRecorderHooks {
    public:
        explicit OwnRecorderHooks(CMidiInRecorder& recorder) : recorder_(recorder) {}
        void SetStartTick(int32_t tick) override { recorder_.SetStartTick(tick); }
        void OutputStarted() override { recorder_.OutputStarted(); }
        bool IsTaking() const override { return recorder_.IsTaking(); }
        void Stop(CMidiFile& song, int32_t stopTick, int32_t leadTicks, int32_t startTick,
                  const std::vector<PlayJump>& jumps, bool merge) override;
        void MergeFinishedTake(CMidiFile& song) override { recorder_.MergeFinished(song); }

    private:
        CMidiInRecorder& recorder_;
    };

    class StyleOutput : public IStyleOutput {
    public:
        explicit StyleOutput(CPlayEngine& engine) : engine_(engine) {}
        void Send(uint8_t status, uint8_t data1, uint8_t data2) override;
        void SendSysEx(const uint8_t* bytes, size_t length) override;
        void SetLead(int perMille) override;

    private:
        CPlayEngine& engine_;
    };

    struct RunState {
        bool endReleased = false;
        bool endNotified = false;
        std::array<bool, kMaxPorts> endPadded{};
        int32_t lastSent = 0;  // queue tick at which the buffers were last sent
    };

    // Runs the pending pumps here when the lock is free and not held further up
    // this thread; false when they are left to the pump thread.
    bool TryRunPendingPumps();
    void RunPendingPumpsLocked();
    void PumpThread();
    // Starts the pump thread unless it runs or the engine is going away
    // (Locked: with pumpWakeMx_ held).
    void StartPumpThread();
    void StartPumpThreadLocked();
    void WakePumpThread();
    void StopPumpThread();
    void PumpLocked(bool first);
    int32_t LookAheadTicks(const CPlayData& play) const;
    bool StartRunLocked(CPlayData* play, uint32_t mode);
    // Stops playback; `withSong`: the play data is located to the stop position
    // and the recorder merges its take.
    bool StopLocked(CPlayData* play, bool withSong = true);
    void StopStreamsLocked();
    // Merges the take that a stop on another thread kept, once back on the
    // thread that started the run (the user-interface thread).
    void MergeKeptTakeLocked();
    // Hands the song's committed edits to the playing run (see GetCurrentInfo).
    void CatchUpEditsLocked(CPlayData& play);
    int MaxBuffersOut() const;
    int32_t CurrentQueueTick() const;
    void Notify(const qk::Message& message);
    void SendToPort(int entry, uint8_t status, uint8_t data1, uint8_t data2);

    mutable std::recursive_mutex mx_;
    mutable int lockDepth_ = 0;
    bool pumping_ = false;
    std::atomic<int> pendingPumps_{0};
    std::atomic<int> pumpCount_{0};
    // The pump thread: it sleeps until a pump was refused the lock. It starts
    // with the first run or the first refused pump.
    std::mutex pumpWakeMx_;
    std::condition_variable pumpWake_;
    std::condition_variable pumpsDone_;
    bool pumpQuit_ = false;
    std::thread pumpThread_;

    IEngineNotifier* notifier_ = nullptr;
    StyleOutput accompOut_{*this};
    CStylePlayers players_{&accompOut_};
    CStylePlayersAccompaniment ownAccompaniment_{players_};
    IAccompaniment* accompaniment_ = &ownAccompaniment_;
    CMidiInRecorder recorder_{this};
    OwnRecorderHooks ownRecorderHooks_{recorder_};
    IRecorderHooks* recorderHooks_ = &ownRecorderHooks_;

    std::vector<std::unique_ptr<CMidiOutPort>> ports_;
    std::array<std::atomic<int>, kRoutingEntries> trackMap_{};
    std::array<bool, kRoutingEntries> melodyMute_{};
    bool metronome_ = false;
    std::array<int, 2> clickVelocity_{kDefaultClickVelocity, kDefaultClickVelocity};

    std::vector<std::unique_ptr<CPlayData>> plays_;
    std::atomic<CPlayData*> playing_{nullptr};
    bool stopping_ = false;
    RunState run_;
    // The thread that started the last run: the user-interface thread, the one
    // that edits songs. A stop on another thread (the driver closed from a
    // thread of the program's own) keeps its take for this thread to merge.
    std::thread::id runThread_;
    CPlayData* keptTake_ = nullptr;  // the play data whose song the kept take goes into

    CMidiFileWriter* writer_ = nullptr;
    CPlayData* rendering_ = nullptr;

    CLevelQueue levelQueue_;
    std::array<std::atomic<int>, 16> levels_{};
};
