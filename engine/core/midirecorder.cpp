#include "engine/core/midirecorder.h"

#include "model/midifile.h"
#include "engine/core/midioutport.h"
#include "platform/midi/midisystem.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <mutex>
#include <new>
#include <string>

namespace {

// ---- take store ---------------------------------------------------------------------

// Messages with their time stamps, in blocks allocated on demand.
class TakeStore {
public:
    explicit TakeStore(size_t maxBlocks = 0) : maxBlocks_(maxBlocks) {}

    // Stores a message; false (and counted as dropped) when the store is full or
    // a block cannot be allocated.
    bool Append(uint32_t message, uint32_t millis) {
        if (blocks_.empty() || used_ + 2 > CMidiInRecorder::kBlockWords) {
            if (blocks_.size() >= maxBlocks_) {
                ++dropped_;
                return false;
            }
            std::unique_ptr<uint32_t[]> block(new (std::nothrow) uint32_t[CMidiInRecorder::kBlockWords]);
            if (!block) {
                ++dropped_;
                return false;
            }
            blocks_.push_back(std::move(block));
            used_ = 0;
        }
        uint32_t* words = blocks_.back().get();
        words[used_++] = message;
        words[used_++] = millis;
        return true;
    }

    size_t Count() const {
        if (blocks_.empty()) return 0;
        return (blocks_.size() - 1) * (CMidiInRecorder::kBlockWords / 2) + used_ / 2;
    }
    size_t Dropped() const { return dropped_; }

    // Calls f(message, millis) for every message in the order stored.
    template <class F>
    void ForEach(F&& f) const {
        for (size_t b = 0; b < blocks_.size(); ++b) {
            const size_t words = b + 1 == blocks_.size() ? used_ : CMidiInRecorder::kBlockWords;
            const uint32_t* block = blocks_[b].get();
            for (size_t w = 0; w + 1 < words; w += 2) f(block[w], block[w + 1]);
        }
    }

private:
    size_t maxBlocks_;
    std::vector<std::unique_ptr<uint32_t[]>> blocks_;
    size_t used_ = 0;  // words used in the last block
    size_t dropped_ = 0;
};

// ---- the run's timeline -------------------------------------------------------------

// Ticks of the run ("play ticks") count like the play data's stream tick: the
// start tick plus every tick stepped since the run started, on across jumps.
// A piece is a stretch of play ticks that sounded song ticks one after another;
// every jump starts a new piece.
struct Piece {
    int64_t playStart = 0;
    int64_t playEnd = 0;  // excluded
    int64_t offset = 0;   // song tick = play tick + offset
};

// A stretch of play ticks at one tempo, with the time its start sounded.
struct TempoSegment {
    double startMs = 0;
    int64_t playStart = 0;
    int bpm = 120;
};

class RunTimeline {
public:
    RunTimeline(const CMidiFile& song, int32_t startTick, const RecordStop& stop) {
        ticksPerQuarter_ = std::max<int>(1, song.GetTicksPerQuarter());
        const CTempoList* tempo = song.GetTempoList();

        // Pieces from the jump list; a jump that goes back in play ticks (bad
        // data) is passed over.
        Piece piece{startTick, startTick, 0};
        for (const RecordJump& jump : stop.jumps) {
            if (jump.streamTick < piece.playStart || jump.songTick < 0) continue;
            piece.playEnd = jump.streamTick;
            pieces_.push_back(piece);
            piece = Piece{jump.streamTick, jump.streamTick, int64_t{jump.songTick} - jump.streamTick};
        }
        piece.playEnd = std::max<int64_t>(piece.playStart, int64_t{stop.stopTick} - piece.offset);
        pieces_.push_back(piece);
        startTick_ = startTick;
        endPlay_ = piece.playEnd;

        // Tempo segments. Before the start tick sounds, the lead plays at the
        // tempo in force at the start.
        auto tempoAt = [&](int64_t songTick) {
            return std::max(1, tempo ? tempo->GetTempoAt(static_cast<int32_t>(songTick)) : 120);
        };
        const int64_t lead = std::max<int32_t>(0, stop.leadTicks);
        double ms = 0;
        int64_t play = startTick - lead;
        int bpm = tempoAt(startTick);
        segments_.push_back({0, play, bpm});
        auto advanceTo = [&](int64_t nextPlay, int nextBpm) {
            if (nextPlay > play) {
                ms += MsForTicks(nextPlay - play, bpm);
                play = nextPlay;
            }
            if (nextBpm != bpm) {
                bpm = nextBpm;
                if (segments_.back().playStart == play) {
                    segments_.back().bpm = bpm;
                } else {
                    segments_.push_back({ms, play, bpm});
                }
            }
        };
        for (const Piece& p : pieces_) {
            advanceTo(p.playStart, tempoAt(p.playStart + p.offset));
            // Tempo changes inside the piece, in song ticks (start, end).
            const int64_t songStart = p.playStart + p.offset;
            const int64_t songEnd = p.playEnd + p.offset;
            if (tempo) {
                for (const CTempoData& change : *tempo) {
                    if (change.GetTick() <= songStart) continue;
                    if (change.GetTick() >= songEnd) break;
                    advanceTo(change.GetTick() - p.offset, tempoAt(change.GetTick()));
                }
            }
        }
    }

    // The play tick sounding `millis` after output started: the middle of that
    // millisecond, rounded to the nearest tick, kept inside the run.
    int64_t PlayTickAt(uint32_t millis) const {
        const double t = static_cast<double>(millis) + 0.5;
        auto it = std::upper_bound(segments_.begin(), segments_.end(), t,
                                   [](double v, const TempoSegment& s) { return v < s.startMs; });
        const TempoSegment& s = *std::prev(it);
        const double ticks = (t - s.startMs) * s.bpm * ticksPerQuarter_ / 60000.0;
        int64_t play = s.playStart + std::llround(ticks);
        const int64_t last = std::max<int64_t>(startTick_, endPlay_ - 1);
        return std::clamp<int64_t>(play, startTick_, last);
    }

    // The song tick of a play tick of the run.
    int64_t SongTick(int64_t play) const {
        const Piece* in = &pieces_.front();
        for (const Piece& p : pieces_) {
            if (p.playStart > play) break;
            in = &p;
        }
        return play + in->offset;
    }

    int64_t EndPlay() const { return endPlay_; }

    // The song ticks the run played over, piece by piece: [start, end).
    std::vector<std::pair<int64_t, int64_t>> SongRanges() const {
        std::vector<std::pair<int64_t, int64_t>> ranges;
        for (const Piece& p : pieces_) {
            if (p.playEnd > p.playStart) ranges.emplace_back(p.playStart + p.offset, p.playEnd + p.offset);
        }
        return ranges;
    }

private:
    double MsForTicks(int64_t ticks, int bpm) const {
        return static_cast<double>(ticks) * 60000.0 / (static_cast<double>(bpm) * ticksPerQuarter_);
    }

    int ticksPerQuarter_ = 120;
    int64_t startTick_ = 0;
    int64_t endPlay_ = 0;
    std::vector<Piece> pieces_;
    std::vector<TempoSegment> segments_;
};

bool InRanges(const std::vector<std::pair<int64_t, int64_t>>& ranges, int64_t tick) {
    for (const auto& [from, to] : ranges) {
        if (tick >= from && tick < to) return true;
    }
    return false;
}

// ---- the undo step of a take --------------------------------------------------------

struct EventValue {
    int32_t tick = 0;
    uint8_t status = 0;
    uint8_t data1 = 0;
    uint8_t data2 = 0;
    bool Matches(const CEventData& e) const {
        return e.GetTick() == tick && e.status == status && e.data1 == data1 && e.data2 == data2;
    }
};

// One undo step for a merged take: the notes it cleared and the notes it
// added flip their deleted mark like any note step, and the events it removed
// and added change places. Events have no deleted mark, so the step keeps
// them by value and finds them again by value; an event that was edited away
// since is simply not found.
class CTakeAction : public CActionNote {
public:
    CTakeAction(std::vector<CNoteData*> notes, CMidiFile* song, int track, std::vector<EventValue> removed,
                std::vector<EventValue> added)
        : CActionNote(std::move(notes)),
          song_(song),
          track_(track),
          removed_(std::move(removed)),
          added_(std::move(added)) {}

    int32_t Toggle() override {
        int32_t last = CActionNote::Toggle();
        CEventList* events = song_->GetEventList(track_);
        if (events != nullptr) {
            const std::vector<EventValue>& out = takeIn_ ? added_ : removed_;
            const std::vector<EventValue>& in = takeIn_ ? removed_ : added_;
            RemoveValues(*events, out);
            auto hint = events->GetHeadPosition();
            for (const EventValue& v : in) {
                auto e = std::make_unique<CEventData>(v.status, v.data1, v.data2);
                e->SetTick(v.tick);
                events->InsertByTickFrom(hint, std::move(e));
            }
            if (last < 0 && !out.empty()) last = out.back().tick;
            if (last < 0 && !in.empty()) last = in.back().tick;
        }
        takeIn_ = !takeIn_;
        return last;
    }

private:
    // Removes one event per value; the values are in tick order.
    static void RemoveValues(CEventList& events, const std::vector<EventValue>& values) {
        if (values.empty()) return;
        std::vector<bool> used(values.size(), false);
        size_t first = 0;
        auto pos = events.GetHeadPosition();
        while (pos != events.End()) {
            const CEventData* e = events.GetObjectAt(pos);
            while (first < values.size() && values[first].tick < e->GetTick()) ++first;
            bool removed = false;
            for (size_t k = first; k < values.size() && values[k].tick == e->GetTick(); ++k) {
                if (!used[k] && values[k].Matches(*e)) {
                    used[k] = true;
                    pos = events.RemoveAt(pos);
                    removed = true;
                    break;
                }
            }
            if (!removed) ++pos;
        }
    }

    CMidiFile* song_;
    int track_;
    std::vector<EventValue> removed_;
    std::vector<EventValue> added_;
    bool takeIn_ = true;  // the added events are in the list
};

// ---- merging ----------------------------------------------------------------------

// The lowest key a take keeps as a note (as the file import does): below it a
// key made relative to the tonic could not be stored.
constexpr int kLowestNoteKey = 12;

struct TakeNote {
    int64_t playOn = 0;
    int64_t playOff = -1;  // -1 while open
    uint8_t key = 0;       // the key played (sounding)
    uint8_t velocity = 0;
};

struct TakeEvent {
    int64_t songTick = 0;
    uint8_t status = 0;
    uint8_t data1 = 0;
    uint8_t data2 = 0;
};

bool MergeTake(CMidiFile& song, int track, int32_t startTick, const RecordStop& stop, const TakeStore& store) {
    CNoteList* first = song.GetNoteList(track);
    CEventList* events = song.GetEventList(track);
    if (track < 1 || track >= song.GetTrackCount() || first == nullptr || events == nullptr) return false;

    const RunTimeline timeline(song, startTick, stop);
    const auto ranges = timeline.SongRanges();

    // The take as notes and events, in play ticks.
    std::vector<TakeNote> notes;
    std::vector<TakeEvent> takeEvents;
    std::array<int, 128> open;
    open.fill(-1);
    auto close = [&](int key, int64_t play) {
        if (open[key] < 0) return;
        notes[static_cast<size_t>(open[key])].playOff = play;
        open[key] = -1;
    };
    store.ForEach([&](uint32_t message, uint32_t millis) {
        const uint8_t status = static_cast<uint8_t>(message);
        const uint8_t d1 = static_cast<uint8_t>(message >> 8) & 0x7F;
        const uint8_t d2 = static_cast<uint8_t>(message >> 16) & 0x7F;
        const uint8_t kind = status & 0xF0;
        if (status < 0xA0 && status >= 0x80) {
            if (d1 < kLowestNoteKey) return;
            const int64_t play = timeline.PlayTickAt(millis);
            close(d1, play);
            if (kind == 0x90 && d2 > 0) {
                open[d1] = static_cast<int>(notes.size());
                notes.push_back({play, -1, d1, d2});
            }
        } else if (status >= 0xA0 && status < 0xF0) {
            takeEvents.push_back({timeline.SongTick(timeline.PlayTickAt(millis)), status, d1, d2});
        }
        // System messages are not part of a take.
    });
    // Notes still held at the stop end there.
    for (int key = 0; key < 128; ++key) close(key, timeline.EndPlay());

    // Whatever was being edited is a step of its own before the take.
    first->CommitPending();

    // Clear the notes the run played over, in every list of the track's chain.
    std::vector<CNoteData*> flipped;
    auto clear = [&](CNoteData* note) {
        note->flags |= CNoteData::kDeleted;
        flipped.push_back(note);
    };
    for (CNoteList* list = first; list != nullptr; list = list->GetNextList()) {
        const CNoteData* provisional = list->GetProvisionalNote();
        for (auto pos = list->GetHeadPosition(); pos != list->End();) {
            CNoteData* note = list->GetNextObject(pos);
            if (note->IsDeleted() || note == provisional) continue;
            if (!note->IsGroup()) {
                if (InRanges(ranges, note->GetTick())) clear(note);
                continue;
            }
            bool clearedMember = false;
            for (CNoteData* m = note->GetNextMember(); m != nullptr; m = m->GetNextMember()) {
                if (m->IsVisible() && m != provisional && InRanges(ranges, m->GetTick())) {
                    clear(m);
                    clearedMember = true;
                }
            }
            // A group left without a visible member goes with its members.
            if (clearedMember && note->CountVisibleMembers() == 0) clear(note);
        }
    }

    // The take's notes, in tick order, made the way the file import makes them.
    struct Placed {
        int64_t tick;
        const TakeNote* note;
    };
    std::vector<Placed> placed;
    placed.reserve(notes.size());
    for (const TakeNote& n : notes) placed.push_back({timeline.SongTick(n.playOn), &n});
    std::stable_sort(placed.begin(), placed.end(), [](const Placed& a, const Placed& b) { return a.tick < b.tick; });
    auto hint = first->GetHeadPosition();
    for (const Placed& p : placed) {
        int key = p.note->key;
        song.ApplyKeyOffset(key, static_cast<int32_t>(p.tick));
        const int64_t length = std::max<int64_t>(1, p.note->playOff - p.note->playOn);
        auto note = CNoteData::FromMidiKey(key, p.note->velocity, static_cast<uint32_t>(length));
        note->SetTick(p.tick);
        if (key >= song.GetSplitKey()) note->flags |= CNoteData::kUpperStaff;
        flipped.push_back(note.get());
        first->InsertByTickFrom(hint, std::move(note));
    }

    // Events: those the run played over go, the take's come in.
    std::vector<EventValue> removed;
    for (auto pos = events->GetHeadPosition(); pos != events->End();) {
        const CEventData* e = events->GetObjectAt(pos);
        if (InRanges(ranges, e->GetTick())) {
            removed.push_back({e->GetTick(), e->status, e->data1, e->data2});
            pos = events->RemoveAt(pos);
        } else {
            ++pos;
        }
    }
    std::stable_sort(takeEvents.begin(), takeEvents.end(),
                     [](const TakeEvent& a, const TakeEvent& b) { return a.songTick < b.songTick; });
    std::vector<EventValue> added;
    added.reserve(takeEvents.size());
    auto eventHint = events->GetHeadPosition();
    for (const TakeEvent& t : takeEvents) {
        auto e = std::make_unique<CEventData>(t.status, t.data1, t.data2);
        e->SetTick(t.songTick);
        added.push_back({e->GetTick(), t.status, t.data1, t.data2});
        events->InsertByTickFrom(eventHint, std::move(e));
    }

    if (flipped.empty() && removed.empty() && added.empty()) return false;
    if (CActionNoteList* undo = first->GetUndoList()) {
        undo->AddRecord(
            std::make_unique<CTakeAction>(std::move(flipped), &song, track, std::move(removed), std::move(added)));
    }
    return true;
}

}  // namespace

// ---- the recorder -----------------------------------------------------------------

// Everything the input callback reaches. The callback holds it through a
// shared pointer, so that a callback still on its way when the recorder goes
// finds it alive and sees that it has to do nothing.
struct CMidiInRecorder::Shared {
    explicit Shared(IMidiInRecorderHost* h, size_t maxBlocks) : host(h), maxBlocks(maxBlocks), store(maxBlocks) {}

    // Input thread: one message from the device opened as `generation`.
    void OnInput(uint64_t fromGeneration, uint32_t message, uint32_t millis) {
        std::lock_guard lock(mx);
        if (!alive || fromGeneration != generation || !input) return;
        const uint8_t status = static_cast<uint8_t>(message);
        // Only channel messages: a system message has no channel to replace.
        if (status < 0x80 || status >= 0xF0) return;
        // The record track's channel, and its entry of the track-to-port table.
        const int channel = track < 0 ? 0 : track;
        message = (message & 0x7F7F00u) | ((status & 0xF0u) | static_cast<uint32_t>(channel));
        const uint8_t data2 = static_cast<uint8_t>(message >> 16);
        if (host != nullptr) {
            if ((status & 0xF0) == 0x90 && data2 > 0) host->RaiseChannelLevel(channel, data2);
            if (CMidiOutPort* port = host->GetRoutedPort(channel)) port->SendNow(message);
        }
        if (taking) store.Append(message, millis);
    }

    mutable std::mutex mx;
    bool alive = true;
    IMidiInRecorderHost* const host;
    const size_t maxBlocks;
    int device = -1;
    std::unique_ptr<qk::midi::InputPort> input;
    uint64_t generation = 0;  // of the input opened last
    bool armed = false;
    bool taking = false;
    int track = -1;
    int32_t startTick = 0;
    int32_t stopTick = 0;
    TakeStore store;
    // A take that ended and waits to be merged (EndTake); only the engine's
    // callers touch it, under the engine lock.
    struct Finished {
        TakeStore take;
        int track = -1;
        int32_t startTick = 0;
        RecordStop stop;
    };
    std::unique_ptr<Finished> finished;
};

CMidiInRecorder::CMidiInRecorder(IMidiInRecorderHost* host, size_t maxBlocks)
    : shared_(std::make_shared<Shared>(host, maxBlocks)) {}

CMidiInRecorder::~CMidiInRecorder() {
    std::unique_ptr<qk::midi::InputPort> input;
    {
        std::lock_guard lock(shared_->mx);
        shared_->alive = false;
        ++shared_->generation;
        input = std::move(shared_->input);
        if (input) {
            input->Stop();
            input->Reset();
        }
    }
}

void CMidiInRecorder::SetDevice(int device) {
    std::lock_guard lock(shared_->mx);
    shared_->device = device < 0 ? -1 : device;
}

int CMidiInRecorder::GetDevice() const {
    std::lock_guard lock(shared_->mx);
    return shared_->device;
}

bool CMidiInRecorder::Open(bool open) {
    Shared& s = *shared_;
    if (!open) {
        std::unique_ptr<qk::midi::InputPort> input;
        {
            std::lock_guard lock(s.mx);
            input = std::move(s.input);
            ++s.generation;
            if (input) {
                input->Stop();
                input->Reset();
            }
        }
        return true;  // the port closes as `input` goes
    }
    bool failed = false;
    {
        std::lock_guard lock(s.mx);
        if (s.input) return true;
        if (s.device < 0) return false;
        const uint64_t generation = ++s.generation;
        std::weak_ptr<Shared> weak = shared_;
        std::string error;
        s.input = qk::midi::MidiSystem::Active().OpenInput(
            s.device,
            [weak, generation](uint32_t message, uint32_t millis) {
                if (auto shared = weak.lock()) shared->OnInput(generation, message, millis);
            },
            &error);
        failed = !s.input;
    }
    // Never under the lock: the host may call back.
    if (failed && s.host != nullptr) s.host->ShowMessage(qk::Message(engine_msg::kCantOpenMidiIn));
    return !failed;
}

bool CMidiInRecorder::IsOpen() const {
    std::lock_guard lock(shared_->mx);
    return shared_->input != nullptr;
}

void CMidiInRecorder::Arm(bool armed) {
    std::lock_guard lock(shared_->mx);
    if (!shared_->taking) shared_->armed = armed;
}

bool CMidiInRecorder::IsArmed() const {
    std::lock_guard lock(shared_->mx);
    return shared_->armed;
}

void CMidiInRecorder::SetRecordTrack(int track) {
    std::lock_guard lock(shared_->mx);
    shared_->track = track == 0 || track == 1 ? track : -1;
}

int CMidiInRecorder::GetRecordTrack() const {
    std::lock_guard lock(shared_->mx);
    return shared_->track;
}

void CMidiInRecorder::SetStartTick(int32_t tick) {
    std::lock_guard lock(shared_->mx);
    if (!shared_->taking) shared_->startTick = std::max<int32_t>(0, tick);
}

int32_t CMidiInRecorder::GetStartTick() const {
    std::lock_guard lock(shared_->mx);
    return shared_->startTick;
}

int32_t CMidiInRecorder::GetStopTick() const {
    std::lock_guard lock(shared_->mx);
    return shared_->stopTick;
}

void CMidiInRecorder::OutputStarted() {
    Shared& s = *shared_;
    std::lock_guard lock(s.mx);
    // Every port tells when its first buffer goes out; the take began with the
    // first of them.
    if (s.taking || !s.armed || !s.input) return;
    s.store = TakeStore(s.maxBlocks);
    if (s.input->Start()) s.taking = true;
}

bool CMidiInRecorder::IsTaking() const {
    std::lock_guard lock(shared_->mx);
    return shared_->taking;
}

size_t CMidiInRecorder::GetStoredCount() const {
    std::lock_guard lock(shared_->mx);
    return shared_->store.Count();
}

size_t CMidiInRecorder::GetDroppedCount() const {
    std::lock_guard lock(shared_->mx);
    return shared_->store.Dropped();
}

bool CMidiInRecorder::Stop(CMidiFile& song, const RecordStop& stop) {
    return EndTake(stop) && MergeFinished(song);
}

bool CMidiInRecorder::EndTake(const RecordStop& stop) {
    Shared& s = *shared_;
    auto finished = std::make_unique<Shared::Finished>();
    {
        std::lock_guard lock(s.mx);
        if (!s.taking) return false;
        s.armed = false;
        s.taking = false;
        if (s.input) {
            s.input->Stop();
            s.input->Reset();
        }
        // From here on the input cannot reach the take.
        finished->take = std::move(s.store);
        s.store = TakeStore(s.maxBlocks);
        s.stopTick = stop.stopTick;
        finished->track = s.track;
        finished->startTick = s.startTick;
    }
    if (finished->track < 0) return false;
    finished->stop = stop;
    s.finished = std::move(finished);
    return true;
}

bool CMidiInRecorder::HasFinishedTake() const { return shared_->finished != nullptr; }

bool CMidiInRecorder::MergeFinished(CMidiFile& song) {
    std::unique_ptr<Shared::Finished> f = std::move(shared_->finished);
    if (!f) return false;
    return MergeTake(song, f->track + 1, f->startTick, f->stop, f->take);
}
