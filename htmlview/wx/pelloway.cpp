// The HTML view module (Pelloway): a browser frame over wxWebView that shows
// the help pages and the song library, its frame point (kind 5) with one
// frame object, the browser toolbar, the address box with its typed-address
// history, the favourites menu, the busy animation, and the module's exports.
//
// A link to a song (".qkn") or to the song search is not browsed: the view
// cancels the navigation and hands the address to the program
// (WM_NAVIGATE_LINK), which opens only files inside its own folder.
//
// The web engine is not linked here: it is loaded from beside this module
// when the first browser view is made (see webengine.h).
#include <dlfcn.h>

#include <filesystem>
#include <map>
#include <memory>
#include <optional>
#include <utility>
#include <vector>

#include <wx/app.h>
#include <wx/artprov.h>
#include <wx/aui/auibar.h>
#include <wx/combobox.h>
#include <wx/menu.h>
#include <wx/sizer.h>
#include <wx/stattext.h>
#include <wx/stdpaths.h>
#include <wx/msgdlg.h>
#include <wx/weakref.h>

#include "htmlview/core/browserlogic.h"
#include "htmlview/core/songindex.h"
#include "htmlview/wx/webengine.h"
#include "platform/ui/commandids.h"
#include "platform/ui/language.h"
#include "platform/ui/qkmessage.h"
#include "platform/ui/resources.h"
#include "platform/ui/settings.h"
#include "viewframe/core/framelogic.h"
#include "viewframe/core/moduleloader.h"
#include "viewframe/wx/busyindicator.h"
#include "viewframe/wx/docmenu.h"
#include "viewframe/wx/qkchildwnd.h"
#include "viewframe/wx/qkframe.h"
#include "viewframe/wx/qkhost.h"

namespace fs = std::filesystem;
using namespace qk::html;

namespace {

const char* const kModule = "Pelloway";
constexpr int kResourceId = 131;
constexpr int kToolBar = 180;

// The module's commands.
constexpr int kStop = 32778;
constexpr int kRefresh = 32779;
constexpr int kBack = 32787;
constexpr int kForward = 32788;
constexpr int kHome = 32789;
constexpr int kSearch = 32790;
constexpr int kFavorites = 32792;
constexpr int kFont = 32793;
constexpr int kContents = 32798;
constexpr int kFavoriteCount = kLastFavoriteCommand - kFirstFavoriteCommand + 1;

// Titles of the menus and texts of the module.
constexpr int kStrGoMenu = 64100;
constexpr int kStrFontMenu = 64101;
constexpr int kStrFavoritesMenu = 64102;
constexpr int kStrNoFavorites = 64103;
constexpr int kStrNoBrowser = 64104;

// Where the start and search pages may be set (our own settings key).
constexpr std::string_view kBrowserSection = "Browser";

wxString Text(int id) {
    qk::ResourceScope scope(kModule);
    return wxString::FromUTF8(qk::frame::FirstLine(qk::LoadString(id)));
}

int WxId(int command) { return qk::CommandToWx(kModule, command); }

fs::path AppFolder() {
    return fs::path(wxStandardPaths::Get().GetExecutablePath().utf8_string()).parent_path();
}

std::string LanguageCode() { return std::string(qk::LanguageCode(qk::ActiveLanguage())); }

// The web engine's backend: the one named in QK_WEBVIEW_BACKEND, else empty
// for the engine's default.
std::string Backend() {
    wxString name;
    return wxGetEnv("QK_WEBVIEW_BACKEND", &name) ? name.utf8_string() : std::string();
}

// The web engine, from this module's folder; loaded once and kept for the
// process (its code runs the pages' handlers). nullptr and `error` set when it
// cannot be loaded.
const WebEngine* LoadWebEngine(std::string& error) {
    static const WebEngine* engine = nullptr;
    if (engine)
        return engine;
    Dl_info self{};
    if (!::dladdr(reinterpret_cast<void*>(&LoadWebEngine), &self) || !self.dli_fname) {
        error = "the module's own file is not known";
        return nullptr;
    }
    // Held to the same rules as the modules of the application folder.
    const fs::path system = fs::path(self.dli_fname).parent_path();
    const fs::path file = system / kWebEngineFile;
    if (const qk::ModuleRefusal refusal = qk::CheckModuleFile(file, system.parent_path());
        refusal != qk::ModuleRefusal::Accepted) {
        error = file.string() + ": " + qk::ModuleRefusalText(refusal);
        return nullptr;
    }
    void* handle = ::dlopen(file.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (!handle) {
        const char* why = ::dlerror();
        error = why ? why : file.string();
        return nullptr;
    }
    auto entry = reinterpret_cast<WebEngineFn>(::dlsym(handle, kWebEngineSymbol));
    engine = entry ? entry() : nullptr;
    if (!engine) {
        error = file.string() + ": " + kWebEngineSymbol + " not found";
        ::dlclose(handle);
    }
    return engine;
}

// Whether pages can be shown. With the default backend the engine is not
// loaded to answer (the first view loads it, or says why it cannot); a
// backend named in the environment is asked of the engine.
bool BrowserAvailable() {
    const std::string backend = Backend();
    if (backend.empty())
        return true;
    std::string error;
    const WebEngine* engine = LoadWebEngine(error);
    return engine && engine->Available(backend);
}

// Loads the engine for a view that is about to be made; says why when it cannot.
bool WebEngineReady() {
    std::string error;
    if (LoadWebEngine(error))
        return true;
    wxMessageBox(Text(kStrNoBrowser) + "\n\n" + wxString::FromUTF8(error), wxTheApp->GetAppDisplayName(),
                 wxOK | wxICON_WARNING);
    return false;
}

// The start page: the setting, else the song library's page in the language in force.
std::string HomeUrl() {
    const std::string set = qk::Settings(qk::kAppSettingsKey).GetProfileString(kBrowserSection, "HomePage");
    return set.empty() ? FileUrl(LocalizedPage(AppFolder(), "Introduce", "index.htm", LanguageCode())) : set;
}

// The search page: the setting, else the song search of the program.
std::string SearchUrl() {
    const std::string set = qk::Settings(qk::kAppSettingsKey).GetProfileString(kBrowserSection, "SearchPage");
    return set.empty() ? std::string("QKC_SEARCH") : set;
}

fs::path FavoritesFolder() {
    if (auto* files = dynamic_cast<qk::FileSettingsProvider*>(&qk::CurrentSettingsProvider()))
        return files->Folder() / "Favorites";
    return qk::FileSettingsProvider::DefaultFolder() / "Favorites";
}

}  // namespace

class CComposeIEFrame;

// The browser document: what it holds is the address its view is to show next.
class CComposeIEDoc : public wxDocument {
public:
    bool OnNewDocument() override {
        if (!wxDocument::OnNewDocument())
            return false;
        target_ = HomeUrl();
        return true;
    }
    bool OnOpenDocument(const wxString& path) override {
        // The view loads the page; the document reads nothing.
        SetFilename(path, true);
        Modify(false);
        target_ = path.utf8_string();
        return true;
    }
    bool IsModified() const override { return false; }
    bool OnSaveModified() override { return true; }
    bool OnSaveDocument(const wxString&) override { return false; }
    std::string TakeTarget() { return std::exchange(target_, std::string()); }

private:
    std::string target_;
    wxDECLARE_DYNAMIC_CLASS(CComposeIEDoc);
};

// The browser view: loads what its document was given.
class CComposeIEView : public CQkView {
public:
    void OnUpdate(wxView* sender, wxObject* hint) override;

private:
    wxDECLARE_DYNAMIC_CLASS(CComposeIEView);
};

// The frame object: the browser toolbar, the address box and the animation,
// the menus with the favourites.
class CHtmlFrameObject : public CFrameObject {
public:
    CHtmlFrameObject();

    wxAuiToolBar* AddToolBar(int toolbarId) override;
    bool CreateAddressBar() override;
    wxMenuBar* CreateMenuBar() override;

    void SetBusy(bool busy) { busy ? StartAnimation() : StopAnimation(); }
    // The toolbar's Back and Forward as the browser's history stands.
    void ShowHistory(bool back, bool forward);
    // The browser frame of the current document, if any.
    CComposeIEFrame* ActiveBrowser();
    // After a page loaded: the typed-address history and the address shown.
    void OnLocation(const std::string& url);
    // Goes to an address typed or chosen in the address box.
    void GoToTyped(const wxString& text);
    // The favourite of a menu item (its wx id); none for another id.
    std::optional<std::string> FavoriteOfWxId(int wxId) const;
    int FavoriteWxBase() const { return favoriteBase_; }

private:
    void OnAddressChosen(wxCommandEvent& e);
    void ShowDropDown(wxAuiToolBarEvent& e);
    wxMenu* MakeFontMenu() const;
    wxMenu* MakeFavoritesMenu();
    void AddFavorites(wxMenu* menu, const std::vector<FavoriteNode>& nodes);

    std::vector<FavoriteNode> favorites_;
    wxWeakRef<wxAuiToolBar> bar_;  // the browser toolbar while it exists
    bool favoritesRead_ = false;
    int favoriteBase_;
    std::string typed_;  // the address last typed, until the browser shows it
};

// The browser frame: the web view filling the page.
class CComposeIEFrame : public CQkChildWnd {
public:
    void OnCreateClient() override;
    // Loads an address or a local path; a song or the search goes to the program.
    void Navigate(const std::string& address);

private:
    CHtmlFrameObject* Object() const;
    // Makes the web view on the first page it shows; false when it was there
    // already or cannot be made.
    bool MakeWeb(const wxString& url);
    // A song or the song search is handed to the program: true, not browsed.
    bool OnNavigating(const std::string& url);
    // Back and Forward on the toolbar follow the history at once: a page
    // that loads moves no mouse, and the toolbar's own update waits for one.
    void ShowHistory();
    void BindCommands();

    std::unique_ptr<WebPage> web_;
    wxDECLARE_DYNAMIC_CLASS(CComposeIEFrame);
};

wxIMPLEMENT_DYNAMIC_CLASS(CComposeIEDoc, wxDocument);
wxIMPLEMENT_DYNAMIC_CLASS(CComposeIEView, CQkView);
wxIMPLEMENT_DYNAMIC_CLASS(CComposeIEFrame, CQkChildWnd);

void CComposeIEView::OnUpdate(wxView*, wxObject*) {
    auto* doc = dynamic_cast<CComposeIEDoc*>(GetDocument());
    auto* frame = dynamic_cast<CComposeIEFrame*>(GetChildWnd());
    if (!doc || !frame)
        return;
    const std::string target = doc->TakeTarget();
    if (!target.empty())
        frame->Navigate(target);
}

// --- the frame ---------------------------------------------------------------------

void CComposeIEFrame::OnCreateClient() {
    SetSizer(new wxBoxSizer(wxVERTICAL));
    if (!BrowserAvailable())
        GetSizer()->Add(new wxStaticText(this, wxID_ANY, Text(kStrNoBrowser)), 0, wxALL, 12);
    BindCommands();
}

bool CComposeIEFrame::MakeWeb(const wxString& url) {
    if (web_ || !BrowserAvailable())
        return false;
    std::string error;
    const WebEngine* engine = LoadWebEngine(error);
    if (!engine)
        return false;
    WebPageEvents events;
    events.navigating = [this](const std::string& to) { return OnNavigating(to); };
    events.navigated = [this](const std::string&) { ShowHistory(); };
    events.loaded = [this](const std::string& at) {
        if (CHtmlFrameObject* o = Object())
            o->OnLocation(at);
        ShowHistory();
    };
    events.failed = [this] {
        if (CHtmlFrameObject* o = Object())
            o->SetBusy(false);
        ShowHistory();
    };
    // A link that asks for a new window opens here.
    events.newWindow = [this](const std::string& to) { Navigate(to); };
    // Made with its first page, so that Back never leads to an empty page.
    web_.reset(engine->Make(this, url.utf8_string(), Backend(), std::move(events)));
    if (!web_)
        return false;
    GetSizer()->Add(web_->Window(), 1, wxEXPAND);
    Layout();
    return true;
}

CHtmlFrameObject* CComposeIEFrame::Object() const {
    wxDocument* doc = GetDocument();
    auto* t = doc ? dynamic_cast<QkDocTemplate*>(doc->GetDocumentTemplate()) : nullptr;
    return t ? dynamic_cast<CHtmlFrameObject*>(t->GetOwner()) : nullptr;
}

// A song or the song search goes to the program (a local address as its path).
static bool HandOver(const std::string& url) {
    if (ActionFor(url) != NavigationAction::HandOver)
        return false;
    qk::PostToMainFrame(qk::WM_NAVIGATE_LINK, 0, 0, LocalPathOfUrl(url).value_or(url));
    return true;
}

void CComposeIEFrame::Navigate(const std::string& address) {
    if (HandOver(address))
        return;
    const std::string url = AddressToUrl(address);
    if (url.empty() || MakeWeb(wxString::FromUTF8(url)))
        return;
    if (web_)
        web_->Load(url);
}

void CComposeIEFrame::ShowHistory() {
    if (CHtmlFrameObject* o = Object(); o && web_)
        o->ShowHistory(web_->CanGoBack(), web_->CanGoForward());
}

bool CComposeIEFrame::OnNavigating(const std::string& url) {
    // A song: the page stays, the program opens the song (or refuses it).
    if (HandOver(url))
        return true;
    if (CHtmlFrameObject* o = Object())
        o->SetBusy(true);
    return false;
}

void CComposeIEFrame::BindCommands() {
    auto on = [this](int command, auto fn) {
        Bind(wxEVT_MENU, [this, fn](wxCommandEvent&) {
            if (web_)
                fn(*web_);
        }, WxId(command));
    };
    on(kBack, [](WebPage& w) { if (w.CanGoBack()) w.GoBack(); });
    on(kForward, [](WebPage& w) { if (w.CanGoForward()) w.GoForward(); });
    on(kHome, [this](WebPage&) { Navigate(HomeUrl()); });
    on(kSearch, [this](WebPage&) { Navigate(SearchUrl()); });
    on(kRefresh, [](WebPage& w) { w.Reload(); });
    on(kContents, [this](WebPage&) {
        Navigate(FileUrl(LocalizedPage(AppFolder(), "Help", "index.htm", LanguageCode())));
    });
    on(kStop, [this](WebPage& w) {
        w.Stop();
        if (CHtmlFrameObject* o = Object())
            o->SetBusy(false);
    });
    // The drop-down buttons act through their menus.
    Bind(wxEVT_MENU, [](wxCommandEvent&) {}, WxId(kFavorites));
    Bind(wxEVT_MENU, [](wxCommandEvent&) {}, WxId(kFont));
    for (int command = kZoomLargestCommand; command <= kZoomSmallestCommand; ++command) {
        const int level = *ZoomOfCommand(command);
        on(command, [level](WebPage& w) { w.SetZoom(level); });
        Bind(wxEVT_UPDATE_UI, [this, level](wxUpdateUIEvent& e) {
            e.Enable(web_ != nullptr);
            e.Check(web_ && web_->Zoom() == level);
        }, WxId(command));
    }
    Bind(wxEVT_UPDATE_UI, [this](wxUpdateUIEvent& e) { e.Enable(web_ && web_->CanGoBack()); }, WxId(kBack));
    Bind(wxEVT_UPDATE_UI, [this](wxUpdateUIEvent& e) { e.Enable(web_ && web_->CanGoForward()); }, WxId(kForward));
    if (CHtmlFrameObject* o = Object()) {
        const int base = o->FavoriteWxBase();
        Bind(wxEVT_MENU, [this](wxCommandEvent& e) {
            if (CHtmlFrameObject* obj = Object())
                if (std::optional<std::string> url = obj->FavoriteOfWxId(e.GetId()))
                    Navigate(*url);
        }, base, base + kFavoriteCount - 1);
    }
}

// --- the frame object --------------------------------------------------------------

CHtmlFrameObject::CHtmlFrameObject()
    : CFrameObject(kResourceId, kModule, wxCLASSINFO(CComposeIEDoc), wxCLASSINFO(CComposeIEView),
                   wxCLASSINFO(CComposeIEFrame)),
      favoriteBase_(wxIdManager::ReserveId(kFavoriteCount)) {
    docTypeName = "Quintalark.Html";
    fileFilter = "*.htm;*.html";
    defaultExt = "htm";
}

CComposeIEFrame* CHtmlFrameObject::ActiveBrowser() { return dynamic_cast<CComposeIEFrame*>(FindFrame(nullptr)); }

wxAuiToolBar* CHtmlFrameObject::AddToolBar(int toolbarId) {
    wxAuiToolBar* bar = CFrameObject::AddToolBar(toolbarId);
    const std::vector<QkToolButton>* spec = FindQkToolBar(GetResourceModule(), toolbarId);
    if (!bar || !spec)
        return bar;
    // Our buttons carry the module's own ids and the desktop's images.
    static const std::map<int, wxString> kArt = {
        {kBack, wxART_GO_BACK},   {kForward, wxART_GO_FORWARD}, {kStop, wxART_CROSS_MARK},
        {kRefresh, wxART_REDO},   {kHome, wxART_GO_HOME},       {kSearch, wxART_FIND},
        {kFavorites, wxART_ADD_BOOKMARK}, {kFont, wxART_LIST_VIEW}};
    size_t index = 0;
    for (const QkToolButton& b : *spec) {
        wxAuiToolBarItem* item = bar->FindToolByIndex(static_cast<int>(index++));
        if (!item || !b.command || b.kind == QkToolButton::Separator)
            continue;
        item->SetId(WxId(b.command));
        if (auto art = kArt.find(b.command); art != kArt.end())
            item->SetBitmap(QkArtBitmap(art->second, wxSize(16, 16)));
    }
    bar->Bind(wxEVT_AUITOOLBAR_TOOL_DROPDOWN, &CHtmlFrameObject::ShowDropDown, this);
    bar->Realize();
    bar_ = bar;
    return bar;
}

void CHtmlFrameObject::ShowHistory(bool back, bool forward) {
    wxAuiToolBar* bar = bar_.get();
    if (!bar)
        return;
    bool changed = false;
    for (const auto& [command, enable] : {std::pair{kBack, back}, std::pair{kForward, forward}}) {
        const int id = WxId(command);
        if (bar->FindTool(id) && bar->GetToolEnabled(id) != enable) {
            bar->EnableTool(id, enable);
            changed = true;
        }
    }
    if (changed)
        bar->Refresh();
}

void CHtmlFrameObject::ShowDropDown(wxAuiToolBarEvent& e) {
    auto* bar = dynamic_cast<wxAuiToolBar*>(e.GetEventObject());
    if (!bar || !e.IsDropDownClicked()) {
        e.Skip();
        return;
    }
    std::unique_ptr<wxMenu> menu;
    if (e.GetId() == WxId(kFavorites))
        menu.reset(MakeFavoritesMenu());
    else if (e.GetId() == WxId(kFont))
        menu.reset(MakeFontMenu());
    if (!menu) {
        e.Skip();
        return;
    }
    // At the button's lower left corner; the commands go to the main window.
    const wxRect rect = bar->GetToolRect(e.GetId());
    wxWindow* main = MainWindow();
    const wxPoint at = main->ScreenToClient(bar->ClientToScreen(wxPoint(rect.GetLeft(), rect.GetBottom() + 1)));
    main->PopupMenu(menu.get(), at);
}

bool CHtmlFrameObject::CreateAddressBar() {
    const bool made = GetAddressCombo() == nullptr;
    if (!CFrameObject::CreateAddressBar())
        return false;
    wxComboBox* combo = GetAddressCombo();
    CQkHostFrame* host = CQkHostFrame::Get();
    if (!made || !combo || !host)
        return true;
    // Wide enough for a page's address; Enter and a chosen entry navigate.
    combo->SetMinSize(wxSize(360, -1));
    if (auto* bar = dynamic_cast<wxAuiToolBar*>(combo->GetParent())) {
        if (wxAuiToolBarItem* item = bar->FindTool(combo->GetId()))
            item->SetMinSize(wxSize(360, combo->GetBestSize().y));
        bar->Realize();
        host->Aui().GetPane(bar).BestSize(bar->GetBestSize());
    }
    combo->Bind(wxEVT_KEY_DOWN, [this, combo](wxKeyEvent& e) {
        if (e.GetKeyCode() != WXK_RETURN && e.GetKeyCode() != WXK_NUMPAD_ENTER) {
            e.Skip();
            return;
        }
        GoToTyped(combo->GetValue());
    });
    combo->Bind(wxEVT_COMBOBOX, &CHtmlFrameObject::OnAddressChosen, this);
    return true;
}

void CHtmlFrameObject::OnAddressChosen(wxCommandEvent& e) {
    wxComboBox* combo = GetAddressCombo();
    if (!combo || e.GetSelection() == wxNOT_FOUND)
        return;
    GoToTyped(combo->GetString(static_cast<unsigned>(e.GetSelection())));
}

void CHtmlFrameObject::OnLocation(const std::string& url) {
    SetBusy(false);
    wxComboBox* combo = GetAddressCombo();
    if (!combo)
        return;
    std::vector<std::string> history;
    for (unsigned i = 0; i < combo->GetCount(); ++i)
        history.push_back(combo->GetString(i).utf8_string());
    if (NoteLoadedAddress(history, typed_, url)) {
        combo->Clear();
        for (const std::string& h : history)
            combo->Append(wxString::FromUTF8(h));
        // Kept at once: whichever way the program ends, the list is there next time.
        qk::Settings settings(qk::kAppSettingsKey);
        WriteNumberedList(settings.Store(), kTypedHistorySection, kTypedHistoryPrefix, 1, history);
    }
    combo->ChangeValue(wxString::FromUTF8(url));
}

void CHtmlFrameObject::GoToTyped(const wxString& text) {
    typed_ = text.utf8_string();
    if (CComposeIEFrame* frame = ActiveBrowser(); frame && !typed_.empty())
        frame->Navigate(typed_);
}

std::optional<std::string> CHtmlFrameObject::FavoriteOfWxId(int wxId) const {
    if (wxId < favoriteBase_ || wxId >= favoriteBase_ + kFavoriteCount)
        return std::nullopt;
    return FavoriteUrl(favorites_, kFirstFavoriteCommand + (wxId - favoriteBase_));
}

void CHtmlFrameObject::AddFavorites(wxMenu* menu, const std::vector<FavoriteNode>& nodes) {
    for (const FavoriteNode& n : nodes) {
        if (n.IsFolder()) {
            auto* sub = new wxMenu;
            AddFavorites(sub, n.children);
            menu->AppendSubMenu(sub, wxString::FromUTF8(n.name));
        } else {
            menu->Append(favoriteBase_ + (n.command - kFirstFavoriteCommand), wxString::FromUTF8(n.name));
        }
    }
}

wxMenu* CHtmlFrameObject::MakeFavoritesMenu() {
    // Read once per process, as the menu is built.
    if (!favoritesRead_) {
        favorites_ = ReadFavorites(FavoritesFolder());
        favoritesRead_ = true;
    }
    auto* menu = new wxMenu;
    AddFavorites(menu, favorites_);
    if (favorites_.empty())
        menu->Append(wxID_ANY, Text(kStrNoFavorites))->Enable(false);
    return menu;
}

wxMenu* CHtmlFrameObject::MakeFontMenu() const {
    auto* menu = new wxMenu;
    for (int command = kZoomLargestCommand; command <= kZoomSmallestCommand; ++command)
        menu->AppendRadioItem(WxId(command), Text(command));
    return menu;
}

wxMenuBar* CHtmlFrameObject::CreateMenuBar() {
    auto* go = new wxMenu;
    for (int command : {kBack, kForward, kHome, kSearch})
        go->Append(WxId(command), Text(command));
    go->AppendSeparator();
    // Without keys: F5 and Esc stay the transport's and the dialogs'.
    go->Append(WxId(kStop), Text(kStop));
    go->Append(WxId(kRefresh), Text(kRefresh));
    go->AppendSeparator();
    go->Append(WxId(kContents), Text(kContents));
    return QkBuildDocumentMenuBar({{go, Text(kStrGoMenu), QkMenuPlace::AfterEdit},
                                   {MakeFontMenu(), Text(kStrFontMenu), QkMenuPlace::AfterEdit},
                                   {MakeFavoritesMenu(), Text(kStrFavoritesMenu), QkMenuPlace::AfterEdit}});
}

// --- the frame point ---------------------------------------------------------------

namespace {

class CQkHtmlFrame : public CQkFrame {
public:
    CQkHtmlFrame() {
        RegisterQkToolBar(kModule, kToolBar,
                          {{kBack, 0, kBack},
                           {kForward, 0, kForward},
                           {kStop, 0, kStop},
                           {kRefresh, 0, kRefresh},
                           {kHome, 0, kHome},
                           {0, 0, 0, QkToolButton::Separator},
                           {kSearch, 0, kSearch},
                           {kFavorites, 0, kFavorites, QkToolButton::DropDown},
                           {kFont, 0, kFont, QkToolButton::DropDown}});
        AddFrameObject(std::make_unique<CHtmlFrameObject>());
    }
    int GetFrameFlag() override { return qk::frame::kKindHtml; }
    int GetFrameCount() override { return BrowserAvailable() ? 1 : 0; }
    // The song's views are not the browser's: an outlook item opens the browser document.
    CQkChildWnd* OpenView(wxDocument* doc, bool makeVisible, int index) override {
        return dynamic_cast<CComposeIEDoc*>(doc) ? CQkFrame::OpenView(doc, makeVisible, index) : nullptr;
    }
    wxComboBox* GetAddressCombo() override {
        CFrameObject* o = GetFrameObject(0);
        return o ? o->GetAddressCombo() : nullptr;
    }
    QkBusyIndicator* GetAnimateCtrl() override {
        CFrameObject* o = GetFrameObject(0);
        return o ? o->GetAnimation() : nullptr;
    }
    // The module's own document, frame and view; the program's document class is not used.
    wxDocTemplate* AddDocTemplate(wxClassInfo*) override {
        CFrameObject* o = GetFrameObject(0);
        return o ? o->AddDocTemplate(wxDocManager::GetDocumentManager(), nullptr) : nullptr;
    }
    wxDocument* OpenDocument(const wxString& path, wxDocTemplate* tmpl, int) override {
        auto* o = dynamic_cast<CHtmlFrameObject*>(GetFrameObject(0));
        // No view when the engine cannot be loaded (the user is told why).
        if (!o || !BrowserAvailable() || !WebEngineReady())
            return nullptr;
        wxDocument* doc = o->OpenDocumentFile(path, tmpl, true);
        if (!doc)
            return nullptr;
        CQkChildWnd* frame = o->FindFrame(doc);
        if (!frame)
            frame = o->OpenFrame(doc, true);
        // The view has loaded the page as the document was opened.
        if (frame)
            frame->ActivateFrame();
        return doc;
    }
    bool CreateToolBar(int animationId, int index) override {
        CFrameObject* o = GetFrameObject(index);
        if (!o || !BrowserAvailable())
            return false;
        const bool bar = o->AddToolBar(kToolBar) != nullptr;
        const bool address = o->CreateAddressBar();
        const bool animation = o->CreateAnimation(animationId);
        const bool rebar = o->CreateReBar();
        return bar && address && animation && rebar;
    }
};

std::unique_ptr<CQkHtmlFrame> g_point;

const qk::ModuleCommandId kCommandIds[] = {
    {kStop, "ID_HTML_STOP"},         {kRefresh, "ID_HTML_REFRESH"},     {32782, "ID_HTML_FONT_LARGEST"},
    {32783, "ID_HTML_FONT_LARGE"},   {32784, "ID_HTML_FONT_MEDIUM"},    {32785, "ID_HTML_FONT_SMALL"},
    {32786, "ID_HTML_FONT_SMALLEST"}, {kBack, "ID_HTML_BACK"},          {kForward, "ID_HTML_FORWARD"},
    {kHome, "ID_HTML_HOME"},         {kSearch, "ID_HTML_SEARCH"},       {kFavorites, "ID_HTML_FAVORITES"},
    {kFont, "ID_HTML_FONT"},         {kContents, "ID_HTML_CONTENTS"},
};
const qk::ModuleCommandTable kCommandTable{kModule, kCommandIds, std::size(kCommandIds)};

}  // namespace

QK_FRAME_POINT_EXPORT CQkFrame* GetQkFramePoint() {
    if (!g_point)
        g_point = std::make_unique<CQkHtmlFrame>();
    return g_point.get();
}

QK_FRAME_POINT_EXPORT const qk::ModuleCommandTable* QkModuleCommandIds() { return &kCommandTable; }

QK_FRAME_POINT_EXPORT void QkModuleShutdown() { g_point.reset(); }
