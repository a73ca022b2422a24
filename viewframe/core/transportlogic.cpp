/*
 * Maps a transport command, the busy flag and the current position to one step. Every move lands
 * on beat 0, tick 0, and FormatPosition prints the measure and beat one-based.
 */
#include "viewframe/core/transportlogic.h"

#include <cstdio>

namespace qk::transport {

Step Decide(int command, bool busy, Position current, int measureCount) {
    if (command == kPlayStop)
        return {busy ? Action::StopPlay : Action::StartPlay, current};
    if (command == kStop)
        return busy ? Step{Action::StopPlay, current} : Step{};
    if (busy || command == kRecord)
        return {};
    switch (command) {
    case kGoStart:
        return {Action::Locate, {0, 0, 0}};
    case kBack:
        if (current.measure - 1 < 0)
            return {};
        return {Action::Locate, {current.measure - 1, 0, 0}};
    case kForward:
        // With 8 measures, measure 7 is the last: 7 + 1 > 7, so Forward does nothing.
        if (current.measure + 1 > measureCount - 1)
            return {};
        return {Action::Locate, {current.measure + 1, 0, 0}};
    case kEnd:
        if (measureCount <= 0)
            return {};
        return {Action::Locate, {measureCount - 1, 0, 0}};
    default:
        return {};
    }
}

std::string FormatPosition(Position p) {
    char buf[48];
    // Measure 0, beat 0, tick 5 prints as 001:01:005.
    std::snprintf(buf, sizeof buf, "%03d:%02d:%03d", p.measure + 1, p.beat + 1, p.tick);
    return buf;
}

}  // namespace qk::transport
