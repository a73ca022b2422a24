#include "viewframe/wx/scrollbars.h"

#include <dlfcn.h>

#include <wx/window.h>

void QkSolidScrollBars(wxWindow* window) {
#ifdef __WXGTK__
    // A window with scroll bars is a GtkScrolledWindow under wxGTK. The call
    // exists from GTK 3.16 on; it is looked up in the toolkit the program runs
    // with, so no toolkit headers are needed to build.
    using SetOverlay = void (*)(void* scrolledWindow, int overlay);
    static const auto setOverlay =
        reinterpret_cast<SetOverlay>(::dlsym(RTLD_DEFAULT, "gtk_scrolled_window_set_overlay_scrolling"));
    if (setOverlay && window && window->GetHandle() && window->HasFlag(wxHSCROLL | wxVSCROLL))
        setOverlay(window->GetHandle(), 0);
#else
    (void)window;
#endif
}
