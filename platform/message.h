// Messages for the user, carried by string id from where they arise to where
// they are shown.
//
// A message names a string of a deliverable's string table (its resource
// module and id, resources/ui/<module>/strings) and the arguments of the
// string's "%s" and "%d" fields. It becomes text only where it is shown, in the
// language in force, through the resources (qk::MessageText in
// platform/ui/resources.h); nothing decides what a message is by its text.
// Each message also keeps the English text the string table holds for it, used
// where there are no resources (a log line, the standard error stream, a tool
// on the command line).
//
// Messages are plain values: copy them to any thread.
#pragma once

#include <initializer_list>
#include <iosfwd>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace qk {

// One string of a deliverable's string table, as code names it: a constant
// per message, declared beside the ids of its deliverable.
struct MessageId {
    std::string_view module;   // resource module ("Vantorel", "Bravmon", ...)
    int id = 0;                // string id in that module's string table
    std::string_view english;  // its English format ("Can't find the %s file!")
};

class Message {
public:
    Message() = default;
    Message(const MessageId& id, std::vector<std::string> args = {})
        : module_(id.module), id_(id.id), english_(id.english), args_(std::move(args)) {}

    // No message (the default): nothing to show.
    bool Empty() const { return id_ == 0 && english_.empty(); }
    explicit operator bool() const { return !Empty(); }

    const std::string& Module() const { return module_; }
    int Id() const { return id_; }
    const std::vector<std::string>& Args() const { return args_; }
    bool Is(const MessageId& id) const { return id_ == id.id && module_ == id.module; }

    // The English format with the arguments in place.
    std::string English() const;

    bool operator==(const Message&) const = default;

private:
    std::string module_;
    int id_ = 0;
    std::string english_;
    std::vector<std::string> args_;
};

// A format string of a string table with its "%s" and "%d" fields replaced by
// the arguments in order ("%%" is one '%'); a field without an argument
// becomes empty, arguments beyond the fields are left out.
std::string FormatResourceText(std::string_view format, std::span<const std::string> args);
std::string FormatResourceText(std::string_view format, std::initializer_list<std::string_view> args);

// The parts of a string-table entry. A command's string is "prompt\nname":
// the prompt's first line is its tool tip and status text, the name its menu
// text; a caption's first line is the caption.
// The first line of a string (up to the first "\n").
std::string FirstLine(std::string_view text);
// The name of a command from its prompt: what follows the prompt's first line;
// the whole prompt when it has one line.
std::string CommandName(std::string_view prompt);

// Writes the English text (logs, test output).
std::ostream& operator<<(std::ostream& out, const Message& message);

}  // namespace qk
