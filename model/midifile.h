// The song: everything the suite edits, plays, prints and stores about one piece
// of music hangs off one CMidiFile.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "platform/archive.h"
#include "model/chords.h"
#include "model/events.h"
#include "model/inform.h"
#include "model/measure.h"
#include "model/notes.h"
#include "model/symbols.h"
#include "model/textcodeconverter.h"
#include "platform/codepage.h"

struct MidiImportWork;
class MidiDataSource;

// The song header texts, kept as bytes in their code page.
class CSongInfo {
public:
    CSongInfo() = default;

    // Empties the title, takes the bytes, then splits the title (SplitTitle).
    void SetTitle(std::string_view bytes);
    void SetSecondName(std::string_view bytes) { secondName_.assign(bytes); }
    void SetNotice(std::string_view bytes) { notice_.assign(bytes); }
    // Empties the text first unless keep is set, then appends.
    void AppendText(std::string_view bytes, bool keep);
    // A track-name text of the conductor track: to the title while it is empty,
    // else to the second name while that is empty, else dropped.
    void SetTrackNameText(std::string_view bytes);

    // Cuts the text at '/' (at most four times) into the parts 1-4 in order; the
    // text behind the last '/' is not taken and a text without '/' leaves the
    // parts unchanged. Then, when part 1 holds "TITLE:" (in any case), part 1
    // becomes what follows it.
    void SplitTitle(std::string_view text);

    // Remembers the converter (not owned) and converts the four parts to the
    // system's code page. A null converter converts nothing.
    inline void ConvertParts(CTextCodeConverter* converter);

    const std::string& GetPart(int index) const;  // index 0-3; empty outside
    void SetPart(int index, std::string_view bytes);
    const std::string& GetTitle() const { return title_; }
    const std::string& GetSecondName() const { return secondName_; }
    const std::string& GetNotice() const { return notice_; }
    const std::string& GetText() const { return text_; }
    bool IsTitleFromFile() const { return titleFromFile_ != 0; }
    void SetTitleFromFile(bool fromFile) { titleFromFile_ = fromFile ? 1 : 0; }
    CTextCodeConverter* GetConverter() const { return converter_; }
    // Remembers the converter (not owned) without converting.
    void SetConverter(CTextCodeConverter* converter) { converter_ = converter; }

private:
    std::array<std::string, 4> parts_;
    std::string title_;
    std::string secondName_;
    std::string notice_;
    std::string text_;
    int32_t titleFromFile_ = 0;
    CTextCodeConverter* converter_ = nullptr;
};

class CMidiFile {
public:
    static constexpr int kMaxTracks = 100;
    static constexpr int kNewSongTracks = 3;
    static constexpr int kDefaultSplitKey = 60;
    static constexpr uint16_t kDefaultTicksPerQuarter = 120;

    // Import error codes.
    static constexpr int kImportOk = 0;
    static constexpr int kImportNotFormat1 = 1;
    static constexpr int kImportTooManyTracks = 3;
    static constexpr int kImportTooLong = 4;

    // The longest song the suite takes, in measures. Ticks are stored as 32-bit
    // values that the song reads as non-negative signed ones, and the stored
    // resolution goes up to 65535 ticks per quarter note: 8191 measures of 4/4
    // are what fits at any stored resolution (2^31 / (65535 x 4)). Longer songs
    // (a stray huge delta time in a MIDI file, a hostile song length) are
    // refused on import and load.
    static constexpr uint32_t kMaxSongMeasures = 8191;

    // A new song: 3 tracks, 100 measures of 4/4 in key 0, tempo 120, 120 ticks
    // per quarter note.
    CMidiFile();
    ~CMidiFile();
    CMidiFile(const CMidiFile&) = delete;
    CMidiFile& operator=(const CMidiFile&) = delete;

    // Sets the new-song contents. Returns 1.
    int InitNewSong();
    // Deletes every owned list and text of the song. The song is not usable
    // again until InitNewSong has run.
    void ReleaseContents();
    // Null path: clears the song and starts a new one (100 measures). With a
    // path: imports a Standard MIDI File of format 1, also in a RIFF "RMID"
    // wrapper when the extension is ".rmi" (any case). Returns 1 on success.
    // On failure it returns 0, the song stays as it was, and the import error
    // tells a file of another format (1), one of more than 100 tracks (3) and
    // one longer than kMaxSongMeasures (4) from every other failure (0).
    int OpenMidiFile(const char* path);
    // The import of OpenMidiFile from a file image in memory; `riff` selects the
    // RIFF "RMID" wrapper, `name` is the file name (UTF-8, as file names are)
    // whose stem, in the code page in force, becomes the title when the file
    // has none.
    int OpenMidiData(const uint8_t* data, std::size_t size, bool riff, std::string_view name);
    // Exchanges the song's contents (everything that a new song, a load or an
    // import sets) with another song's. The code tables, the punctuation text
    // and the import error stay with each song. (ExchangeContents with
    // Contents::kWholeSong.)
    void SwapContents(CMidiFile& other);

    // ---- whole tracks --------------------------------------------------------
    // Removes track 1 .. track count - 1: its note, event and symbol lists are
    // freed, every later track (lists, track byte, name, lyric, data block)
    // moves down by one, the last slot gets empty lists, and the track count
    // goes down by one. The lists move as objects, so pointers to the lists of
    // later tracks follow them. False (nothing changed) for another track.
    bool RemoveTrack(int track);
    // Exchanges everything of two tracks (1..99): lists, track byte, name,
    // lyric and data block. False for a track outside 1..99.
    bool ExchangeTracks(int a, int b);
    // Takes an imported song's melody: its measure table, tempo map, ticks
    // per quarter and absolute-key flag, and of tracks 1 and 2 the notes,
    // events, names, lyrics and track bytes. This song keeps its note-list and
    // symbol-list objects: their undo records are cleared and the symbols of
    // tracks 1 and 2 removed (they belonged to the replaced notes); the chord
    // values keep their place in quarter notes (ticks rescaled to the new
    // resolution); the measure marks stay. The other song gets this song's old
    // measure table, tempo map and events of tracks 1 and 2 and is meant to
    // be thrown away. The track count becomes 3 and the measure count covers
    // the notes.
    void TakeMelodyTracks(CMidiFile& imported);

    // A lyric text without '<' and '>', each '/' that is neither at the start
    // nor behind another '/' turned into ',' (a run of slashes gives one comma).
    static std::string CleanLyricText(std::string_view text);
    // The track itself when its lyric is not empty, else the first track from 1
    // with a lyric, else the track itself.
    int FindLyricTrack(int track) const;
    // Raises the song length in measures until it covers the end of every
    // visible note (plain note, group head or member) of the first note list of
    // every track below the track count; never shrinks it.
    void UpdateMeasureCount();
    // Raises the measure count so that a note ending at `end` lies inside the
    // song (what UpdateMeasureCount does for each track's last end).
    void RaiseMeasureCountTo(int64_t end);
    // Loads or stores the song part of a document (the native song format),
    // with the file version of the archive's context deciding the version
    // gates. Storing returns 1. Loading returns 1, or throws FormatError when
    // the data is not a song part of that version (a foreign signature, a
    // truncated or inconsistent part); the song is then left exactly as it
    // was. On success the song holds what the part stores: signature flag,
    // ticks per quarter, track count, song length, tempo map, measure table,
    // measure marks, per track the track byte, note lists, events and lyric,
    // the chord and style values and the data blocks; its symbol lists are
    // empty (they come from the symbol stream), and what the part does not
    // store (code tables, split key, format, punctuation, track names, song
    // info) stays as it was. The lyrics are converted to the system's code
    // page after the language has been detected over all of them.
    int Serialize(Archive& ar);

    // Conversion tables (first Big5 to GB2312, second GB2312 to Big5), owned
    // by the caller; null until set.
    void SetCodeTables(const uint8_t* big5ToGb, const uint8_t* gbToBig5) {
        big5ToGb_ = big5ToGb;
        gbToBig5_ = gbToBig5;
    }
    const uint8_t* GetBig5ToGbTable() const { return big5ToGb_; }
    const uint8_t* GetGbToBig5Table() const { return gbToBig5_; }

    int GetSplitKey() const { return splitKey_; }
    void SetSplitKey(int key);  // clamped to 0..127

    uint16_t GetFormat() const { return format_; }
    void SetFormat(uint16_t format) { format_ = format; }

    int GetTrackCount() const { return trackCount_; }
    // Refuses a count above 100 or below 0 (returns false, nothing changed).
    bool SetTrackCount(int count);

    uint16_t GetTicksPerQuarter() const { return ticksPerQuarter_; }
    // Sets the song's ticks per quarter and copies it into the measure table and
    // the first note list of all 100 tracks. 0 is refused.
    bool SetTicksPerQuarter(uint16_t ticksPerQuarter);

    // Lyric separator characters.
    const std::string& GetPunctuation() const { return punctuation_; }
    void SetPunctuation(std::string_view text) { punctuation_.assign(text); }

    // 1: stored keys are sounding keys; 0: relative to the key signature's tonic.
    bool IsAbsoluteKey() const { return absoluteKey_ != 0; }
    void SetAbsoluteKey(bool absolute) { absoluteKey_ = absolute ? 1 : 0; }

    // Per track (0-99). Reads outside the range give 0, an empty text or null;
    // writes outside it are ignored.
    uint8_t GetTrackByte(int track) const;  // channel (low 4 bits) and staff kind
    void SetTrackByte(int track, uint8_t value);
    const std::string& GetTrackName(int track) const;
    void SetTrackName(int track, std::string_view name);
    const std::string& GetLyric(int track) const;
    void SetLyric(int track, std::string_view lyric);
    // Opaque per-track data block (track 0's is never used).
    const std::vector<uint8_t>& GetTrackData(int track) const;
    void SetTrackData(int track, std::vector<uint8_t> data);

    CNoteList* GetNoteList(int track);  // first list of the track's chain
    const CNoteList* GetNoteList(int track) const;
    CEventList* GetEventList(int track);
    const CEventList* GetEventList(int track) const;
    CSymbolList* GetSymbolList(int track);
    const CSymbolList* GetSymbolList(int track) const;

    CSongInfo* GetSongInfo() { return songInfo_.get(); }
    const CSongInfo* GetSongInfo() const { return songInfo_.get(); }
    CMeasurePtrArray* GetMeasures() { return measures_.get(); }
    const CMeasurePtrArray* GetMeasures() const { return measures_.get(); }
    CTempoList* GetTempoList() { return tempo_.get(); }
    const CTempoList* GetTempoList() const { return tempo_.get(); }
    CInformList* GetInformList() { return informs_.get(); }
    const CInformList* GetInformList() const { return informs_.get(); }
    CChordPtrArray* GetChordArray() { return chords_.get(); }
    const CChordPtrArray* GetChordArray() const { return chords_.get(); }

    int GetImportError() const { return importError_; }
    void SetImportError(int error) { importError_ = error; }

    // The song's text converter, made by the first load or import that needs it.
    CTextCodeConverter* GetTextConverter() const { return converter_.get(); }
    void SetTextConverter(std::unique_ptr<CTextCodeConverter> converter);
    // Whether loading the song part settles the code page of its texts (finds
    // their language and converts them, qk::SettleSongTexts; on by default).
    // A loader that reads more of the song's texts afterwards turns it off
    // and settles them all together itself. It stays with this song object.
    void SetSettleTextsOnLoad(bool settle) { settleTextsOnLoad_ = settle; }

    // ---- keys and groups of notes ------------------------------------------
    // Minus the pitch class of the major tonic of a key signature of -7..7
    // sharps (-7 gives +1); 0 outside that range.
    static int KeyToTonicOffset(int keySignature);
    // The key signature in force at the measure of a tick.
    int KeySignatureAt(int32_t tick) const;
    // The MIDI key a note sounds with (0..127): key + accidental, and with the
    // absolute-key flag clear minus KeyToTonicOffset of the key signature in
    // force at the note's measure. Every caller that plays, draws or compares
    // sounding keys uses this.
    int NoteToMidiKey(const CNoteData& note) const;
    // The same for a reader of many notes in tick order: it keeps the key
    // signature run of the last note and looks the key signature up only when
    // a note lies outside it (any order gives the same keys).
    struct KeyRun {
        int32_t start = 0;
        int32_t end = 0;  // empty: nothing looked up yet
        int offset = 0;
    };
    int NoteToMidiKey(const CNoteData& note, KeyRun& run) const;
    // The inverse at import: with the absolute-key flag clear, adds
    // KeyToTonicOffset of the key signature in force at the tick to the key and
    // returns the offset; with the flag set changes nothing and returns 0.
    int ApplyKeyOffset(int& key, int32_t tick) const;
    // The length of the tuplet group that a member of the length makes at the
    // resolution (three equal thirds); 0 when a third would be shorter than a
    // tick.
    static int64_t TupletSpan(uint32_t ticksPerQuarter, uint32_t length);
    // The group head for a new member of a tuplet in the list with the chain
    // index of the track: the kind-1 head of the group that holds the tick, or
    // a new one (key 0, accidental 0, flags group kind 1, length the group
    // span), inserted like any note with CNoteList::InsertNoteInMeasure but
    // left pending in the list's undo group so that it becomes one step with
    // its member. Null when the member is refused: a kind other than 1, a
    // tick off the group's thirds, a group that would cross a bar line or the
    // start of the song, a plain note or another group in the way, a head of
    // another length, or a visible member with the same tick and key.
    CNoteData* FindOrCreateTupletHead(int track, int chainIndex, int32_t tick, uint32_t length, int kind, uint8_t key,
                                      int8_t accidental);
    // Where the group of a pasted tuplet member starts: a member of `length`
    // at `tick` falls into a group three times as long. The first candidate is
    // the group grid within the tick's beat, then the start of that beat and of
    // each earlier beat of the measure; the member must stand on a multiple of
    // its length from the start and inside the group, and the group must end
    // by the bar line. False when there is no such start. The head is then
    // found or made with CNoteList::FindGroupPlace, as for entered members.
    bool PastedTupletStart(int64_t tick, uint32_t length, int64_t& start) const;

    static constexpr int kSoundingSlots = 100;

private:
    // Sounding-note slots of the MIDI import. The slots point at notes that the
    // note lists own; they never own them. Only the import and the note lists
    // (which clear a slot whose note goes) reach them.
    friend class CNoteList;
    friend struct CMidiFileTestPeer;
    CNoteData* GetSoundingNote(int slot) const;
    void SetSoundingNote(int slot, CNoteData* note);

    static bool ValidTrack(int track) { return track >= 0 && track < kMaxTracks; }

    // Standard MIDI File import (midiimport.cpp). The work area exists only
    // while an import runs.
    int ImportMidiFile(const char* path);
    int ImportFrom(MidiDataSource& source, std::string_view name);
    bool ImportMidiSource(MidiDataSource& source);
    bool ReadMidiData();
    // The code page of the file's texts, found over the lyric events of all
    // track chunks (else all its texts) before any is read.
    qk::CodePage FindTextCodePage();
    void ReadConductorTrack(const uint8_t* begin, const uint8_t* end);
    bool ReadNoteTrack(int track, const uint8_t* begin, const uint8_t* end);
    bool ImportNoteOn(int track, int key, int velocity, int32_t tick);
    void ImportNoteOff(int key, int32_t tick);
    void ImportChannelEvent(int track, uint8_t status, uint8_t data1, uint8_t data2, int32_t tick);
    void ImportLyricText(int track, std::string_view syllable, int32_t tick);
    void AlignLyrics();
    void ConvertImportedTexts();
    MidiImportWork* importWork_ = nullptr;
    // The song part, read into this song (a new song) or written from it.
    void LoadSongPart(ArchiveReader& in, const SerialContext& context);
    void StoreSongPart(ArchiveWriter& out, const SerialContext& context) const;
    // What ExchangeContents exchanges.
    enum class Contents {
        // Everything that a new song, a load or an import sets: the lists
        // (note and symbol lists as objects, so each symbol list stays with
        // the undo list of its track's note list), the texts, the song info,
        // the sounding-note slots and the text converter.
        kWholeSong,
        // What the song part stores (see Serialize), taken from a song that
        // has just been loaded: this song keeps its note-list and symbol-list
        // objects (and so its undo lists, emptied), its song info, track
        // names, split key and format, and its text converter object, which
        // takes the loaded one's state. The other song gets this song's old
        // stored containers; its note lists are left empty and this song's old
        // notes and symbols are freed.
        kSongPart,
    };
    // The one place that goes over every field of the song when two songs
    // exchange contents. Whatever the kind, the code tables, the punctuation
    // text, the import error and the import work area (set only while an
    // import runs) stay with each song.
    void ExchangeContents(CMidiFile& other, Contents what);

    // Conversion tables (not owned).
    const uint8_t* big5ToGb_ = nullptr;
    const uint8_t* gbToBig5_ = nullptr;

    int32_t splitKey_ = kDefaultSplitKey;
    uint16_t format_ = 1;
    uint16_t trackCount_ = kNewSongTracks;
    uint16_t ticksPerQuarter_ = kDefaultTicksPerQuarter;

    std::array<CNoteData*, kSoundingSlots> soundingNotes_{};

    std::string punctuation_;
    int32_t absoluteKey_ = 0;

    std::array<uint8_t, kMaxTracks> trackBytes_{};
    std::array<std::string, kMaxTracks> trackNames_;
    std::array<std::vector<uint8_t>, kMaxTracks> trackData_;
    std::array<std::string, kMaxTracks> lyrics_;

    std::unique_ptr<CSongInfo> songInfo_;
    std::unique_ptr<CMeasurePtrArray> measures_;
    std::array<std::unique_ptr<CNoteList>, kMaxTracks> noteLists_;
    std::array<std::unique_ptr<CEventList>, kMaxTracks> eventLists_;
    std::array<std::unique_ptr<CSymbolList>, kMaxTracks> symbolLists_;
    std::unique_ptr<CTempoList> tempo_;
    std::unique_ptr<CInformList> informs_;
    std::unique_ptr<CChordPtrArray> chords_;

    int32_t importError_ = kImportOk;

    std::unique_ptr<CTextCodeConverter> converter_;
    bool settleTextsOnLoad_ = true;

    // Reserved words: cleared at construction, not read by the model.
    [[maybe_unused]] int32_t reserved1_ = 0;
    [[maybe_unused]] int32_t reserved2_ = 0;
};

inline void CSongInfo::ConvertParts(CTextCodeConverter* converter) {
    converter_ = converter;
    if (converter == nullptr) return;
    for (std::string& part : parts_) part = converter->ConvertToSystem(part);
}
