#include "app/mainframe.h"

#include "platform/midi/midisynth.h"
#include "platform/midi/midisystem.h"

#include <array>
#include <cstdlib>
#include <fstream>
#include <functional>

#include <wx/artprov.h>
#include <wx/aui/auibar.h>
#include <wx/dcmemory.h>
#include <wx/dnd.h>
#include <wx/log.h>
#include <wx/menu.h>
#include <wx/msgdlg.h>
#include <wx/sizer.h>
#include <wx/stattext.h>
#include <wx/textentry.h>
#include <wx/statusbr.h>
#include <wx/utils.h>

#include "app/chordpickers.h"
#include "app/clientarea.h"
#include "app/outbar.h"
#include "platform/ui/filenames.h"
#include "playmix/harnoval.h"
#include "app/quintalarkapp.h"
#include "app/quintalarkdoc.h"
#include "app/songsearchdlg.h"
#include "dialogs/drennic.h"
#include "engine/vantorel.h"
#include "htmlview/core/browserlogic.h"
#include "platform/frameworkcommands.h"
#include "platform/ui/commandids.h"
#include "platform/ui/language.h"
#include "platform/ui/resources.h"
#include "platform/ui/uitext.h"
#include "viewframe/core/doccommandids.h"
#include "viewframe/core/framelogic.h"
#include "viewframe/core/transportlogic.h"
#include "viewframe/wx/docmenu.h"
#include "viewframe/wx/qkchildwnd.h"
#include "viewframe/wx/qkframe.h"

// Last: the X headers define short macro names.
#include <X11/XKBlib.h>
#include <X11/Xlib.h>

namespace {

const qk::CommandIdEntry kFrameIds[] = {
    // The shared menu's commands of the frame (help, beat ticks, set-up) are
    // registered with the shared menu (viewframe/wx/docmenu.h).
    {33011, "ID_OUTBAR_ICONS"},    {33012, "ID_OUTBAR_SHOW"},      {33013, "ID_OUTBAR_LARGE"},
    {33014, "ID_OUTBAR_SMALL"},    {33021, "ID_SELECT_MELODY"},    {33227, "ID_MIX_SHOW"},
    // The play/mix panel's mute buttons.
    {337, "IDC_MIX_MUTE_M1"},      {338, "IDC_MIX_MUTE_M2"},       {339, "IDC_MIX_MUTE_C1"},
    {340, "IDC_MIX_MUTE_C2"},      {341, "IDC_MIX_MUTE_C3"},       {342, "IDC_MIX_MUTE_C4"},
    {343, "IDC_MIX_MUTE_C5"},      {344, "IDC_MIX_MUTE_B"},        {345, "IDC_MIX_MUTE_D1"},
    {346, "IDC_MIX_MUTE_D2"},
};

// Menu texts (string ids of the program's resources).
constexpr int kStrNew = 62701, kStrOpen = 62702, kStrSave = 62703, kStrView = 62706, kStrPlayMix = 62707,
              kStrStatusBar = 62708, kStrGoStart = 62718, kStrBack = 62719, kStrPlayStop = 62720, kStrStop = 62721,
              kStrRecord = 62722, kStrForward = 62723, kStrEnd = 62724, kStrOutBar = 62725, kStrViews = 62727,
              kStrToolbar = 62746;
// The status bar's indicators of the lock keys: their texts, in field order.
constexpr int kLockKeyTexts[] = {59137, 59138, 59139};
// How often the indicators look at the keyboard (a key may change outside the program).
constexpr int kLockKeyPollMs = 250;
// Messages of the help and the links.
constexpr int kStrNoHelpViewer = 62613, kStrLinkRefused = 62614;
constexpr int kStrPlaying = 62615;

// The program's texts (or, in a module's scope, the module's).
constexpr qk::UiTexts S;
int W(int id) { return qk::CommandToWx(id); }

// The transport buttons' pictures, drawn once.
wxBitmap TransportBitmap(int command) {
    wxBitmap bmp(16, 16, 24);
    wxMemoryDC dc(bmp);
    dc.SetBackground(wxBrush(wxColour(240, 240, 240)));
    dc.Clear();
    dc.SetPen(*wxBLACK_PEN);
    dc.SetBrush(command == qk::transport::kRecord ? *wxRED_BRUSH : wxBrush(wxColour(30, 60, 120)));
    auto tri = [&](int x, int dir) {
        wxPoint p[3] = {{x, 3}, {x, 13}, {x + 5 * dir, 8}};
        dc.DrawPolygon(3, p);
    };
    switch (command) {
    case qk::transport::kGoStart: dc.DrawRectangle(3, 3, 2, 10); tri(11, -1); break;
    case qk::transport::kBack: tri(8, -1); tri(13, -1); break;
    case qk::transport::kPlayStop: tri(5, 1); tri(5, 1); break;
    case qk::transport::kStop: dc.DrawRectangle(4, 4, 8, 8); break;
    case qk::transport::kRecord: dc.DrawCircle(8, 8, 5); break;
    case qk::transport::kForward: tri(3, 1); tri(8, 1); break;
    case qk::transport::kEnd: tri(4, 1); dc.DrawRectangle(11, 3, 2, 10); break;
    default: break;
    }
    dc.SelectObject(wxNullBitmap);
    return bmp;
}

// A test hook: with QK_MENU_REPORT naming a file, every menu bar the frame
// puts up is appended to it, one line per command: the menu's position, its
// title and the command's id (the program's id where it has one), after a line
// "bar". Tests of the running program read what its menus offer there.
void ReportMenuBar(wxMenuBar* bar) {
    const char* path = std::getenv("QK_MENU_REPORT");
    if (!path || !*path || !bar)
        return;
    std::ofstream out(path, std::ios::app);
    out << "bar\n";
    for (size_t m = 0; m < bar->GetMenuCount(); ++m) {
        const std::string title = bar->GetMenuLabelText(m).utf8_string();
        std::function<void(wxMenu*)> walk = [&](wxMenu* menu) {
            for (wxMenuItem* item : menu->GetMenuItems()) {
                if (item->GetSubMenu())
                    walk(item->GetSubMenu());
                else if (!item->IsSeparator())
                    out << m << '\t' << title << '\t' << qk::CommandFromWx(item->GetId()).value_or(item->GetId())
                        << '\n';
            }
        };
        walk(bar->GetMenu(m));
    }
}

// The lock keys' states as the keyboard's indicators show them: Caps Lock,
// Num Lock, Scroll Lock (all off without an X display).
std::array<bool, 3> LockKeyStates() {
    std::array<bool, 3> on{};
    const wxDisplayInfo info = wxGetDisplayInfo();
    auto* display = static_cast<Display*>(info.dpy);
    if (info.type != wxDisplayX11 || !display)
        return on;
    static const char* const kIndicators[] = {"Caps Lock", "Num Lock", "Scroll Lock"};
    for (size_t i = 0; i < on.size(); ++i) {
        Bool state = False;
        const Atom name = XInternAtom(display, kIndicators[i], True);
        if (name != None && XkbGetNamedIndicator(display, name, nullptr, &state, nullptr, nullptr))
            on[i] = state == True;
    }
    return on;
}

// A song file dropped on the window opens as File > Open would open it, once
// the drop is over (the opening may ask about the song that is open).
class CSongDropTarget : public wxFileDropTarget {
public:
    bool OnDropFiles(wxCoord, wxCoord, const wxArrayString& files) override {
        if (files.empty())
            return false;
        const wxString path = files[0];
        wxTheApp->CallAfter([path] {
            if (auto* app = CQuintalarkApp::Get())
                app->OpenHandedOverFile(path);
        });
        return true;
    }
};

}  // namespace

void RegisterMainFrameCommandIds() {
    qk::RegisterCommandIds(kFrameIds);
    for (const qk::DocCommandName& entry : qk::kDocCommandNames)
        qk::CommandIds().Register(entry.id, entry.name);
}

// --- driver worker ---------------------------------------------------------------

DriverWorker::DriverWorker() : thread_([this] { Run(); }) {}

DriverWorker::~DriverWorker() {
    {
        std::lock_guard lock(mutex_);
        stop_ = true;
    }
    cv_.notify_all();
    thread_.join();
}

void DriverWorker::Request(bool open) {
    {
        std::lock_guard lock(mutex_);
        wanted_ = open;
    }
    cv_.notify_all();
}

void DriverWorker::LoadStyles(std::function<void(bool)> done) {
    {
        std::lock_guard lock(mutex_);
        load_ = std::move(done);
    }
    cv_.notify_all();
}

void DriverWorker::Drain() {
    std::unique_lock lock(mutex_);
    cv_.wait(lock, [this] { return !wanted_ && !load_ && !busy_; });
}

void DriverWorker::Run() {
    std::unique_lock lock(mutex_);
    for (;;) {
        cv_.wait(lock, [this] { return stop_ || wanted_ || load_; });
        if (stop_)
            return;
        if (load_) {
            // The load opens the ports itself: it goes before any open or close.
            auto done = std::move(load_);
            load_ = nullptr;
            busy_ = true;
            lock.unlock();
            done(ZnLoadStyleData(nullptr) != 0);
            // The devices are open and the window painted: a compressed
            // soundfont's decoded copy is made now, at the lowest priority,
            // when the built-in synthesizer plays it (not when every port
            // goes to another device).
            if (const std::string font = qk::midi::MidiSystem::Active().SynthSoundFont(); !font.empty())
                soundFontCache_.Start(font);
            lock.lock();
            busy_ = false;
            cv_.notify_all();
            continue;
        }
        const bool open = *wanted_;
        wanted_.reset();
        busy_ = true;
        lock.unlock();
        ZnOpenDriver(open ? 1 : 0, 0);
        lock.lock();
        busy_ = false;
        cv_.notify_all();
    }
}

// --- main frame --------------------------------------------------------------------

CMainFrame::CMainFrame(wxDocManager* manager)
    : CQkHostFrame(manager, nullptr, wxID_ANY, "Quintalark", wxDefaultPosition, wxSize(1100, 760)),
      lockKeyTimer_(this) {
    RegisterMainFrameCommandIds();
    qk::SetMainFrameReceiver(this);
    Bind(qk::EVT_QK_MESSAGE, &CMainFrame::OnQkMessage, this);
    Bind(wxEVT_CHAR_HOOK, &CMainFrame::OnCharHook, this);
    Bind(wxEVT_MENU_HIGHLIGHT, &CMainFrame::OnMenuHighlight, this);
    wxTheApp->Bind(wxEVT_ACTIVATE_APP, &CMainFrame::OnActivateApp, this);

    BuildMenuBar();
    CreateStatusBar(4);
    const int widths[] = {-1, 50, 50, 50};
    GetStatusBar()->SetStatusWidths(4, widths);
    UpdateKeyIndicators();
    lockKeyTimer_.Start(kLockKeyPollMs);
    BuildToolBar();
    // Song files dropped anywhere on the window.
    SetDropTarget(new CSongDropTarget);

    // The module toolbars, each shown once as the program starts.
    if (auto* app = CQuintalarkApp::Get())
        app->CreateModuleBars();
    BuildOutBar();

    // The play/mix panel's slot: the position display until the panel is there.
    auto* panel = new wxPanel(this, wxID_ANY);
    auto* sizer = new wxBoxSizer(wxHORIZONTAL);
    position_ = new wxStaticText(panel, wxID_ANY, qk::transport::FormatPosition({}).c_str());
    wxFont font = position_->GetFont();
    font.SetPointSize(font.GetPointSize() + 6);
    font.SetFamily(wxFONTFAMILY_TELETYPE);
    position_->SetFont(font);
    sizer->Add(position_, 0, wxALL | wxALIGN_CENTER_VERTICAL, 6);
    panel->SetSizer(sizer);
    playMix_ = panel;
    Aui().AddPane(panel, wxAuiPaneInfo().Name("playmix").Bottom().CaptionVisible(false).MinSize(-1, 44)
                             .CloseButton(false));
    CQuintalarkDoc::SetPositionListener(
        [this](const PlayCurrentInfo& info, bool playing) { ShowPosition(info, playing); });
    UpdateLayout();
    // The floating play/mix panel (hidden until asked for).
    playMixPanel_ = CHarnoval::CreatePlayMix(this);
    // The tiled picture over the notebook's place while no view is open.
    background_ = new CClientBackground(this);
    Notebook()->Bind(wxEVT_SIZE, [this](wxSizeEvent& e) {
        e.Skip();
        ShowBackground();
    });
    ShowBackground();
    // The chord pickers, hidden until a view asks to edit a chord.
    rootMenu_ = new CRootMenu(this, [this](const qk::ChordEdit& edit) { WriteChosenChord(edit); });
}

CMainFrame::~CMainFrame() {
    lockKeyTimer_.Stop();
    // The modules end first, while everything they may hold still exists.
    if (auto* app = CQuintalarkApp::Get())
        app->ShutDownModules();
    CQuintalarkDoc::SetPositionListener({});
    CHarnoval::ReleasePlayMix(playMixPanel_);
    playMixPanel_ = nullptr;
    wxTheApp->Unbind(wxEVT_ACTIVATE_APP, &CMainFrame::OnActivateApp, this);
    qk::SetMainFrameReceiver(nullptr);
    // Every frame object's bars of every point (not only the first object's).
    if (auto* app = CQuintalarkApp::Get())
        for (CQkFrame* p : app->ViewPoints())
            p->DestroyAllBars();
    driver_.Drain();
    for (auto& [object, menu] : viewMenus_)
        if (menu != GetMenuBar())
            delete menu;
    if (mainMenu_ != GetMenuBar())
        delete mainMenu_;
}

wxString CMainFrame::CommandPrompt(int wxId) const {
    const auto id = qk::CommandFromWx(wxId);
    if (!id)
        return {};
    // The active view's module first, then the program's, then the framework's.
    CQkChildWnd* child = GetActiveChild();
    const std::string module = child && !child->GetResourceModule().empty() ? child->GetResourceModule() : "Quintalark";
    return qk::UiTexts(module).FirstLine(*id);
}

void CMainFrame::OnMenuHighlight(wxMenuEvent& e) {
    if (e.GetMenuId() == wxID_SEPARATOR || e.GetMenuId() == wxID_NONE) {
        e.Skip();
        return;
    }
    const wxString prompt = CommandPrompt(e.GetMenuId());
    if (prompt.empty())
        e.Skip();
    else
        SetStatusText(prompt, 0);
}

void CMainFrame::OnCharHook(wxKeyEvent& e) {
    const int code = e.GetKeyCode();
    const qk::TransportKey key = code == WXK_SPACE ? qk::TransportKey::kSpace
                                 : (code == WXK_RETURN || code == WXK_NUMPAD_ENTER) ? qk::TransportKey::kEnter
                                                                                   : qk::TransportKey::kOther;
    if (key == qk::TransportKey::kOther) {
        e.Skip();
        return;
    }
    // Live only when the focus is in the active child frame, not in one of its
    // text entries (there Space and Enter type), and its view takes the keys.
    CQkChildWnd* child = GetActiveChild();
    auto* view = child ? dynamic_cast<CQkMidiView*>(child->GetView()) : nullptr;
    qk::KeyFocus focus = qk::KeyFocus::kOutsideFrame;
    bool inEntry = false;
    for (wxWindow* w = wxWindow::FindFocus(); w && focus == qk::KeyFocus::kOutsideFrame; w = w->GetParent()) {
        inEntry = inEntry || dynamic_cast<wxTextEntryBase*>(w) != nullptr;
        if (w == child)
            focus = inEntry ? qk::KeyFocus::kTextEntry : qk::KeyFocus::kFrame;
    }
    const bool live = qk::TransportKeysLive(view && view->AcceptsTransportKeys(), focus);
    const qk::TransportKeyAction action = keys_.KeyDown(key, live, IsBusy());
    for (int command : action.post)
        wxQueueEvent(this, new wxCommandEvent(wxEVT_MENU, W(command)));
    if (!action.swallow)
        e.Skip();
}

void CMainFrame::OnKeyReleased(wxKeyEvent& e) {
    const int code = e.GetKeyCode();
    if (code == WXK_SPACE)
        keys_.KeyUp(qk::TransportKey::kSpace);
    else if (code == WXK_RETURN || code == WXK_NUMPAD_ENTER)
        keys_.KeyUp(qk::TransportKey::kEnter);
}

void CMainFrame::UpdateKeyIndicators() {
    wxStatusBar* bar = GetStatusBar();
    if (!bar || bar->GetFieldsCount() < 4)
        return;
    const std::array<bool, 3> on = lockKeys_ ? lockKeys_() : LockKeyStates();
    for (size_t i = 0; i < on.size(); ++i) {
        const wxString text = on[i] ? S(kLockKeyTexts[i]) : wxString();
        const int field = static_cast<int>(i) + 1;
        if (bar->GetStatusText(field) != text)
            bar->SetStatusText(text, field);
    }
}

void CMainFrame::SetLockKeySource(LockKeySource source) {
    lockKeys_ = std::move(source);
    UpdateKeyIndicators();
}

void CMainFrame::BuildMenuBar() {
    // The shared document menu with the frame's own View menu after Edit.
    auto* view = new wxMenu;
    view->AppendCheckItem(W(qk::ID_VIEW_TOOLBAR), S(kStrToolbar));
    view->AppendCheckItem(W(qk::ID_VIEW_STATUS_BAR), S(kStrStatusBar));
    view->AppendSeparator();
    view->AppendCheckItem(W(33012), S(kStrOutBar));
    view->AppendCheckItem(W(33227), S(kStrPlayMix));
    mainMenu_ = QkBuildDocumentMenuBar({{view, S(kStrView), QkMenuPlace::AfterEdit}}, GetDocumentManager());
    SetMenuBar(mainMenu_);
    ReportMenuBar(mainMenu_);
    const int commands[] = {33011, 33012, 33013, 33014, 33021, 33062, 33227, 33230, 62605, 33232, 33057, 62603, 33058,
                            qk::ID_VIEW_STATUS_BAR, 337, 338, 339, 340, 341, 342, 343, 344, 345, 346,
                            qk::ID_VIEW_TOOLBAR};
    for (int id : commands) {
        Bind(wxEVT_MENU, &CMainFrame::OnCommand, this, W(id));
        Bind(wxEVT_UPDATE_UI, &CMainFrame::OnUpdateCommand, this, W(id));
    }
    Bind(wxEVT_MENU, &CMainFrame::OnCommand, this, wxID_ABOUT);
}

void CMainFrame::BuildToolBar() {
    auto* bar = new wxAuiToolBar(this, wxID_ANY, wxDefaultPosition, wxDefaultSize,
                                 wxAUI_TB_DEFAULT_STYLE | wxAUI_TB_HORZ_LAYOUT);
    const wxSize sz(16, 16);
    bar->AddTool(wxID_NEW, S(kStrNew), QkArtBitmap(wxART_NEW, sz), S(kStrNew));
    bar->AddTool(wxID_OPEN, S(kStrOpen), QkArtBitmap(wxART_FILE_OPEN, sz), S(kStrOpen));
    bar->AddTool(wxID_SAVE, S(kStrSave), QkArtBitmap(wxART_FILE_SAVE, sz), S(kStrSave));
    bar->AddSeparator();
    const std::pair<int, int> transport[] = {{33342, kStrGoStart}, {33343, kStrBack}, {33344, kStrPlayStop},
                                             {33345, kStrStop},    {33346, kStrRecord}, {33347, kStrForward},
                                             {33348, kStrEnd}};
    for (auto [id, text] : transport)
        bar->AddTool(W(id), S(text), TransportBitmap(id), S(text), id == 33344 ? wxITEM_CHECK : wxITEM_NORMAL);
    bar->AddSeparator();
    wxAuiToolBarItem* outlook = bar->AddTool(W(33011), S(kStrOutBar),
                                             QkArtBitmap(wxART_LIST_VIEW, sz), S(kStrOutBar));
    outlook->SetHasDropDown(true);
    bar->Bind(wxEVT_AUITOOLBAR_TOOL_DROPDOWN, [this, bar](wxAuiToolBarEvent& e) {
        if (!e.IsDropDownClicked() || e.GetId() != W(33011)) {
            e.Skip();
            return;
        }
        wxMenu menu;
        // The menu's texts are strings of the same ids.
        for (int id : {33012, 33013, 33014})
            menu.AppendCheckItem(W(id), S(id));
        menu.Check(W(33012), outBar_ && outBar_->IsShown());
        menu.Check(W(33013), !smallIcons_);
        menu.Check(W(33014), smallIcons_);
        const wxRect r = bar->GetToolRect(e.GetId());
        bar->PopupMenu(&menu, r.GetBottomLeft() + wxPoint(0, 1));
    }, W(33011));
    bar->Realize();
    Aui().AddPane(bar, wxAuiPaneInfo().Name("maintoolbar").ToolbarPane().Top().Row(0));
}

void CMainFrame::BuildOutBar() {
    outBar_ = new COutBarCtrl(this);
    Aui().AddPane(outBar_, wxAuiPaneInfo().Name("outbar").Left().Caption(S(kStrViews)).BestSize(120, -1)
                               .MinSize(96, -1).CloseButton(false));
    auto* app = CQuintalarkApp::Get();
    if (!app)
        return;
    // The items first: a module refused on the way takes its folder with it.
    const auto items = app->OutlookEntries();
    const qk::app::Binding& b = app->GetBinding();
    for (size_t f = 0; f < b.plugIns.size(); ++f)
        outBar_->InsertFolder(static_cast<int>(f) + 1, wxString::FromUTF8(b.plugIns[f].caption), 0);
    std::vector<int> perFolder(static_cast<size_t>(outBar_->GetFolderCount()), 0);
    for (const auto& it : items) {
        records_.push_back({it.point, it.index});
        outBar_->InsertItem(it.folder, perFolder[static_cast<size_t>(it.folder)]++, it.text, it.large, it.small,
                            records_.size() - 1);
    }
}

void CMainFrame::ForgetPoint(CQkFrame* point) {
    if (!outBar_)
        return;
    outBar_->RemoveItems([&](uintptr_t data) { return data < records_.size() && records_[data].point == point; });
}

bool CMainFrame::KeepsDocument(wxDocument* doc) const { return doc && doc == GetSongDocument(); }

bool CMainFrame::IsBusy() const {
    CQuintalarkDoc* doc = GetSongDocument();
    return doc && doc->IsBusy();
}

CQuintalarkDoc* CMainFrame::GetSongDocument() const {
    wxDocManager* manager = GetDocumentManager();
    if (!manager)
        return nullptr;
    for (wxDocTemplate* t : manager->GetTemplatesVector())
        for (wxDocument* d : manager->GetDocumentsVector())
            if (d->GetDocumentTemplate() == t)
                if (auto* q = dynamic_cast<CQuintalarkDoc*>(d))
                    return q;
    return nullptr;
}

void CMainFrame::OnDocumentOpened(wxDocument* doc) {
    if (auto* q = dynamic_cast<CQuintalarkDoc*>(doc))
        ShowPosition(q->Position(), q->IsBusy());
    SetTitle("Quintalark - " + doc->GetUserReadableName());
}

void CMainFrame::ShowPosition(const PlayCurrentInfo& info, bool playing) {
    // The play/mix panel shows the same position as the frame's display.
    if (playMixPanel_)
        playMixPanel_->ShowPosition(info.measure, info.beat, info.tickInBeat);
    if (!position_)
        return;
    const wxString text = qk::transport::FormatPosition({info.measure, info.beat, info.tickInBeat});
    if (position_->GetLabel() != text)
        position_->SetLabel(text);
    SetStatusText(playing ? S(kStrPlaying) : wxString(), 0);
}

wxString CMainFrame::GetPositionText() const { return position_ ? position_->GetLabel() : wxString(); }

void CMainFrame::OnChildActivated(CQkChildWnd* child) {
    CQkHostFrame::OnChildActivated(child);
    // The bars and the menu of the view kind that became active; the main
    // menu while no view has its own.
    wxMenuBar* menu = mainMenu_;
    if (auto* app = CQuintalarkApp::Get(); app && child)
        for (CQkFrame* p : app->ViewPoints())
            for (int i = 0; i < p->GetFrameObjectCount(); ++i)
                if (CFrameObject* o = p->GetFrameObject(i); o && o->FindFrame(child->GetDocument()) == child) {
                    if (!app->EnsureModuleBars(p, i) ||
                        !CallIntoModule(p, "ShowBars", [&] { p->ShowBars(true, false, i); }))
                        break;
                    auto it = viewMenus_.find(o);
                    if (it == viewMenus_.end()) {
                        wxMenuBar* bar = nullptr;
                        if (!CallIntoModule(p, "CreateMenuBar", [&] { bar = o->CreateMenuBar(); }))
                            break;
                        it = viewMenus_.emplace(o, bar).first;
                    }
                    if (it->second)
                        menu = it->second;
                }
    if (menu && GetMenuBar() != menu) {
        SetMenuBar(menu);
        ReportMenuBar(menu);
    }
    ShowBackground();
}

void CMainFrame::ShowBackground() {
    if (!background_)
        return;
    const bool empty = Notebook()->GetPageCount() == 0;
    if (empty) {
        background_->SetSize(Notebook()->GetRect());
        background_->Raise();
    }
    background_->Show(empty);
}

CQkFrame* CMainFrame::PointFor(qk::app::PointSlot slot) const {
    auto* app = CQuintalarkApp::Get();
    if (!app)
        return nullptr;
    switch (slot) {
    case qk::app::PointSlot::Style: return app->StylePoint();
    case qk::app::PointSlot::Notation: return app->NotationPoint();
    case qk::app::PointSlot::PianoRoll: return app->PianoRollPoint();
    case qk::app::PointSlot::Html: return app->HtmlPoint();
    case qk::app::PointSlot::Print: return app->PrintPoint();
    }
    return nullptr;
}

CQkChildWnd* CMainFrame::OpenTrackView(const qk::app::ViewRequest& request, int track) {
    CQuintalarkDoc* doc = GetSongDocument();
    CQkFrame* point = PointFor(request.point);
    if (!doc || !point)
        return nullptr;
    CQkChildWnd* frame = nullptr;
    if (!CallIntoModule(point, "OpenView", [&] { frame = point->OpenView(doc, true, request.index); }))
        return nullptr;
    CallIntoModule(point, request.setTrackView ? "SetTrackView" : "SetChordFlag", [&] {
        if (!request.setTrackView)
            point->SetChordFlag(doc, static_cast<unsigned>(request.mode), static_cast<unsigned>(request.param), 0);
        else if (frame)
            frame->SetTrackView(track < 0 ? 1 : track, request.mode, request.param);
    });
    return frame;
}

long CMainFrame::HandleMessage(unsigned message, uintptr_t wParam, intptr_t lParam, const std::string& text) {
    switch (message) {
    case qk::WM_DRIVER_RETRY: {
        const auto next = qk::app::NextDriverRetry(static_cast<int>(wParam));
        if (next.repost)
            qk::PostToWindow(this, qk::WM_DRIVER_RETRY, static_cast<uintptr_t>(next.nextCount));
        else
            driver_.Request(true);
        return 0;
    }
    case qk::WM_NEW_DOCUMENT:
        if (auto* app = CQuintalarkApp::Get())
            app->NewDocument();
        return 0;
    case qk::WM_OUTBAR_NOTIFY: {
        if (wParam == 5) {
            currentFolder_ = static_cast<int>(lParam);
            return 0;
        }
        CQuintalarkDoc* doc = GetSongDocument();
        if (wParam == 6) {
            NavigateLink("Help/" + text);
            return 0;
        }
        // With every view closed the song is still open: an item opens a view of it.
        if (!doc)
            return -1;
        if (wParam == 1 && lParam >= 0 && static_cast<size_t>(lParam) < records_.size()) {
            currentRecord_ = static_cast<int>(lParam);
            const ItemRecord& r = records_[static_cast<size_t>(lParam)];
            // A view the item opens starts on the first melody; one already
            // open is only activated and keeps its track and lane.
            CFrameObject* object = r.point->GetFrameObject(r.index);
            const bool wasOpen = object && object->FindFrame(doc);
            CQkChildWnd* frame = nullptr;
            if (!CallIntoModule(r.point, "OpenView", [&] { frame = r.point->OpenView(doc, true, r.index); }))
                return 0;
            if (frame) {
                if (!wasOpen)
                    CallIntoModule(r.point, "SetTrackView", [&] { frame->SetTrackView(1, 0, 0); });
            } else
                CallIntoModule(r.point, "OpenDocument", [&] { r.point->OpenDocument(wxString(), nullptr, r.index); });
        }
        return 0;
    }
    case qk::WM_OPEN_VIEW: {
        if (!GetSongDocument() || !GetActiveChild())
            return -1;
        if (auto req = qk::app::OpenViewRequest(static_cast<int>(wParam), static_cast<int>(lParam)))
            OpenTrackView(*req, 1);
        return 0;
    }
    case qk::WM_OPEN_TRACK_VIEW:
        if (auto req = qk::app::TrackViewRequest(static_cast<int>(wParam)))
            OpenTrackView(*req, static_cast<int>(lParam));
        return 0;
    case qk::WM_EDIT_CHORD:
        // The chord at the tick, chosen in the pickers at the mouse (the
        // message of a module that posts rather than calls EditChord).
        OpenChordPickers(qk::app::ReadChordEditMessage(wParam, lParam));
        return 0;
    case qk::WM_NAVIGATE_LINK:
        NavigateLink(text);
        return 0;
    case kWmDevicesReady:
        DevicesReady(wParam != 0);
        return 0;
    case kWmRaiseMainWindow:
        // A later start: its file opens here as File > Open would open it.
        if (auto* app = CQuintalarkApp::Get()) {
            app->RaiseMainWindow();
            if (!text.empty())
                app->OpenHandedOverFile(qk::FileNameToWx(text));
        }
        return 0;
    default:
        return 0;
    }
}

void CMainFrame::EditChord(const qk::ChordEdit& edit) {
    // The pickers open after the click that asked, not inside it.
    CallAfter([this, edit] { OpenChordPickers(edit); });
}

void CMainFrame::OpenChordPickers(const qk::ChordEdit& edit) {
    if (GetSongDocument() && rootMenu_)
        rootMenu_->Open(edit, wxGetMousePosition());
}

void CMainFrame::WriteChosenChord(const qk::ChordEdit& edit) {
    if (CQuintalarkDoc* doc = GetSongDocument())
        doc->WriteChord(edit);
}

void CMainFrame::NavigateLink(const std::string& link) {
    auto* app = CQuintalarkApp::Get();
    if (!app)
        return;
    qk::app::LinkTarget target = qk::app::ClassifyLink(link, app->AppFolder());
    if (target.kind == qk::app::LinkKind::Search) {
        // The chosen song's location is taken from the library's folder (never a search again).
        const std::optional<std::string> chosen = RunSongSearch();
        if (!chosen)
            return;
        target = qk::app::ClassifyLink(*chosen, app->AppFolder(), "Introduce");
        if (target.kind == qk::app::LinkKind::Search)
            target = {};
    }
    switch (target.kind) {
    case qk::app::LinkKind::Song:
        app->OpenDocumentFile(wxString::FromUTF8(target.path.string()));
        break;
    case qk::app::LinkKind::Page:
        ShowPage(target.path);
        break;
    case qk::app::LinkKind::Search:
        break;
    case qk::app::LinkKind::Refused:
        wxMessageBox(wxString::Format(S(kStrLinkRefused), wxString::FromUTF8(link)), wxTheApp->GetAppDisplayName(),
                     wxOK | wxICON_WARNING, this);
        break;
    }
}

bool CMainFrame::ShowPage(const std::filesystem::path& page) {
    auto* app = CQuintalarkApp::Get();
    const wxString path = wxString::FromUTF8(page.string());
    if (CQkFrame* html = app ? app->HtmlPoint() : nullptr) {
        wxDocument* shown = nullptr;
        CallIntoModule(html, "OpenDocument", [&] { shown = html->OpenDocument(path, nullptr, 1); });
        if (shown)
            return true;
    }
    {
        wxLogNull quiet;  // the failure is told below, once
        if (wxLaunchDefaultBrowser(wxString::FromUTF8(qk::html::FileUrl(page))))
            return true;
    }
    // Nothing could show it: say so, and where the page is.
    wxMessageBox(wxString::Format(S(kStrNoHelpViewer), path), wxTheApp->GetAppDisplayName(), wxOK | wxICON_INFORMATION,
                 this);
    return false;
}

std::optional<std::string> CMainFrame::RunSongSearch() {
    auto* app = CQuintalarkApp::Get();
    if (!app)
        return std::nullopt;
    CSongSearchDialog dialog(this, app->AppFolder() / "Introduce" / "Songs.hhk");
    if (dialog.ShowModal() != wxID_OK || dialog.Result().empty())
        return std::nullopt;
    return dialog.Result();
}

void CMainFrame::OnQkMessage(qk::QkMessageEvent& e) { HandleMessage(e.Message(), e.WParam(), e.LParam(), e.Text()); }

void CMainFrame::OnCommand(wxCommandEvent& e) {
    const auto id = e.GetId() == wxID_ABOUT ? std::optional<int>(qk::ID_APP_ABOUT) : qk::CommandFromWx(e.GetId());
    if (!id)
        return;
    CQuintalarkDoc* doc = GetSongDocument();
    switch (*id) {
    case 33011:
        smallIcons_ = !outBar_->IsSmallIconView(currentFolder_);
        outBar_->SetIconSize(currentFolder_, smallIcons_);
        break;
    case 33012: {
        wxAuiPaneInfo& pane = Aui().GetPane(outBar_);
        pane.Show(!pane.IsShown());
        UpdateLayout();
        break;
    }
    case 33013:
    case 33014:
        smallIcons_ = *id == 33014;
        outBar_->SetIconSize(currentFolder_, smallIcons_);
        break;
    case 33062:
        // The help in the interface language, in the HTML view when there is one.
        if (auto* app = CQuintalarkApp::Get())
            ShowPage(qk::html::LocalizedPage(app->AppFolder(), "Help", "index.htm",
                                             std::string(qk::LanguageCode(qk::ActiveLanguage()))));
        break;
    case 33227:
        if (playMixPanel_)
            CHarnoval::OnMixShow(playMixPanel_, this);
        break;
    case 337:
    case 338:
        if (!IsBusy() && playMixPanel_)
            CHarnoval::MuteMelody(playMixPanel_, *id);
        break;
    case 339: case 340: case 341: case 342: case 343: case 344: case 345: case 346:
        if (!IsBusy() && playMixPanel_)
            CHarnoval::MuteChord(playMixPanel_, *id);
        break;
    case 33230:
        if (doc && doc->IsBusy())
            break;
        beatTicks_ = !beatTicks_;
        ZnPlaySetBeatTicksOn(beatTicks_ ? 1 : 0);
        break;
    case qk::ID_VIEW_TOOLBAR: {
        wxAuiPaneInfo& pane = Aui().GetPane("maintoolbar");
        if (pane.IsOk()) {
            pane.Show(!pane.IsShown());
            UpdateLayout();
        }
        break;
    }
    case qk::ID_VIEW_STATUS_BAR:
        if (wxStatusBar* bar = GetStatusBar()) {
            bar->Show(!bar->IsShown());
            SendSizeEvent();
        }
        break;
    case 62605: ZnPlaySetBeatTicks(); break;
    case 33232: ZnSetMidiDriver(); break;
    case 33057: ZnPlaySetStyleData(); break;
    case 62603: ZnPlaySetTrackDriver(); break;
    case qk::ID_APP_ABOUT:
        ZnDrennicOnAbout();
        break;
    default:
        break;
    }
}

void CMainFrame::OnUpdateCommand(wxUpdateUIEvent& e) {
    const auto id = qk::CommandFromWx(e.GetId());
    if (!id)
        return;
    switch (*id) {
    case 33012: e.Check(Aui().GetPane(outBar_).IsShown()); break;
    case 33013: e.Check(!smallIcons_); break;
    case 33014: e.Check(smallIcons_); break;
    case 33021: e.Enable(true); break;
    case 33227: e.Check(playMixPanel_ && CHarnoval::IsPlayMixVisible(playMixPanel_)); break;
    case 33230: e.Check(beatTicks_); e.Enable(!IsBusy()); break;
    case qk::ID_VIEW_TOOLBAR:
        e.Check(Aui().GetPane("maintoolbar").IsOk() && Aui().GetPane("maintoolbar").IsShown());
        break;
    case qk::ID_VIEW_STATUS_BAR: e.Check(GetStatusBar() && GetStatusBar()->IsShown()); break;
    default: break;
    }
}

void CMainFrame::StartDevices() {
    if (devicesStarted_)
        return;
    devicesStarted_ = true;
    driver_.LoadStyles([](bool loaded) { qk::PostToMainFrame(kWmDevicesReady, loaded ? 1 : 0); });
}

void CMainFrame::WaitForDevices() {
    StartDevices();
    driver_.Drain();
}

void CMainFrame::DevicesReady(bool stylesLoaded) {
    if (auto* app = CQuintalarkApp::Get())
        app->DevicesReady(stylesLoaded);
    // The ruler's style rows read the styles.
    Refresh();
}

void CMainFrame::OnActivateApp(wxActivateEvent& e) {
    if (!e.GetActive() && rootMenu_)
        rootMenu_->Cancel();
    if (e.GetActive()) {
        // Before the start-up load the ports are not open yet: it opens them.
        if (devicesStarted_)
            driver_.Request(true);
    } else {
        // Under the close-when-inactive setting playback stops first.
        if (ZnOpenDriver(0, 1))
            if (CQuintalarkDoc* doc = GetSongDocument())
                doc->StopPlay();
        driver_.Request(false);
    }
    e.Skip();
}
