/*
 * Numbers the syllable slots of a track's notes and pairs them with the syllables of the track's
 * lyric text for the visible measures. CSyllableSlotWalk walks the list's visible notes and counts
 * slots. It keeps a place no sooner than 64 slots after the last one, so a later walk can resume
 * near where it starts. CLyricLayout splits each track's text into verse lines and syllable
 * starts, and ForEachSyllable hands syllable n of each verse to the note that opens slot n.
 * Measure and Layout both go through ForEachSyllable, so they agree on which syllables appear, and
 * both produce nothing until Attach has set the song and window.
 */
#include "notation-engine/lyriclayout.h"

#include <algorithm>
#include <cstdint>
#include <limits>

#include "model/actions.h"
#include "model/midifile.h"
#include "model/notes.h"
#include "model/versetext.h"
#include "notation-engine/draw/notationdraw.h"
#include "notation-engine/measurewindow.h"
#include "notation-engine/scoreengine.h"
#include "platform/codepage.h"

using namespace qk;

// ---- syllable slots --------------------------------------------------------------

namespace {

// A place is kept after at least this many slots past the last one.
constexpr int kSlotsBetweenPlaces = 64;

// A thirty-second note in ticks, at least 1: 480 ticks per quarter gives 60, and anything below 8
// gives 1.
int64_t MinSlotGap(int ticksPerQuarter) { return std::max(1, ticksPerQuarter / 8); }

}  // namespace

void CSyllableSlotWalk::Check(CNoteList& list, int ticksPerQuarter) {
    // Any difference in list identity, change count, item count, song edit count or slot gap means
    // the kept places may carry wrong slot numbers, so all of them are dropped.
    const Key key{&list, list.GetChangeCount(), list.GetCount(), qk::SongEditCount(), MinSlotGap(ticksPerQuarter)};
    if (key == key_) return;
    key_ = key;
    places_.clear();
}

void CSyllableSlotWalk::FromTick(CNoteList& list, int ticksPerQuarter, int64_t fromTick, const Visit& visit) {
    Check(list, ticksPerQuarter);
    // The last place before which every note starts before the tick.
    auto after = std::partition_point(places_.begin(), places_.end(),
                                      [&](const Place& p) { return p.latestNote < fromTick; });
    // partition_point needs places sorted by latestNote, which holds because they are pushed in
    // walk order and latestNote only grows. The walk resumes at the place just before the first
    // one reaching fromTick, or from the start (null) when there is none.
    Walk(list, ticksPerQuarter, after == places_.begin() ? nullptr : &*std::prev(after), visit);
}

void CSyllableSlotWalk::FromSlot(CNoteList& list, int ticksPerQuarter, int slot, const Visit& visit) {
    Check(list, ticksPerQuarter);
    // Places are pushed with rising slot numbers, so this finds the last place whose slot is below
    // n; the opener of slot n lies after it.
    auto after = std::partition_point(places_.begin(), places_.end(), [&](const Place& p) { return p.slot < slot; });
    Walk(list, ticksPerQuarter, after == places_.begin() ? nullptr : &*std::prev(after), visit);
}

void CSyllableSlotWalk::Walk(CNoteList& list, int ticksPerQuarter, const Place* start, const Visit& visit) {
    const int64_t minGap = MinSlotGap(ticksPerQuarter);
    // A fresh state has slot -1, so the first note visited opens slot 0.
    Place state = start != nullptr ? *start : Place{};
    const int64_t startTick = state.itemTick;
    int64_t lastItemTick = startTick;
    // A fresh walk's INT64_MIN start clamps to INT32_MIN, which starts the list search from its
    // first note.
    list.FindNoteFrom(static_cast<int32_t>(std::clamp<int64_t>(startTick, INT32_MIN, INT32_MAX)));
    while (const CNoteData* note = list.GetNextVisibleNote()) {
        const CNoteData* head = list.GetWalkHead();
        // A grouped note is placed by its group head's tick, so all members of a group share one
        // item tick.
        const int64_t itemTick = head != nullptr ? head->GetTick() : note->GetTick();
        // Notes that still sound at the place come before it.
        if (itemTick < startTick) continue;
        // The first note of a new item tick means every earlier item has been counted, so the
        // state before it can be kept as a place.
        if (itemTick > lastItemTick) {
            // Every item at this tick comes from here on: a place to keep.
            const int lastKept = places_.empty() ? -1 : places_.back().slot;
            const int64_t lastKeptTick = places_.empty() ? INT64_MIN : places_.back().itemTick;
            // Requiring a later tick keeps places sorted by tick. Requiring 64 slots since the
            // last kept place bounds their number: with the last one at slot 10, the next can be
            // kept once state.slot reaches 74.
            if (itemTick > lastKeptTick && state.slot - lastKept >= kSlotsBetweenPlaces) {
                state.itemTick = itemTick;
                places_.push_back(state);
            }
            lastItemTick = itemTick;
        }
        const int64_t tick = note->GetTick();
        state.latestNote = std::max(state.latestNote, tick);
        // Distance is measured from the slot's opener, not the previous note. With a gap of 60,
        // notes at 960, 1000 and 1040 give one opener at 960, no new slot at 1000 (40 away), and a
        // new slot at 1040 (80 away).
        const bool opens = state.slot < 0 || tick - state.lastOpen >= minGap || state.lastOpen - tick >= minGap;
        if (opens) {
            ++state.slot;
            state.lastOpen = tick;
        }
        // Places kept before the visitor stops stay valid for later walks.
        if (!visit(*note, state.slot, opens)) return;
    }
}

// ---- lyric rows --------------------------------------------------------------------

CLyricLayout::CLyricLayout() = default;
CLyricLayout::~CLyricLayout() = default;

// Stores the pointers without taking ownership; the destructor does not delete them.
int CLyricLayout::Attach(CMidiFile* song, CMeasureWindow* window, CScoreEngine* engine) {
    song_ = song;
    window_ = window;
    engine_ = engine;
    return 1;
}

const CLyricLayout::TextSplit& CLyricLayout::Split(int track, const std::string& text) {
    const CodePage page = notation::SongTextCodePage(*song_);
    const std::string separators = notation::SongTextSeparators(*song_);
    TextSplit& split = splits_[track];
    // The split is reused while text, separators and the code page's language are all unchanged.
    if (split.language == page.SystemLanguage() && split.separators == separators && split.text == text) return split;
    split.text = text;
    split.separators = separators;
    split.language = page.SystemLanguage();
    split.verses.clear();
    // The view points into the map's own copy of the text, which keeps its address while the entry
    // lives.
    const std::string_view all(split.text);
    // Lines after the tenth are not split and so get no syllables.
    const int verses = std::min(kMaxVerses, CountTextLines(all));
    std::size_t verseStart = 0;
    for (int v = 0; v < verses; ++v) {
        // Verse lines are separated by CRLF; the last line runs to the end of the text.
        const std::size_t crlf = all.find("\r\n", verseStart);
        const std::size_t verseEnd = crlf == std::string_view::npos ? all.size() : crlf;
        const std::string_view verse = all.substr(verseStart, verseEnd - verseStart);
        TextSplit::Verse& out = split.verses.emplace_back();
        out.start = verseStart;
        out.size = verse.size();
        // Where a syllable ends depends only on its own bytes and the one or
        // two after it, so each step reads a window of the verse.
        for (std::size_t pos = 0; pos < verse.size();) {
            out.syllables.push_back(uint32_t(pos));
            // GetTextSyllable's result is used as the text after the syllable. It is accepted only
            // when at least two bytes follow, or when the window reaches the verse end. Otherwise
            // the window doubles: 64, 128, 256 bytes.
            for (std::size_t window = 64;; window *= 2) {
                const std::string_view part = verse.substr(pos, window);
                const bool toEnd = pos + part.size() == verse.size();
                const std::string rest = GetTextSyllable(part, 1, true, separators, page);
                if (!rest.empty() && (rest.size() >= 2 || toEnd)) {
                    pos += part.size() - rest.size();
                    break;
                }
                if (toEnd) {
                    // No syllable end was found before the verse end, so the rest of the verse is
                    // one syllable.
                    pos = verse.size();
                    break;
                }
            }
        }
        verseStart = verseEnd + 2;
    }
    return split;
}

void CLyricLayout::ForEachSyllable(int track, const SyllableFn& fn) {
    if (song_ == nullptr || window_ == nullptr) return;
    CNoteList* list = song_->GetNoteList(track);
    const int visible = window_->GetVisibleCount();
    if (list == nullptr || visible <= 0) return;
    const std::string& text = song_->GetLyric(track);
    if (text.empty()) return;
    const int tpq = std::max<int>(1, song_->GetTicksPerQuarter());
    // Notes slightly before the first bar still count: 480 ticks per quarter starts the range 20
    // ticks early. The range ends 5 ticks before the measure after the visible ones.
    const int64_t from = int64_t{window_->GetLaidStartTick(0)} - tpq / 24;
    const int64_t to = int64_t{window_->GetLaidStartTick(visible)} - 5;

    const TextSplit& split = Split(track, text);
    // The slot openers of the notes in range.
    struct Opener {
        int slot;
        const CNoteData* note;
    };
    std::vector<Opener> openers;
    // Notes before `from` are still walked so that slot numbers count from the song's first note,
    // but only openers inside the range are kept.
    walks_[track].FromTick(*list, tpq, from, [&](const CNoteData& note, int slot, bool opens) {
        const int64_t tick = note.GetTick();
        if (tick > to) return false;
        if (opens && tick >= from) openers.push_back({slot, &note});
        return true;
    });
    for (int i = 0; i < int(split.verses.size()); ++i) {
        const TextSplit::Verse& v = split.verses[std::size_t(i)];
        const std::string_view verse = std::string_view(split.text).substr(v.start, v.size);
        for (const Opener& o : openers) {
            const std::size_t n = std::size_t(o.slot);
            // Openers come in rising slot order, so once one passes the verse's syllable count,
            // every later one does too.
            if (n >= v.syllables.size()) break;
            const std::size_t end = n + 1 < v.syllables.size() ? v.syllables[n + 1] : verse.size();
            std::string_view piece = verse.substr(v.syllables[n], end - v.syllables[n]);
            // One trailing space is dropped. A piece that was only that space is skipped, but its
            // slot stays used.
            if (!piece.empty() && piece.back() == ' ') piece.remove_suffix(1);
            if (piece.empty()) continue;
            fn(i, o.slot, *o.note, piece);
        }
    }
}

std::vector<CLyricLayout::Measured> CLyricLayout::Measure(Canvas& dc, int track) {
    std::vector<Measured> out;
    ForEachSyllable(track, [&](int verse, int, const CNoteData& note, std::string_view syllable) {
        out.push_back({note.GetTick(), verse, dc.GetTextExtent(syllable).cx});
    });
    return out;
}

void CLyricLayout::Layout(Canvas& dc, int track, int y, int left) {
    // Cleared first so an early return leaves no syllables from an earlier layout.
    placed_.clear();
    if (song_ == nullptr || window_ == nullptr || engine_ == nullptr) return;
    const int lineHeight = dc.GetTextExtent("A").cy;
    // The old alignment is restored once all syllables are drawn.
    const uint32_t oldAlign = dc.SetTextAlign(TextAlign::Left | TextAlign::Top);
    // Each syllable is centred under its note; the view gives the measures
    // the room for that (FitMeasureRooms). Where it has not, a syllable keeps
    // a space after the one before it on its line, so that a reader still
    // tells them apart, and starts no further left than the row's edge.
    const int gap = std::max(1, dc.GetTextExtent(" ").cx);
    int verse = -1;
    int minLeft = left;
    ForEachSyllable(track, [&](int i, int slot, const CNoteData& note, std::string_view piece) {
        if (i != verse) {
            verse = i;
            // Each verse line starts again at the row's left edge.
            minLeft = left;
        }
        const int x = engine_->GetNoteX(&note);
        // A note the engine gave no position is skipped and does not push the next syllable right.
        if (x < 0) return;
        std::string syllable(piece);
        const int width = dc.GetTextExtent(syllable).cx;
        // For a note at x 100 and a syllable 30 wide, the start is 85. If the previous syllable
        // ended so that minLeft is 90, it starts at 90 instead.
        const int start = std::max(x - width / 2, minLeft);
        const int top = y + i * lineHeight;
        dc.TextOut(start, top, syllable);
        minLeft = start + width + gap;
        placed_.push_back({std::move(syllable), i, slot, start, top, width, x});
    });
    dc.SetTextAlign(oldAlign);
}
