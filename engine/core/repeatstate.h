// Repeat and ending marks as the sequencer follows them.
//
// A song's measure marks (CInformList) say where repeated passages start and
// end and which ending bracket plays on which pass. The sequencer asks at every
// measure start where to go; the answer depends on what has been played so
// far, which CRepeatState keeps for one playback run (or one rendering run).
//
// Mark kinds acted on:
//   3  repeat start;
//   4  repeat end (it stands at the measure after the repeated passage);
//   5  repeat end that also starts the next repeated passage;
//   15 ending bracket, with a mask of the passes (bit p = pass p, from 0) on
//      which it plays.
// Every other kind is passed over.
#pragma once

#include <cstdint>
#include <vector>

class CInformList;

struct RepeatMark {
    int32_t measure = 0;
    uint8_t kind = 0;
    uint32_t mask = 0;  // kind 15: the passes the bracket plays on
};

// The marks of a song in list order; a kind-15 mark's mask is the first four
// bytes of its data (little-endian; missing bytes count as 0).
std::vector<RepeatMark> ReadRepeatMarks(const CInformList& marks);

class CRepeatState {
public:
    static constexpr uint8_t kRepeatStart = 3;
    static constexpr uint8_t kRepeatEnd = 4;
    static constexpr uint8_t kRepeatEndStart = 5;
    static constexpr uint8_t kEnding = 15;

    // Back to the state of a fresh run.
    void Reset();

    // Where to go at the start of measure `measure` of a song of `count`
    // measures: a measure to jump to (count: to the end of the song), or -1 to
    // play on.
    int Evaluate(const std::vector<RepeatMark>& marks, int measure, int count);

    int Pass() const { return pass_; }
    uint32_t BracketMask() const { return bracketMask_; }
    bool InBracket() const { return inBracket_; }
    bool Jumped() const { return jumped_; }
    int Furthest() const { return furthest_; }

private:
    void LeaveRepeat(int measure);

    int pass_ = 0;
    uint32_t bracketMask_ = 0;
    bool inBracket_ = false;
    bool jumped_ = false;
    int furthest_ = 0;
};
