// The engine's messages shown to the user through wx.
#pragma once

#include "engine/core/enginemessages.h"

#include <string>
#include <string_view>

class IEngineNotifier;  // engine/core/playengine.h

// A wx file-dialog filter from the form the string table keeps ("A|*.a||").
std::string WxFileFilter(std::string_view filter);

// The notifier of the running program: a message box in the language in force,
// with the engine's resources, posted to the user-interface thread. Without a
// running wx application the message goes to the standard error stream. The end
// of a song is not acted on: the document stops playback when the user asks.
IEngineNotifier& DefaultEngineNotifier();
