// Whatever the players are fed (chords of every type, any section and style,
// parts switched and muted, stops, restarts, reloads, previews), every note-on
// they send gets its note-off, every note stays a MIDI note, and drums keep
// their notes.
#include "engine/core/styleplayer.h"

#include "engine/core/tests/stylefixture.h"
#include "engine/core/tests/styleports.h"

#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <random>
#include <set>

using namespace stylefix;

namespace {

Bytes ReadAll(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    // A file that cannot be opened yields an empty vector.
    return Bytes(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// Every drum note (channels 8 and 9) that a style file holds.
std::set<int> DrumNotes(const CStyleData& data) {
    std::set<int> notes{49};  // the crash cymbal of the cymbal flag
    for (const StyleResRecord& style : data.Styles())
        for (const StyleSectionEntry& entry : style.sections) {
            StyleSectionImage image;
            // Sections whose image does not parse add nothing.
            if (!ParseStyleSectionImage(entry.data, image)) continue;
            for (const auto& track : image.tracks) {
                const uint8_t* p = track.data();
                const uint8_t* end = p + track.size();
                // Running status is reset for every track.
                uint8_t running = 0;
                MidiEvent e;
                // Stops at the end of the track or at the first event MidiReadEvent rejects.
                // Channels are zero-based, so 8 and 9 are the ninth and tenth channels.
                while (p < end && MidiReadEvent(p, end, running, e))
                    if (e.IsNoteOn() && (e.Channel() == 8 || e.Channel() == 9)) notes.insert(e.data1);
            }
        }
    return notes;
}

// The built-in styles and one more whose notes reach the loop point, overlap on
// one pitch, sit at the ends of the note range and on a channel of no part, with
// the cymbal flag and minor sections.
Bytes TestFile(const CStyleData& builtIn) {
    std::vector<StyleResStyle> styles;
    // Copies every built-in style field by field, so they are written back as they were, with Held
    // added after them.
    for (const StyleResRecord& rec : builtIn.Styles()) {
        StyleResStyle style;
        style.name = rec.name;
        style.minorFlag = rec.minorFlag;
        for (const StyleSectionEntry& e : rec.sections) {
            StyleResSection s;
            s.name = e.name;
            s.data.assign(e.data.begin(), e.data.end());
            s.origin = e.origin;
            s.cymbal = e.cymbal;
            s.partMap = e.partMap;
            style.sections.push_back(std::move(s));
        }
        styles.push_back(std::move(style));
    }
    Trk a, b, c, d;
    // Notes on a and b last until tick 768, the image end, and include pitches 127 and 1. Both a
    // and b start pitch 60 on channel 11 at tick 0. Track d holds one-tick drum note 76 on channel
    // 8 and two notes on channel 12 that meet at 384.
    a.Note(0, 768, 11, 60).Note(100, 668, 11, 127).Note(200, 568, 11, 1);
    b.Note(0, 768, 11, 60).Note(50, 718, 11, 71).Note(300, 468, 3, 64);
    c.Note(0, 768, 10, 36).Note(0, 768, 9, 42);
    d.Note(0, 384, 12, 62).Note(384, 384, 12, 69).Note(383, 1, 8, 76);
    const Bytes held = Image(96, 4, 2, 768, {a, b, c, d});
    // The image ends at 390, but d's last off is at 768, so that track runs past the conductor's
    // end.
    const Bytes shortFill = Image(96, 4, 2, 390, {d});
    // Entries 0, 1, 2, 6, 11 and 14 get images and the rest get the empty default. Cymbal value 1
    // goes on entries 1 and 6, and the minor flag is 1.
    styles.push_back(Style("Held", 1, {{0, held}, {1, held}, {2, shortFill}, {6, held}, {11, held}, {14, held}},
                           {{1, 1}, {6, 1}}));
    return File(styles);
}

class Fuzz {
public:
    // Only references to run and file are kept, so both must outlive the Fuzz.
    Fuzz(uint32_t seed, PortRun& run, const Bytes& file) : random_(seed), run_(run), file_(file) {}

    // Returns a value in 0..n-1 by modulo; n must be positive.
    int Pick(int n) { return static_cast<int>(random_() % static_cast<uint32_t>(n)); }

    AccompState RandomState() {
        AccompState s = AccompState::Defaults();
        // A pitch class 0..11, with bit 0x10 added one time in four.
        s[AccompState::kRoot] = static_cast<uint8_t>(Pick(12) | (Pick(4) == 0 ? 0x10 : 0));
        // Mostly real chord types and sections, now and then one out of range.
        s[AccompState::kType] = static_cast<uint8_t>(Pick(20) == 0 ? 32 + Pick(224) : Pick(32));
        // Sections are usually 0..9 and one time in twenty any byte; styles are 0..5, and one time
        // in twelve any byte.
        s[AccompState::kSection] = static_cast<uint8_t>(Pick(20) == 0 ? Pick(256) : Pick(10));
        s[AccompState::kStyle] = static_cast<uint8_t>(Pick(12) == 0 ? Pick(256) : Pick(6));
        for (int p = 0; p < AccompState::kPartCount; ++p)
            s[AccompState::kFirstPart + p] = static_cast<uint8_t>(Pick(6) == 0 ? 0 : 127);
        s[AccompState::kMaster] = static_cast<uint8_t>(Pick(128));
        for (int p = 0; p < AccompState::kPartCount; ++p)
            s[AccompState::kFirstVolume + p] = static_cast<uint8_t>(Pick(128));
        return s;
    }

    void Run(int operations) {
        // Starts from a 4/4 song at 96 ticks per quarter with one change at tick 0, then applies
        // `operations` steps chosen from 16 weighted cases.
        FakeSong song(96, 4, 4);
        song.Change(0, RandomState());
        run_.players.SetPlaying(true);
        run_.players.StartAt(song, 0, true, false);
        for (int i = 0; i < operations; ++i) {
            switch (Pick(16)) {
                case 0: case 1: case 2: case 3:
                    run_.players.Apply(RandomState(), Pick(8) == 0);
                    break;
                case 4:
                    run_.players.SetChordData(RandomState());
                    break;
                case 5:
                    run_.players.SetPartMute(3 + Pick(10), Pick(2) == 0);
                    break;
                case 6: case 7: case 8: case 9:
                    // Usually 1..120 ticks, but one time in four 1..2000.
                    run_.players.Step(1 + Pick(Pick(4) == 0 ? 2000 : 120));
                    break;
                case 10: case 11:
                    for (int n = Pick(300); n > 0; --n) run_.players.StepSongTicks(1);
                    break;
                case 12: {  // stop, and start again somewhere
                    run_.players.StopNotes();
                    // The new song has 48..216 ticks per quarter in steps of 24 and 2..6 quarter
                    // beats. The loop adds 1 to 6 changes at ticks below 20000, and a repeated
                    // tick keeps the later state.
                    FakeSong again(48 + 24 * Pick(8), 2 + Pick(5), 4);
                    for (int c = Pick(6); c >= 0; --c) again.Change(Pick(20000), RandomState());
                    run_.players.ResetAppliedState();
                    // Restarts at a tick below 20000; the third argument is true nine times in
                    // ten.
                    run_.players.StartAt(again, Pick(20000), Pick(10) != 0, false);
                    break;
                }
                case 13:
                    run_.players.PrepareStyle(Pick(6));
                    break;
                case 14: {  // reload between runs
                    run_.players.StopNotes();
                    run_.players.SetPlaying(false);
                    qk::Message message;
                    // A failed reload is recorded, but the run goes on.
                    EXPECT_TRUE(run_.players.LoadBytes(file_, message)) << message;
                    run_.players.SetPlaying(true);
                    break;
                }
                case 15: {  // a preview section between runs
                    run_.players.SetPlaying(false);
                    // Picks style 1..StyleCount and checks for null, then installs one of its
                    // first 20 sections into slot 0..20 while playback is off.
                    const StyleResRecord* style = run_.players.Data()->Style(1 + Pick(run_.players.StyleCount()));
                    if (style) run_.players.InstallSection(style->sections[static_cast<std::size_t>(Pick(20))].data, Pick(21));
                    run_.players.SetPlaying(true);
                    break;
                }
            }
        }
        // The final stop gives any note still sounding its off before the checks read the
        // balances.
        run_.players.StopNotes();
    }

private:
    std::mt19937 random_;
    PortRun& run_;
    const Bytes& file_;
};

}  // namespace

TEST(StylePlayerProperty, EveryNoteOnGetsItsNoteOffWhateverHappens) {
    // Built-ins are rebuilt with Held added, then played for 12 seeds of 400 operations each, each
    // seed on a fresh PortRun with the file loaded.
    const Bytes builtIn = ReadAll(PortRun::BuiltInStyles());
    qk::Message error;
    const auto builtInData = CStyleData::Read(builtIn, error);
    ASSERT_TRUE(builtInData) << error;
    const Bytes file = TestFile(*builtInData);
    const auto data = CStyleData::Read(file, error);
    ASSERT_TRUE(data) << error;
    // The four built-ins plus Held.
    ASSERT_EQ(data->Count(), 5);
    const std::set<int> drums = DrumNotes(*data);

    long notes = 0;
    for (uint32_t seed = 1; seed <= 12; ++seed) {
        SCOPED_TRACE(seed);
        PortRun run(0);  // sends at once: the captured bytes are what the port let through
        ASSERT_TRUE(run.opened);
        qk::Message message;
        ASSERT_TRUE(run.players.LoadBytes(file, message)) << message;
        Fuzz(seed, run, file).Run(400);

        // What the players sent: every note-on turned off, no stray note-off.
        EXPECT_EQ(run.tee.balance.Hanging(), 0);
        EXPECT_EQ(run.tee.balance.UnmatchedOffs(), 0);
        // What reached the device.
        NoteBalance captured;
        for (const auto& e : run.device->Events()) {
            ASSERT_FALSE(e.bytes.empty());
            // System and meta bytes are skipped. Channel messages must carry exactly the data
            // bytes their status calls for, each below 0x80.
            if (e.bytes[0] >= 0xF0) continue;
            ASSERT_EQ(e.bytes.size(), static_cast<std::size_t>(1 + MidiChannelDataBytes(e.bytes[0])));
            for (std::size_t i = 1; i < e.bytes.size(); ++i) ASSERT_LT(e.bytes[i], 0x80);
            const int kind = e.bytes[0] & 0xF0;
            // Only note-ons and note-offs are balanced.
            if (kind != 0x80 && kind != 0x90) continue;
            captured.Update(e.bytes[0], e.bytes[1], e.bytes[2]);
            const int channel = e.bytes[0] & 0x0F;
            if (kind == 0x90 && e.bytes[2] > 0) {
                ++notes;
                // A drum note-on must be a pitch found in some section of the file, or the crash
                // cymbal 49.
                if (channel == 8 || channel == 9) {
                    EXPECT_TRUE(drums.count(e.bytes[1])) << int(e.bytes[1]);
                }
            }
        }
        EXPECT_EQ(captured.Hanging(), 0);
        EXPECT_EQ(captured.UnmatchedOffs(), 0);
        EXPECT_EQ(run.players.Main().SoundingNotes(), 0);
    }
    // Counted over all 12 seeds.
    EXPECT_GT(notes, 10000);  // the runs did play
}
