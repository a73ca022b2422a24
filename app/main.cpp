// The program's entry: one program per user, then the wx application.
#include <filesystem>

#include <wx/app.h>

#include "app/core/singleinstance.h"
#include "app/mainframe.h"
#include "app/quintalarkapp.h"
#include "platform/ui/qkmessage.h"
#include "printview/orvedal.h"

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
    // The print layout gives the main template.
    CQuintalarkApp::SetPrintPointExports({&GetQkPrintPoint, &GetQkPrintPointCommandIds, &QkPrintPointShutdown});
    wxApp::SetInstance(new CQuintalarkApp);
    const int rc = wxEntry(argc, argv);
    instance.Release();
    return rc;
}
