// A message for the user as the logic hands it out: a string id of the
// library's resources and the texts that fill its "%s" places. It becomes text
// only where it is shown.
#pragma once

#include <string>
#include <vector>

namespace drennic {

struct UiMessage {
    int id = 0;
    std::vector<std::string> args;
    bool operator==(const UiMessage&) const = default;
};

// A refused OK: the message and the control to go back to (0 for none).
struct Refusal {
    int control = 0;
    UiMessage message;
    bool operator==(const Refusal&) const = default;
};

// The format with each "%s" replaced by the next argument ("%%" gives "%");
// places without an argument stay empty.
std::string FormatUiMessage(const std::string& format, const std::vector<std::string>& args);

// A whole decimal number in min..max from a field's text (blanks around it
// allowed); nothing for any other text.
bool ParseWhole(const std::string& text, long min, long max, long& value);

}  // namespace drennic
