/*
 * Adds note entry to the printed score. CEditScore turns a mouse position into a pitch, a tick and
 * a length and inserts the note into the track's note list; CEditNumbered supplies the
 * numbered-notation parts: pitch from height, the cursor digit and the check for a note already in
 * place. A click runs CursorInputNote, then InputANote, which calls GetNote to set cursorPitch_,
 * PointIsNote to reject duplicates and EnterNote to insert. Keyboard entry goes through
 * InputKeyNote with a scale degree instead of a height. Lengths come from durationCode_ and
 * dotCode_ and shrink to two-thirds in triplet mode.
 */
#include <algorithm>

#include "model/midifile.h"
#include "notation-engine/draw/notationdraw.h"
#include "score/core/scorelayout.h"
#include "score/core/scorelyric.h"
#include "score/core/shownote.h"
#include "score/lucimber.h"

CEditScore::CEditScore(int paged) : CPrintScore(paged, 0) {}

CEditScore::~CEditScore() = default;

// Codes 1 to 6 give whole down to thirty-second notes as multiples of ticks per quarter, and any
// other code keeps a quarter. With 480 ticks code 4 gives 240, one dot makes it 360, two dots 420.
// Without a song 120 ticks is assumed, and the result is at least 1.
int CEditScore::NoteLength() const {
    const int tpq = song_ ? std::max<int>(1, song_->GetTicksPerQuarter()) : 120;
    int length = tpq;
    switch (durationCode_) {
    case 1: length = tpq * 4; break;
    case 2: length = tpq * 2; break;
    case 3: length = tpq; break;
    case 4: length = tpq / 2; break;
    case 5: length = tpq / 4; break;
    case 6: length = tpq / 8; break;
    default: break;
    }
    if (dotCode_ == 1) length += length / 2;
    if (dotCode_ == 2) length += length * 3 / 4;
    return std::max(1, length);
}

// Returns 3 only when the line's tripletMode is 2; callers compare with 3 to switch on triplet
// entry.
int CEditScore::GetTripletNoteNum() const { return line_ && line_->tripletMode == 2 ? 3 : 1; }

// Looks for a note head at exactly tick; the third argument is not used.
CNoteData* CEditScore::CanInputTripletNote(int track, int tick, int) {
    CNoteList* list = song_ ? song_->GetNoteList(track) : nullptr;
    return list ? list->FindHeadAt(tick) : nullptr;
}

// The second argument is not used: the note is only flagged as group kind 1 and the list places
// it.
void CEditScore::InsertTripletNote(CNoteList* list, CNoteData*, std::unique_ptr<CNoteData> note) {
    if (!list || !note) return;
    note->flags |= CNoteData::kGroupKind1;
    list->InsertNote(note);
}

// Key is masked to 7 bits and length forced to at least 1 before the note is built.
CNoteData* CEditScore::EnterNote(CNoteList* list, int track, int key, int accidental, int length, int32_t tick,
                                  int32_t accidentalStart, bool triplet) {
    auto note = std::make_unique<CNoteData>(static_cast<uint8_t>(key & 0x7F), static_cast<uint8_t>(velocity_),
                                            static_cast<uint32_t>(std::max(1, length)), static_cast<int8_t>(accidental));
    note->SetTick(tick);
    note->flags = CNoteData::kUpperStaff;
    // Taken while note still owns the object, since the non-triplet path moves it into the list.
    CNoteData* placed = note.get();
    if (triplet) {
        // The group the note completes or starts is found or made by the list.
        note->flags |= CNoteData::kGroupKind1;
        if (!list->InsertNote(note)) return nullptr;
    } else {
        // The pointer the list returns is what the caller gets; accidentalStart is the tick from
        // which accidentals are reckoned.
        placed = list->InsertNoteInMeasure(std::move(note), accidentalStart);
    }
    // The song's track count grows to cover the track, and the measure count is refreshed after
    // every insertion.
    if (track >= song_->GetTrackCount()) song_->SetTrackCount(track + 1);
    song_->UpdateMeasureCount();
    return placed;
}

// The symbol is drawn only when the point is inside the score rectangle and maps to a pitch;
// GetNote runs first because DrawCursorSymbol reads the pitch it stores. cursorAt_ keeps the point
// relative to the rectangle, or -1,-1 when nothing was drawn.
void CEditScore::DrawCursor(qk::Canvas* dc, int x, int y) {
    if (!dc || !painter_) return;
    const qk::Rect r = GetRect();
    ScoreClipScope scope(*dc, r);
    if (r.Contains({x, y}) && GetNote(y - r.top) > 0) {
        DrawCursorSymbol(dc, x - r.left, y - r.top);
        cursorAt_ = {x - r.left, y - r.top};
    } else {
        cursorAt_ = {-1, -1};
    }
}

// A full staff redraw forgets the remembered cursor point.
void CEditScore::OnDrawStaff(qk::Canvas*) { cursorAt_ = {-1, -1}; }

CNoteData* CEditScore::CursorInputNote(int x, int y) { return InputANote(editTrack_, x, y, -1); }

// Track must lie from 1 to kMaxTracks - 1.
CNoteData* CEditScore::InputANote(int track, int x, int y, int length) {
    if (!song_ || !line_ || !layout_ || track < 1 || track >= CMidiFile::kMaxTracks) return nullptr;
    const qk::Rect r = GetRect();
    const int xr = x - r.left - line_->NoteOffset(), yr = y - r.top;
    // Called for its side effect of setting cursorPitch_, which everything below reads.
    GetNote(yr);
    if (PointIsNote(track, xr, cursorPitch_, sharp_)) return nullptr;
    int measure = 0, beat = 0, offset = 0;
    const int32_t tick = line_->GetTickAtX(xr, measure, beat, offset);
    CNoteList* list = song_->GetNoteList(track);
    if (tick < 0 || cursorPitch_ < 0 || !list) return nullptr;
    const bool triplet = GetTripletNoteNum() == 3;
    // A single note may not land inside a group.
    if (!triplet && list->IsInGroupAt(tick)) return nullptr;
    int len = length != -1 ? length : NoteLength();
    // A length of -1 means the current NoteLength; triplets take two-thirds, so 480 becomes 320.
    if (triplet) len = std::max(1, len * 2 / 3);
    const CMeasureInfo* info = layout_->GetMeasure(measure);
    return EnterNote(list, track, cursorPitch_, sharp_, len, tick, info ? info->firstTick : tick, triplet);
}


CEditNumbered::CEditNumbered(int paged) : CEditScore(paged) {}

// With a reference note, each pitchStep pixels above it is one semitone. Otherwise counting starts
// from basePitch at the painter's line and a black-key result steps down one; with base 60, three
// steps up gives 63, which becomes 62. Anything outside 1 to 127 becomes -1, and the result is
// also kept in cursorPitch_.
int CEditNumbered::GetNote(int y) {
    if (!painter_) return cursorPitch_ = -1;
    const int step = std::max(1, pitchStep);
    int key = 0;
    if (referenceNote_) {
        key = (referenceY_ - y) / step + referenceNote_->key;
    } else {
        key = basePitch + (painter_->lineY - y) / step;
        const int pc = ((key % 12) + 12) % 12;
        if (pc == 1 || pc == 3 || pc == 6 || pc == 8 || pc == 10) --key;
    }
    if (key < 1 || key > 127) key = -1;
    return cursorPitch_ = key;
}

// Draws the numbered digit for cursorPitch_ in the painter's first font, centred on x and raised
// by half a digit height so it sits centred on y; the state scope restores the canvas afterwards.
void CEditNumbered::DrawCursorSymbol(qk::Canvas* dc, int x, int y) {
    if (!dc || !painter_ || cursorPitch_ < 0) return;
    qk::CanvasStateScope state(*dc);
    dc->SelectFont(painter_->fonts[0][0]);
    dc->SetTextColor(cursorColor_);
    dc->SetBkMode(qk::BkMode::Transparent);
    dc->SetTextAlign(qk::TextAlign::Center | qk::TextAlign::Top);
    const int digit = qk::notation::NumberedDigit(cursorPitch_);
    dc->TextOut(x, y - painter_->digitHeight / 2, std::string(1, char('0' + digit)));
}

namespace {

// Snaps to a multiple of g, rounding up only when the remainder is at least g minus g/3; with g of
// 120, 79 gives 0 and 80 gives 120. The sum is done in 64 bits.
int32_t RoundTick(int32_t tick, int g) { return static_cast<int32_t>((int64_t{tick} + g / 3) / g * g); }

// Once any visited note's snapped tick passes target the rest are skipped; a match needs the same
// snapped tick, the same 7-bit key and the same accidental.
CNoteData* FindNoteAt(CNoteList* list, int32_t target, int g, int key, int accidental) {
    CNoteData* found = nullptr;
    bool passed = false;
    list->ForEachVisibleNote([&](CNoteData* note, CNoteData*) {
        if (found || passed) return;
        const int32_t t = RoundTick(note->GetTick(), g);
        if (t > target) {
            passed = true;
            return;
        }
        if (t == target && note->key == (key & 0x7F) && note->accidental == accidental) found = note;
    });
    return found;
}

}  // namespace

CNoteData* CEditNumbered::PointIsNote(int track, int x, int key, int accidental) {
    if (!song_ || !line_ || !layout_ || key < 0) return nullptr;
    CNoteList* list = song_->GetNoteList(track);
    if (!list) return nullptr;
    // The snap grid is the layout's quantum, but at least 2, and the tick under x is snapped the
    // same way as the note ticks.
    const int g = std::max(layout_->GetQuantum(), 2);
    int measure = 0, beat = 0, offset = 0;
    const int32_t tick = line_->GetTickAtX(x, measure, beat, offset);
    if (tick < 0) return nullptr;
    return FindNoteAt(list, RoundTick(tick, g), g, key, accidental);
}

// length reports back: 0 on failure, the note length on success, and for a degree outside 0 to 6
// the computed length with nothing inserted.
CNoteData* CEditNumbered::InputKeyNote(int track, int tick, int degree, int accidental, int& length, int) {
    length = 0;
    if (!song_ || !layout_ || track < 1 || track >= CMidiFile::kMaxTracks || tick < 0) return nullptr;
    CNoteList* list = song_->GetNoteList(track);
    if (!list) return nullptr;
    const bool triplet = GetTripletNoteNum() == 3;
    if (!triplet && list->IsInGroupAt(tick)) return nullptr;
    int len = NoteLength();
    if (triplet) len = std::max(1, len * 2 / 3);
    // Semitones above basePitch for each major-scale degree.
    static constexpr int kOffsets[7] = {0, 2, 4, 5, 7, 9, 11};
    if (degree < 0 || degree > 6) {
        length = len;
        return nullptr;
    }
    const int key = basePitch + kOffsets[degree];
    if (key < 1 || key > 127) return nullptr;
    // Single notes are refused when the same pitch and accidental already sit on that tick; the
    // tick itself is also the accidental start.
    if (!triplet) {
        const int g = std::max(layout_->GetQuantum(), 2);
        if (FindNoteAt(list, tick, g, key, accidental)) return nullptr;
    }
    CNoteData* placed = EnterNote(list, track, key, accidental, len, tick, tick, triplet);
    if (placed) length = len;
    return placed;
}

