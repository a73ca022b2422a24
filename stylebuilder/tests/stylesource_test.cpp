#include "stylebuilder/stylelist.h"
#include "stylebuilder/stylesource.h"
#include "stylebuilder/tests/smfwriter.h"

#include "engine/core/stylefile.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

namespace {

using namespace testsmf;
namespace fmt = qk::stylefmt;

constexpr int kBar = 480;  // 120 ticks per quarter, 4/4

// A style file of three tracks. Track 0 marks the eleven required sections one
// bar each (MainA and MainB two bars), with a blank and lower case in two
// markers; MainB changes tempo and meter at its marker. Track 1 (bass, channel
// 10, running status) has notes across section boundaries; track 2 (channel 11)
// never sets a program.
std::vector<TestTrack> StyleTracks(bool withIntroB = true) {
    TestTrack t0;
    t0.Meta(0, 0x03, "Test Style").Tempo(0, 500000).Meter(0, 4, 2);
    t0.Marker(0, "Setup").Marker(480, "IntroA").Marker(960, "MainA").Marker(1920, "Fill AA");
    t0.Marker(2400, "fillab").Marker(2880, "EndingA");
    if (withIntroB)
        t0.Marker(3360, "IntroB");
    t0.Marker(3840, "MainB").Tempo(3840, 600000).Meter(3840, 3, 2);
    t0.Marker(4800, "FillBB").Marker(5280, "FillBA").Marker(5760, "EndingB");

    TestTrack t1;
    t1.runningStatus = true;
    t1.Raw(0, {0xBA, 0, 0}).Raw(0, {0xCA, 33}).Raw(0, {0xBA, 7, 100}).Raw(0, {0xBA, 10, 64});
    t1.Note(900, 1000, 10, 36);   // begins in IntroA, ends in MainA
    t1.Note(960, 1920, 10, 40);   // fills MainA exactly
    t1.Note(1800, 2000, 10, 43);  // runs past the end of MainA
    t1.Meta(1000, 0x01, std::string(200, 'z'));  // a text longer than 127 bytes
    t1.Raw(1200, {0xEA, 0x00, 0x50});
    t1.Raw(1500, {0xCA, 34});

    TestTrack t2;
    t2.Note(1000, 1100, 11, 60);
    return {t0, t1, t2};
}

Bytes StyleFile(bool withIntroB = true) { return File(StyleTracks(withIntroB), 120, 6240); }

std::vector<Decoded> TrackOf(const Bytes& image, int track) {
    StyleSectionImage parsed;
    EXPECT_TRUE(ParseStyleSectionImage(image, parsed));
    if (track >= static_cast<int>(parsed.tracks.size()))
        return {};
    const auto& t = parsed.tracks[static_cast<std::size_t>(track)];
    return Decode(t.data(), t.data() + t.size());
}

TEST(StyleSource, MarkersMatchWithoutBlanksOrCase) {
    struct Case { const char* marker; int index; };
    const Case cases[] = {
        {"Fill AA", 2}, {"fillaa", 2}, {" MAIN B ", 6}, {"EndingAm", 15}, {"Main\tBm", 17},
        {"Setup", 10}, {"Setupm", -1}, {"Intro", -1}, {"MainAA", -1}, {"", -1},
    };
    for (const Case& c : cases)
        EXPECT_EQ(MatchSectionMarker(c.marker), c.index) << c.marker;
}

TEST(StyleSource, FindsSectionsTempoAndName) {
    CStyleSource s;
    qk::Message message;
    ASSERT_TRUE(s.ImportBytes(StyleFile(), "title", "given", message)) << s.Problem();
    EXPECT_TRUE(message.Empty());
    EXPECT_EQ(s.Name(), "Test Style");
    EXPECT_EQ(s.TrackCount(), 3);
    EXPECT_EQ(s.TicksPerQuarter(), 120);
    EXPECT_EQ(s.Tempo(), 100);
    EXPECT_EQ(s.TimeSignature()[0], 3);
    struct Expect { int index; int64_t start, length; int tempo; };
    const Expect expect[] = {
        {10, 0, 480, 120}, {0, 480, 480, 120}, {1, 960, 960, 120}, {2, 1920, 480, 120},
        {3, 2400, 480, 120}, {6, 3840, 960, 100}, {9, 5760, 480, 100},
    };
    for (const Expect& e : expect) {
        const auto& sec = s.SectionAt(e.index);
        EXPECT_EQ(sec.start, e.start) << e.index;
        EXPECT_EQ(sec.length, e.length) << e.index;
        EXPECT_EQ(sec.tempo, e.tempo) << e.index;
        EXPECT_EQ(sec.origin, e.index);
        EXPECT_FALSE(sec.image.empty());
    }
    for (int i = 11; i <= 21; ++i) {
        EXPECT_FALSE(s.SectionAt(i).HasMarker()) << i;
        EXPECT_EQ(s.SectionAt(i).origin, fmt::kOriginEmpty) << i;
    }
    EXPECT_FALSE(s.HasMinorSections());
}

TEST(StyleSource, CutsTheFirstTrackWithTempoAndMeterAtTheStart) {
    CStyleSource s;
    qk::Message message;
    ASSERT_TRUE(s.ImportBytes(StyleFile(), "t", "", message));
    const std::vector<Decoded> mainA = TrackOf(s.SectionAt(1).image, 0);
    const std::vector<Decoded> expectA = {
        {0, 0xFF, 0x51, 0}, {0, 0xFF, 0x58, 0}, {0, 0xFF, 0x06, 0}, {960, 0xFF, 0x2F, 0},
    };
    EXPECT_EQ(mainA, expectA);

    // MainB: tempo 100 (set at its marker), the 3/4 meter in force at its start.
    const Bytes& imageB = s.SectionAt(6).image;
    StyleSectionImage parsed;
    ASSERT_TRUE(ParseStyleSectionImage(imageB, parsed));
    EXPECT_EQ(parsed.tracks.size(), 3u);
    EXPECT_EQ(StyleSectionTempo(imageB), 100);
    int beats = 0, unit = 0;
    ASSERT_TRUE(StyleSectionMeter(imageB, beats, unit));
    EXPECT_EQ(beats, 3);
    // IntroA keeps the 4/4 that was in force then, not the file's last meter.
    ASSERT_TRUE(StyleSectionMeter(s.SectionAt(0).image, beats, unit));
    EXPECT_EQ(beats, 4);
}

TEST(StyleSource, CutsNoteTracksAtTheSectionBounds) {
    CStyleSource s;
    qk::Message message;
    ASSERT_TRUE(s.ImportBytes(StyleFile(), "t", "", message));

    // MainA [960, 1920): the state at its start, the note begun before it left
    // without its note-off, the note ending at its end kept, the note running
    // past it ended there, everything in its own status.
    const std::vector<Decoded> mainA = TrackOf(s.SectionAt(1).image, 1);
    const std::vector<Decoded> expectMainA = {
        {0, 0xBA, 0, 0},    {0, 0xCA, 33, 0},  {0, 0xBA, 7, 100}, {0, 0xBA, 10, 64},
        {0, 0x9A, 40, 100}, {40, 0xFF, 0x01, 0}, {240, 0xEA, 0x00, 0x50}, {540, 0xCA, 34, 0},
        {840, 0x9A, 43, 100}, {960, 0x9A, 40, 0}, {960, 0x8A, 43, 0}, {960, 0xFF, 0x2F, 0},
    };
    EXPECT_EQ(mainA, expectMainA);

    // IntroA [480, 960): the note begun at 900 ends at the section end.
    const std::vector<Decoded> introA = TrackOf(s.SectionAt(0).image, 1);
    const std::vector<Decoded> expectIntroA = {
        {0, 0xBA, 0, 0}, {0, 0xCA, 33, 0}, {0, 0xBA, 7, 100}, {0, 0xBA, 10, 64},
        {420, 0x9A, 36, 100}, {480, 0x8A, 36, 0}, {480, 0xFF, 0x2F, 0},
    };
    EXPECT_EQ(introA, expectIntroA);

    // FillAA [1920, 2400): the program and pitch bend changed in MainA are in force.
    const std::vector<Decoded> fill = TrackOf(s.SectionAt(2).image, 1);
    const std::vector<Decoded> expectFill = {
        {0, 0xBA, 0, 0}, {0, 0xCA, 34, 0}, {0, 0xBA, 7, 100}, {0, 0xBA, 10, 64},
        {0, 0xEA, 0x00, 0x50}, {480, 0xFF, 0x2F, 0},
    };
    EXPECT_EQ(fill, expectFill);

    // Setup [0, 480): its messages are in the window, nothing before them.
    const std::vector<Decoded> setup = TrackOf(s.SectionAt(10).image, 1);
    ASSERT_EQ(setup.size(), 5u);
    EXPECT_EQ(setup[1], Decoded(0, 0xCA, 33, 0));

    // A track without any program gets program 0 on its own channel.
    const std::vector<Decoded> chords = TrackOf(s.SectionAt(1).image, 2);
    const std::vector<Decoded> expectChords = {
        {0, 0xCB, 0, 0}, {40, 0x9B, 60, 100}, {140, 0x9B, 60, 0}, {960, 0xFF, 0x2F, 0},
    };
    EXPECT_EQ(chords, expectChords);
}

TEST(StyleSource, NameFromTrackNameGivenNameOrTitle) {
    std::vector<TestTrack> tracks = StyleTracks();
    CStyleSource s;
    qk::Message message;

    tracks[0].events[0] = {0, {0xFF, 0x03, 40}};
    tracks[0].events[0].bytes.insert(tracks[0].events[0].bytes.end(), 40, 'n');
    ASSERT_TRUE(s.ImportBytes(File(tracks, 120, 6240), "title", "given", message));
    EXPECT_EQ(s.Name(), std::string(35, 'n'));

    tracks[0].events.erase(tracks[0].events.begin());
    ASSERT_TRUE(s.ImportBytes(File(tracks, 120, 6240), "title", "given", message));
    EXPECT_EQ(s.Name(), "given");
    ASSERT_TRUE(s.ImportBytes(File(tracks, 120, 6240), "title", "", message));
    EXPECT_EQ(s.Name(), "title");
}

TEST(StyleSource, RefusesFilesAndKeepsWhatItHad) {
    CStyleSource s;
    qk::Message message;
    ASSERT_TRUE(s.ImportBytes(StyleFile(), "t", "", message));

    ASSERT_FALSE(s.ImportBytes(StyleFile(false), "t", "", message));
    EXPECT_EQ(message.English(), "No IntroB Section!");
    EXPECT_TRUE(message.Is(builder_msg::kNoSection)) << "by id, with the section name as its argument";
    EXPECT_TRUE(s.IsLoaded());
    EXPECT_EQ(s.Name(), "Test Style");
    EXPECT_FALSE(s.SectionAt(5).image.empty());

    const Bytes good = StyleFile();
    struct Case { const char* what; Bytes bytes; };
    std::vector<Case> cases = {
        {"13 bytes", Bytes(good.begin(), good.begin() + 13)},
        {"format 0", good}, {"31 tracks", good}, {"no tracks", good}, {"division 0", good},
        {"SMPTE division", good}, {"header length 7", good}, {"not MTrk", good},
        {"chunk past the end", Bytes(good.begin(), good.end() - 1)},
        {"event data past the chunk", good},
    };
    cases[1].bytes[9] = 0;
    cases[2].bytes[11] = 31;
    cases[3].bytes[11] = 0;
    cases[4].bytes[13] = 0;
    cases[5].bytes[12] = 0xE7;
    cases[6].bytes[7] = 7;
    cases[7].bytes[15] = 'X';
    // Track 0's first event is its name: announce more text than the chunk holds.
    cases[9].bytes[22 + 3] = 0x8F;
    for (const Case& c : cases) {
        message = qk::Message(builder_msg::kCannotOpen, {"unchanged"});
        EXPECT_FALSE(s.ImportBytes(c.bytes, "t", "", message)) << c.what;
        EXPECT_TRUE(message.Empty()) << c.what;  // silently not added
        EXPECT_FALSE(s.Problem().empty()) << c.what;
        EXPECT_EQ(s.Name(), "Test Style") << c.what;
    }
}

TEST(StyleSource, ExportRoundTripsThroughTheReader) {
    auto a = std::make_shared<CStyleSource>();
    auto b = std::make_shared<CStyleSource>();
    qk::Message message;
    ASSERT_TRUE(a->ImportBytes(StyleFile(), "a", "", message));
    std::vector<TestTrack> tracks = StyleTracks();
    // A minor section marked at the very end of the first track runs to the end
    // of the longest track.
    tracks[0].Marker(6240, "MainAm");
    tracks[0].end = 6240;
    tracks[1].Note(6240, 6600, 10, 36);
    ASSERT_TRUE(b->ImportBytes(File(tracks, 120, 6720), "b", "", message));
    EXPECT_TRUE(b->HasMinorSections());
    b->SetMinorFlag(1);

    CStyleList list;
    list.Append(a);
    list.Append(b);
    const auto path = std::filesystem::path(QK_TEST_OUTPUT) / "stylesource-roundtrip.dat";
    ASSERT_TRUE(list.Export(path, message)) << message;

    qk::Message error;
    const auto data = CStyleData::ReadFile(path, error);
    ASSERT_TRUE(data) << error;
    ASSERT_EQ(data->Count(), 2);
    for (int n = 1; n <= 2; ++n) {
        const CStyleSource& src = n == 1 ? *a : *b;
        const StyleResRecord* style = data->Style(n);
        EXPECT_EQ(style->name, "Test Style");
        EXPECT_EQ(style->minorFlag, n == 1 ? 0 : 1);
        EXPECT_EQ(style->key, 0);
        ASSERT_EQ(style->SectionCount(), 21);
        EXPECT_EQ(style->tempo, 120);  // MainA's
        EXPECT_EQ(style->beatsPerBar, 4);  // from Setup, the last entry, cut where 4/4 was in force
        for (int e = 0; e < 21; ++e) {
            const int index = fmt::kEntrySection[static_cast<std::size_t>(e)];
            const StyleSectionEntry& entry = style->sections[static_cast<std::size_t>(e)];
            EXPECT_EQ(entry.name, fmt::kSectionNames[static_cast<std::size_t>(index)]);
            const auto& sec = src.SectionAt(index);
            if (sec.HasMarker()) {
                EXPECT_EQ(entry.origin, index);
                EXPECT_EQ(Bytes(entry.data.begin(), entry.data.end()), sec.image) << n << " " << e;
            } else {
                EXPECT_EQ(entry.origin, fmt::kOriginEmpty);
                EXPECT_EQ(Bytes(entry.data.begin(), entry.data.end()),
                          Bytes(fmt::kEmptySection.begin(), fmt::kEmptySection.end()));
            }
        }
    }
    // The minor section at the end runs to the end of the longest track.
    const auto open = TrackOf(b->SectionAt(12).image, 1);
    ASSERT_FALSE(open.empty());
    EXPECT_EQ(std::get<0>(open.back()), 480);
    std::filesystem::remove(path);
}

TEST(StyleList, NumberingAndOrder) {
    CStyleList list;
    std::vector<std::shared_ptr<CStyleSource>> s;
    for (int i = 0; i < 4; ++i) {
        s.push_back(std::make_shared<CStyleSource>());
        list.Append(s.back());
        EXPECT_EQ(list.At(i).index, i + 1);
    }
    list.MoveUp(0);    // first up: nothing
    list.MoveDown(3);  // last down: nothing
    for (int i = 0; i < 4; ++i)
        EXPECT_EQ(list.At(i).source, s[static_cast<std::size_t>(i)]);
    list.MoveDown(1);
    EXPECT_EQ(list.At(1).source, s[2]);
    EXPECT_EQ(list.At(2).source, s[1]);
    EXPECT_EQ(list.At(2).index, 3);
    list.MoveUp(3);
    EXPECT_EQ(list.At(2).source, s[3]);
    EXPECT_EQ(list.At(3).source, s[1]);

    auto fresh = std::make_shared<CStyleSource>();
    list.Replace(1, fresh);
    EXPECT_EQ(list.At(1).source, fresh);
    EXPECT_EQ(list.At(1).index, 2);

    list.Delete(0);
    ASSERT_EQ(list.Count(), 3);
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ(list.At(i).index, i + 1);
    EXPECT_EQ(list.At(0).source, fresh);
}

TEST(StyleList, ExportAddsDatToANameWithoutExtension) {
    const struct {
        const char* chosen;
        const char* written;
    } cases[] = {
        {kStyleDataFileName, "StyleRes.dat"},
        {"/tmp/styles/Mine", "/tmp/styles/Mine.dat"},
        {"/tmp/my.styles/Mine", "/tmp/my.styles/Mine.dat"},
        {"/tmp/styles/Mine.DAT", "/tmp/styles/Mine.DAT"},
        {"/tmp/styles/Mine.bin", "/tmp/styles/Mine.bin"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(StyleDataExportPath(c.chosen), std::filesystem::path(c.written)) << c.chosen;
}

TEST(StyleList, ExportRefusesAStyleWithoutSections) {
    CStyleList list;
    list.Append(std::make_shared<CStyleSource>());
    const auto path = std::filesystem::path(QK_TEST_OUTPUT) / "stylelist-unloaded.dat";
    {
        std::ofstream(path, std::ios::binary) << "old";
    }
    qk::Message message;
    EXPECT_FALSE(list.Export(path, message));
    EXPECT_EQ(message.English(), "the  file is not loaded!");
    std::ifstream in(path, std::ios::binary);
    std::string old((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    EXPECT_EQ(old, "old");
    std::filesystem::remove(path);
}

}  // namespace
