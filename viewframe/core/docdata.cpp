/*
 * Holds one song document's state: the song, system messages, document information, page layout,
 * print data, undo history, play data and play position. Each replacement of the song's contents
 * swaps them in and then calls ContentsRebuilt, which raises the generation and re-notes the track
 * lists. Play data is released before each replacement and re-created after it, so the engine
 * never reads contents while they are swapped. While the transport runs, takes push steps onto the
 * take tracks' undo lists; accountedSteps_ counts them, and RecordLandedSteps turns the rest into
 * history steps whenever the document looks at the song. Loading parses into fresh objects and
 * takes them over only once everything has been read.
 */
#include "viewframe/core/docdata.h"

#include <pwd.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <ctime>

#include "model/actions.h"
#include "platform/archive.h"
#include "model/measure.h"
#include "model/midifile.h"
#include "model/notes.h"
#include "model/songtexts.h"
#include "model/symbols.h"
#include "model/sysmsg.h"
#include "model/versetext.h"
#include "platform/codepage.h"
#include "platform/encoding.h"
#include "viewframe/core/codetables.h"
#include "viewframe/core/docengine.h"

namespace qk {
namespace {

// Process-wide: one setting for every document, read and written atomically.
std::atomic<bool> gNoSymbols{false};

std::string LoginName() {
    // sysconf returns -1 when it has no limit to suggest; the buffer then falls back to 16384
    // bytes.
    long size = ::sysconf(_SC_GETPW_R_SIZE_MAX);
    std::vector<char> buffer(size > 0 ? static_cast<std::size_t>(size) : 16384);
    passwd pw{};
    passwd* found = nullptr;
    // Any failure, or a uid with no entry, gives an empty name.
    if (::getpwuid_r(::geteuid(), &pw, buffer.data(), buffer.size(), &found) == 0 && found != nullptr &&
        found->pw_name != nullptr) {
        return found->pw_name;
    }
    return {};
}

std::unique_ptr<DocInfoRecord> NewDocInfo(const DocumentEnvironment& env) {
    auto info = std::make_unique<DocInfoRecord>();
    info->author = env.userName.substr(0, DocInfoRecord::kMaxAuthorBytes);
    info->year = env.year;
    info->month = env.month;
    info->day = env.day;
    // Every text style of a new document starts with the environment's GUI font.
    info->styles.fill(env.guiFont);
    return info;
}

// Everything the document file holds, read into new objects.
struct ParsedDocument {
    PageLayout layout;
    std::unique_ptr<CSystemMsgData> messages = std::make_unique<CSystemMsgData>();
    std::unique_ptr<DocInfoRecord> info = std::make_unique<DocInfoRecord>();
    std::unique_ptr<CMidiFile> song = std::make_unique<CMidiFile>();
};

// NaN and infinities are rejected, so a damaged file fails as a format error instead of laying out
// pages with them.
void CheckFinite(double value, const char* what) {
    if (!std::isfinite(value)) throw FormatError(std::string("a layout value that is not a number: ") + what);
}

void StoreLayout(ArchiveWriter& out, const PageLayout& layout) {
    for (double m : layout.margins) out.WriteDouble(m);
    for (double i : layout.insets) out.WriteDouble(i);
    out.WriteDouble(layout.firstPageInsetTop);
    out.WriteFloat(layout.rowSplit);
    out.WriteFloat(layout.staffFactor);
    out.WriteU32(layout.noteColour);
}

// Reads the fields in exactly StoreLayout's order. The colour is not checked, since any 32-bit
// value is taken as it stands.
void LoadLayout(ArchiveReader& in, PageLayout& layout) {
    for (double& m : layout.margins) CheckFinite(m = in.ReadDouble(), "margin");
    for (double& i : layout.insets) CheckFinite(i = in.ReadDouble(), "inset");
    CheckFinite(layout.firstPageInsetTop = in.ReadDouble(), "first-page inset");
    CheckFinite(layout.rowSplit = in.ReadFloat(), "row split");
    CheckFinite(layout.staffFactor = in.ReadFloat(), "staff size");
    layout.noteColour = in.ReadU32();
}

// What a song keeps that the document file does not store: written and read
// back in this one order.
void StoreUnstoredParts(ArchiveWriter& out, const CMidiFile& song) {
    out.WriteI32(song.GetSplitKey());
    out.WriteU16(song.GetFormat());
    for (int t = 0; t < CMidiFile::kMaxTracks; ++t) out.WriteString(song.GetTrackName(t));
    const CSongInfo& info = *song.GetSongInfo();
    out.WriteString(info.GetTitle());
    for (int i = 0; i < 4; ++i) out.WriteString(info.GetPart(i));
    out.WriteString(info.GetSecondName());
    out.WriteString(info.GetNotice());
    out.WriteString(info.GetText());
    out.WriteU8(info.IsTitleFromFile() ? 1 : 0);
}

void LoadUnstoredParts(ArchiveReader& in, CMidiFile& song) {
    song.SetSplitKey(in.ReadI32());
    song.SetFormat(in.ReadU16());
    for (int t = 0; t < CMidiFile::kMaxTracks; ++t) song.SetTrackName(t, in.ReadString());
    CSongInfo& info = *song.GetSongInfo();
    info.SetTitle(in.ReadString());
    for (int i = 0; i < 4; ++i) info.SetPart(i, in.ReadString());
    info.SetSecondName(in.ReadString());
    info.SetNotice(in.ReadString());
    info.AppendText(in.ReadString(), false);
    info.SetTitleFromFile(in.ReadU8() != 0);
}

}  // namespace

// The song is serialized at the native version, with its symbols in a separate buffer; CopySong
// reads both buffers back in the same way.
SongSnapshot TakeSongSnapshot(CMidiFile& song) {
    SongSnapshot snapshot;
    ArchiveWriter part;
    Archive ar(part, SerialContext{kNativeFileVersion});
    song.Serialize(ar);
    snapshot.songPart = part.TakeBytes();
    ArchiveWriter symbols;
    StoreSymbolStream(symbols, song);
    snapshot.symbols = symbols.TakeBytes();
    return snapshot;
}

SongState TakeSongState(CMidiFile& song) {
    SongState state;
    state.stored = TakeSongSnapshot(song);
    ArchiveWriter out;
    StoreUnstoredParts(out, song);
    state.unstored = out.TakeBytes();
    return state;
}

DocumentEnvironment DocumentEnvironment::System() {
    DocumentEnvironment env;
    const CodePage& page = CodePage::Active();
    // The UTF-8 login name is converted to the active code page and truncated again, because the
    // conversion can change the byte length.
    env.userName = FromUtf8(LoginName(), page).substr(0, DocInfoRecord::kMaxAuthorBytes);
    const std::time_t now = std::time(nullptr);
    std::tm local{};
    // If localtime_r fails, the date fields keep their defaults.
    if (::localtime_r(&now, &local) != nullptr) {
        env.year = static_cast<uint32_t>(local.tm_year + 1900);
        env.month = static_cast<uint32_t>(local.tm_mon + 1);
        env.day = static_cast<uint32_t>(local.tm_mday);
    }
    env.guiFont.height = -12;
    env.guiFont.weight = 400;
    env.guiFont.charSet = CharSetForCodePage(page.SystemCodePage());
    env.guiFont.SetFaceName("Sans");
    env.punctuation = PunctuationText(page.SystemCodePage());
    // Every document gets the same process-wide table pointers.
    const DocumentCodeTables tables = DocumentCodeTablesOnce();
    env.big5ToGb = tables.big5ToGb;
    env.gbToBig5 = tables.gbToBig5;
    return env;
}

void CQkDocumentData::SetNoSymbols(bool noSymbols) { gNoSymbols = noSymbols; }
bool CQkDocumentData::NoSymbols() { return gNoSymbols; }

CQkDocumentData::CQkDocumentData(IDocEngine* engine, DocumentEnvironment env)
    : engine_(engine), env_(std::move(env)) {
    song_ = std::make_unique<CMidiFile>();
    InitSong(*song_);
    systemMessages_ = std::make_unique<CSystemMsgData>();
    docInfo_ = NewDocInfo(env_);
}

CQkDocumentData::~CQkDocumentData() {
    // The engine may still be reading the song: stop it and let go of the
    // play data first, then the song goes with the members. Nobody is told
    // of a take that lands now.
    stepListener_ = nullptr;
    // ReleasePlayData stops playback first, which records landed steps; with the listener cleared,
    // those steps reach the history but no one is told.
    ReleasePlayData();
}

// The own song, copies and parsed songs all get the same code tables, relative key setting and
// punctuation, so that their texts behave alike.
void CQkDocumentData::InitSong(CMidiFile& song) const {
    song.SetCodeTables(env_.big5ToGb, env_.gbToBig5);
    song.SetAbsoluteKey(false);
    song.SetPunctuation(env_.punctuation);
}

void CQkDocumentData::SetBusy(bool busy) {
    // When the transport starts, the steps already on the lists are counted, so only steps added
    // during the run count as landed.
    if (busy && !busy_) NoteTrackLists();
    busy_ = busy;
}

void CQkDocumentData::StopPlayback() {
    if (!busy_) return;
    // Play with start 0 stops the engine.
    if (playData_ != nullptr && engine_ != nullptr) engine_->PlayDataPlay(playData_, 0);
    // The stop merges a running take into its track.
    RecordLandedSteps();
    busy_ = false;
}

namespace {

// The steps of a list that are in force: those up to the current one, less
// the current one when the last walk undid it.
std::size_t StepsInForce(const CActionNoteList& list) {
    // For example, current index 2 gives 3 steps, or 2 when the last walk was an undo. An index
    // below 0 gives 0 at the start and otherwise every record.
    const int current = list.GetCurrentIndex();
    if (current < 0) return list.IsAtStart() ? 0 : list.GetCount();
    return static_cast<std::size_t>(current) + (list.GetDirection() == CActionObjectList::kUndo ? 0 : 1);
}

// A step has just been added: the last record is current, nothing walked since.
bool JustAdded(const CActionNoteList& list) {
    // Direction kNone on the last record means no undo or redo has happened since it was added.
    return list.GetCount() > 0 && list.GetCurrentIndex() == static_cast<int>(list.GetCount()) - 1 &&
           list.GetDirection() == CActionObjectList::kNone;
}

CActionNoteList* FirstUndoList(CMidiFile& song, int track) {
    CNoteList* list = song.GetNoteList(track);
    return list != nullptr ? list->GetUndoList() : nullptr;
}

}  // namespace

void CQkDocumentData::NoteTrackLists() {
    // Only the take tracks are counted; other tracks never get landed steps.
    for (int t = kFirstTakeTrack; t <= kLastTakeTrack; ++t) {
        const CActionNoteList* list = FirstUndoList(*song_, t);
        accountedSteps_[static_cast<std::size_t>(t - kFirstTakeTrack)] = list != nullptr ? StepsInForce(*list) : 0;
    }
    notedMeasures_ = song_->GetMeasures()->GetMeasureCount();
}

bool CQkDocumentData::MeasureCountChanged() const {
    return song_->GetMeasures()->GetMeasureCount() != notedMeasures_;
}

std::unique_ptr<DocEdit> CQkDocumentData::TakeMeasureChange(std::unique_ptr<DocEdit> edit) {
    // The step carries the count from the last NoteTrackLists and the count now; the current count
    // then becomes the new base.
    const uint32_t before = notedMeasures_;
    notedMeasures_ = song_->GetMeasures()->GetMeasureCount();
    return WithMeasureCount(std::move(edit), before, notedMeasures_);
}

std::optional<DocChangeHint> CQkDocumentData::EndRunningTake() {
    // With the transport standing, no take runs and nothing moves.
    if (!busy_) return std::nullopt;
    // Where playback stands now (a take that ended elsewhere lands here).
    PlayCurrentInfo now = position_;
    // Without an engine the stored position is used.
    if (playData_ != nullptr && engine_ != nullptr) engine_->GetCurrentInfo(playData_, &now);
    RecordLandedSteps();
    return Locate(now.measure, now.beat, now.tickInBeat);
}

// Counts steps beyond the accounted number, but only while the list's newest record was just
// added. A list that was undone or redone since gives 0. For example, 3 accounted and 5 records
// just added gives 2.
int CQkDocumentData::UnrecordedSteps(int track) const {
    const CActionNoteList* list = FirstUndoList(*song_, track);
    const std::size_t accounted = accountedSteps_[static_cast<std::size_t>(track - kFirstTakeTrack)];
    if (list == nullptr || !JustAdded(*list) || list->GetCount() <= accounted) return 0;
    return static_cast<int>(list->GetCount() - accounted);
}

void CQkDocumentData::RecordLandedSteps(const CActionNoteList* pending) {
    if (!busy_) return;
    for (int t = kFirstTakeTrack; t <= kLastTakeTrack; ++t) {
        int steps = UnrecordedSteps(t);
        // The pending list's newest step belongs to the edit that is being committed, so it is not
        // recorded here.
        if (steps > 0 && FirstUndoList(*song_, t) == pending) --steps;
        for (; steps > 0; --steps) {
            const DocChangeHint hint =
                DocChangeHint::Range(DocChangeHint::Kind::kNotes, t, 0, DocChangeHint::kSongEnd);
            // Each landed step becomes a whole-track step of its own in the history, with the
            // range from tick 0 to the song's end.
            history_.Add(MakeTrackStepEdit(t, hint.firstTick, hint.lastTick));
            // The count goes up before the listener runs, so a listener that looks at the document
            // does not see the same step again.
            ++accountedSteps_[static_cast<std::size_t>(t - kFirstTakeTrack)];
            if (stepListener_) stepListener_(hint);
        }
    }
}

bool CQkDocumentData::IsStepRecorded(const CActionNoteList* list) const {
    // While the transport stands, or for a null list, the caller always records its step.
    if (!busy_ || list == nullptr) return false;
    for (int t = kFirstTakeTrack; t <= kLastTakeTrack; ++t)
        if (FirstUndoList(*song_, t) == list) return UnrecordedSteps(t) == 0;
    return false;
}

void CQkDocumentData::ReleasePlayData() {
    StopPlayback();
    if (playData_ != nullptr && engine_ != nullptr) engine_->ReleasePlayData(playData_);
    playData_ = nullptr;
}

void CQkDocumentData::RecreatePlayData(bool sendMessages) {
    ReleasePlayData();
    if (engine_ == nullptr) return;
    playData_ = engine_->CreatePlayData(song_.get());
    // The play data exists before the messages are sent. Null sends no messages, and the song's
    // ticks per quarter go with the call as the division.
    engine_->SendSysxData(sendMessages ? systemMessages_.get() : nullptr, song_->GetTicksPerQuarter());
}

void CQkDocumentData::ContentsRebuilt(bool keepPosition) {
    ++generation_;
    // Keeping the position is for an exchange; a load, a new song or a deletion resets it.
    if (!keepPosition) position_ = PlayCurrentInfo{};
    NoteTrackLists();
}

void CQkDocumentData::DeleteContents() {
    ReleasePlayData();
    history_.Clear();
    song_->OpenMidiFile(nullptr);
    ContentsRebuilt(false);
}

void CQkDocumentData::NewDocument() {
    ReleasePlayData();
    song_->OpenMidiFile(nullptr);
    ContentsRebuilt(false);
    systemMessages_->Clear();
    *docInfo_ = *NewDocInfo(env_);
    const PageLayout fresh;
    // The print chords and print text options survive a new document; the rest of the layout goes
    // back to its defaults.
    const int32_t printChords = layout_.printChords;
    const int32_t printText = layout_.printText;
    layout_ = fresh;
    layout_.printChords = printChords;
    layout_.printText = printText;
    printData_.clear();
    if (printItems_ != nullptr) printItems_->ClearItems();
    printParam_.clear();
    history_.Clear();
    // songSerial_ rises for each new or loaded song, unlike the generation, which also rises on
    // every exchange.
    ++songSerial_;
    // A new song's messages are cleared, so none are sent.
    RecreatePlayData(false);
}

std::unique_ptr<CMidiFile> CQkDocumentData::CopySong() {
    auto copy = std::make_unique<CMidiFile>();
    InitSong(*copy);
    // Text settling is off while the parts are read in, and it comes back on once the copy is
    // complete.
    copy->SetSettleTextsOnLoad(false);
    const SongSnapshot stored = TakeSongSnapshot();
    ArchiveReader part(stored.songPart);
    Archive ar(part, SerialContext{kNativeFileVersion});
    copy->Serialize(ar);
    ArchiveReader symbols(stored.symbols);
    LoadSymbolStream(symbols, *copy);
    ArchiveWriter unstored;
    // The unstored parts go through the same store and load pair that TakeSongState compares, so
    // the copy starts out equal to the song.
    StoreUnstoredParts(unstored, *song_);
    ArchiveReader unstoredIn(unstored.GetBytes());
    LoadUnstoredParts(unstoredIn, *copy);
    // The loader converts the lyrics to the system's code page: the copy
    // takes them as they are, and the converter's detected language with them.
    for (int t = 0; t < CMidiFile::kMaxTracks; ++t) copy->SetLyric(t, song_->GetLyric(t));
    if (song_->GetTextConverter() != nullptr && copy->GetTextConverter() != nullptr)
        *copy->GetTextConverter() = *song_->GetTextConverter();
    copy->SetSettleTextsOnLoad(true);
    return copy;
}

void CQkDocumentData::ExchangeSong(CMidiFile& other) {
    ReleasePlayData();
    // After the swap, other holds the old contents.
    song_->SwapContents(other);
    ContentsRebuilt(true);
    RecreatePlayData(false);
    // The play data starts at the song's start: it goes back to the position,
    // inside the song.
    const int count = static_cast<int>(song_->GetMeasures()->GetMeasureCount());
    // For example, a position at measure 12 in a song that now has 10 measures moves to the start
    // of measure 9; an empty song moves to measure 0.
    if (position_.measure >= count) {
        Locate(std::max(count - 1, 0), 0, 0);
    } else {
        Locate(position_.measure, position_.beat, position_.tickInBeat);
    }
}

DocChangeHint CQkDocumentData::MovePosition(const PlayCurrentInfo& to) {
    const int32_t from = position_.tick;
    position_ = to;
    return DocChangeHint::PlayPosition(from, position_.tick);
}

DocChangeHint CQkDocumentData::Locate(int measure, int beat, int tickInBeat) {
    PlayCurrentInfo to = position_;
    to.measure = measure;
    to.beat = beat;
    to.tickInBeat = tickInBeat;
    to.tick = song_->GetMeasures()->MeasureToTick(measure, beat, tickInBeat);
    // The engine learns the new position before any landed steps are recorded, and the play
    // position then moves.
    if (playData_ != nullptr && engine_ != nullptr) engine_->SetCurrentInfo(playData_, &to);
    // A jump while a take runs ends the take.
    RecordLandedSteps();
    return MovePosition(to);
}

std::optional<DocChangeHint> CQkDocumentData::LocateTick(int32_t tick) {
    const CMeasurePtrArray& measures = *song_->GetMeasures();
    // A valid tick lies from 0 up to, but not including, the start tick of the measure after the
    // last one.
    if (tick < 0 || tick >= measures.GetMeasureStartTick(static_cast<int>(measures.GetMeasureCount())))
        return std::nullopt;
    int measure = 0, beat = 0, tickInBeat = 0;
    measures.TickToMeasure(tick, measure, beat, tickInBeat);
    return Locate(measure, beat, tickInBeat);
}

int CQkDocumentData::ReadEnginePosition(DocChangeHint& hint) {
    PlayCurrentInfo info = position_;
    int playing = 0;
    // The engine's return value, its playing state, is handed back; with no engine it is 0.
    if (playData_ != nullptr && engine_ != nullptr) playing = engine_->GetCurrentInfo(playData_, &info);
    // The engine merges a take there that ended on another thread.
    RecordLandedSteps();
    hint = MovePosition(info);
    return playing;
}

// The position is placed one measure past the last, at the song's end tick. The engine is not told
// of this.
DocChangeHint CQkDocumentData::RestAtSongEnd() {
    const int count = static_cast<int>(song_->GetMeasures()->GetMeasureCount());
    PlayCurrentInfo end = position_;
    end.measure = count;
    end.beat = 0;
    end.tickInBeat = 0;
    end.tick = song_->GetMeasures()->GetMeasureStartTick(count);
    return MovePosition(end);
}

void CQkDocumentData::SerializeSong(Archive& ar) {
    if (ar.IsStoring()) {
        ArchiveWriter& out = ar.Writer();
        // The order is version, credit line, layout, messages, information and then the song;
        // LoadStreams reads them back in the same order.
        out.WriteU32(kNativeFileVersion);
        out.WriteString(kCreditLine);
        StoreLayout(out, layout_);
        Archive stored(out, SerialContext{kNativeFileVersion});
        systemMessages_->Serialize(stored);
        docInfo_->Serialize(stored);
        song_->Serialize(stored);
        return;
    }
    // Loading in place goes through the same all-or-nothing path as a file.
    ArchiveReader& in = ar.Reader();
    // The rest of the archive is parsed like a file's contents stream, with no print stream and no
    // symbol stream.
    std::vector<uint8_t> rest = in.ReadByteVector(in.GetRemaining());
    LoadStreams(&rest, nullptr, nullptr);
}

std::vector<uint8_t> CQkDocumentData::StoreContents() {
    ArchiveWriter out;
    Archive ar(out);
    SerializeSong(ar);
    return out.TakeBytes();
}

void CQkDocumentData::SetPrintItems(IPrintItems* items) {
    if (items == printItems_) return;
    // The outgoing items are stored into printData_ and the incoming ones are loaded from it, so
    // the print data outlives a change of items.
    if (printItems_ != nullptr) printData_ = printItems_->StoreItems();
    printItems_ = nullptr;
    if (items == nullptr) return;
    if (printData_.empty()) {
        items->ClearItems();
    } else {
        items->LoadItems(printData_);
    }
    printItems_ = items;
}

std::vector<uint8_t> CQkDocumentData::StorePrintData() {
    if (printItems_ != nullptr) return printItems_->StoreItems();
    return printData_;
}

std::vector<uint8_t> CQkDocumentData::StoreSymbolData() {
    ArchiveWriter out;
    StoreSymbolStream(out, *song_);
    return out.TakeBytes();
}

void CQkDocumentData::LoadStreams(const std::vector<uint8_t>* contents, const std::vector<uint8_t>* printData,
                                  const std::vector<uint8_t>* symbolData) {
    if (contents == nullptr) throw DocumentError(IDS_NOT_A_DOCUMENT, "the document has no contents stream");
    ParsedDocument parsed;
    InitSong(*parsed.song);
    // The song's texts are settled together once the symbols' texts are read.
    parsed.song->SetSettleTextsOnLoad(false);
    // LoadLayout does not read these two print options, so the current ones carry over into the
    // loaded layout.
    parsed.layout.printChords = layout_.printChords;
    parsed.layout.printText = layout_.printText;
    try {
        ArchiveReader in(*contents);
        const uint32_t version = in.ReadU32();
        in.ReadString();  // the credit line
        LoadLayout(in, parsed.layout);
        // The rest is read at the file's own version, not the native one.
        Archive ar(in, SerialContext{version});
        parsed.messages->Serialize(ar);
        parsed.info->Serialize(ar);
        parsed.song->Serialize(ar);
        // With NoSymbols set, or with no symbol stream, the song loads without symbols.
        if (symbolData != nullptr && !symbolData->empty() && !NoSymbols()) {
            ArchiveReader symbols(*symbolData);
            LoadSymbolStream(symbols, *parsed.song);
        }
        SettleSongTexts(*parsed.song);
        parsed.song->SetSettleTextsOnLoad(true);
        if (printItems_ != nullptr && printData != nullptr && !printData->empty()) printItems_->LoadItems(*printData);
    } catch (const FormatError& e) {
        throw DocumentError(IDS_NOT_A_DOCUMENT, e.what());
    } catch (const std::length_error& e) {
        throw DocumentError(IDS_NOT_A_DOCUMENT, e.what());
    } catch (const std::bad_alloc&) {
        throw DocumentError(IDS_NOT_A_DOCUMENT, "the document asks for more memory than there is");
    }

    // Everything is read: take it over. The play data goes before the song's
    // contents do.
    ReleasePlayData();
    song_->SwapContents(*parsed.song);
    ContentsRebuilt(false);
    *systemMessages_ = std::move(*parsed.messages);
    *docInfo_ = std::move(*parsed.info);
    layout_ = parsed.layout;
    // A missing print stream leaves the print data empty, and the print items are then cleared.
    printData_ = printData != nullptr ? *printData : std::vector<uint8_t>{};
    if (printItems_ != nullptr && printData_.empty()) printItems_->ClearItems();
    history_.Clear();
    ++songSerial_;
    // A loaded document sends its messages to the engine.
    RecreatePlayData(true);
}

}  // namespace qk
