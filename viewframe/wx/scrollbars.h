// Scroll bars that stay as wide as the desktop's classic ones. GTK draws the
// scroll bars of a scrolled window as thin overlays that only grow under the
// pointer; the views' bars are controls the user reaches for, so they keep
// their full size.
#pragma once

class wxWindow;

// Turns the overlay bars of a window made with wxHSCROLL or wxVSCROLL into
// solid ones (nothing on a toolkit without them).
void QkSolidScrollBars(wxWindow* window);
