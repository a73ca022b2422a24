// The web engine of the HTML view module: wxWebView over WebKitGTK, built as
// a shared object of its own and loaded by the module on its first page.
#include "htmlview/wx/webengine.h"

#include <utility>

#include <wx/webview.h>

namespace qk::html {
namespace {

// An empty name selects the wxWidgets default backend and any other is taken as UTF-8; Available
// and Make both go through here, so they name the same backend.
wxString BackendName(const std::string& backend) {
    return backend.empty() ? wxString(wxWebViewBackendDefault) : wxString::FromUTF8(backend);
}

// Forwards each call to the wxWebView it was made with and keeps no state of its own, so deleting
// it leaves the view, which its parent owns, in place.
class WxWebPage final : public WebPage {
public:
    explicit WxWebPage(wxWebView* web) : web_(web) {}
    wxWindow* Window() const override { return web_; }
    void Load(const std::string& url) override { web_->LoadURL(wxString::FromUTF8(url)); }
    bool CanGoBack() const override { return web_->CanGoBack(); }
    bool CanGoForward() const override { return web_->CanGoForward(); }
    void GoBack() override { web_->GoBack(); }
    void GoForward() override { web_->GoForward(); }
    void Reload() override { web_->Reload(); }
    void Stop() override { web_->Stop(); }
    int Zoom() const override { return static_cast<int>(web_->GetZoom()); }
    // The level passes through unchecked as a wxWebViewZoom value, so 0 to 4 are the library's
    // steps from tiny to largest.
    void SetZoom(int level) override { web_->SetZoom(static_cast<wxWebViewZoom>(level)); }

private:
    wxWebView* web_;
};

class WxWebEngine final : public WebEngine {
public:
    bool Available(const std::string& backend) const override {
        return wxWebView::IsBackendAvailable(BackendName(backend));
    }
    WebPage* Make(wxWindow* parent, const std::string& url, const std::string& backend,
                  WebPageEvents events) const override {
        wxWebView* web = wxWebView::New(parent, wxID_ANY, wxString::FromUTF8(url), wxDefaultPosition,
                                        wxDefaultSize, BackendName(backend));
        if (!web)
            return nullptr;
        // The handlers keep their own copies: they outlive the page object.
        web->Bind(wxEVT_WEBVIEW_NAVIGATING, [on = events.navigating](wxWebViewEvent& e) {
            // Vetoing the navigating event is what cancels the navigation; with no handler set,
            // every navigation goes ahead.
            if (on && on(e.GetURL().utf8_string()))
                e.Veto();
        });
        web->Bind(wxEVT_WEBVIEW_NAVIGATED, [on = events.navigated](wxWebViewEvent& e) {
            if (on)
                on(e.GetURL().utf8_string());
        });
        web->Bind(wxEVT_WEBVIEW_LOADED, [on = events.loaded](wxWebViewEvent& e) {
            if (on)
                on(e.GetURL().utf8_string());
        });
        web->Bind(wxEVT_WEBVIEW_ERROR, [on = events.failed](wxWebViewEvent&) {
            if (on)
                on();
        });
        // events is a by-value copy used for the last time here, so this handler can take
        // newWindow by move while the others copy theirs.
        web->Bind(wxEVT_WEBVIEW_NEWWINDOW, [on = std::move(events.newWindow)](wxWebViewEvent& e) {
            if (on)
                on(e.GetURL().utf8_string());
        });
        return new WxWebPage(web);
    }
};

// One engine serves the whole process; WebEngine's protected destructor keeps callers from
// deleting it through the pointer they get.
const WxWebEngine g_engine;

}  // namespace
}  // namespace qk::html

// C linkage and default visibility keep this name unmangled and exported, matching
// kWebEngineSymbol, so the module can look it up once the shared object is loaded.
extern "C" __attribute__((visibility("default"))) const qk::html::WebEngine* QkHtmlWebEngine() {
    return &qk::html::g_engine;
}
