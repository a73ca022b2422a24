// Messages from the engine to the user, and the engine's string ids.
//
// The engine's parts report what went wrong with the system's English texts
// ("Can't open MidiOut Driver"); the notifier shows each one in a message box
// in the language in force, with the engine's own resources. Messages may come
// from any thread and while the engine lock is held, so the box is never shown
// on the spot: it is handed to the user-interface thread, which shows it once
// it is back in its event loop.
#pragma once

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
    IDS_SLOT_EMPTY = 110,             // "Empty"
    IDS_AUTO_YES = 111,               // "yes"
    IDS_AUTO_NO = 112,                // "not"
    IDS_NO_INPUT_DEVICE = 113,        // "None"
    IDS_STYLE_FILE_FILTER = 114,      // "Style Data Files(*.dat)|*.dat||"
    IDS_SYX_FILE_FILTER = 115,        // "system message data(*.syx)|*.syx||"
    IDS_PORT_NAME = 116,              // "%d: %s"
    IDS_MENU_EDIT = 120,              // "Edit"
    IDS_MENU_DELETE = 121,            // "Delete"
    IDS_MENU_LOAD = 122,              // "Load"
};

// The name of the engine's resource module.
inline constexpr std::string_view kVantorelResources = "Vantorel";

// The text to show for an engine message in the language in force, from the
// engine's string table (the current resources must be the engine's). A text
// the table does not know is shown as it is.
std::string LocalizeEngineMessage(std::string_view text);

// "%s" and "%d" of a format string from the string table replaced in order.
std::string FormatResourceText(std::string_view format, std::initializer_list<std::string_view> args);

// A wx file-dialog filter from the form the string table keeps ("A|*.a||").
std::string WxFileFilter(std::string_view filter);

class IEngineNotifier;  // playengine.h

// The notifier of the running program: a message box in the language in force,
// with the engine's resources, posted to the user-interface thread. Without a
// running wx application the message goes to the standard error stream. The end
// of a song is not acted on: the document stops playback when the user asks.
IEngineNotifier& DefaultEngineNotifier();
