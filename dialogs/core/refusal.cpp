/*
 * Reads a field's number and checks it against an inclusive range; value is written only on
 * success.
 */
#include "dialogs/core/refusal.h"

#include "dialogs/core/printdialogs.h"

namespace drennic {

bool ParseWhole(const std::string& text, long min, long max, long& value) {
    const std::optional<long> n = ParseWholeNumber(text);
    if (!n || *n < min || *n > max) return false;
    value = *n;
    return true;
}

}  // namespace drennic
