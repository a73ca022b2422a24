// Between the HTML view module and its web engine. The module the program
// loads at start-up links no web engine; the engine (wxWebView over WebKitGTK)
// is a second shared object beside it, loaded when the first browser view is
// made, so the program does not carry the engine until a page is shown.
#pragma once

#include <functional>
#include <string>

class wxWindow;

namespace qk::html {

// What a page tells the browser frame.
struct WebPageEvents {
    std::function<bool(const std::string& url)> navigating;  // true: the navigation is cancelled
    std::function<void(const std::string& url)> navigated;   // the page is the history's current entry
    std::function<void(const std::string& url)> loaded;
    std::function<void()> failed;
    std::function<void(const std::string& url)> newWindow;  // a link that asks for a new window
};

// A web page in a browser frame. The window belongs to its parent; this
// object only drives it and may be dropped before or after the window.
class WebPage {
public:
    virtual ~WebPage() = default;
    virtual wxWindow* Window() const = 0;
    virtual void Load(const std::string& url) = 0;
    virtual bool CanGoBack() const = 0;
    virtual bool CanGoForward() const = 0;
    virtual void GoBack() = 0;
    virtual void GoForward() = 0;
    virtual void Reload() = 0;
    virtual void Stop() = 0;
    // Text size, 0 (smallest) to 4 (largest).
    virtual int Zoom() const = 0;
    virtual void SetZoom(int level) = 0;
};

class WebEngine {
public:
    // Whether pages can be shown with the named backend (empty: the default).
    virtual bool Available(const std::string& backend) const = 0;
    // A page in `parent` showing `url` first; nullptr when none can be made.
    virtual WebPage* Make(wxWindow* parent, const std::string& url, const std::string& backend,
                          WebPageEvents events) const = 0;

protected:
    ~WebEngine() = default;
};

// The engine's one export (extern "C"), and its file beside the module.
using WebEngineFn = const WebEngine* (*)();
inline constexpr char kWebEngineSymbol[] = "QkHtmlWebEngine";
inline constexpr char kWebEngineFile[] = "PellowayWeb.so";

}  // namespace qk::html
