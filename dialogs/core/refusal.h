// What a dialog's logic answers to an OK it refuses, and the reading of a
// number field.
#pragma once

#include <string>

#include "platform/message.h"

namespace drennic {

// A refused OK: the message for the user (carried by string id, made text
// only where it is shown) and the control to go back to (0 for none).
struct Refusal {
    int control = 0;
    qk::Message message;
    bool operator==(const Refusal&) const = default;
};

// A whole decimal number in min..max from a field's text (blanks around it
// allowed); false for any other text.
bool ParseWhole(const std::string& text, long min, long max, long& value);

}  // namespace drennic
