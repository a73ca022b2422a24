// A window's horizontal scroll bar as a screenshot shows it, for the program
// tests of the views that have one: the band of its trough right under the
// window's content. GTK's overlay scroll bars leave no band there (the content
// goes on to the window's edge, a thin line shows only under the pointer).
#pragma once

#include <wx/image.h>

namespace qk::programtest {

// The rows of the scroll bar's trough under a window's content, which ends at
// row `contentBottom`: the first run of rows, starting at most 3 rows below
// the content, that have one colour over `width` pixels from x; 0 when the run
// found is no bar (shorter than 10 rows or taller than 24, such as the
// panel below the window).
inline int ScrollBarRows(const wxImage& image, int x, int width, int contentBottom) {
    auto uniform = [&](int y, unsigned char& r, unsigned char& g, unsigned char& b) {
        if (y < 0 || y >= image.GetHeight())
            return false;
        r = image.GetRed(x, y), g = image.GetGreen(x, y), b = image.GetBlue(x, y);
        for (int c = x; c < x + width && c < image.GetWidth(); c += 3)
            if (image.GetRed(c, y) != r || image.GetGreen(c, y) != g || image.GetBlue(c, y) != b)
                return false;
        return true;
    };
    for (int y = contentBottom + 1; y <= contentBottom + 4; ++y) {
        unsigned char r, g, b;
        if (!uniform(y, r, g, b))
            continue;
        int rows = 1;
        unsigned char r2, g2, b2;
        while (rows < 60 && uniform(y + rows, r2, g2, b2) && r2 == r && g2 == g && b2 == b)
            ++rows;
        if (rows >= 10 && rows <= 24)
            return rows;
    }
    return 0;
}

}  // namespace qk::programtest
