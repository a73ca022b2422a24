// Command ids of the song document and of the transport, with their names for
// the command-id table (platform/ui/commandids.h). One list: the wx document
// registers it, and frames that bind these commands take the names from here.
#pragma once

#include <array>

#include "platform/frameworkcommands.h"

namespace qk {

enum DocCommandId : int {
    ID_SET_FILE_MEASURES = 33050,
    ID_SET_MEASURE_KEY = 33051,
    ID_SET_MEASURE_END = 33052,
    ID_SET_MEASURE_REPEAT = 33053,
    ID_MIDI_IMPORT = 33054,
    ID_MIDI_EXPORT = 33055,
    ID_SYSTEM_EXCLUSIVE = 33058,
    ID_INSERT_MEASURES = 33217,      // measures inserted at the play position (the active MIDI view's track, else all)
    ID_DELETE_MEASURES = 33218,      // measures deleted from the play position (likewise)
    ID_PLAY_GOSTART = 33342,
    ID_PLAY_BACK = 33343,
    ID_PLAY_PLAY = 33344,
    ID_PLAY_STOP = 33345,
    ID_PLAY_RECORD = 33346,
    ID_PLAY_FORWARD = 33347,
    ID_PLAY_END = 33348,
    ID_GOTO_MEASURE = 33349,
    ID_SET_TEMPO = 62602,
    ID_FILE_PROPERTIES = 62611,      // the document properties sheet (summary information)
};

struct DocCommandName {
    int id;
    const char* name;
};

// Every id above. The document also answers the framework's Send Mail
// (ID_FILE_SEND_MAIL, platform/frameworkcommands.h).
inline constexpr std::array<DocCommandName, 19> kDocCommandNames{{
    {ID_SET_FILE_MEASURES, "ID_SET_FILE_MEASURES"},
    {ID_SET_MEASURE_KEY, "ID_SET_MEASURE_KEY"},
    {ID_SET_MEASURE_END, "ID_SET_MEASURE_END"},
    {ID_SET_MEASURE_REPEAT, "ID_SET_MEASURE_REPEAT"},
    {ID_MIDI_IMPORT, "ID_MIDI_IMPORT"},
    {ID_MIDI_EXPORT, "ID_MIDI_EXPORT"},
    {ID_SYSTEM_EXCLUSIVE, "ID_SYSTEM_EXCLUSIVE"},
    {ID_INSERT_MEASURES, "ID_INSERT_MEASURES"},
    {ID_DELETE_MEASURES, "ID_DELETE_MEASURES"},
    {ID_PLAY_GOSTART, "ID_PLAY_GOSTART"},
    {ID_PLAY_BACK, "ID_PLAY_BACK"},
    {ID_PLAY_PLAY, "ID_PLAY_PLAY"},
    {ID_PLAY_STOP, "ID_PLAY_STOP"},
    {ID_PLAY_RECORD, "ID_PLAY_RECORD"},
    {ID_PLAY_FORWARD, "ID_PLAY_FORWARD"},
    {ID_PLAY_END, "ID_PLAY_END"},
    {ID_GOTO_MEASURE, "ID_GOTO_MEASURE"},
    {ID_SET_TEMPO, "ID_SET_TEMPO"},
    {ID_FILE_PROPERTIES, "ID_FILE_PROPERTIES"},
}};

}  // namespace qk
