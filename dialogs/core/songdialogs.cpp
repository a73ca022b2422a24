/*
 * Holds the logic behind the song-editing dialogs: each presenter reads its initial field values
 * from a CMidiFile and, on OK, checks the entered texts before editing the song. Checks run in a
 * fixed order, and the first failure returns a Refusal naming the control and message before any
 * change is made. Later ranges often depend on earlier fields, such as a beat limited by the
 * measure just read. Field joins ParseWhole with the common range message, and success returns
 * nullopt after the edit.
 */
#include "dialogs/core/songdialogs.h"

#include "dialogs/core/drennicstrings.h"
#include "model/midifile.h"

#include <algorithm>
#include <climits>

namespace drennic {

namespace {

// The message takes the bounds as its two text arguments, e.g. "1" and "65000" for a measure
// field.
Refusal RangeRefusal(int control, long min, long max) {
    return Refusal{control, qk::Message(msg::kRange, {std::to_string(min), std::to_string(max)})};
}

// Reads a field; false (and the refusal) when it is not a number in range.
bool Field(const std::string& text, int control, long min, long max, long& value, std::optional<Refusal>& refusal) {
    // On failure value keeps what it held, since ParseWhole writes it only on success.
    if (ParseWhole(text, min, max, value)) return true;
    refusal = RangeRefusal(control, min, max);
    return false;
}

int MeasureCount(const CMidiFile& song) { return static_cast<int>(song.GetMeasures()->GetMeasureCount()); }

}  // namespace

int MeasureOfTick(const CMidiFile& song, int32_t tick) {
    int measure = 0, beat = 0, tickInBeat = 0;
    // Beat and tick within the measure are computed but discarded.
    song.GetMeasures()->TickToMeasure(tick, measure, beat, tickInBeat);
    return measure;
}

// ---- 538 ------------------------------------------------------------------------

CTotalMeasuresPresenter::CTotalMeasuresPresenter(CMidiFile& song) : song_(song) {}

std::string CTotalMeasuresPresenter::CountText() const { return std::to_string(MeasureCount(song_)); }

std::optional<Refusal> CTotalMeasuresPresenter::Ok(const std::string& countText) {
    std::optional<Refusal> refusal;
    long count = 0;
    // The count is the only field, and it goes straight to SetMeasureCount once it is in range.
    if (!Field(countText, kCount, 1, kMaxMeasure, count, refusal)) return refusal;
    song_.GetMeasures()->SetMeasureCount(static_cast<uint32_t>(count));
    return std::nullopt;
}

// ---- 602 ------------------------------------------------------------------------

CTempoPresenter::CTempoPresenter(CMidiFile& song, int32_t positionTick) : song_(song) {
    int m = 0, b = 0, t = 0;
    song.GetMeasures()->TickToMeasure(positionTick, m, b, t);
    // Measure and beat are shown from 1; the tick within the beat stays 0-based.
    measure_ = m + 1;
    beat_ = b + 1;
    tick_ = t;
    // The tempo is read at the tick rebuilt from the measure, beat and tick found above.
    tempo_ = song.GetTempoList()->GetTempoAt(song.GetMeasures()->MeasureToTick(m, b, t));
}

std::optional<Refusal> CTempoPresenter::Ok(const Fields& fields) {
    std::optional<Refusal> refusal;
    long tempo = 0, measure = 0, beat = 0, tick = 0;
    // Zero or negative tempos get their own message, checked before the range so that "0" is not
    // reported as outside 1..65535.
    if (ParseWhole(fields.tempo, LONG_MIN, 0, tempo)) return Refusal{kTempo, qk::Message(msg::kTempoZero)};
    if (!Field(fields.tempo, kTempo, 1, kMaxTempo, tempo, refusal)) return refusal;
    if (!Field(fields.measure, kMeasure, 1, kMaxMeasure, measure, refusal)) return refusal;
    const CMeasurePtrArray& measures = *song_.GetMeasures();
    const int m = static_cast<int>(measure - 1);
    // The beat and tick limits come from the measure just entered, so the measure must be read
    // first; e.g. 4 beats of 480 ticks allow beat 1..4 and tick 0..479.
    if (!Field(fields.beat, kBeat, 1, measures.GetBeatsPerMeasure(m), beat, refusal)) return refusal;
    if (!Field(fields.tick, kTick, 0, measures.GetBeatTicks(m) - 1, tick, refusal)) return refusal;
    const int32_t at = measures.MeasureToTick(m, static_cast<int>(beat - 1), static_cast<int>(tick));
    song_.GetTempoList()->SetTempo(at, static_cast<int>(tempo));
    return std::nullopt;
}

// ---- 570 ------------------------------------------------------------------------

CKeyTimePresenter::CKeyTimePresenter(CMidiFile& song, int32_t positionTick) : song_(song) {
    initial_ = FieldsFor(MeasureOfTick(song, positionTick) + 1);
}

CKeyTimePresenter::Fields CKeyTimePresenter::FieldsFor(int measure) const {
    const CMeasurePtrArray& measures = *song_.GetMeasures();
    // Measures below 1 fall back to the first measure.
    const int m = std::max(measure, 1) - 1;
    Fields f;
    f.measure = m + 1;
    f.actBeats = measures.GetBeatsPerMeasure(m);
    const int alt = measures.GetAlternativeBeats(m);
    // Zero alternative beats means the measure has none, so the written beats equal the actual
    // ones.
    f.beats = alt != 0 ? alt : f.actBeats;
    f.free = measures.IsFreeMeter(m);
    const int unit = measures.GetBeatUnit(m);
    // Unit 2, 4 or 8 maps to combo entries 0, 1, 2; any other unit leaves the combo empty (-1).
    f.unitIndex = unit == 2 ? 0 : unit == 4 ? 1 : unit == 8 ? 2 : -1;
    // Key +7 gives index 0 ("#C"), 0 gives 7 ("C"), and -7 gives 14 ("bC"); Ok inverts this with
    // the same 7 - x.
    f.keyIndex = 7 - measures.GetKeySignature(m);
    // Only the first and last measures may hold a different actual beat count.
    f.actBeatsEnabled = m == 0 || m + 1 == MeasureCount(song_);
    return f;
}

std::optional<Refusal> CKeyTimePresenter::Ok(const Texts& texts) {
    std::optional<Refusal> refusal;
    long measure = 0, beats = 0, actBeats = 0;
    if (!Field(texts.measure, kMeasure, 1, kMaxMeasure, measure, refusal)) return refusal;
    if (!ParseWhole(texts.beats, 1, kMaxBeats, beats)) return Refusal{kBeats, qk::Message(msg::kBeatsRange)};
    const int m = static_cast<int>(measure);
    // The actual-beats field is read only at an edge measure; elsewhere actBeats stays 0 and is
    // not used.
    const bool edge = m == 1 || m == MeasureCount(song_);
    if (edge && !ParseWhole(texts.actBeats, 1, kMaxBeats, actBeats))
        return Refusal{kActBeats, qk::Message(msg::kBeatsRange)};
    // No entry chosen in "Value:" stands for the first one.
    const int unitIndex = texts.unitIndex >= 0 && texts.unitIndex < 3 ? texts.unitIndex : 0;
    // Index 0, 1, 2 gives unit 2, 4, 8.
    const int unit = 2 << unitIndex;
    const uint32_t tpq = song_.GetTicksPerQuarter();
    // Ticks per beat is tpq * 4 / unit; with tpq 1 and unit 8 that is 0, a beat shorter than one
    // tick.
    if (tpq * 4 / static_cast<uint32_t>(unit) < 1)
        return Refusal{kUnit, qk::Message(msg::kBeatTooShort, {std::to_string(tpq)})};
    const int key = 7 - std::clamp(texts.keyIndex, 0, 14);
    const int flag = texts.free ? 0x80 : 0;

    CMeasurePtrArray& measures = *song_.GetMeasures();
    const int b = static_cast<int>(beats);
    const int a = static_cast<int>(actBeats);
    // A first measure of fewer (or more) beats than the meter is a pickup:
    // the second measure's entry is written too.
    const bool writeSecond = m == 1 && b != a;
    // The key that was in force at the measure finally chosen, and the end of
    // the stretch it held (the next entry of the table as it was, behind the
    // entries written here).
    const int oldKey = measures.GetKeySignature(m - 1);
    const int lastWritten = writeSecond ? 1 : m - 1;
    int nextEntry = -1;
    // The loop breaks at the first entry, in table order, whose first measure lies beyond
    // lastWritten; nextEntry stays -1 when there is none.
    for (int i = 0; i < measures.GetCount(); ++i) {
        if (measures.GetEntry(i)->GetFirstMeasure() > lastWritten) {
            nextEntry = measures.GetEntry(i)->GetFirstMeasure();
            break;
        }
    }

    if (edge) {
        // Edge measures store the actual beats a and, as the alternative, the written beats b plus
        // the flag; other measures store b for both. E.g. a pickup of 1 before 4/4 stores 1 and 4
        // at measure 0, then 4 and 4 at measure 1.
        measures.SetMeasureInfo(m - 1, key, a, unit, b | flag);
        if (writeSecond) measures.SetMeasureInfo(1, key, b, unit, b | flag);
    } else {
        measures.SetMeasureInfo(m - 1, key, b, unit, b | flag);
    }

    const int d = CMidiFile::KeyToTonicOffset(oldKey) - CMidiFile::KeyToTonicOffset(key);
    // Chord roots from the edited measure up to the next entry's start, or to the end when there
    // is none, move by the change in tonic offset; only the low nibble is shifted and the high
    // nibble is kept.
    if (d != 0) {
        const int32_t from = measures.GetMeasureStartTick(m - 1);
        const int64_t to = nextEntry >= 0 ? int64_t{measures.GetMeasureStartTick(nextEntry)} : INT64_MAX;
        CChordPtrArray& chords = *song_.GetChordArray();
        for (int i = 0; i < chords.GetCount(); ++i) {
            CChordData* item = chords.GetAt(i);
            if (item->type != ChordValue::kRoot || item->GetTick() < from || item->GetTick() >= to) continue;
            const int pc = ((item->value & 0x0F) + d) % 12;
            // d can be negative, so pc may be too; adding 12 brings it back into 0..11, e.g. 2
            // with d -5 gives -3 and then 9.
            item->value = static_cast<uint8_t>((item->value & 0xF0) | ((pc + 12) % 12));
        }
    }
    return std::nullopt;
}

// ---- 682 ------------------------------------------------------------------------

CGotoPresenter::CGotoPresenter(const CMidiFile& song, int currentMeasure) : song_(song), current_(currentMeasure) {}

std::string CGotoPresenter::MeasureText() const { return std::to_string(current_ + 1); }

std::optional<int> CGotoPresenter::Ok(const std::string& text, Refusal& refusal) const {
    long measure = 0;
    // An empty song still allows measure 1.
    const int count = std::max(MeasureCount(song_), 1);
    // Any whole number from 0 up is accepted and then clamped, e.g. 999 in a 10-measure song
    // returns 9; negatives and non-numbers are refused with the range 1..count.
    if (!ParseWhole(text, 0, LONG_MAX, measure)) {
        refusal = RangeRefusal(kMeasure, 1, count);
        return std::nullopt;
    }
    measure = std::clamp<long>(measure, 1, count);
    return static_cast<int>(measure - 1);
}

// ---- 684 ------------------------------------------------------------------------

CInsertDeletePresenter::CInsertDeletePresenter(CMidiFile& song, Mode mode, int currentMeasure, int track)
    : song_(song), mode_(mode) {
    // The start is the current measure, shown from 1 and clamped to the song.
    initial_.start = std::clamp(currentMeasure + 1, 1, MaxMeasure());
    // A single track passed in narrows the defaults to that track without the accompaniment;
    // otherwise the Fields defaults select everything.
    if (track == 1 || track == 2) {
        initial_.track = track;
        initial_.allTracks = false;
        initial_.accompaniment = false;
    }
}

int CInsertDeletePresenter::MaxMeasure() const { return std::max(MeasureCount(song_), 1); }

std::optional<Refusal> CInsertDeletePresenter::Ok(const Texts& texts) {
    std::optional<Refusal> refusal;
    long start = 0, count = 0, track = 1;
    if (!Field(texts.start, kStart, 1, MaxMeasure(), start, refusal)) return refusal;
    if (!Field(texts.count, kCount, 1, MaxMeasure(), count, refusal)) return refusal;
    // The track field is read only when not all tracks are chosen; otherwise track keeps 1, but
    // the loop ignores it.
    if (!texts.allTracks && !Field(texts.track, kTrack, 1, 2, track, refusal)) return refusal;
    const CMeasurePtrArray& measures = *song_.GetMeasures();
    const int32_t s = measures.GetMeasureStartTick(static_cast<int>(start - 1));
    // The span runs from the start of 0-based measure start-1 to that of start-1+count, e.g. start
    // 3 and count 2 cover measures 2 and 3.
    const int32_t e = measures.GetMeasureStartTick(static_cast<int>(start - 1 + count));
    const bool insert = mode_ == Mode::kInsert;
    for (int t = 1; t <= 2; ++t) {
        if (!texts.allTracks && t != track) continue;
        // Each checked list kind of each chosen track gets the same span, inserted or deleted by
        // mode.
        if (texts.notes) insert ? song_.GetNoteList(t)->InsertSpan(s, e) : song_.GetNoteList(t)->DeleteSpan(s, e);
        if (texts.events) insert ? song_.GetEventList(t)->InsertSpan(s, e) : song_.GetEventList(t)->DeleteSpan(s, e);
        if (texts.symbols)
            insert ? song_.GetSymbolList(t)->InsertSpan(s, e) : song_.GetSymbolList(t)->DeleteSpan(s, e);
    }
    // The chord array is edited once, independent of the track choice.
    if (texts.accompaniment)
        insert ? song_.GetChordArray()->InsertSpan(s, e) : song_.GetChordArray()->DeleteSpan(s, e);
    // What moved past the end stays in the song.
    song_.UpdateMeasureCount();
    return std::nullopt;
}

// ---- 601 ------------------------------------------------------------------------

CMeasureEndPresenter::CMeasureEndPresenter(CMidiFile& song, int measure) : song_(song), measure_(measure + 1) {}

std::array<bool, CMeasureEndPresenter::kChecks> CMeasureEndPresenter::ChecksFor(int measure) const {
    std::array<bool, kChecks> checks{};
    // The measure is 1-based here; without an ending mark all checks stay false.
    const CInformation* mark = song_.GetInformList()->FindMark(measure - 1, CInformList::kEnding);
    if (mark == nullptr) return checks;
    uint32_t bits = 0;
    const auto& data = mark->GetData();
    // Up to four data bytes are read little-endian into bits; bit i is check i, so data {0x05}
    // checks the first and third times.
    for (std::size_t i = 0; i < data.size() && i < 4; ++i) bits |= uint32_t{data[i]} << (8 * i);
    for (int i = 0; i < kChecks; ++i) checks[static_cast<std::size_t>(i)] = (bits >> i) & 1;
    return checks;
}

std::optional<Refusal> CMeasureEndPresenter::Ok(const std::string& measureText, const std::array<bool, kChecks>& checks) {
    std::optional<Refusal> refusal;
    long measure = 0;
    if (!Field(measureText, kMeasure, 1, kMaxMeasureNumber, measure, refusal)) return refusal;
    uint32_t bits = 0;
    for (int i = 0; i < kChecks; ++i)
        if (checks[static_cast<std::size_t>(i)]) bits |= 1u << i;
    song_.GetInformList()->SetEndingMark(static_cast<int32_t>(measure - 1), bits);
    return std::nullopt;
}

// ---- 600 ------------------------------------------------------------------------

CMeasureRepeatPresenter::CMeasureRepeatPresenter(CMidiFile& song, int measure) : song_(song), measure_(measure + 1) {}

std::optional<Refusal> CMeasureRepeatPresenter::Ok(const std::string& fromText, const std::string& toText,
                                                   bool setLeft, bool setRight) {
    std::optional<Refusal> refusal;
    long from = 0, to = 0;
    if (!Field(fromText, kFrom, 1, kMaxMeasureNumber, from, refusal)) return refusal;
    if (!Field(toText, kTo, 1, kMaxMeasureNumber, to, refusal)) return refusal;
    // The order is checked only after both fields are in range.
    if (to < from) return Refusal{kTo, qk::Message(msg::kRepeatOrder)};
    CInformList& marks = *song_.GetInformList();
    // From 2 to 4 puts the start mark at index 1 and the end mark at index 4, the fifth measure.
    const auto start = static_cast<int32_t>(from - 1);
    // The end mark stands at the measure after the last repeated one.
    const auto end = static_cast<int32_t>(to);
    if (setLeft) {
        marks.SetRepeatMark(start, CInformList::kRepeatStart);
    } else {
        // An unchecked side is written too, with kResetRepeat for that side's kind, so every OK
        // writes both ends.
        marks.SetRepeatMark(start, CInformList::kResetRepeat, CInformList::kRepeatStart);
    }
    if (setRight) {
        marks.SetRepeatMark(end, CInformList::kRepeatEnd);
    } else {
        marks.SetRepeatMark(end, CInformList::kResetRepeat, CInformList::kRepeatEnd);
    }
    return std::nullopt;
}

// ---- 579 ------------------------------------------------------------------------

namespace {

int DegreeOfPitchClass(int pc) {
    // Black keys count with the degree below, e.g. pitch class 6 gives 3 (degree 4) and 1 gives 0.
    static constexpr std::array<int, 12> kDegree = {0, 0, 1, 1, 2, 3, 3, 4, 4, 5, 5, 6};
    // The double modulo keeps negative input within 0..11.
    return kDegree[static_cast<std::size_t>(((pc % 12) + 12) % 12)];
}

}  // namespace

CNoteInfoPresenter::CNoteInfoPresenter(CMidiFile& song, CNoteData& note, int track)
    : song_(song), note_(note), track_(track) {
    choice_.degree = DegreeOfPitchClass(note.key % 12);
    // Keys below 24 or from 108 on have no row: the nearest row is shown, and
    // the key stays as it is unless the user changes the pitch.
    choice_.octaveRow = std::clamp(8 - note.key / 12, 0, 6);
    // The stored accidental +2..-2 becomes 0..4, the reverse of PictureOf and Ok.
    choice_.accidental = std::clamp(2 - note.accidental, 0, 4);
    const CMeasurePtrArray& measures = *song.GetMeasures();
    int m = 0, b = 0, t = 0;
    measures.TickToMeasure(note.GetTick(), m, b, t);
    measure_ = m + 1;
    beat_ = b + 1;
    tick_ = t;
    const int32_t beatTicks = measures.GetBeatTicks(m);
    beats_ = static_cast<int>(note.length / static_cast<uint32_t>(beatTicks));
    // The length splits into whole beats and leftover ticks of the note's measure, e.g. 1000 ticks
    // at 480 per beat gives 2 beats and 40 ticks.
    ticks_ = static_cast<int>(note.length % static_cast<uint32_t>(beatTicks));
}

int CNoteInfoPresenter::Velocity() const { return note_.velocity; }
int CNoteInfoPresenter::TicksPerQuarter() const { return song_.GetTicksPerQuarter(); }
bool CNoteInfoPresenter::KeepsTick() const { return note_.IsGroup(); }
bool CNoteInfoPresenter::IsEditable() const { return ListOfNote() != nullptr && !note_.IsDeleted(); }

CNoteInfoPresenter::Picture CNoteInfoPresenter::PictureOf(const Choice& choice) {
    Picture p;
    p.digit = std::clamp(choice.degree, 0, 6) + 1;
    p.accidental = 2 - std::clamp(choice.accidental, 0, 4);
    const int row = std::clamp(choice.octaveRow, 0, 6);
    // Row 3 has no dots; row 0 has three above and row 6 three below.
    if (row < 3) p.dotsAbove = 3 - row;
    if (row > 3) p.dotsBelow = row - 3;
    return p;
}

int CNoteInfoPresenter::KeyOf(const Choice& choice) {
    // The accidental plays no part: row 3 with degree index 4 gives 96 - 36 + 7 = 67.
    return 96 - 12 * std::clamp(choice.octaveRow, 0, 6) + kDegreeSteps[static_cast<std::size_t>(std::clamp(choice.degree, 0, 6))];
}

CNoteList* CNoteInfoPresenter::ListOfNote() const {
    for (CNoteList* list = song_.GetNoteList(track_); list != nullptr; list = list->GetNextList()) {
        // Walks the chain of lists from the track's first list; the note counts whether it is a
        // member or a group head.
        if (list->Find(&note_) != list->End() || list->FindHead(&note_) != nullptr) return list;
    }
    return nullptr;
}

std::optional<Refusal> CNoteInfoPresenter::Ok(const Texts& texts) {
    std::optional<Refusal> refusal;
    CNoteList* list = ListOfNote();
    // A note in no list, or a deleted one, is refused with an empty Refusal that names no control;
    // past this point list is not null.
    if (!IsEditable()) return Refusal{};
    const CMeasurePtrArray& measures = *song_.GetMeasures();
    long measure = measure_, beat = beat_, tick = tick_, beats = 0, ticks = 0, velocity = 0;
    // Group notes keep their stored measure, beat and tick; only other notes read the position
    // fields.
    if (!KeepsTick()) {
        if (!Field(texts.measure, kMeasure, 1, kMaxMeasure, measure, refusal)) return refusal;
        const int m = static_cast<int>(measure - 1);
        if (!Field(texts.beat, kBeat, 1, measures.GetBeatsPerMeasure(m), beat, refusal)) return refusal;
        if (!Field(texts.tick, kTick, 0, measures.GetBeatTicks(m) - 1, tick, refusal)) return refusal;
    }
    const int32_t beatTicks = measures.GetBeatTicks(static_cast<int>(measure - 1));
    // The beat limit keeps beats * beatTicks + ticks within int32, e.g. 480 ticks per beat allows
    // at most 4473923 beats.
    if (!Field(texts.beats, kBeats, 0, INT32_MAX / beatTicks - 1, beats, refusal)) return refusal;
    // With zero beats at least one tick is needed, so the length is never 0.
    if (!Field(texts.ticks, kTicks, beats == 0 ? 1 : 0, beatTicks - 1, ticks, refusal)) return refusal;
    if (!Field(texts.velocity, kVelocity, 0, 127, velocity, refusal)) return refusal;

    auto copy = std::make_unique<CNoteData>();
    copy->CopyFrom(note_);
    copy->accidental = static_cast<int8_t>(2 - std::clamp(texts.choice.accidental, 0, 4));
    copy->velocity = static_cast<uint8_t>(velocity);
    // The key follows the choice only when the pitch was changed: a key
    // outside the rows keeps its octave.
    const Choice asOpened = choice_;
    Choice chosen = texts.choice;
    chosen.accidental = asOpened.accidental;
    // chosen takes the opened accidental, so changing only the accidental leaves the key
    // untouched, and KeyOf is used only when degree or row differ.
    if (!(chosen == asOpened)) copy->key = static_cast<uint8_t>(KeyOf(texts.choice));
    copy->length = static_cast<uint32_t>(ticks + beats * beatTicks);
    if (!KeepsTick())
        copy->SetTick(measures.MeasureToTick(static_cast<int>(measure - 1), static_cast<int>(beat - 1),
                                             static_cast<int>(tick)));
    // The raw pointer is kept before the unique_ptr is handed to InsertNote.
    CNoteData* added = copy.get();
    // The old note is deleted first; if the insert then fails, the list's pending change is
    // reverted and OK is refused.
    if (!list->DeleteNote(&note_, false)) return Refusal{};
    if (!list->InsertNote(copy, true)) {
        list->RevertPending();
        return Refusal{};
    }
    // Set only after both steps succeed.
    replacement_ = added;
    song_.UpdateMeasureCount();
    return std::nullopt;
}

// ---- 587 ------------------------------------------------------------------------

std::unique_ptr<CMidiImportPresenter> CMidiImportPresenter::Open(CMidiFile& song, const char* path,
                                                                 qk::Message& error) {
    auto imported = std::make_unique<CMidiFile>();
    imported->SetCodeTables(song.GetBig5ToGbTable(), song.GetGbToBig5Table());
    // A failed read leaves the song untouched; the import error code picks the message, and any
    // other code gives kImportFailed.
    if (!imported->OpenMidiFile(path)) {
        const int code = imported->GetImportError();
        error = qk::Message(code == CMidiFile::kImportNotFormat1      ? msg::kImportNotFormat1
                            : code == CMidiFile::kImportTooManyTracks ? msg::kImportTooManyTracks
                                                                      : msg::kImportFailed);
        return nullptr;
    }
    return std::make_unique<CMidiImportPresenter>(song, std::move(imported));
}

CMidiImportPresenter::CMidiImportPresenter(CMidiFile& song, std::unique_ptr<CMidiFile> imported)
    : song_(song), imported_(std::move(imported)) {
    // Drum tracks (channel 10) are no melody: from the last one down, so that
    // removing one skips none.
    for (int t = imported_->GetTrackCount() - 1; t >= 1; --t)
        if ((imported_->GetTrackByte(t) & 0x0F) == 9) imported_->RemoveTrack(t);
    entryTracks_.push_back(0);
    // Entry i names track i of the reduced song, which Ok compares directly with track numbers;
    // e.g. tracks 1, 2 (drums), 3 become entries 0, 1, 2.
    for (int t = 1; t < imported_->GetTrackCount(); ++t) entryTracks_.push_back(t);
}

std::vector<std::string> CMidiImportPresenter::Entries(const std::string& noSelect, const std::string& trackFormat) const {
    std::vector<std::string> entries{noSelect};
    for (std::size_t i = 1; i < entryTracks_.size(); ++i) {
        char text[64];
        // snprintf cuts each entry at 63 characters.
        std::snprintf(text, sizeof text, trackFormat.c_str(), entryTracks_[i]);
        entries.emplace_back(text);
    }
    return entries;
}

std::optional<Refusal> CMidiImportPresenter::Ok(int melody1, int melody2) {
    const int entries = static_cast<int>(entryTracks_.size());
    // Indexes outside the entries count as No Select.
    if (melody1 < 0 || melody1 >= entries) melody1 = 0;
    if (melody2 < 0 || melody2 >= entries) melody2 = 0;
    // Two No Select choices are allowed; only the same real track twice is refused.
    if (melody1 != 0 && melody1 == melody2) return Refusal{kMelody2, qk::Message(msg::kImportSameTrack)};
    CMidiFile& imp = *imported_;
    // Every track that was not chosen goes, from the last one down; the
    // chosen ones stay in their order.
    for (int t = imp.GetTrackCount() - 1; t >= 1; --t)
        if (t != melody1 && t != melody2) imp.RemoveTrack(t);
    // Now tracks 1 and 2 hold the chosen ones in track order (an empty track
    // behind them). Put them where they were chosen to go.
    if (melody1 == 0 && melody2 != 0) {
        // Only melody2's track is left, at track 1, so it moves to track 2.
        imp.ExchangeTracks(1, 2);
    } else if (melody1 != 0 && melody2 != 0 && melody2 < melody1) {
        // E.g. melody1 5 and melody2 2 leave the old track 2 first, so the swap puts track 5 at
        // track 1.
        imp.ExchangeTracks(1, 2);
    }
    // Channels 1 and 2, staff kind 2.
    imp.SetTrackByte(1, 32);
    imp.SetTrackByte(2, 33);
    // The song takes the two tracks only once they are in place.
    song_.TakeMelodyTracks(imp);
    return std::nullopt;
}

}  // namespace drennic
