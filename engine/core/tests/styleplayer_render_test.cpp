// Our built-in styles played through a real output port onto a capture device.
#include "engine/core/styleplayer.h"

#include "engine/core/chordtables.h"
#include "engine/core/tests/stylefixture.h"
#include "engine/core/tests/styleports.h"
#include "platform/midi/midisynth.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <random>
#include <set>
#include <tuple>

using namespace stylefix;

namespace {

struct SectionNotes {
    int ticksPerQuarter = 0;
    int64_t length = 0;                              // the longest track
    std::set<int> channels;                          // channels with note-ons
    std::vector<std::tuple<int64_t, int, int, int>> ons;  // (tick, status, pitch, velocity)
};

SectionNotes ReadSection(const StyleSectionEntry& entry) {
    SectionNotes out;
    StyleSectionImage image;
    if (!ParseStyleSectionImage(entry.data, image)) return out;
    out.ticksPerQuarter = image.ticksPerQuarter;
    for (std::size_t t = 1; t < image.tracks.size(); ++t) {
        const uint8_t* p = image.tracks[t].data();
        const uint8_t* end = p + image.tracks[t].size();
        uint8_t running = 0;
        int64_t tick = 0;
        MidiEvent e;
        while (p < end && MidiReadEvent(p, end, running, e)) {
            tick += e.delta;
            if (e.IsEndOfTrack()) break;
            if (!e.IsNoteOn()) continue;
            out.channels.insert(e.Channel());
            out.ons.emplace_back(tick, e.status, e.data1, e.data2);
        }
        out.length = std::max(out.length, tick);
    }
    return out;
}

std::shared_ptr<const CStyleData> BuiltIn() {
    qk::Message error;
    auto data = CStyleData::ReadFile(PortRun::BuiltInStyles(), error);
    EXPECT_TRUE(data) << error;
    return data;
}

// Captured note-ons with their stream tick.
std::vector<std::tuple<int64_t, int, int, int>> CapturedOns(const std::vector<qk::midi::CapturedEvent>& events) {
    std::vector<std::tuple<int64_t, int, int, int>> out;
    for (const auto& e : events)
        if (e.bytes.size() == 3 && (e.bytes[0] & 0xF0) == 0x90 && e.bytes[2] > 0)
            out.emplace_back(e.tick, e.bytes[0], e.bytes[1], e.bytes[2]);
    return out;
}

}  // namespace

// On C "M7" (and on C "m" for minor sections) the patterns sound exactly as
// written: every note of every track, at its tick, loop after loop. The minor
// sections of the style with the minor flag sound through the secondary player
// while the main player keeps time silently.
TEST(BuiltInStyles, EverySectionSoundsAsWrittenOnItsOwnChord) {
    const auto data = BuiltIn();
    ASSERT_TRUE(data);
    ASSERT_EQ(data->Count(), 4);
    int minorSections = 0;
    for (int style = 1; style <= data->Count(); ++style) {
        const StyleResRecord& rec = *data->Style(style);
        for (int entry = 0; entry < 20; ++entry) {
            const bool minor = entry >= 10;
            if (minor && rec.minorFlag != 1) continue;
            SCOPED_TRACE(rec.name + " " + rec.sections[static_cast<std::size_t>(entry)].name);
            const SectionNotes expected = ReadSection(rec.sections[static_cast<std::size_t>(entry)]);
            ASSERT_GT(expected.ticksPerQuarter, 0);
            EXPECT_TRUE(expected.channels.count(9)) << "drums";
            EXPECT_TRUE(expected.channels.count(10)) << "bass";
            minorSections += minor;

            PortRun run(expected.ticksPerQuarter);
            ASSERT_TRUE(run.streaming);
            qk::Message message;
            ASSERT_TRUE(run.players.Load(PortRun::BuiltInStyles(), message)) << message;
            FakeSong song(expected.ticksPerQuarter, rec.beatsPerBar, rec.beatUnit);
            song.Change(0, State(0, minor ? 21 : 0, entry % 10, style));
            run.players.SetPlaying(true);
            run.players.StartAt(song, 0, true, false);
            EXPECT_EQ(run.players.SoundingPlayer(), minor ? 1 : 0);
            const int32_t length = (minor ? *run.players.Secondary() : run.players.Main()).SectionLength();
            ASSERT_GT(length, 0);
            for (int32_t x = 0; x < 2 * length; ++x) run.StepTick();
            run.Finish();

            // The port plays what is queued at tick t at stream tick t + 1.
            std::vector<std::tuple<int64_t, int, int, int>> want;
            for (int loop = 0; loop < 2; ++loop)
                for (const auto& [tick, status, pitch, velocity] : expected.ons)
                    if (tick < length) want.emplace_back(tick + loop * length + 1, status, pitch, velocity);
            auto got = CapturedOns(run.device->Events());
            std::sort(want.begin(), want.end());
            std::sort(got.begin(), got.end());
            EXPECT_EQ(got, want);
            EXPECT_EQ(run.tee.balance.Hanging(), 0);
            EXPECT_EQ(run.tee.balance.UnmatchedOffs(), 0);
            EXPECT_TRUE(run.messages.empty());
        }
    }
    EXPECT_EQ(minorSections, 40);  // every style has its minor sections
}

// Each style through a progression: every section in turn for one whole loop,
// a new chord every bar. Every part a section holds sounds in it, drums keep
// their notes, pitched notes follow the chord, and nothing hangs at the end.
TEST(BuiltInStyles, EveryPartSoundsInEverySectionThroughAChordProgression) {
    const auto data = BuiltIn();
    ASSERT_TRUE(data);
    std::mt19937 random(2024);
    for (int style = 1; style <= data->Count(); ++style) {
        const StyleResRecord& rec = *data->Style(style);
        for (int minor = 0; minor < (rec.minorFlag == 1 ? 2 : 1); ++minor) {
            SCOPED_TRACE(rec.name + (minor ? " minor" : " major"));
            // What every section holds, and every drum note of the style.
            std::set<std::pair<int, int>> drums;
            std::vector<SectionNotes> notes;
            for (int entry = 0; entry < 10; ++entry) {
                notes.push_back(ReadSection(rec.sections[static_cast<std::size_t>(entry + 10 * minor)]));
                for (const auto& [tick, status, pitch, velocity] : notes.back().ons)
                    if ((status & 0x0F) == 8 || (status & 0x0F) == 9) drums.insert({status, pitch});
            }
            const int tpq = notes[1].ticksPerQuarter;
            const int32_t bar = tpq * 4 * rec.beatsPerBar / rec.beatUnit;

            PortRun run(tpq);
            qk::Message message;
            ASSERT_TRUE(run.players.Load(PortRun::BuiltInStyles(), message)) << message;
            FakeSong song(tpq, rec.beatsPerBar, rec.beatUnit);
            // Section spans: each section for its whole length, in bars.
            struct Span {
                int entry;
                int32_t from, to;
            };
            std::vector<Span> spans;
            int32_t at = 0;
            for (int entry = 0; entry < 10; ++entry) {
                const int64_t length = notes[static_cast<std::size_t>(entry)].length;
                int32_t bars = static_cast<int32_t>(length / bar) + (length % bar >= tpq / 4 ? 1 : 0);
                bars = std::max(bars, 1);
                for (int32_t b = 0; b < bars; ++b) {
                    const int root = static_cast<int>(random() % 12);
                    const int type = minor ? 21 + static_cast<int>(random() % 11) : static_cast<int>(random() % 21);
                    song.Change(at + b * bar, State(root, type, entry, style));
                }
                spans.push_back({entry, at, at + bars * bar});
                at += bars * bar;
            }
            run.players.SetPlaying(true);
            run.players.StartAt(song, 0, true, false);
            const auto& changes = song.Changes();
            for (int32_t x = 0; x < at; ++x) {
                auto it = changes.find(x);
                if (it != changes.end() && x > 0) run.players.Apply(it->second);
                run.StepTick();
            }
            run.Finish();

            const auto events = run.device->Events();
            for (const Span& span : spans) {
                std::set<int> heard;
                for (const auto& [tick, status, pitch, velocity] : CapturedOns(events))
                    if (tick - 1 >= span.from && tick - 1 < span.to) heard.insert(status & 0x0F);
                EXPECT_EQ(heard, notes[static_cast<std::size_t>(span.entry)].channels)
                    << rec.sections[static_cast<std::size_t>(span.entry)].name;
            }
            for (const auto& e : events) {
                ASSERT_FALSE(e.bytes.empty());
                for (std::size_t i = 1; i < e.bytes.size() && e.bytes[0] < 0xF0; ++i) ASSERT_LT(e.bytes[i], 0x80);
                if (e.bytes.size() == 3 && (e.bytes[0] == 0x98 || e.bytes[0] == 0x99) && e.bytes[2] > 0) {
                    EXPECT_TRUE(drums.count({e.bytes[0], e.bytes[1]}) || e.bytes[1] == 49)
                        << "drum note " << int(e.bytes[1]) << " moved";
                }
            }
            EXPECT_EQ(run.tee.balance.Hanging(), 0);
            EXPECT_EQ(run.tee.balance.UnmatchedOffs(), 0);
            NoteBalance captured;
            for (const auto& e : events)
                if (e.bytes.size() == 3) captured.Update(e.bytes[0], e.bytes[1], e.bytes[2]);
            EXPECT_EQ(captured.Hanging(), 0);
        }
    }
}

// The rendering tests hear the soundfont that the package list installs,
// whatever other soundfonts the machine has, so they give the same result
// everywhere.
TEST(BuiltInStyles, TheTestsPlayThroughThePinnedSoundfont) {
    const char* pinned = std::getenv("QK_SOUNDFONT");
    ASSERT_NE(pinned, nullptr) << "the test run names its soundfont";
    EXPECT_EQ(std::filesystem::path(pinned).filename(), "FluidR3_GM.sf2");
    EXPECT_EQ(qk::midi::FindSoundFont(), pinned) << "the named soundfont is installed and chosen";
}

// What the default output makes of each built-in style: after every section's
// start the synthesizer's channel 10 plays a drum kit (bank 128), never a
// melodic instrument, and the bass channel a melodic one.
TEST(BuiltInStyles, DrumsSoundAsDrumsOnTheBuiltInSynthesizer) {
    if (qk::midi::FindSoundFont().empty()) GTEST_SKIP() << "no General MIDI soundfont installed";
    qk::midi::SynthOptions options;
    options.realTime = false;
    std::string error;
    auto synth = qk::midi::SynthDevice::Create(options, &error);
    ASSERT_TRUE(synth) << error;
    const auto data = BuiltIn();
    ASSERT_TRUE(data);
    for (int style = 1; style <= data->Count(); ++style) {
        const StyleResRecord& rec = *data->Style(style);
        for (int entry = 0; entry < 20; ++entry) {
            const bool minor = entry >= 10;
            if (minor && rec.minorFlag != 1) continue;
            SCOPED_TRACE(rec.name + " " + rec.sections[static_cast<std::size_t>(entry)].name);
            const SectionNotes notes = ReadSection(rec.sections[static_cast<std::size_t>(entry)]);
            const int tpq = notes.ticksPerQuarter;
            ASSERT_GT(tpq, 0);
            PortRun run(tpq);
            qk::Message message;
            ASSERT_TRUE(run.players.Load(PortRun::BuiltInStyles(), message)) << message;
            FakeSong song(tpq, rec.beatsPerBar, rec.beatUnit);
            song.Change(0, State(0, minor ? 21 : 0, entry % 10, style));
            run.players.SetPlaying(true);
            run.players.StartAt(song, 0, true, false);
            for (int32_t x = 0; x < tpq * rec.beatsPerBar; ++x) run.StepTick();
            run.Finish();

            static const uint8_t kReset[] = {0xFF};
            qk::midi::OutMessage reset;
            reset.bytes = kReset;
            reset.length = 1;
            synth->Message(reset);
            int bankSelects = 0;
            for (const auto& e : run.device->Events()) {
                if (e.bytes.empty() || e.bytes[0] == 0xFF) continue;  // tempo changes are the stream's
                bankSelects += e.bytes.size() == 3 && e.bytes[0] == 0xB9 && e.bytes[1] == 0;
                qk::midi::OutMessage m;
                m.bytes = e.bytes.data();
                m.length = e.bytes.size();
                synth->Message(m);
            }
            int bank = -1, program = -1;
            ASSERT_TRUE(synth->ChannelProgram(9, bank, program));
            EXPECT_EQ(bank, 128) << "program " << program << ", " << bankSelects << " bank selects on channel 10";
            ASSERT_TRUE(synth->ChannelProgram(10, bank, program));
            EXPECT_NE(bank, 128) << "the bass plays drums";
            // Our styles leave the drum channel's bank alone (an XG device would
            // take bank 0 there for a melodic one).
            EXPECT_EQ(bankSelects, 0);
        }
    }
}

namespace {

// One section of a built-in style played under a chord per bar; the captured
// note-ons of each bar by channel.
struct BarNotes {
    std::vector<int> bass;    // pitches in order of onset
    std::set<int> chordPcs;   // pitch classes of the chord parts
};

std::vector<BarNotes> PlayUnderChords(const StyleResRecord& rec, int style, int entry, bool minor,
                                      const std::vector<std::pair<int, int>>& chords) {
    const SectionNotes notes = ReadSection(rec.sections[static_cast<std::size_t>(entry)]);
    const int tpq = notes.ticksPerQuarter;
    const int32_t bar = tpq * 4 * rec.beatsPerBar / rec.beatUnit;
    PortRun run(tpq);
    qk::Message message;
    EXPECT_TRUE(run.players.Load(PortRun::BuiltInStyles(), message)) << message;
    FakeSong song(tpq, rec.beatsPerBar, rec.beatUnit);
    for (std::size_t b = 0; b < chords.size(); ++b)
        song.Change(static_cast<int32_t>(b) * bar, State(chords[b].first, chords[b].second, entry % 10, style));
    run.players.SetPlaying(true);
    run.players.StartAt(song, 0, true, false);
    const auto& changes = song.Changes();
    const int32_t end = static_cast<int32_t>(chords.size()) * bar;
    for (int32_t x = 0; x < end; ++x) {
        auto it = changes.find(x);
        if (it != changes.end() && x > 0) run.players.Apply(it->second);
        run.StepTick();
    }
    run.Finish();
    (void)minor;
    std::vector<BarNotes> out(chords.size());
    std::vector<std::pair<int64_t, int>> bassOns;
    for (const auto& [tick, status, pitch, velocity] : CapturedOns(run.device->Events())) {
        const int64_t at = tick - 1;
        if (at < 0 || at >= end) continue;
        BarNotes& b = out[static_cast<std::size_t>(at / bar)];
        const int ch = status & 0x0F;
        if (ch == 10) bassOns.emplace_back(at, pitch);
        if (ch >= 11) b.chordPcs.insert(pitch % 12);
    }
    std::sort(bassOns.begin(), bassOns.end());
    for (const auto& [at, pitch] : bassOns) out[static_cast<std::size_t>(at / bar)].bass.push_back(pitch);
    return out;
}

}  // namespace

// Main and fill sections under a new chord every bar: the bass starts each
// chord on its root, and the chord parts sound the chord's third.
TEST(BuiltInStyles, BassPlaysTheRootAndChordsTheThirdOfEveryChord) {
    const auto data = BuiltIn();
    ASSERT_TRUE(data);
    std::mt19937 random(7);
    for (int style = 1; style <= data->Count(); ++style) {
        const StyleResRecord& rec = *data->Style(style);
        for (int minor = 0; minor < (rec.minorFlag == 1 ? 2 : 1); ++minor) {
            for (int entry : {1, 2, 3, 6, 7, 8}) {
                const int e = entry + 10 * minor;
                SCOPED_TRACE(rec.name + " " + rec.sections[static_cast<std::size_t>(e)].name);
                std::vector<std::pair<int, int>> chords;
                for (int b = 0; b < 6; ++b) chords.emplace_back(static_cast<int>(random() % 12), minor ? 21 : 1);
                const auto bars = PlayUnderChords(rec, style, e, minor != 0, chords);
                for (std::size_t b = 0; b < bars.size(); ++b) {
                    const int root = chords[b].first;
                    const int third = (root + (minor ? 3 : 4)) % 12;
                    SCOPED_TRACE("bar " + std::to_string(b) + " root " + std::to_string(root));
                    ASSERT_FALSE(bars[b].bass.empty());
                    EXPECT_EQ(bars[b].bass.front() % 12, root);
                    if (!bars[b].chordPcs.empty()) {
                        EXPECT_TRUE(bars[b].chordPcs.count(third));
                    }
                }
            }
        }
    }
}

// A minor song starts and ends in minor: the tonic bars of every style's
// intros and endings (first bar of an intro, last bar of an ending) sound the
// minor third of the song's chord and not the major one.
TEST(BuiltInStyles, AMinorSongsIntrosAndEndingsSoundTheMinorThird) {
    const auto data = BuiltIn();
    ASSERT_TRUE(data);
    for (int style = 1; style <= data->Count(); ++style) {
        const StyleResRecord& rec = *data->Style(style);
        ASSERT_EQ(rec.minorFlag, 1) << rec.name;
        for (int entry : {10, 14, 15, 19}) {  // IntroAm, EndingAm, IntroBm, EndingBm
            SCOPED_TRACE(rec.name + " " + rec.sections[static_cast<std::size_t>(entry)].name);
            const SectionNotes notes = ReadSection(rec.sections[static_cast<std::size_t>(entry)]);
            const int32_t bar = notes.ticksPerQuarter * 4 * rec.beatsPerBar / rec.beatUnit;
            const int bars = static_cast<int>((notes.length + bar / 2) / bar);
            ASSERT_GT(bars, 0);
            const int root = 2;  // D minor
            const auto played = PlayUnderChords(rec, style, entry, true,
                                                std::vector<std::pair<int, int>>(static_cast<std::size_t>(bars), {root, 21}));
            const bool intro = entry == 10 || entry == 15;
            const BarNotes& tonic = played[intro ? 0 : static_cast<std::size_t>(bars - 1)];
            ASSERT_FALSE(tonic.chordPcs.empty());
            EXPECT_TRUE(tonic.chordPcs.count((root + 3) % 12));
            EXPECT_FALSE(tonic.chordPcs.count((root + 4) % 12));
        }
    }
}
