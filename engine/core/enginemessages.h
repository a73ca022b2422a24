// The engine's string ids and its messages to the user.
//
// The engine's parts report what went wrong as a qk::Message (platform/message.h):
// one of the constants below with its arguments. The message becomes text only
// where it is shown, in the language in force, from the engine's string table
// (resources/ui/Vantorel/strings). Messages may arise on any thread and while
// the engine lock is held, so they are handed to the user-interface thread
// (IEngineNotifier, playengine.h), never shown on the spot.
#pragma once

#include "platform/message.h"

#include <string>
#include <string_view>

// String ids of the engine's string table (resources/ui/Vantorel/strings).
enum VantorelStringId : int {
    IDS_NO_MIDI_OUT = 100,            // "There is no MIDI_OUT device!"
    IDS_CANT_OPEN_MIDI_OUT = 101,     // "Can't open MidiOut Driver"
    IDS_CANT_OPEN_MIDI_IN = 102,      // "Can't open Midi In Driver"
    IDS_CANT_FIND_FILE = 103,         // "Can't find the %s file!"
    IDS_ERROR_STYLE_FILE = 104,       // "Error Style data file"
    IDS_ERROR_SYSMSG_FORMAT = 105,    // "Error System Message Format"
    IDS_CANT_WRITE_FILE = 106,        // "Can't write the %s file!"
    IDS_STYLE_FILE_WHILE_PLAYING = 107,  // "The style file cannot be changed while playing"
    IDS_SLOT_EMPTY = 110,             // "Empty"
    IDS_AUTO_YES = 111,               // "yes"
    IDS_AUTO_NO = 112,                // "not"
    IDS_NO_INPUT_DEVICE = 113,        // "None"
    IDS_STYLE_FILE_FILTER = 114,      // "Style Data Files(*.dat)|*.dat||"
    IDS_SYX_FILE_FILTER = 115,        // "system message data(*.syx)|*.syx||"
    IDS_PORT_NAME = 116,              // "%d: %s"
    IDS_BUILTIN_SYNTH = 117,          // the built-in synthesizer as the device lists show it
    IDS_MENU_EDIT = 120,              // "Edit"
    IDS_MENU_DELETE = 121,            // "Delete"
    IDS_MENU_LOAD = 122,              // "Load"
    // "Can't open MidiOut Driver" with the reason and where to choose another.
    IDS_CANT_OPEN_OUT_NO_SOUND = 123,
    IDS_CANT_OPEN_OUT_GONE = 124,
    IDS_CANT_OPEN_OUT_FAILED = 125,
};

// The name of the engine's resource module.
inline constexpr std::string_view kVantorelResources = "Vantorel";

// The engine's messages to the user.
namespace engine_msg {
inline constexpr qk::MessageId kNoMidiOut{kVantorelResources, IDS_NO_MIDI_OUT, "There is no MIDI_OUT device!"};
inline constexpr qk::MessageId kCantOpenMidiOut{kVantorelResources, IDS_CANT_OPEN_MIDI_OUT, "Can't open MidiOut Driver"};
inline constexpr qk::MessageId kCantOpenMidiIn{kVantorelResources, IDS_CANT_OPEN_MIDI_IN, "Can't open Midi In Driver"};
// Argument: the path.
inline constexpr qk::MessageId kCantFindFile{kVantorelResources, IDS_CANT_FIND_FILE, "Can't find the %s file!"};
inline constexpr qk::MessageId kErrorStyleFile{kVantorelResources, IDS_ERROR_STYLE_FILE, "Error Style data file"};
inline constexpr qk::MessageId kErrorSysMsgFormat{kVantorelResources, IDS_ERROR_SYSMSG_FORMAT,
                                                  "Error System Message Format"};
// Argument: the path.
inline constexpr qk::MessageId kCantWriteFile{kVantorelResources, IDS_CANT_WRITE_FILE, "Can't write the %s file!"};
// An output that could not be opened, by reason (argument: the device number).
inline constexpr qk::MessageId kCantOpenOutNoSound{
    kVantorelResources, IDS_CANT_OPEN_OUT_NO_SOUND,
    "Can't open MidiOut Driver\n\nNo sound output was found: the built-in synthesizer could not open the "
    "machine's sound output.\n\nChoose another output device in Setup > MidiDriver."};
inline constexpr qk::MessageId kCantOpenOutGone{
    kVantorelResources, IDS_CANT_OPEN_OUT_GONE,
    "Can't open MidiOut Driver\n\nThe output device %s named in the settings is not there any more.\n\n"
    "Choose another output device in Setup > MidiDriver."};
inline constexpr qk::MessageId kCantOpenOutFailed{
    kVantorelResources, IDS_CANT_OPEN_OUT_FAILED,
    "Can't open MidiOut Driver\n\nThe output device %s could not be opened (it may be in use by another "
    "program).\n\nChoose another output device in Setup > MidiDriver."};
inline constexpr qk::MessageId kStyleFileWhilePlaying{kVantorelResources, IDS_STYLE_FILE_WHILE_PLAYING,
                                                      "The style file cannot be changed while playing"};
}  // namespace engine_msg

