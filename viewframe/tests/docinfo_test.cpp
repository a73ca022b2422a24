// The document information record: its stored order, byte by byte, and its
// round trip.
#include "viewframe/core/docinfo.h"

#include <gtest/gtest.h>

#include "platform/archive.h"

namespace {

using Bytes = std::vector<uint8_t>;
using qk::DocInfoRecord;

// The same Serialize method both stores and loads; the archive it is given decides the direction.
Bytes Store(DocInfoRecord& info) {
    ArchiveWriter out;
    Archive ar(out);
    info.Serialize(ar);
    return out.TakeBytes();
}

// The AtEnd check makes any bytes left unread after Serialize fail the test, so Store and Load
// must agree on the exact length.
DocInfoRecord Load(const Bytes& bytes) {
    DocInfoRecord info;
    ArchiveReader in(bytes);
    Archive ar(in);
    info.Serialize(ar);
    EXPECT_TRUE(in.AtEnd());
    return info;
}

// The three texts are cleared so they each take a single zero length byte, which puts style 0 at a
// fixed offset of 15 bytes.
TEST(DocInfo, OneStyleIsStoredInItsOwnOrderWithWeightBeforeEscapementAndOrientation) {
    DocInfoRecord info;
    info.author.clear();
    info.description.clear();
    info.title.clear();
    info.year = 2026;
    info.month = 12;
    info.day = 13;
    info.styleColour[0] = 0x11223344;
    info.styleShown[0] = 1;
    info.stylePlacement[0] = 2;
    qk::LogFont& f = info.styles[0];
    f.height = -16;
    f.width = 3;
    f.weight = 700;
    f.escapement = 900;
    f.orientation = 450;
    f.italic = 1;
    f.underline = 0;
    f.strikeOut = 1;
    f.charSet = 134;
    f.outPrecision = 3;
    f.clipPrecision = 2;
    f.quality = 1;
    f.pitchAndFamily = 0x22;
    f.SetFaceName("Song");
    const Bytes bytes = Store(info);

    // The date is three little-endian 32-bit values, 12 bytes in all, followed by one zero length
    // byte for each of the three cleared texts.
    const Bytes head = {0xEA, 0x07, 0, 0, 12, 0, 0, 0, 13, 0, 0, 0, 0, 0, 0};
    ASSERT_GE(bytes.size(), head.size());
    EXPECT_EQ(Bytes(bytes.begin(), bytes.begin() + head.size()), head) << "date, then three empty texts";

    // Each 32-bit field is little-endian, so a height of -16 is stored as F0 FF FF FF; the eight
    // single bytes after orientation follow the order of the fields set above.
    const Bytes style0 = {0x44, 0x33, 0x22, 0x11,  // colour
                          0x01, 0x00, 0x00, 0x00,  // shown
                          0x02, 0x00, 0x00, 0x00,  // placement
                          0xF0, 0xFF, 0xFF, 0xFF,  // height
                          0x03, 0x00, 0x00, 0x00,  // width
                          0xBC, 0x02, 0x00, 0x00,  // weight
                          0x84, 0x03, 0x00, 0x00,  // escapement
                          0xC2, 0x01, 0x00, 0x00,  // orientation
                          0x01, 0x00, 0x01, 0x86, 0x03, 0x02, 0x01, 0x22,
                          0x04, 'S',  'o',  'n',  'g'};
    ASSERT_GE(bytes.size(), head.size() + style0.size());
    EXPECT_EQ(Bytes(bytes.begin() + head.size(), bytes.begin() + head.size() + style0.size()), style0);
}

// Only the first two entries of values are written, and the colours and texts are each written
// second before first.
TEST(DocInfo, TheTailStoresTheFirstTwoValuesThenTheColoursAndTextsSecondFirst) {
    DocInfoRecord info;
    info.values = {0x01020304, 0x05060708, 0xAAAA, 0xBBBB};
    info.value5 = 0xCCCC;
    info.colour1 = 0x00C0C1C2;
    info.colour2 = 0x00D0D1D2;
    info.text1 = "one";
    info.text2 = "two";
    const Bytes bytes = Store(info);
    const Bytes tail = {0x04, 0x03, 0x02, 0x01, 0x08, 0x07, 0x06, 0x05, 0xD2, 0xD1, 0xD0, 0x00,
                        0xC2, 0xC1, 0xC0, 0x00, 3,    't',  'w',  'o',  3,    'o',  'n',  'e'};
    ASSERT_GE(bytes.size(), tail.size());
    EXPECT_EQ(Bytes(bytes.end() - tail.size(), bytes.end()), tail);

    const DocInfoRecord loaded = Load(bytes);
    EXPECT_EQ(loaded.values[0], 0x01020304u);
    EXPECT_EQ(loaded.values[1], 0x05060708u);
    // Fields that are not stored come back as zero from a freshly made record, which is why
    // loading does not reproduce values[2], values[3] or value5.
    EXPECT_EQ(loaded.values[2], 0u) << "not stored";
    EXPECT_EQ(loaded.values[3], 0u) << "not stored";
    EXPECT_EQ(loaded.value5, 0u) << "not stored";
    EXPECT_EQ(loaded.colour1, 0x00C0C1C2u);
    EXPECT_EQ(loaded.colour2, 0x00D0D1D2u);
    EXPECT_EQ(loaded.text1, "one");
    EXPECT_EQ(loaded.text2, "two");
}

TEST(DocInfo, EveryStoredFieldRoundTrips) {
    DocInfoRecord info;
    info.author = "Author \xD5\xC5";
    // At 300 characters the description is too long for a one-byte length, so this round trip
    // exercises the longer length form as well.
    info.description = std::string(300, 'd');  // a long text takes the 16-bit length form
    info.title = "Title";
    info.year = 1999;
    info.month = 2;
    info.day = 28;
    for (int s = 0; s < DocInfoRecord::kStyleCount; ++s) {
        info.styleColour[s] = 0x100 * s + 1;
        info.styleShown[s] = s & 1;
        info.stylePlacement[s] = s * 3;
        qk::LogFont& f = info.styles[s];
        f.height = -10 - s;
        f.width = s;
        f.weight = 100 * (s + 1);
        f.escapement = 10 * s;
        f.orientation = 20 * s;
        f.italic = s & 1;
        f.underline = (s >> 1) & 1;
        f.strikeOut = 1;
        f.charSet = static_cast<uint8_t>(s);
        f.outPrecision = 4;
        f.clipPrecision = 5;
        f.quality = 6;
        f.pitchAndFamily = 7;
        f.SetFaceName("Face" + std::to_string(s));
    }
    info.values = {5, 6, 0, 0};
    info.text1 = "t1";
    info.text2 = "t2";
    info.colour1 = 1;
    info.colour2 = 2;
    EXPECT_EQ(Load(Store(info)), info);
}

// The name buffer is first filled with 'x', so any byte that SetFaceName fails to zero after the
// name shows up in the loop below.
TEST(DocInfo, FaceNamesAreCutTo31BytesAndAZero) {
    for (const std::size_t length : {std::size_t{30}, std::size_t{31}, std::size_t{32}, std::size_t{40}}) {
        qk::LogFont font;
        font.faceName.fill('x');
        font.SetFaceName(std::string(length, 'F'));
        EXPECT_EQ(font.FaceName(), std::string(std::min<std::size_t>(length, 31), 'F')) << length;
        // Every byte from the end of the cut name to the end of the array must be zero. For 40
        // input bytes that means bytes 31 onward.
        for (std::size_t i = std::min<std::size_t>(length, 31); i < qk::LogFont::kFaceSize; ++i) {
            EXPECT_EQ(font.faceName[i], '\0') << length << " byte " << i;
        }
    }
}

TEST(DocInfo, ALoadedFaceNameOf40BytesIsCut) {
    // A file written by someone else may hold any length.
    DocInfoRecord info;
    Bytes bytes = Store(info);
    // Find style 0's face name: after the date, three texts and 12 + 20 + 8 bytes.
    std::size_t pos = 12;
    for (int t = 0; t < 3; ++t) pos += 1 + bytes[pos];
    // The skip covers colour, shown and placement (12 bytes), then height, width, weight,
    // escapement and orientation (20), then the eight one-byte font fields, which leaves pos at
    // the face name's length byte.
    pos += 12 + 20 + 8;
    const std::size_t oldLength = bytes[pos];
    const std::string longName(40, 'L');
    // The stored name and its length byte are replaced by a 40-byte name, longer than SetFaceName
    // itself would ever write.
    bytes.erase(bytes.begin() + pos, bytes.begin() + pos + 1 + oldLength);
    Bytes name = {40};
    name.insert(name.end(), longName.begin(), longName.end());
    bytes.insert(bytes.begin() + pos, name.begin(), name.end());
    const DocInfoRecord loaded = Load(bytes);
    EXPECT_EQ(loaded.styles[0].FaceName(), std::string(31, 'L'));
    EXPECT_EQ(loaded.styles[0].faceName[31], '\0');
}

// Every proper prefix of a valid record, from zero bytes up to one byte short, must throw
// FormatError; none may load quietly.
TEST(DocInfo, TruncatedRecordsFail) {
    DocInfoRecord info;
    const Bytes bytes = Store(info);
    for (std::size_t n = 0; n < bytes.size(); ++n) {
        DocInfoRecord target;
        ArchiveReader in(bytes.data(), n);
        Archive ar(in);
        EXPECT_THROW(target.Serialize(ar), FormatError) << n;
    }
}

}  // namespace
