// The program's entry: one program per user, then the wx application.
#include <cstdlib>
#include <filesystem>

#include <wx/app.h>

#include "app/core/singleinstance.h"
#include "app/mainframe.h"
#include "app/quintalarkapp.h"
#include "platform/ui/qkmessage.h"

// One program per user: a later start hands over to the first (which comes to
// the front) and ends before any window system is set up.
int main(int argc, char** argv) {
    qk::app::InstanceGuard instance;
    const std::filesystem::path folder = qk::app::InstanceFolder();
    // The request arrives on the listening thread: it is posted to the main
    // frame (dropped while there is none).
    if (!instance.Acquire(folder, [] { qk::PostToMainFrame(kWmRaiseMainWindow); })) {
        if (!folder.empty()) {
            qk::app::SendRaise(folder);
            return 0;
        }
        // No private folder to meet in: run on our own.
    }
    // The program draws with Cairo only. GTK would otherwise load OpenGL and the
    // software renderer behind it when it opens the display: tens of megabytes
    // and a good part of the start-up time for nothing. A user's own setting
    // stays; the help browser then draws without compositing too.
    if (!std::getenv("GDK_GL")) {
        setenv("GDK_GL", "disable", 1);
        setenv("WEBKIT_DISABLE_COMPOSITING_MODE", "1", 0);
    }
    wxApp::SetInstance(new CQuintalarkApp);
    const int rc = wxEntry(argc, argv);
    instance.Release();
    return rc;
}
