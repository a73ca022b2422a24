// The program's entry: one program per user, then the wx application.
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include <wx/app.h>
#include <wx/timer.h>

#include "app/core/singleinstance.h"
#include "app/core/startup.h"
#include "app/mainframe.h"
#include "app/quintalarkapp.h"
#include "platform/embed/serverlink.h"
#include "platform/filename.h"
#include "platform/ui/qkmessage.h"
#include "printview/orvedal.h"

namespace {

// The program draws with Cairo only. GTK would otherwise load OpenGL and the
// software renderer behind it when it opens the display: tens of megabytes
// and a good part of the start-up time for nothing. A user's own setting
// stays; the help browser then draws without compositing too.
void DrawWithoutOpenGl() {
    if (!std::getenv("GDK_GL")) {
        setenv("GDK_GL", "disable", 1);
        setenv("WEBKIT_DISABLE_COMPOSITING_MODE", "1", 0);
    }
}

// Answers a "SYNC" once the program has handled what it was given before and
// stands idle: first the events queued before it (the call runs when the loop
// is next idle), then a quiet moment more (a button pressed by its key reports
// its click a quarter second later), then the next idle time.
class SettleTimer : public wxTimer {
public:
    explicit SettleTimer(std::function<void()> answer) : answer_(std::move(answer)) {}
    void Notify() override {
        // Inside a wait for a server the loop runs but the program is not
        // done: asked again later.
        if (qk::IsProgramBusy()) {
            StartOnce(100);
            return;
        }
        if (!qk::CallOnMainFrame(answer_))
            answer_();
        wxTheApp->ScheduleForDestruction(this);
    }

private:
    std::function<void()> answer_;
};

void AnswerWhenSettled(std::function<void()> answer) {
    // No main frame yet (or any more): dropped unanswered.
    qk::CallOnMainFrame([answer = std::move(answer)] { (new SettleTimer(answer))->StartOnce(300); });
}

}  // namespace

// Started by another program as the server of a song it embeds, the program
// serves it and nothing else. Otherwise one program per user: a later start
// hands its file over to the first (which opens it and comes to the front)
// and ends before any window system is set up.
int main(int argc, char** argv) {
    if (argc >= 2 && std::string(argv[1]) == qk::kEmbeddingSwitch) {
        DrawWithoutOpenGl();
        return QkServeSongItems(argc, argv);
    }
    qk::app::InstanceGuard instance;
    const std::filesystem::path folder = qk::app::InstanceFolder();
    // The request arrives on the listening thread: it is posted to the main
    // frame (dropped while there is none).
    if (!instance.Acquire(
            folder, [](const std::string& file) { qk::PostToMainFrame(kWmRaiseMainWindow, 0, 0, file); },
            AnswerWhenSettled)) {
        if (!folder.empty()) {
            const qk::app::CommandLine line =
                qk::app::ParseCommandLine(std::vector<std::string>(argv + 1, argv + argc));
            // The file as this start names it (relative to its own folder).
            std::error_code ec;
            const std::filesystem::path file =
                line.paths.empty() ? std::filesystem::path() : std::filesystem::absolute(line.paths.front(), ec);
            const bool sent = file.empty() || ec ? qk::app::SendRaise(folder) : qk::app::SendOpen(folder, file);
            return sent ? 0 : 1;
        }
        // No private folder to meet in: run on our own.
    }
    DrawWithoutOpenGl();
    // The print layout gives the main template.
    CQuintalarkApp::SetPrintPointExports({&GetQkPrintPoint, &GetQkPrintPointCommandIds, &QkPrintPointShutdown});
    CQuintalarkApp::SetArguments(std::vector<std::string>(argv + 1, argv + argc));
    // wx drops an argument that is not text of the locale (with a warning):
    // it gets each as UTF-8 that stands for the same bytes, so that none is
    // lost for the toolkit's own options to be told apart.
    std::vector<std::string> wxArgs = {argv[0]};
    for (int i = 1; i < argc; ++i)
        wxArgs.push_back(qk::FileNameToUtf8(argv[i]));
    std::vector<char*> wxArgv;
    for (std::string& a : wxArgs)
        wxArgv.push_back(a.data());
    wxArgv.push_back(nullptr);
    int wxArgc = argc;
    wxApp::SetInstance(new CQuintalarkApp);
    const int rc = wxEntry(wxArgc, wxArgv.data());
    instance.Release();
    return rc;
}
