#include "engine/core/stylefile.h"

#include "engine/core/tests/testfiles.h"

#include <gtest/gtest.h>

#include <sys/resource.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <initializer_list>
#include <string>
#include <vector>

namespace {

using Bytes = std::vector<uint8_t>;

void Put(Bytes& b, std::initializer_list<int> bytes) {
    for (int v : bytes)
        b.push_back(static_cast<uint8_t>(v));
}
void PutText(Bytes& b, const std::string& text, std::size_t field) {
    for (std::size_t i = 0; i < field; ++i)
        b.push_back(i < text.size() ? static_cast<uint8_t>(text[i]) : 0);
}

// The 41-byte empty section, written out by hand.
const Bytes kEmpty = {
    'M', 'T', 'h', 'd', 0, 0, 0, 6, 0, 1, 0, 1, 0, 120, 'M', 'T', 'r', 'k', 0, 0, 0, 19,
    0x00, 0xFF, 0x58, 0x04, 0x04, 0x02, 0x18, 0x08, 0x00, 0xFF, 0x51, 0x03, 0x09, 0x27, 0xC0,
    0x78, 0xFF, 0x2F, 0x00,
};

// A section of two tracks, 96 ticks per quarter: track 0 has 500000 us per
// quarter and 3/4; track 1 a program and one bass note on channel 10.
const Bytes kMainA = {
    'M', 'T', 'h', 'd', 0, 0, 0, 6, 0, 1, 0, 2, 0, 96,
    'M', 'T', 'r', 'k', 0, 0, 0, 20,
    0x00, 0xFF, 0x51, 0x03, 0x07, 0xA1, 0x20,
    0x00, 0xFF, 0x58, 0x04, 0x03, 0x02, 0x18, 0x08,
    0x82, 0x20, 0xFF, 0x2F, 0x00,
    'M', 'T', 'r', 'k', 0, 0, 0, 16,
    0x00, 0xCA, 0x21,
    0x00, 0x9A, 0x24, 0x64,
    0x81, 0x40, 0x8A, 0x24, 0x00,
    0x60, 0xFF, 0x2F, 0x00,
};

// A one-style file of three entries laid out by hand: the signature, N = 1,
// the record offset 8 (4 + 4 x 1, counted from the N field), then the record at
// file offset 42: tag, name "Tiny", flag 1, key, 0x010A, count 3, three
// directory entries, and the data at 46 + 3 x 55 = 211, 252 and 318.
Bytes GoldenFile(uint8_t key = 0) {
    Bytes f;
    PutText(f, "Quintalark style data by Pelmarvik", 34);
    Put(f, {1, 0, 0, 0});
    Put(f, {8, 0, 0, 0});
    Put(f, {0x01, 0x01});
    PutText(f, "Tiny", 38);
    Put(f, {1, key});
    Put(f, {0x0A, 0x01, 3, 0});
    struct Entry { const char* name; int length; int offset; int origin; };
    const Entry entries[] = {{"IntroA", 41, 211, 0xFFFF}, {"MainA", 66, 252, 1}, {"Setup", 41, 318, 10}};
    for (const Entry& e : entries) {
        PutText(f, e.name, 9);
        Put(f, {e.length, 0, 0, 0});
        Put(f, {e.offset & 0xFF, e.offset >> 8, 0, 0});
        Put(f, {0, 0});
        Put(f, {e.origin & 0xFF, e.origin >> 8});
        Put(f, {0, 0});
        Put(f, {19, 0});
        for (int i = 0; i < 30; ++i)
            f.push_back(i == 1 ? 0x85 : 0x87);
    }
    for (const Bytes* data : {&kEmpty, &kMainA, &kEmpty})
        for (uint8_t b : *data)
            f.push_back(static_cast<uint8_t>(b ^ key));
    return f;
}

TEST(StyleFile, ReadsHandWrittenFile) {
    const Bytes file = GoldenFile();
    ASSERT_EQ(file.size(), 42u + 359u);
    qk::Message error;
    const auto data = CStyleData::Read(file, error);
    ASSERT_TRUE(data) << error;
    ASSERT_EQ(data->Count(), 1);
    const StyleResRecord* s = data->Style(1);
    ASSERT_NE(s, nullptr);
    EXPECT_EQ(s->name, "Tiny");
    EXPECT_EQ(s->minorFlag, 1);
    EXPECT_EQ(s->key, 0);
    ASSERT_EQ(s->SectionCount(), 3);
    EXPECT_EQ(s->sections[0].name, "IntroA");
    EXPECT_TRUE(s->sections[0].IsEmptyDefault());
    EXPECT_EQ(s->sections[1].name, "MainA");
    EXPECT_EQ(s->sections[1].origin, 1);
    EXPECT_EQ(s->sections[1].offset, 252u);
    EXPECT_EQ(s->sections[1].word23, 19);
    EXPECT_EQ(s->sections[1].partMap[0], 0x87);
    EXPECT_EQ(s->sections[1].partMap[1], 0x85);
    EXPECT_EQ(Bytes(s->sections[1].data.begin(), s->sections[1].data.end()), kMainA);
    EXPECT_EQ(Bytes(s->sections[2].data.begin(), s->sections[2].data.end()), kEmpty);
    // Tempo from entry 1 (MainA), meter from the last entry that has one (Setup).
    EXPECT_EQ(s->tempo, 120);
    EXPECT_EQ(s->beatsPerBar, 4);
    EXPECT_EQ(s->beatUnit, 4);
    EXPECT_EQ(s->Section(-1), &s->sections[2]);
    EXPECT_TRUE(s->HasSetup());
    EXPECT_EQ(s->Section(3), nullptr);
    EXPECT_EQ(data->Style(0), nullptr);
    EXPECT_EQ(data->Style(2), nullptr);
}

TEST(StyleFile, UndoesTheSectionKey) {
    const Bytes file = GoldenFile(0x5A);
    qk::Message error;
    const auto data = CStyleData::Read(file, error);
    ASSERT_TRUE(data) << error;
    const StyleResRecord* s = data->Style(1);
    EXPECT_EQ(s->key, 0x5A);
    EXPECT_EQ(Bytes(s->sections[1].data.begin(), s->sections[1].data.end()), kMainA);
    EXPECT_EQ(Bytes(s->sections[0].data.begin(), s->sections[0].data.end()), kEmpty);
    EXPECT_EQ(s->tempo, 120);
}

TEST(StyleFile, NoStylesIsValid) {
    Bytes f;
    PutText(f, "Quintalark style data by Pelmarvik", 34);
    Put(f, {0, 0, 0, 0});
    qk::Message error;
    const auto data = CStyleData::Read(f, error);
    ASSERT_TRUE(data) << error;
    EXPECT_EQ(data->Count(), 0);
}

TEST(StyleFile, TempoAndMeterOfSections) {
    EXPECT_EQ(StyleSectionTempo(kEmpty), 100);  // 600000 us
    EXPECT_EQ(StyleSectionTempo(kMainA), 120);
    int beats = 0, unit = 0;
    ASSERT_TRUE(StyleSectionMeter(kMainA, beats, unit));
    EXPECT_EQ(beats, 3);
    EXPECT_EQ(unit, 4);
    // A tempo of 0 microseconds gives none; an exponent of 0 gives unit 1.
    Bytes zero = kEmpty;
    zero[34] = zero[35] = zero[36] = 0;
    zero[27] = 0;
    EXPECT_EQ(StyleSectionTempo(zero), 0);
    ASSERT_TRUE(StyleSectionMeter(zero, beats, unit));
    EXPECT_EQ(unit, 1);
    // 0 beats is no usable meter.
    Bytes noBeats = kEmpty;
    noBeats[26] = 0;
    EXPECT_FALSE(StyleSectionMeter(noBeats, beats, unit));
}

TEST(StyleFile, SectionImages) {
    StyleSectionImage image;
    ASSERT_TRUE(ParseStyleSectionImage(kMainA, image));
    EXPECT_EQ(image.ticksPerQuarter, 96);
    ASSERT_EQ(image.tracks.size(), 2u);
    EXPECT_EQ(image.tracks[0].size(), 20u);
    EXPECT_EQ(image.tracks[1].size(), 16u);
    EXPECT_EQ(image.tracks[1][1], 0xCA);

    struct Case { const char* what; std::size_t at; uint8_t value; };
    const Case cases[] = {
        {"header length 7", 7, 7},   {"format 0", 9, 0},        {"no tracks", 11, 0},
        {"31 tracks", 11, 31},       {"SMPTE division", 12, 0xE7}, {"division 0", 13, 0},
        {"no MTrk", 42, 'X'},        {"chunk too long", 49, 17},
    };
    for (const Case& c : cases) {
        Bytes bad = kMainA;
        bad[c.at] = c.value;
        if (c.at == 12)
            bad[13] = 0x28;
        EXPECT_FALSE(ParseStyleSectionImage(bad, image)) << c.what;
    }
    EXPECT_FALSE(ParseStyleSectionImage(Bytes(kMainA.begin(), kMainA.end() - 1), image));
}

TEST(StyleFile, RefusesEveryTruncation) {
    const Bytes file = GoldenFile();
    for (std::size_t n = 0; n < file.size(); ++n) {
        qk::Message error;
        EXPECT_FALSE(CStyleData::Read(std::span<const uint8_t>(file.data(), n), error)) << n;
        EXPECT_EQ(error.English(), "Error Style data file") << n;
    }
}

TEST(StyleFile, RefusesHostileFields) {
    struct Case { const char* what; std::size_t at; std::vector<uint8_t> bytes; };
    const std::size_t rec = 42, e0 = rec + 46;
    const Case cases[] = {
        {"signature", 5, {'x'}},
        {"201 styles", 34, {201, 0, 0, 0}},
        {"2 styles, one offset", 34, {2, 0, 0, 0}},
        {"record beyond the file", 38, {0x90, 0x01, 0, 0}},
        {"record offset near 4 GiB", 38, {0xF0, 0xFF, 0xFF, 0xFF}},
        {"22 sections", rec + 44, {22, 0}},
        {"negative section count", rec + 44, {0xFF, 0xFF}},
        {"21 sections, directory past the end", rec + 44, {21, 0}},
        {"data offset beyond the record", e0 + 13, {0x60, 0x01, 0, 0}},
        {"data length beyond the file", e0 + 9, {0xC0, 0, 0, 0}},
        {"offset plus length wraps", e0 + 9, {0x20, 0, 0, 0, 0xF0, 0xFF, 0xFF, 0xFF}},
    };
    for (const Case& c : cases) {
        Bytes bad = GoldenFile();
        std::copy(c.bytes.begin(), c.bytes.end(), bad.begin() + static_cast<std::ptrdiff_t>(c.at));
        qk::Message error;
        EXPECT_FALSE(CStyleData::Read(bad, error)) << c.what;
        EXPECT_EQ(error.English(), "Error Style data file") << c.what;
    }
}

TEST(StyleFile, OverlappingSectionsAreReadAsCopies) {
    // Two entries pointing at the same bytes with a key: each reads the plain
    // data (the key is undone in a copy, not twice in place).
    Bytes f = GoldenFile(0x33);
    const std::size_t e2 = 42 + 46 + 2 * 55;
    f[e2 + 13] = 211 & 0xFF;  // Setup's data offset := IntroA's
    f[e2 + 14] = 0;
    qk::Message error;
    const auto data = CStyleData::Read(f, error);
    ASSERT_TRUE(data) << error;
    const StyleResRecord* s = data->Style(1);
    EXPECT_EQ(Bytes(s->sections[0].data.begin(), s->sections[0].data.end()), kEmpty);
    EXPECT_EQ(Bytes(s->sections[2].data.begin(), s->sections[2].data.end()), kEmpty);
}

namespace {
// The peak resident size of the process so far, in kilobytes.
long PeakKilobytes() {
    rusage usage {};
    getrusage(RUSAGE_SELF, &usage);
    return usage.ru_maxrss;
}
}  // namespace

// 200 records at one offset, each with sections that cover most of the file:
// the lengths add up to gigabytes though the file is half a megabyte. It is
// refused before anything of that size is allocated.
TEST(StyleFile, SectionsThatOverlapManyTimesAreRefusedWithoutAHugeAllocation) {
    const std::filesystem::path file =
        std::filesystem::path(QK_SOURCE_DIR) / "engine/core/fuzz/stylefile_corpus/style-overlapping-sections.dat";
    ASSERT_TRUE(std::filesystem::exists(file));
    const long before = PeakKilobytes();
    qk::Message error;
    EXPECT_FALSE(CStyleData::ReadFile(file, error));
    EXPECT_TRUE(error.Is(engine_msg::kErrorStyleFile));
    EXPECT_EQ(error.English(), "Error Style data file");
    CStyleLibrary library;
    ASSERT_TRUE(library.LoadBytes(GoldenFile(), error));
    const auto held = library.Current();
    EXPECT_FALSE(library.Load(file, error));
    EXPECT_EQ(error.English(), "Error Style data file");
    EXPECT_EQ(library.Current(), held);
    EXPECT_LT(PeakKilobytes() - before, 64 * 1024) << "the load took more than 64 MB";
}

// Style entries whose lengths add up to more than the file, each one in bounds.
TEST(StyleFile, SectionLengthsAreBoundedByTheFileAsAWhole) {
    Bytes f = GoldenFile();
    const std::size_t e0 = 42 + 46;
    // Two entries cover the whole data area (41 + 66 + 41 bytes from 211).
    for (int e = 0; e < 2; ++e) {
        const std::size_t at = e0 + 55 * static_cast<std::size_t>(e);
        f[at + 9] = 148;
        f[at + 13] = 211 & 0xFF;
        f[at + 14] = 0;
    }
    qk::Message error;
    EXPECT_TRUE(CStyleData::Read(f, error)) << "148 + 148 + 41 bytes still fit in the file of 401";
    // Two styles at the same record double that and pass the file's size.
    Bytes two;
    PutText(two, "Quintalark style data by Pelmarvik", 34);
    Put(two, {2, 0, 0, 0});
    Put(two, {12, 0, 0, 0});
    Put(two, {12, 0, 0, 0});
    Bytes record(f.begin() + 42, f.end());
    // Record offsets point 4 bytes further on: keep the data offsets relative.
    two.insert(two.end(), record.begin(), record.end());
    EXPECT_FALSE(CStyleData::Read(two, error));
    EXPECT_EQ(error.English(), "Error Style data file");
}

TEST(StyleFile, ANamedPipeIsRefusedAtOnce) {
    enginetest::TempDir dir("stylefile_");
    const std::filesystem::path fifo = dir.Path() / "StyleRes.dat";
    CStyleLibrary library;
    qk::Message error;
    bool loaded = true;
    ASSERT_TRUE(qktest::ReturnsAtOnceOnAFifo(fifo, [&] { loaded = library.Load(fifo, error); }));
    EXPECT_FALSE(loaded);
    EXPECT_TRUE(error.Is(engine_msg::kCantFindFile));
    EXPECT_EQ(library.Count(), 0);
}

TEST(StyleLibrary, FailedLoadKeepsTheStylesInForce) {
    CStyleLibrary library;
    EXPECT_EQ(library.Count(), 0);
    qk::Message message;
    ASSERT_TRUE(library.LoadBytes(GoldenFile(), message)) << message;
    const auto before = library.Current();
    ASSERT_EQ(before->Count(), 1);

    Bytes bad = GoldenFile();
    bad.resize(bad.size() - 1);
    EXPECT_FALSE(library.LoadBytes(bad, message));
    EXPECT_EQ(message.English(), "Error Style data file");
    EXPECT_EQ(library.Current(), before);

    const std::filesystem::path missing = std::filesystem::path(QK_TEST_OUTPUT) / "no-such-style-file.dat";
    EXPECT_FALSE(library.Load(missing, message));
    EXPECT_EQ(message.English(), "Can't find the " + missing.string() + " file!");
    EXPECT_EQ(library.Current(), before);

    // A good file from disk replaces them; the old data stays valid for whoever holds it.
    const std::filesystem::path path = std::filesystem::path(QK_TEST_OUTPUT) / "stylefile-test.dat";
    {
        Bytes two = GoldenFile(7);
        std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(two.data()),
                                                    static_cast<std::streamsize>(two.size()));
    }
    ASSERT_TRUE(library.Load(path, message)) << message;
    EXPECT_NE(library.Current(), before);
    EXPECT_EQ(library.Current()->Style(1)->key, 7);
    EXPECT_EQ(before->Style(1)->name, "Tiny");
    std::filesystem::remove(path);
}

}  // namespace
