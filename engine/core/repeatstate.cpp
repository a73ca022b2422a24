/*
 * Turns a song's measure marks into RepeatMark values and answers at each measure start whether
 * playback jumps and where. ReadRepeatMarks runs once per song. CRepeatState keeps the pass
 * number, the bracket passes seen since the last repeat end and the furthest measure reached.
 * These carry from one Evaluate call to the next, so within one run the calls must come in playing
 * order.
 */
#include "engine/core/repeatstate.h"

#include "model/inform.h"

#include <bit>

std::vector<RepeatMark> ReadRepeatMarks(const CInformList& marks) {
    std::vector<RepeatMark> out;
    out.reserve(marks.GetCount());
    for (const CInformation& m : marks) {
        RepeatMark r;
        r.measure = m.GetMeasure();
        r.kind = m.kind;
        const std::vector<uint8_t>& data = m.GetData();
        // Every mark of any kind gets a mask from up to four data bytes, low byte first; data
        // {0x03} gives mask 3, that is passes 0 and 1.
        for (std::size_t i = 0; i < 4 && i < data.size(); ++i) r.mask |= uint32_t{data[i]} << (8 * i);
        out.push_back(r);
    }
    return out;
}

void CRepeatState::Reset() { *this = CRepeatState(); }

void CRepeatState::LeaveRepeat(int measure) {
    inBracket_ = false;
    // The pass count restarts only when this measure is the furthest reached yet; on a measure
    // replayed after a jump back it is kept.
    if (measure >= furthest_) pass_ = 0;
}

namespace {

bool IsRepeatEnd(uint8_t kind) { return kind == CRepeatState::kRepeatEnd || kind == CRepeatState::kRepeatEndStart; }

bool HasPassBit(uint32_t mask, int pass) { return pass >= 0 && pass < 32 && ((mask >> pass) & 1u) != 0; }

}  // namespace

int CRepeatState::Evaluate(const std::vector<RepeatMark>& marks, int measure, int count) {
    if (measure > furthest_) furthest_ = measure;
    const int n = static_cast<int>(marks.size());
    for (int i = 0; i < n; ++i) {
        const RepeatMark& mark = marks[static_cast<std::size_t>(i)];
        // The marks must be in ascending measure order: earlier ones are skipped and the first
        // later one ends the scan.
        if (mark.measure < measure) continue;
        if (mark.measure > measure) return -1;
        switch (mark.kind) {
        case kRepeatStart:
            LeaveRepeat(measure);
            break;
        case kRepeatEnd:
        case kRepeatEndStart: {
            // With no brackets k is 1, so the passage plays twice. Brackets for passes 0 and 1
            // (mask 0b11) give k = 3: it jumps back on passes 0 and 1 and goes on at pass 2.
            const int k = 1 + std::bit_width(bracketMask_);
            bracketMask_ = 0;
            if (pass_ < k) {
                // Back to the last repeat start before this measure (the song's
                // start when there is none).
                int target = 0;
                for (int j = 0; j < n; ++j) {
                    const RepeatMark& s = marks[static_cast<std::size_t>(j)];
                    if (s.measure < measure && (s.kind == kRepeatStart || s.kind == kRepeatEndStart))
                        target = s.measure;
                }
                ++pass_;
                jumped_ = true;
                return target;
            }
            LeaveRepeat(measure);
            break;
        }
        case kEnding: {
            bracketMask_ |= mark.mask;
            if (HasPassBit(mark.mask, pass_)) {
                inBracket_ = true;  // this bracket plays on this pass
                break;
            }
            // Not this pass: on to the bracket of this pass behind one of the
            // repeat ends that follow.
            bool anyEnd = false;
            // The first repeat end, in list order, that has a bracket for this pass wins. If ends
            // follow but none has one, this bracket plays after all.
            for (int j = i + 1; j < n; ++j) {
                const RepeatMark& e = marks[static_cast<std::size_t>(j)];
                if (!IsRepeatEnd(e.kind)) continue;
                anyEnd = true;
                for (const RepeatMark& b : marks) {
                    if (b.measure == e.measure && b.kind == kEnding && HasPassBit(b.mask, pass_)) {
                        jumped_ = true;
                        return e.measure;
                    }
                }
            }
            if (!anyEnd) return count;  // no repeat end follows: on to the end of the song
            break;
        }
        default:
            break;
        }
    }
    return -1;
}
