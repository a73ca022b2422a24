/*
 * Plays a style's tracks in real time on an IPreviewOutput. CPreviewScheduler turns elapsed
 * milliseconds into a tick, sends each track's events up to that tick, keeps sounding notes in
 * fixed slots and derives a bar:beat:tick position from marker and meter events. CPreviewDevice
 * serialises sends to one output stream under a mutex. CPreviewPlayer runs a scheduler on its own
 * thread: Start once, then Advance every period until it returns false or Stop is requested, then
 * Silence.
 */
#include "stylebuilder/stylepreview.h"

#include "platform/midi/midisystem.h"

#include <algorithm>
#include <cstdio>

namespace {

uint32_t Pack(uint8_t status, uint8_t data1, uint8_t data2 = 0) {
    return uint32_t{status} | (uint32_t{data1} << 8) | (uint32_t{data2} << 16);
}

}  // namespace

// --- scheduler ----------------------------------------------------------------------

CPreviewScheduler::CPreviewScheduler(std::shared_ptr<const CStyleSource> style)
    : style_(std::move(style)),
      tpq_(std::max(1, style_->TicksPerQuarter())),
      bpm_(style_->Tempo() > 0 ? style_->Tempo() : 120) {}

int64_t CPreviewScheduler::TicksAt(int64_t elapsedMs, int ticksPerQuarter, int bpm) {
    if (elapsedMs <= 0)
        return 0;
    // Worked from the whole elapsed time rather than summed per call: at 480 ticks per quarter and
    // 120 BPM, 1000 ms gives 1000 * 480 * 120 / 60000 = 960 ticks, two quarters.
    return elapsedMs * ticksPerQuarter * bpm / 60000;
}

void CPreviewScheduler::Start(int64_t nowMs) {
    startMs_ = nowMs;
    lastTick_ = -1;
    // One step before tick 0, so the first Advance reports the position at once.
    lastPositionTick_ = -kPositionStep;
    const std::size_t count = style_->Tracks().size();
    next_.assign(count, 0);
    ended_.assign(count, false);
    endTick_ = -1;
    slots_ = {};
    barTick_ = 0;
    bars_ = 0;
    const auto& meter = style_->TimeSignature();
    beats_ = std::max(1, int{meter[0]});
    // The meter's second byte is a power of two: 2 gives a unit of 4, 3 gives 8, and anything
    // above 6 is capped at 64.
    unit_ = 1 << std::min(6, int{meter[1]});
    // The meter in force at the start is the first track's first one at tick 0.
    if (!style_->Tracks().empty())
        for (const auto& e : style_->Tracks()[0].events) {
            if (e.tick > 0)
                break;
            if (e.status == 0xFF && e.metaType == 0x58 && e.payload.size() >= 2) {
                beats_ = std::max(1, int{e.payload[0]});
                unit_ = 1 << std::min(6, int{e.payload[1]});
            }
        }
}

bool CPreviewScheduler::Advance(int64_t nowMs, IPreviewOutput& out, const PreviewReports& reports) {
    const int64_t target = TicksAt(nowMs - startMs_, tpq_, bpm_);
    // A call within the same tick as the last one sends nothing.
    if (target <= lastTick_)
        return true;
    const auto& tracks = style_->Tracks();
    for (std::size_t t = 0; t < tracks.size(); ++t) {
        if (ended_[t])
            continue;
        const auto& events = tracks[t].events;
        std::size_t& i = next_[t];
        while (i < events.size() && events[i].tick <= target) {
            Handle(events[i], events[i].tick, out, reports);
            ++i;
        }
        // A track counts as ended only once all its events are sent and its own end tick is
        // reached, so its trailing silence still plays.
        if (i >= events.size() && tracks[t].endTick <= target)
            ended_[t] = true;
    }
    lastTick_ = target;
    if (endTick_ < 0 && std::all_of(ended_.begin(), ended_.end(), [](bool e) { return e; })) {
        int64_t last = 0;
        for (const auto& track : tracks)
            last = std::max(last, track.endTick);
        // Rounded down to a quarter boundary, then two quarters on: at 480 ticks per quarter, a
        // last end of 1000 gives 960 + 960 = 1920. Set only once.
        endTick_ = last / tpq_ * tpq_ + 2 * int64_t{tpq_};
    }
    if (target - lastPositionTick_ >= kPositionStep) {
        lastPositionTick_ = target;
        if (reports.position)
            reports.position(PositionText(target));
    }
    return endTick_ < 0 || target < endTick_;
}

void CPreviewScheduler::Handle(const CStyleSource::Event& e, int64_t tick, IPreviewOutput& out,
                               const PreviewReports& reports) {
    const uint8_t kind = e.status & 0xF0;
    const uint8_t channel = e.status & 0x0F;
    // A note-on with velocity 0 falls through to the note-off branch. A new note takes the first
    // free slot, and a repeated note on the same channel takes another one.
    if (kind == 0x90 && e.data2 > 0) {
        for (Slot& s : slots_)
            if (!s.used) {
                s = {channel, e.data1, true};
                out.SendShort(Pack(e.status, e.data1, e.data2));
                return;
            }
        return;  // the table is full: the note is not sent
    }
    // Only the first slot matching channel and note is freed, and its note-off goes out as a
    // note-on with velocity 0.
    if (kind == 0x80 || kind == 0x90) {
        for (Slot& s : slots_)
            if (s.used && s.channel == channel && s.note == e.data1) {
                s.used = false;
                out.SendShort(Pack(static_cast<uint8_t>(0x90 | channel), e.data1, 0));
                return;
            }
        return;
    }
    if (kind == 0xC0 || kind == 0xD0) {
        out.SendShort(Pack(e.status, e.data1));
        return;
    }
    if (kind >= 0xA0 && kind <= 0xE0) {
        out.SendShort(Pack(e.status, e.data1, e.data2));
        return;
    }
    if (e.status == 0xF0) {
        std::vector<uint8_t> message;
        message.reserve(e.payload.size() + 1);
        message.push_back(0xF0);
        message.insert(message.end(), e.payload.begin(), e.payload.end());
        // The payload follows F0 and must end with F7 to be sent; anything else, an empty payload
        // included, is dropped.
        if (message.back() == 0xF7)
            out.SendLong(message.data(), message.size());
        return;
    }
    if (e.status != 0xFF)
        return;
    if (e.metaType == 0x06) {
        const std::string text(e.payload.begin(), std::find(e.payload.begin(), e.payload.end(), uint8_t{0}));
        if (reports.marker)
            reports.marker(text);
        // A marker restarts the bar count at the quarter boundary at or before it, so positions
        // count from the marker.
        barTick_ = tick / tpq_ * tpq_;
        bars_ = 0;
    } else if (e.metaType == 0x58 && e.payload.size() >= 2) {
        const int64_t barTicks = std::max<int64_t>(1, int64_t{tpq_} * 4 * beats_ / unit_);
        // Whole bars under the old meter are banked before it changes, and a partial bar is
        // dropped. In 4/4 at 480 ticks per quarter a bar is 1920 ticks, so a change at tick 4000
        // adds 2 bars and counting resumes from 4000.
        bars_ += (tick - barTick_) / barTicks;
        barTick_ = tick;
        beats_ = std::max(1, int{e.payload[0]});
        unit_ = 1 << std::min(6, int{e.payload[1]});
    }
}

std::string CPreviewScheduler::PositionText(int64_t tick) const {
    // At 480 ticks per quarter in 4/4, beats are 480 ticks and bars 1920. Tick 2500, with no
    // marker or meter change, is bar 2, beat 2, tick 100, and reads " 002:02:100 ".
    const int64_t beatTicks = std::max<int64_t>(1, int64_t{tpq_} * 4 / unit_);
    const int64_t barTicks = beatTicks * beats_;
    const int64_t elapsed = std::max<int64_t>(0, tick - barTick_);
    const int64_t bar = bars_ + elapsed / barTicks;
    const int64_t inBar = elapsed % barTicks;
    char text[48];
    std::snprintf(text, sizeof text, " %03lld:%02lld:%03lld ", static_cast<long long>(bar + 1),
                  static_cast<long long>(inBar / beatTicks + 1), static_cast<long long>(inBar % beatTicks));
    return text;
}

void CPreviewScheduler::Silence(IPreviewOutput& out) {
    for (Slot& s : slots_)
        if (s.used) {
            out.SendShort(Pack(static_cast<uint8_t>(0x80 | s.channel), s.note, 0));
            s.used = false;
        }
    for (uint8_t ch = 0; ch < 16; ++ch) {
        out.SendShort(Pack(static_cast<uint8_t>(0xB0 | ch), 120, 0));
        out.SendShort(Pack(static_cast<uint8_t>(0xB0 | ch), 121, 0));
    }
}

int CPreviewScheduler::SoundingNotes() const {
    return static_cast<int>(std::count_if(slots_.begin(), slots_.end(), [](const Slot& s) { return s.used; }));
}

// --- device -------------------------------------------------------------------------

CPreviewDevice::CPreviewDevice() = default;

CPreviewDevice::~CPreviewDevice() { Close(); }

void CPreviewDevice::SetDevice(int device) {
    Close();
    device_ = device;
}

bool CPreviewDevice::Open() {
    std::lock_guard lock(mutex_);
    if (stream_)
        return true;
    stream_ = qk::midi::MidiSystem::Active().OpenOutput(device_, [](qk::midi::StreamHeader*) {});
    if (!stream_)
        return false;
    static constexpr uint8_t kXgSystemOn[] = {0xF0, 0x43, 0x10, 0x4C, 0x00, 0x00, 0x7E, 0x00, 0xF7};
    // Sent once each time a stream is opened, before any preview message.
    stream_->SendLong(kXgSystemOn, sizeof kXgSystemOn);
    return true;
}

void CPreviewDevice::Close() {
    std::lock_guard lock(mutex_);
    stream_.reset();
}

void CPreviewDevice::SendShort(uint32_t message) {
    std::lock_guard lock(mutex_);
    // Sends made while no stream is open are dropped; the lock stops Close from freeing the stream
    // during a send.
    if (stream_)
        stream_->SendShort(message);
}

void CPreviewDevice::SendLong(const uint8_t* bytes, size_t length) {
    std::lock_guard lock(mutex_);
    if (stream_)
        stream_->SendLong(bytes, length);
}

// --- player -------------------------------------------------------------------------

CPreviewPlayer::CPreviewPlayer(PreviewReports reports, std::function<void()> ended, Clock clock,
                               std::chrono::milliseconds period)
    : reports_(std::move(reports)), ended_(std::move(ended)), clock_(std::move(clock)), period_(period) {}

CPreviewPlayer::~CPreviewPlayer() { Stop(); }

int64_t CPreviewPlayer::SteadyMilliseconds() {
    return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

bool CPreviewPlayer::Play(std::shared_ptr<const CStyleSource> style, IPreviewOutput& out) {
    // Stop joins any running thread first, so at most one preview plays.
    Stop();
    if (!style || !style->IsLoaded() || style->Tracks().empty())
        return false;
    {
        std::lock_guard lock(mutex_);
        stop_ = false;
    }
    playing_ = true;
    // The thread gets the shared style, which keeps it alive, and a pointer to `out`.
    thread_ = std::thread(&CPreviewPlayer::Run, this, std::move(style), &out);
    return true;
}

void CPreviewPlayer::Stop() {
    {
        std::lock_guard lock(mutex_);
        stop_ = true;
    }
    wake_.notify_all();
    if (thread_.joinable())
        thread_.join();
    playing_ = false;
}

void CPreviewPlayer::Run(std::shared_ptr<const CStyleSource> style, IPreviewOutput* out) {
    CPreviewScheduler scheduler(std::move(style));
    scheduler.Start(clock_());
    bool stopped = false;
    for (;;) {
        if (!scheduler.Advance(clock_(), *out, reports_))
            break;
        std::unique_lock lock(mutex_);
        // Waits one period, or less once Stop sets stop_. The tick comes from the clock, so a late
        // wake-up sends everything that has fallen due in one call.
        if (wake_.wait_for(lock, period_, [this] { return stop_; })) {
            stopped = true;
            break;
        }
    }
    scheduler.Silence(*out);
    playing_ = false;
    // Only a preview that reached its own end calls `ended`.
    if (!stopped && ended_)
        ended_();
}
