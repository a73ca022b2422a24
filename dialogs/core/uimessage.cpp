/*
 * Fills a message format's "%s" places from a list of texts, and reads a bounded whole number from
 * a field's text.
 */
#include "dialogs/core/uimessage.h"

#include <cerrno>
#include <cstdlib>

namespace drennic {

std::string FormatUiMessage(const std::string& format, const std::vector<std::string>& args) {
    std::string out;
    std::size_t next = 0;
    for (std::size_t i = 0; i < format.size(); ++i) {
        // A '%' at the very end, or followed by anything but 's' or '%', is copied as it is, and
        // the next character follows on the next pass.
        if (format[i] == '%' && i + 1 < format.size()) {
            if (format[i + 1] == 's') {
                if (next < args.size()) out += args[next];
                // Each place uses up one index even past the end, so with args {"a"} the format
                // "%s-%s" gives "a-".
                ++next;
                ++i;
                continue;
            }
            if (format[i + 1] == '%') {
                out += '%';
                ++i;
                continue;
            }
        }
        out += format[i];
    }
    return out;
}

bool ParseWhole(const std::string& text, long min, long max, long& value) {
    std::size_t b = text.find_first_not_of(" \t");
    std::size_t e = text.find_last_not_of(" \t");
    if (b == std::string::npos) return false;
    const std::string s = text.substr(b, e - b + 1);
    for (std::size_t i = 0; i < s.size(); ++i) {
        // A sign passes only as the first character and only if more follows: "+7" is read, while
        // "-" and "1-2" are refused.
        const bool sign = i == 0 && (s[i] == '-' || s[i] == '+') && s.size() > 1;
        if (!sign && (s[i] < '0' || s[i] > '9')) return false;
    }
    // errno is cleared first so that an ERANGE left by an earlier call cannot refuse this text.
    errno = 0;
    const long v = std::strtol(s.c_str(), nullptr, 10);
    if (errno == ERANGE || v < min || v > max) return false;
    value = v;
    return true;
}

}  // namespace drennic
