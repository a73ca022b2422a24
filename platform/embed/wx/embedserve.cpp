#include "platform/embed/wx/embedserve.h"

#include <sys/socket.h>

#include <cstdio>
#include <cstdlib>
#include <memory>

#include <wx/app.h>
#include <wx/evtloop.h>
#include <wx/evtloopsrc.h>
#include <wx/init.h>

#include "platform/canvas/musicfonts.h"
#include "platform/settings.h"
#include "platform/ui/language.h"
#include "platform/ui/resources.h"
#include "platform/ui/settings.h"

namespace qk {

namespace {

// The container's requests, answered as they come while the event loop runs.
class Requests : public wxEventLoopSourceHandler {
public:
    Requests(int fd, EmbedHandler handler) : fd_(fd), handler_(std::move(handler)) {}

    void OnReadWaiting() override {
        if (serving_) {
            // The container never sends while it waits for an answer: it is
            // gone, and a window open for it is for no one any more.
            char c;
            if (::recv(fd_, &c, 1, MSG_PEEK | MSG_DONTWAIT) == 0) std::_Exit(0);
            return;
        }
        serving_ = true;
        const int rc = ServeOne(fd_, handler_);
        serving_ = false;
        if (rc <= 0) wxTheApp->ExitMainLoop();
    }
    void OnWriteWaiting() override {}
    void OnExceptionWaiting() override {
        if (!serving_) wxTheApp->ExitMainLoop();
    }

private:
    int fd_;
    EmbedHandler handler_;
    bool serving_ = false;
};

// No window of its own: it stays while the container does.
class ServerApp : public wxApp {
public:
    bool OnInit() override {
        SetExitOnFrameDelete(false);
        return true;
    }
};

}  // namespace

int EmbeddingDescriptor(const char* argument) {
    char* end = nullptr;
    const long fd = std::strtol(argument, &end, 10);
    if (end == argument || *end != 0 || fd < 0 || fd > 1024) return -1;
    return static_cast<int>(fd);
}

int ServeContainer(int fd, const std::filesystem::path& appDir, const char* resources, char* argv0,
                   const std::function<EmbedHandler(bool windows)>& makeHandler) {
    std::string fontError;
    if (!RegisterAppFonts(appDir.string(), &fontError)) std::fprintf(stderr, "%s\n", fontError.c_str());
    int argc = 1;
    char* argv[] = {argv0, nullptr};
    wxApp::SetInstance(new ServerApp);
    const bool windows = wxEntryStart(argc, argv) && wxTheApp->CallOnInit();
    // The interface language of the settings: the texts of the windows (the
    // toolkit's own with them), and the code page of the texts typed.
    std::unique_ptr<SettingsProvider> previous =
        InstallSettingsProvider(std::make_unique<FileSettingsProvider>(FileSettingsProvider::DefaultFolder()));
    if (windows)
        ApplyLanguageSetting();
    else
        SetActiveLanguage(LanguageFromSettings(Settings(kAppSettingsKey), EnvironmentLocaleName()));
    SetResourceRoot(appDir / "Resources");
    SetApplicationResources(resources);
    const EmbedHandler handler = makeHandler(windows);
    std::unique_ptr<wxEventLoopSource> source;
    Requests requests(fd, handler);
    if (windows)
        source.reset(wxEventLoopBase::AddSourceForFD(fd, &requests, wxEVENT_SOURCE_INPUT | wxEVENT_SOURCE_EXCEPTION));
    if (source)
        wxTheApp->MainLoop();
    else
        ServeEmbedding(fd, handler);
    source.reset();
    if (windows) {
        wxTheApp->OnExit();
        wxEntryCleanup();
    }
    CurrentSettingsProvider().FlushAll();
    InstallSettingsProvider(std::move(previous)).reset();
    return 0;
}

}  // namespace qk
