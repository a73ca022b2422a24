// The about box's picture: drawn here into an 8-bit image (a sky of palette
// bands with notes copied over it through a transparent value).
#pragma once

#include "dialogs/core/dib.h"

namespace drennic {

inline constexpr int kAboutPictureWidth = 240;
inline constexpr int kAboutPictureHeight = 120;

CDIB MakeAboutPicture();

}  // namespace drennic
