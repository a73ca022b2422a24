#include "engine/wx/enginenotifier.h"

#include "engine/core/playengine.h"
#include "platform/ui/resources.h"

#include <wx/app.h>
#include <wx/msgdlg.h>
#include <wx/thread.h>

#include <cstdio>

std::string WxFileFilter(std::string_view filter) {
    while (!filter.empty() && filter.back() == '|') filter.remove_suffix(1);
    return std::string(filter);
}

namespace {

class WxEngineNotifier final : public IEngineNotifier {
public:
    void PostMessage(const qk::Message& message) override {
        wxAppConsole* app = wxAppConsole::GetInstance();
        if (!app || !wxTheApp) {
            std::fprintf(stderr, "Vantorel: %s\n", message.English().c_str());
            return;
        }
        // Queued into the application's event loop (safe from any thread); the
        // box appears once the caller has let go of the engine.
        app->CallAfter([message] {
            std::fprintf(stderr, "Vantorel: %s\n", message.English().c_str());
            qk::ResourceScope scope(kVantorelResources);
            const std::string shown = qk::MessageText(message);
            wxWindow* top = wxTheApp ? wxTheApp->GetTopWindow() : nullptr;
            wxMessageBox(wxString::FromUTF8(shown), wxTheApp ? wxTheApp->GetAppDisplayName() : wxString(),
                         wxOK | wxICON_INFORMATION, top);
        });
    }
    // At the end of a song the ports fall quiet and the position query says so;
    // playback stays on until the document stops it, as the user sees it.
    void PostSongEnded(CPlayData*) override {}
};

}  // namespace

IEngineNotifier& DefaultEngineNotifier() {
    static WxEngineNotifier notifier;
    return notifier;
}
