/*
 * Round-trips bytes through ArchiveWriter and ArchiveReader. It covers little-endian numbers,
 * strings whose length prefix grows from one to three to seven bytes, and reads that throw
 * FormatError when bytes run short or a length is impossible. A writer fills a byte vector that
 * GetBytes returns. A reader walks given bytes with a position that a failed read leaves unmoved.
 * Archive wraps one side with a version and throws std::logic_error when asked for the other side.
 */
#include "platform/archive.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using Bytes = std::vector<uint8_t>;

// The caller has already asserted that the written size covers the prefix, so n never runs past
// the end.
Bytes Prefix(const Bytes& bytes, std::size_t n) { return Bytes(bytes.begin(), bytes.begin() + static_cast<long>(n)); }

}  // namespace

TEST(Archive, NumbersAreLittleEndian) {
    ArchiveWriter out;
    out.WriteU8(0x12);
    out.WriteI8(-2);
    out.WriteU16(0x3456);
    out.WriteI16(-3);
    out.WriteU32(0x789ABCDE);
    out.WriteI32(-4);
    out.WriteFloat(1.5f);
    out.WriteDouble(-2.25);
    // Each value is stored low byte first: -3 as 16 bits is 0xFFFD, giving FD FF, and 0x789ABCDE
    // gives DE BC 9A 78. The float 1.5f has the bits 0x3FC00000, giving 00 00 C0 3F.
    const Bytes expect = {0x12, 0xFE, 0x56, 0x34, 0xFD, 0xFF, 0xDE, 0xBC, 0x9A, 0x78, 0xFC, 0xFF, 0xFF, 0xFF,
                          0x00, 0x00, 0xC0, 0x3F,                          // 1.5f
                          0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x02, 0xC0};  // -2.25
    EXPECT_EQ(out.GetBytes(), expect);

    ArchiveReader in(expect);
    EXPECT_EQ(in.ReadU8(), 0x12);
    EXPECT_EQ(in.ReadI8(), -2);
    EXPECT_EQ(in.ReadU16(), 0x3456);
    EXPECT_EQ(in.ReadI16(), -3);
    EXPECT_EQ(in.ReadU32(), 0x789ABCDEu);
    EXPECT_EQ(in.ReadI32(), -4);
    EXPECT_EQ(in.ReadFloat(), 1.5f);
    EXPECT_EQ(in.ReadDouble(), -2.25);
    EXPECT_TRUE(in.AtEnd());
    // The reader is now at the end, so one more byte must throw.
    EXPECT_THROW(in.ReadU8(), FormatError);
}

// The length prefix of each string form, written and read back.
TEST(Archive, StringLengthPrefixForms) {
    struct Case {
        std::size_t length;
        Bytes prefix;
    };
    // Lengths 0 to 254 take one byte. Lengths from 255 take 0xFF and a 16-bit value, so 300 =
    // 0x012C is written FF 2C 01. In the 16-bit slot, 0xFFFF escapes to a 32-bit length and 0xFFFE
    // is refused, so the 16-bit form ends at 0xFFFD.
    const Case cases[] = {
        {0, {0x00}},
        {5, {0x05}},
        {254, {0xFE}},
        {255, {0xFF, 0xFF, 0x00}},
        {300, {0xFF, 0x2C, 0x01}},
        {0xFFFD, {0xFF, 0xFD, 0xFF}},
        {0xFFFE, {0xFF, 0xFF, 0xFF, 0xFE, 0xFF, 0x00, 0x00}},
        {0x10000, {0xFF, 0xFF, 0xFF, 0x00, 0x00, 0x01, 0x00}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.length);
        std::string text(c.length, 'x');
        if (!text.empty()) text.back() = '\xA4';  // bytes pass as they are
        ArchiveWriter out;
        out.WriteString(text);
        ASSERT_EQ(out.GetSize(), c.prefix.size() + c.length);
        EXPECT_EQ(Prefix(out.GetBytes(), c.prefix.size()), c.prefix);
        ArchiveReader in(out.GetBytes());
        EXPECT_EQ(in.ReadString(), text);
        EXPECT_TRUE(in.AtEnd());
    }
}

TEST(Archive, ReadsLongerPrefixFormsForShortStrings) {
    // A reader takes any prefix form, also one longer than needed.
    const Bytes u16Form = {0xFF, 0x02, 0x00, 'a', 'b'};
    // After the FF FF FF escape, the length 3 is written in four bytes.
    const Bytes u32Form = {0xFF, 0xFF, 0xFF, 0x03, 0x00, 0x00, 0x00, 'a', 'b', 'c'};
    ArchiveReader a(u16Form);
    EXPECT_EQ(a.ReadString(), "ab");
    ArchiveReader b(u32Form);
    EXPECT_EQ(b.ReadString(), "abc");
}

TEST(Archive, BadStringsThrow) {
    // Each case must throw rather than read past the end; the empty input fails on its very first
    // prefix byte.
    const Bytes cases[] = {
        {0x03, 'a', 'b'},                    // shorter than its length
        {0xFF, 0x00},                        // cut inside the 16-bit length
        {0xFF, 0xFF, 0xFF, 0x01, 0x00},      // cut inside the 32-bit length
        {0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF},  // 4 GB claimed
        {0xFF, 0xFE, 0xFF, 0x00},            // 0xFFFE is no length
        {},
    };
    for (const Bytes& bytes : cases) {
        ArchiveReader in(bytes);
        EXPECT_THROW(in.ReadString(), FormatError) << testing::PrintToString(bytes);
    }
}

TEST(Archive, ReadsStopAtTheEndOfTheGivenBytes) {
    const Bytes bytes = {1, 2, 3, 4, 5, 6, 7};
    // A reader over the first 3 bytes only never sees the rest.
    ArchiveReader in(bytes.data(), 3);
    // The reader sees only 3 of the 7 bytes, so a 4-byte read fails.
    EXPECT_THROW(in.ReadU32(), FormatError);
    EXPECT_EQ(in.GetPosition(), 0u);  // a failed read takes nothing
    // The bytes 1, 2 read low byte first give 0x0201.
    EXPECT_EQ(in.ReadU16(), 0x0201);
    EXPECT_THROW(in.ReadU16(), FormatError);
    EXPECT_THROW(in.ReadDouble(), FormatError);
    EXPECT_THROW(in.ReadByteVector(2), FormatError);
    EXPECT_EQ(in.ReadByteVector(1), Bytes{3});
    EXPECT_TRUE(in.AtEnd());
    // A null pointer with a nonzero size still leaves nothing to read.
    ArchiveReader none(nullptr, 10);
    EXPECT_EQ(none.GetRemaining(), 0u);
    EXPECT_THROW(none.ReadU8(), FormatError);
}

TEST(Archive, CheckCountAgainstTheBytesLeft) {
    const Bytes bytes(24, 0);
    ArchiveReader in(bytes);
    // 24 bytes hold 4 items of 6 bytes, but 5 × 6 = 30 do not. After ReadU32 only 20 bytes remain,
    // so 4 × 6 fails.
    EXPECT_NO_THROW(in.CheckCount(4, 6, "items"));
    EXPECT_THROW(in.CheckCount(5, 6, "items"), FormatError);
    EXPECT_THROW(in.CheckCount(0xFFFFFFFFull, 1, "items"), FormatError);
    in.ReadU32();
    EXPECT_THROW(in.CheckCount(4, 6, "items"), FormatError);
}

TEST(Archive, LoadingAndStoringSides) {
    ArchiveWriter w;
    // A writer makes the storing side with the given version, and asking it for a reader throws.
    Archive store(w, SerialContext{kFileVersion1010});
    EXPECT_TRUE(store.IsStoring());
    EXPECT_FALSE(store.IsLoading());
    EXPECT_EQ(store.GetVersion(), kFileVersion1010);
    EXPECT_THROW(store.Reader(), std::logic_error);
    const Bytes bytes;
    ArchiveReader r(bytes);
    Archive load(r);
    EXPECT_TRUE(load.IsLoading());
    // With no context given, the version is kNativeFileVersion.
    EXPECT_EQ(load.GetVersion(), kNativeFileVersion);
    EXPECT_THROW(load.Writer(), std::logic_error);
}
