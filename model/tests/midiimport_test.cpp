// Standard MIDI File import: files built byte by byte in the tests, and the
// public conformance files.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "platform/codepage.h"
#include "platform/tests/testfiles.h"
#include "model/tests/iconv_helper.h"
#include "platform/archive.h"
#include "model/midifile.h"
#include "model/tests/smf_builder.h"
#include "model/textcodeconverter.h"

namespace {

using smf::Bytes;
using smf::Track;

// Flattened copy of one CNoteData, with defaulted equality so whole note lists can be compared
// with EXPECT_EQ; the key is the stored key, which follows the key signature, so key plus
// accidental gives the sounding pitch only in a song without one.
struct NoteView {
    int32_t tick;
    int key;
    int accidental;
    uint32_t length;
    int velocity;
    int flags;
    bool operator==(const NoteView&) const = default;
};

// GoogleTest finds this PrintTo by argument lookup and uses it to print both sides of a failed
// comparison, so a mismatch shows every field instead of raw bytes.
void PrintTo(const NoteView& n, std::ostream* os) {
    *os << "{tick " << n.tick << ", key " << n.key << ", acc " << n.accidental << ", len " << n.length << ", vel "
        << n.velocity << ", flags " << n.flags << "}";
}

// Copies the notes of one track in list order, which the expected vectors in the tests rely on
// being tick order.
std::vector<NoteView> Notes(const CMidiFile& song, int track) {
    std::vector<NoteView> out;
    for (const CNoteData& n : *song.GetNoteList(track))
        out.push_back({n.GetTick(), n.key, n.accidental, n.length, n.velocity, n.flags});
    return out;
}

// Channel events other than notes, reduced to tick, status byte and two data bytes; a two-byte
// message such as a program change has data2 of 0 in the expectations.
struct EventView {
    int32_t tick;
    int status, data1, data2;
    bool operator==(const EventView&) const = default;
};

// Status is printed in hex so that the channel nibble can be read at a glance, then the stream is
// set back to decimal for the data bytes.
void PrintTo(const EventView& e, std::ostream* os) {
    *os << "{tick " << e.tick << ", " << std::hex << e.status << std::dec << " " << e.data1 << " " << e.data2 << "}";
}

std::vector<EventView> Events(const CMidiFile& song, int track) {
    std::vector<EventView> out;
    for (const CEventData& e : *song.GetEventList(track)) out.push_back({e.GetTick(), e.status, e.data1, e.data2});
    return out;
}

// Pairs of tick and tempo as the tempo list holds them; the tests show the tempo is in quarters
// per minute, e.g. 500000 microseconds per quarter gives 60000000 / 500000 = 120.
std::vector<std::pair<int32_t, int>> Tempi(const CMidiFile& song) {
    std::vector<std::pair<int32_t, int>> out;
    for (const CTempoData& t : *song.GetTempoList()) out.emplace_back(t.GetTick(), t.GetTempo());
    return out;
}

// A conductor track with nothing but its end.
Track Conductor() { return Track().End(); }

// Imports from memory; the result is 1 for an imported song and 0 for a refused one. The name
// stands in for the file name, so it can become the title of a file that has none.
int Import(CMidiFile& song, const Bytes& file, bool riff = false, const char* name = "song.mid") {
    return song.OpenMidiData(file.data(), file.size(), riff, name);
}

// A song with contents that a failed import must leave alone.
void MarkSong(CMidiFile& song) {
    // Every value set here differs from what a fresh song holds, so ExpectMarked can tell whether
    // a refused import touched the song.
    song.SetTrackName(2, "Keep");
    song.SetLyric(1, "la la");
    song.SetTicksPerQuarter(480);
    // The note is handed over as a unique_ptr, so the list owns it from here on.
    auto note = std::make_unique<CNoteData>(60, 100, 120, 0);
    song.GetNoteList(1)->InsertByTick(std::move(note));
}

// The last two checks catch a half-swapped song: the note list must still point back at this song,
// and the track count must still be the one left after MarkSong.
void ExpectMarked(const CMidiFile& song) {
    EXPECT_EQ(song.GetTrackName(2), "Keep");
    EXPECT_EQ(song.GetLyric(1), "la la");
    EXPECT_EQ(song.GetTicksPerQuarter(), 480);
    EXPECT_EQ(song.GetNoteList(1)->GetCount(), 1u);
    EXPECT_EQ(song.GetNoteList(1)->GetSong(), &song);
    EXPECT_EQ(song.GetTrackCount(), 3);
}

// Creates the output folder on each call, so any test may run first; an empty name gives the
// folder itself.
std::string TempPath(const std::string& name) {
    const std::filesystem::path dir = std::filesystem::path(QK_TEST_OUTPUT) / "midiimport";
    std::filesystem::create_directories(dir);
    return (dir / name).string();
}

// Reads the whole file as bytes; a file that cannot be opened gives no bytes.
Bytes ReadFile(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    return Bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

}  // namespace

// ---- Refused files ------------------------------------------------------------------

TEST(MidiImport, RefusedFilesFailWithTheirErrorAndLeaveTheSong) {
    // One track with a single note, used as the note track in most refused cases.
    const Track notes = Track().Note(0, 0, 60, 120).End();
    // Takes the bytes by value, so each case changes its own copy of a freshly built file.
    auto withByte = [](Bytes b, std::size_t at, uint8_t value) {
        b[at] = value;
        return b;
    };
    // Cut to 13 bytes: one byte short of the 14-byte header chunk of "MThd", length, format, track
    // count and division.
    Bytes thirteen = smf::File(1, 120, {Conductor()});
    thirteen.resize(13);
    Bytes longChunk = smf::File(1, 120, {Conductor(), notes});
    // The last chunk's data ends the file, so the byte just before that data is the low byte of
    // its length; adding 1 makes the chunk claim one byte more than there is.
    longChunk[longChunk.size() - notes.Data().size() - 1] += 1;  // low byte of the last chunk's length
    // 101 tracks counting the conductor, one more than the 100 that
    // OneHundredTracksAndOneHundredSoundingNotesAreAccepted lets through.
    std::vector<Track> manyTracks(101, Conductor());
    Bytes sounding;
    {
        Track t;
        // Keys 20 to 120, all switched on at tick 0 and never switched off, so 101 notes sound at
        // once.
        for (int k = 0; k < 101; ++k) t.On(0, 0, 20 + k, 100);
        sounding = smf::File(1, 120, {Conductor(), t.End()});
    }
    Bytes junkChunk = smf::File(1, 120, {Conductor(), notes});
    // The second chunk starts after the 14-byte header, the 8-byte chunk head of the conductor and
    // its data; overwriting its four-byte ID leaves a chunk that is not "MTrk" where a track
    // should be.
    std::copy_n("MTxx", 4, junkChunk.begin() + 14 + 8 + static_cast<long>(Conductor().Data().size()));

    // An error of 0 means the file is refused without a named reason; the other values are the
    // named import errors.
    struct Case {
        const char* what;
        Bytes file;
        int error;
    };
    const Case cases[] = {
        {"13 bytes", thirteen, 0},
        {"format 0", smf::File(0, 120, {notes}), CMidiFile::kImportNotFormat1},
        {"format 2", smf::File(2, 120, {Conductor(), notes}), CMidiFile::kImportNotFormat1},
        {"101 tracks", smf::File(1, 120, manyTracks), CMidiFile::kImportTooManyTracks},
        {"no tracks", smf::File(1, 120, {}), 0},
        {"division 0", smf::File(1, 0, {Conductor(), notes}), 0},
        {"SMPTE division", smf::File(1, 0xE728, {Conductor(), notes}), 0},
        {"header length 7", withByte(smf::File(1, 120, {Conductor(), notes}), 7, 7), 0},
        {"no MThd", withByte(smf::File(1, 120, {Conductor(), notes}), 0, 'X'), 0},
        {"a track chunk missing", smf::File(1, 120, {Conductor(), notes}, 3), 0},
        {"another chunk where a track chunk should be", junkChunk, 0},
        {"track chunk longer than the file", longChunk, 0},
        {"data byte without a status", smf::File(1, 120, {Conductor(), Track().Raw(0, {0x40, 0x40}).End()}), 0},
        {"note cut short by the chunk end", smf::File(1, 120, {Conductor(), Track().Raw(0, {0x90, 60})}), 0},
        {"data byte of 0x80 or above", smf::File(1, 120, {Conductor(), Track().Raw(0, {0x90, 60, 0x90}).End()}), 0},
        {"meta length beyond the chunk",
         smf::File(1, 120, {Conductor(), Track().Raw(0, {0xFF, 0x05, 0x81, 0x00, 'a'})}), 0},
        {"variable-length number of five bytes",
         smf::File(1, 120, {Conductor(), Track().Raw(0, {0xFF, 0x05, 0x80, 0x80, 0x80, 0x80, 0x01, 'a'})}), 0},
        {"101 notes sounding at once", sounding, 0},
        // One huge delta time at a resolution of 1: 67,108,864 measures.
        {"a song far too long", smf::File(1, 1, {Conductor(), Track().Note(0x0FFFFFFF, 0, 60, 1).End()}),
         CMidiFile::kImportTooLong},
        {"one measure too many",
         smf::File(1, 120, {Conductor(), Track().Note(480 * CMidiFile::kMaxSongMeasures, 0, 60, 10).End()}),
         CMidiFile::kImportTooLong},
    };
    // Each case imports into a fresh marked song, so one case cannot leave anything behind for the
    // next.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        CMidiFile song;
        MarkSong(song);
        // Set before the import, so a case that expects 0 proves the import clears an error left
        // from before rather than keeping it.
        song.SetImportError(CMidiFile::kImportTooManyTracks);  // left by an earlier import
        // Whatever the reason, a refused import returns 0, and ExpectMarked below checks the song
        // kept all it held.
        EXPECT_EQ(Import(song, c.file), 0);
        EXPECT_EQ(song.GetImportError(), c.error);
        ExpectMarked(song);
    }
}

TEST(MidiImport, TheLongestSongIsAccepted) {
    // A note ending on the last bar line of measure 8191.
    CMidiFile song;
    // At 120 ticks per quarter a 4/4 measure is 480 ticks, so the note starts on the first tick of
    // the last allowed measure and its 480 ticks fill that measure exactly.
    const Bytes file = smf::File(1, 120, {Conductor(), Track().Note(480 * (CMidiFile::kMaxSongMeasures - 1), 0, 60, 480).End()});
    EXPECT_EQ(Import(song, file), 1);
    EXPECT_EQ(song.GetMeasures()->GetMeasureCount(), CMidiFile::kMaxSongMeasures);
}

TEST(MidiImport, OneHundredTracksAndOneHundredSoundingNotesAreAccepted) {
    // 100 tracks in all, the first replaced by the conductor, so 99 note tracks each with one
    // note.
    std::vector<Track> tracks(100, Track().Note(0, 0, 60, 10).End());
    tracks[0] = Conductor();
    Track held;
    // 100 keys, 20 to 119, switched on at tick 0; End(480) closes the track while all of them
    // still sound.
    for (int k = 0; k < 100; ++k) held.On(0, 0, 20 + k, 100);
    tracks[1] = held.End(480);
    CMidiFile song;
    ASSERT_EQ(Import(song, smf::File(1, 120, tracks)), 1);
    EXPECT_EQ(song.GetImportError(), 0);
    EXPECT_EQ(song.GetTrackCount(), 100);
    const auto held1 = Notes(song, 1);
    ASSERT_EQ(held1.size(), 100u);
    // Notes still sounding at the end keep length 0.
    EXPECT_TRUE(std::all_of(held1.begin(), held1.end(), [](const NoteView& n) { return n.length == 0; }));
    // The last note track is 99, because the conductor takes track 0.
    EXPECT_EQ(Notes(song, 99).size(), 1u);
}

// ---- Files on disk and RIFF wrappers ---------------------------------------------------

TEST(MidiImport, OpensFilesAndRiffWrappersByTheirExtension) {
    // 96 ticks per quarter and one note: every accepted case below checks both, so the song must
    // come from this file and not from the marked contents.
    const Bytes midi = smf::File(1, 96, {Conductor(), Track().Note(0, 0, 64, 96).End()});
    struct Case {
        const char* name;
        Bytes bytes;
        int result;
    };
    // An extra chunk is placed ahead of the data chunk, so the reader must skip unknown chunks to
    // find the MIDI data.
    const Bytes dataFirstChunk = smf::Riff(midi, "RIFF", "RMID", "data", {'D', 'I', 'S', 'P', 2, 0, 0, 0, 1, 2});
    // Cut to 30 bytes, the wrapper ends before the MIDI data it announces.
    Bytes cutRiff = smf::Riff(midi);
    cutRiff.resize(30);
    // The extension decides how the bytes are read: only an .rmi name, in either case, unwraps
    // RIFF, and a name that disagrees with the contents is refused.
    const Case cases[] = {
        {"plain.mid", midi, 1},
        {"CAPITALS.MID", midi, 1},
        {"wrapped.rmi", smf::Riff(midi), 1},
        {"WRAPPED.RMI", smf::Riff(midi, "riff", "rmid", "DATA"), 1},
        {"chunk-before-data.rmi", dataFirstChunk, 1},
        // A RIFF file without the extension, and a plain file with it.
        {"wrapped-without-extension.mid", smf::Riff(midi), 0},
        {"plain-with-extension.rmi", midi, 0},
        {"not-rmid.rmi", smf::Riff(midi, "RIFF", "WAVE"), 0},
        {"no-data-chunk.rmi", smf::Riff(midi, "RIFF", "RMID", "date"), 0},
        {"cut.rmi", cutRiff, 0},
        {"thirteen.mid", Bytes(midi.begin(), midi.begin() + 13), 0},
    };
    // Each case writes its own file name, since the name is what picks plain or RIFF reading.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string path = TempPath(c.name);
        ASSERT_TRUE(smf::WriteFile(path, c.bytes));
        CMidiFile song;
        MarkSong(song);
        EXPECT_EQ(song.OpenMidiFile(path.c_str()), c.result);
        // An accepted file must replace the marked contents with its own; a refused one must leave
        // them.
        if (c.result == 1) {
            EXPECT_EQ(song.GetTicksPerQuarter(), 96);
            EXPECT_EQ(Notes(song, 1).size(), 1u);
            EXPECT_EQ(song.GetNoteList(1)->GetSong(), &song);
        } else {
            ExpectMarked(song);
        }
    }
    CMidiFile song;
    EXPECT_EQ(song.OpenMidiFile(TempPath("no-such-file.mid").c_str()), 0);
    // TempPath of an empty name is the output folder, so this opens a folder instead of a file.
    EXPECT_EQ(song.OpenMidiFile(TempPath("").c_str()), 0);  // a folder
}

// A named pipe with no writer: the import returns at once and the song stays.
TEST(MidiImport, ANamedPipeIsRefusedAtOnce) {
    // The path is removed first in case an earlier run left a pipe or file there.
    const std::filesystem::path fifo = TempPath("pipe.mid");
    std::filesystem::remove(fifo);
    CMidiFile song;
    MarkSong(song);
    int result = 1;
    // The helper runs the open and asserts it returned at once; the lambda stores the result,
    // which must then be a refusal.
    ASSERT_TRUE(qktest::ReturnsAtOnceOnAFifo(fifo, [&] { result = song.OpenMidiFile(fifo.c_str()); }));
    EXPECT_EQ(result, 0);
    ExpectMarked(song);
    std::filesystem::remove(fifo);
}

// The title comes from the file name without folder or extension when the conductor track has no
// name of its own.
TEST(MidiImport, TheFileNameBecomesTheTitleOfAFileWithoutOne) {
    const std::string path = TempPath("My Tune.mid");
    ASSERT_TRUE(smf::WriteFile(path, smf::File(1, 120, {Conductor(), Track().Note(0, 0, 60, 10).End()})));
    CMidiFile song;
    ASSERT_EQ(song.OpenMidiFile(path.c_str()), 1);
    EXPECT_EQ(song.GetSongInfo()->GetTitle(), "My Tune");
    EXPECT_TRUE(song.GetSongInfo()->IsTitleFromFile());

    // The same path is rewritten, and the same song is opened again, so the title and its
    // from-file flag must both be replaced by the name in the file.
    ASSERT_TRUE(smf::WriteFile(path, smf::File(1, 120, {Track().Name(0, "Real Title").End()})));
    ASSERT_EQ(song.OpenMidiFile(path.c_str()), 1);
    EXPECT_EQ(song.GetSongInfo()->GetTitle(), "Real Title");
    EXPECT_FALSE(song.GetSongInfo()->IsTitleFromFile());
}

TEST(MidiImport, AFileNameBecomesATitleInTheCodePageInForce) {
    const Bytes file = smf::File(1, 120, {Conductor(), Track().Note(0, 0, 60, 10).End()});
    struct Case {
        uint16_t language;
        const char* name;
        std::string title;
    };
    // Each name is converted from UTF-8 to the code page in force; the folder and the extension,
    // in either case, are stripped before it becomes the title.
    const Case cases[] = {
        {qk::CodePage::kSimplifiedChinese, "月亮代表我的心.mid", testing_support::Gbk("月亮代表我的心")},
        {qk::CodePage::kTraditionalChinese, "/songs/月亮.MID", testing_support::Big5("月亮")},
        {qk::CodePage::kEnglish, "Café.rmi", "Caf\xE9"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The code page stays in force only for this loop pass, so each case runs under its own.
        qk::ScopedCodePage page(c.language);
        CMidiFile song;
        ASSERT_EQ(Import(song, file, false, c.name), 1);
        EXPECT_EQ(song.GetSongInfo()->GetTitle(), c.title);
        EXPECT_TRUE(song.GetSongInfo()->IsTitleFromFile());
    }
    // The same through a file on disk.
    qk::ScopedCodePage page(qk::CodePage::kSimplifiedChinese);
    // A non-ASCII file name on disk, to check that the name read from the path takes the same
    // conversion as a name passed with the bytes.
    const std::string path = TempPath("茉莉花.mid");
    ASSERT_TRUE(smf::WriteFile(path, file));
    CMidiFile song;
    ASSERT_EQ(song.OpenMidiFile(path.c_str()), 1);
    EXPECT_EQ(song.GetSongInfo()->GetTitle(), testing_support::Gbk("茉莉花"));
}

// ---- Conductor track ---------------------------------------------------------------------

TEST(MidiImport, ConductorTrackTextsTempoMeterAndKey) {
    // The first track name becomes the title and the second the second name; a third has nowhere
    // to go.
    Track c;
    c.Name(0, "My Song").Name(0, "Second").Name(0, "Third");
    // Text events 0x01 are joined in order into the song text, here "abcdef", and 0x02 becomes the
    // notice.
    c.Meta(0, 0x01, "abc").Meta(0, 0x01, "def").Meta(0, 0x02, "(c) me");
    // A 0x06 event starting with "Title:" is split at the slashes into the song's parts, "Song"
    // then "x".
    c.Meta(0, 0x06, "Title:Song/x/");
    c.Meta(0, 0x04, "an instrument").Meta(0, 0x7F, "sequencer data");
    c.Raw(0, {0x90, 60, 100}).Raw(0, {0xF0, 0x03, 0x7E, 0x7F, 0xF7});  // skipped here
    // Tempo at tick 0 and at tick 480; the later events are placed by delta, so the two below land
    // at ticks 600 and 720.
    c.Tempo(0, 500000).Tempo(480, 400000);
    c.Tempo(120, 0);    // refused
    // 60000000 / 100 = 600000 quarters per minute, far beyond what the tempo list holds, so it is
    // stored as 65535.
    c.Tempo(120, 100);  // 600000 per minute: clamped
    // Ticks so far: 480 + 120 + 120 + 240 = 960; at 480 ticks per 4/4 measure that is 960 / 480 =
    // measure 2, and the 3 is the power of two for an eighth.
    c.TimeSig(240, 3, 3);  // tick 960: 3/8 from measure 2
    // A 3/8 measure is 3 eighths of 60 ticks = 180 ticks, and (1680 - 960) / 180 = 4, so the key
    // change lands on measure 2 + 4 = 6.
    c.KeySig(720, 2);      // tick 1680: 4 measures of 3/8 later, measure 6
    c.TimeSig(360, 0, 2);  // 0 beats: refused
    c.TimeSig(0, 4, 8);    // beat unit 256: refused
    // At tick 2040: (2040 - 960) / 180 = 6 measures after measure 2, so measure 8.
    c.KeySig(0, -9);       // kept as the file says (sounds as C major), at measure 8
    // Tick 2400: (2400 - 960) / 180 = 8 measures of 3/8 after measure 2, so measure 10; a 0 power
    // gives a whole note as the beat unit.
    c.TimeSig(360, 2, 0);  // tick 2400: 2/1 at measure 10
    c.End();
    CMidiFile song;
    ASSERT_EQ(Import(song, smf::File(1, 120, {c, Track().Note(0, 0, 60, 10).End()})), 1);

    const CSongInfo& info = *song.GetSongInfo();
    EXPECT_EQ(info.GetTitle(), "My Song");
    EXPECT_EQ(info.GetSecondName(), "Second");
    EXPECT_FALSE(info.IsTitleFromFile());
    EXPECT_EQ(info.GetText(), "abcdef");
    EXPECT_EQ(info.GetNotice(), "(c) me");
    EXPECT_EQ(info.GetPart(0), "Song");
    EXPECT_EQ(info.GetPart(1), "x");
    // The note on and the system-exclusive message in the conductor track are dropped, not put
    // into track 0's lists.
    EXPECT_TRUE(song.GetEventList(0)->IsEmpty());
    EXPECT_TRUE(song.GetNoteList(0)->IsEmpty());

    // The tempo of 0 at tick 600 is missing: refused events leave no entry.
    const std::vector<std::pair<int32_t, int>> tempi{{0, 120}, {480, 150}, {720, 65535}};
    EXPECT_EQ(Tempi(song), tempi);

    const CMeasurePtrArray& m = *song.GetMeasures();
    // Five measure entries: the default 4/4 at measure 0, then one per accepted time or key
    // signature; the refused ones add none.
    ASSERT_EQ(m.GetCount(), 5);
    struct Entry {
        int measure, beats, unit, key;
    };
    // Each entry keeps what was in force before it: the key of 2 carries into the later 3/8 entry,
    // and -9 into the 2/1 entry.
    const Entry expect[] = {{0, 4, 4, 0}, {2, 3, 8, 0}, {6, 3, 8, 2}, {8, 3, 8, -9}, {10, 2, 1, -9}};
    for (int i = 0; i < 5; ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(m.GetEntry(i)->GetFirstMeasure(), expect[i].measure);
        EXPECT_EQ(m.GetEntry(i)->GetBeats(), expect[i].beats);
        EXPECT_EQ(m.GetEntry(i)->GetBeatUnit(), expect[i].unit);
        EXPECT_EQ(m.GetEntry(i)->GetKey(), expect[i].key);
    }
    EXPECT_EQ(m.GetMeasureStartTick(2), 960);
    EXPECT_EQ(m.GetMeasureStartTick(10), 2400);
}

// Checks the two sides of a measure boundary: measure 1 still has the default quarter beat unit,
// measure 2 the eighth of 3/8.
TEST(MidiImport, TempoOfHalfASecondIs120AndTimeSignatureLandsOnItsMeasure) {
    // 3/8 at tick 960 after 4/4 from the start, 120 ticks per quarter: measure 2.
    const Track c = Track().Tempo(0, 500000).TimeSig(960, 3, 3).End();
    CMidiFile song;
    ASSERT_EQ(Import(song, smf::File(1, 120, {c})), 1);
    EXPECT_EQ(Tempi(song), (std::vector<std::pair<int32_t, int>>{{0, 120}}));
    EXPECT_EQ(song.GetMeasures()->GetBeatUnit(2), 8);
    EXPECT_EQ(song.GetMeasures()->GetBeatUnit(1), 4);
}

TEST(MidiImport, ABrokenConductorTrackEndsThereAndTheImportGoesOn) {
    Track c;
    // The bare data bytes have no running status to use, so reading stops there: the 600000 tempo
    // before them counts, the 300000 tempo and the name after them do not.
    c.Name(0, "Before").Tempo(0, 600000).Raw(0, {0x40, 0x40}).Tempo(0, 300000).Name(0, "After").End();
    CMidiFile song;
    ASSERT_EQ(Import(song, smf::File(1, 120, {c, Track().Note(0, 0, 60, 10).End()})), 1);
    EXPECT_EQ(song.GetSongInfo()->GetTitle(), "Before");
    EXPECT_EQ(song.GetSongInfo()->GetSecondName(), "");
    // 60000000 / 600000 = 100 quarters per minute, from the one tempo read before the break.
    EXPECT_EQ(Tempi(song), (std::vector<std::pair<int32_t, int>>{{0, 100}}));
    // The broken conductor track does not refuse the file: the note track after it is still read.
    EXPECT_EQ(Notes(song, 1).size(), 1u);
}

// ---- Note tracks -----------------------------------------------------------------------------

TEST(MidiImport, NotesEventsAndNameOfATrack) {
    // Program change 5 on channel 2 before any note.
    Track t;
    t.Name(0, "Piano").Raw(0, {0xC2, 5});
    t.Note(0, 2, 60, 120, 90);
    // 64 with velocity 0 reuses the 0x92 status of the note on before it, and a note on with
    // velocity 0 counts as a note off.
    t.On(0, 2, 64, 100).Raw(120, {64, 0});  // running status, velocity 0: a note off
    t.Raw(0, {0xB2, 7, 100}).Raw(0, {0xE2, 0, 64}).Raw(0, {0xD2, 30}).Raw(0, {0xA2, 60, 10});
    // Channel 2 key 70 was never switched on, so this note off makes no note and no event.
    t.Off(10, 2, 70);                       // no such note sounds: ignored
    t.SysEx(0, std::string(200, '\x11'));   // a long system-exclusive message
    t.Meta(0, 0x03, "");                    // an empty name changes nothing
    // A note on then a note off with explicit status, 60 ticks apart from tick 250.
    t.Raw(0, {0x92, 67, 80}).Raw(60, {0x82, 67, 0}).End();
    CMidiFile song;
    ASSERT_EQ(Import(song, smf::File(1, 120, {Conductor(), t})), 1);
    EXPECT_EQ(song.GetTrackCount(), 2);
    EXPECT_EQ(song.GetTrackName(1), "Piano");
    // The track byte holds the channel in its low nibble and a staff kind above;
    // StaffKindFromTheKeyRange shows kinds adding 16 and 32.
    EXPECT_EQ(song.GetTrackByte(1), 2);  // channel 2, staff kind 0
    const std::vector<NoteView> notes{
        {0, 60, 0, 120, 90, 1}, {120, 64, 0, 120, 100, 1}, {250, 67, 0, 60, 80, 1}};
    EXPECT_EQ(Notes(song, 1), notes);
    // Notes go to the note list and every other channel message to the event list; the meta and
    // system-exclusive events leave no event.
    const std::vector<EventView> events{
        {0, 0xC2, 5, 0}, {240, 0xB2, 7, 100}, {240, 0xE2, 0, 64}, {240, 0xD2, 30, 0}, {240, 0xA2, 60, 10}};
    EXPECT_EQ(Events(song, 1), events);
}

TEST(MidiImport, NoteKeysAndFlags) {
    Track t;
    // Each note starts where the one before ended, since its delta is 0 after a 10-tick note.
    t.Note(0, 0, 61, 10);   // C sharp: a white key and a sharp
    t.Note(0, 0, 59, 10);   // below the split key: no upper-staff flag
    // Key 11 is dropped, but its 10 ticks still pass, so the next note starts at tick 30, not 20.
    t.Note(0, 0, 11, 10);   // key 11: not a note
    t.Note(0, 0, 12, 10);
    // Two notes on the same key start at tick 40; the note offs at ticks 140 and 240 end them in
    // the order they started, giving lengths 100 and 200.
    t.On(0, 0, 50, 100).On(0, 0, 50, 100).Off(100, 0, 50).Off(100, 0, 50);  // the first sounding note ends first
    CMidiFile song;
    ASSERT_EQ(Import(song, smf::File(1, 120, {Conductor(), t.End()})), 1);
    // Key 61 is stored as key 60 with accidental 1; the last two notes have flag 0 because their
    // stored key lies below the split key, as key 59 does.
    const std::vector<NoteView> notes{
        {0, 60, 1, 10, 100, 1}, {10, 59, 0, 10, 100, 0}, {30, 12, 0, 10, 100, 0},
        {40, 50, 0, 100, 100, 0}, {40, 50, 0, 200, 100, 0}};
    EXPECT_EQ(Notes(song, 1), notes);
}

TEST(MidiImport, KeysAreStoredRelativeToTheKeySignature) {
    // D major from the start: the tonic's pitch class (2) comes off each key.
    const Track c = Track().KeySig(0, 2).End();
    // Stored keys are sounding keys minus 2: 62 gives 60, 61 gives 59, 66 gives 64.
    const Track t = Track().Note(0, 0, 62, 10).Note(0, 0, 61, 10).Note(0, 0, 66, 10).End();
    CMidiFile song;
    ASSERT_EQ(Import(song, smf::File(1, 120, {c, t})), 1);
    EXPECT_FALSE(song.IsAbsoluteKey());
    const std::vector<NoteView> notes{{0, 60, 0, 10, 100, 1}, {10, 59, 0, 10, 100, 0}, {20, 64, 0, 10, 100, 1}};
    EXPECT_EQ(Notes(song, 1), notes);
    std::vector<int> sounding;
    // NoteToMidiKey adds the key signature back, so the sounding keys come out as the file gave
    // them.
    for (const CNoteData& n : *song.GetNoteList(1)) sounding.push_back(song.NoteToMidiKey(n));
    EXPECT_EQ(sounding, (std::vector<int>{62, 61, 66}));
}

TEST(MidiImport, StaffKindFromTheKeyRange) {
    struct Case {
        const char* what;
        Track track;
        int byte;
    };
    // The byte adds 16 when some key is below the split key minus 12 yet all fit under the split
    // key plus 12, and 32 when keys lie on both sides of that span.
    const Case cases[] = {
        {"all at or above split key - 12", Track().Note(0, 3, 48, 10).Note(0, 3, 100, 10).End(), 3},
        {"some below, all at or below split key + 12", Track().Note(0, 3, 47, 10).Note(0, 3, 72, 10).End(), 3 + 16},
        {"both", Track().Note(0, 3, 47, 10).Note(0, 3, 73, 10).End(), 3 + 32},
        {"no channel event", Track().Name(0, "empty").End(), 16},
        {"key 11 ignored, also for range and channel", Track().Note(0, 5, 11, 10).Note(0, 3, 73, 10).End(), 3},
        {"channel from a controller", Track().Raw(0, {0xB9, 7, 100}).Note(0, 3, 40, 10).End(), 9 + 16},
        {"a note off sets no channel", Track().Off(0, 4, 60).Note(0, 3, 60, 10).End(), 3},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        CMidiFile song;
        ASSERT_EQ(Import(song, smf::File(1, 120, {Conductor(), c.track})), 1);
        EXPECT_EQ(song.GetTrackByte(1), c.byte);
    }
}

TEST(MidiImport, ANoteOffEndsOnlyANoteOfItsOwnTrack) {
    // Track 1 closes at tick 480 with its note still sounding, so the note keeps length 0.
    const Track one = Track().On(0, 0, 60, 100).End(480);
    // The note off at tick 240 finds no sounding note in track 2 and is dropped, even though track
    // 1 holds key 60 on the same channel.
    const Track two = Track().Off(240, 0, 60).Note(0, 0, 60, 60).End();
    CMidiFile song;
    ASSERT_EQ(Import(song, smf::File(1, 120, {Conductor(), one, two})), 1);
    EXPECT_EQ(Notes(song, 1), (std::vector<NoteView>{{0, 60, 0, 0, 100, 1}}));
    EXPECT_EQ(Notes(song, 2), (std::vector<NoteView>{{240, 60, 0, 60, 100, 1}}));
}

TEST(MidiImport, EventsBehindTheEndOfTrackAreNotRead) {
    Track t = Track().Note(0, 0, 60, 10).End();
    // The stray byte would be an error if read, so the import must stop at the end-of-track event.
    t.Raw(0, {0x40});  // a stray byte behind the end of the track
    CMidiFile song;
    ASSERT_EQ(Import(song, smf::File(1, 120, {Conductor(), t})), 1);
    EXPECT_EQ(Notes(song, 1).size(), 1u);
}

TEST(MidiImport, ResolutionAndSongLength) {
    // 480 ticks per quarter; the last note ends in measure 6 (0-based), so 7 measures.
    const Track t = Track().Note(0, 0, 60, 480).Note(12000 - 480, 0, 62, 480).End();
    CMidiFile song;
    ASSERT_EQ(Import(song, smf::File(1, 480, {Conductor(), t, Track().End()})), 1);
    EXPECT_EQ(song.GetTicksPerQuarter(), 480);
    EXPECT_EQ(song.GetMeasures()->GetTicksPerQuarter(), 480u);
    // The resolution must reach every track's note list, not only the tracks the file has.
    for (int tr = 0; tr < CMidiFile::kMaxTracks; ++tr) EXPECT_EQ(song.GetNoteList(tr)->GetTicksPerQuarter(), 480);
    EXPECT_EQ(song.GetMeasures()->GetMeasureCount(), 7u);

    CMidiFile empty;
    // An empty note track still gives a song of one measure, not zero.
    ASSERT_EQ(Import(empty, smf::File(1, 120, {Conductor(), Track().End()})), 1);
    EXPECT_EQ(empty.GetMeasures()->GetMeasureCount(), 1u);
}

TEST(MidiImport, KeySignaturesUseTheFileResolution) {
    // At 480 ticks per quarter, measure 1 starts at tick 1920; a key change
    // there applies to the notes from that tick on.
    const Track c = Track().KeySig(1920, 2).End();
    // Notes at ticks 0, 500 and 1920; only the last is at or past the key change and is stored 2
    // lower, as 60.
    const Track t = Track().Note(0, 0, 62, 10).Note(490, 0, 62, 10).Note(1410, 0, 62, 10).End();
    CMidiFile song;
    ASSERT_EQ(Import(song, smf::File(1, 480, {c, t})), 1);
    const auto notes = Notes(song, 1);
    ASSERT_EQ(notes.size(), 3u);
    EXPECT_EQ(notes[0].key, 62);
    EXPECT_EQ(notes[1].key, 62);
    EXPECT_EQ(notes[2].tick, 1920);
    EXPECT_EQ(notes[2].key, 60);
}

// ---- Lyrics ------------------------------------------------------------------------------------

TEST(MidiImport, LyricSyllables) {
    qk::ScopedCodePage page(qk::CodePage::kSimplifiedChinese);
    struct Case {
        const char* what;
        std::string event;
        uint32_t tick;
        std::string lyric;
    };
    // In GBK the first of a double-byte pair is not taken as a line end, hyphen or space mark by
    // itself.
    const std::string zhong = "\xD6\xD0";  // a double-byte character in GBK
    // A syllable that does not end in a space, hyphen or comma gets a hyphen, so it joins the next
    // syllable; a trailing space ends a word and is dropped.
    const Case cases[] = {
        {"a syllable that continues", "Hel", 0, "Hel-"},
        {"a word end", "lo ", 0, "lo"},
        {"ends in a hyphen", "a-", 0, "a-"},
        {"ends in a comma", "b,", 0, "b,"},
        {"double-byte first byte", zhong + "x", 0, zhong + "x"},
        {"a line end later in the song", "end\r\n", 480, "end,"},
        {"a carriage return at tick 0 is a space", "x\r", 0, "x"},
        {"zero bytes dropped", std::string("a\0b", 3), 0, "ab-"},
        {"slashes become commas", "a/b", 0, "a,b-"},
        {"angle brackets go", "<x>", 0, "x-"},
        {"leading spaces go", "  y", 0, "y-"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // The note on comes before the lyric at the same tick, so the syllable goes with that
        // note.
        const Track t = Track().On(c.tick, 0, 60, 100).Lyric(0, c.event).End();
        CMidiFile song;
        ASSERT_EQ(Import(song, smf::File(1, 120, {Conductor(), t})), 1);
        EXPECT_EQ(song.GetLyric(1), c.lyric);
    }
}

TEST(MidiImport, LyricOfATrackFollowsItsNotes) {
    // English code page, so syllables are joined with spaces and hyphens rather than without
    // spaces.
    qk::ScopedCodePage page(qk::CodePage::kEnglish);
    Track t;
    t.On(0, 0, 60, 100).Lyric(0, "Hel").Off(120, 0, 60);  // the lyric event after its note on
    t.On(0, 0, 62, 100).Lyric(0, "lo ").Off(120, 0, 62);
    // A note with no syllable adds a space, which is why "lo" is followed by two spaces.
    t.Note(0, 0, 64, 120);                   // a note without a syllable
    t.Lyric(0, "world").Note(0, 0, 65, 60);  // the lyric event before its note on
    // The note on 69 starts 5 ticks after the 67 ends, 10 after the 67 starts, within one onset,
    // so "end" takes no second slot.
    t.Lyric(0, "end").Note(0, 0, 67, 5).Note(5, 0, 69, 50);  // 10 ticks apart: one onset (120 / 8 = 15)
    t.End();
    CMidiFile song;
    ASSERT_EQ(Import(song, smf::File(1, 120, {Conductor(), t})), 1);
    EXPECT_EQ(song.GetLyric(1), "Hel- lo  world- end-");
}

TEST(MidiImport, ALyricAheadOfTheFirstNoteStartsTheLyric) {
    // The lyric at tick 960 comes before any note, so the first note, also at tick 960, takes it;
    // "lo" at tick 1080 goes with the second note.
    const Track t = Track().Lyric(960, "Hel").Note(0, 0, 60, 60).Lyric(60, "lo").Note(0, 0, 60, 60).End();
    CMidiFile song;
    ASSERT_EQ(Import(song, smf::File(1, 120, {Conductor(), t})), 1);
    EXPECT_EQ(song.GetLyric(1), "Hel- lo-");
}

TEST(MidiImport, DoubleByteSyllablesJoinWithoutSpaces) {
    qk::ScopedCodePage page(qk::CodePage::kSimplifiedChinese);
    // The test source holds UTF-8, converted to GBK bytes because the code page in force is
    // Simplified Chinese.
    const std::string a = testing_support::Iconv("中", "GBK", "UTF-8");
    const std::string b = testing_support::Iconv("文", "GBK", "UTF-8");
    const std::string c = testing_support::Iconv("歌", "GBK", "UTF-8");
    Track t;
    t.On(0, 0, 60, 100).Lyric(0, a).Off(120, 0, 60);
    t.Lyric(0, b).Note(0, 0, 62, 120);
    // Double-byte syllables join with nothing between them, yet a note without a syllable still
    // adds one space.
    t.Note(0, 0, 64, 120);  // no syllable: one space
    t.Lyric(0, c).Note(0, 0, 65, 120);
    CMidiFile song;
    ASSERT_EQ(Import(song, smf::File(1, 120, {Conductor(), t.End()})), 1);
    EXPECT_EQ(song.GetLyric(1), a + b + " " + c);
}

TEST(MidiImport, LongMetaEventsAreReadWhole) {
    // Lengths of 128 bytes and more take two bytes of the variable-length count.
    const std::string syllable(200, 'a');
    const std::string name(300, 'n');
    Track t;
    // The 300-byte name and the 1000-byte text both need a two-byte length, and the text event
    // sits between notes that must still be found.
    t.Name(0, name).Note(0, 0, 60, 10).Lyric(0, syllable + " ").Meta(0, 0x01, std::string(1000, 't'));
    // The second note starts at 10 + 20 = 30, after the 1000-byte text event is skipped whole.
    t.Note(20, 0, 62, 10).Lyric(0, "b ").End();
    CMidiFile song;
    // Exactly 128 bytes: the first length that needs two bytes.
    ASSERT_EQ(Import(song, smf::File(1, 120, {Track().Name(0, std::string(128, 'T')).End(), t})), 1);
    EXPECT_EQ(song.GetTrackName(1), name);
    EXPECT_EQ(song.GetLyric(1), syllable + " b");
    EXPECT_EQ(song.GetSongInfo()->GetTitle(), std::string(128, 'T'));
    EXPECT_EQ(Notes(song, 1), (std::vector<NoteView>{{0, 60, 0, 10, 100, 1}, {30, 62, 0, 10, 100, 1}}));
}

TEST(MidiImport, CleanLyricText) {
    struct Case {
        const char* text;
        const char* clean;
    };
    // A run of slashes becomes one comma, slashes at the start go, and angle brackets are removed
    // with what lies between them untouched.
    const Case cases[] = {
        {"", ""},         {"a/b", "a,b"},     {"a//b", "a,b"},    {"/a", "a"},
        {"//a/", "a,"},   {"<a>b", "ab"},     {"a<>/b", "a,b"},   {"a b", "a b"},
    };
    for (const Case& c : cases) EXPECT_EQ(CMidiFile::CleanLyricText(c.text), c.clean) << c.text;
}

TEST(MidiImport, FindLyricTrack) {
    CMidiFile song;
    // A track is kept if it has a lyric; otherwise the first track with one is taken; with none at
    // all the track asked for comes back.
    EXPECT_EQ(song.FindLyricTrack(1), 1);
    song.SetLyric(3, "x");
    song.SetLyric(5, "y");
    EXPECT_EQ(song.FindLyricTrack(1), 3);
    EXPECT_EQ(song.FindLyricTrack(5), 5);
    EXPECT_EQ(song.FindLyricTrack(0), 3);
    song.SetLyric(1, "z");
    EXPECT_EQ(song.FindLyricTrack(1), 1);
}

TEST(MidiImport, LyricsOfAnotherTrackArePlacedOnTrack1) {
    Track melody;
    // Onsets at ticks 0, 120, 240 (a chord), 360, 480 and 600.
    melody.Note(0, 0, 60, 120).Note(0, 0, 62, 120);
    melody.On(0, 0, 64, 100).On(0, 0, 67, 100).Off(120, 0, 64).Off(0, 0, 67);  // a chord: one onset
    melody.Note(0, 0, 65, 120).Note(0, 0, 67, 120).Note(0, 0, 69, 120).End();
    Track words;
    // "lo" at tick 115 is 5 ticks ahead of the note at 120 and still goes to it.
    words.Lyric(0, "Hel").Lyric(115, "lo ");  // slightly ahead of the second note
    words.Lyric(250, "world");                // 5 ticks behind the fourth note (360)
    // Tick 430 falls between the notes at 360 and 480 and goes to the later one.
    words.Lyric(65, "<end>");                 // between two notes: goes to the next one (480)
    // Tick 930 is after the last onset at 600, so track 1 gets no syllable for it.
    words.Lyric(500, "late").End();           // after the last note: no note takes it
    CMidiFile song;
    ASSERT_EQ(Import(song, smf::File(1, 120, {Conductor(), melody, words})), 1);
    // Track 1 has no lyric of its own, so the syllables of track 2 are placed on its notes; the
    // chord at 240 gets none, hence two spaces after "lo".
    EXPECT_EQ(song.GetLyric(1), "Hel- lo  world- end-");
    // Track 2 keeps its own lyric in file order, including the syllable no note took.
    EXPECT_EQ(song.GetLyric(2), "Hel- lo world- end- late-");
}

TEST(MidiImport, PlacedDoubleByteSyllablesJoinWithoutSpaces) {
    qk::ScopedCodePage page(qk::CodePage::kSimplifiedChinese);
    const std::string a = testing_support::Iconv("中", "GBK", "UTF-8");
    const std::string b = testing_support::Iconv("文", "GBK", "UTF-8");
    const std::string c = testing_support::Iconv("歌", "GBK", "UTF-8");
    const Track melody = Track().Note(0, 0, 60, 120).Note(0, 0, 62, 120).Note(0, 0, 64, 120).Note(0, 0, 65, 120).End();
    // Syllables at ticks 0, 120 and 360; the note at 240 gets none.
    const Track words = Track().Lyric(0, a).Lyric(120, b + " x").Lyric(240, c).End();
    CMidiFile song;
    ASSERT_EQ(Import(song, smf::File(1, 120, {Conductor(), melody, words})), 1);
    // The third note has no syllable; a space inside a syllable becomes '-'.
    EXPECT_EQ(song.GetLyric(1), a + b + "-x " + c);
}

TEST(MidiImport, LyricsAreConvertedToTheSystemCodePage) {
    const std::string dir = std::string(QK_APP_DIR) + "/Resources/";
    std::vector<uint8_t> big5ToGb, gbToBig5;
    // The two conversion tables are loaded from the application resources; the test stops if
    // either cannot be read.
    ASSERT_TRUE(LoadCodeTable(dir + kBig5ToGbTableName, big5ToGb) && LoadCodeTable(dir + kGbToBig5TableName, gbToBig5));
    qk::ScopedCodePage page(qk::CodePage::kSimplifiedChinese);
    const char* traditional[] = {"我", "有", "心", "採", "一", "朵", "戴", "又", "怕", "看", "花", "的", "人", "兒", "罵"};
    const char* simplified = "我有心采一朵戴又怕看花的人儿骂";
    Track t;
    // Each character is its own syllable on its own 120-tick note, written in Big5 bytes.
    for (const char* ch : traditional)
        t.On(0, 0, 60, 100).Lyric(0, testing_support::Iconv(ch, "BIG5", "UTF-8")).Off(120, 0, 60);
    const Track c = Track().Meta(0, 0x06, testing_support::Iconv("我的歌/花/", "BIG5", "UTF-8")).End();
    CMidiFile song;
    // With both tables set, text in the other Chinese encoding is converted into the code page in
    // force.
    song.SetCodeTables(big5ToGb.data(), gbToBig5.data());
    ASSERT_EQ(Import(song, smf::File(1, 120, {c, t.End()})), 1);
    // Lyrics and the song parts from the 0x06 event both come out in GBK, so both go through the
    // same conversion.
    EXPECT_EQ(song.GetLyric(1), testing_support::Iconv(simplified, "GBK", "UTF-8"));
    EXPECT_EQ(song.GetSongInfo()->GetPart(0), testing_support::Iconv("我的歌", "GBK", "UTF-8"));
    EXPECT_EQ(song.GetSongInfo()->GetPart(1), testing_support::Iconv("花", "GBK", "UTF-8"));
    ASSERT_NE(song.GetTextConverter(), nullptr);
    // The song info must use the song's own converter, so later text changes follow the same
    // tables.
    EXPECT_EQ(song.GetSongInfo()->GetConverter(), song.GetTextConverter());
}

// ---- Swapping contents -------------------------------------------------------------------------

TEST(MidiImport, SwapContentsKeepsEachSongsSettings) {
    CMidiFile a, b;
    const uint8_t table[2] = {0, 0};
    // Code tables and punctuation are settings of a song object, not contents, so they must not
    // move with SwapContents.
    a.SetCodeTables(table, table);
    a.SetPunctuation(",.;");
    MarkSong(a);
    // The import error stays with the song object too: after the swap b keeps this value and a
    // keeps its 0.
    b.SetImportError(CMidiFile::kImportNotFormat1);
    b.SetTrackName(4, "Other");
    a.SwapContents(b);
    EXPECT_EQ(a.GetTrackName(4), "Other");
    // "Track2" and 120 ticks per quarter are what b held before the swap, now in a.
    EXPECT_EQ(a.GetTrackName(2), "Track2");
    EXPECT_EQ(a.GetTicksPerQuarter(), 120);
    ExpectMarked(b);
    EXPECT_EQ(a.GetPunctuation(), ",.;");
    EXPECT_EQ(a.GetBig5ToGbTable(), table);
    EXPECT_EQ(b.GetBig5ToGbTable(), nullptr);
    EXPECT_EQ(b.GetImportError(), CMidiFile::kImportNotFormat1);
    EXPECT_EQ(a.GetImportError(), 0);
    // After the swap every note list must point back at the song that now owns it, and each symbol
    // list must share the undo list of its track's note list.
    for (int t = 0; t < CMidiFile::kMaxTracks; ++t) {
        EXPECT_EQ(a.GetNoteList(t)->GetSong(), &a);
        EXPECT_EQ(b.GetNoteList(t)->GetSong(), &b);
        // A track's symbols share its note list's undo list.
        EXPECT_EQ(a.GetSymbolList(t)->GetUndoList(), a.GetNoteList(t)->GetUndoList());
        EXPECT_EQ(b.GetSymbolList(t)->GetUndoList(), b.GetNoteList(t)->GetUndoList());
    }
    // The lists behind the first one of a chain move with it.
    CNoteList* second = b.GetNoteList(1)->AppendList();
    // Swapping back moves the chain with its head, and the chained list's song pointer must follow
    // to a.
    a.SwapContents(b);
    EXPECT_EQ(a.GetNoteList(1)->GetNextList(), second);
    EXPECT_EQ(second->GetSong(), &a);
}

// ---- Public conformance files -------------------------------------------------------------

namespace {

// A format-0 file as format 1: an empty conductor track in front of its track.
Bytes AsFormat1(const Bytes& file) {
    // Only a format-0 file with one track is converted; bytes 9 and 11 are the low bytes of the
    // format and the track count.
    if (file.size() < 14 || file[9] != 0 || file[11] != 1) return {};
    // Keeps the 14-byte header, then sets the format to 1 and the track count to 2.
    Bytes out(file.begin(), file.begin() + 14);
    out[9] = 1;
    out[11] = 2;
    const Track conductor = Conductor();
    // The chunk length is written in its lowest byte alone, which holds only because the
    // conductor's data fits in one byte.
    out.insert(out.end(), {'M', 'T', 'r', 'k', 0, 0, 0, static_cast<uint8_t>(conductor.Data().size())});
    out.insert(out.end(), conductor.Data().begin(), conductor.Data().end());
    // The file's own track chunk follows unchanged, now read as track 1.
    out.insert(out.end(), file.begin() + 14, file.end());
    return out;
}

}  // namespace

TEST(MidiImport, EveryConformanceFileImportsOrIsRefused) {
    const std::filesystem::path dir = std::filesystem::path(QK_TESTDATA) / "midi-conformance";
    ASSERT_TRUE(std::filesystem::is_directory(dir)) << dir;
    int files = 0, imported = 0, promoted = 0;
    // Every file in the folder is opened, both as it is and, if it is a single format-0 track,
    // rewritten as format 1.
    for (const auto& entry : std::filesystem::directory_iterator(dir)) {
        const std::string name = entry.path().filename().string();
        SCOPED_TRACE(name);
        ++files;
        CMidiFile song;
        MarkSong(song);
        const int result = song.OpenMidiFile(entry.path().c_str());
        if (result == 1) {
            ++imported;
            // An accepted file is always format 1, since the import refuses the others.
            EXPECT_EQ(song.GetFormat(), 1);
            EXPECT_GE(song.GetTrackCount(), 1);
            EXPECT_EQ(song.GetNoteList(1)->GetSong(), &song);
        } else {
            ExpectMarked(song);
            const int error = song.GetImportError();
            // A refused file must leave the song and report one of these three error values.
            EXPECT_TRUE(error == 0 || error == 1 || error == 3) << error;
        }
        // The same track read as a note track of a format-1 file.
        const Bytes promotedFile = AsFormat1(ReadFile(entry.path()));
        if (!promotedFile.empty()) {
            CMidiFile again;
            const int r = Import(again, promotedFile, false, name.c_str());
            // The rewritten file either imports or is refused with error 0.
            EXPECT_TRUE(r == 1 || again.GetImportError() == 0);
            // The import result is 0 or 1, so adding it counts the rewritten files that imported.
            promoted += r;
        }
    }
    // The counts guard against a folder that is empty, partly missing or read the wrong way.
    EXPECT_GT(files, 50);
    EXPECT_GE(imported, 5);
    EXPECT_GT(promoted, 40);
}

TEST(MidiImport, ConformanceFilesReadAsExpected) {
    const std::filesystem::path dir = std::filesystem::path(QK_TESTDATA) / "midi-conformance";
    ASSERT_TRUE(std::filesystem::is_directory(dir)) << dir;
    auto open = [&](const char* name, CMidiFile& song) { return song.OpenMidiFile((dir / name).c_str()); };
    // Returns a refusal when AsFormat1 gives no bytes, since an empty file cannot import.
    auto promote = [&](const char* name, CMidiFile& song) { return Import(song, AsFormat1(ReadFile(dir / name))); };

    {
        CMidiFile song;
        ASSERT_EQ(open("test-karaoke-kar.mid", song), 1);
        EXPECT_EQ(song.GetTrackCount(), 3);
        EXPECT_EQ(song.GetTicksPerQuarter(), 100);
        EXPECT_EQ(song.GetSongInfo()->GetTitle(), "Karaoke .KAR Test");
        EXPECT_EQ(song.GetTrackName(1), "Lyrics");
        EXPECT_TRUE(song.GetNoteList(1)->IsEmpty());
        EXPECT_EQ(Notes(song, 2).size(), 29u);
        // 60000000 / 666667 is about 89.99, stored as 89: the quarters per minute are cut down,
        // not rounded.
        EXPECT_EQ(song.GetTempoList()->GetHead()->GetTempo(), 89);  // 666667 microseconds
        EXPECT_EQ(Events(song, 2), (std::vector<EventView>{{0, 0xC0, 11, 0}}));
    }
    {
        CMidiFile song;
        EXPECT_EQ(open("test-2-tracks-type-0.mid", song), 0);
        EXPECT_EQ(song.GetImportError(), CMidiFile::kImportNotFormat1);
        // The same song is reused, so each refusal must set its own error; the last three end with
        // an error of 0.
        EXPECT_EQ(open("test-2-tracks-type-2.mid", song), 0);
        EXPECT_EQ(song.GetImportError(), CMidiFile::kImportNotFormat1);
        EXPECT_EQ(open("test-corrupt-file-missing-byte.mid", song), 0);
        EXPECT_EQ(open("test-not-a-midi-file.mid", song), 0);
        EXPECT_EQ(open("test-empty-file.mid", song), 0);
        EXPECT_EQ(song.GetImportError(), 0);
    }
    // Running status across meta and system-exclusive events: the eight notes of the scale.
    for (const char* name : {"test-running-status-metaevent.mid", "test-running-status-sysex.mid",
                             "test-c-major-scale.mid", "test-vlq-4-byte.mid", "test-corrupt-file-extra-byte.mid"}) {
        SCOPED_TRACE(name);
        CMidiFile song;
        ASSERT_EQ(promote(name, song), 1);
        const auto notes = Notes(song, 1);
        ASSERT_EQ(notes.size(), 8u);
        const int scale[] = {60, 62, 64, 65, 67, 69, 71, 72};
        for (std::size_t i = 0; i < 8; ++i) {
            // There is no key signature, so key plus accidental gives the sounding key of each
            // scale note.
            EXPECT_EQ(notes[i].key + notes[i].accidental, scale[i]);
            EXPECT_GT(notes[i].length, 0u);
        }
    }
}

// ---- Reading a file chunk by chunk -------------------------------------------------------------

namespace {

// The song part as stored: two songs that store alike hold the same notes,
// events, tempo, measures, texts and lyrics.
std::vector<uint8_t> Stored(CMidiFile& song) {
    // Serializes the whole song into a byte vector, so two songs can be compared in one EXPECT_EQ.
    ArchiveWriter out;
    Archive ar(out);
    song.Serialize(ar);
    return out.TakeBytes();
}

}  // namespace

// A file on disk is read a chunk at a time (lyrics placed from another track
// read their chunk again); the song is the one its image in memory makes.
TEST(MidiImport, AFileReadChunkByChunkMakesTheSongItsImageMakes) {
    Track melody;
    melody.Name(0, "Tune").Note(0, 0, 60, 120).Note(0, 0, 62, 120).Note(0, 0, 64, 120).End();
    const Track words = Track().Lyric(0, "one").Lyric(120, "two").Lyric(120, "three").End();
    const Track conductor = Track().Name(0, "Title/Words").Tempo(0, 400000).TimeSig(0, 3, 2).KeySig(0, 2).End();
    // The first file places track 2's lyric on track 1's notes and splits a title with a slash;
    // the second uses 96 ticks per quarter.
    std::vector<Bytes> files = {smf::File(1, 120, {conductor, melody, words}),
                                smf::File(1, 96, {Conductor(), Track().Lyric(0, "la").Note(0, 1, 70, 48).End()})};
    const std::filesystem::path dir = std::filesystem::path(QK_TESTDATA) / "midi-conformance";
    ASSERT_TRUE(std::filesystem::is_directory(dir)) << dir;
    for (const auto& entry : std::filesystem::directory_iterator(dir)) files.push_back(ReadFile(entry.path()));
    int imported = 0;
    for (std::size_t i = 0; i < files.size(); ++i) {
        SCOPED_TRACE(i);
        // The same path is written for every file, so each one replaces the one before.
        const std::string path = TempPath("chunks.mid");
        qktest::WriteBytes(path, files[i]);
        CMidiFile fromFile, fromImage;
        const int r = fromFile.OpenMidiFile(path.c_str());
        // The path is passed as the name of the in-memory import as well, so both songs take the
        // same title when the file has none.
        ASSERT_EQ(r, Import(fromImage, files[i], false, path.c_str()));
        EXPECT_EQ(fromFile.GetImportError(), fromImage.GetImportError());
        // A refused file needs no more checks beyond matching the result and error of its
        // in-memory import.
        if (r != 1) continue;
        ++imported;
        // The stored bytes cover the song part, and lyrics are compared on their own per track.
        EXPECT_EQ(Stored(fromFile), Stored(fromImage));
        for (int t = 0; t < fromFile.GetTrackCount(); ++t) EXPECT_EQ(fromFile.GetLyric(t), fromImage.GetLyric(t));
        // The first file's track 1 has no lyric of its own: it took track 2's.
        if (i == 0) EXPECT_NE(fromFile.GetLyric(1).find("two"), std::string::npos) << fromFile.GetLyric(1);
    }
    EXPECT_GE(imported, 2);
}

// Every file cut short on disk fails as its image fails, and the song stays.
TEST(MidiImport, EveryTruncationOfAFileOnDiskLeavesTheSong) {
    Track melody;
    melody.Note(0, 0, 60, 120).Lyric(0, "la").Note(0, 0, 62, 120).End();
    // A tempo track and two note tracks, each with a lyric, so truncation can fall in any chunk.
    const Bytes file = smf::File(1, 120, {Track().Tempo(0, 500000).End(), melody, melody});
    const std::string path = TempPath("cut.mid");
    // Each length from 0 up to one byte short of the whole file.
    for (std::size_t size = 0; size < file.size(); ++size) {
        SCOPED_TRACE(size);
        const Bytes cut(file.begin(), file.begin() + static_cast<std::ptrdiff_t>(size));
        qktest::WriteBytes(path, cut);
        CMidiFile fromFile, fromImage;
        // Only the song read from disk is marked; the in-memory import only gives the result it
        // must match.
        MarkSong(fromFile);
        const int r = fromFile.OpenMidiFile(path.c_str());
        EXPECT_EQ(r, Import(fromImage, cut, false, path.c_str()));
        // A refused file on disk must leave the marked song whole.
        if (r != 1) ExpectMarked(fromFile);
    }
}
