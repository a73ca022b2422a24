/*
 * Tests the system-message table, the measure-mark list and position text. The table is stored as
 * 255 records, each a length-prefixed name, a 32-bit auto-send flag, a 32-bit data length and the
 * data. GoldenTable writes this form by hand. A single Serialize method both stores and loads,
 * with the direction set by the Archive built over a writer or a reader. Failed loads must throw
 * FormatError and leave the table or list unchanged.
 */
#include "model/sysmsg.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/archive.h"
#include "model/inform.h"
#include "model/positiontext.h"

namespace {

using Bytes = std::vector<uint8_t>;

// Little-endian, the same layout the archive is expected to write.
void PutU32(Bytes& b, uint32_t v) {
    for (int i = 0; i < 4; ++i) b.push_back(static_cast<uint8_t>(v >> (8 * i)));
}

// A hand-written table: message 0 "GM On" (auto-send, 6 bytes), message 254
// named "x" with no data, every other record empty.
Bytes GoldenTable() {
    Bytes b;
    // Record indexes run from 0 to 254, matching SetMessage's rejection of index 255.
    for (int i = 0; i < 255; ++i) {
        if (i == 0) {
            b.push_back(5);
            for (char c : std::string("GM On")) b.push_back(static_cast<uint8_t>(c));
            PutU32(b, 1);
            PutU32(b, 6);
            for (uint8_t x : {0xF0, 0x7E, 0x7F, 0x09, 0x01, 0xF7}) b.push_back(x);
        } else if (i == 254) {
            b.push_back(1);
            b.push_back('x');
            PutU32(b, 0);
            PutU32(b, 0);
        } else {
            b.push_back(0);
            PutU32(b, 0);
            PutU32(b, 0);
        }
    }
    return b;
}

}  // namespace

TEST(SystemMsgData, NewTableIsEmpty) {
    CSystemMsgData t;
    for (int i = 0; i < CSystemMsgData::kMessageCount; ++i) {
        EXPECT_TRUE(t.GetMessage(i).name.empty());
        EXPECT_EQ(t.GetMessage(i).GetLength(), 0u);
        EXPECT_EQ(t.GetMessage(i).autoSend, 0);
    }
}

TEST(SystemMsgData, MessagesHoldAtMost255Bytes) {
    CSystemMsgData t;
    // 255 data bytes is the limit. 256 bytes is refused and leaves the record as it was, and
    // indexes 255 and -1 are refused too.
    EXPECT_TRUE(t.SetMessage(3, "max", Bytes(255, 0x11), true));
    EXPECT_EQ(t.GetMessage(3).GetLength(), 255u);
    EXPECT_EQ(t.GetMessage(3).autoSend, 1);
    EXPECT_FALSE(t.SetMessage(3, "long", Bytes(256, 0x22), false));
    EXPECT_EQ(t.GetMessage(3).name, "max");  // unchanged
    EXPECT_FALSE(t.SetMessage(255, "x", {}, false));
    EXPECT_FALSE(t.SetMessage(-1, "x", {}, false));
    // An out-of-range GetMessage returns an empty record rather than failing.
    EXPECT_TRUE(t.GetMessage(255).name.empty());
}

TEST(SystemMsgData, StoresAndLoadsTheGoldenTable) {
    CSystemMsgData t;
    t.SetMessage(0, "GM On", {0xF0, 0x7E, 0x7F, 0x09, 0x01, 0xF7}, true);
    t.SetMessage(254, "x", {}, false);
    ArchiveWriter out;
    Archive store(out);
    t.Serialize(store);
    EXPECT_EQ(out.GetBytes(), GoldenTable());

    const Bytes golden = GoldenTable();
    ArchiveReader in(golden);
    Archive load(in);
    CSystemMsgData back;
    back.Serialize(load);
    EXPECT_TRUE(in.AtEnd());
    EXPECT_EQ(back, t);
}

TEST(SystemMsgData, BadTablesLeaveTheTableAsItWas) {
    // Message 0 of 256 bytes, all of them there, then 254 empty records.
    Bytes tooLong = {0};
    PutU32(tooLong, 0);
    PutU32(tooLong, 256);
    tooLong.insert(tooLong.end(), 256, 0x42);
    for (int i = 1; i < 255; ++i) {
        tooLong.push_back(0);
        PutU32(tooLong, 0);
        PutU32(tooLong, 0);
    }
    Bytes truncated = GoldenTable();
    truncated.pop_back();
    // The three bad inputs are an over-long message, a table missing its last byte, and no bytes
    // at all.
    for (const Bytes& bytes : {tooLong, truncated, Bytes{}}) {
        CSystemMsgData t;
        t.SetMessage(7, "keep", {1, 2}, true);
        const CSystemMsgData before = t;
        ArchiveReader in(bytes);
        Archive load(in);
        EXPECT_THROW(t.Serialize(load), FormatError);
        EXPECT_EQ(t, before);
    }
}

TEST(InformList, StoredFormOfMeasureMarks) {
    CInformList marks;
    marks.Append(std::make_unique<CInformation>(2, 3));
    auto ending = std::make_unique<CInformation>(5);
    ASSERT_TRUE(ending->SetData(15, {3, 0, 0, 0}));
    marks.Append(std::move(ending));
    ArchiveWriter out;
    Archive store(out);
    marks.Serialize(store);
    // Count 2 as u32. Mark one: measure u32 2, kind byte 3, u16 length 0. Mark two: measure 5,
    // kind 15, length 4, then its four data bytes.
    const Bytes expect = {2, 0, 0, 0, 2, 0, 0, 0, 3, 0, 0, 5, 0, 0, 0, 15, 4, 0, 3, 0, 0, 0};
    EXPECT_EQ(out.GetBytes(), expect);

    CInformList back;
    back.Append(std::make_unique<CInformation>(9, 4));  // loading appends
    ArchiveReader in(expect);
    Archive load(in);
    back.Serialize(load);
    ASSERT_EQ(back.GetCount(), 3u);
    auto pos = back.GetHeadPosition();
    // Skips the mark that was there before loading.
    back.GetNextObject(pos);
    const CInformation* a = back.GetNextObject(pos);
    const CInformation* b = back.GetNextObject(pos);
    EXPECT_EQ(a->GetMeasure(), 2);
    EXPECT_EQ(a->kind, 3);
    EXPECT_EQ(a->GetLength(), 0u);
    EXPECT_EQ(b->GetMeasure(), 5);
    EXPECT_EQ(b->kind, 15);
    EXPECT_EQ(b->GetData(), (Bytes{3, 0, 0, 0}));
}

TEST(InformList, DataLengthIsUnsignedAndChecked) {
    // A 40000-byte mark (above the signed 16-bit range) comes back whole.
    CInformList marks;
    auto big = std::make_unique<CInformation>(1);
    // 40000 fits the unsigned 16-bit length. 0x10000 does not, so SetData refuses it.
    ASSERT_TRUE(big->SetData(7, Bytes(40000, 0x5A)));
    marks.Append(std::move(big));
    ArchiveWriter out;
    Archive store(out);
    marks.Serialize(store);
    CInformList back;
    ArchiveReader in(out.GetBytes());
    Archive load(in);
    back.Serialize(load);
    EXPECT_EQ(back.GetHead()->GetLength(), 40000u);
    EXPECT_FALSE(CInformation().SetData(1, Bytes(0x10000, 0)));
    // A length beyond the data fails and appends nothing.
    const Bytes bad = {2, 0, 0, 0, 2, 0, 0, 0, 3, 0, 0, 5, 0, 0, 0, 15, 5, 0, 3, 0, 0, 0};
    CInformList list;
    ArchiveReader badIn(bad);
    Archive badLoad(badIn);
    EXPECT_THROW(list.Serialize(badLoad), FormatError);
    EXPECT_TRUE(list.IsEmpty());
}

TEST(PositionText, MeasureBeatTick) {
    // Measure and beat are zero-based and shown plus one. Measure and tick pad to three digits and
    // beat to two, and wider values are not cut: 1234 gives "1235".
    EXPECT_EQ(FormatPosition(0, 0, 5), "001:01:005");
    EXPECT_EQ(FormatPosition(11, 2, 119), "012:03:119");
    EXPECT_EQ(FormatPosition(1234, 99, 1000), "1235:100:1000");
}
