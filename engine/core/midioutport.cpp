#include "engine/core/midioutport.h"

#include "platform/midi/midisystem.h"

#include <algorithm>
#include <cstdio>
#include <string>
#include <cstring>
#include <utility>
#include <vector>

using qk::midi::StreamHeader;

// --- CMidiStreamPort -----------------------------------------------------------

CMidiStreamPort::CMidiStreamPort(int device, IMidiPortHost* host)
    : host_(host), device_(device), buffers_(new Buffer[kBufferCount]) {
    for (int i = 0; i < kBufferCount; ++i) {
        StreamHeader& h = buffers_[i].header;
        h.data = buffers_[i].data;
        h.bufferLength = kBufferBytes;
        h.bytesRecorded = 0;
    }
}

CMidiStreamPort::~CMidiStreamPort() {
    std::unique_ptr<qk::midi::OutputStream> stream;
    {
        std::lock_guard lock(mx_);
        StopStreamLocked();
        stream = std::move(stream_);
    }
    // Closing waits for a buffer-done callback that is already running; the port
    // lock must not be held then.
    stream.reset();
}

bool CMidiStreamPort::IsOpen() const {
    std::lock_guard lock(mx_);
    return stream_ != nullptr;
}

CMidiStreamPort::State CMidiStreamPort::GetState() const {
    std::lock_guard lock(mx_);
    return state_;
}

int CMidiStreamPort::GetTimeDivision() const {
    std::lock_guard lock(mx_);
    return division_;
}

int64_t CMidiStreamPort::GetLastQueuedTick() const {
    std::lock_guard lock(mx_);
    return lastTick_;
}

int CMidiStreamPort::GetLead() const {
    std::lock_guard lock(mx_);
    return lead_;
}

bool CMidiStreamPort::HasSendFailed() const {
    std::lock_guard lock(mx_);
    return sendFailed_;
}

CMidiStreamPort::PortLock::~PortLock() {
    const bool started = std::exchange(port_.startedPending_, false);
    lock_.unlock();
    if (started && port_.host_) port_.host_->OutputStarted();
}

qk::Message CMidiStreamPort::OpenFailure() const {
    std::lock_guard lock(mx_);
    return openFailure_;
}

qk::Message OutputOpenFailure(int device, int deviceCount) {
    // The built-in synthesizer is there whenever the machine has a sound output.
    if (device <= 0) return qk::Message(engine_msg::kCantOpenOutNoSound);
    if (device >= deviceCount) return qk::Message(engine_msg::kCantOpenOutGone, {std::to_string(device)});
    return qk::Message(engine_msg::kCantOpenOutFailed, {std::to_string(device)});
}

bool CMidiStreamPort::OpenLocked(bool& failed) {
    failed = false;
    if (stream_) return true;
    std::string error;
    qk::midi::MidiSystem& system = qk::midi::MidiSystem::Active();
    stream_ = system.OpenOutput(device_, [this](StreamHeader* h) { OnBufferDone(h); }, &error);
    if (!stream_) {
        failed = true;
        openFailure_ = OutputOpenFailure(device_, static_cast<int>(system.OutputDevices().size()));
        if (!error.empty()) std::fprintf(stderr, "MIDI output %d: %s\n", device_, error.c_str());
        return false;
    }
    openFailure_ = qk::Message();
    state_ = State::kStopped;
    if (division_) stream_->SetTimeDivision(division_);
    stream_->SendLong(kXgSystemOn, sizeof kXgSystemOn);
    return true;
}

bool CMidiStreamPort::Open(bool open) {
    if (open) {
        bool failed;
        {
            std::lock_guard lock(mx_);
            OpenLocked(failed);
        }
        if (failed && host_) host_->ShowMessage(OpenFailure());
        return !failed;
    }
    std::unique_ptr<qk::midi::OutputStream> stream;
    {
        std::lock_guard lock(mx_);
        StopStreamLocked();
        stream = std::move(stream_);
    }
    stream.reset();
    return true;
}

int CMidiStreamPort::SetTimeDivisionLocked(int division) {
    if (division == division_ && stream_) return 0;
    if (stream_ && stream_->IsRunning()) StopStreamLocked();
    state_ = State::kStopped;
    bool failed;
    if (!OpenLocked(failed)) return kErrorNoStream;
    if (division) division_ = division;
    firstBuffer_ = true;
    return division_ ? stream_->SetTimeDivision(division_) : 0;
}

int CMidiStreamPort::SetTimeDivision(int division) {
    std::lock_guard lock(mx_);
    return SetTimeDivisionLocked(division);
}

int32_t CMidiStreamPort::Position() {
    std::lock_guard lock(mx_);
    if (state_ != State::kPlaying || !stream_) return lastPosition_;
    const int64_t p = stream_->Position() - lead_;
    lastPosition_ = static_cast<int32_t>(std::clamp<int64_t>(p, 0, INT32_MAX));
    return lastPosition_;
}

void CMidiStreamPort::SetLead(int perMille) {
    std::lock_guard lock(mx_);
    lead_ = division_ * perMille / 500;
    lastTick_ -= lead_;
}

void CMidiStreamPort::Pad(int32_t tick) {
    PortLock lock(*this);
    if (!stream_ || buffersOut_.load() >= 2) return;
    StreamHeader& h = buffers_[current_].header;
    if (h.bytesRecorded < kFillerLimit && kBufferBytes - h.bytesRecorded >= qk::midi::kRecordSize) {
        const uint32_t delta = AdvanceTicksLocked(tick);
        h.bytesRecorded += static_cast<uint32_t>(qk::midi::PutNop(h.data + h.bytesRecorded, delta));
    }
    SendBufferLocked();
}

uint32_t CMidiStreamPort::AdvanceTicksLocked(int64_t tick) {
    // An event never goes before the last one queued: the delta cannot be negative.
    const int64_t delta = std::max<int64_t>(0, tick + 1 - lastTick_);
    lastTick_ = std::max<int64_t>(lastTick_, tick + 1);
    bufferTicks_ += delta;
    return static_cast<uint32_t>(delta);
}

template <class Put>
bool CMidiStreamPort::QueueRecordLocked(int64_t tick, Put put) {
    if (!stream_ || buffersOut_.load() >= kBufferCount) return false;
    StreamHeader* h = &buffers_[current_].header;
    if (kBufferBytes - h->bytesRecorded < kReserve) {
        // Only a buffer that could not be handed over is left this full: try
        // again, and refuse the event while it still cannot go.
        if (!SendBufferLocked() || buffersOut_.load() >= kBufferCount) return false;
        h = &buffers_[current_].header;
    }
    const uint32_t delta = AdvanceTicksLocked(tick);
    h->bytesRecorded += static_cast<uint32_t>(put(h->data + h->bytesRecorded, delta));
    if ((firstBuffer_ && bufferTicks_ > static_cast<int64_t>(division_) * 4) ||
        kBufferBytes - h->bytesRecorded < kReserve)
        SendBufferLocked();
    return true;
}

bool CMidiStreamPort::QueueShortLocked(int64_t tick, uint32_t message) {
    return QueueRecordLocked(tick, [message](uint8_t* at, uint32_t delta) {
        return qk::midi::PutShort(at, delta, message);
    });
}

bool CMidiStreamPort::QueueTempoLocked(int64_t tick, uint32_t microsPerQuarter) {
    // Taken whenever the open buffer is free, also with four buffers out: it is
    // written where it would be written after waiting for one to come back, and
    // nothing waits on the thread that buffers come back to.
    return QueueRecordLocked(tick, [microsPerQuarter](uint8_t* at, uint32_t delta) {
        return qk::midi::PutTempo(at, delta, microsPerQuarter);
    });
}

bool CMidiStreamPort::QueueLongLocked(int64_t tick, const uint8_t* bytes, size_t length, bool withF0) {
    if (!stream_ || !bytes || length == 0) return false;
    const size_t total = length + (withF0 ? 1 : 0);
    const size_t need = qk::midi::LongRecordSize(total);
    if (need + 16 > kBufferBytes) return false;  // can never fit a buffer
    StreamHeader* h = &buffers_[current_].header;
    if (kBufferBytes - h->bytesRecorded < need + 16) {
        // Needs the next buffer: one must stay free after this one goes out.
        if (buffersOut_.load() > kBufferCount - 2) return false;
        if (!SendBufferLocked()) return false;
        h = &buffers_[current_].header;
    } else if (buffersOut_.load() >= kBufferCount) {
        return false;
    }
    uint8_t* at = h->data + h->bytesRecorded;
    const uint32_t delta = AdvanceTicksLocked(tick);
    // Write the record, then put the bytes in place (with the leading F0).
    qk::midi::PutLong(at, delta, bytes, 0);
    const uint32_t word = qk::midi::kEventLongFlag | static_cast<uint32_t>(total);
    std::memcpy(at + 8, &word, 4);
    uint8_t* p = at + qk::midi::kRecordSize;
    if (withF0) *p++ = 0xF0;
    std::memcpy(p, bytes, length);
    std::memset(p + length, 0, need - qk::midi::kRecordSize - total);
    h->bytesRecorded += static_cast<uint32_t>(need);
    if (kBufferBytes - h->bytesRecorded < kReserve) SendBufferLocked();
    return true;
}

bool CMidiStreamPort::SendBufferLocked() {
    if (!stream_) return false;
    firstBuffer_ = false;
    Buffer& b = buffers_[current_];
    if (buffersOut_.load() >= kBufferCount || b.header.inQueue.load()) return false;
    b.header.user = epoch_;
    buffersOut_.fetch_add(1);
    if (!stream_->Out(&b.header)) {
        buffersOut_.fetch_sub(1);
        sendFailed_ = true;
        return false;
    }
    sendFailed_ = false;
    current_ = (current_ + 1) % kBufferCount;
    buffers_[current_].header.bytesRecorded = 0;
    bufferTicks_ = 0;
    if (state_ != State::kPlaying) {
        state_ = State::kPlaying;
        stream_->Restart();
        startedPending_ = true;
    }
    return true;
}

void CMidiStreamPort::StopStreamLocked() {
    if (stream_) {
        // Takes every buffer back at once and turns off the notes the device
        // sounded; nothing waits for buffers that will not come back.
        stream_->Stop();
        stream_->Reset();
    }
    ++epoch_;
    buffersOut_.store(0);
    for (int i = 0; i < kBufferCount; ++i) buffers_[i].header.bytesRecorded = 0;
    current_ = 0;
    lastTick_ = 0;
    bufferTicks_ = 0;
    lead_ = 0;
    sendFailed_ = false;
    state_ = State::kStopped;
    firstBuffer_ = true;
    if (stream_ && division_) stream_->SetTimeDivision(division_);
}

void CMidiStreamPort::OnBufferDone(StreamHeader* header) {
    {
        std::lock_guard lock(mx_);
        // Handed over before a stop, or already handed over again: not ours to count.
        if (header->user != epoch_ || header->inQueue.load()) return;
        if (buffersOut_.load() > 0) buffersOut_.fetch_sub(1);
        if (state_ != State::kPlaying) return;
    }
    BufferReturned();
}

// --- CMidiOutPort --------------------------------------------------------------

CMidiOutPort::CMidiOutPort(int device, IMidiPortHost* host) : CMidiStreamPort(device, host) {
    std::fill(std::begin(programs_), std::end(programs_), kUnknown);
}

CMidiOutPort::~CMidiOutPort() {
    // Close here, while this object is whole: a late callback may still reach it.
    Open(false);
}

void CMidiOutPort::SetPlayData(IMidiPortPlayData* play) { play_.store(play); }

IMidiPortPlayData* CMidiOutPort::GetPlayData() const { return play_.load(); }

bool CMidiOutPort::IsStreaming() const {
    std::lock_guard lock(mx_);
    return streaming_;
}

int32_t CMidiOutPort::QueueTick() const {
    IMidiPortPlayData* play = play_.load();
    return play ? play->GetQueueTick() : 0;
}

bool CMidiOutPort::StartStream(int division) {
    {
        std::lock_guard lock(mx_);
        if (streaming_) return false;
        streaming_ = true;
    }
    if (host_) host_->ClearChannelLevels();
    PortLock lock(*this);
    if (SetTimeDivisionLocked(division) != 0) {
        streaming_ = false;
        return false;
    }
    for (int ch = 0; ch < 16; ++ch)
        if (programs_[ch] != kUnknown) QueueShortLocked(0, static_cast<uint32_t>(0xC0 | ch) | programs_[ch] << 8);
    for (int ch = 0; ch < 16; ++ch) {
        if (ch == 9) continue;
        for (const Note& n : notes_[ch]) {
            if (n.pitch == kUnknown) continue;
            QueueShortLocked(0, static_cast<uint32_t>(0x90 | ch) | n.pitch << 8 | n.velocity << 16);
            break;
        }
    }
    return true;
}

void CMidiOutPort::StopStream() {
    std::lock_guard lock(mx_);
    StopStreamLocked();
    ClearPendingLocked();
    std::fill(std::begin(programs_), std::end(programs_), kUnknown);
    for (auto& channel : notes_)
        for (Note& n : channel) n = Note{};
    streaming_ = false;
}

bool CMidiOutPort::Emit(uint32_t message, int64_t tick) {
    if (streaming_) return QueueShortLocked(tick, message);
    // Outside a run everything goes out at once, notes included, so that a
    // note entered in a view sounds.
    return stream_ && stream_->SendShort(message);
}

bool CMidiOutPort::Send(uint8_t status, uint8_t data1, uint8_t data2) {
    if (status < 0x80) return false;
    const int64_t tick = QueueTick();
    PortLock lock(*this);
    if (streaming_) FlushPendingLocked();
    const int ch = status & 0x0F;
    const int kind = status & 0xF0;
    const uint32_t message = status | static_cast<uint32_t>(data1) << 8 | static_cast<uint32_t>(data2) << 16;
    if (kind == 0x80 || (kind == 0x90 && data2 == 0)) {
        if (ch == 9) return Emit(0x89 | static_cast<uint32_t>(data1) << 8, tick);
        for (Note& n : notes_[ch]) {
            if (n.pitch != data1) continue;
            // A refused note-off keeps its slot, so the note is still released later.
            if (!Emit(static_cast<uint32_t>(0x80 | ch) | static_cast<uint32_t>(data1) << 8, tick)) return false;
            n = Note{};
            return true;
        }
        return false;
    }
    if (kind == 0x90) {
        if (ch == 9) return Emit(0x99 | static_cast<uint32_t>(data1) << 8 | static_cast<uint32_t>(data2) << 16, tick);
        for (Note& n : notes_[ch]) {
            if (n.pitch != kUnknown) continue;
            if (!Emit(message, tick)) return false;
            n.pitch = data1;
            n.velocity = data2;
            return true;
        }
        return false;  // every slot of the channel is taken
    }
    if (kind == 0xC0) {
        if (programs_[ch] == data1) return false;
        if (!Emit(message & 0xFFFF, tick)) return false;
        NoteProgramLocked(message);
        return true;
    }
    if (kind == 0xB0) NoteProgramLocked(message);
    return Emit(message, tick);
}

void CMidiOutPort::NoteProgramLocked(uint32_t message) {
    const int ch = message & 0x0F;
    const uint8_t data1 = (message >> 8) & 0x7F;
    switch (message & 0xF0) {
    case 0xC0:
        programs_[ch] = data1;
        break;
    case 0xB0:
        // Bank select goes out, and the program must follow it: the next
        // program change is sent even when it repeats the cached one.
        if (data1 == 0 || data1 == 32) programs_[ch] = kUnknown;
        break;
    default:
        break;
    }
}

bool CMidiOutPort::SendTempo(int bpm) {
    if (bpm < 1) bpm = 1;
    const uint32_t micros = std::min<uint32_t>(60000000u / static_cast<uint32_t>(bpm), 0xFFFFFF);
    const int64_t tick = QueueTick();
    PortLock lock(*this);
    if (!streaming_) return QueueTempoLocked(tick, micros);
    if (FlushPendingLocked() && QueueTempoLocked(tick, micros)) return true;
    // Refused, or behind messages that still wait: it waits too. A later tempo
    // change replaces one that has not gone in yet.
    pendingTempo_ = micros;
    pendingTempoTick_ = tick;
    return true;
}

bool CMidiOutPort::SendLong(const uint8_t* bytes, size_t length) {
    if (!bytes || length == 0) return false;
    const int64_t tick = QueueTick();
    PortLock lock(*this);
    // A system-exclusive message may reset the device (a System On message):
    // every channel's next program change goes out, whatever the cache says.
    std::fill(std::begin(programs_), std::end(programs_), kUnknown);
    if (streaming_) {
        if (FlushPendingLocked() && QueueLongLocked(tick, bytes, length, true)) return true;
        return KeepLongLocked(tick, bytes, length, true);
    }
    if (!stream_) return false;
    std::vector<uint8_t> whole(length + 1);
    whole[0] = 0xF0;
    std::memcpy(whole.data() + 1, bytes, length);
    return stream_->SendLong(whole.data(), whole.size());
}

bool CMidiOutPort::SendRaw(const uint8_t* bytes, size_t length) {
    if (!bytes || length == 0) return false;
    const int64_t tick = QueueTick();
    PortLock lock(*this);
    // A system-exclusive message may reset the device (a System On message):
    // every channel's next program change goes out, whatever the cache says.
    std::fill(std::begin(programs_), std::end(programs_), kUnknown);
    if (streaming_) {
        if (FlushPendingLocked() && QueueLongLocked(tick, bytes, length, false)) return true;
        return KeepLongLocked(tick, bytes, length, false);
    }
    // Outside a run it goes out at once; no stream reset follows, so raw
    // messages sent one after another all arrive.
    return stream_ && stream_->SendLong(bytes, length);
}

bool CMidiOutPort::SendNow(uint32_t message) {
    std::lock_guard lock(mx_);
    if (!stream_ || !stream_->SendShort(message)) return false;
    // The device has this program now: the cache that filters the play data's
    // program changes follows, so that the next one is not taken as repeated.
    NoteProgramLocked(message);
    return true;
}

void CMidiOutPort::ReleaseAll() {
    const int64_t tick = QueueTick();
    PortLock lock(*this);
    if (!streaming_) {
        ReleaseHeldLocked(tick);
        return;
    }
    if (FlushPendingLocked() && ReleaseHeldLocked(tick)) return;
    pendingRelease_ = true;
    pendingReleaseTick_ = tick;
}

bool CMidiOutPort::ReleaseHeldLocked(int64_t tick) {
    bool all = true;
    for (int ch = 0; ch < 16; ++ch) {
        for (Note& n : notes_[ch]) {
            if (n.pitch == kUnknown) continue;
            if (Emit(static_cast<uint32_t>(0x80 | ch) | static_cast<uint32_t>(n.pitch) << 8, tick)) {
                n = Note{};
            } else {
                all = false;
            }
        }
    }
    return all;
}

bool CMidiOutPort::HasPendingLocked() const {
    return pendingTempo_ != 0 || pendingLongCount_ > 0 || pendingRelease_;
}

bool CMidiOutPort::HasPendingMessages() const {
    std::lock_guard lock(mx_);
    return HasPendingLocked();
}

bool CMidiOutPort::KeepLongLocked(int64_t tick, const uint8_t* bytes, size_t length, bool withF0) {
    if (pendingLongCount_ >= kPendingLongCount || length > kPendingLongBytes - pendingBytesUsed_) return false;
    std::memcpy(pendingBytes_ + pendingBytesUsed_, bytes, length);
    pendingLongs_[pendingLongCount_++] =
        PendingLong{tick, static_cast<uint32_t>(pendingBytesUsed_), static_cast<uint32_t>(length), withF0};
    pendingBytesUsed_ += length;
    return true;
}

bool CMidiOutPort::FlushPendingLocked() {
    if (!HasPendingLocked()) return true;
    if (pendingTempo_ != 0) {
        if (!QueueTempoLocked(pendingTempoTick_, pendingTempo_)) return false;
        pendingTempo_ = 0;
    }
    while (pendingLongCount_ > 0) {
        const PendingLong first = pendingLongs_[0];
        if (!QueueLongLocked(first.tick, pendingBytes_ + first.offset, first.length, first.withF0)) return false;
        // The first one went in: the others move up.
        std::memmove(pendingBytes_, pendingBytes_ + first.length, pendingBytesUsed_ - first.length);
        pendingBytesUsed_ -= first.length;
        for (size_t i = 1; i < pendingLongCount_; ++i) {
            pendingLongs_[i - 1] = pendingLongs_[i];
            pendingLongs_[i - 1].offset -= first.length;
        }
        --pendingLongCount_;
    }
    if (pendingRelease_) {
        if (!ReleaseHeldLocked(pendingReleaseTick_)) return false;
        pendingRelease_ = false;
    }
    return true;
}

void CMidiOutPort::ClearPendingLocked() {
    pendingTempo_ = 0;
    pendingLongCount_ = 0;
    pendingBytesUsed_ = 0;
    pendingRelease_ = false;
}

uint8_t CMidiOutPort::GetCachedProgram(int channel) const {
    std::lock_guard lock(mx_);
    return channel >= 0 && channel < 16 ? programs_[channel] : kUnknown;
}

int CMidiOutPort::CountHeldNotes(int channel) const {
    std::lock_guard lock(mx_);
    if (channel < 0 || channel > 15) return 0;
    return static_cast<int>(std::count_if(std::begin(notes_[channel]), std::end(notes_[channel]),
                                          [](const Note& n) { return n.pitch != kUnknown; }));
}

void CMidiOutPort::BufferReturned() {
    {
        // What the full ring refused goes in first, ahead of what the pump sends.
        PortLock lock(*this);
        if (streaming_) FlushPendingLocked();
    }
    if (host_) host_->BufferPump(*this);
}
