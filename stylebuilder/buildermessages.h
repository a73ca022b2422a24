// The style builder's string ids and its messages to the user (qk::Message,
// platform/message.h), shown in the language in force from the builder's string
// table (resources/ui/Bravmon/strings).
#pragma once

#include "platform/message.h"

#include <string_view>

// The name of the style builder's resource module.
inline constexpr std::string_view kBravmonResources = "Bravmon";

namespace builder_msg {
// Argument: the section's name.
inline constexpr qk::MessageId kNoSection{kBravmonResources, 100, "No %s Section!"};
// Argument: the style file's name.
inline constexpr qk::MessageId kFileNotLoaded{kBravmonResources, 101, "the %s file is not loaded!"};
// Argument: the path.
inline constexpr qk::MessageId kCannotOpen{kBravmonResources, 102, "Cannot open %s"};
inline constexpr qk::MessageId kCannotRead{kBravmonResources, 103, "Cannot read %s"};
inline constexpr qk::MessageId kCannotWrite{kBravmonResources, 104, "Cannot write %s"};
// Argument: what is wrong with the project's bytes.
inline constexpr qk::MessageId kNotAProject{kBravmonResources, 105, "Not a style project: %s"};
// Argument: the path.
inline constexpr qk::MessageId kProjectTooLarge{kBravmonResources, 106, "Not a style project: %s is too large"};
// Argument: the most styles a style data file holds.
inline constexpr qk::MessageId kTooManyStyles{kBravmonResources, 107, "A style data file holds at most %d styles."};
// Argument: the style's name.
inline constexpr qk::MessageId kStyleNotWritten{kBravmonResources, 108, "The style %s cannot be written."};
// Argument: the file's path.
inline constexpr qk::MessageId kNotAStyleFile{kBravmonResources, 109, "%s is not a style MIDI file."};
// Argument: one line per entry ("path: reason").
inline constexpr qk::MessageId kEntriesNotLoaded{kBravmonResources, 110,
    "These style files could not be loaded. They stay in the list and in the project:\n%s"};
inline constexpr qk::MessageId kCannotOpenDevice{kBravmonResources, 111, "Error to open MidiOut Driver"};
}  // namespace builder_msg
