/*
 * Fills string-table format strings with their arguments and splits command strings into their
 * parts. One template formatter serves both argument forms. Message::English and the stream
 * operator run it on the message's stored English text.
 */
#include "platform/message.h"

#include <ostream>

namespace qk {

namespace {

template <class Args>
std::string Format(std::string_view format, const Args& args) {
    std::string out;
    auto arg = args.begin();
    for (std::size_t i = 0; i < format.size(); ++i) {
        // Each "%s" or "%d" takes the next argument as text, with no number formatting: "a %d b"
        // with {"7"} gives "a 7 b", and with no argument left the field is dropped. A '%' before
        // any other character, or at the very end, is copied as it stands.
        if (format[i] == '%' && i + 1 < format.size() && (format[i + 1] == 's' || format[i + 1] == 'd')) {
            if (arg != args.end()) out += *arg++;
            ++i;
        } else if (format[i] == '%' && i + 1 < format.size() && format[i + 1] == '%') {
            out += '%';
            ++i;
        } else {
            out += format[i];
        }
    }
    return out;
}

}  // namespace

std::string FirstLine(std::string_view text) { return std::string(text.substr(0, text.find('\n'))); }

std::string CommandName(std::string_view prompt) {
    const size_t eol = prompt.find('\n');
    // For "Open a file\nOpen", eol is 11 and the name is "Open"; a prompt without '\n' is returned
    // whole.
    return std::string(eol == std::string_view::npos ? prompt : prompt.substr(eol + 1));
}

std::string FormatResourceText(std::string_view format, std::span<const std::string> args) {
    return Format(format, args);
}

std::string FormatResourceText(std::string_view format, std::initializer_list<std::string_view> args) {
    return Format(format, args);
}

std::string Message::English() const { return FormatResourceText(english_, args_); }

std::ostream& operator<<(std::ostream& out, const Message& message) { return out << message.English(); }

}  // namespace qk
