// The main program's client area and cursors without a window system: where
// the tiles of the empty client area's picture go, and the program's cursors
// (their picture ids and hot spots).
#pragma once

#include <span>
#include <vector>

namespace qk::app {

// The top-left corners of the tiles that cover a client area from its top-left:
// width / tile width + 1 columns by height / tile height + 1 rows. None for an
// empty tile.
struct TilePoint {
    int x = 0, y = 0;
    bool operator==(const TilePoint&) const = default;
};
std::vector<TilePoint> TileOrigins(int width, int height, int tileWidth, int tileHeight);

// The program's own cursors: the id of the picture (a bitmap of the program's
// resources) and the hot spot in it.
struct CursorPicture {
    int id;
    int hotX, hotY;
};
std::span<const CursorPicture> ProgramCursorPictures();

}  // namespace qk::app
