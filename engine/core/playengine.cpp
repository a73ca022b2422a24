#include "engine/core/playengine.h"

#include "model/midifile.h"
#include "engine/core/midiwriter.h"

#include <algorithm>
#include <chrono>
#include <limits>

// --- the engine lock -----------------------------------------------------------

// Every entry point holds a Guard, also the queries. Releasing it does no
// work: a pump refused meanwhile is run by the pump thread.
CPlayEngine::Guard::Guard(const CPlayEngine& engine) : engine_(const_cast<CPlayEngine&>(engine)) {
    engine_.mx_.lock();
    ++engine_.lockDepth_;
}

CPlayEngine::Guard::~Guard() {
    --engine_.lockDepth_;
    engine_.mx_.unlock();
}

// --- construction ----------------------------------------------------------------

CPlayEngine::CPlayEngine(IEngineNotifier* notifier) : notifier_(notifier) {
    for (auto& l : levels_) l.store(0);
    for (auto& m : trackMap_) m.store(0);
    // The pump thread starts with the first run (or the first pump refused
    // the lock): an engine that only renders files never needs it.
}

CPlayEngine::~CPlayEngine() {
    // Pumps from here on run where the buffers come back, or not at all: the
    // streams stop below.
    StopPumpThread();
    // The input's pass-through uses the ports: it goes first.
    recorder_.Open(false);
    std::vector<std::unique_ptr<CMidiOutPort>> ports;
    {
        Guard g(*this);
        // The songs may be gone already: stop without locating or recording.
        if (CPlayData* play = playing_.load()) StopLocked(play, false);
        if (accompaniment_) accompaniment_->SetOutput(nullptr);
        ports = std::move(ports_);
        ports_.clear();
    }
    // The ports close outside the lock: closing waits for a buffer callback
    // that may be running, and that callback may be trying the lock.
    ports.clear();
    plays_.clear();
}

void CPlayEngine::SetNotifier(IEngineNotifier* notifier) {
    Guard g(*this);
    notifier_ = notifier;
}

bool CPlayEngine::SetAccompaniment(IAccompaniment* accompaniment) {
    Guard g(*this);
    if (playing_.load()) return false;
    if (accompaniment_ && accompaniment_ != accompaniment && accompaniment_ != &ownAccompaniment_)
        accompaniment_->SetOutput(nullptr);
    accompaniment_ = accompaniment;
    if (accompaniment_) accompaniment_->SetOutput(&accompOut_);
    return true;
}

bool CPlayEngine::UseOwnStylePlayers() { return SetAccompaniment(&ownAccompaniment_); }

void CPlayEngine::OwnRecorderHooks::Stop(CMidiFile& song, int32_t stopTick, int32_t leadTicks, int32_t startTick,
                                         const std::vector<PlayJump>& jumps, bool merge) {
    RecordStop stop;
    stop.stopTick = stopTick;
    stop.leadTicks = leadTicks;
    for (const PlayJump& j : jumps) stop.jumps.push_back(RecordJump{startTick + j.queueTick, j.songTick});
    if (merge) recorder_.Stop(song, stop);
    else recorder_.EndTake(stop);
}

void CPlayEngine::SetRecorder(IRecorderHooks* recorder) {
    Guard g(*this);
    recorderHooks_ = recorder;
}

void CPlayEngine::Notify(const qk::Message& message) {
    if (notifier_) notifier_->PostMessage(message);
}

// --- ports -------------------------------------------------------------------------

bool CPlayEngine::SetOutputDevices(const std::vector<int>& devices) {
    std::vector<std::unique_ptr<CMidiOutPort>> old;
    {
        Guard g(*this);
        if (playing_.load()) return false;
        recorder_.Open(false);
        old = std::move(ports_);
        ports_.clear();
        CPlayData* current = plays_.empty() ? nullptr : plays_.back().get();
        for (std::size_t i = 0; i < devices.size() && i < kMaxPorts; ++i) {
            ports_.push_back(std::make_unique<CMidiOutPort>(devices[i], this));
            ports_.back()->SetPlayData(current);
        }
    }
    old.clear();  // outside the lock, see the destructor
    return true;
}

std::vector<int> CPlayEngine::GetOutputDevices() const {
    Guard g(*this);
    std::vector<int> out;
    for (const auto& p : ports_) out.push_back(p->GetDevice());
    return out;
}

int CPlayEngine::GetPortCount() const {
    Guard g(*this);
    return static_cast<int>(ports_.size());
}

CMidiOutPort* CPlayEngine::GetPort(int index) const {
    Guard g(*this);
    return index >= 0 && index < static_cast<int>(ports_.size()) ? ports_[static_cast<std::size_t>(index)].get()
                                                                  : nullptr;
}

bool CPlayEngine::OpenPorts(bool open) {
    Guard g(*this);
    bool all = true;
    for (auto& p : ports_) all = p->Open(open) && all;
    return all;
}

bool CPlayEngine::OpenDevices(bool open) {
    Guard g(*this);
    bool all = true;
    if (!open) all = recorder_.Open(false);
    for (auto& p : ports_) all = p->Open(open) && all;
    if (open) all = recorder_.Open(true) && all;
    return all;
}

CMidiOutPort* CPlayEngine::GetRoutedPort(int entry) {
    if (ports_.empty()) return nullptr;
    int port = entry >= 0 && entry < kRoutingEntries ? trackMap_[static_cast<std::size_t>(entry)].load() : 0;
    if (port < 0 || port >= static_cast<int>(ports_.size())) port = 0;
    return ports_[static_cast<std::size_t>(port)].get();
}

// --- settings -------------------------------------------------------------------

void CPlayEngine::SetTrackMap(int entry, int port) {
    Guard g(*this);
    if (entry >= 0 && entry < kRoutingEntries) trackMap_[static_cast<std::size_t>(entry)].store(port);
}

int CPlayEngine::GetTrackMap(int entry) const {
    Guard g(*this);
    return entry >= 0 && entry < kRoutingEntries ? trackMap_[static_cast<std::size_t>(entry)].load() : 0;
}

void CPlayEngine::SetMelodyMute(int track, bool mute) {
    Guard g(*this);
    if (track < 1 || track > kRoutingEntries) return;
    if (melodyMute_[static_cast<std::size_t>(track - 1)] == mute) return;
    melodyMute_[static_cast<std::size_t>(track - 1)] = mute;
    if (CPlayData* play = playing_.load()) play->ResyncAudibility();
}

bool CPlayEngine::GetMelodyMute(int track) const {
    Guard g(*this);
    return track >= 1 && track <= kRoutingEntries && melodyMute_[static_cast<std::size_t>(track - 1)];
}

void CPlayEngine::SetMetronome(bool on) {
    Guard g(*this);
    metronome_ = on;
}

bool CPlayEngine::GetMetronome() const {
    Guard g(*this);
    return metronome_;
}

void CPlayEngine::SetMetronomeVelocities(int firstBeat, int otherBeats) {
    Guard g(*this);
    clickVelocity_ = {std::clamp(firstBeat, 0, 127), std::clamp(otherBeats, 0, 127)};
}

int CPlayEngine::GetMetronomeVelocity(int which) const {
    Guard g(*this);
    return clickVelocity_[which == 0 ? 0 : 1];
}

// --- play data -------------------------------------------------------------------

CPlayData* CPlayEngine::CreatePlayData(CMidiFile* song) {
    if (!song) return nullptr;
    Guard g(*this);
    plays_.push_back(std::make_unique<CPlayData>(song, this));
    CPlayData* play = plays_.back().get();
    // Every port serves the newest play data (outside playback its queue tick
    // is never read, as nothing is queued).
    if (!playing_.load())
        for (auto& p : ports_) p->SetPlayData(play);
    return play;
}

void CPlayEngine::ReleasePlayData(CPlayData* play) {
    if (!play) return;
    Guard g(*this);
    auto it = std::find_if(plays_.begin(), plays_.end(), [&](const auto& p) { return p.get() == play; });
    if (it == plays_.end()) return;
    if (playing_.load() == play) StopLocked(play);
    MergeKeptTakeLocked();
    // A take kept for a song that goes away without being merged is dropped.
    if (keptTake_ == play) keptTake_ = nullptr;
    for (auto& p : ports_)
        if (p->GetPlayData() == play) p->SetPlayData(nullptr);
    plays_.erase(it);
}

bool CPlayEngine::IsPlaying() const { return playing_.load() != nullptr; }

CPlayData* CPlayEngine::GetPlaying() const { return playing_.load(); }

bool CPlayEngine::Play(CPlayData* play, bool start, uint32_t mode) {
    Guard g(*this);
    MergeKeptTakeLocked();
    if (!start) return play && StopLocked(play);
    levelQueue_.Clear();
    if (playing_.load()) return false;
    if (ports_.empty()) {
        Notify(qk::Message(engine_msg::kNoMidiOut));
        return false;
    }
    if (!play || !play->GetSong()) return false;
    return StartRunLocked(play, mode);
}

void CPlayEngine::StopStreamsLocked() {
    for (auto& p : ports_) p->StopStream();
}

bool CPlayEngine::StartRunLocked(CPlayData* play, uint32_t mode) {
    // Here, on the thread that starts playback, rather than on a driver's
    // thread that returns a buffer.
    StartPumpThread();
    if (accompaniment_) {
        accompaniment_->ResetAppliedState();
        accompaniment_->SetPlaying(true);
    }
    run_ = RunState{};
    runThread_ = std::this_thread::get_id();
    playing_.store(play);
    for (auto& p : ports_) p->SetPlayData(play);

    // The streams start first, so that everything the play data sends while it
    // prepares is queued behind the start lead, at its queue tick.
    const int division = play->GetSong()->GetTicksPerQuarter() ? play->GetSong()->GetTicksPerQuarter() : 120;
    bool ok = true;
    for (auto& p : ports_) ok = p->StartStream(division) && ok;
    if (ok) {
        for (auto& p : ports_) p->SetLead(kStartLead);
        ok = play->Start(true, mode);
    }
    if (!ok) {
        // Play is refused: a port whose device cannot be opened says why.
        for (auto& p : ports_)
            if (!p->IsOpen())
                if (const qk::Message why = p->OpenFailure()) {
                    Notify(why);
                    break;
                }
        StopStreamsLocked();
        play->Start(false, mode);
        if (accompaniment_) {
            accompaniment_->StopNotes();
            accompaniment_->SetPlaying(false);
        }
        playing_.store(nullptr);
        return false;
    }
    PumpLocked(true);
    return true;
}

bool CPlayEngine::StopLocked(CPlayData* play, bool withSong) {
    if (!play || playing_.load() != play || ports_.empty()) return false;
    stopping_ = true;
    // The audible position, not the pump's look-ahead.
    const int32_t position = ports_[0]->Position();
    const int32_t lead = ports_[0]->GetLead();
    const int32_t stopTick = std::min(play->MapQueueTick(position), play->GetSongEndTick());
    StopStreamsLocked();
    playing_.store(nullptr);
    play->Start(false, 0);
    if (accompaniment_) {
        accompaniment_->StopNotes();
        accompaniment_->SetPlaying(false);
    }
    if (!withSong) {
        stopping_ = false;
        return true;
    }
    PlayCurrentInfo info;
    play->FillPosition(stopTick, info);
    play->SetCurrentInfo(info);
    if (recorderHooks_ && play->GetSong()) {
        // The take goes into the song on the thread that edits it; a stop on
        // another thread keeps it for that thread's next call.
        const bool here = std::this_thread::get_id() == runThread_;
        recorderHooks_->Stop(*play->GetSong(), stopTick, lead + 1, play->GetStartTick(), play->GetJumps(), here);
        if (!here) keptTake_ = play;
    }
    stopping_ = false;
    return true;
}

bool CPlayEngine::SetCurrentInfo(CPlayData* play, PlayCurrentInfo* info) {
    if (!play || !info) return false;
    Guard g(*this);
    MergeKeptTakeLocked();
    if (playing_.load() != play) return play->SetCurrentInfo(*info);

    // Playing: the streams stop and start again from the new position, so that
    // the jump is heard at once and the queue ticks start again from 0.
    const uint32_t mode = play->GetStyleMode() ? 1 : 0;
    if (recorderHooks_ && recorderHooks_->IsTaking() && play->GetSong()) {
        const int32_t position = ports_[0]->Position();
        const int32_t stopTick = std::min(play->MapQueueTick(position), play->GetSongEndTick());
        recorderHooks_->Stop(*play->GetSong(), stopTick, ports_[0]->GetLead() + 1, play->GetStartTick(), play->GetJumps(),
                             true);
    }
    StopStreamsLocked();
    play->Start(false, mode);
    if (accompaniment_) accompaniment_->StopNotes();
    playing_.store(nullptr);
    if (!play->SetCurrentInfo(*info)) {
        if (accompaniment_) accompaniment_->SetPlaying(false);
        return false;
    }
    levelQueue_.Clear();
    return StartRunLocked(play, mode);
}

bool CPlayEngine::GetCurrentInfo(CPlayData* play, PlayCurrentInfo* info) {
    if (!play || !info) return false;
    Guard g(*this);
    MergeKeptTakeLocked();
    if (playing_.load() == play && !ports_.empty()) {
        CatchUpEditsLocked(*play);
        const int32_t position = ports_[0]->Position();
        // A message queued at tick q sounds when the position reaches q + 1.
        levelQueue_.DrainUpTo(position - 1, levels_);
        int32_t tick = play->MapQueueTick(position);
        const bool ended = tick >= play->GetSongEndTick();
        tick = std::min(tick, play->GetSongEndTick());
        play->FillPosition(tick, *info);
        return !ended;
    }
    *info = play->GetPosition();
    if (info->measure < 0) info->measure = info->beat = info->tickInBeat = 0;
    return false;
}

void CPlayEngine::SetSolo(CPlayData* play, int track) {
    if (!play) return;
    Guard g(*this);
    play->SetSolo(track);
}

void CPlayEngine::SongChanged(CPlayData* play) {
    if (!play) return;
    Guard g(*this);
    if (playing_.load() == play) play->SongChanged();
}

void CPlayEngine::MergeKeptTakeLocked() {
    if (!keptTake_ || std::this_thread::get_id() != runThread_) return;
    CPlayData* play = keptTake_;
    keptTake_ = nullptr;
    if (recorderHooks_ && play->GetSong()) recorderHooks_->MergeFinishedTake(*play->GetSong());
}

void CPlayEngine::CatchUpEditsLocked(CPlayData& play) {
    // Only on the user-interface thread, which is the one that edits songs:
    // the pump thread never reads the song itself.
    if (play.EditedSinceSnapshot()) play.SongChanged();
}

// --- rendering ---------------------------------------------------------------------

bool CPlayEngine::SaveAsMidi(CPlayData* play, const std::filesystem::path& path, std::string* error) {
    std::string message;
    auto fail = [&](std::string text) {
        if (error) *error = std::move(text);
        return false;
    };
    if (!play || !play->GetSong()) return fail("There is no song to save.");
    std::vector<uint8_t> bytes;
    {
        Guard g(*this);
        MergeKeptTakeLocked();
        if (playing_.load()) return fail("The song cannot be saved while it plays.");
        CMidiFile& song = *play->GetSong();
        CMidiFileWriter writer(song.GetTicksPerQuarter());
        const PlayCurrentInfo saved = play->GetPosition();

        writer_ = &writer;
        rendering_ = play;
        if (accompaniment_) {
            accompaniment_->ResetAppliedState();
            accompaniment_->SetPlaying(true);
        }
        PlayCurrentInfo origin{};
        play->SetCurrentInfo(origin);
        if (play->Start(true, 1)) {
            writer.SetTitle(play->Snapshot().TitleParts());
            // Bounded: the run ends at the song end, and bad marks stop jumping
            // after a bounded number of jumps.
            while (!play->AtEnd()) play->StepToNext();
            play->Start(false, 1);
            if (accompaniment_) accompaniment_->StopNotes();
            writer.Finish(play->GetQueueTick());
        }
        if (accompaniment_) accompaniment_->SetPlaying(false);
        writer_ = nullptr;
        rendering_ = nullptr;
        PlayCurrentInfo back = saved;
        play->SetCurrentInfo(back);
        bytes = writer.Build();
    }
    if (!CMidiFileWriter::WriteFileReplacing(path, bytes, message)) return fail(message);
    return true;
}

// --- levels ------------------------------------------------------------------------

int CPlayEngine::GetMidiVolume(int channel) {
    if (channel < 0 || channel > 15) return 0;
    return levels_[static_cast<std::size_t>(channel)].exchange(0);
}

void CPlayEngine::RaiseChannelLevel(int channel, int velocity) {
    if (channel < 0 || channel > 15) return;
    std::atomic<int>& level = levels_[static_cast<std::size_t>(channel)];
    int current = level.load();
    while (velocity > current && !level.compare_exchange_weak(current, velocity)) {
    }
}

void CPlayEngine::ClearChannelLevels() {
    for (auto& l : levels_) l.store(0);
}

// --- IMidiPortHost -----------------------------------------------------------------

void CPlayEngine::BufferPump(CMidiOutPort&) {
    pendingPumps_.fetch_add(1);
    if (!TryRunPendingPumps()) WakePumpThread();
}

bool CPlayEngine::TryRunPendingPumps() {
    for (;;) {
        std::unique_lock lock(mx_, std::try_to_lock);
        // Someone else holds the lock: the pump thread runs the pump once it is free.
        if (!lock.owns_lock()) return false;
        // The lock or the pump itself is on this thread further up: not entered again.
        if (pumping_ || lockDepth_ > 0) return false;
        RunPendingPumpsLocked();
        lock.unlock();
        if (pendingPumps_.load() == 0) return true;
    }
}

void CPlayEngine::RunPendingPumpsLocked() {
    const int n = pendingPumps_.exchange(0);
    pumping_ = true;
    for (int i = 0; i < n; ++i) PumpLocked(false);
    pumping_ = false;
    if (n > 0) {
        std::lock_guard wake(pumpWakeMx_);
        pumpsDone_.notify_all();
    }
}

void CPlayEngine::StartPumpThread() {
    std::lock_guard wake(pumpWakeMx_);
    StartPumpThreadLocked();
}

void CPlayEngine::StartPumpThreadLocked() {
    if (!pumpQuit_ && !pumpThread_.joinable()) pumpThread_ = std::thread([this] { PumpThread(); });
}

void CPlayEngine::WakePumpThread() {
    std::lock_guard wake(pumpWakeMx_);
    StartPumpThreadLocked();
    pumpWake_.notify_one();
}

void CPlayEngine::PumpThread() {
    for (;;) {
        {
            std::unique_lock wake(pumpWakeMx_);
            pumpWake_.wait(wake, [this] { return pumpQuit_ || pendingPumps_.load() > 0; });
            if (pumpQuit_) return;
        }
        // This thread does nothing else: it may wait for the lock.
        std::lock_guard lock(mx_);
        RunPendingPumpsLocked();
    }
}

void CPlayEngine::StopPumpThread() {
    {
        std::lock_guard wake(pumpWakeMx_);
        pumpQuit_ = true;
        pumpWake_.notify_one();
    }
    if (pumpThread_.joinable()) pumpThread_.join();
}

void CPlayEngine::WaitForPumps() {
    std::unique_lock wake(pumpWakeMx_);
    while (pendingPumps_.load() > 0 && !pumpQuit_) {
        StartPumpThreadLocked();
        pumpWake_.notify_one();
        pumpsDone_.wait_for(wake, std::chrono::milliseconds(1));
    }
    wake.unlock();
    // A pump that took the count may still be stepping: it holds the lock.
    std::lock_guard lock(mx_);
}

void CPlayEngine::OutputStarted() {
    if (recorderHooks_ && playing_.load()) recorderHooks_->OutputStarted();
}

void CPlayEngine::ShowMessage(const qk::Message& message) { Notify(message); }

int CPlayEngine::MaxBuffersOut() const {
    int most = 0;
    for (const auto& p : ports_) most = std::max(most, p->GetBuffersOut());
    return most;
}

int32_t CPlayEngine::LookAheadTicks(const CPlayData& play) const {
    const int64_t tpq = std::max(1, play.GetTicksPerQuarter());
    const int64_t bpm = std::max(1, play.GetPosition().tempo);
    const int64_t ticks = bpm * tpq * kLookAheadMs / 60000;
    return static_cast<int32_t>(std::clamp<int64_t>(ticks, 8, tpq * kPumpQuartersAhead));
}

void CPlayEngine::PumpLocked(bool first) {
    CPlayData* play = playing_.load();
    if (!play || stopping_ || ports_.empty()) return;
    pumpCount_.fetch_add(1);

    // Step until the queue is a little ahead of what is heard. Each buffer
    // holds about half of that, so that two are usually out: one playing, one
    // waiting. A solo, a mute or a stop is heard within the look-ahead.
    const int32_t lookAhead = LookAheadTicks(*play);
    const int32_t heard = ports_[0]->Position();
    const int32_t horizon = heard + lookAhead;
    if (first) run_.lastSent = 0;
    while (!play->AtEnd() && MaxBuffersOut() < kPumpBufferLimit && play->GetQueueTick() < horizon) {
        play->Step();
        const int32_t tick = play->GetQueueTick();
        if (tick - run_.lastSent >= lookAhead / 2) {
            for (auto& p : ports_)
                if (p->GetBuffersOut() < kPumpBufferLimit) p->Pad(tick);
            run_.lastSent = tick;
        }
    }
    const int32_t tick = play->GetQueueTick();
    if (play->AtEnd() && !run_.endReleased) {
        run_.endReleased = true;
        play->ReleaseNotes();
        for (auto& p : ports_) p->ReleaseAll();
    }
    // Ports with fewer than 2 buffers out send what they hold (marked with the
    // current tick when they hold nothing), so that the stream keeps running.
    // After the end each port sends its last buffer once and then falls quiet.
    for (std::size_t i = 0; i < ports_.size(); ++i) {
        if (ports_[i]->GetBuffersOut() >= 2) continue;
        if (run_.endReleased) {
            if (run_.endPadded[i]) continue;
            run_.endPadded[i] = true;
        }
        ports_[i]->Pad(tick);
        run_.lastSent = tick;
    }
    // No buffer out: nothing will come back to pump again. That is the end of
    // the song, or a device that takes no more buffers.
    if (!run_.endNotified && MaxBuffersOut() == 0) {
        run_.endNotified = true;
        if (notifier_) notifier_->PostSongEnded(play);
    }
}

// --- ISequencerHost -----------------------------------------------------------------

int32_t CPlayEngine::CurrentQueueTick() const {
    if (rendering_) return rendering_->GetQueueTick();
    CPlayData* play = playing_.load();
    return play ? play->GetQueueTick() : 0;
}

void CPlayEngine::SendToPort(int entry, uint8_t status, uint8_t data1, uint8_t data2) {
    CMidiOutPort* port = GetRoutedPort(entry);
    if (!port) return;
    const bool sent = port->Send(status, data1, data2);
    if (sent && (status & 0xF0) == 0x90 && data2 > 0 && playing_.load())
        levelQueue_.Push(CurrentQueueTick(), status & 0x0F, data2);
}

void CPlayEngine::SendTrackMessage(int track, uint8_t status, uint8_t data1, uint8_t data2) {
    if (writer_) {
        writer_->ChannelMessage(CurrentQueueTick(), status, data1, data2);
        return;
    }
    // Entry t - 1 routes song track t; tracks past the table use entry 0.
    SendToPort(track >= 1 && track <= kRoutingEntries ? track - 1 : 0, status, data1, data2);
}

void CPlayEngine::SendTempo(int bpm) {
    if (writer_) {
        writer_->Tempo(CurrentQueueTick(), bpm);
        return;
    }
    // During a run a port takes every tempo change: one that its buffer ring
    // refuses waits in the port and goes in as soon as the ring has room.
    for (auto& p : ports_) p->SendTempo(bpm);
}

void CPlayEngine::SendMetronome(bool firstBeat) {
    if (writer_ || !metronome_ || ports_.empty()) return;
    ports_[0]->Send(0x99, firstBeat ? CPlayData::kClickFirstBeat : CPlayData::kClickOtherBeat,
                    static_cast<uint8_t>(clickVelocity_[firstBeat ? 0 : 1]));
}

bool CPlayEngine::IsTrackMuted(int track) const {
    return track >= 1 && track <= kRoutingEntries && melodyMute_[static_cast<std::size_t>(track - 1)];
}

void CPlayEngine::RunPrepared(int32_t startTick) {
    if (!writer_ && recorderHooks_) recorderHooks_->SetStartTick(startTick);
}

void CPlayEngine::MeasureStarted(int beats, int beatUnit, int key) {
    if (writer_) writer_->MeasureSignature(CurrentQueueTick(), beats, beatUnit, key);
}

void CPlayEngine::LyricText(int channel, std::string_view text) {
    if (writer_) writer_->Lyric(CurrentQueueTick(), channel, text);
}

// --- the style players' output ---------------------------------------------------------

void CPlayEngine::StyleOutput::Send(uint8_t status, uint8_t data1, uint8_t data2) {
    if (engine_.writer_) {
        engine_.writer_->ChannelMessage(engine_.CurrentQueueTick(), status, data1, data2);
        return;
    }
    // Channel index c goes through track-to-port entry c.
    engine_.SendToPort(status & 0x0F, status, data1, data2);
}

void CPlayEngine::StyleOutput::SendSysEx(const uint8_t* bytes, size_t length) {
    if (engine_.writer_) return;  // a file holds channel messages only
    for (auto& p : engine_.ports_) p->SendLong(bytes, length);
}

void CPlayEngine::StyleOutput::SetLead(int perMille) {
    if (engine_.writer_) return;
    for (auto& p : engine_.ports_) p->SetLead(perMille);
}
