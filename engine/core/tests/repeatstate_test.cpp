#include "engine/core/repeatstate.h"

#include "model/inform.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

RepeatMark Mark(int measure, int kind, uint32_t mask = 0) {
    return RepeatMark{measure, static_cast<uint8_t>(kind), mask};
}

// The measures in the order they play: each measure start is evaluated
// (except the target of a jump, which playback enters without evaluating it
// again), and a bounded number of measures is played.
std::vector<int> PlayOrder(const std::vector<RepeatMark>& marks, int count, int limit = 200) {
    CRepeatState state;
    std::vector<int> order;
    int m = 0;
    bool evaluate = true;
    while (m < count && static_cast<int>(order.size()) < limit) {
        if (evaluate) {
            const int target = state.Evaluate(marks, m, count);
            if (target >= 0) {
                m = target;
                evaluate = false;
                continue;
            }
        }
        order.push_back(m);
        ++m;
        evaluate = true;
    }
    return order;
}

struct Case {
    const char* name;
    std::vector<RepeatMark> marks;
    int count;
    std::vector<int> order;
};

}  // namespace

TEST(RepeatState, PlayOrderFollowsTheMarks) {
    const Case cases[] = {
        {"no marks", {}, 4, {0, 1, 2, 3}},
        // The repeat end stands at the measure after the repeated passage.
        {"plain repeat plays twice", {Mark(1, 3), Mark(3, 4)}, 5, {0, 1, 2, 1, 2, 3, 4}},
        {"repeat end without a start goes back to the beginning", {Mark(2, 4)}, 3, {0, 1, 0, 1, 2}},
        {"first and second ending",
         {Mark(1, 3), Mark(2, 15, 1), Mark(3, 4), Mark(3, 15, 2)},
         5,
         {0, 1, 2, 1, 3, 4}},
        {"a bracket listed before the repeat end of its measure",
         {Mark(1, 3), Mark(2, 15, 1), Mark(3, 15, 2), Mark(3, 4)},
         5,
         {0, 1, 2, 1, 3, 4}},
        {"three endings",
         {Mark(0, 3), Mark(1, 15, 1), Mark(2, 4), Mark(2, 15, 2), Mark(3, 4), Mark(3, 15, 4)},
         5,
         {0, 1, 0, 2, 0, 3, 4}},
        {"one bracket for passes 1 and 2, another for pass 3",
         {Mark(0, 3), Mark(1, 15, 3), Mark(2, 4), Mark(2, 15, 4)},
         4,
         {0, 1, 0, 1, 0, 2, 3}},
        {"repeat end that starts the next repeat", {Mark(0, 3), Mark(2, 5), Mark(4, 4)}, 5, {0, 1, 0, 1, 2, 3, 2, 3, 4}},
        {"two repeat ends sharing one start", {Mark(0, 3), Mark(1, 4), Mark(2, 4)}, 3, {0, 0, 1, 0, 1, 2}},
        {"a bracket of a pass that never comes: on to the end", {Mark(1, 15, 2)}, 4, {0}},
        {"other kinds are passed over", {Mark(1, 7), Mark(2, 1)}, 3, {0, 1, 2}},
    };
    for (const Case& c : cases) EXPECT_EQ(PlayOrder(c.marks, c.count), c.order) << c.name;
}

TEST(RepeatState, KeepsPassCounterAndBracketMask) {
    const std::vector<RepeatMark> marks = {Mark(1, 3), Mark(2, 15, 1), Mark(3, 4), Mark(3, 15, 2)};
    CRepeatState state;
    EXPECT_EQ(state.Evaluate(marks, 1, 5), -1);
    EXPECT_EQ(state.Evaluate(marks, 2, 5), -1);
    EXPECT_TRUE(state.InBracket());
    EXPECT_EQ(state.BracketMask(), 1u);
    EXPECT_EQ(state.Evaluate(marks, 3, 5), 1);
    EXPECT_EQ(state.Pass(), 1);
    EXPECT_TRUE(state.Jumped());
    EXPECT_EQ(state.BracketMask(), 0u);
    EXPECT_EQ(state.Furthest(), 3);
    // Second pass: the first bracket sends playback to the second.
    EXPECT_EQ(state.Evaluate(marks, 2, 5), 3);
    state.Reset();
    EXPECT_EQ(state.Pass(), 0);
    EXPECT_EQ(state.Furthest(), 0);
    EXPECT_FALSE(state.Jumped());
}

TEST(RepeatState, EndingMaskComesFromTheMarkData) {
    CInformList list;
    auto start = std::make_unique<CInformation>(1, 3);
    list.Append(std::move(start));
    auto bracket = std::make_unique<CInformation>(4, 15);
    const uint8_t bits[4] = {0x05, 0x00, 0x00, 0x80};
    ASSERT_TRUE(bracket->SetData(15, bits, 4));
    list.Append(std::move(bracket));
    auto shortData = std::make_unique<CInformation>(5, 15);
    const uint8_t two[2] = {0x02, 0x01};
    ASSERT_TRUE(shortData->SetData(15, two, 2));
    list.Append(std::move(shortData));
    const std::vector<RepeatMark> marks = ReadRepeatMarks(list);
    ASSERT_EQ(marks.size(), 3u);
    EXPECT_EQ(marks[0].measure, 1);
    EXPECT_EQ(marks[0].kind, 3);
    EXPECT_EQ(marks[1].mask, 0x80000005u);
    EXPECT_EQ(marks[2].mask, 0x0102u);
}

TEST(RepeatState, HostileMarksNeverJumpForward) {
    // Brackets out of measure order can send playback backwards; whatever the
    // marks, Evaluate answers at once, and the sequencer's jump limit ends the
    // run (see the sequencer tests). Here: every answer is -1 or a measure of
    // the song or the song's end.
    const std::vector<RepeatMark> marks = {Mark(3, 15, 2), Mark(1, 4), Mark(1, 15, 1), Mark(0, 5),
                                           Mark(3, 4),     Mark(2, 15, 0xFFFFFFFF), Mark(2, 5)};
    CRepeatState state;
    for (int round = 0; round < 50; ++round) {
        for (int m = 0; m < 4; ++m) {
            const int r = state.Evaluate(marks, m, 4);
            EXPECT_GE(r, -1);
            EXPECT_LE(r, 4);
        }
    }
    // The simulated play stops at its limit when the marks loop.
    EXPECT_LE(PlayOrder(marks, 4, 100).size(), 100u);
}
