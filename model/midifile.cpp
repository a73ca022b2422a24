#include "model/midifile.h"

#include <algorithm>
#include <cstdio>
#include <limits>

#include "platform/codepage.h"
#include "model/textcodeconverter.h"

namespace {

const std::string kEmptyText;
const std::vector<uint8_t> kEmptyData;

// Finds "TITLE:" in any letter case, at character boundaries of the active
// code page (so a trail byte never starts a match).
size_t FindTitleTag(std::string_view text) {
    static constexpr std::string_view kTag = "TITLE:";
    const qk::CodePage& page = qk::CodePage::Active();
    size_t i = 0;
    while (i < text.size()) {
        if (text.size() - i >= kTag.size()) {
            bool match = true;
            for (size_t k = 0; k < kTag.size() && match; ++k) {
                char c = text[i + k];
                if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
                match = c == kTag[k];
            }
            if (match) return i;
        }
        i += page.IsLeadByte(static_cast<uint8_t>(text[i])) ? 2 : 1;
    }
    return std::string_view::npos;
}

// Moves the notes of a chain into another chain, which is emptied first (its
// undo records go with its notes); lists are added behind it as needed.
void MoveNoteChain(CNoteList& from, CNoteList& to) {
    to.DeleteAllNotes();
    CNoteList* target = &to;
    for (CNoteList* source = &from; source != nullptr; source = source->GetNextList()) {
        if (source != &from) target = target->AppendList();
        // The target is empty: the notes move over as they stand, in one step.
        if (target->TakeAll(*source)) continue;
        CNoteList::Position hint = target->GetHeadPosition();
        while (!source->IsEmpty()) target->InsertByTickFrom(hint, source->DetachAt(source->GetHeadPosition()));
    }
    to.ResetCursor();
}

}  // namespace

// ---- CSongInfo ----------------------------------------------------------------

void CSongInfo::SetTitle(std::string_view bytes) {
    title_.assign(bytes);
    SplitTitle(title_);
}

void CSongInfo::AppendText(std::string_view bytes, bool keep) {
    if (!keep) text_.clear();
    text_.append(bytes);
}

void CSongInfo::SetTrackNameText(std::string_view bytes) {
    if (title_.empty()) {
        SetTitle(bytes);
    } else if (secondName_.empty()) {
        SetSecondName(bytes);
    }
}

void CSongInfo::SplitTitle(std::string_view text) {
    size_t start = 0;
    for (size_t part = 0; part < parts_.size(); ++part) {
        const size_t slash = text.find('/', start);
        if (slash == std::string_view::npos) break;
        parts_[part].assign(text.substr(start, slash - start));
        start = slash + 1;
    }
    const size_t tag = FindTitleTag(parts_[0]);
    if (tag != std::string_view::npos) parts_[0].erase(0, tag + 6);
}

const std::string& CSongInfo::GetPart(int index) const {
    return index >= 0 && index < 4 ? parts_[static_cast<size_t>(index)] : kEmptyText;
}

void CSongInfo::SetPart(int index, std::string_view bytes) {
    if (index >= 0 && index < 4) parts_[static_cast<size_t>(index)].assign(bytes);
}

// ---- CMidiFile ----------------------------------------------------------------

CMidiFile::CMidiFile() {
    InitNewSong();
    absoluteKey_ = 0;
    importError_ = kImportOk;
}

CMidiFile::~CMidiFile() {
    converter_.reset();
    ReleaseContents();
}

int CMidiFile::InitNewSong() {
    splitKey_ = kDefaultSplitKey;
    format_ = 1;
    trackCount_ = kNewSongTracks;
    ticksPerQuarter_ = kDefaultTicksPerQuarter;
    songInfo_ = std::make_unique<CSongInfo>();
    for (int t = 0; t < kMaxTracks; ++t) trackBytes_[static_cast<size_t>(t)] = t == 1 ? 0 : 1;
    soundingNotes_.fill(nullptr);
    informs_ = std::make_unique<CInformList>();
    measures_ = std::make_unique<CMeasurePtrArray>(kDefaultTicksPerQuarter, 4, 4, 0);
    measures_->SetMeasureCount(CMeasurePtrArray::kDefaultMeasureCount);
    tempo_ = std::make_unique<CTempoList>();
    for (int t = 0; t < kMaxTracks; ++t) {
        const auto i = static_cast<size_t>(t);
        // The symbol list goes first: it refers to the note list's undo list.
        symbolLists_[i].reset();
        noteLists_[i] = std::make_unique<CNoteList>(this, t);
        eventLists_[i] = std::make_unique<CEventList>();
        // The symbol list shares the undo list of the track's first note list.
        symbolLists_[i] = std::make_unique<CSymbolList>(noteLists_[i]->GetUndoList());
        char name[16];
        std::snprintf(name, sizeof name, "Track%d", t);
        trackNames_[i] = name;
        lyrics_[i].clear();
    }
    chords_ = std::make_unique<CChordPtrArray>();
    for (auto& block : trackData_) block.clear();
    return 1;
}

void CMidiFile::ReleaseContents() {
    reserved1_ = 0;
    // Undo records point at notes and symbols: clear them before anything
    // they point at is freed.
    for (auto& list : noteLists_) {
        if (list) list->GetUndoList()->RemoveAll();
    }
    songInfo_.reset();
    measures_.reset();
    informs_.reset();
    tempo_.reset();
    for (size_t i = 0; i < static_cast<size_t>(kMaxTracks); ++i) {
        eventLists_[i].reset();
        symbolLists_[i].reset();
        noteLists_[i].reset();
    }
    chords_.reset();
    // The sounding-note slots point into the note lists, which owned their notes.
    soundingNotes_.fill(nullptr);
    for (auto& block : trackData_) std::vector<uint8_t>().swap(block);
}

int CMidiFile::OpenMidiFile(const char* path) {
    // An error code left by an earlier import must not describe this one.
    importError_ = kImportOk;
    if (path != nullptr) return ImportMidiFile(path);
    ReleaseContents();
    InitNewSong();
    SetTicksPerQuarter(ticksPerQuarter_);
    measures_->SetMeasureCount(CMeasurePtrArray::kDefaultMeasureCount);
    UpdateMeasureCount();
    return 1;
}

void CMidiFile::SwapContents(CMidiFile& other) { ExchangeContents(other, Contents::kWholeSong); }

void CMidiFile::ExchangeContents(CMidiFile& other, Contents what) {
    if (&other == this) return;
    using std::swap;
    const bool whole = what == Contents::kWholeSong;
    // Every field in the order of the class. The code tables, the punctuation
    // text, the import error and the import work area stay with each song.
    if (whole) {
        swap(splitKey_, other.splitKey_);
        swap(format_, other.format_);
    }
    swap(trackCount_, other.trackCount_);
    swap(ticksPerQuarter_, other.ticksPerQuarter_);
    // The sounding-note slots go with the note lists (below).
    swap(absoluteKey_, other.absoluteKey_);
    swap(trackBytes_, other.trackBytes_);
    if (whole) swap(trackNames_, other.trackNames_);
    swap(trackData_, other.trackData_);
    swap(lyrics_, other.lyrics_);
    if (whole) swap(songInfo_, other.songInfo_);
    swap(measures_, other.measures_);
    // The note lists and the symbol lists: below.
    swap(eventLists_, other.eventLists_);
    swap(tempo_, other.tempo_);
    swap(informs_, other.informs_);
    swap(chords_, other.chords_);
    // The text converter: below.
    swap(reserved1_, other.reserved1_);
    if (whole) swap(reserved2_, other.reserved2_);

    if (whole) {
        // The lists change hands as objects: a symbol list keeps pointing at
        // the undo list of the note list it moves with, and the song info at
        // the converter it moves with.
        swap(soundingNotes_, other.soundingNotes_);
        swap(noteLists_, other.noteLists_);
        swap(symbolLists_, other.symbolLists_);
        swap(converter_, other.converter_);
        // The note lists know the song that owns them.
        for (auto& list : noteLists_) {
            if (list) list->SetSong(this);
        }
        for (auto& list : other.noteLists_) {
            if (list) list->SetSong(&other);
        }
        return;
    }

    // The notes move into this song's own lists, which own the undo lists that
    // the symbol lists share. Emptying a chain clears its undo records first;
    // then the old symbols can go (the symbol stream brings the new ones).
    for (std::size_t i = 0; i < static_cast<std::size_t>(kMaxTracks); ++i) {
        MoveNoteChain(*other.noteLists_[i], *noteLists_[i]);
        noteLists_[i]->SetTicksPerQuarter(ticksPerQuarter_);
        symbolLists_[i]->RemoveAll();
    }
    soundingNotes_.fill(nullptr);
    // The song info may point at this song's converter: the object stays and
    // takes the loaded converter's state.
    if (!converter_) {
        converter_ = std::move(other.converter_);
    } else if (other.converter_) {
        *converter_ = *other.converter_;
    }
}

void CMidiFile::TakeMelodyTracks(CMidiFile& imported) {
    if (&imported == this) return;
    using std::swap;
    const uint16_t oldTicks = ticksPerQuarter_;
    swap(measures_, imported.measures_);
    swap(tempo_, imported.tempo_);
    absoluteKey_ = imported.absoluteKey_;
    for (std::size_t i = 1; i <= 2; ++i) {
        // The notes move into this song's own lists; emptying them clears
        // their undo records (and so the symbol records that share them)
        // first, then the symbols of the old notes can go.
        MoveNoteChain(*imported.noteLists_[i], *noteLists_[i]);
        symbolLists_[i]->RemoveAll();
        swap(eventLists_[i], imported.eventLists_[i]);
        trackNames_[i] = imported.trackNames_[i];
        lyrics_[i] = imported.lyrics_[i];
        trackBytes_[i] = imported.trackBytes_[i];
    }
    soundingNotes_.fill(nullptr);
    ticksPerQuarter_ = imported.ticksPerQuarter_;
    SetTicksPerQuarter(ticksPerQuarter_);
    // The chord values stay on their quarter notes.
    if (chords_ && oldTicks != ticksPerQuarter_ && oldTicks != 0) {
        std::vector<CChordData> values;
        for (int i = 0; i < chords_->GetCount(); ++i) values.push_back(*chords_->GetAt(i));
        chords_->RemoveAll();
        for (const CChordData& v : values) {
            const int64_t tick = int64_t{v.GetTick()} * ticksPerQuarter_ / oldTicks;
            auto item = std::make_unique<CChordData>(0, v.type, v.value);
            item->SetTick(tick);
            chords_->InsertByTick(std::move(item));
        }
    }
    trackCount_ = 3;
    UpdateMeasureCount();
}

void CMidiFile::UpdateMeasureCount() {
    if (!measures_) return;
    for (int t = 0; t < trackCount_; ++t) {
        const CNoteList* list = GetNoteList(t);
        if (list == nullptr || list->IsEmpty()) continue;
        // The end of the visible note that ends last (deleted notes kept for
        // undo do not count).
        RaiseMeasureCountTo(list->GetVisibleEnd());
    }
}

void CMidiFile::RaiseMeasureCountTo(int64_t end) {
    if (!measures_) return;
    constexpr int64_t kMaxTick = std::numeric_limits<int32_t>::max();
    end = std::min(end, kMaxTick);
    // Raise the length while measure[length] starts before the note's end:
    // the new length is one past the last measure that starts before it.
    const int64_t count = measures_->GetMeasureCount();
    if (end <= 0 || measures_->GetMeasureStartTick(static_cast<int>(std::min(count, kMaxTick))) >= end) return;
    int measure = 0, beat = 0, tickInBeat = 0;
    measures_->TickToMeasure(static_cast<int32_t>(end - 1), measure, beat, tickInBeat);
    const int64_t needed = int64_t{measure} + 1;
    if (needed > count) measures_->SetMeasureCount(static_cast<uint32_t>(needed));
}

void CMidiFile::SetSplitKey(int key) { splitKey_ = std::clamp(key, 0, 127); }

bool CMidiFile::SetTrackCount(int count) {
    if (count < 0 || count > kMaxTracks) return false;
    trackCount_ = static_cast<uint16_t>(count);
    return true;
}

bool CMidiFile::SetTicksPerQuarter(uint16_t ticksPerQuarter) {
    if (ticksPerQuarter == 0) return false;
    ticksPerQuarter_ = ticksPerQuarter;
    if (measures_) measures_->SetTicksPerQuarter(ticksPerQuarter);
    for (auto& list : noteLists_) {
        if (list) list->SetTicksPerQuarter(ticksPerQuarter);
    }
    return true;
}

uint8_t CMidiFile::GetTrackByte(int track) const {
    return ValidTrack(track) ? trackBytes_[static_cast<size_t>(track)] : 0;
}

void CMidiFile::SetTrackByte(int track, uint8_t value) {
    if (ValidTrack(track)) trackBytes_[static_cast<size_t>(track)] = value;
}

const std::string& CMidiFile::GetTrackName(int track) const {
    return ValidTrack(track) ? trackNames_[static_cast<size_t>(track)] : kEmptyText;
}

void CMidiFile::SetTrackName(int track, std::string_view name) {
    if (ValidTrack(track)) trackNames_[static_cast<size_t>(track)].assign(name);
}

const std::string& CMidiFile::GetLyric(int track) const {
    return ValidTrack(track) ? lyrics_[static_cast<size_t>(track)] : kEmptyText;
}

void CMidiFile::SetLyric(int track, std::string_view lyric) {
    if (ValidTrack(track)) lyrics_[static_cast<size_t>(track)].assign(lyric);
}

const std::vector<uint8_t>& CMidiFile::GetTrackData(int track) const {
    return ValidTrack(track) ? trackData_[static_cast<size_t>(track)] : kEmptyData;
}

void CMidiFile::SetTrackData(int track, std::vector<uint8_t> data) {
    if (ValidTrack(track)) trackData_[static_cast<size_t>(track)] = std::move(data);
}

CNoteList* CMidiFile::GetNoteList(int track) {
    return ValidTrack(track) ? noteLists_[static_cast<size_t>(track)].get() : nullptr;
}

const CNoteList* CMidiFile::GetNoteList(int track) const {
    return ValidTrack(track) ? noteLists_[static_cast<size_t>(track)].get() : nullptr;
}

CEventList* CMidiFile::GetEventList(int track) {
    return ValidTrack(track) ? eventLists_[static_cast<size_t>(track)].get() : nullptr;
}

const CEventList* CMidiFile::GetEventList(int track) const {
    return ValidTrack(track) ? eventLists_[static_cast<size_t>(track)].get() : nullptr;
}

CSymbolList* CMidiFile::GetSymbolList(int track) {
    return ValidTrack(track) ? symbolLists_[static_cast<size_t>(track)].get() : nullptr;
}

const CSymbolList* CMidiFile::GetSymbolList(int track) const {
    return ValidTrack(track) ? symbolLists_[static_cast<size_t>(track)].get() : nullptr;
}

void CMidiFile::SetTextConverter(std::unique_ptr<CTextCodeConverter> converter) { converter_ = std::move(converter); }

CNoteData* CMidiFile::GetSoundingNote(int slot) const {
    return slot >= 0 && slot < kSoundingSlots ? soundingNotes_[static_cast<size_t>(slot)] : nullptr;
}

void CMidiFile::SetSoundingNote(int slot, CNoteData* note) {
    if (slot >= 0 && slot < kSoundingSlots) soundingNotes_[static_cast<size_t>(slot)] = note;
}
