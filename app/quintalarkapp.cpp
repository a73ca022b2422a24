#include "app/quintalarkapp.h"

#include <algorithm>
#include <cstdio>
#include <set>
#include <thread>

#include <wx/filedlg.h>
#include <wx/filehistory.h>
#include <wx/image.h>
#include <wx/msgdlg.h>

#include "app/chordpickers.h"
#include "app/clientarea.h"
#include "app/core/songfilecheck.h"
#include "app/drennicdialogs.h"
#include "app/mainframe.h"
#include "app/quintalarkdoc.h"
#include "app/recentfilemenu.h"
#include "app/songview.h"
#include "app/splash.h"
#include "app/textreport.h"
#include "engine/vantorel.h"
#include "platform/canvas/musicfonts.h"
#include "platform/settings.h"
#include "platform/ui/commandids.h"
#include "platform/ui/filenames.h"
#include "platform/ui/language.h"
#include "platform/ui/qkmessage.h"
#include "platform/ui/resources.h"
#include "platform/ui/settings.h"
#include "summary/muskarel.h"
#include "viewframe/core/doccommandids.h"
#include "viewframe/core/framelogic.h"
#include "viewframe/core/mailsend.h"
#include "viewframe/core/moduleloader.h"
#include "viewframe/wx/qkchildwnd.h"
#include "viewframe/wx/qkframe.h"
#include "viewframe/wx/qkdocengine.h"
#include "viewframe/wx/qkhost.h"

wxIMPLEMENT_APP_NO_MAIN(CQuintalarkApp);


namespace {
constexpr int kStrMaxFolders = 62606;
constexpr int kStrPlugIns = 62607;
constexpr int kStrModuleRefused = 62608;
constexpr int kStrModuleFailed = 62609;
constexpr int kStrCreateFailed = 61700;
constexpr int kStrCannotOpen = 62467;

wxString Str(int id) { return wxString::FromUTF8(qk::LoadString(id)); }
}  // namespace

namespace {
// Set once by the program's entry before the application starts.
CQuintalarkApp::PrintPointExports& PrintExports() {
    static CQuintalarkApp::PrintPointExports exports;
    return exports;
}
}  // namespace

void CQuintalarkApp::SetPrintPointExports(const PrintPointExports& exports) { PrintExports() = exports; }

namespace {
std::vector<std::string>& Arguments() {
    static std::vector<std::string> arguments;
    return arguments;
}
}  // namespace

void CQuintalarkApp::SetArguments(std::vector<std::string> arguments) { Arguments() = std::move(arguments); }

CQuintalarkApp* CQuintalarkApp::Get() { return dynamic_cast<CQuintalarkApp*>(wxTheApp); }

bool CallIntoModule(CQkFrame* point, const char* what, const std::function<void()>& call) {
    if (CQuintalarkApp* app = CQuintalarkApp::Get())
        return app->GuardModuleCall(point, what, call);
    call();
    return true;
}

bool CQuintalarkApp::OnInit() {
    // The system's bytes, unless the toolkit took some arguments for itself.
    std::vector<std::string> args = Arguments();
    if (args.size() != static_cast<size_t>(argc > 0 ? argc - 1 : 0)) {
        args.clear();
        for (int i = 1; i < argc; ++i)
            args.push_back(qk::FileNameFromWx(argv[i]));
    }
    commandLine_ = qk::app::ParseCommandLine(args);
    SetAppName("quintalark");
    SetAppDisplayName("Quintalark");

    CQkDocument::SetNoSymbols(commandLine_.noSymbol);
    modalCount_.Register();
    Bind(wxEVT_IDLE, [this](wxIdleEvent& e) {
        if (!handedOver_.empty())
            OpenHandedOverFiles();
        e.Skip();
    });
    // The document's song dialogs come from the dialog library.
    static CDrennicDocDialogs dialogs;
    CQkDocument::SetDialogs(&dialogs);
    appFolder_ = qk::ExecutableFolder();
    // The settings, and the interface language they (or the locale) choose,
    // before the first window: every library's texts and dialogs follow it.
    qk::InstallSettingsProvider(
        std::make_unique<qk::FileSettingsProvider>(qk::FileSettingsProvider::DefaultFolder()));
    qk::ApplyLanguageSetting();
    qk::SetResourceRoot(appFolder_ / "Resources");
    qk::SetApplicationResources("Quintalark");
    qk::app::StartTextReport();
    wxInitAllImageHandlers();
    // The splash over the desktop while the program starts.
    CSplashWnd::ShowSplash(commandLine_.ShowSplash());

    // Fonts before the first window.
    std::string fontError;
    if (!qk::RegisterAppFonts(appFolder_.string(), &fontError))
        wxLogWarning("%s", wxString::FromUTF8(fontError));
    LoadCursorTable();

    // The styles load, and with them the devices open, on the main frame's
    // driver worker once the window has painted (see FilterEvent): loading
    // the synthesizer's soundfont must not hold up the first paint.

    docManager_ = std::make_unique<CQuintalarkDocManager>();
    docManager_->SetMaxDocsOpen(1);
    // New, Open and the recent files go through the program's opening rules
    // (one song at a time, the main template), not the manager's own.
    docManager_->Bind(wxEVT_MENU, [this](wxCommandEvent&) {
        if (docManager_->GetDocumentsVector().empty() || docManager_->CloseDocuments(false))
            qk::PostToMainFrame(qk::WM_NEW_DOCUMENT);
    }, wxID_NEW);
    docManager_->Bind(wxEVT_MENU, [this](wxCommandEvent&) {
        wxFileDialog dialog(mainFrame_, wxString(), wxString(), wxString(), "Quintalark (*.qkn)|*.qkn",
                            wxFD_OPEN | wxFD_FILE_MUST_EXIST);
        if (dialog.ShowModal() == wxID_OK)
            OpenDocumentFile(dialog.GetPath());
    }, wxID_OPEN);
    docManager_->Bind(wxEVT_MENU, [this](wxCommandEvent& e) {
        wxFileHistory* history = docManager_->GetFileHistory();
        const size_t n = static_cast<size_t>(e.GetId() - wxID_FILE1);
        if (history && n < history->GetCount())
            OpenDocumentFile(history->GetHistoryFile(n));
    }, wxID_FILE1, wxID_FILE9);
    BindModules();

    mainFrame_ = new CMainFrame(docManager_.get());
    SetTopWindow(mainFrame_);
    // Until then play, export and the song's system messages wait for them.
    deviceGate_ = std::make_unique<qk::DeviceGateEngine>(qk::VantorelDocEngine::Instance(), [this] {
        if (mainFrame_)
            mainFrame_->WaitForDevices();
    });
    CQkDocument::SetEngine(deviceGate_.get());
    // Recent files from our settings.
    qk::Settings settings(qk::kAppSettingsKey);
    for (int i = 4; i >= 1; --i) {
        const std::string f = settings.GetProfileString("Recent File List", "File" + std::to_string(i));
        if (!f.empty() && std::filesystem::exists(qk::Utf8ToFileName(f)))
            docManager_->AddFileToHistory(wxString::FromUTF8(f));
    }
    // Started as a server by another program, the window stays hidden until
    // a start of the user's asks for it (RaiseMainWindow).
    if (!commandLine_.StartsHidden()) {
        mainFrame_->Maximize(true);
        mainFrame_->Show(true);
    }
    if (const wxString refused = RefusedModulesText(); !refused.empty())
        CallAfter([this, refused] {
            wxMessageBox(refused, GetAppDisplayName(), wxOK | wxICON_WARNING, mainFrame_);
        });

    started_ = true;
    if (commandLine_.StartsHidden())
        return true;
    // The desktop learns the document type (its entries are written only when absent).
    if (mainTemplate_)
        znSummRegKey(("." + mainTemplate_->GetDefaultExtension()).utf8_string().c_str());
    wxDocument* doc = nullptr;
    // A file that cannot be opened is named with its reason (as File > Open
    // does), and a new song is started.
    if (!commandLine_.paths.empty())
        doc = OpenDocumentFile(qk::FileNameToWx(commandLine_.paths.front()));
    if (!doc && docManager_->GetDocumentsVector().empty())
        NewDocument();
    return true;
}

void CQuintalarkApp::BindModules() {
    loader_ = std::make_unique<qk::DlopenModuleLoader>();
    // The program's own ids first, so that a module claiming one of them under
    // another name is refused.
    RegisterMainFrameCommandIds();
    qk::app::ModuleCalls calls;
    calls.kindOf = [](void* p) { return static_cast<CQkFrame*>(p)->GetFrameFlag(); };
    calls.registerIds = [](const qk::ModuleCommandTable& table) -> std::string {
        if (!table.ids && table.count)
            return "its command table has no ids";
        std::vector<qk::CommandIdEntry> entries;
        for (size_t i = 0; i < table.count; ++i)
            entries.push_back({table.ids[i].id, table.ids[i].name});
        try {
            qk::CommandIds().RegisterScope(table.scope ? table.scope : "", entries);
        } catch (const qk::CommandIdError& e) {
            return e.what();
        }
        return {};
    };
    qk::app::BindSystemModules(*loader_, appFolder_, calls, binding_);
    auto addTemplates = [this](const std::vector<void*>& points) {
        for (void* p : points) {
            auto* point = static_cast<CQkFrame*>(p);
            wxDocTemplate* t = nullptr;
            if (CallModule(point, "AddDocTemplate", [&] { t = point->AddDocTemplate(wxCLASSINFO(CQuintalarkDoc)); }) &&
                p == binding_.stylePoint)
                styleTemplate_ = t;
        }
    };
    addTemplates(binding_.points);
    qk::app::SettlePrintFlag(binding_);
    // The print point gives the main template (".qkn"): the print layout's,
    // or the program's own song view when the program runs without it.
    const PrintPointExports& print = PrintExports();
    if (print.point) {
        if (const qk::ModuleCommandTable* table = print.commandIds ? print.commandIds() : nullptr) {
            const std::string refused = calls.registerIds(*table);
            if (!refused.empty())
                std::fprintf(stderr, "quintalark: the print layout's commands: %s\n", refused.c_str());
        }
        printPoint_ = print.point();
    }
    if (!printPoint_) {
        ownPrintPoint_ = MakeSongOverviewPoint();
        printPoint_ = ownPrintPoint_.get();
    }
    mainTemplate_ = printPoint_->AddDocTemplate(wxCLASSINFO(CQuintalarkDoc));
    const size_t systemPoints = binding_.modules.size();
    qk::app::BindPlugInFolders(*loader_, appFolder_, calls, Str(kStrPlugIns).utf8_string(), binding_);
    std::vector<void*> plugIns;
    for (size_t i = systemPoints; i < binding_.modules.size(); ++i)
        plugIns.push_back(binding_.modules[i].point);
    addTemplates(plugIns);
    UpdatePoints();
    if (binding_.tooManyFolders)
        wxMessageBox(wxString::Format("%s%d", Str(kStrMaxFolders), qk::app::kMaxPlugInFolders),
                     GetAppDisplayName(), wxOK | wxICON_EXCLAMATION);
}

void CQuintalarkApp::UpdatePoints() {
    // With no style, notation or piano-roll point left the print point is offered.
    qk::app::SettlePrintFlag(binding_);
    points_.clear();
    for (void* p : binding_.points)
        points_.push_back(static_cast<CQkFrame*>(p));
    if (binding_.printFlag && printPoint_)
        points_.push_back(printPoint_);
}

bool CQuintalarkApp::CallModule(CQkFrame* point, const char* what, const std::function<void()>& call) {
    if (point == printPoint_) {
        call();
        return true;
    }
    // A point that is no bound module's (any more) is never called.
    const auto& modules = binding_.modules;
    if (std::none_of(modules.begin(), modules.end(), [&](const auto& m) { return m.point == point; }))
        return false;
    // The templates the call adds are the module's (removed if it is refused).
    const wxVector<wxDocTemplate*> before = docManager_->GetTemplatesVector();
    ++moduleCalls_;
    const std::optional<std::string> fault = qk::app::CatchModuleFault(call);
    --moduleCalls_;
    for (wxDocTemplate* t : docManager_->GetTemplatesVector())
        if (std::find(before.begin(), before.end(), t) == before.end())
            moduleTemplates_[point].push_back(t);
    if (!fault)
        return true;
    RefuseModule(point, started_ ? qk::ModuleRefusal::FailedInUse : qk::ModuleRefusal::Threw,
                 std::string(what) + ": " + *fault);
    return false;
}

void CQuintalarkApp::StartTextServer() {
    // On a thread of its own (the user interface never waits for it): the
    // text-item server registers itself, then the program registers itself
    // as the server of its songs; one after the other, so that neither write
    // of the registration loses the other's line (and the kinds of objects
    // are listed in that order).
    if (commandLine_.StartsHidden())
        return;
    std::optional<std::vector<std::string>> argv = qk::app::TextServerStart(commandLine_, appFolder_);
    std::thread([argv = std::move(argv), folder = appFolder_] {
        if (argv)
            qk::SpawnProcessRunner().Run(*argv);
        qk::app::RegisterSongServer(folder, qk::SettingsFolder());
    }).detach();
}

bool CQuintalarkApp::GuardModuleCall(CQkFrame* point, const char* what, const std::function<void()>& call) {
    const size_t refused = binding_.refused.size();
    if (CallModule(point, what, call))
        return true;
    if (binding_.refused.size() > refused)
        ReportFailedModule(binding_.refused.back());
    return false;
}

void CQuintalarkApp::ReportFailedModule(const qk::app::RefusedModule& refused) {
    const wxString file = wxString::FromUTF8(refused.file.string());
    const wxString detail = wxString::FromUTF8(refused.detail);
    std::fprintf(stderr, "quintalark: %s %s: %s\n", file.utf8_string().c_str(),
                 qk::ModuleRefusalText(refused.reason), refused.detail.c_str());
    wxString text = Str(kStrModuleFailed);
    text.Replace("%s", file, false);
    text.Replace("%s", detail, false);
    // Shown once the call that failed is over (it may have come from a paint
    // or an activation).
    CallAfter([this, text] { wxMessageBox(text, GetAppDisplayName(), wxOK | wxICON_WARNING, mainFrame_); });
}

void CQuintalarkApp::RefuseModule(CQkFrame* point, qk::ModuleRefusal reason, const std::string& detail) {
    const std::optional<qk::app::BoundModule> module = qk::app::DropModule(binding_, point, reason, detail);
    if (!module)
        return;
    // A fault inside a call made from within another of the module's calls
    // (an activation while it opens a view): the module's objects are still
    // on the stack, so they go once that call is over. The module is off
    // already: nothing calls it meanwhile.
    if (moduleCalls_ > 0)
        CallAfter([this, point, scope = module->commandScope] { ReleaseModule(point, scope); });
    else
        ReleaseModule(point, module->commandScope);
}

void CQuintalarkApp::ReleaseModule(CQkFrame* point, const std::string& commandScope) {
    std::vector<wxDocTemplate*>& templates = moduleTemplates_[point];
    // Its views close first: they hold its templates.
    std::vector<wxWindow*> frames;
    for (wxDocument* doc : docManager_->GetDocumentsVector())
        for (wxView* view : doc->GetViewsVector())
            if (auto* v = dynamic_cast<CQkView*>(view);
                v && std::find(templates.begin(), templates.end(), v->GetQkTemplate()) != templates.end())
                if (CQkChildWnd* frame = v->GetChildWnd())
                    frames.push_back(frame);
    for (wxWindow* frame : frames)
        frame->Close(true);
    // Nothing below runs code of the module: its templates and the bars that
    // its frame objects hold are framework objects.
    for (wxDocTemplate* t : templates) {
        if (t == styleTemplate_)
            styleTemplate_ = nullptr;
        docManager_->DisassociateTemplate(t);
        delete t;
    }
    moduleTemplates_.erase(point);
    if (CQkHostFrame* host = CQkHostFrame::Get()) {
        for (int i = 0; i < point->GetFrameObjectCount(); ++i)
            if (CFrameObject* object = point->GetFrameObject(i))
                for (wxWindow* bar : object->LiveBars()) {
                    host->RemoveBar(bar);
                    bar->Destroy();
                }
        host->UpdateLayout();
    }
    qk::CommandIds().UnregisterScope(commandScope);
    UpdatePoints();
    if (mainFrame_)
        mainFrame_->ForgetPoint(point);
}

std::vector<CQkFrame*> CQuintalarkApp::ViewPoints() const {
    std::vector<CQkFrame*> points = points_;
    if (printPoint_ && std::find(points.begin(), points.end(), printPoint_) == points.end())
        points.push_back(printPoint_);
    return points;
}

void CQuintalarkApp::CreateModuleBars() {
    // A refused module may leave the print point offered: it joins the list,
    // and gets its bars too. The print point's view is the main template's:
    // its bars are made either way.
    std::set<CQkFrame*> done;
    for (bool more = true; more;) {
        more = false;
        for (CQkFrame* p : ViewPoints())
            if (done.insert(p).second) {
                more = true;
                if (CallModule(p, "CreateToolBar", [p] { p->CreateToolBar(134, 0); })) {
                    barsMade_.insert({p, 0});
                    CallModule(p, "ShowBars", [p] { p->ShowBars(true, false, 0); });
                }
            }
    }
}

bool CQuintalarkApp::EnsureModuleBars(CQkFrame* point, int index) {
    // Every view kind a user opens has its bars, not only a module's first.
    if (!point || barsMade_.count({point, index}))
        return true;
    if (!GuardModuleCall(point, "CreateToolBar", [&] { point->CreateToolBar(134, index); }))
        return false;
    barsMade_.insert({point, index});
    return true;
}

std::vector<CQuintalarkApp::OutlookEntry> CQuintalarkApp::OutlookEntries() {
    std::map<void*, int> counts;
    for (CQkFrame* p : std::vector<CQkFrame*>(points_)) {
        int n = 0;
        if (CallModule(p, "GetFrameCount", [&] { n = p->GetFrameCount(); }))
            counts[p] = n;
    }
    // Every item's caption and icons; a module refused on the way leaves the
    // items, so the list is made again without it.
    for (;;) {
        const auto items = qk::app::OutlookItems(binding_, printPoint_, [&](void* p) {
            auto it = counts.find(p);
            return it == counts.end() ? 0 : it->second;
        });
        std::vector<OutlookEntry> entries;
        bool refused = false;
        for (const auto& item : items) {
            auto* point = static_cast<CQkFrame*>(item.point);
            OutlookEntry e{item.folder, point, item.index, {}, {}, {}};
            refused = !CallModule(point, "GetItemText", [&] { e.text = point->GetItemText(item.index); }) ||
                      !CallModule(point, "GetItemIcon", [&] {
                          e.large = point->GetItemIcon(true, item.index);
                          e.small = point->GetItemIcon(false, item.index);
                      });
            if (refused)
                break;
            entries.push_back(std::move(e));
        }
        if (!refused)
            return entries;
    }
}

void CQuintalarkApp::ShutDownModules() {
    // The print layout frees its bars as the modules do, once.
    if (!ownPrintPoint_ && printPoint_ && PrintExports().shutdown && !printPointShutDown_) {
        printPointShutDown_ = true;
        PrintExports().shutdown();
        printPoint_ = nullptr;
    }
    if (!loader_)
        return;
    for (const std::string& fault : qk::app::ShutDownModules(*loader_, binding_))
        std::fprintf(stderr, "quintalark: a module failed as the program ended: %s\n", fault.c_str());
    UpdatePoints();
}

wxString CQuintalarkApp::RefusedModulesText() const {
    // Say which modules and why; the program goes on without them.
    wxString text;
    for (const auto& r : binding_.refused) {
        wxString line = Str(kStrModuleRefused) + wxString::FromUTF8(r.file.string()) + " (" +
                        wxString::FromUTF8(qk::ModuleRefusalText(r.reason)) + ")";
        std::fprintf(stderr, "quintalark: %s%s%s\n", line.utf8_string().c_str(), r.detail.empty() ? "" : ": ",
                     r.detail.c_str());
        text += line + "\n";
    }
    return text;
}

wxDocument* CQuintalarkApp::OpenDocumentFile(const wxString& rawPath) {
    wxString path = rawPath;
    path.Trim().Trim(false);
    if (path.StartsWith("\""))
        path = path.Mid(1);
    if (path.Find('"', true) != wxNOT_FOUND)
        path = path.Left(static_cast<size_t>(path.Find('"', true)));
    if (!path.empty()) {
        std::error_code ec;
        const std::filesystem::path canon = std::filesystem::weakly_canonical(qk::FileNameFromWx(path), ec);
        if (!ec)
            path = qk::FileNameToWx(canon.string());
    }
    // A file that a module's template claims better than the main template.
    if (!path.empty()) {
        wxDocTemplate* best = nullptr;
        for (wxDocTemplate* t : docManager_->GetTemplatesVector())
            if (t != mainTemplate_ && t->GetDefaultExtension() != "qkn" && t->FileMatchesTemplate(path)) {
                best = t;
                break;
            }
        if (best) {
            for (CQkFrame* p : std::vector<CQkFrame*>(points_))
                GuardModuleCall(p, "OpenDocument", [&] { p->OpenDocument(path, best, 0); });
            return nullptr;
        }
    }
    return OpenWithMainTemplate(path);
}

wxDocument* CQuintalarkApp::OpenWithMainTemplate(const wxString& path) {
    if (!mainTemplate_)
        return nullptr;
    // Nothing opens over a song that plays.
    for (wxDocument* d : docManager_->GetDocumentsVector())
        if (auto* qd = dynamic_cast<CQkDocument*>(d); qd && qd->IsBusy())
            return nullptr;
    if (!path.empty() && path == lastPath_)
        for (wxDocument* d : docManager_->GetDocumentsVector())
            if (d->GetFilename() == path)
                return d;
    // The file is read first: one that cannot be opened leaves the song on
    // screen as it is.
    if (!path.empty()) {
        const qk::app::SongFileCheck check = qk::app::CheckSongFile(qk::FileNameFromWx(path));
        if (!check.Ok()) {
            RefuseOpen(path, check);
            return nullptr;
        }
    }
    // One song at a time: the open one is asked to save, then closed (the
    // help's browser document stays with its page).
    for (wxDocument* d : docManager_->GetDocumentsVector())
        if (dynamic_cast<CQkDocument*>(d) && !docManager_->CloseDocument(d, false))
            return nullptr;
    auto* doc = dynamic_cast<CQuintalarkDoc*>(mainTemplate_->GetDocClassInfo()->CreateObject());
    if (!doc)
        return nullptr;
    doc->SetDocumentName(mainTemplate_->GetDocumentName());
    doc->SetDocumentTemplate(mainTemplate_);
    docManager_->AddDocument(doc);
    wxView* view = nullptr;
    if (CQkFrame* style = StylePoint()) {
        GuardModuleCall(style, "OpenView", [&] {
            CQkChildWnd* frame = style->OpenView(doc, false, 0);
            view = frame ? frame->GetView() : nullptr;
        });
    }
    // Without a style module (or when it has just failed and was turned off)
    // the main template's view holds the song.
    if (!view && !StylePoint())
        view = mainTemplate_->CreateView(doc, 0);
    if (!view) {
        wxMessageBox(Str(kStrCreateFailed), GetAppDisplayName(), wxOK | wxICON_STOP);
        docManager_->RemoveDocument(doc);
        delete doc;
        return nullptr;
    }
    // The document says why a load failed (the file changed after it was read).
    const bool ok = path.empty() ? doc->OnNewDocument() : doc->OnOpenDocument(path);
    if (!ok) {
        doc->DeleteAllViews();
        // Never an empty window: a new song takes the failed one's place.
        return path.empty() ? nullptr : NewDocument();
    }
    if (!path.empty()) {
        doc->SetFilename(path, true);
        docManager_->AddFileToHistory(path);
        lastPath_ = path;
        SaveRecentFiles();
    }
    doc->UpdateAllViews();
    if (CQkFrame* style = StylePoint())
        GuardModuleCall(style, "OpenView", [&] { style->OpenView(doc, true, 0); });
    if (mainFrame_)
        mainFrame_->OnDocumentOpened(doc);
    return doc;
}

void CQuintalarkApp::RefuseOpen(const wxString& path, const qk::app::SongFileCheck& check) {
    std::fprintf(stderr, "quintalark: cannot open %s: %s\n", qk::FileNameFromWx(path).c_str(), check.detail.c_str());
    wxString text = Str(kStrCannotOpen);
    text.Replace("%s", path);
    text += "\n\n" + Str(qk::app::SongFileProblemText(check.problem));
    // A recent file that is gone leaves the list.
    if (wxFileHistory* history = docManager_->GetFileHistory();
        history && check.problem == qk::app::SongFileProblem::NotFound)
        for (size_t i = history->GetCount(); i-- > 0;)
            if (history->GetHistoryFile(i) == path) {
                history->RemoveFileFromHistory(i);
                SaveRecentFiles();
            }
    if (check.problem != qk::app::SongFileProblem::MidiFile) {
        wxMessageBox(text, GetAppDisplayName(), wxOK | wxICON_STOP, mainFrame_);
        return;
    }
    // A MIDI file: offered for import into a new song (the import dialog
    // asks for the file and its tracks).
    if (wxMessageBox(text, GetAppDisplayName(), wxYES_NO | wxNO_DEFAULT | wxICON_QUESTION, mainFrame_) != wxYES)
        return;
    if (wxDocument* doc = NewDocument())
        CallAfter([this, doc] {
            for (wxDocument* d : docManager_->GetDocumentsVector())
                if (d == doc) {
                    wxCommandEvent import(wxEVT_MENU, qk::CommandToWx(qk::ID_MIDI_IMPORT));
                    d->ProcessEvent(import);
                }
        });
}

void CQuintalarkApp::SaveRecentFiles() {
    qk::Settings settings(qk::kAppSettingsKey);
    wxFileHistory* history = docManager_->GetFileHistory();
    for (size_t i = 0; history && i < history->GetCount() && i < 4; ++i)
        settings.WriteProfileString("Recent File List", "File" + std::to_string(i + 1),
                                    history->GetHistoryFile(i).utf8_string());
    settings.Flush();
}

void CQuintalarkApp::RaiseMainWindow() {
    if (!mainFrame_)
        return;
    // A program that started hidden as a server becomes the user's: its
    // window shows, with a new song unless a file handed over opens.
    if (!mainFrame_->IsShown()) {
        mainFrame_->Maximize(true);
        mainFrame_->Show(true);
        CallAfter([this] {
            if (docManager_->GetDocumentsVector().empty())
                NewDocument();
        });
    }
    mainFrame_->Iconize(false);
    mainFrame_->Raise();
    if (wxWindow* dialog = wxGetTopLevelParent(wxWindow::FindFocus()); dialog && dialog != mainFrame_)
        dialog->Raise();
}

void CQuintalarkApp::OpenHandedOverFile(const wxString& path) {
    handedOver_.push_back(path);
    OpenHandedOverFiles();
}

void CQuintalarkApp::OpenHandedOverFiles() {
    // Not inside a dialog's loop: the file waits until the dialog is closed.
    if (modalCount_.Open() > 0 || !mainFrame_)
        return;
    const std::vector<wxString> files = std::move(handedOver_);
    handedOver_.clear();
    for (const wxString& file : files) {
        for (wxDocument* d : docManager_->GetDocumentsVector())
            if (auto* song = dynamic_cast<CQuintalarkDoc*>(d); song && song->IsBusy())
                song->StopPlay();
        OpenDocumentFile(file);
    }
}

int CQuintalarkApp::FilterEvent(wxEvent& event) {
    // While the splash shows, the first key or press closes it and goes no further.
    if (CSplashWnd::FilterEvent(event))
        return Event_Processed;
    // The main window's first paint starts the load of the styles and devices.
    if (event.GetEventType() == wxEVT_PAINT && !firstPaint_ && mainFrame_ &&
        wxGetTopLevelParent(wxDynamicCast(event.GetEventObject(), wxWindow)) == mainFrame_) {
        firstPaint_ = true;
        CallAfter([this] {
            if (mainFrame_)
                mainFrame_->StartDevices();
        });
    }
    // Once the window has painted, the text-item server registers itself.
    if (event.GetEventType() == wxEVT_PAINT && firstPaint_ && !textServerStarted_) {
        textServerStarted_ = true;
        CallAfter([this] { StartTextServer(); });
    }
    // Key releases reach no parent; the main frame's transport keys need them.
    if (event.GetEventType() == wxEVT_KEY_UP && mainFrame_)
        mainFrame_->OnKeyReleased(static_cast<wxKeyEvent&>(event));
    // A press of a mouse button outside the open chord pickers closes them.
    const wxEventType type = event.GetEventType();
    if ((type == wxEVT_LEFT_DOWN || type == wxEVT_RIGHT_DOWN || type == wxEVT_MIDDLE_DOWN) && mainFrame_ &&
        mainFrame_->GetRootMenu())
        mainFrame_->GetRootMenu()->CancelOnPressOutside(wxDynamicCast(event.GetEventObject(), wxWindow));
    return wxApp::FilterEvent(event);
}

void CQuintalarkApp::DevicesReady(bool stylesLoaded) {
    stylesLoaded_ = stylesLoaded;
    if (deviceGate_)
        deviceGate_->Open();
}

int CQuintalarkApp::OnExit() {
    qk::app::StopTextReport();
    modalCount_.Unregister();
    SaveRecentFiles();
    qk::CurrentSettingsProvider().FlushAll();
    CQkDocument::RemoveMailFolders();
    docManager_.reset();
    // Frame points of bound modules stay (their modules stay loaded); our own goes.
    ownPrintPoint_.reset();
    return wxApp::OnExit();
}
