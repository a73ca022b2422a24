/*
 * Checks the MIDI export end to end: a tiny song written byte for byte, larger songs read back
 * through a strict local parser and through the suite's own importer, repeats unrolled, lyrics
 * placed on their notes, and failed saves that leave the old file alone. The Writer fixture gives
 * each process its own output folder, exports a song with engine.SaveAsMidi and reads the bytes
 * back. Parse and ConductorTempi decode those bytes without using the writer's code. The
 * WriterIntake tests drive CMidiFileWriter directly, and WriterTexts repeats a lyric round trip
 * for each row of a song text table.
 */
#include "engine/core/midiwriter.h"

#include "engine/core/tests/seqtestutil.h"

#include "platform/codepage.h"
#include "platform/encoding.h"
#include "model/midibytes.h"
#include "model/songtexts.h"
#include "model/tests/songtexttable.h"
#include "model/textcodeconverter.h"
#include "model/versetext.h"
#include "platform/tests/savefailures.h"

#include <fcntl.h>
#include <sys/resource.h>
#include <sys/wait.h>

#include <algorithm>
#include <csignal>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <spawn.h>
#include <cstring>
#include <set>
#include <string>
#include <vector>

using namespace seqtest;
namespace fs = std::filesystem;

// Passed to posix_spawn so the spawned midicsv runs with this test's environment.
extern char** environ;

namespace {

using Bytes = std::vector<uint8_t>;

// One decoded event at its absolute tick; text holds a copy of the event's data bytes and is empty
// when the event has no data pointer.
struct FileEvent {
    int64_t tick;
    MidiEvent e;
    std::string text;  // meta payload
};
// format also carries the failure: -1 for a bad header, -2 for a bad track chunk, -3 for an event
// that does not fit its chunk, -4 for a track without a final end of track. Tests only go on when
// it is 1.
struct ParsedFile {
    int format = -1, tracks = -1, division = -1;
    std::vector<std::vector<FileEvent>> track;
};

// A strict reader for what the writer writes: every chunk and event must fit
// its bounds, every track must end with an end of track.
ParsedFile Parse(const Bytes& file) {
    ParsedFile out;
    const uint8_t* p = file.data();
    const uint8_t* end = p + file.size();
    uint32_t len = 0;
    uint16_t w = 0;
    // The header chunk must declare exactly 6 bytes; otherwise format stays -1 and no track is
    // read.
    if (!MidiMatchHeaderTag(p, end) || !MidiReadDWord(p, end, len) || len != 6) return out;
    // The three header words follow in order: format, track count, division.
    MidiReadWord(p, end, w);
    out.format = w;
    MidiReadWord(p, end, w);
    out.tracks = w;
    MidiReadWord(p, end, w);
    out.division = w;
    // Reads as many chunks as the header announced, so a file with fewer chunks stops at -2.
    for (int t = 0; t < out.tracks; ++t) {
        // A chunk length larger than the bytes left would read past the file, so it fails here.
        if (!MidiMatchTrackTag(p, end) || !MidiReadDWord(p, end, len) || len > static_cast<uint32_t>(end - p)) {
            out.format = -2;
            return out;
        }
        const uint8_t* q = p;
        const uint8_t* tend = p + len;
        std::vector<FileEvent> events;
        // Running status starts empty for each track, as the file format requires.
        uint8_t running = 0;
        int64_t tick = 0;
        bool ended = false;
        while (q < tend) {
            MidiEvent e;
            if (!MidiReadEvent(q, tend, running, e)) {
                out.format = -3;
                return out;
            }
            // Deltas add up to absolute ticks so tests can compare positions directly.
            tick += e.delta;
            FileEvent fe{tick, e, e.data ? std::string(reinterpret_cast<const char*>(e.data), e.length) : ""};
            events.push_back(fe);
            if (e.IsEndOfTrack()) {
                // The end of track must also be the chunk's last byte; trailing bytes leave ended
                // false and give -4.
                ended = q == tend;
                break;
            }
        }
        if (!ended) {
            out.format = -4;
            return out;
        }
        out.track.push_back(std::move(events));
        // The next chunk starts at the declared length, not where the event loop stopped.
        p = tend;
    }
    return out;
}

// Reads a whole file as bytes; a file that cannot be opened gives an empty vector.
Bytes ReadAll(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return Bytes(std::istreambuf_iterator<char>(in), {});
}

// Fixture that exports through the engine into a per-process folder removed after each test.
class Writer : public EngineFixture {
protected:
    void SetUp() override {
        UsePorts(1);
        // The process id in the folder name keeps parallel test runs apart.
        dir = fs::path(QK_TEST_OUTPUT) / ("midiwriter-" + std::to_string(::getpid()));
        fs::create_directories(dir);
    }
    void TearDown() override {
        std::error_code ec;
        // The error_code overload keeps teardown from throwing when removal fails.
        fs::remove_all(dir, ec);
    }
    // Saves under the given name and returns the file's bytes; a failed save is reported with the
    // engine's error text, and the bytes read are then whatever the file holds.
    Bytes Export(CMidiFile& song, const std::string& name = "out.mid") {
        CPlayData* play = engine.CreatePlayData(&song);
        std::string error;
        EXPECT_TRUE(engine.SaveAsMidi(play, dir / name, &error)) << error;
        engine.ReleasePlayData(play);
        return ReadAll(dir / name);
    }
    fs::path dir;
};

// Lists one track's channel events as "tick status data1 data2", status in hex, so expected output
// reads as text; at() throws on a track that is not in the file.
std::vector<std::string> ChannelMessages(const ParsedFile& f, int track) {
    std::vector<std::string> out;
    for (const FileEvent& fe : f.track.at(static_cast<size_t>(track))) {
        if (!fe.e.IsChannel()) continue;
        char buf[64];
        std::snprintf(buf, sizeof buf, "%lld %02x %d %d", static_cast<long long>(fe.tick), fe.e.status, fe.e.data1,
                      fe.e.data2);
        out.push_back(buf);
    }
    return out;
}

}  // namespace

TEST_F(Writer, ATinySongIsWrittenByteForByte) {
    auto song = MakeSong(1);
    song->GetSongInfo()->SetPart(0, "A");
    song->GetSongInfo()->SetPart(1, "B");
    AddNote(*song, 1, 0, 60, 120, 100);
    const Bytes file = Export(*song);
    // Format 1, 17 tracks (the conductor plus one per channel 0..15), 120 ticks per quarter.
    Bytes expected = {'M', 'T', 'h', 'd', 0, 0, 0, 6, 0, 1, 0, 17, 0, 120};
    const Bytes conductor = {
        0x00, 0xF0, 0x08, 0x43, 0x10, 0x4C, 0x00, 0x00, 0x7E, 0x00, 0xF7,                             // XG System On
        0x00, 0xFF, 0x03, 12, 'T', 'I', 'T', 'L', 'E', ':', 'A', '/', 'B', '/', '/', '/',           // title
        0x00, 0xFF, 0x51, 0x03, 0x07, 0xA1, 0x20,                                                   // 120 BPM
        0x00, 0xFF, 0x59, 0x02, 0x00, 0x00,                                                         // C major
        0x00, 0xFF, 0x58, 0x04, 0x04, 0x02, 0x18, 0x08,                                             // 4/4
        0x00, 0xFF, 0x2F, 0x00};
    // Only the two low length bytes are filled, which holds because every body here is far below
    // 65536 bytes.
    auto chunk = [&](const Bytes& body) {
        expected.insert(expected.end(), {'M', 'T', 'r', 'k', 0, 0, static_cast<uint8_t>(body.size() >> 8),
                                         static_cast<uint8_t>(body.size())});
        expected.insert(expected.end(), body.begin(), body.end());
    };
    chunk(conductor);
    // The note off's delta 0x78 is 120; the end of track's 0x82 0x68 is 2*128+104 = 360, so the
    // track ends at 120+360 = 480.
    chunk({0x00, 0xFF, 0x03, 0x05, 'L', 'y', 'r', 'i', 'c',  // channel 0
           0x00, 0x90, 60, 100, 0x78, 0x80, 60, 0x00,         // the note
           0x82, 0x68, 0xFF, 0x2F, 0x00});                     // ends at 480
    // 0x83 0x60 is 3*128+96 = 480, so the fifteen empty channels end at the same tick as the
    // note's channel.
    for (int ch = 1; ch < 16; ++ch) chunk({0x83, 0x60, 0xFF, 0x2F, 0x00});
    EXPECT_EQ(file, expected);
}

// A 306-byte title and a 201-byte lyric need two-byte length numbers, which the strict parser must
// accept.
TEST_F(Writer, LongTitlesAndLyricsKeepTheFileValid) {
    auto song = MakeSong(1);
    song->GetSongInfo()->SetPart(0, std::string(300, 'x'));
    song->SetLyric(1, std::string(200, 'y'));
    AddNote(*song, 1, 0, 60, 120);
    const ParsedFile f = Parse(Export(*song));
    ASSERT_EQ(f.format, 1);
    ASSERT_EQ(f.tracks, 17);
    ASSERT_EQ(f.track.size(), 17u);
    // Index 1, because the conductor's first event is the XG System On message.
    EXPECT_EQ(f.track[0][1].e.metaType, 0x03);
    // The four trailing slashes come from the four unset parts after part 0.
    EXPECT_EQ(f.track[0][1].text, "TITLE:" + std::string(300, 'x') + "////");
    bool lyric = false;
    for (const FileEvent& fe : f.track[1])
        if (fe.e.IsMeta() && fe.e.metaType == 0x05) lyric = fe.text == std::string(200, 'y') + std::string(1, '\0');
    EXPECT_TRUE(lyric);
}

TEST_F(Writer, ExportedFilesReadBackWithTheSameNotesTempoAndMeter) {
    auto song = MakeSong(4);
    song->GetMeasures()->SetKeySignature(0, 2);
    song->GetMeasures()->SetTimeSignature(2, 3, 4);
    song->GetTempoList()->SetTempo(480, 90);
    song->GetTempoList()->SetTempo(1200, 140);
    // Gives track 2 a track byte of 1 so both note tracks export; the tests below check both.
    song->SetTrackByte(2, 1);
    struct N {
        int track, tick, key, len, vel;
    };
    const N notes[] = {{1, 0, 60, 120, 100},   {1, 120, 64, 240, 90},  {1, 480, 67, 100, 80}, {2, 0, 48, 480, 70},
                       {2, 960, 50, 360, 60},  {1, 960, 72, 60, 110},  {1, 1320, 71, 30, 100}};
    for (const N& n : notes) AddNote(*song, n.track, n.tick, n.key, static_cast<uint32_t>(n.len), n.vel);
    AddEvent(*song, 1, 0, 0xC0, 5, 0);
    const Bytes file = Export(*song);

    CMidiFile back;
    ASSERT_EQ(back.OpenMidiData(file.data(), file.size(), false, "out"), 1);
    EXPECT_EQ(back.GetTicksPerQuarter(), 120);
    // Tempo map.
    std::vector<std::pair<int, int>> tempos;
    for (const CTempoData& t : *back.GetTempoList()) tempos.emplace_back(t.GetTick(), t.GetTempo());
    // Tick 0 carries the default 120 BPM because the song sets no tempo there.
    EXPECT_EQ(tempos, (std::vector<std::pair<int, int>>{{0, 120}, {480, 90}, {1200, 140}}));
    // Meter and key.
    const CMeasurePtrArray& m = *back.GetMeasures();
    EXPECT_EQ(m.GetBeatsPerMeasure(1), 4);
    EXPECT_EQ(m.GetBeatsPerMeasure(2), 3);
    EXPECT_EQ(m.GetBeatUnit(2), 4);
    EXPECT_EQ(m.GetKeySignature(0), 2);
    // Measures 0 and 1 are 4/4 at 480 ticks, measure 2 is 3/4 at 360: 480+480+360 = 1320.
    EXPECT_EQ(m.GetMeasureStartTick(3), 1320);
    // Notes, as they sound, track by track (channel c comes back as track c + 1).
    for (int track = 1; track <= 2; ++track) {
        std::vector<std::array<int, 4>> want, got;
        for (const N& n : notes)
            if (n.track == track) want.push_back({n.tick, n.key + 2, n.len, n.vel});
        back.GetNoteList(track)->ForEachVisibleNote([&](const CNoteData* note, const CNoteData*) {
            got.push_back({note->GetTick(), back.NoteToMidiKey(*note), static_cast<int>(note->length), note->velocity});
        });
        std::sort(want.begin(), want.end());
        std::sort(got.begin(), got.end());
        EXPECT_EQ(got, want) << "track " << track;
    }
    // The program change sent at tick 0 comes back as the low byte of the track's patch.
    EXPECT_EQ(back.GetEventList(1)->GetPatchAt(0) & 0xFF, 5u);
}

// A stored key outside -7..7 sounds as C major; the file gets a key signature
// event a reader accepts (C major), never the stored byte.
TEST_F(Writer, AKeyOutsideTheUsualRangeIsExportedAsCMajor) {
    auto song = MakeSong(4);
    song->GetMeasures()->SetKeySignature(0, 3);
    song->GetMeasures()->SetKeySignature(2, 12);
    AddNote(*song, 1, 960, 60, 120, 100);
    const Bytes file = Export(*song);
    CMidiFile back;
    ASSERT_EQ(back.OpenMidiData(file.data(), file.size(), false, "out"), 1);
    EXPECT_EQ(back.GetMeasures()->GetKeySignature(0), 3);
    EXPECT_EQ(back.GetMeasures()->GetKeySignature(2), 0);
    int sounding = -1;
    back.GetNoteList(1)->ForEachVisibleNote([&](const CNoteData* note, const CNoteData*) { sounding = back.NoteToMidiKey(*note); });
    EXPECT_EQ(sounding, 60);
}

namespace {

// The tempo events (tick, microseconds per quarter) of a Standard MIDI File's
// first track, read here byte by byte without the suite's importer.
std::vector<std::pair<int64_t, uint32_t>> ConductorTempi(const Bytes& file) {
    // Decodes only tempo events; other events are skipped by their lengths so the tick sum stays
    // right.
    std::vector<std::pair<int64_t, uint32_t>> out;
    // A Standard MIDI File's header chunk is 14 bytes: tag, length and three words.
    std::size_t p = 14;  // behind the header chunk
    if (file.size() < p + 8 || std::string(file.begin() + p, file.begin() + p + 4) != "MTrk") return out;
    // Chunk lengths are big-endian, four bytes.
    const std::size_t length = (std::size_t{file[p + 4]} << 24) | (std::size_t{file[p + 5]} << 16) |
                               (std::size_t{file[p + 6]} << 8) | file[p + 7];
    p += 8;
    // A declared length past the file is clamped so no read leaves the buffer.
    const std::size_t end = std::min(file.size(), p + length);
    // Variable-length number: seven bits a byte, high bit set while more bytes follow; it also
    // stops at the chunk end.
    auto varLen = [&]() {
        uint32_t v = 0;
        while (p < end) {
            const uint8_t b = file[p++];
            v = (v << 7) | (b & 0x7F);
            if (!(b & 0x80)) break;
        }
        return v;
    };
    int64_t tick = 0;
    uint8_t running = 0;
    while (p < end) {
        tick += varLen();
        uint8_t status = file[p];
        // A byte without the high bit is already data, so the last channel status applies and the
        // byte is not consumed.
        if (status & 0x80) ++p; else status = running;
        if (status == 0xFF) {
            const uint8_t type = file[p++];
            const uint32_t n = varLen();
            if (type == 0x51 && n == 3)
                out.emplace_back(tick, (uint32_t{file[p]} << 16) | (uint32_t{file[p + 1]} << 8) | file[p + 2]);
            if (type == 0x2F) break;
            p += n;
        } else if (status == 0xF0 || status == 0xF7) {
            p += varLen();
        } else {
            running = status;
            // Program change and channel pressure carry one data byte, every other channel message
            // two.
            p += ((status & 0xF0) == 0xC0 || (status & 0xF0) == 0xD0) ? 1 : 2;
        }
    }
    return out;
}

}  // namespace

// A song whose first tempo is not 120 gets exactly its own tempo at tick 0,
// also with a meter and key set there.
TEST_F(Writer, OneTempoAtTickZeroAndItIsTheSongs) {
    auto song = MakeSong(2);
    song->GetTempoList()->SetTempo(0, 90);
    song->GetTempoList()->SetTempo(480, 140);
    song->GetMeasures()->SetKeySignature(0, -2);
    song->GetMeasures()->SetTimeSignature(0, 3, 4);
    AddNote(*song, 1, 0, 60, 100);
    const Bytes file = Export(*song);
    // 60000000/90 = 666666 µs and 60000000/140 = 428571 µs; only these two may appear, with no
    // default 120 at tick 0.
    const std::vector<std::pair<int64_t, uint32_t>> want{{0, 60000000 / 90}, {480, 60000000 / 140}};
    EXPECT_EQ(ConductorTempi(file), want);
}

// Measures are 480 ticks here; the marks replay measures 0 and 1 once before going on to measure
// 2.
TEST_F(Writer, RepeatedPassagesAreWrittenAsOftenAsTheyPlay) {
    auto song = MakeSong(3);
    AddNote(*song, 1, 0, 60, 100);
    AddNote(*song, 1, 480, 62, 100);
    AddNote(*song, 1, 960, 64, 100);
    song->GetTempoList()->SetTempo(240, 90);
    AddMark(*song, 0, 3);
    AddMark(*song, 2, 4);  // measures 0 and 1 twice
    const ParsedFile f = Parse(Export(*song));
    ASSERT_EQ(f.format, 1);
    // Played timeline: 0 and 480, jump at 960 back to the start (960 and 1440), then the third
    // note at 1920; each note lasts 100 ticks.
    EXPECT_EQ(ChannelMessages(f, 1),
              (std::vector<std::string>{"0 90 60 100", "100 80 60 0", "480 90 62 100", "580 80 62 0", "960 90 60 100",
                                        "1060 80 60 0", "1440 90 62 100", "1540 80 62 0", "1920 90 64 100",
                                        "2020 80 64 0"}));
    // The conductor follows the unrolled timeline: the tempo goes back at the jump.
    std::vector<std::pair<int64_t, uint32_t>> tempos;
    for (const FileEvent& fe : f.track[0])
        if (fe.e.IsMeta() && fe.e.metaType == 0x51)
            tempos.emplace_back(fe.tick, (uint32_t{uint8_t(fe.text[0])} << 16) | (uint32_t{uint8_t(fe.text[1])} << 8) |
                                             uint8_t(fe.text[2]));
    // 666666 is 90 BPM; at 960 the replay returns to the start's 120 BPM, and 960+240 = 1200
    // switches to 90 again.
    EXPECT_EQ(tempos, (std::vector<std::pair<int64_t, uint32_t>>{{0, 500000}, {240, 666666}, {960, 500000},
                                                                 {1200, 666666}}));
    // The track ends one measure after the last note's start: 1920+480 = 2400.
    EXPECT_EQ(f.track[1].back().tick, 2400);
}

// Feeds channel messages for channel 3 straight into the writer; channel 3 lands in track 4.
TEST(WriterIntake, FiltersProgramsAndNoteZero) {
    CMidiFileWriter w(96);
    w.ChannelMessage(0, 0xC3, 7, 0);
    w.ChannelMessage(1, 0xC3, 7, 0);   // repeats the program: dropped
    w.ChannelMessage(2, 0xB3, 0, 1);   // bank select MSB...
    w.ChannelMessage(3, 0xC3, 7, 0);   // ... makes the same program go out again
    w.ChannelMessage(4, 0xB3, 32, 2);  // and so does the LSB
    w.ChannelMessage(5, 0xC3, 7, 0);
    w.ChannelMessage(6, 0x93, 0, 100);  // note 0: dropped
    w.ChannelMessage(7, 0x83, 0, 0);
    w.ChannelMessage(8, 0xD3, 50, 0);  // channel pressure: one data byte
    w.ChannelMessage(9, 0xE3, 0, 64);
    w.ChannelMessage(10, 0x73, 1, 2);  // not a status
    // Ends every track at tick 20, after the last message at 10.
    w.Finish(20);
    const ParsedFile f = Parse(w.Build());
    ASSERT_EQ(f.format, 1);
    EXPECT_EQ(ChannelMessages(f, 4), (std::vector<std::string>{"0 c3 7 0", "2 b3 0 1", "3 c3 7 0", "4 b3 32 2",
                                                                "5 c3 7 0", "8 d3 50 0", "9 e3 0 64"}));
    EXPECT_EQ(f.track[4].back().tick, 20);
    // No running status: every channel event has its status byte.
    const Bytes bytes = w.Build();
    // Ticks 0, 2 and 3 give deltas 0, 2 and 1; the dropped program at tick 1 does not shift them,
    // and each message keeps its own status byte.
    const Bytes tail = {0x00, 0xC3, 7, 0x02, 0xB3, 0, 1, 0x01, 0xC3, 7};
    EXPECT_NE(std::search(bytes.begin(), bytes.end(), tail.begin(), tail.end()), bytes.end());
}

TEST(WriterIntake, VariableLengthNumbers) {
    // 300 = 2*128+44, so 0x82 0x2C. The last case is past 28 bits and is expected to come out as
    // the largest four-byte number.
    const std::pair<uint32_t, Bytes> cases[] = {
        {0, {0x00}}, {127, {0x7F}}, {128, {0x81, 0x00}}, {300, {0x82, 0x2C}}, {16383, {0xFF, 0x7F}},
        {16384, {0x81, 0x80, 0x00}}, {0x1FFFFF, {0xFF, 0xFF, 0x7F}}, {0x200000, {0x81, 0x80, 0x80, 0x00}},
        {0x0FFFFFFF, {0xFF, 0xFF, 0xFF, 0x7F}}, {0x1FFFFFFF, {0xFF, 0xFF, 0xFF, 0x7F}}};
    for (const auto& [value, bytes] : cases) {
        Bytes out;
        CMidiFileWriter::PutVarLen(out, value);
        EXPECT_EQ(out, bytes) << value;
    }
}

TEST_F(Writer, LyricsGoWithTheNotesThatCarryThem) {
    // Fixes the interface code page so syllables split the same way on every machine.
    qk::ScopedCodePage page(qk::CodePage::kEnglish);
    auto song = MakeSong(2);
    song->SetPunctuation(",");
    song->SetLyric(1, "Hel- lo world,\r\nsec- ond");
    AddNote(*song, 1, 0, 60, 100);
    AddNote(*song, 1, 120, 62, 100);
    AddNote(*song, 1, 120, 66, 100);  // a chord note shares the syllable
    // 125 is 5 ticks after 120, inside 120/8 = 15 ticks, so the note joins the chord.
    AddNote(*song, 1, 125, 69, 50);   // closer than an eighth of a quarter: shares it too
    AddNote(*song, 1, 240, 64, 100);
    AddNote(*song, 1, 360, 65, 100);
    AddNote(*song, 1, 480, 67, 100);
    AddNote(*song, 1, 600, 69, 100);  // no syllable left
    const ParsedFile f = Parse(Export(*song));
    ASSERT_EQ(f.format, 1);
    std::vector<std::pair<int64_t, std::string>> lyrics;
    for (const FileEvent& fe : f.track[1])
        if (fe.e.IsMeta() && fe.e.metaType == 0x05) lyrics.emplace_back(fe.tick, fe.text.substr(0, fe.text.size() - 1));
    // Hyphen and space stay on their syllable, the comma set as punctuation is left out, and the
    // line break becomes its own "\r" event at the next note, ahead of that note's syllable.
    EXPECT_EQ(lyrics, (std::vector<std::pair<int64_t, std::string>>{
                          {0, "Hel- "}, {120, "lo "}, {240, "world"}, {360, "\r"}, {360, "sec- "}, {480, "ond"}}));
    // Lyrics come right after the note-on of their note.
    const auto& t = f.track[1];
    // Walks back over consecutive lyric events to the event before them, which must be a note-on
    // at the same tick.
    for (size_t i = 0; i < t.size(); ++i) {
        if (!t[i].e.IsMeta() || t[i].e.metaType != 0x05) continue;
        size_t j = i;
        while (j > 0 && t[j - 1].e.IsMeta() && t[j - 1].e.metaType == 0x05) --j;
        EXPECT_TRUE(j > 0 && t[j - 1].e.IsNoteOn() && t[j - 1].tick == t[i].tick) << i;
    }
}

TEST_F(Writer, LyricsStartAgainAfterARepeat) {
    qk::ScopedCodePage page(qk::CodePage::kEnglish);
    auto song = MakeSong(2);
    song->SetLyric(1, "a b c d");
    AddNote(*song, 1, 0, 60, 100);
    AddNote(*song, 1, 240, 60, 100);
    AddNote(*song, 1, 480, 60, 100);
    // Notes at 0 and 240 sit in measure 0 and the note at 480 in measure 1; the repeat rewinds the
    // syllables too, so "d" is never reached.
    AddMark(*song, 1, 4);  // measure 0 twice
    const ParsedFile f = Parse(Export(*song));
    std::vector<std::string> lyrics;
    for (const FileEvent& fe : f.track[1])
        if (fe.e.IsMeta() && fe.e.metaType == 0x05) lyrics.push_back(fe.text.substr(0, fe.text.size() - 1));
    EXPECT_EQ(lyrics, (std::vector<std::string>{"a ", "b ", "a ", "b ", "c "}));
}

// Metronome on, melody 2 muted and an accompaniment set; the export must take the accompaniment
// into the file without sounding anything.
TEST_F(Writer, RenderingSendsNothingToThePortsAndTakesTheAccompaniment) {
    FakeAccompaniment accomp;
    engine.SetAccompaniment(&accomp);
    engine.SetMetronome(true);
    engine.SetMelodyMute(2, true);
    auto song = MakeSong(2);
    // Track 2 gets the same track byte as in the round trip above, so only its mute keeps it out
    // of the file.
    song->SetTrackByte(2, 1);
    AddNote(*song, 1, 0, 60, 100);
    AddNote(*song, 2, 0, 50, 100);  // muted
    const ParsedFile f = Parse(Export(*song));
    EXPECT_TRUE(Device(0).Events().empty());
    // The fake accompaniment must not be left playing after the export.
    EXPECT_FALSE(accomp.playing_);
    EXPECT_TRUE(ChannelMessages(f, 2).empty());
    // The accompaniment's channel index 10 lands in track 11, one note a quarter.
    const auto acc = ChannelMessages(f, 11);
    ASSERT_FALSE(acc.empty());
    // 0x9A is note-on on channel 10 (counting from 0), key 40, velocity 90, first at tick 120.
    EXPECT_EQ(acc.front(), "120 9a 40 90");
    for (const FileEvent& fe : f.track[10]) EXPECT_FALSE(fe.e.IsChannel());  // no metronome on channel 9
    // The engine must not keep a pointer to the local fake after the test.
    engine.SetAccompaniment(nullptr);
}

TEST_F(Writer, ExportIsRefusedWhilePlayingAndBadMarksCannotMakeItEndless) {
    auto song = MakeSong(4);
    AddNote(*song, 1, 0, 60, 100);
    // These marks form jumps the export must still bring to an end.
    AddMark(*song, 2, 15, 2);
    AddMark(*song, 1, 4);
    AddMark(*song, 1, 15, 1);
    CPlayData* play = engine.CreatePlayData(song.get());
    // Exporting while playing is refused with an error and no file is created.
    ASSERT_TRUE(engine.Play(play, true, 1));
    std::string error;
    EXPECT_FALSE(engine.SaveAsMidi(play, dir / "busy.mid", &error));
    EXPECT_FALSE(error.empty());
    EXPECT_FALSE(fs::exists(dir / "busy.mid"));
    engine.Play(play, false, 1);
    PlayCurrentInfo at;
    at.measure = 1;
    engine.SetCurrentInfo(play, &at);
    // Stopped, with the position moved to measure 1 first, so the check below can show that
    // exporting does not move it.
    ASSERT_TRUE(engine.SaveAsMidi(play, dir / "bad.mid", &error)) << error;
    const ParsedFile f = Parse(ReadAll(dir / "bad.mid"));
    ASSERT_EQ(f.format, 1);
    // 1920 is the song's four 480-tick measures; the unrolled file may be at most kMaxUnroll
    // passes plus one more.
    EXPECT_LE(f.track[1].back().tick, int64_t{CPlayData::kMaxUnroll} * 1920 + 1920);
    // The play data is where it was.
    PlayCurrentInfo info;
    engine.GetCurrentInfo(play, &info);
    // Measure 1 starts at tick 480, the position set before the export.
    EXPECT_EQ(info.tick, 480);
}

TEST_F(Writer, AFailedExportKeepsTheOldFileAndSaysWhy) {
    auto song = MakeSong(20);
    // Eighty notes make a file well above the 200-byte limit set below.
    for (int q = 0; q < 80; ++q) AddNote(*song, 1, q * 120, 60 + q % 20, 100);
    const fs::path target = dir / "keep.mid";
    {
        std::ofstream old(target, std::ios::binary);
        old << "old contents";
    }
    CPlayData* play = engine.CreatePlayData(song.get());
    std::string error;
    // A folder that does not exist.
    EXPECT_FALSE(engine.SaveAsMidi(play, dir / "no" / "such.mid", &error));
    EXPECT_NE(error.find("such.mid"), std::string::npos);
    // A write that fails halfway (the file size limit).
    struct rlimit saved {};
    ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &saved), 0);
    struct rlimit small = saved;
    small.rlim_cur = 200;
    // SIGXFSZ is ignored so going over the size limit makes the write fail instead of ending the
    // process.
    auto oldHandler = std::signal(SIGXFSZ, SIG_IGN);
    ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &small), 0);
    error.clear();
    const bool ok = engine.SaveAsMidi(play, target, &error);
    // The limit and handler are put back before any assertion can leave the test early.
    setrlimit(RLIMIT_FSIZE, &saved);
    std::signal(SIGXFSZ, oldHandler);
    EXPECT_FALSE(ok);
    EXPECT_FALSE(error.empty());
    const Bytes kept = ReadAll(target);
    EXPECT_EQ(std::string(kept.begin(), kept.end()), "old contents");
    size_t files = 0;
    for ([[maybe_unused]] const auto& e : fs::directory_iterator(dir)) ++files;
    // Only keep.mid may remain, so the failed save left no temporary file.
    EXPECT_EQ(files, 1u);  // no temporary file left behind
    // And a good export replaces it.
    EXPECT_TRUE(engine.SaveAsMidi(play, target, &error)) << error;
    EXPECT_EQ(Parse(ReadAll(target)).format, 1);
    engine.ReleasePlayData(play);
}

TEST_F(Writer, AnExportOnAFailingDiskKeepsTheOldFile) {
    auto song = MakeSong(4);
    for (int q = 0; q < 16; ++q) AddNote(*song, 1, q * 120, 60 + q, 100);
    CPlayData* play = engine.CreatePlayData(song.get());
    const fs::path target = dir / "keep.mid";
    // Each entry installs file operations that fail one way, for as long as the ScopedFileOps
    // below is alive.
    for (const qktest::SaveFailure& c : qktest::SaveFailures()) {
        SCOPED_TRACE(c.name);
        {
            // Truncated each round so the previous round's result cannot leak into this one.
            std::ofstream old(target, std::ios::binary | std::ios::trunc);
            old << "old contents";
        }
        std::string error;
        {
            qk::ScopedFileOps failing(c.ops);
            EXPECT_FALSE(engine.SaveAsMidi(play, target, &error));
        }
        EXPECT_NE(error.find("keep.mid"), std::string::npos) << error;
        // The error must name the file and give the system's text for the injected errno.
        EXPECT_NE(error.find(std::strerror(c.error)), std::string::npos) << error;
        const Bytes kept = ReadAll(target);
        EXPECT_EQ(std::string(kept.begin(), kept.end()), "old contents");
        EXPECT_EQ(qktest::FolderNames(dir), std::set<std::string>{"keep.mid"});
    }
    engine.ReleasePlayData(play);
}

TEST_F(Writer, MidicsvReadsTheExportedFile) {
    // An external reader of MIDI files; the test is skipped where it is not installed.
    const char* tool = "/usr/bin/midicsv";
    if (!fs::exists(tool)) GTEST_SKIP() << "midicsv is not installed";
    auto song = MakeSong(3);
    song->GetSongInfo()->SetPart(0, std::string(150, 't'));
    song->SetLyric(1, "one two three");
    song->GetMeasures()->SetTimeSignature(1, 6, 8);
    song->GetTempoList()->SetTempo(480, 100);
    AddNote(*song, 1, 0, 60, 100);
    AddNote(*song, 1, 240, 62, 100);
    AddNote(*song, 1, 600, 64, 100);
    AddEvent(*song, 1, 0, 0xB0, 7, 100);
    Export(*song, "peer.mid");
    const std::string in = (dir / "peer.mid").string(), out = (dir / "peer.csv").string(),
                      err = (dir / "peer.err").string();
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    // The tool's standard error goes to a file so any warning it prints fails the test.
    posix_spawn_file_actions_addopen(&actions, 2, err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    char* argv[] = {const_cast<char*>(tool), const_cast<char*>(in.c_str()), const_cast<char*>(out.c_str()), nullptr};
    pid_t pid = 0;
    ASSERT_EQ(posix_spawn(&pid, tool, &actions, nullptr, argv, environ), 0);
    posix_spawn_file_actions_destroy(&actions);
    int status = 0;
    ASSERT_EQ(waitpid(pid, &status, 0), pid);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    const Bytes errors = ReadAll(err);
    EXPECT_TRUE(errors.empty()) << std::string(errors.begin(), errors.end());
    const Bytes csv = ReadAll(out);
    const std::string text(csv.begin(), csv.end());
    // Format 1, 17 tracks, division 120, as the tool prints the header.
    EXPECT_NE(text.find("0, 0, Header, 1, 17, 120"), std::string::npos);
    EXPECT_NE(text.find("Lyric_t, \"one "), std::string::npos);
    // 6/8 is written as numerator 6, denominator power 3 (2^3 = 8), 12 MIDI clocks a click, 8
    // thirty-seconds a quarter.
    EXPECT_NE(text.find("Time_signature, 6, 3, 12, 8"), std::string::npos);
    EXPECT_NE(text.find("Note_on_c, 0, 60, 100"), std::string::npos);
    EXPECT_NE(text.find("End_of_file"), std::string::npos);
}

// ---- the song's texts ----------------------------------------------------------

namespace {

using TextParam = testing_support::SongTextParam;


// Writer fixture run once for each row of the song text table.
class WriterTexts : public Writer, public ::testing::WithParamInterface<TextParam> {};

// A verse typed under each interface language is written syllable by
// syllable in the song's code page, one lyric event a note (a syllable's
// punctuation ends the line there); the file imported again under every
// language reads as typed, its words' characters in order.
TEST_P(WriterTexts, ExportedLyricsReadBackAsTyped) {
    const TextParam& p = GetParam();
    std::vector<uint8_t> big5ToGb, gbToBig5;
    const std::string dir = std::string(QK_APP_DIR) + "/Resources/";
    // Conversion tables between Big5 and GB are loaded from the app's resources and handed to
    // every song that is built or imported here.
    ASSERT_TRUE(LoadCodeTable(dir + kBig5ToGbTableName, big5ToGb) && LoadCodeTable(dir + kGbToBig5TableName, gbToBig5));
    Bytes file;
    std::string separators;
    qk::CodePage songPage;
    {
        qk::ScopedCodePage page(p.language);
        auto song = MakeSong(8);
        song->SetCodeTables(big5ToGb.data(), gbToBig5.data());
        song->SetPunctuation(PunctuationText(qk::CodePage::Active().SystemCodePage()));
        // The typed text must fit the song; when it needs a different language, the song's texts
        // are moved to it first.
        const qk::SongTextFit fit = qk::FitSongText(*song, p.text.text);
        ASSERT_TRUE(fit.fits);
        if (fit.Moves(*song)) ASSERT_TRUE(qk::MoveSongTexts(*song, fit.language));
        song->SetLyric(1, fit.bytes);
        // 32 notes, 60 ticks apart, carry the verse's syllables.
        for (int i = 0; i < 32; ++i) AddNote(*song, 1, i * 60, 60 + i % 12, 60);
        file = Export(*song);
        // The song's code page and separators are read while the typing language is still active.
        songPage = qk::SongTextCodePage(*song);
        separators = qk::SongTextSeparators(*song);
    }
    const ParsedFile f = Parse(file);
    ASSERT_EQ(f.format, 1);
    std::string written;
    std::vector<std::string> events;
    for (const auto& track : f.track)
        for (const FileEvent& fe : track)
            if (fe.e.IsMeta() && fe.e.metaType == 0x05) {
                events.push_back(fe.text.substr(0, fe.text.size() - 1));
                written += events.back();
            }
    // Letters compares only the words' characters in order, so syllable splits and punctuation do
    // not matter.
    EXPECT_EQ(testing_support::Letters(qk::ToUtf8(written, songPage)), testing_support::Letters(p.text.text));
    // One event a syllable: a Chinese character with the punctuation after it.
    for (const std::string& e : events)
        if (e.size() >= 2 && static_cast<uint8_t>(e[0]) >= 0x80)
            EXPECT_LE(qk::ToUtf8(e, songPage).size(), 6u) << qk::ToUtf8(e, songPage);

    // Each interface language reads the same file; text converted between scripts is accepted
    // where the row gives a converted form.
    for (uint16_t reader : testing_support::kInterfaceLanguages) {
        SCOPED_TRACE(std::string("imported under ") + testing_support::LanguageName(reader));
        qk::ScopedCodePage page(reader);
        CMidiFile again;
        again.SetCodeTables(big5ToGb.data(), gbToBig5.data());
        ASSERT_EQ(again.OpenMidiData(file.data(), file.size(), false, "song.mid"), 1);
        const std::string lyric = testing_support::Letters(
            qk::ToUtf8(again.GetLyric(again.FindLyricTrack(1)), qk::SongTextCodePage(again)));
        EXPECT_TRUE(lyric == testing_support::Letters(p.text.text) ||
                    (p.text.converted && lyric == testing_support::Letters(p.text.converted)))
            << lyric;
    }
}

// Each row gets a readable test name from the table's own naming function.
INSTANTIATE_TEST_SUITE_P(Table, WriterTexts, ::testing::ValuesIn(testing_support::SongTextParams(true)),
                         [](const auto& info) { return testing_support::SongTextParamName(info.param); });

}  // namespace
