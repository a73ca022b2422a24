/*
 * Drives MIDI output and input through one ALSA sequencer client opened once per process. An
 * output buffer is first checked whole. Its events are then scheduled on the stream's own queue at
 * accumulated ticks, followed by a USR0 echo to the client's echo port. A detached reader thread
 * polls the client, matches echoes to pending buffers and posts their completion through the
 * dispatcher; it also decodes subscribed input into callbacks. Every call on the handle and the
 * two maps happens under Impl::mx. Writes drain with a bound and drop the client's buffered output
 * when the sequencer stays full.
 */
#include "platform/midi/alsaseq.h"

#include "platform/midi/softstream.h"

#include <alsa/asoundlib.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <deque>
#include <map>
#include <mutex>
#include <poll.h>
#include <thread>
#include <unistd.h>

namespace qk::midi {

namespace {
class AlsaOutput;
class AlsaInput;
}  // namespace

// State shared by the sequencer object and every stream and input, which keep a reference to it;
// Get creates it once and never deletes it.
struct AlsaSequencer::Impl {
    snd_seq_t* seq = nullptr;
    int client = -1;
    int echoPort = -1;
    // A pipe whose read end is the last descriptor Read polls; any event on it ends the reader
    // loop.
    int wake[2] = {-1, -1};
    std::mutex mx;  // every call on `seq` and the maps below
    // Keyed by the id each echo carries in data.raw32.d[0]. Streams erase themselves in their
    // destructors under mx, so the reader never reaches a destroyed one.
    std::map<int, AlsaOutput*> outputs;   // by stream id
    // Keyed by the port number Read matches against an event's dest.port.
    std::map<int, AlsaInput*> inputs;     // by our port number
    // Starts at 1 and grows with each opened output, so ids are not reused.
    int nextId = 1;
    std::thread reader;

    void Read();
};

namespace {

// Has the signature of ALSA's error handler and discards every report.
void QuietAlsa(const char*, int, const char*, int, const char*, ...) {}

// Drains the client's output, waiting for room (poll for output) at most the
// bound; true when everything went. The buffered events of a sequencer that
// stays full are dropped, so that the next call starts clean.
bool Flush(snd_seq_t* seq) {
    DrainHooks hooks;
    hooks.drain = [seq] { return snd_seq_drain_output(seq); };
    hooks.waitForRoom = [seq](int ms) {
        const int n = snd_seq_poll_descriptors_count(seq, POLLOUT);
        // With no output descriptors to poll, a 1 ms sleep takes the place of the wait so that the
        // clock still moves toward the bound.
        if (n <= 0) {
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
            return;
        }
        std::vector<pollfd> fds(static_cast<size_t>(n));
        snd_seq_poll_descriptors(seq, fds.data(), static_cast<unsigned>(n), POLLOUT);
        poll(fds.data(), fds.size(), ms);
    };
    hooks.nowMs = [] {
        return std::chrono::duration_cast<std::chrono::milliseconds>(
                   std::chrono::steady_clock::now().time_since_epoch()).count();
    };
    // On kFull or kError the client's buffered events are dropped, so a later call does not
    // inherit them.
    if (DrainWithBound(hooks) == DrainResult::kDone) return true;
    snd_seq_drop_output(seq);
    return false;
}

// Buffers one event; a full buffer is drained (with the bound) and the event
// tried once more.
int OutputEvent(snd_seq_t* seq, snd_seq_event_t& ev) {
    int r = snd_seq_event_output(seq, &ev);
    // A full client buffer gets one drain and one retry. If the drain fails, the buffer has
    // already been dropped and -EAGAIN is returned.
    if (r == -EAGAIN) r = Flush(seq) ? snd_seq_event_output(seq, &ev) : -EAGAIN;
    return r;
}

// The packed message has the status in the low byte and the data bytes above it: 0x007F3C90 is
// note-on, channel 0, key 60, velocity 127. System statuses (0xF0 and up) give false.
bool ShortToEvent(uint32_t message, snd_seq_event_t& ev) {
    const uint8_t status = message & 0xFF;
    const int ch = status & 0x0F;
    const int d1 = (message >> 8) & 0x7F;
    const int d2 = (message >> 16) & 0x7F;
    switch (status & 0xF0) {
    case 0x80: snd_seq_ev_set_noteoff(&ev, ch, d1, d2); return true;
    case 0x90: snd_seq_ev_set_noteon(&ev, ch, d1, d2); return true;
    case 0xA0: snd_seq_ev_set_keypress(&ev, ch, d1, d2); return true;
    case 0xB0: snd_seq_ev_set_controller(&ev, ch, d1, d2); return true;
    case 0xC0: snd_seq_ev_set_pgmchange(&ev, ch, d1); return true;
    case 0xD0: snd_seq_ev_set_chanpress(&ev, ch, d1); return true;
    // The two 7-bit bytes form a 14-bit value centred at 8192: d1=0, d2=0x40 gives 8192 - 8192 =
    // 0, no bend.
    case 0xE0: snd_seq_ev_set_pitchbend(&ev, ch, (d1 | d2 << 7) - 8192); return true;
    default: return false;
    }
}

class AlsaOutput : public OutputStream {
public:
    AlsaOutput(AlsaSequencer::Impl& seq, int id, int port, int queue, std::string name, Dispatcher& dispatcher,
               BufferDone done)
        : s_(seq), id_(id), port_(port), queue_(queue), name_(std::move(name)), dispatcher_(dispatcher),
          gate_(std::make_shared<DoneGate>(std::move(done))) {}

    // Stop first drops the queue's events and advances the gate's generation, so echoes still in
    // flight are ignored. Reset then silences notes. The stream then leaves the map under the lock
    // before its queue and port are freed, and the gate is closed last.
    ~AlsaOutput() override {
        Stop();
        Reset();
        {
            std::lock_guard lock(s_.mx);
            s_.outputs.erase(id_);
            snd_seq_free_queue(s_.seq, queue_);
            snd_seq_delete_simple_port(s_.seq, port_);
        }
        gate_->Close();
    }

    std::string Name() const override { return name_; }

    int SetTimeDivision(int ticksPerQuarter) override {
        std::lock_guard lock(s_.mx);
        // Returns 1 for refusal and 0 for success. The division changes only while stopped and
        // only within 1..32767.
        if (running_ || ticksPerQuarter < 1 || ticksPerQuarter > 32767) return 1;
        if (SetQueueTempo(ticksPerQuarter) < 0) return 1;
        division_ = ticksPerQuarter;
        return 0;
    }
    int TimeDivision() const override {
        std::lock_guard lock(s_.mx);
        return division_;
    }

    bool Out(StreamHeader* h) override {
        if (!h || h->bytesRecorded > h->bufferLength || (h->bytesRecorded && !h->data)) return false;
        std::lock_guard lock(s_.mx);
        // Check every record before anything is scheduled.
        size_t offset = 0;
        StreamEvent e;
        // Ticks accumulate from where the previous accepted buffer ended, so buffers play back to
        // back on the queue.
        int64_t tick = queuedTick_;
        while (offset < h->bytesRecorded) {
            if (!ReadStreamEvent(h->data, h->bytesRecorded, offset, e)) return false;
            // A zero tempo is refused in this checking pass, before any event of the buffer is
            // written.
            if (e.kind == kEventTempo && e.value == 0) return false;
            tick += e.delta;
        }
        offset = 0;
        tick = queuedTick_;
        while (offset < h->bytesRecorded) {
            // The result goes unchecked because the first pass already read every record of this
            // buffer.
            ReadStreamEvent(h->data, h->bytesRecorded, offset, e);
            tick += e.delta;
            snd_seq_event_t ev;
            snd_seq_ev_clear(&ev);
            bool send = true;
            if (e.kind == kEventShort) {
                send = ShortToEvent(e.value, ev);
                if (send) snd_seq_ev_set_subs(&ev);
                // Records note-ons with a nonzero velocity for Reset. Bit 14 of the message is bit
                // 6 of the key and chooses the word; bits 8-13 choose the bit. Key 70 (64 + 6)
                // sets word 1, bit 6.
                if ((e.value & 0xF0) == 0x90 && ((e.value >> 16) & 0x7F))
                    touched_[e.value & 0x0F][(e.value >> 14) & 1] |= uint64_t{1} << ((e.value >> 8) & 63);
            } else if (e.kind == kEventTempo) {
                snd_seq_ev_set_queue_tempo(&ev, queue_, static_cast<int>(e.value));
            } else if (e.kind == kEventLongFlag && e.length) {
                snd_seq_ev_set_sysex(&ev, e.length, const_cast<uint8_t*>(e.bytes));
                snd_seq_ev_set_subs(&ev);
            } else {
                // Unhandled kinds and empty long records are skipped, but their delta was already
                // added, so later events keep their timing.
                send = false;
            }
            if (!send) continue;
            // Sent from the stream's port, so the subscribed device receives it.
            snd_seq_ev_set_source(&ev, port_);
            snd_seq_ev_schedule_tick(&ev, queue_, 0, static_cast<snd_seq_tick_time_t>(tick));
            if (OutputEvent(s_.seq, ev) < 0) return Failed();
        }
        // The echo that gives the buffer back once its last tick has played.
        snd_seq_event_t echo;
        snd_seq_ev_clear(&echo);
        // The echo goes to the client's own echo port rather than to subscribers. It carries the
        // stream id, the gate generation and the buffer's serial, and it is scheduled at the
        // buffer's last tick so it arrives after the buffer's events.
        echo.type = SND_SEQ_EVENT_USR0;
        snd_seq_ev_set_source(&echo, port_);
        snd_seq_ev_set_dest(&echo, s_.client, s_.echoPort);
        echo.data.raw32.d[0] = static_cast<uint32_t>(id_);
        echo.data.raw32.d[1] = static_cast<uint32_t>(gate_->Generation());
        echo.data.raw32.d[2] = static_cast<uint32_t>(++serial_);
        snd_seq_ev_schedule_tick(&echo, queue_, 0, static_cast<snd_seq_tick_time_t>(tick));
        if (OutputEvent(s_.seq, echo) < 0) return Failed();
        // A sequencer that stays full refuses the buffer (the caller is told).
        if (!Flush(s_.seq)) return Failed();
        // The buffer is recorded and queuedTick_ advanced only after everything went out, so a
        // refused buffer does not shift the start of the next one.
        pending_.push_back({h, serial_});
        queuedTick_ = tick;
        // Cleared again by Echo when the buffer comes back, or by Stop.
        h->inQueue.store(true);
        return true;
    }

    void Restart() override {
        std::lock_guard lock(s_.mx);
        if (running_) return;
        // The start request is itself a buffered event, hence the flush. A call while already
        // running does nothing.
        snd_seq_start_queue(s_.seq, queue_, nullptr);
        Flush(s_.seq);
        running_ = true;
    }
    bool IsRunning() const override {
        std::lock_guard lock(s_.mx);
        return running_;
    }

    void Stop() override {
        std::lock_guard lock(s_.mx);
        // The queue is stopped, the client's buffered output dropped, and events still waiting in
        // the sequencer for this queue removed. The tempo is then set back to the default at the
        // current division, undoing tempo events.
        snd_seq_stop_queue(s_.seq, queue_, nullptr);
        snd_seq_drop_output(s_.seq);
        snd_seq_remove_events_t* remove;
        snd_seq_remove_events_alloca(&remove);
        snd_seq_remove_events_set_condition(remove, SND_SEQ_REMOVE_OUTPUT | SND_SEQ_REMOVE_IGNORE_OFF);
        snd_seq_remove_events_set_queue(remove, queue_);
        snd_seq_remove_events(s_.seq, remove);
        SetQueueTempo(division_);
        Flush(s_.seq);
        // The new generation makes Echo ignore echoes scheduled before this stop. Pending buffers
        // are released here without a completion being posted.
        gate_->NextGeneration();
        for (auto& p : pending_) p.header->inQueue.store(false);
        pending_.clear();
        // The next buffer is then scheduled from tick 0.
        queuedTick_ = 0;
        running_ = false;
    }

    int64_t Position() override {
        std::lock_guard lock(s_.mx);
        // Reports 0 while stopped or when the queue status cannot be read.
        if (!running_) return 0;
        snd_seq_queue_status_t* status;
        snd_seq_queue_status_alloca(&status);
        if (snd_seq_get_queue_status(s_.seq, queue_, status) < 0) return 0;
        return snd_seq_queue_status_get_tick_time(status);
    }

    // Played at once through SendDirect, bypassing the queue; note-ons are still recorded for
    // Reset.
    bool SendShort(uint32_t message) override {
        snd_seq_event_t ev;
        snd_seq_ev_clear(&ev);
        if (!ShortToEvent(message, ev)) return false;
        std::lock_guard lock(s_.mx);
        if ((message & 0xF0) == 0x90) touched_[message & 0x0F][(message >> 14) & 1] |= uint64_t{1} << ((message >> 8) & 63);
        return SendDirect(ev);
    }

    bool SendLong(const uint8_t* bytes, size_t length) override {
        if (!bytes || !length) return false;
        snd_seq_event_t ev;
        snd_seq_ev_clear(&ev);
        snd_seq_ev_set_sysex(&ev, static_cast<unsigned>(length), const_cast<uint8_t*>(bytes));
        std::lock_guard lock(s_.mx);
        return SendDirect(ev);
    }

    // Every note started since the last reset gets its note-off (the queue may
    // have lost the scheduled ones at a stop), then sustain and all notes off.
    void Reset() override {
        std::lock_guard lock(s_.mx);
        // Note-offs are buffered unflushed and drained once at the end. A channel with no recorded
        // key gets no controller messages.
        for (int ch = 0; ch < 16; ++ch) {
            bool any = false;
            for (int key = 0; key < 128; ++key) {
                if (!(touched_[ch][key >> 6] >> (key & 63) & 1)) continue;
                any = true;
                snd_seq_event_t ev;
                snd_seq_ev_clear(&ev);
                snd_seq_ev_set_noteoff(&ev, ch, key, 0);
                SendDirect(ev, false);
            }
            // The channel's bits are cleared whether or not the sends succeeded.
            touched_[ch][0] = touched_[ch][1] = 0;
            if (!any) continue;
            // Controller 64 (sustain) and controller 123 (all notes off), each with value 0.
            for (int cc : {64, 123}) {
                snd_seq_event_t ev;
                snd_seq_ev_clear(&ev);
                snd_seq_ev_set_controller(&ev, ch, cc, 0);
                SendDirect(ev, false);
            }
        }
        Flush(s_.seq);
    }

    // On the reader thread, `s_.mx` held.
    void Echo(uint32_t generation, uint32_t serial) {
        // An echo from an earlier generation, or one whose serial is not the oldest pending one,
        // is ignored.
        if (generation != static_cast<uint32_t>(gate_->Generation())) return;
        if (pending_.empty() || pending_.front().serial != serial) return;
        StreamHeader* h = pending_.front().header;
        pending_.pop_front();
        h->inQueue.store(false);
        // The task holds its own reference to the gate and the generation read now, so the gate
        // outlives the stream if the task runs later.
        auto gate = gate_;
        const uint64_t g = gate_->Generation();
        dispatcher_.Post([gate, g, h] { gate->Run(g, h); });
    }

private:
    // Drops what the client still buffers, so the next call starts from an empty buffer.
    bool Failed() {
        snd_seq_drop_output(s_.seq);
        return false;
    }
    // Sets the default tempo together with the given ticks per quarter. SetTimeDivision and Stop
    // use it.
    int SetQueueTempo(int ppq) {
        snd_seq_queue_tempo_t* tempo;
        snd_seq_queue_tempo_alloca(&tempo);
        snd_seq_queue_tempo_set_tempo(tempo, kDefaultTempo);
        snd_seq_queue_tempo_set_ppq(tempo, ppq);
        return snd_seq_set_queue_tempo(s_.seq, queue_, tempo);
    }
    // Delivers the event at once to the port's subscribers. Passing flush = false lets Reset batch
    // many events behind one drain.
    bool SendDirect(snd_seq_event_t& ev, bool flush = true) {
        snd_seq_ev_set_source(&ev, port_);
        snd_seq_ev_set_subs(&ev);
        snd_seq_ev_set_direct(&ev);
        if (OutputEvent(s_.seq, ev) < 0) return Failed();
        return !flush || Flush(s_.seq);
    }

    struct Pending {
        StreamHeader* header;
        uint32_t serial;
    };
    AlsaSequencer::Impl& s_;
    const int id_;
    const int port_;
    const int queue_;
    const std::string name_;
    Dispatcher& dispatcher_;
    std::shared_ptr<DoneGate> gate_;
    int division_ = kDefaultTimeDivision;
    bool running_ = false;
    // The tick at which the last accepted buffer ends.
    int64_t queuedTick_ = 0;
    uint32_t serial_ = 0;
    std::deque<Pending> pending_;
    // One bit per key: 16 channels, 128 keys held in two 64-bit words each.
    uint64_t touched_[16][2] = {};
};

class AlsaInput : public InputPort {
public:
    AlsaInput(AlsaSequencer::Impl& seq, int port, std::string name, InputCallback callback)
        : s_(seq), port_(port), name_(std::move(name)), callback_(std::move(callback)) {
        // The decoder gets 16 bytes of buffer. Turning off running status makes every decoded
        // message start with its status byte, which Decode's check on bytes[0] relies on.
        snd_midi_event_new(16, &decoder_);
        if (decoder_) snd_midi_event_no_status(decoder_, 1);
    }
    ~AlsaInput() override {
        std::lock_guard lock(s_.mx);
        s_.inputs.erase(port_);
        snd_seq_delete_simple_port(s_.seq, port_);
        if (decoder_) snd_midi_event_free(decoder_);
    }
    std::string Name() const override { return name_; }
    bool Start() override {
        std::lock_guard lock(s_.mx);
        // The input's timestamps count milliseconds from this call.
        startNs_ = SteadyNowNs();
        started_ = true;
        return true;
    }
    void Stop() override {
        std::lock_guard lock(s_.mx);
        started_ = false;
    }
    void Reset() override { Stop(); }

    // On the reader thread, `s_.mx` held: the message to pass on, if any.
    bool Decode(const snd_seq_event_t& ev, uint32_t& message, uint32_t& millis) {
        // Events that arrive while stopped, or with no decoder, are dropped.
        if (!started_ || !decoder_) return false;
        unsigned char bytes[16];
        // Reset before each event so that no state from the previous event carries into this one.
        snd_midi_event_reset_decode(decoder_);
        const long n = snd_midi_event_decode(decoder_, bytes, sizeof bytes, &ev);
        // Only complete one- to three-byte messages that start with a status byte pass; system
        // exclusive is dropped. Bytes 90 3C 64 pack as 0x643C90, the same layout ShortToEvent
        // reads.
        if (n < 1 || n > 3 || bytes[0] < 0x80 || bytes[0] == 0xF0) return false;
        message = bytes[0] | (n > 1 ? bytes[1] << 8 : 0) | (n > 2 ? bytes[2] << 16 : 0);
        // The nanoseconds since Start, divided down and truncated to 32 bits.
        millis = static_cast<uint32_t>((SteadyNowNs() - startNs_) / 1'000'000);
        return true;
    }
    const InputCallback& Callback() const { return callback_; }

private:
    AlsaSequencer::Impl& s_;
    const int port_;
    const std::string name_;
    InputCallback callback_;
    snd_midi_event_t* decoder_ = nullptr;
    bool started_ = false;
    int64_t startNs_ = 0;
};

}  // namespace

// The sequencer's input descriptors are fetched once under the lock, and the wake pipe's read end
// is appended after them.
void AlsaSequencer::Impl::Read() {
    std::vector<pollfd> fds;
    {
        std::lock_guard lock(mx);
        const int n = snd_seq_poll_descriptors_count(seq, POLLIN);
        fds.resize(static_cast<size_t>(n) + 1);
        snd_seq_poll_descriptors(seq, fds.data(), static_cast<unsigned>(n), POLLIN);
    }
    fds.back() = pollfd{wake[0], POLLIN, 0};
    for (;;) {
        // An interrupted poll loops again; any other poll error ends the thread.
        if (poll(fds.data(), fds.size(), -1) < 0 && errno != EINTR) return;
        if (fds.back().revents) return;
        // Reads until the client has no more input, then returns to poll.
        for (;;) {
            InputCallback callback;
            uint32_t message = 0, millis = 0;
            {
                std::lock_guard lock(mx);
                snd_seq_event_t* ev = nullptr;
                const int r = snd_seq_event_input(seq, &ev);
                if (r == -EAGAIN || !ev) break;
                if (r < 0) continue;  // -ENOSPC: input overrun, events lost
                // Only USR0 events from this client itself count as echoes.
                if (ev->type == SND_SEQ_EVENT_USR0 && ev->source.client == client) {
                    auto it = outputs.find(static_cast<int>(ev->data.raw32.d[0]));
                    if (it != outputs.end()) it->second->Echo(ev->data.raw32.d[1], ev->data.raw32.d[2]);
                } else if (auto it = inputs.find(ev->dest.port); it != inputs.end()) {
                    if (it->second->Decode(*ev, message, millis)) callback = it->second->Callback();
                }
            }
            // The callback is copied out under the lock and called after it is released, so it can
            // call into streams and inputs (which take mx) without deadlocking.
            if (callback) callback(message, millis);
        }
    }
}

// Positive results (events left over) are treated like -EAGAIN. With the 250 ms bound, each wait
// lasts at most 50 ms; a drain still not done once 250 ms have passed gives left <= 0 and so
// kFull.
DrainResult DrainWithBound(const DrainHooks& hooks, int boundMs) {
    const int64_t start = hooks.nowMs();
    for (;;) {
        const int r = hooks.drain();
        if (r == 0) return DrainResult::kDone;
        if (r < 0 && r != -EAGAIN) return DrainResult::kError;
        // No room (or events left over): wait for room, within the bound.
        const int64_t left = start + boundMs - hooks.nowMs();
        if (left <= 0) return DrainResult::kFull;
        hooks.waitForRoom(static_cast<int>(std::min<int64_t>(left, 50)));
    }
}

void QuietAlsaErrors() { snd_lib_error_set_handler(QuietAlsa); }

AlsaSequencer* AlsaSequencer::Get() {
    // Initialised once. A failure caches null, so later calls return null without trying again.
    static AlsaSequencer* instance = [] () -> AlsaSequencer* {
        snd_seq_t* seq = nullptr;
        // A machine without the sequencer is normal: no complaint on stderr.
        QuietAlsaErrors();
        // Opened for both directions and non-blocking, so writes report -EAGAIN instead of
        // waiting; Flush relies on this.
        if (snd_seq_open(&seq, "default", SND_SEQ_OPEN_DUPLEX, SND_SEQ_NONBLOCK) < 0) return nullptr;
        auto* impl = new Impl;
        impl->seq = seq;
        snd_seq_set_client_name(seq, "Quintalark");
        snd_seq_set_client_pool_output(seq, 8192);
        impl->client = snd_seq_client_id(seq);
        // Writable so the client's own scheduled echoes can be delivered to it.
        impl->echoPort = snd_seq_create_simple_port(seq, "echo", SND_SEQ_PORT_CAP_WRITE,
                                                    SND_SEQ_PORT_TYPE_APPLICATION);
        // The wake pipe is made here too; if any step fails, the client is closed and nothing is
        // kept.
        if (impl->client < 0 || impl->echoPort < 0 || pipe(impl->wake) != 0) {
            snd_seq_close(seq);
            delete impl;
            return nullptr;
        }
        // The thread captures impl, which is never deleted.
        impl->reader = std::thread([impl] { impl->Read(); });
        impl->reader.detach();  // lives as long as the process
        auto* s = new AlsaSequencer;
        s->impl_ = impl;
        return s;
    }();
    return instance;
}

namespace {
// Lists every port of every client except this one and the system client. A port must have all the
// requested capability bits and lack NO_EXPORT. Its name reads "client: port".
std::vector<AlsaPortAddress> ListPorts(AlsaSequencer::Impl& s, unsigned caps) {
    std::vector<AlsaPortAddress> out;
    std::lock_guard lock(s.mx);
    snd_seq_client_info_t* ci;
    snd_seq_port_info_t* pi;
    snd_seq_client_info_alloca(&ci);
    snd_seq_port_info_alloca(&pi);
    snd_seq_client_info_set_client(ci, -1);
    while (snd_seq_query_next_client(s.seq, ci) >= 0) {
        const int client = snd_seq_client_info_get_client(ci);
        if (client == s.client || client == SND_SEQ_CLIENT_SYSTEM) continue;
        snd_seq_port_info_set_client(pi, client);
        snd_seq_port_info_set_port(pi, -1);
        while (snd_seq_query_next_port(s.seq, pi) >= 0) {
            const unsigned c = snd_seq_port_info_get_capability(pi);
            if ((c & caps) != caps || (c & SND_SEQ_PORT_CAP_NO_EXPORT)) continue;
            out.push_back({client, snd_seq_port_info_get_port(pi),
                           std::string(snd_seq_client_info_get_name(ci)) + ": " + snd_seq_port_info_get_name(pi)});
        }
    }
    return out;
}
}  // namespace

std::vector<AlsaPortAddress> AlsaSequencer::Outputs() {
    return ListPorts(*impl_, SND_SEQ_PORT_CAP_WRITE | SND_SEQ_PORT_CAP_SUBS_WRITE);
}

std::vector<AlsaPortAddress> AlsaSequencer::Inputs() {
    return ListPorts(*impl_, SND_SEQ_PORT_CAP_READ | SND_SEQ_PORT_CAP_SUBS_READ);
}

std::unique_ptr<OutputStream> AlsaSequencer::OpenOutput(const AlsaPortAddress& to, Dispatcher& dispatcher,
                                                         BufferDone done, std::string* error) {
    Impl& s = *impl_;
    std::lock_guard lock(s.mx);
    // A readable port, so connect_to can subscribe the device to it; events marked for subscribers
    // then reach the device.
    const int port = snd_seq_create_simple_port(s.seq, to.name.c_str(),
                                                SND_SEQ_PORT_CAP_READ | SND_SEQ_PORT_CAP_SUBS_READ,
                                                SND_SEQ_PORT_TYPE_MIDI_GENERIC | SND_SEQ_PORT_TYPE_APPLICATION);
    if (port < 0) {
        if (error) *error = snd_strerror(port);
        return nullptr;
    }
    const int queue = snd_seq_alloc_queue(s.seq);
    // A failed queue allocation skips the connect, and the cleanup frees only what was made.
    int r = queue < 0 ? queue : snd_seq_connect_to(s.seq, port, to.client, to.port);
    if (r < 0) {
        if (queue >= 0) snd_seq_free_queue(s.seq, queue);
        snd_seq_delete_simple_port(s.seq, port);
        if (error) *error = snd_strerror(r);
        return nullptr;
    }
    const int id = s.nextId++;
    auto stream = std::make_unique<AlsaOutput>(s, id, port, queue, to.name, dispatcher, std::move(done));
    // Registered under the lock so the reader can find the stream as soon as its first echo
    // arrives.
    s.outputs[id] = stream.get();
    return stream;
}

std::unique_ptr<InputPort> AlsaSequencer::OpenInput(const AlsaPortAddress& from, InputCallback callback,
                                                    std::string* error) {
    Impl& s = *impl_;
    std::lock_guard lock(s.mx);
    // A writable port, so the source's events are delivered to it once connect_from subscribes it.
    const int port = snd_seq_create_simple_port(s.seq, from.name.c_str(),
                                                SND_SEQ_PORT_CAP_WRITE | SND_SEQ_PORT_CAP_SUBS_WRITE,
                                                SND_SEQ_PORT_TYPE_MIDI_GENERIC | SND_SEQ_PORT_TYPE_APPLICATION);
    if (port < 0) {
        if (error) *error = snd_strerror(port);
        return nullptr;
    }
    const int r = snd_seq_connect_from(s.seq, port, from.client, from.port);
    if (r < 0) {
        snd_seq_delete_simple_port(s.seq, port);
        if (error) *error = snd_strerror(r);
        return nullptr;
    }
    auto input = std::make_unique<AlsaInput>(s, port, from.name, std::move(callback));
    // Keyed by this port, which Read compares with each event's dest.port.
    s.inputs[port] = input.get();
    return input;
}

}  // namespace qk::midi
