// The song document's data and logic without a display: the one owner of a
// song, its play data in the engine, its system messages, its document
// information and the page layout values of the printed score, and the
// framework part of the document file. The wx document (viewframe/wx/qkdoc.h)
// wraps one of these.
//
// Lifetimes: the play data refers to the song, so playback is stopped and the
// play data released before the song's contents are replaced or freed, and a
// new play data is made only after the old one is gone.
//
// Loading parses into new objects and takes them over only when everything
// has been read; a load that fails leaves the document exactly as it was.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "engine/playcurrentinfo.h"
#include "viewframe/core/changehint.h"
#include "viewframe/core/docedit.h"
#include "viewframe/core/docinfo.h"

class Archive;
class CActionNoteList;
class CMidiFile;
class CPlayData;
class CSystemMsgData;

namespace qk {

class IDocEngine;
class Storage;

// Names of the streams of the document file's root storage.
inline constexpr const char* kContentsStream = "Contents";
inline constexpr const char* kPrintDataStream = "QuintalarkPrintData";
inline constexpr const char* kSymbolDataStream = "\001QuintalarkSymbolData";
// The print layout's parameters (written by the program's composer document).
inline constexpr const char* kPrintParamStream = "\001QuintalarkPrintParam";

// The first line of the contents stream (read and ignored).
inline constexpr const char* kCreditLine = "Quintalark song document";

// String ids of the document's messages (resources/ui/Common/strings/document.*).
inline constexpr int IDS_NOT_A_DOCUMENT = 62457;   // "This is not Quintalark V1.0 file!"
inline constexpr int IDS_PUNCTUATION = 63503;
inline constexpr int IDS_SAVE_FAILED = 63520;      // "Can't save the file %s."
inline constexpr int IDS_MAIL_NO_CLIENT = 63521;
inline constexpr int IDS_MAIL_INVALID = 63522;
inline constexpr int IDS_MAIL_FAILED = 63523;
inline constexpr int IDS_SAVE_FAILED_BECAUSE = 63524;  // "Can't save the file %s: %s."
inline constexpr int IDS_SAVE_ELSEWHERE = 63525;       // "Save it under another name?"
inline constexpr int IDS_FILE_WRITE_PROTECTED = 63526;
inline constexpr int IDS_FOLDER_WRITE_PROTECTED = 63527;
inline constexpr int IDS_DISK_READ_ONLY = 63528;
inline constexpr int IDS_DISK_FULL = 63529;
inline constexpr int IDS_MIDI_EXPORT_FILTER = 63545;  // "Midi Files(*.mid)|*.mid||"

// A document that could not be read or written: the string id of the message
// for the user, what went wrong for the log, and the errno of the failed
// system call (0 when none failed).
class DocumentError : public std::runtime_error {
public:
    DocumentError(int stringId, const std::string& detail, int error = 0)
        : std::runtime_error(detail), stringId_(stringId), errno_(error) {}
    int StringId() const { return stringId_; }
    int Errno() const { return errno_; }

private:
    int stringId_;
    int errno_;
};

// Page layout of the printed score, in millimetres.
struct PageLayout {
    std::array<double, 4> margins{10.0, 10.0, 10.0, 10.0};  // left, right, top, bottom
    std::array<double, 4> insets{5.0, 5.0, 5.0, 5.0};       // left, right, top, bottom
    double firstPageInsetTop = 40.0;
    float staffFactor = 1.0f;
    float rowSplit = 30.0f;
    uint32_t noteColour = 0;
    // Not stored in the file.
    int32_t printChords = 1;
    int32_t printText = 1;

    bool operator==(const PageLayout&) const = default;
};

// What a new document takes from the system it runs on. Tests give their own.
struct DocumentEnvironment {
    std::string userName;  // author of a new document, in the song's code page
    uint32_t year = 2000, month = 1, day = 1;
    LogFont guiFont;       // the default of each text style
    std::string punctuation;  // the song's separator characters, in its code page
    const uint8_t* big5ToGb = nullptr;  // the song's two conversion tables
    const uint8_t* gbToBig5 = nullptr;

    // The running system's values: the login name (at most 256 bytes), today's
    // local date, a plain default font, the punctuation of the active code
    // page and the conversion tables of the application folder.
    static DocumentEnvironment System();
};

// The stored form of a song (its song part and its symbols).
struct SongSnapshot {
    std::vector<uint8_t> songPart;
    std::vector<uint8_t> symbols;
    bool operator==(const SongSnapshot&) const = default;
};
SongSnapshot TakeSongSnapshot(CMidiFile& song);

// Everything of a song that an edit can change: its stored form, and what it
// keeps that the document file does not store (split key, format, track
// names, song information), taken before and after a song dialog.
struct SongState {
    SongSnapshot stored;
    std::vector<uint8_t> unstored;
    bool operator==(const SongState&) const = default;
};
SongState TakeSongState(CMidiFile& song);

// The print-layout view's page objects in the print-data stream. Until a view
// installs a handler the stream's bytes are carried unchanged.
class IPrintItems {
public:
    virtual ~IPrintItems() = default;
    virtual std::vector<uint8_t> StoreItems() = 0;
    // Throws FormatError when the bytes are not a valid item list.
    virtual void LoadItems(const std::vector<uint8_t>& bytes) = 0;
    // No page objects (a song without them, a new song).
    virtual void ClearItems() = 0;
};

// The print-layout view keeps its parameters in the document's parameter blob;
// the document asks it to store them before every save.
class IPrintParamStore {
public:
    virtual ~IPrintParamStore() = default;
    virtual void StoreParam(std::vector<uint8_t>& blob) = 0;
};

class CQkDocumentData {
public:
    // A document with an empty new song (no play data yet: see NewDocument).
    explicit CQkDocumentData(IDocEngine* engine, DocumentEnvironment env = DocumentEnvironment::System());
    // Stops playback and releases the play data before the song is freed.
    virtual ~CQkDocumentData();
    CQkDocumentData(const CQkDocumentData&) = delete;
    CQkDocumentData& operator=(const CQkDocumentData&) = delete;

    // ---- process-wide -----------------------------------------------------
    // When set, loading skips the notation-symbol stream.
    static void SetNoSymbols(bool noSymbols);
    static bool NoSymbols();

    // ---- the parts --------------------------------------------------------
    CMidiFile* GetSong() const { return song_.get(); }
    CSystemMsgData* GetSystemMessages() const { return systemMessages_.get(); }
    DocInfoRecord& GetDocInfo() { return *docInfo_; }
    const DocInfoRecord& GetDocInfo() const { return *docInfo_; }
    PageLayout& GetLayout() { return layout_; }
    const PageLayout& GetLayout() const { return layout_; }
    CPlayData* GetPlayData() const { return playData_; }
    IDocEngine* GetEngine() const { return engine_; }
    const DocumentEnvironment& GetEnvironment() const { return env_; }

    bool IsBusy() const { return busy_; }
    // Playback starts (busy) or has ended; a start notes where the take
    // tracks' undo lists stand (NoteTrackLists).
    void SetBusy(bool busy);

    // The print-layout view's stored parameters (carried, not read here).
    const std::vector<uint8_t>& GetPrintParam() const { return printParam_; }
    void SetPrintParam(std::vector<uint8_t> blob) { printParam_ = std::move(blob); }
    uint32_t GetPrintParamLength() const { return static_cast<uint32_t>(printParam_.size()); }

    // The page objects; null: the print-data stream is carried as it was read.
    // A handler that is attached takes the carried bytes (a FormatError leaves
    // it unattached); one that goes (detached or replaced) leaves its items
    // behind as the carried bytes.
    void SetPrintItems(IPrintItems* items);
    const std::vector<uint8_t>& GetPrintDataBytes() const { return printData_; }

    // The document's one undo history (emptied by a new document and a load).
    DocEditHistory& GetHistory() { return history_; }

    SongSnapshot TakeSongSnapshot() { return qk::TakeSongSnapshot(*song_); }

    // ---- steps that reach the track lists from the engine ------------------
    // The input recorder merges a take into song track 1 or 2 inside the
    // engine (when playback stops, or jumps while a take runs, or at the next
    // position query after a stop on another thread) as one step on the first
    // undo list of the track, without a view committing it. The document
    // keeps the history in step with those lists: it notes where they stand
    // when playback starts and whenever the history changes
    // (NoteTrackLists), and while playing it takes every step added there
    // since that no edit has committed as a step of its own
    // (RecordLandedSteps), which undo and redo then walk like any track step.
    // Each such step is announced to the step listener (its hint: the notes
    // of the whole track). The document looks after each engine call that can
    // end a take while playing; the commands look before a commit made while
    // playing, so that the history keeps the lists' order.
    static constexpr int kFirstTakeTrack = 1;
    static constexpr int kLastTakeTrack = 2;
    void NoteTrackLists();
    // Ends a take that runs: playback jumps to where it stands now, which
    // makes the recorder merge the take there (a step of its own, as above)
    // while playback goes on without taking. Nothing unless playing. A song
    // dialog calls it before it copies the song, so that its edit is made on
    // the song with the take, after it. The play position's move (none when
    // not playing).
    std::optional<DocChangeHint> EndRunningTake();
    // Nothing unless playing. `pending`: the list of a view's step that is
    // about to be committed; its step is left for that commit.
    void RecordLandedSteps(const CActionNoteList* pending = nullptr);
    // Whether the step just committed on `list` while playing is already in
    // the history (RecordLandedSteps took it before the view committed it).
    bool IsStepRecorded(const CActionNoteList* list) const;
    void SetStepListener(std::function<void(const DocChangeHint&)> listener) { stepListener_ = std::move(listener); }

    // ---- the measure count -------------------------------------------------
    // The song's measure count is noted with the track lists (NoteTrackLists:
    // wherever the history changes). An edit committed since that made the
    // song longer or shorter carries the change in its step.
    bool MeasureCountChanged() const;
    // The edit as it goes into the history: with the change of the measure
    // count since it was noted (WithMeasureCount), and the new count noted.
    std::unique_ptr<DocEdit> TakeMeasureChange(std::unique_ptr<DocEdit> edit);

    // ---- the song's contents --------------------------------------------
    // GetSong() is the same object for the document's whole life; its
    // contents are rebuilt by a load, a new song and a song dialog's edit or
    // its undo or redo. Each rebuild raises the generation (see changehint.h
    // for what holders of pointers into the song do then).
    uint64_t GetGeneration() const { return generation_; }
    // Raised by a new song and a load only (not by an edit that rebuilds the
    // contents): what a view keeps per song (its settings, its page) goes
    // with it.
    uint64_t GetSongSerial() const { return songSerial_; }
    // A new song object with this song's contents, made through the stored
    // form (with what the file does not store copied over): a song dialog
    // edits it, and ExchangeSong puts it in the song's place when it changed.
    std::unique_ptr<CMidiFile> CopySong();
    // Exchanges the song's contents with another song object's: stops
    // playback, releases the play data, exchanges, makes the play data again
    // (the time division may have changed) at the play position (moved into
    // the song when the song became shorter), and raises the generation. The
    // other object then holds the contents that were the song's, note and
    // undo-list objects unchanged.
    void ExchangeSong(CMidiFile& other);

    // ---- the play position ------------------------------------------------
    // Where the transport stands: read by every view and module. A new
    // document and a load start at the song's start.
    const PlayCurrentInfo& GetPosition() const { return position_; }
    // Moves the engine's play data to a measure, beat and tick (the engine
    // writes back the absolute tick and the tempo) and takes that position.
    // The hint carries the old and the new tick.
    DocChangeHint Locate(int measure, int beat, int tickInBeat);
    // Takes the engine's position (it moved while playing, or a dialog moved
    // it); returns the engine's answer (1 while playing) and sets the hint.
    int ReadEnginePosition(DocChangeHint& hint);
    // The position where the song has played to its end: one past the last
    // measure, beat 0, tick 0, at that point's absolute tick.
    DocChangeHint RestAtSongEnd();
    // Moves the position to an absolute tick of the song (as Locate does);
    // a tick outside the song moves nothing (no hint).
    std::optional<DocChangeHint> LocateTick(int32_t tick);

    // ---- life cycle -------------------------------------------------------
    // Resets the song to a new song of 100 measures, makes its play data and
    // resets every port to the song's time division.
    void NewDocument();
    // Stops playback, releases the play data, empties the song.
    void DeleteContents();
    // Stops playback when it runs (clears the busy flag).
    void StopPlayback();
    // Releases the play data and makes a new one for the song (sending the
    // song's automatic messages when `sendMessages` is set).
    void RecreatePlayData(bool sendMessages);

    // ---- the file ---------------------------------------------------------
    // The contents stream: file version, credit line, layout values, system
    // messages, document information, song.
    void SerializeSong(Archive& ar);

    // The three streams as bytes.
    std::vector<uint8_t> StoreContents();
    std::vector<uint8_t> StorePrintData();
    std::vector<uint8_t> StoreSymbolData();

    // Loads the document from its streams (null: the stream is missing). A
    // missing contents stream, or any stream that cannot be read, throws
    // DocumentError with the document unchanged. On success the old play data
    // has been released and a new one made and sent.
    void LoadStreams(const std::vector<uint8_t>* contents, const std::vector<uint8_t>* printData,
                     const std::vector<uint8_t>* symbolData);

    // The streams into the root storage of a document file, and back. Derived
    // documents add their own streams (summary information, print parameters)
    // through the hooks.
    void SaveToStorage(Storage& root);
    void LoadFromStorage(const Storage& root);
    // Whole files: written to a temporary file renamed over the old one only
    // after success; read whole and parsed before anything changes. Both throw
    // DocumentError.
    void SaveFile(const std::string& path);
    void LoadFile(const std::string& path);
    void LoadBytes(const uint8_t* data, std::size_t size);

protected:
    // Streams of a derived document. Loading is all or nothing: LoadExtra is
    // called before anything of this document changes and may throw (then
    // nothing is taken), CommitExtra takes what it read once everything else
    // has been taken over, DiscardExtra drops it when the rest failed.
    virtual void StoreExtraStreams(Storage& root) {}
    virtual void LoadExtraStreams(const Storage& root) {}
    virtual void CommitExtraStreams() {}
    virtual void DiscardExtraStreams() {}

private:
    void InitSong(CMidiFile& song) const;
    // Stops playback and lets go of the play data (before the song changes).
    void ReleasePlayData();
    // The contents were rebuilt: a new generation, the play position at the start.
    void ContentsRebuilt(bool keepPosition);
    DocChangeHint MovePosition(const PlayCurrentInfo& to);
    // The steps of a take track's list that the history does not hold yet.
    int UnrecordedSteps(int track) const;

    IDocEngine* engine_;
    DocumentEnvironment env_;
    std::vector<uint8_t> printParam_;
    std::unique_ptr<CMidiFile> song_;
    std::unique_ptr<DocInfoRecord> docInfo_;
    CPlayData* playData_ = nullptr;
    bool busy_ = false;
    std::unique_ptr<CSystemMsgData> systemMessages_;
    PageLayout layout_;
    std::vector<uint8_t> printData_;
    IPrintItems* printItems_ = nullptr;
    DocEditHistory history_;
    PlayCurrentInfo position_{};
    uint64_t generation_ = 0;
    uint64_t songSerial_ = 0;
    // Per take track: the steps of its list that the history accounts for.
    std::array<std::size_t, kLastTakeTrack - kFirstTakeTrack + 1> accountedSteps_{};
    // The song's measure count where the history stands.
    uint32_t notedMeasures_ = 0;
    std::function<void(const DocChangeHint&)> stepListener_;
};

}  // namespace qk
