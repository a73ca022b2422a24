// The style library that the build places in the application folder.
#include "engine/core/stylefile.h"

#include "model/midibytes.h"
#include "stylebuilder/stylesource.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <set>
#include <string>

namespace {

namespace fmt = qk::stylefmt;

// Per-track results of one Summarise pass. Length is the sum of all deltas in ticks. Lowest and
// highest start at 127 and 0, so the first pitched note sets both. They mean something only when
// pitchClasses is non-empty, which is why the range check tests that first.
struct TrackSummary {
    int64_t length = 0;
    std::set<int> noteChannels;
    std::set<int> pitchClasses;  // of notes outside the drum channels
    int lowest = 127, highest = 0;
    int programs = 0;
    int unbalanced = 0;          // note-ons without their note-off
    bool noteZero = false;
    bool parsed = true;
};

// Reads events with running status carried from one event to the next. It stops at the
// end-of-track meta, or at the first event MidiReadEvent rejects, which clears parsed. Sounding
// notes are counted per (channel, key), so two overlapping note-ons on one key each need their own
// note-off.
TrackSummary Summarise(std::span<const uint8_t> track) {
    TrackSummary s;
    const uint8_t* p = track.data();
    const uint8_t* end = p + track.size();
    uint8_t running = 0;
    std::map<std::pair<int, int>, int> sounding;
    while (p < end) {
        MidiEvent e;
        if (!MidiReadEvent(p, end, running, e)) {
            s.parsed = false;
            break;
        }
        s.length += e.delta;
        if (e.IsNoteOn()) {
            s.noteChannels.insert(e.Channel());
            // Notes on channels 8 and 9 still count in noteChannels, but they stay out of the
            // pitch classes and the range.
            if (e.Channel() != 8 && e.Channel() != 9) {
                s.pitchClasses.insert(e.data1 % 12);
                s.lowest = std::min<int>(s.lowest, e.data1);
                s.highest = std::max<int>(s.highest, e.data1);
            }
            s.noteZero |= e.data1 == 0;
            ++sounding[{e.Channel(), e.data1}];
        } else if (e.IsNoteOff()) {
            auto it = sounding.find({e.Channel(), e.data1});
            if (it == sounding.end() || it->second == 0)
                ++s.unbalanced;  // an off without its on
            else
                --it->second;
        } else if (e.Kind() == 0xC0) {
            ++s.programs;
        }
        if (e.IsEndOfTrack())
            break;
    }
    // Counts still above zero are note-ons never released. They add to the stray offs already
    // counted, so both kinds of imbalance fail the same check.
    for (const auto& [key, count] : sounding)
        s.unbalanced += count;
    return s;
}

TEST(StyleLibrary, BuiltInStylesHaveEverySectionOnTheirChannels) {
    const std::filesystem::path path = std::filesystem::path(QK_APP_DIR) / "StyleRes.dat";
    qk::Message error;
    const auto data = CStyleData::ReadFile(path, error);
    ASSERT_TRUE(data) << error;

    struct Expect { const char* name; int tempo; int beats; bool minor; };
    const Expect expect[] = {
        {"8Beat Pop", 108, 4, true}, {"Swing", 132, 4, true}, {"Waltz", 100, 3, true}, {"Bossa Nova", 132, 4, true},
    };
    // Styles are numbered from 1, so style n is checked against expect[n - 1].
    ASSERT_EQ(data->Count(), 4);
    for (int n = 1; n <= 4; ++n) {
        const Expect& x = expect[n - 1];
        const StyleResRecord* style = data->Style(n);
        SCOPED_TRACE(x.name);
        EXPECT_EQ(style->name, x.name);
        EXPECT_EQ(style->tempo, x.tempo);
        EXPECT_EQ(style->beatsPerBar, x.beats);
        EXPECT_EQ(style->beatUnit, 4);
        EXPECT_EQ(style->minorFlag, x.minor ? 1 : 0);
        EXPECT_EQ(style->key, 0);
        ASSERT_EQ(style->SectionCount(), 21);
        ASSERT_TRUE(style->HasSetup());

        for (int e = 0; e < 21; ++e) {
            const StyleSectionEntry& entry = style->sections[static_cast<std::size_t>(e)];
            // Entry e is checked against the section that kEntrySection maps it to; its origin
            // must be that same section index.
            const int index = fmt::kEntrySection[static_cast<std::size_t>(e)];
            SCOPED_TRACE(entry.name);
            EXPECT_EQ(entry.name, fmt::kSectionNames[static_cast<std::size_t>(index)]);
            // Entries 10 to 19 are the minor ones. Every listed style has minor set, so for these
            // styles the empty-default branch is skipped.
            const bool minorEntry = e >= 10 && e < 20;
            if (minorEntry && !x.minor) {
                EXPECT_TRUE(entry.IsEmptyDefault());
                continue;
            }
            ASSERT_EQ(entry.origin, index);
            StyleSectionImage image;
            ASSERT_TRUE(ParseStyleSectionImage(entry.data, image));
            // One bar in ticks. At 480 ticks per quarter in 3/4 that is 480 * 4 * 3 / 4 = 1440; in
            // 4/4 it is 1920.
            const int64_t bar = int64_t{image.ticksPerQuarter} * 4 * style->beatsPerBar / style->beatUnit;

            // -1 means no track has been seen yet; the first track's length becomes the one that
            // every later track must match.
            int64_t length = -1;
            std::set<int> channels;
            for (std::size_t t = 0; t < image.tracks.size(); ++t) {
                const TrackSummary s = Summarise(image.tracks[t]);
                ASSERT_TRUE(s.parsed) << t;
                EXPECT_EQ(s.unbalanced, 0) << t;
                EXPECT_FALSE(s.noteZero) << t;
                if (length < 0)
                    length = s.length;
                EXPECT_EQ(s.length, length) << "every track ends with the section, track " << t;
                // Track 0 must hold no notes and skips the part checks below, but its length is
                // still compared above.
                if (t == 0) {
                    EXPECT_TRUE(s.noteChannels.empty());
                    continue;
                }
                // Entry 20 is the Setup entry; each of its part tracks must hold exactly one
                // program change.
                if (e == 20) {
                    EXPECT_EQ(s.programs, 1) << "Setup sets the program of track " << t;
                }
                EXPECT_LE(s.noteChannels.size(), 1u) << "one part per track, track " << t;
                channels.insert(s.noteChannels.begin(), s.noteChannels.end());
                if (!s.pitchClasses.empty()) {
                    EXPECT_GE(s.lowest, 28) << t;
                    EXPECT_LE(s.highest, 96) << t;
                }
                // Main and fill sections keep to the notes the transposition
                // tables expect: C D E G A B on the major chord, C D Eb G on minor.
                const int kind = e % 10 % 5;
                // kind is e % 10 % 5, which keeps positions 1 to 3 of each group of five. For
                // example, e = 13 gives 3 and is checked, e = 7 gives 2, and e = 5 and e = 14 give
                // 0 and 4 and are skipped.
                if (e < 20 && kind >= 1 && kind <= 3) {
                    const std::set<int> allowed = minorEntry ? std::set<int>{0, 2, 3, 7} : std::set<int>{0, 2, 4, 7, 9, 11};
                    for (int pc : s.pitchClasses)
                        EXPECT_TRUE(allowed.count(pc)) << "pitch class " << pc << " on track " << t;
                }
            }
            EXPECT_GT(length, 0);
            // The section length must be a whole number of bars, e.g. 3840 ticks at 1920 per bar.
            EXPECT_EQ(length % bar, 0) << "whole bars";
            if (e == 20) {
                EXPECT_TRUE(channels.empty()) << "Setup holds no notes";
                EXPECT_EQ(length, bar);
                continue;
            }
            // Channels are zero-based and are gathered only from tracks after track 0.
            EXPECT_TRUE(channels.count(9)) << "drums (D2) on channel 9";
            EXPECT_TRUE(channels.count(10)) << "bass on channel 10";
            EXPECT_TRUE(channels.count(11) || channels.count(12) || channels.count(13)) << "chord parts";
            for (int ch : channels)
                EXPECT_TRUE(ch >= 9 && ch <= 15) << "channel " << ch;
        }
    }
}

}  // namespace

namespace {

// Rebuilds each style from its MIDI file through CStyleSource and requires every section's bytes
// to equal the library's. The file order must match style numbers 1 to 4.
TEST(StyleLibrary, BuiltFromTheGeneratedMidiFiles) {
    qk::Message error;
    const auto data = CStyleData::ReadFile(std::filesystem::path(QK_APP_DIR) / "StyleRes.dat", error);
    ASSERT_TRUE(data) << error;
    const char* files[] = {"01_Pop8Beat.mid", "02_Swing.mid", "03_Waltz.mid", "04_BossaNova.mid"};
    ASSERT_EQ(data->Count(), 4);
    for (int n = 1; n <= 4; ++n) {
        CStyleSource source;
        qk::Message message;
        ASSERT_TRUE(source.Import(std::filesystem::path(QK_STYLE_MIDI_DIR) / files[n - 1], "", message))
            << files[n - 1] << ": " << message << source.Problem();
        const StyleResStyle expect = source.ToResStyle();
        const StyleResRecord* style = data->Style(n);
        EXPECT_EQ(style->name, expect.name);
        ASSERT_EQ(style->SectionCount(), static_cast<int>(expect.sections.size()));
        // The four-iterator std::equal also fails when the two lengths differ.
        for (std::size_t e = 0; e < expect.sections.size(); ++e)
            EXPECT_TRUE(std::equal(style->sections[e].data.begin(), style->sections[e].data.end(),
                                   expect.sections[e].data.begin(), expect.sections[e].data.end()))
                << files[n - 1] << " entry " << e;
    }
}

}  // namespace
