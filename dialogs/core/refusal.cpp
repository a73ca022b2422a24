#include "dialogs/core/refusal.h"

#include <cerrno>
#include <cstdlib>

namespace drennic {

bool ParseWhole(const std::string& text, long min, long max, long& value) {
    const std::size_t b = text.find_first_not_of(" \t");
    const std::size_t e = text.find_last_not_of(" \t");
    if (b == std::string::npos) return false;
    const std::string s = text.substr(b, e - b + 1);
    for (std::size_t i = 0; i < s.size(); ++i) {
        const bool sign = i == 0 && (s[i] == '-' || s[i] == '+') && s.size() > 1;
        if (!sign && (s[i] < '0' || s[i] > '9')) return false;
    }
    errno = 0;
    const long v = std::strtol(s.c_str(), nullptr, 10);
    if (errno == ERANGE || v < min || v > max) return false;
    value = v;
    return true;
}

}  // namespace drennic
