// The notation module's resource name and the command ids its windows share.
#pragma once

#include "notation-view/core/noteframestate.h"
#include "notation-view/core/numberedview.h"

namespace gallidor {

inline constexpr const char* kModule = "Gallidor";
inline constexpr int kNoteResource = 120;
inline constexpr int kLyricResource = 128;
inline constexpr int kNoteToolBar = 120;

// The notation switch: the melody view's controller's commands.
inline constexpr int kNumberedCommand = qk::gallidor::cmd::kNumbered;
inline constexpr int kStaffCommand = qk::gallidor::cmd::kStaff;
inline constexpr int kSelectCommand = 33015;
inline constexpr int kWriteCommand = 33016;
inline constexpr int kDeleteCommand = 33017;
inline constexpr int kPlayCommand = qk::gallidor::cmd::kPlay;
// The title of the view's menu.
inline constexpr int kNotationMenuTitle = 63000;

}  // namespace gallidor
