/*
 * Tests for CChordPtrArray, which holds tick-ordered items of types 0-24. A new array starts with
 * one seed item per type at tick 0. The tests cover ordered insertion, the last-before lookup and
 * its cached position, resetting and reading current values, and the style and section at a tick.
 * They also check that SetValueAt drops items that would repeat a value, and that loading from the
 * stored form replaces all or nothing. Items flattens an array into (tick, type, value) tuples so
 * that whole contents compare in one expectation.
 */
#include "model/chords.h"

#include <gtest/gtest.h>

#include <tuple>
#include <vector>

#include "platform/archive.h"

namespace {

using Item = std::tuple<int32_t, int, int>;  // tick, type, value

std::vector<Item> Items(const CChordPtrArray& a) {
    std::vector<Item> out;
    for (int i = 0; i < a.GetCount(); ++i) out.emplace_back(a.GetAt(i)->GetTick(), a.GetAt(i)->type, a.GetAt(i)->value);
    return out;
}

// The items of one type, in array order.
std::vector<Item> OfType(const CChordPtrArray& a, int type) {
    std::vector<Item> out;
    for (const Item& i : Items(a))
        if (std::get<1>(i) == type) out.push_back(i);
    return out;
}

}  // namespace

TEST(ChordPtrArray, NewArraySeedsEveryTypeAtTickZero) {
    CChordPtrArray a;
    const std::vector<Item> expect = {
        {0, 0, 0},    {0, 1, 1},    {0, 2, 1},    {0, 3, 0},    {0, 4, 127},  {0, 5, 127},  {0, 6, 127},
        {0, 7, 127},  {0, 8, 127},  {0, 11, 127}, {0, 9, 127},  {0, 10, 127}, {0, 12, 127}, {0, 13, 127},
        {0, 14, 127}, {0, 15, 127}, {0, 16, 127}, {0, 17, 127}, {0, 18, 127}, {0, 19, 127}, {0, 20, 127},
        {0, 21, 127}, {0, 22, 127}, {0, 23, 127}, {0, 24, 127}};
    EXPECT_EQ(Items(a), expect);
    AccompState seeds{};
    for (int t = 0; t < ChordValue::kCount; ++t) seeds[static_cast<std::size_t>(t)] = ChordSeedValue(t);
    EXPECT_EQ(a.GetCurrentValues(), seeds);
    for (int32_t tick : {0, 1, 480, 100000}) {
        int style = -1, section = -1;
        a.GetStyleSectionAt(tick, style, section);
        EXPECT_EQ(style, 0) << tick;
        EXPECT_EQ(section, 1) << tick;
    }
    // A default item has type 0xFF, which InsertByTick refuses (see the next test).
    EXPECT_EQ(CChordData().type, 0xFF);
}

TEST(ChordPtrArray, InsertByTickGoesBehindEqualTicks) {
    CChordPtrArray a;
    // RemoveAll drops the 25 seeds, so only the items inserted here remain.
    a.RemoveAll();
    a.InsertByTick(std::make_unique<CChordData>(480, 0, 1));
    a.InsertByTick(std::make_unique<CChordData>(0, 0, 2));
    a.InsertByTick(std::make_unique<CChordData>(480, 1, 3));
    a.InsertByTick(std::make_unique<CChordData>(240, 2, 4));
    // Items with equal ticks keep their insertion order: value 1 comes before value 3 at tick 480.
    EXPECT_EQ(Items(a), (std::vector<Item>{{0, 0, 2}, {240, 2, 4}, {480, 0, 1}, {480, 1, 3}}));
    // Only types 0-24 exist, so type 25 is refused with -1 and the count stays at 4.
    EXPECT_EQ(a.InsertByTick(std::make_unique<CChordData>(0, 25, 1)), -1);
    EXPECT_EQ(a.InsertByTick(std::make_unique<CChordData>()), -1);  // type 0xFF
    EXPECT_EQ(a.GetCount(), 4);
}

TEST(ChordPtrArray, FindLastBeforeAndItsCache) {
    CChordPtrArray a;
    a.InsertByTick(std::make_unique<CChordData>(480, 0, 5));
    a.InsertByTick(std::make_unique<CChordData>(480, 0, 6));
    a.InsertByTick(std::make_unique<CChordData>(960, 1, 7));
    int stop = -1;
    CChordData* found = a.FindLastBefore(479, 0, &stop);
    ASSERT_NE(found, nullptr);
    EXPECT_EQ(found->GetTick(), 0);
    // The 25 seeds at tick 0 come before the two items at 480, so stop 25 is the index of the
    // first item past tick 479.
    EXPECT_EQ(stop, 25);
    found = a.FindLastBefore(700, 0, &stop);
    ASSERT_NE(found, nullptr);
    EXPECT_EQ(found->value, 6);  // the last of two at 480
    // The items at 480 sit at indices 25 and 26, so stop 27 points at the item at 960.
    EXPECT_EQ(stop, 27);
    // The last lookup is cached as the pair of tick 700 and index 27.
    EXPECT_EQ(a.GetCachedTick(), 700);
    EXPECT_EQ(a.GetCachedIndex(), 27);
    EXPECT_EQ(a.FindLastBefore(5000, 1, &stop)->value, 7);
    // With the item at 960 included, stop is 28, which equals the count.
    EXPECT_EQ(stop, 28);
    EXPECT_EQ(a.FindLastBefore(-1, 0, &stop), nullptr);
    // No item lies at or before tick -1, so the result is null and stop is 0.
    EXPECT_EQ(stop, 0);
    a.RemoveAll();
    EXPECT_EQ(a.FindLastBefore(100, 0), nullptr);
}

TEST(ChordPtrArray, ResetCurrentValuesTakesTheLastItemAtTickZero) {
    CChordPtrArray a;
    a.InsertByTick(std::make_unique<CChordData>(0, 0, 4));
    a.InsertByTick(std::make_unique<CChordData>(0, 0, 9));
    a.InsertByTick(std::make_unique<CChordData>(1, 1, 30));  // not at tick 0
    a.SetCurrentValue(1, 77);
    a.SetCurrentValue(14, 50);
    a.ResetCurrentValues();
    // Type 0 has three items at tick 0 (seed 0, then 4, then 9), and the last one, 9, wins.
    EXPECT_EQ(a.GetCurrentValue(0), 9);
    EXPECT_EQ(a.GetCurrentValue(1), 1);   // seed value again
    EXPECT_EQ(a.GetCurrentValue(14), 127);  // from the item at tick 0
    // Resetting also clears the lookup cache, which -1 marks.
    EXPECT_EQ(a.GetCachedTick(), -1);
    // Without items, types 0-13 go back to their seeds and 14-24 stay.
    a.RemoveAll();
    a.SetCurrentValue(2, 9);
    a.SetCurrentValue(20, 9);
    a.ResetCurrentValues();
    EXPECT_EQ(a.GetCurrentValue(2), 1);
    EXPECT_EQ(a.GetCurrentValue(20), 9);
}

TEST(ChordPtrArray, StyleAndSectionAtATick) {
    CChordPtrArray a;
    // The style number changes at 960 and the section at 1920. Before those ticks the seeds give
    // style 0 and section 1.
    a.SetValueAt(ChordValue::kStyleNumber, 960, 12);
    a.SetValueAt(ChordValue::kStyleSection, 1920, 3);
    struct Case {
        int32_t tick;
        int style, section;
    };
    for (const Case& c : {Case{0, 0, 1}, Case{959, 0, 1}, Case{960, 12, 1}, Case{2000, 12, 3}}) {
        int style = -1, section = -1;
        a.GetStyleSectionAt(c.tick, style, section);
        EXPECT_EQ(style, c.style) << c.tick;
        EXPECT_EQ(section, c.section) << c.tick;
    }
    // With no items of the two types the defaults are 0 and 1.
    a.RemoveAll();
    int style = -1, section = -1;
    a.GetStyleSectionAt(100, style, section);
    EXPECT_EQ(style, 0);
    EXPECT_EQ(section, 1);
}

// SetValueAt on the root (type 0), whose seed is 0 at tick 0.
TEST(ChordPtrArray, SetValueAtCases) {
    struct Step {
        int32_t tick;
        uint8_t value;
    };
    struct Case {
        const char* name;
        std::vector<Step> steps;
        std::vector<Item> roots;  // items of type 0 afterwards
    };
    // Worked example for "deleting the item at the tick and the next one together". Setting 0 at
    // 480 would repeat the seed 0, so the item at 480 goes. The next root item, at 960, also holds
    // 0, so it goes too, which leaves only the seed.
    const Case cases[] = {
        {"a new value inserts an item", {{480, 5}}, {{0, 0, 0}, {480, 0, 5}}},
        {"the same value at a later tick inserts again (no repeat check without an item at the tick)",
         {{480, 5}, {960, 5}},
         {{0, 0, 0}, {480, 0, 5}, {960, 0, 5}}},
        {"an item at the tick is overwritten", {{480, 5}, {480, 7}}, {{0, 0, 0}, {480, 0, 7}}},
        {"an item at the tick that would repeat the value before it is deleted",
         {{480, 5}, {480, 0}},
         {{0, 0, 0}}},
        {"the next item of the type is deleted when it holds the new value",
         {{480, 5}, {960, 7}, {480, 7}},
         {{0, 0, 0}, {480, 0, 7}}},
        {"deleting the item at the tick and the next one together",
         {{480, 5}, {960, 0}, {480, 0}},
         {{0, 0, 0}}},
        {"only the next item is looked at", {{480, 5}, {960, 6}, {1440, 7}, {480, 7}},
         {{0, 0, 0}, {480, 0, 7}, {960, 0, 6}, {1440, 0, 7}}},
        {"the item at tick 0 is overwritten (nothing stands before it)", {{0, 4}}, {{0, 0, 4}}},
        {"a negative tick counts as 0", {{-5, 4}}, {{0, 0, 4}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        CChordPtrArray a;
        for (const Step& s : c.steps) {
            ASSERT_TRUE(a.SetValueAt(ChordValue::kRoot, s.tick, s.value));
            EXPECT_EQ(a.GetCurrentValue(ChordValue::kRoot), s.value);
        }
        EXPECT_EQ(OfType(a, ChordValue::kRoot), c.roots);
        // The 24 seeds of the other types stay, so the count is 24 plus the number of root items.
        EXPECT_EQ(a.GetCount(), 24 + static_cast<int>(c.roots.size()));  // other types untouched
    }
}

TEST(ChordPtrArray, SetValueAtRefusesUnknownTypes) {
    CChordPtrArray a;
    EXPECT_FALSE(a.SetValueAt(25, 0, 1));
    EXPECT_FALSE(a.SetValueAt(-1, 0, 1));
    // Both refusals leave only the 25 seeds.
    EXPECT_EQ(a.GetCount(), 25);
}

TEST(ChordPtrArray, ValuesAtATick) {
    CChordPtrArray a;
    a.SetValueAt(ChordValue::kRoot, 480, 0x10 | 3);  // E flat
    a.SetValueAt(ChordValue::kChordType, 480, 21);
    a.SetValueAt(14, 960, 90);
    const AccompState at500 = a.GetValuesAt(500);
    EXPECT_EQ(at500[0], 0x13);
    EXPECT_EQ(at500[1], 21);
    // At tick 500 type 14 still has its seed 127; the value 90 applies only from tick 960.
    EXPECT_EQ(at500[14], 127);
    EXPECT_EQ(a.GetValuesAt(960)[14], 90);
    // Tick 479 is before the root item at 480, so the seed 0 applies.
    EXPECT_EQ(a.GetValuesAt(479)[0], 0);
}

namespace {

// Builds the stored form by hand: a u32 item count, then for each item a u32 tick, one type byte
// and one value byte.
std::vector<uint8_t> ChordBytes(const std::vector<Item>& items) {
    std::vector<uint8_t> b;
    auto u32 = [&b](uint32_t v) {
        // Writes the u32 low byte first.
        for (int i = 0; i < 4; ++i) b.push_back(static_cast<uint8_t>(v >> (8 * i)));
    };
    u32(static_cast<uint32_t>(items.size()));
    for (const auto& [tick, type, value] : items) {
        u32(static_cast<uint32_t>(tick));
        b.push_back(static_cast<uint8_t>(type));
        b.push_back(static_cast<uint8_t>(value));
    }
    return b;
}

}  // namespace

TEST(ChordPtrArray, StoredForm) {
    CChordPtrArray a;
    a.RemoveAll();
    a.InsertByTick(std::make_unique<CChordData>(0, 0, 2));
    a.InsertByTick(std::make_unique<CChordData>(0x01020304, 24, 0x81));
    ArchiveWriter out;
    Archive store(out);
    a.Serialize(store);
    // The bytes are the count 2, then the item (0, 0, 2). The tick 0x01020304 follows as 04 03 02
    // 01, then type 24 and value 0x81.
    const std::vector<uint8_t> expect = {2, 0, 0, 0, 0, 0, 0, 0, 0, 2, 0x04, 0x03, 0x02, 0x01, 24, 0x81};
    EXPECT_EQ(out.GetBytes(), expect);
}

TEST(ChordPtrArray, LoadingReplacesTheSeedsOfTheTypesStoredAtTickZero) {
    CChordPtrArray a;
    const std::vector<uint8_t> bytes = ChordBytes({{0, 0, 2}, {0, 0, 3}, {0, 3, 7}, {480, 1, 9}, {240, 2, 4}});
    ArchiveReader in(bytes);
    Archive load(in);
    a.Serialize(load);
    EXPECT_TRUE(in.AtEnd());
    // Seeds of types 0 and 3 gave way; the rest stay in front, the stored
    // items follow by tick.
    EXPECT_EQ(OfType(a, 0), (std::vector<Item>{{0, 0, 2}, {0, 0, 3}}));
    EXPECT_EQ(OfType(a, 3), (std::vector<Item>{{0, 3, 7}}));
    EXPECT_EQ(OfType(a, 1), (std::vector<Item>{{0, 1, 1}, {480, 1, 9}}));
    // The seeds of types 0 and 3 are replaced, which leaves 23 seeds, and the 5 stored items are
    // added.
    EXPECT_EQ(a.GetCount(), 23 + 5);
    // The stored item at 240 is placed before the one at 480, so the array ends with tick 480.
    EXPECT_EQ(std::get<0>(Items(a).back()), 480);
    a.ResetCurrentValues();
    // Type 0 takes 3, the value of the last of its two stored items at tick 0.
    EXPECT_EQ(a.GetCurrentValue(0), 3);
    EXPECT_EQ(a.GetCurrentValue(3), 7);
}

TEST(ChordPtrArray, LoadingAStoredArrayAgainAddsNothing) {
    CChordPtrArray a;
    a.SetValueAt(0, 480, 5);
    a.SetValueAt(7, 960, 40);
    std::vector<uint8_t> first;
    {
        ArchiveWriter out;
        Archive store(out);
        a.Serialize(store);
        first = out.TakeBytes();
    }
    CChordPtrArray b;
    ArchiveReader in(first);
    Archive load(in);
    // The stored form holds an item of every type at tick 0, so loading replaces every seed and b
    // ends up equal to a.
    b.Serialize(load);
    EXPECT_EQ(Items(b), Items(a));
}

TEST(ChordPtrArray, BadStoredValuesLeaveTheArrayAsItWas) {
    const std::vector<std::vector<uint8_t>> cases = {
        ChordBytes({{0, 0, 2}, {10, 25, 1}}),       // type 25
        ChordBytes({{0, 0, 2}, {10, 0xFF, 1}}),     // type 0xFF
        {3, 0, 0, 0, 0, 0, 0, 0, 0, 2},             // count larger than the data
        {0xFF, 0xFF, 0xFF, 0xFF},                   // a huge count
        {1, 0, 0},                                  // cut in the count
    };
    for (const auto& bytes : cases) {
        CChordPtrArray a;
        // The array is changed away from its seeds first, so the comparison shows that a failed
        // load leaves these contents unchanged.
        a.SetValueAt(1, 480, 3);
        const auto before = Items(a);
        ArchiveReader in(bytes);
        Archive load(in);
        EXPECT_THROW(a.Serialize(load), FormatError) << testing::PrintToString(bytes);
        EXPECT_EQ(Items(a), before);
    }
}
