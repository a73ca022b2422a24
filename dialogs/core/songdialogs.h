// The logic of the song-editing dialogs, without any window. Each presenter
// takes the song (and where it matters the play position), answers what the
// controls show, and on OK checks what the user entered: a value that is out
// of range, or that would make the song unplayable (no beats, no tempo, a beat
// shorter than one tick), refuses the OK with a message and changes nothing;
// otherwise the song is edited. The wx dialogs (wx/songdialogviews.h) show a
// presenter and forward the input.
//
// Measures and beats are shown from 1 and stored from 0.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "dialogs/core/refusal.h"

class CMidiFile;
class CNoteData;
class CNoteList;

namespace drennic {

// Dialog ids.
inline constexpr int IDD_TOTAL_MEASURES = 538;
inline constexpr int IDD_SET_TEMPO = 602;
inline constexpr int IDD_KEY_TIME = 570;
inline constexpr int IDD_NOTE_INFO = 579;
inline constexpr int IDD_MIDI_IMPORT = 587;
inline constexpr int IDD_MEASURE_END = 601;
inline constexpr int IDD_MEASURE_REPEAT = 600;
inline constexpr int IDD_GOTO = 682;
inline constexpr int IDD_INSERT_DELETE = 684;

// The largest measure number the dialogs take.
inline constexpr long kMaxMeasure = 65000;

// The measure (from 0) of a tick.
int MeasureOfTick(const CMidiFile& song, int32_t tick);

// ---------------------------------------------------------------------------
// 538: total measures.
class CTotalMeasuresPresenter {
public:
    static constexpr int kCount = 629;

    explicit CTotalMeasuresPresenter(CMidiFile& song);
    std::string CountText() const;
    std::optional<Refusal> Ok(const std::string& countText);

private:
    CMidiFile& song_;
};

// ---------------------------------------------------------------------------
// 602: tempo at a position.
class CTempoPresenter {
public:
    static constexpr int kTempo = 2000, kMeasure = 2001, kBeat = 2002, kTick = 2003;
    static constexpr long kMaxTempo = 65535;

    CTempoPresenter(CMidiFile& song, int32_t positionTick);
    int Tempo() const { return tempo_; }
    int Measure() const { return measure_; }  // from 1
    int Beat() const { return beat_; }        // from 1
    int Tick() const { return tick_; }

    struct Fields {
        std::string tempo, measure, beat, tick;
    };
    std::optional<Refusal> Ok(const Fields& fields);

private:
    CMidiFile& song_;
    int tempo_, measure_, beat_, tick_;
};

// ---------------------------------------------------------------------------
// 570: key and time at a measure.
class CKeyTimePresenter {
public:
    static constexpr int kMeasure = 637, kBeats = 634, kUnit = 635, kKey = 636, kActBeats = 638, kFree = 1021;
    static constexpr long kMaxBeats = 127;  // bit 7 of the alternative beats is the free-meter flag
    // The entries of the two combo boxes.
    static constexpr std::array<const char*, 3> kUnitTexts = {"2", "4", "8"};
    static constexpr std::array<const char*, 15> kKeyTexts = {"#C", "#F", "B",  "E",  "A",  "D",  "G", "C",
                                                              "F",  "bB", "bE", "bA", "bD", "bG", "bC"};

    struct Fields {
        int measure = 1;      // from 1
        int beats = 4;        // the written beats
        int unitIndex = 1;    // 0 "2", 1 "4", 2 "8"; -1 none
        int keyIndex = 7;     // 7 - key
        int actBeats = 4;     // the beats the measure holds
        bool free = false;    // "As SanBan"
        bool actBeatsEnabled = false;
    };

    CKeyTimePresenter(CMidiFile& song, int32_t positionTick);
    // What the fields show for a measure (from 1): the entry in force there.
    Fields FieldsFor(int measure) const;
    const Fields& Initial() const { return initial_; }

    struct Texts {
        std::string measure, beats, actBeats;
        int unitIndex = 1;
        int keyIndex = 7;
        bool free = false;
    };
    std::optional<Refusal> Ok(const Texts& texts);

private:
    CMidiFile& song_;
    Fields initial_;
};

// ---------------------------------------------------------------------------
// 682: go to a measure.
class CGotoPresenter {
public:
    static constexpr int kMeasure = 638;

    CGotoPresenter(const CMidiFile& song, int currentMeasure);
    std::string MeasureText() const;
    // The measure (from 0) to go to: clamped to the song, and 0 goes to the
    // first; nothing (with the refusal) for text that is not a number.
    std::optional<int> Ok(const std::string& text, Refusal& refusal) const;

private:
    const CMidiFile& song_;
    int current_;  // from 0
};

// ---------------------------------------------------------------------------
// 684: insert or delete measures.
class CInsertDeletePresenter {
public:
    static constexpr int kStart = 2013, kCount = 2015, kTrack = 2019;
    static constexpr int kAllTracks = 2017, kAccompaniment = 2018, kNotes = 2021, kEvents = 2022, kSymbols = 2023;

    enum class Mode { kInsert, kDelete };
    struct Fields {
        int start = 1, count = 1, track = 1;
        bool allTracks = true, accompaniment = true, notes = true, events = true, symbols = true;
    };
    struct Texts {
        std::string start, count, track;
        bool allTracks = true, accompaniment = true, notes = true, events = true, symbols = true;
    };

    // track 1 or 2, or -1 / 0 for both tracks and the accompaniment.
    CInsertDeletePresenter(CMidiFile& song, Mode mode, int currentMeasure, int track);
    Mode GetMode() const { return mode_; }
    const Fields& Initial() const { return initial_; }
    int MaxMeasure() const;
    std::optional<Refusal> Ok(const Texts& texts);

private:
    CMidiFile& song_;
    Mode mode_;
    Fields initial_;
};

// ---------------------------------------------------------------------------
// 601: ending marks.
class CMeasureEndPresenter {
public:
    static constexpr int kMeasure = 638;
    static constexpr int kFirstCheck = 604;  // 604-609: first to sixth time
    static constexpr int kChecks = 6;
    static constexpr long kMaxMeasureNumber = 100000;

    CMeasureEndPresenter(CMidiFile& song, int measure);
    int Measure() const { return measure_; }  // from 1
    // The checks of a measure (from 1): those of its ending mark.
    std::array<bool, kChecks> ChecksFor(int measure) const;
    std::optional<Refusal> Ok(const std::string& measureText, const std::array<bool, kChecks>& checks);

private:
    CMidiFile& song_;
    int measure_;
};

// ---------------------------------------------------------------------------
// 600: repeat marks.
class CMeasureRepeatPresenter {
public:
    static constexpr int kFrom = 637, kTo = 601;
    static constexpr int kLeftSet = 602, kLeftReset = 603, kRightSet = 604, kRightReset = 605;
    static constexpr long kMaxMeasureNumber = 10000;

    CMeasureRepeatPresenter(CMidiFile& song, int measure);
    int Measure() const { return measure_; }  // from 1
    std::optional<Refusal> Ok(const std::string& fromText, const std::string& toText, bool setLeft, bool setRight);

private:
    CMidiFile& song_;
    int measure_;
};

// ---------------------------------------------------------------------------
// 579: one note.
class CNoteInfoPresenter {
public:
    static constexpr int kFirstDegree = 659;      // 659-665: degrees 1-7
    static constexpr int kFirstOctave = 666;      // 666-672: rows 0-6
    static constexpr int kFirstAccidental = 673;  // 673-677: +2 .. -2
    static constexpr int kMeasure = 638, kBeat = 639, kTick = 640;
    static constexpr int kBeats = 641, kTicks = 642, kDivision = 643, kVelocity = 644, kPicture = 678;
    static constexpr std::array<int, 7> kDegreeSteps = {0, 2, 4, 5, 7, 9, 11};

    struct Choice {
        int degree = 0;      // 0-6 for 1-7
        int octaveRow = 3;   // 0-6; the row's C is key 96 - 12 * row
        int accidental = 2;  // 0-4 for +2 .. -2
        bool operator==(const Choice&) const = default;
    };
    struct Texts {
        Choice choice;
        std::string measure, beat, tick, beats, ticks, velocity;
    };

    CNoteInfoPresenter(CMidiFile& song, CNoteData& note, int track);
    const Choice& InitialChoice() const { return choice_; }
    int Measure() const { return measure_; }  // from 1
    int Beat() const { return beat_; }        // from 1
    int Tick() const { return tick_; }
    int Beats() const { return beats_; }
    int Ticks() const { return ticks_; }
    int Velocity() const;
    int TicksPerQuarter() const;
    // Whether the note keeps its tick (a group head or member).
    bool KeepsTick() const;
    // Whether the note is a visible note of the track (else there is nothing
    // to edit and the dialog is not shown).
    bool IsEditable() const;

    // The picture of a choice: the digit, the accidental sign left of it and
    // the octave dots (above for rows 2, 1, 0; below for rows 4, 5, 6).
    struct Picture {
        int digit = 1;
        int accidental = 0;  // +2 .. -2
        int dotsAbove = 0, dotsBelow = 0;
        bool operator==(const Picture&) const = default;
    };
    static Picture PictureOf(const Choice& choice);
    // The key a choice stands for.
    static int KeyOf(const Choice& choice);

    // On success the old note is replaced by an edited copy (the note passed
    // in is then marked deleted in its list, as any deleted note).
    std::optional<Refusal> Ok(const Texts& texts);
    // The copy that replaced the note (after a successful Ok).
    CNoteData* Replacement() const { return replacement_; }

private:
    CNoteList* ListOfNote() const;
    CMidiFile& song_;
    CNoteData& note_;
    int track_;
    Choice choice_;
    int measure_, beat_, tick_, beats_, ticks_;
    CNoteData* replacement_ = nullptr;
};

// ---------------------------------------------------------------------------
// 587: the import of a Standard MIDI File into the melody tracks.
class CMidiImportPresenter {
public:
    static constexpr int kMelody1 = 649, kMelody2 = 650;

    // Reads the file into a new song that takes the song's code tables. The
    // song itself is not touched. On failure nothing (with the message).
    static std::unique_ptr<CMidiImportPresenter> Open(CMidiFile& song, const char* path, qk::Message& error);
    // A song that has been read (tests).
    CMidiImportPresenter(CMidiFile& song, std::unique_ptr<CMidiFile> imported);

    // "No Select", then "Track%02d" for each track from 1 that is not a drum
    // track (channel 10); the format of the track entries is given.
    std::vector<std::string> Entries(const std::string& noSelect, const std::string& trackFormat) const;
    // The original track number of each entry (0 for "No Select").
    const std::vector<int>& EntryTracks() const { return entryTracks_; }
    int InitialMelody1() const { return entryTracks_.size() > 1 ? 1 : 0; }
    int InitialMelody2() const { return 0; }

    // OK with the two entries chosen: track 1 becomes the first choice and
    // track 2 the second (an empty track for "No Select"); the same track for
    // both is refused. The song then holds the file's measures and tempo and
    // these two tracks.
    std::optional<Refusal> Ok(int melody1, int melody2);

private:
    CMidiFile& song_;
    std::unique_ptr<CMidiFile> imported_;
    std::vector<int> entryTracks_;
};

}  // namespace drennic
