#include "app/core/clientarea.h"

namespace qk::app {

std::vector<TilePoint> TileOrigins(int width, int height, int tileWidth, int tileHeight) {
    std::vector<TilePoint> out;
    if (tileWidth <= 0 || tileHeight <= 0 || width < 0 || height < 0)
        return out;
    const int columns = width / tileWidth + 1, rows = height / tileHeight + 1;
    out.reserve(static_cast<size_t>(columns) * static_cast<size_t>(rows));
    for (int row = 0; row < rows; ++row)
        for (int column = 0; column < columns; ++column)
            out.push_back({column * tileWidth, row * tileHeight});
    return out;
}

namespace {

// The pictures are drawn by app/tools/make_bitmaps.py; the hot spots follow them.
constexpr CursorPicture kCursors[] = {
    {309, 1, 1},    // a switch under the pointer
    {310, 1, 1},    // copy
    {311, 16, 16},  // an object under the pointer (four arrows)
    {312, 1, 1},    // dragging
    {313, 1, 31},   // write (the pencil's point)
    {314, 16, 16},  // a beat bar (up and down)
    {315, 4, 23},   // delete over an object (the eraser's edge)
    {316, 4, 23},   // delete elsewhere
    {347, 16, 16},  // refused
    {348, 1, 1},    // a note under the pointer
};

}  // namespace

std::span<const CursorPicture> ProgramCursorPictures() { return kCursors; }

}  // namespace qk::app
