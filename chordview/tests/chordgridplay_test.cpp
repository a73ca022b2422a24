// What the grid edits is what the accompaniment plays: a song edited through
// the grid's controller (style, sections, part switch, chords chosen for the
// beats it asks about) is played by the engine's own style players on a
// capture device, and every beat sounds the chord and section the grid shows.
#include <gtest/gtest.h>

#include <map>
#include <optional>
#include <string>
#include <vector>

#include "chordview/core/chordgrid.h"
#include "engine/core/tests/seqtestutil.h"
#include "engine/core/tests/stylefixture.h"
#include "viewframe/core/doccommands.h"
#include "viewframe/tests/docfakes.h"

namespace {

using namespace qk::chordgrid;
using namespace seqtest;

// A one-bar probe style at 96 ticks per quarter. MainA (entry 1): on every
// quarter a bass C (channel index 10), a chord part E and B (Chord1, channel
// index 11) and a closed hi-hat (Drum2, channel index 9). MainB (entry 2): the
// same with an open hi-hat. The chord part's E and B follow the chord type,
// the bass its root.
std::vector<uint8_t> ProbeStyleFile() {
    using stylefix::Trk;
    auto section = [](int hat) {
        Trk drums, bass, chord;
        for (int q = 0; q < 4; ++q) {
            drums.Note(q * 96, 48, 9, hat, 90);
            bass.Note(q * 96, 80, 10, 36, 100);
            chord.Note(q * 96, 80, 11, 64, 100);
            chord.Note(q * 96, 80, 11, 71, 100);
        }
        return stylefix::Image(96, 4, 2, 384, {drums, bass, chord});
    };
    return stylefix::File({stylefix::Style("Probe", 0, {{1, section(42)}, {2, section(46)}})});
}

// The style library the grid reads, answered by the engine's players.
class PlayerStyles : public IStyleLibrary {
public:
    explicit PlayerStyles(CStylePlayers& players) : players_(players) {}
    int StyleCount() const override { return players_.StyleNumber(); }
    std::string StyleName(int style) const override { return Text(players_.StyleName(style)); }
    int SectionCount(int style) const override { return players_.SectionNumber(style); }
    std::string SectionName(int style, int section) const override { return Text(players_.SectionName(style, section)); }
    uint32_t TrackFlags(int style, int section) const override { return players_.StyleTrackFlag(style, section); }
    int Tempo(int style) const override { return players_.Tempo(style); }

private:
    static std::string Text(const char* s) { return s ? s : ""; }
    CStylePlayers& players_;
};

class LastChordRequest : public qk::test::CommitSite {
public:
    using CommitSite::CommitSite;
    void EditChord(const qk::ChordEdit& edit) override { this->edit = edit; }
    std::optional<qk::ChordEdit> edit;
};

// The chord a beat sounds: its root from the bass, its type from the chord
// part's two notes above the root.
struct Heard {
    int root = -1;
    int type = -1;
    int hat = -1;
};

int TypeOfIntervals(int third, int seventh) {
    // E and B of the pattern under the types the song uses.
    if (third == 4 && seventh == 11) return 0;   // M7
    if (third == 4 && seventh == 0) return 1;    // Maj
    if (third == 4 && seventh == 10) return 8;   // 7
    if (third == 3 && seventh == 0) return 21;   // m
    return -1;
}

class ChordGridPlay : public EngineFixture {
protected:
    void SetUp() override {
        UsePorts(1);
        ASSERT_TRUE(engine.UseOwnStylePlayers());
        qk::Message message;
        ASSERT_TRUE(engine.GetStylePlayers().LoadBytes(ProbeStyleFile(), message)) << message;
    }
};

}  // namespace

TEST_F(ChordGridPlay, EveryBeatPlaysTheChordAndSectionTheGridShows) {
    qk::test::FakeEngine docEngine;
    qk::test::FakeSite site;
    qk::CQkDocumentData doc(&docEngine, qk::test::TestEnvironment());
    qk::DocumentCommands commands(doc, site, nullptr);
    CMidiFile& song = *doc.GetSong();
    song.GetMeasures()->SetMeasureCount(4);
    CMeasureWindow window(&song);
    window.LayoutZoomed(1200);
    PlayerStyles styles(engine.GetStylePlayers());
    LastChordRequest poster([&](std::unique_ptr<qk::DocEdit> edit, const qk::DocChangeHint& hint) {
        return commands.CommitEdit(std::move(edit), hint, nullptr);
    });
    ChordGridController grid(&song, &window, styles, &poster);
    grid.SetClientSize(1200, 600);
    auto beat = [&](int measure, int b) {
        for (const GridBeat& g : grid.VisibleBeats())
            if (g.measure == measure && g.beat == b) return g;
        ADD_FAILURE() << "no beat " << measure << ":" << b;
        return GridBeat{};
    };
    auto click = [&](RowKind kind, int index, int x) {
        const GridRow* row = grid.FindRow(kind, index);
        return grid.OnLeftDown({x, row->rect.top + row->rect.Height() / 2});
    };
    auto choose = [&](RowKind kind, int measure, int index) {
        const auto r = click(kind, 0, beat(measure, 0).x + 3);
        ASSERT_TRUE(r.choice.has_value());
        ASSERT_TRUE(grid.ApplyChoice(*r.choice, index));
    };
    // The probe style from the start, MainB from measure 2.
    choose(RowKind::kStyle, 0, 1);
    choose(RowKind::kSection, 2, 2);
    // Chords picked on beats: the grid asks for a beat, the pickers answer.
    struct Pick {
        int measure, beat, root, type;
    };
    const std::vector<Pick> picks = {{0, 0, 0, 1}, {0, 2, 9, 21}, {1, 0, 5, 8},
                                     {2, 1, 7, 0}, {3, 0, 2, 21}, {3, 3, 7, 8}};
    for (const Pick& p : picks) {
        const GridBeat b = beat(p.measure, p.beat);
        click(RowKind::kRoot, 0, b.x + b.width / 2);
        ASSERT_TRUE(poster.edit.has_value());
        ASSERT_EQ(poster.edit->tick, b.tick);
        qk::ChordEdit chosen = *poster.edit;
        chosen.root = static_cast<uint8_t>(p.root);
        chosen.type = static_cast<uint8_t>(p.type);
        commands.WriteChord(chosen);
    }
    // Chord1 switched off from measure 3 beat 2 with a click on its switch.
    const GridBeat off = beat(3, 2);
    EXPECT_TRUE(click(RowKind::kPart, 0, off.x + off.width / 2).repaint);
    // What the grid shows for every beat.
    std::vector<Heard> shown;
    for (const GridBeat& b : grid.VisibleBeats()) {
        if (b.measure >= 4) break;
        Heard h;
        grid.ChordAt(b.tick, h.root, h.type);
        int style = 0, section = 0;
        song.GetChordArray()->GetStyleSectionAt(b.tick, style, section);
        h.hat = section == 2 ? 46 : 42;
        shown.push_back(h);
    }
    ASSERT_EQ(shown.size(), 16u);

    CPlayData* play = engine.CreatePlayData(&song);
    ASSERT_TRUE(engine.Play(play, true, 1));
    RunToEnd();
    engine.Play(play, false, 1);
    const auto events = Device(0).Events();
    std::map<int, Heard> heard;  // by quarter
    for (const auto& e : events) {
        if (e.bytes.size() != 3 || (e.bytes[0] & 0xF0) != 0x90 || e.bytes[2] == 0) continue;
        const int q = static_cast<int>((e.tick - kOffset + 30) / 120);
        const int channel = e.bytes[0] & 15, key = e.bytes[1];
        if (channel == 10) heard[q].root = key % 12;
        if (channel == 9) heard[q].hat = key;
    }
    std::map<int, std::vector<int>> chordKeys;
    for (const auto& e : events)
        if (e.bytes.size() == 3 && e.bytes[0] == 0x9B && e.bytes[2] > 0)
            chordKeys[static_cast<int>((e.tick - kOffset + 30) / 120)].push_back(e.bytes[1]);
    for (int q = 0; q < 16; ++q) {
        const Heard& want = shown[static_cast<size_t>(q)];
        EXPECT_EQ(heard[q].root, want.root % 12) << "quarter " << q;
        EXPECT_EQ(heard[q].hat, want.hat) << "quarter " << q;
        const auto& keys = chordKeys[q];
        if (q >= 14) {
            EXPECT_TRUE(keys.empty()) << "quarter " << q << ": Chord1 is off";
            continue;
        }
        ASSERT_EQ(keys.size(), 2u) << "quarter " << q;
        const int root = heard[q].root;
        const int a = ((keys[0] - root) % 12 + 12) % 12, b = ((keys[1] - root) % 12 + 12) % 12;
        const int low = std::min(a, b), high = std::max(a, b);
        // The pattern's B lands on the root for Maj and m: the third is the other note.
        const int type = low == 0 ? TypeOfIntervals(high, 0) : TypeOfIntervals(low, high);
        EXPECT_EQ(type, want.type) << "quarter " << q;
    }
    engine.ReleasePlayData(play);
}
