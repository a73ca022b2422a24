#include "dialogs/core/aboutpicture.h"

#include <cmath>

namespace drennic {

namespace {

constexpr uint8_t kSkyFirst = 0;     // 0..63: the sky from deep blue to light
constexpr uint8_t kGround = 64;
constexpr uint8_t kNoteInk = 65;
constexpr uint8_t kStaffLine = 66;
constexpr uint8_t kClear = 255;      // transparent in the sprite

// One eighth note, 14 x 30, in an 8-bit sprite whose background is kClear.
CDIB NoteSprite() {
    CDIB sprite(14, 30, 8);
    sprite.Fill({0, 0, 14, 30}, kClear);
    for (int y = 0; y < 30; ++y)
        for (int x = 0; x < 14; ++x) {
            const double dx = (x - 5.0) / 5.0, dy = (y - 25.0) / 3.6;
            const bool head = dx * dx + dy * dy <= 1.0;
            const bool stem = x >= 9 && x <= 10 && y >= 2 && y <= 25;
            const bool flag = y >= 2 && y <= 10 && x >= 10 && x - 10 <= (y - 2) / 2 + 1 && x - 10 >= (y - 2) / 2 - 1;
            if (head || stem || flag)
                *sprite.PixelAddress(x, y) = kNoteInk;
        }
    return sprite;
}

}  // namespace

CDIB MakeAboutPicture() {
    CDIB picture(kAboutPictureWidth, kAboutPictureHeight, 8);
    DibPalette& p = picture.Palette();
    for (int i = 0; i < 64; ++i)
        p[size_t(kSkyFirst + i)] = {uint8_t(140 + i + i / 2), uint8_t(40 + i * 2), uint8_t(20 + i), 0};
    p[kGround] = {40, 90, 30, 0};
    p[kNoteInk] = {30, 30, 30, 0};
    p[kStaffLine] = {230, 230, 230, 0};
    p[kClear] = {255, 0, 255, 0};
    // Sky bands from the top down.
    for (int y = 0; y < kAboutPictureHeight; ++y)
        picture.Fill({0, y, kAboutPictureWidth, y + 1}, uint8_t(kSkyFirst + y * 63 / (kAboutPictureHeight - 1)));
    picture.Fill({0, 104, kAboutPictureWidth, kAboutPictureHeight}, kGround);
    // Five staff lines.
    for (int line = 0; line < 5; ++line)
        picture.Fill({10, 30 + line * 12, kAboutPictureWidth - 10, 31 + line * 12}, kStaffLine);
    // Notes along a rising line.
    const CDIB note = NoteSprite();
    for (int i = 0; i < 8; ++i) {
        const int x = 24 + i * 26;
        const int y = 56 - int(std::lround(18 * std::sin(i * 0.8)));
        note.CopyRect(picture, x, y, {0, 0, note.Width(), note.Height()}, kClear);
    }
    return picture;
}

}  // namespace drennic
