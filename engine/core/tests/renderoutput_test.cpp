// The MIDI file a song with accompaniment renders to stays the same, byte for
// byte, for every section of every built-in style: each file's length and
// 64-bit FNV-1a hash are pinned. A change to the style players, the sequencer
// or the writer that moves a single byte fails here; when a change of output
// is meant, the new values are printed beside the old ones. (The values
// follow the built-in style library: a change to its patterns changes them.)
#include "engine/core/tests/seqtestutil.h"

#include <algorithm>
#include <cinttypes>
#include <cstdio>
#include <ostream>
#include <string>
#include <string_view>
#include <vector>

using namespace seqtest;

namespace {

uint64_t Fnv1a(const std::vector<uint8_t>& bytes) {
    uint64_t h = 14695981039346656037ull;
    for (uint8_t b : bytes) {
        h ^= b;
        h *= 1099511628211ull;
    }
    return h;
}

// The file has the length and the hash it always had.
void ExpectPinned(const std::vector<uint8_t>& bytes, size_t size, uint64_t hash) {
    const uint64_t now = Fnv1a(bytes);
    char text[96];
    std::snprintf(text, sizeof text, "%zu bytes, hash 0x%016" PRIx64, bytes.size(), now);
    EXPECT_EQ(bytes.size(), size) << "now " << text;
    EXPECT_EQ(now, hash) << "now " << text;
}

struct Case {
    int style;
    int ticksPerQuarter;
    bool repeat;      // measures 2-4 play twice (the players start again mid-song)
    size_t size;      // the file's length
    uint64_t hash;    // its FNV-1a hash
};

void PrintTo(const Case& c, std::ostream* os) {
    *os << "style " << c.style << " at " << c.ticksPerQuarter << (c.repeat ? " with a repeat" : "");
}

// Every major section of the style in turn, three measures each, then two
// measures of the next style. A chord every two beats, some off the beat, the
// roots around the circle of fifths and all 32 chord types (the minor ones
// bring in the minor sections where a style has them). Part C2 goes off in
// measure 4 and on again in measure 6, part D1's volume drops in measure 5 and
// the master volume in measure 7. A melody with lyrics (verses of
// several lines, punctuation, hyphens) on track 1.
std::unique_ptr<CMidiFile> EverySectionSong(const Case& c, int sections, int styles) {
    const int q = c.ticksPerQuarter;
    const int measureCount = 3 * sections + 2;
    auto song = std::make_unique<CMidiFile>();
    song->SetTicksPerQuarter(static_cast<uint16_t>(q));
    CMeasurePtrArray& measures = *song->GetMeasures();
    measures.SetMeasureCount(static_cast<uint32_t>(measureCount));
    const int32_t end = measures.GetMeasureStartTick(measureCount);
    std::string lyric;
    for (int32_t t = 0, i = 0; t < end; t += q, ++i) {
        AddNote(*song, 1, t, 60 + (i * 5) % 17, static_cast<uint32_t>(q - 7), 70 + i % 50);
        static const char* const kSyllables[] = {"Hel-", "lo ", "world, ", "sec-", "ond  ", "line. ", "a", "b "};
        lyric += kSyllables[i % 8];
        if (i % 11 == 10) lyric += "\r\n";
    }
    song->SetLyric(1, lyric);
    CChordPtrArray& chords = *song->GetChordArray();
    chords.SetValueAt(AccompState::kStyle, 0, static_cast<uint8_t>(c.style));
    for (int s = 0; s < sections; ++s)
        chords.SetValueAt(AccompState::kSection, measures.GetMeasureStartTick(3 * s), static_cast<uint8_t>(s));
    chords.SetValueAt(AccompState::kStyle, measures.GetMeasureStartTick(3 * sections),
                      static_cast<uint8_t>(c.style % styles + 1));
    for (int k = 0; 2 * k * q < end; ++k) {
        const int32_t tick = 2 * k * q + (k % 7 == 5 ? q / 3 : 0);
        chords.SetValueAt(AccompState::kRoot, tick, static_cast<uint8_t>((k * 7) % 12));
        chords.SetValueAt(AccompState::kType, tick, static_cast<uint8_t>((k * 11) % 32));
    }
    chords.SetValueAt(AccompState::kFirstPart + 1, measures.GetMeasureStartTick(4), 0);
    chords.SetValueAt(AccompState::kFirstPart + 1, measures.GetMeasureStartTick(6) + q, 1);
    chords.SetValueAt(AccompState::kFirstVolume + 5, measures.GetMeasureStartTick(5), 80);
    chords.SetValueAt(AccompState::kMaster, measures.GetMeasureStartTick(7), 100);
    if (c.repeat) {
        AddMark(*song, 2, 3);
        AddMark(*song, 5, 4);
    }
    return song;
}

constexpr int kBuiltInStyles = 4;

// Every built-in style, at the styles' own kind of resolution and at others
// (with a repeat, so that the players are placed again after a jump).
constexpr Case kPinned[] = {Case{1, 120, false, 21874, 0xcc65c4274d933db9},
                            Case{2, 120, false, 16921, 0x913f5a43d6235fc6},
                            Case{3, 120, false, 16514, 0x4cb74cde297124ce},
                            Case{4, 120, false, 20095, 0x31bfa9ec5f4af3c8},
                            Case{1, 480, true, 24570, 0x60c11a45e59baba9},
                            Case{2, 96, true, 18392, 0x7c6057742d588916},
                            Case{3, 192, true, 18424, 0xe6f69421c2c6c282},
                            Case{4, 384, true, 22201, 0xa2a478b15b1988d8}};

std::string CaseName(const ::testing::TestParamInfo<Case>& info) {
    return "Style" + std::to_string(info.param.style) + "At" + std::to_string(info.param.ticksPerQuarter) +
           (info.param.repeat ? "WithRepeat" : "");
}

TEST(RenderOutputCases, EveryBuiltInStyleHasItsCases) {
    CStylePlayers players;
    qk::Message message;
    ASSERT_TRUE(players.Load(BuiltInStyles(), message)) << message;
    EXPECT_EQ(players.StyleCount(), kBuiltInStyles) << "a style was added or removed: give it its cases below";
}

class RenderOutput : public ::testing::TestWithParam<Case> {};

TEST_P(RenderOutput, TheFileIsTheOneThisStyleAlwaysGave) {
    const Case& c = GetParam();
    CPlayEngine engine;
    ASSERT_TRUE(engine.UseOwnStylePlayers());
    qk::Message message;
    ASSERT_TRUE(engine.GetStylePlayers().Load(BuiltInStyles(), message)) << message;
    const int styles = engine.GetStylePlayers().StyleCount();
    ASSERT_GE(styles, c.style);
    const int sections = engine.GetStylePlayers().SectionNumber(c.style);
    ASSERT_GT(sections, 0);
    auto song = EverySectionSong(c, sections, styles);
    const std::vector<uint8_t> bytes = RenderToBytes(engine, *song, false, "golden");
    // The lyrics went in (the pinned file covers them too).
    const std::string_view text(reinterpret_cast<const char*>(bytes.data()), bytes.size());
    EXPECT_NE(text.find("world"), std::string_view::npos);
    ExpectPinned(bytes, c.size, c.hash);
}

INSTANTIATE_TEST_SUITE_P(BuiltInStyles, RenderOutput,
                         ::testing::ValuesIn(kPinned), CaseName);

// A render depends on the song and the style library alone. On one engine
// the same song renders to the same file again and again, also after another
// song was rendered and after songs were played (stopped in the second style,
// or played to the end), with the song's own play data or a
// new one; and a playback after a render, or after a playback that was
// stopped, sounds as the first playback on a fresh engine did.
class RenderAgain : public EngineFixture, public ::testing::WithParamInterface<Case> {
protected:
    void SetUp() override {
        UsePorts(1);
        ASSERT_TRUE(engine.UseOwnStylePlayers());
        qk::Message message;
        ASSERT_TRUE(engine.GetStylePlayers().Load(BuiltInStyles(), message)) << message;
    }
    std::unique_ptr<CMidiFile> SongOf(const Case& c) {
        return EverySectionSong(c, Sections(c), engine.GetStylePlayers().StyleCount());
    }
    int Sections(const Case& c) { return engine.GetStylePlayers().SectionNumber(c.style); }
    // The song tick at which EverySectionSong turns to its second style.
    int32_t SecondStyleTick(const CMidiFile& song, const Case& c) {
        return song.GetMeasures()->GetMeasureStartTick(3 * Sections(c));
    }
    // The queue tick a little over two beats into the second style (after the
    // three measures that the repeat plays again).
    int64_t InSecondStyle(const CMidiFile& song, const Case& c) {
        const int32_t measure = 4 * c.ticksPerQuarter;
        return SecondStyleTick(song, c) + (c.repeat ? 3 * measure : 0) + c.ticksPerQuarter * 5 / 2;
    }
    // Plays a play data from the song's start, to its end or until queue tick
    // `stopAt` (then stopped there), and returns what the port received.
    std::vector<CapturedEvent> Play(CPlayData* play, int64_t stopAt = -1) {
        Device(0).Clear();
        {
            std::lock_guard lock(notifier.mx);
            notifier.ended.clear();
        }
        PlayCurrentInfo origin;
        EXPECT_TRUE(engine.SetCurrentInfo(play, &origin));
        EXPECT_TRUE(engine.Play(play, true, 1));
        if (stopAt >= 0) AdvanceToQueue(stopAt);
        else RunToEnd();
        EXPECT_EQ(notifier.EndedCount(), stopAt >= 0 ? 0u : 1u);
        engine.Play(play, false, 1);
        return Device(0).Take();
    }
    std::vector<CapturedEvent> Play(CMidiFile& song, int64_t stopAt = -1) {
        CPlayData* play = engine.CreatePlayData(&song);
        std::vector<CapturedEvent> events = Play(play, stopAt);
        engine.ReleasePlayData(play);
        return events;
    }
};

// The same messages at the same ticks; the first difference is shown.
void ExpectSameMessages(const std::vector<CapturedEvent>& now, const std::vector<CapturedEvent>& before) {
    const size_t n = std::min(now.size(), before.size());
    for (size_t i = 0; i < n; ++i) {
        if (now[i] == before[i]) continue;
        ADD_FAILURE() << "message " << i << ": " << Describe(now[i], 0) << ", was " << Describe(before[i], 0);
        return;
    }
    EXPECT_EQ(now.size(), before.size());
}

TEST_P(RenderAgain, TheSameSongRendersToTheSameFileWhateverRanBefore) {
    const Case& c = GetParam();
    auto song = SongOf(c);
    // Another song: the next style, at another resolution, without or with a repeat.
    const Case other{c.style % kBuiltInStyles + 1, c.ticksPerQuarter == 120 ? 192 : 120, !c.repeat, 0, 0};
    auto otherSong = SongOf(other);
    // The song's own play data, kept as a document keeps it.
    CPlayData* play = engine.CreatePlayData(song.get());

    SCOPED_TRACE("first render");
    ExpectPinned(RenderPlayToBytes(engine, play, "again"), c.size, c.hash);
    {
        SCOPED_TRACE("rendered again");
        ExpectPinned(RenderPlayToBytes(engine, play, "again"), c.size, c.hash);
        ExpectPinned(RenderToBytes(engine, *song, false, "again"), c.size, c.hash);
    }
    {
        SCOPED_TRACE("after another song was rendered");
        RenderToBytes(engine, *otherSong, false, "other");
        ExpectPinned(RenderPlayToBytes(engine, play, "again"), c.size, c.hash);
    }
    {
        SCOPED_TRACE("after a playback stopped in the second style");
        Play(play, InSecondStyle(*song, c));
        ASSERT_GT(play->GetPosition().tick, SecondStyleTick(*song, c));
        ASSERT_EQ(engine.GetStylePlayers().Main().Style(), c.style % kBuiltInStyles + 1);
        ExpectPinned(RenderPlayToBytes(engine, play, "again"), c.size, c.hash);
        ExpectPinned(RenderToBytes(engine, *song, false, "again"), c.size, c.hash);
    }
    {
        SCOPED_TRACE("after another song was played to its end");
        Play(*otherSong);
        ExpectPinned(RenderPlayToBytes(engine, play, "again"), c.size, c.hash);
    }
    {
        SCOPED_TRACE("after a section was heard on its own and a chord chosen by hand");
        CStylePlayers& players = engine.GetStylePlayers();
        engine.Locked([&] {
            const StyleResRecord* rec = players.Data()->Style(other.style);
            ASSERT_NE(rec, nullptr);
            ASSERT_TRUE(players.SendSection(rec->Section(1)->data, 2));
            AccompState state = AccompState::Defaults();
            state[AccompState::kRoot] = 9;
            state[AccompState::kType] = 3;
            state[AccompState::kSection] = 2;
            players.SetChordData(state);
            players.SetPartMute(qk::accomp::kFirstMuteNumber + 2, true);
            players.SetPartMute(qk::accomp::kFirstMuteNumber + 2, false);
        });
        ExpectPinned(RenderPlayToBytes(engine, play, "again"), c.size, c.hash);
    }
    {
        SCOPED_TRACE("stepping tick by tick, after all that");
        ExpectPinned(RenderToBytes(engine, *song, true, "again"), c.size, c.hash);
    }
    engine.ReleasePlayData(play);
}

TEST_P(RenderAgain, APlaybackAfterARenderSoundsAsTheFirstPlayback) {
    const Case& c = GetParam();
    auto song = SongOf(c);
    CPlayData* play = engine.CreatePlayData(song.get());
    const std::vector<CapturedEvent> first = Play(play);
    ASSERT_FALSE(first.empty());
    EXPECT_TRUE(NotesPaired(first));
    ExpectPinned(RenderPlayToBytes(engine, play, "again"), c.size, c.hash);
    {
        SCOPED_TRACE("after a render");
        ExpectSameMessages(Play(play), first);
    }
    {
        SCOPED_TRACE("after a playback stopped in the second style");
        Play(play, InSecondStyle(*song, c));
        ExpectSameMessages(Play(play), first);
    }
    {
        SCOPED_TRACE("with a play data of its own, after another song was played");
        const Case other{c.style % kBuiltInStyles + 1, 120, !c.repeat, 0, 0};
        auto otherSong = SongOf(other);
        Play(*otherSong, InSecondStyle(*otherSong, other));
        ExpectSameMessages(Play(*song), first);
    }
    engine.ReleasePlayData(play);
}

INSTANTIATE_TEST_SUITE_P(BuiltInStyles, RenderAgain,
                         ::testing::ValuesIn(kPinned), CaseName);

// Twelve tracks of overlapping notes of many lengths, no accompaniment: on
// some tracks more notes sound at once than a track holds (the rest are
// dropped), notes end in another order than they started, two tracks share a
// channel, a repeat jumps back while notes sound and the last notes outlast
// the song.
TEST(RenderOutputTracks, ManyOverlappingTracksGiveTheFileTheyAlwaysGave) {
    constexpr int q = 120;
    auto song = MakeSong(12);
    song->SetTrackCount(13);
    const int32_t end = song->GetMeasures()->GetMeasureStartTick(12);
    for (int t = 1; t <= 12; ++t) {
        song->SetTrackByte(t, static_cast<uint8_t>(t == 12 ? 3 : t - 1));
        const int step = q / 4 * (1 + t % 4);
        for (int32_t tick = t % 3, i = 0; tick < end; tick += step, ++i) {
            const int length = t % 5 == 0 ? q * (14 + i % 9) : step * (1 + (i * 7 + t) % 6) - i % 3;
            AddNote(*song, t, tick, 36 + (i * 5 + t * 3) % 60, static_cast<uint32_t>(length), 40 + (i + t) % 80);
        }
    }
    song->GetTempoList()->SetTempo(5 * 4 * q, 90);
    AddMark(*song, 3, 3);
    AddMark(*song, 6, 4);
    CPlayEngine engine;
    engine.SetAccompaniment(nullptr);
    const std::vector<uint8_t> bytes = RenderToBytes(engine, *song, false, "tracks");
    ExpectPinned(bytes, 11848, 0x55538fdc32a7efbc);
}

}  // namespace
