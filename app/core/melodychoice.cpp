/*
 * Maps the song view's track-box commands onto a choice of 0 (both melodies), 1 or 2, gives each
 * entry's check state under a choice, and filters tracks by it.
 */
#include "app/core/melodychoice.h"

namespace qk::app::melody {

int Next(int command, int choice) {
    switch (command) {
    case kMelody1: return 1;
    case kMelody2: return 2;
    case kMelodyTwo: return 0;
    case kMelodyOne: return 1;
    // (2 + 1) % 3 wraps to 0.
    case kCycle: return (choice + 1) % 3;
    default: return choice;
    }
}

bool Checked(int command, int choice) {
    switch (command) {
    case kMelody1: return choice == 1;
    case kMelody2: return choice == 2;
    case kMelodyTwo: return choice == 0;
    case kMelodyOne: return choice != 0;
    default: return false;
    }
}

bool Shows(int choice, int track) {
    if (track != 1 && track != 2)
        return true;
    return choice == 0 || choice == track;
}

}  // namespace qk::app::melody
