/*
 * Tests the style data writer against the layout that CStyleData reads back. Built files begin
 * with the signature, then a 32-bit style count at offset 34 (the N field), then a table of 32-bit
 * record offsets counted from N, then the records. Each record has a 1201-byte header of name,
 * flag, key and 21 section entries of 55 bytes, followed by the section data. The tests cover an
 * empty list, the exact record layout, name truncation and the key, the limits the writer refuses,
 * and a failed write that must leave the existing file untouched.
 */
#include "stylebuilder/styleresfile.h"

#include "engine/core/stylefile.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>

namespace {

namespace fmt = qk::stylefmt;
using Bytes = std::vector<uint8_t>;

uint32_t U32(const Bytes& b, std::size_t at) { return fmt::GetU32(b.data() + at); }
uint16_t U16(const Bytes& b, std::size_t at) { return fmt::GetU16(b.data() + at); }

// Entry 0 gets `firstLength` bytes of 0xA5 and origin 0, so it is easy to spot. Every other entry
// holds kEmptySection, which is 41 bytes long.
StyleResStyle MakeStyle(const std::string& name, std::size_t firstLength) {
    StyleResStyle style;
    style.name = name;
    for (int e = 0; e < fmt::kSectionCount; ++e) {
        StyleResSection s;
        // Entry e is named after the section that kEntrySection maps it to, not after section e
        // itself.
        s.name = std::string(fmt::kSectionNames[static_cast<std::size_t>(fmt::kEntrySection[static_cast<std::size_t>(e)])]);
        if (e == 0) {
            s.data.assign(firstLength, 0xA5);
            s.origin = 0;
        } else {
            s.data.assign(fmt::kEmptySection.begin(), fmt::kEmptySection.end());
        }
        style.sections.push_back(std::move(s));
    }
    return style;
}

TEST(StyleResWriter, EmptyListIsSignatureAndZero) {
    Bytes file;
    qk::Message message;
    ASSERT_TRUE(BuildStyleResFile({}, file, message));
    Bytes expect(fmt::kSignature.begin(), fmt::kSignature.end());
    expect.insert(expect.end(), {0, 0, 0, 0});
    EXPECT_EQ(file, expect);
}

TEST(StyleResWriter, LaysOutRecordsAsTheReaderExpects) {
    Bytes file;
    qk::Message message;
    ASSERT_TRUE(BuildStyleResFile({MakeStyle("One", 100), MakeStyle("Two", 7)}, file, message));
    // Offsets count from the N field: the first record follows the table.
    EXPECT_EQ(U32(file, 34), 2u);
    // For two styles the table is 4 bytes of count plus two 4-byte offsets, so the first record
    // starts 12 bytes after N, at byte 46.
    EXPECT_EQ(U32(file, 38), 4u + 4u * 2u);
    const std::size_t rec1 = 34 + U32(file, 38);
    EXPECT_EQ(rec1, 46u);
    // 1201 header bytes, plus 100 bytes for entry 0, plus 20 empty entries of 41 bytes, gives
    // 2121. The second offset is therefore 12 + 2121 = 2133, which puts the second record at byte
    // 2167.
    const std::size_t length1 = 1201 + 100 + 20 * 41;
    EXPECT_EQ(U32(file, 42), 12u + length1);
    const std::size_t rec2 = 34 + U32(file, 42);
    EXPECT_EQ(file.size(), rec2 + 1201 + 7 + 20 * 41);

    EXPECT_EQ(U16(file, rec1), 0x0101);
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(&file[rec1 + 2])), "One");
    // Bytes 40 and 41 hold the minor flag and the key, as the long-name test shows. Both are 0
    // here.
    EXPECT_EQ(file[rec1 + 40], 0);
    EXPECT_EQ(file[rec1 + 41], 0);
    EXPECT_EQ(U16(file, rec1 + 42), 0x010A);
    EXPECT_EQ(U16(file, rec1 + 44), 21);
    uint32_t offset = 1201;
    for (int e = 0; e < 21; ++e) {
        // The entries begin at byte 46 and are 55 bytes each: 46 + 21 × 55 = 1201, the header
        // size.
        const std::size_t at = rec1 + 46 + 55 * static_cast<std::size_t>(e);
        const int index = fmt::kEntrySection[static_cast<std::size_t>(e)];
        EXPECT_EQ(std::string(reinterpret_cast<const char*>(&file[at])), fmt::kSectionNames[static_cast<std::size_t>(index)]);
        const uint32_t length = e == 0 ? 100 : 41;
        EXPECT_EQ(U32(file, at + 9), length);
        // Data offsets count from the start of the record and run on from 1201 by the length of
        // each entry before it.
        EXPECT_EQ(U32(file, at + 13), offset);
        EXPECT_EQ(U16(file, at + 17), 0);
        // The origin field holds 0 for the entry that has data and 0xFFFF for the empty ones.
        EXPECT_EQ(U16(file, at + 19), e == 0 ? 0 : 0xFFFF);
        EXPECT_EQ(U16(file, at + 21), 0);
        EXPECT_EQ(U16(file, at + 23), 19);
        for (int t = 0; t < 30; ++t)
            EXPECT_EQ(file[at + 25 + static_cast<std::size_t>(t)], 0x87);
        offset += length;
    }
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(&file[rec1 + 46 + 55 * 20])), "Setup");
    EXPECT_EQ(file[rec1 + 1201], 0xA5);
    // The data of entry 1 begins right after the 100 bytes of entry 0, at byte 1201 + 100 = 1301.
    EXPECT_TRUE(std::equal(fmt::kEmptySection.begin(), fmt::kEmptySection.end(), file.begin() + static_cast<std::ptrdiff_t>(rec1 + 1301)));
}

TEST(StyleResWriter, LongNameNeverReachesFlagAndKey) {
    StyleResStyle style = MakeStyle(std::string(60, 'N'), 10);
    style.minorFlag = 1;
    style.key = 0x3C;
    std::vector<uint8_t> record;
    ASSERT_TRUE(BuildStyleResRecord(style, record));
    // A 60-byte name is cut to 37 bytes, and byte 39 stays 0, so the name never spills into the
    // flag and key bytes at 40 and 41.
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(&record[2])), std::string(37, 'N'));
    EXPECT_EQ(record[39], 0);
    EXPECT_EQ(record[40], 1);
    EXPECT_EQ(record[41], 0x3C);
    // The section data is XORed with the key, so 0xA5 is stored as 0x99. The reader undoes this,
    // which is why the read-back data below is plain 0xA5.
    EXPECT_EQ(record[1201], 0xA5 ^ 0x3C);  // stored with the key

    qk::Message message;
    Bytes file;
    ASSERT_TRUE(BuildStyleResFile({style}, file, message));
    qk::Message error;
    const auto data = CStyleData::Read(file, error);
    ASSERT_TRUE(data) << error;
    const StyleResRecord* read = data->Style(1);
    EXPECT_EQ(read->name, std::string(37, 'N'));
    EXPECT_EQ(read->minorFlag, 1);
    EXPECT_EQ(read->key, 0x3C);
    EXPECT_EQ(Bytes(read->sections[0].data.begin(), read->sections[0].data.end()), Bytes(10, 0xA5));
    EXPECT_EQ(Bytes(read->sections[5].data.begin(), read->sections[5].data.end()),
              Bytes(fmt::kEmptySection.begin(), fmt::kEmptySection.end()));
}

TEST(StyleResWriter, RefusesWhatTheReaderWouldRefuse) {
    std::vector<uint8_t> record;
    StyleResStyle tooMany = MakeStyle("x", 1);
    // Duplicating the last entry makes 22 sections, one more than the record holds.
    tooMany.sections.push_back(tooMany.sections.back());
    EXPECT_FALSE(BuildStyleResRecord(tooMany, record));

    Bytes file;
    qk::Message message;
    // 201 styles are refused with a message, while 200 are accepted.
    std::vector<StyleResStyle> styles(201, MakeStyle("s", 1));
    EXPECT_FALSE(BuildStyleResFile(styles, file, message));
    EXPECT_FALSE(message.Empty());
    styles.resize(200);
    EXPECT_TRUE(BuildStyleResFile(styles, file, message));
}

TEST(StyleResWriter, FailedWriteLeavesTheOldFile) {
    const auto path = std::filesystem::path(QK_TEST_OUTPUT) / "styleres-writer.dat";
    qk::Message message;
    ASSERT_TRUE(WriteStyleResFile(path, {MakeStyle("Kept", 3)}, message)) << message;
    std::ifstream in(path, std::ios::binary);
    const Bytes before((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    in.close();

    // The oversized list fails while the file is being built, and the file from the first write
    // must survive byte for byte.
    std::vector<StyleResStyle> styles(201, MakeStyle("s", 1));
    EXPECT_FALSE(WriteStyleResFile(path, styles, message));
    std::ifstream again(path, std::ios::binary);
    const Bytes after((std::istreambuf_iterator<char>(again)), std::istreambuf_iterator<char>());
    EXPECT_EQ(after, before);
    // No temporary file is left behind.
    int files = 0;
    for (const auto& e : std::filesystem::directory_iterator(path.parent_path()))
        files += e.path().filename().string().rfind("styleres-writer.dat", 0) == 0 ? 1 : 0;
    EXPECT_EQ(files, 1);
    std::filesystem::remove(path);
}

}  // namespace
