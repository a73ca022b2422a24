/*
 * Checks the low-level readers for standard MIDI file bytes: the two tag matchers, the big-endian
 * word readers, the variable-length number reader, the event-data skipper and the full event
 * reader. Each reader takes a cursor by reference and an end pointer. It returns false rather than
 * read past the end, and it moves the cursor over what it consumed, so the tests check both the
 * result and where the cursor stops. ReadWholeFile chains the readers the way a file is read: the
 * header tag, length and three words, then for each track a tag, a length and events up to
 * end-of-track. The last test runs that chain over a directory of public conformance files.
 */
#include "model/midibytes.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace {

using Bytes = std::vector<uint8_t>;

// On a mismatch the cursor stays on the first byte that differs. When the range ends after three
// matching bytes, the cursor stays at the end. The header matcher never accepts a track tag's
// bytes.
TEST(MidiBytes, TagsAdvanceOverMatchingBytesOnly) {
    const Bytes header{'M', 'T', 'h', 'd', 0};
    const uint8_t* p = header.data();
    EXPECT_TRUE(MidiMatchHeaderTag(p, header.data() + header.size()));
    EXPECT_EQ(p, header.data() + 4);

    const Bytes wrong{'M', 'T', 'r', 'x'};
    p = wrong.data();
    EXPECT_FALSE(MidiMatchTrackTag(p, wrong.data() + wrong.size()));
    EXPECT_EQ(p, wrong.data() + 3);  // stands on the mismatch

    const Bytes track{'M', 'T', 'r', 'k'};
    p = track.data();
    EXPECT_FALSE(MidiMatchHeaderTag(p, track.data() + 4));
    p = track.data();
    EXPECT_TRUE(MidiMatchTrackTag(p, track.data() + 4));

    // Three bytes of a tag and then the end of the range.
    p = track.data();
    EXPECT_FALSE(MidiMatchTrackTag(p, track.data() + 3));
    EXPECT_EQ(p, track.data() + 3);
}

// Words are read high byte first, so 12 34 becomes 0x1234. A double-word read with only two bytes
// left fails, and the cursor stays at offset 2, where the word read left it.
TEST(MidiBytes, WordsAreBigEndianAndBounded) {
    const Bytes b{0x12, 0x34, 0x56, 0x78};
    const uint8_t* p = b.data();
    uint16_t w = 0;
    ASSERT_TRUE(MidiReadWord(p, b.data() + 4, w));
    EXPECT_EQ(w, 0x1234);
    uint32_t d = 0;
    EXPECT_FALSE(MidiReadDWord(p, b.data() + 4, d));  // only two bytes left
    EXPECT_EQ(p, b.data() + 2);
    p = b.data();
    ASSERT_TRUE(MidiReadDWord(p, b.data() + 4, d));
    EXPECT_EQ(d, 0x12345678u);
    EXPECT_EQ(p, b.data() + 4);
    // At the end of the range even a two-byte read is refused, and so is a word read with one byte
    // left.
    EXPECT_FALSE(MidiReadWord(p, b.data() + 4, w));
    p = b.data() + 3;
    EXPECT_FALSE(MidiReadWord(p, b.data() + 4, w));
}

// Each byte gives seven bits, and a set high bit means another byte follows: 0x81 0x00 is 1*128 +
// 0 = 0x80, and 0x81 0x80 0x00 is 1*16384 = 0x4000. Four bytes is the most accepted, and a run
// that ends while the high bit is still set fails.
TEST(MidiBytes, VariableLengthNumbers) {
    struct Case { Bytes bytes; bool ok; uint32_t value; std::size_t used; };
    const Case cases[] = {
        {{0x00}, true, 0, 1},
        {{0x40}, true, 0x40, 1},
        {{0x7F, 0x55}, true, 0x7F, 1},
        {{0x81, 0x00}, true, 0x80, 2},
        {{0xC0, 0x00}, true, 0x2000, 2},
        {{0xFF, 0x7F}, true, 0x3FFF, 2},
        {{0x81, 0x80, 0x00}, true, 0x4000, 3},
        {{0xFF, 0xFF, 0xFF, 0x7F}, true, 0x0FFFFFFF, 4},
        {{0x81, 0x80, 0x80, 0x80, 0x00}, false, 0, 0},  // five bytes
        {{0x81}, false, 0, 0},                           // runs out
        {{}, false, 0, 0},
    };
    for (const auto& c : cases) {
        const uint8_t* p = c.bytes.data();
        // v starts non-zero, so the zero case only passes if the reader writes its result.
        uint32_t v = 12345;
        const bool ok = MidiReadVarLen(p, c.bytes.data() + c.bytes.size(), v);
        EXPECT_EQ(ok, c.ok) << testing::PrintToString(c.bytes);
        // Value and length are compared only when the case should succeed and did; otherwise only
        // the result is reported.
        if (ok && c.ok) {
            EXPECT_EQ(v, c.value) << testing::PrintToString(c.bytes);
            EXPECT_EQ(static_cast<std::size_t>(p - c.bytes.data()), c.used);
        }
    }
}

// The status decides how many bytes follow it: two for 0x8n, 0x9n, 0xAn, 0xBn and 0xEn, one for
// 0xCn and 0xDn, and none for a byte below 0x80. 0xF0 and 0xF7 take a variable-length count first,
// and 0xFF takes a type byte and then a count. For example, 0xFF 01 03 'abc' uses 1 + 1 + 3 = 5
// bytes and leaves 'd' unread.
TEST(MidiBytes, SkipEventDataByStatus) {
    struct Case { uint8_t status; Bytes data; bool ok; std::size_t used; };
    const Case cases[] = {
        {0x90, {60, 100, 0}, true, 2},
        {0x8F, {60, 0}, true, 2},
        {0xA1, {60, 10}, true, 2},
        {0xB0, {7, 100}, true, 2},
        {0xE3, {0, 64}, true, 2},
        {0xC5, {12, 99}, true, 1},
        {0xD0, {30}, true, 1},
        {0x45, {1, 2}, true, 0},                   // a data byte: nothing
        {0xF0, {3, 0x7E, 0x7F, 0xF7, 9}, true, 4},  // count, then three bytes
        {0xF7, {2, 0x43, 0xF7}, true, 3},
        // A long system-exclusive message whose length byte is 0xF7 when read as
        // a byte: the count decides, not the first 0xF7.
        {0xF0, {0x81, 0x00}, false, 0},
        {0xFF, {0x2F, 0x00}, true, 2},
        {0xFF, {0x01, 0x03, 'a', 'b', 'c', 'd'}, true, 5},
        {0xFF, {0x01, 0x81, 0x00}, false, 0},       // 128 bytes announced, none there
        {0xFF, {0x01}, false, 0},
        {0xF1, {0x00, 0x01, 0x55}, true, 3},
        {0x90, {60}, false, 0},
        {0xC0, {}, false, 0},
    };
    for (const auto& c : cases) {
        const uint8_t* p = c.data.data();
        const bool ok = MidiSkipEventData(p, c.data.data() + c.data.size(), c.status);
        EXPECT_EQ(ok, c.ok) << std::hex << int(c.status);
        if (ok && c.ok) {
            EXPECT_EQ(static_cast<std::size_t>(p - c.data.data()), c.used) << std::hex << int(c.status);
        }
    }

    // A system-exclusive message of 200 bytes, announced with a two-byte count.
    Bytes big{0x81, 0x48};
    // The count 0x81 0x48 is 1*128 + 72 = 200, so two count bytes plus 200 data bytes, the last
    // set to 0xF7, are skipped, and the cursor lands exactly on the end.
    big.resize(2 + 200, 0x11);
    big.back() = 0xF7;
    const uint8_t* p = big.data();
    ASSERT_TRUE(MidiSkipEventData(p, big.data() + big.size(), 0xF0));
    EXPECT_EQ(p, big.data() + big.size());
}

// Running status keeps the last channel status: a byte below 0x80 after the delta is read as the
// first data byte under that status. The meta event in between does not reset it, since 0x00 64 0
// still reads as 0x90. Velocity 0 under 0x90 counts as a note off, and the last delta 0x81 0x00 is
// 128 ticks.
TEST(MidiBytes, ReadEventKeepsRunningStatus) {
    const Bytes track{
        0x00, 0x90, 60, 100,        // note on
        0x60, 62, 90,               // running status: another note on
        0x10, 60, 0,                // running status, velocity 0: a note off
        0x00, 0xFF, 0x06, 0x03, 'A', 'B', 'C',  // marker
        0x00, 64, 0,                // running status survives the meta event
        0x00, 0xC3, 33,             // program change, one data byte
        0x81, 0x00, 0xFF, 0x2F, 0x00,
    };
    const uint8_t* p = track.data();
    const uint8_t* end = track.data() + track.size();
    // Zero means no running status yet; the reader fills it in once it reads a channel status.
    uint8_t running = 0;
    MidiEvent e;
    ASSERT_TRUE(MidiReadEvent(p, end, running, e));
    EXPECT_TRUE(e.IsNoteOn());
    EXPECT_EQ(e.data1, 60);
    ASSERT_TRUE(MidiReadEvent(p, end, running, e));
    EXPECT_EQ(e.delta, 0x60u);
    EXPECT_EQ(e.status, 0x90);
    EXPECT_EQ(e.data1, 62);
    EXPECT_EQ(e.data2, 90);
    ASSERT_TRUE(MidiReadEvent(p, end, running, e));
    EXPECT_TRUE(e.IsNoteOff());
    ASSERT_TRUE(MidiReadEvent(p, end, running, e));
    EXPECT_TRUE(e.IsMeta());
    EXPECT_EQ(e.metaType, 0x06);
    // For a meta event, data and length give the payload that follows the type and count bytes.
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(e.data), e.length), "ABC");
    ASSERT_TRUE(MidiReadEvent(p, end, running, e));
    EXPECT_EQ(e.status, 0x90);
    EXPECT_EQ(e.data1, 64);
    ASSERT_TRUE(MidiReadEvent(p, end, running, e));
    EXPECT_EQ(e.status, 0xC3);
    EXPECT_EQ(e.data1, 33);
    ASSERT_TRUE(MidiReadEvent(p, end, running, e));
    EXPECT_EQ(e.delta, 0x80u);
    EXPECT_TRUE(e.IsEndOfTrack());
    EXPECT_EQ(p, end);
    // With the cursor at the end there is no event left to read.
    EXPECT_FALSE(MidiReadEvent(p, end, running, e));
}

// Each case breaks off inside an event or holds a byte that is not allowed. The reader must fail
// and leave the cursor no further than the end, even with a running status already set.
TEST(MidiBytes, ReadEventRefusesBrokenData) {
    struct Case { const char* what; Bytes bytes; uint8_t running; };
    const Case cases[] = {
        {"data byte without running status", {0x00, 0x40, 0x40}, 0},
        {"channel message cut short", {0x00, 0x90, 60}, 0},
        {"data byte above 0x7F", {0x00, 0xB0, 7, 0x90}, 0},
        {"meta length beyond the range", {0x00, 0xFF, 0x01, 0x05, 'a'}, 0},
        {"meta without type byte", {0x00, 0xFF}, 0},
        {"delta cut short", {0x80}, 0},
        {"delta and nothing else", {0x00}, 0x90},
    };
    for (const auto& c : cases) {
        const uint8_t* p = c.bytes.data();
        uint8_t running = c.running;
        MidiEvent e;
        EXPECT_FALSE(MidiReadEvent(p, c.bytes.data() + c.bytes.size(), running, e)) << c.what;
        EXPECT_LE(p, c.bytes.data() + c.bytes.size()) << c.what;
    }
}

// Reads every track of a file to its end-of-track event with the readers above.
// Returns the number of events read, or -1 when the file does not parse.
long ReadWholeFile(const std::vector<uint8_t>& file) {
    const uint8_t* p = file.data();
    const uint8_t* end = file.data() + file.size();
    uint32_t length = 0;
    uint16_t format = 0, tracks = 0, division = 0;
    // The header length must cover the six bytes of format, track count and division, and any
    // extra header bytes are stepped over by length - 6. Format and division are read only to move
    // past them.
    if (!MidiMatchHeaderTag(p, end) || !MidiReadDWord(p, end, length) || length < 6 ||
        !MidiReadWord(p, end, format) || !MidiReadWord(p, end, tracks) || !MidiReadWord(p, end, division))
        return -1;
    p += length - 6;
    long events = 0;
    for (int t = 0; t < tracks; ++t) {
        // A track whose stated length runs past the file fails the whole file, and its events are
        // then read only up to trackEnd.
        if (!MidiMatchTrackTag(p, end) || !MidiReadDWord(p, end, length) ||
            static_cast<std::size_t>(end - p) < length)
            return -1;
        const uint8_t* q = p;
        const uint8_t* trackEnd = p + length;
        // Running status starts over in each track.
        uint8_t running = 0;
        bool ended = false;
        // Reading stops at the first end-of-track event. A track that reaches trackEnd without one
        // fails.
        while (q < trackEnd && !ended) {
            MidiEvent e;
            if (!MidiReadEvent(q, trackEnd, running, e))
                return -1;
            ended = e.IsEndOfTrack();
            // The end-of-track event itself is counted too.
            ++events;
        }
        if (!ended)
            return -1;
        // The next track starts at the stated length, not where reading stopped, so any bytes
        // after end-of-track are skipped.
        p = trackEnd;
    }
    return events;
}

// Only whether the count is positive is checked. A good file must yield at least one event, and a
// broken, foreign or empty one must make ReadWholeFile return -1.
TEST(MidiBytes, PublicConformanceFiles) {
    const std::filesystem::path dir = std::filesystem::path(QK_TESTDATA) / "midi-conformance";
    ASSERT_TRUE(std::filesystem::is_directory(dir)) << dir;
    struct Case { const char* file; bool ok; };
    const Case cases[] = {
        {"test-c-major-scale.mid", true},
        {"test-running-status-metaevent.mid", true},
        {"test-running-status-sysex.mid", true},
        {"test-vlq-4-byte.mid", true},
        {"test-all-gs-sounds.mid", true},
        {"test-sysex-7x-08-0x-scale-tuning.mid", true},
        {"test-karaoke-kar.mid", true},
        {"test-corrupt-file-missing-byte.mid", false},
        {"test-not-a-midi-file.mid", false},
        {"test-empty-file.mid", false},
    };
    for (const auto& c : cases) {
        std::ifstream in(dir / c.file, std::ios::binary);
        ASSERT_TRUE(in) << c.file;
        // The extra parentheses keep this from being parsed as a function declaration; the whole
        // file is read as raw bytes.
        const std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        const long events = ReadWholeFile(bytes);
        EXPECT_EQ(events > 0, c.ok) << c.file << " " << events;
    }
}

}  // namespace
