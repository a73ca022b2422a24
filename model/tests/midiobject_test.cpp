#include "model/midiobject.h"

#include <gtest/gtest.h>

#include <limits>
#include <vector>

namespace {

// A timed item with an id so that tests can see the order of equal ticks.
class Item : public CMidiObject {
public:
    Item(int32_t tick, int id_) : CMidiObject(tick), id(id_) {}
    int id;
};

class ItemList : public CMidiTypedList<Item> {
public:
    using CMidiTypedList<Item>::AddTail;
    using CMidiTypedList<Item>::SortItemsByTick;
    using CMidiTypedList<Item>::TakeAll;
    using CMidiTypedList<Item>::TruncateTo;
};

std::unique_ptr<Item> MakeItem(int32_t tick, int id) { return std::make_unique<Item>(tick, id); }

// Ids in list order, read with the list's own walk.
std::vector<int> Ids(ItemList& list) {
    std::vector<int> ids;
    auto pos = list.GetHeadPosition();
    while (Item* item = list.GetNextObject(pos)) ids.push_back(item->id);
    return ids;
}

bool InTickOrder(ItemList& list) {
    int32_t last = -1;
    auto pos = list.GetHeadPosition();
    while (Item* item = list.GetNextObject(pos)) {
        if (item->GetTick() < last) return false;
        last = item->GetTick();
    }
    return true;
}

}  // namespace

TEST(MidiObject, MoveTickClampsAtZeroAndAtTheLargestTick) {
    struct Case { int32_t start; int64_t delta; int32_t expect; };
    const Case cases[] = {
        {100, 20, 120},
        {100, -30, 70},
        {100, -100, 0},
        {100, -500, 0},  // a negative delta larger than the tick gives 0
        {0, -1, 0},
        {std::numeric_limits<int32_t>::max() - 5, 100, std::numeric_limits<int32_t>::max()},
        {5, std::numeric_limits<int64_t>::min(), 0},
        {5, std::numeric_limits<int64_t>::max(), std::numeric_limits<int32_t>::max()},
    };
    for (const auto& c : cases) {
        Item o(c.start, 0);
        o.MoveTick(c.delta);
        EXPECT_EQ(o.GetTick(), c.expect) << c.start << " + " << c.delta;
    }
    Item negative(-40, 0);
    EXPECT_EQ(negative.GetTick(), 0);
    negative.SetTick(-1);
    EXPECT_EQ(negative.GetTick(), 0);
}

TEST(MidiObjectList, InsertByTickGoesBeforeEqualTicks) {
    ItemList list;
    list.InsertByTick(MakeItem(100, 1));
    list.InsertByTick(MakeItem(200, 2));
    list.InsertByTick(MakeItem(100, 3));  // before 1
    list.InsertByTick(MakeItem(0, 4));
    list.InsertByTick(MakeItem(300, 5));
    list.InsertByTick(MakeItem(200, 6));  // before 2
    EXPECT_EQ(Ids(list), (std::vector<int>{4, 3, 1, 6, 2, 5}));
}

TEST(MidiObjectList, InsertByTickFromGoesBehindEqualTicksAndMovesTheHint) {
    ItemList list;
    list.InsertByTick(MakeItem(100, 1));
    list.InsertByTick(MakeItem(200, 2));
    auto hint = list.GetHeadPosition();
    list.InsertByTickFrom(hint, MakeItem(100, 3));  // behind 1, hint stays on 2
    EXPECT_EQ(list.GetObjectAt(hint)->id, 2);
    list.InsertByTickFrom(hint, MakeItem(150, 4));
    list.InsertByTickFrom(hint, MakeItem(200, 5));  // behind 2: appended, hint on it
    EXPECT_EQ(list.GetObjectAt(hint)->id, 5);
    list.InsertByTickFrom(hint, MakeItem(200, 6));
    EXPECT_EQ(Ids(list), (std::vector<int>{1, 3, 4, 2, 5, 6}));
}

TEST(MidiObjectList, InsertByTickFromKeepsTickOrderForItemsOutOfOrder) {
    ItemList list;
    auto hint = list.GetHeadPosition();
    const int32_t ticks[] = {0, 50, 100, 100, 30, 200, 10, 10, 500, 100};
    int id = 0;
    for (int32_t t : ticks) list.InsertByTickFrom(hint, MakeItem(t, id++));
    EXPECT_TRUE(InTickOrder(list));
    EXPECT_EQ(list.GetCount(), 10u);
    // Equal ticks keep their arrival order: 2 and 3 at 100, then 9.
    EXPECT_EQ(Ids(list), (std::vector<int>{0, 6, 7, 4, 1, 2, 3, 9, 5, 8}));
}

TEST(MidiObjectList, WalksAndCursor) {
    ItemList list;
    EXPECT_EQ(list.GetCursorObject(), nullptr);
    auto end = list.End();
    EXPECT_EQ(list.GetNextObject(end), nullptr);
    EXPECT_EQ(list.GetObjectAt(list.End()), nullptr);

    for (int i = 0; i < 3; ++i) list.InsertByTick(MakeItem(i * 10, i));
    list.ResetCursor();
    EXPECT_EQ(list.GetCursorObject()->id, 0);
    EXPECT_EQ(list.GetNextCursorObject()->id, 0);
    EXPECT_EQ(list.GetNextCursorObject()->id, 1);
    EXPECT_EQ(list.GetCursorObject()->id, 2);

    // A range-for reads the items in order and leaves the cursor alone.
    std::vector<int> ranged;
    for (const Item& item : list) ranged.push_back(item.id);
    EXPECT_EQ(ranged, Ids(list));
    EXPECT_EQ(list.GetCursorObject()->id, 2);

    auto pos = list.GetTailPosition();
    EXPECT_EQ(list.GetNextObject(pos)->id, 2);
    EXPECT_EQ(pos, list.End());
    EXPECT_EQ(list.GetNextObject(pos), nullptr);  // stays at the end
    EXPECT_EQ(pos, list.End());
}

TEST(MidiObjectList, RemovingTheCursorItemMovesTheCursorOn) {
    ItemList list;
    for (int i = 0; i < 4; ++i) list.InsertByTick(MakeItem(i, i));
    list.ResetCursor();
    list.GetNextCursorObject();  // cursor on 1
    Item* one = list.GetCursorObject();
    std::unique_ptr<Item> taken = list.DetachAt(list.Find(one));
    ASSERT_EQ(taken.get(), one);
    EXPECT_EQ(list.GetCursorObject()->id, 2);
    list.RemoveAt(list.GetCursor());
    EXPECT_EQ(list.GetCursorObject()->id, 3);
    EXPECT_EQ(Ids(list), (std::vector<int>{0, 3}));
    EXPECT_EQ(list.Find(one), list.End());
    EXPECT_EQ(list.DetachAt(list.End()), nullptr);
    list.RemoveAll();
    EXPECT_TRUE(list.IsEmpty());
    EXPECT_EQ(list.GetCursorObject(), nullptr);
}

TEST(MidiObjectList, PositionsWalkBothWaysAndFollowTheirItemsIntoAnotherList) {
    ItemList a, b;
    for (int i = 0; i < 3; ++i) a.InsertByTick(MakeItem(i * 10, i));
    for (int i = 3; i < 5; ++i) b.InsertByTick(MakeItem(i * 10, i));
    auto last = a.End();
    --last;
    EXPECT_EQ(a.GetObjectAt(last)->id, 2);
    --last;
    EXPECT_EQ(a.GetObjectAt(last)->id, 1);
    const auto onThree = b.GetHeadPosition();
    ASSERT_TRUE(a.TakeAll(b));
    EXPECT_TRUE(b.IsEmpty());
    EXPECT_EQ(b.GetHead(), nullptr);
    EXPECT_EQ(a.GetCount(), 5u);
    EXPECT_EQ(Ids(a), (std::vector<int>{0, 1, 2, 3, 4}));
    // A position taken in the emptied list walks on in the list that has its item.
    auto pos = onThree;
    EXPECT_EQ(a.GetNextObject(pos)->id, 3);
    EXPECT_EQ(a.GetNextObject(pos)->id, 4);
    EXPECT_EQ(pos, a.End());
    // Taken out of one list, an item joins another; the first no longer holds it.
    std::unique_ptr<Item> one = a.DetachAt(a.Find(a.GetObjectAt(++a.GetHeadPosition())));
    ASSERT_EQ(one->id, 1);
    b.InsertByTick(std::move(one));
    EXPECT_EQ(Ids(a), (std::vector<int>{0, 2, 3, 4}));
    EXPECT_EQ(Ids(b), (std::vector<int>{1}));
    EXPECT_EQ(a.GetCount() + b.GetCount(), 5u);
    // A list whose last item is later than the other's first takes nothing.
    EXPECT_FALSE(b.TakeAll(a));
    EXPECT_EQ(a.GetCount(), 4u);
}

TEST(MidiObjectList, SortingKeepsTheOrderOfEqualTicksAndTruncatingDeletesTheTail) {
    ItemList list;
    const int ticks[] = {30, 10, 30, 0, 10, 20, 0};
    for (int i = 0; i < 7; ++i) list.AddTail(MakeItem(ticks[i], i));
    list.SortItemsByTick();
    EXPECT_EQ(Ids(list), (std::vector<int>{3, 6, 1, 4, 5, 0, 2}));
    EXPECT_TRUE(InTickOrder(list));
    auto back = list.End();
    --back;
    EXPECT_EQ(list.GetObjectAt(back)->id, 2);  // the links run both ways after the sort
    list.TruncateTo(3);
    EXPECT_EQ(Ids(list), (std::vector<int>{3, 6, 1}));
    EXPECT_EQ(list.GetTail()->id, 1);
    list.TruncateTo(5);  // more than it holds: nothing changes
    EXPECT_EQ(list.GetCount(), 3u);
}
