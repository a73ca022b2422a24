/*
 * Builds the builder's windows on the wxWidgets document/view framework. Each CBravmonDoc holds
 * one CStyleList that is loaded from or saved to a ".sty" project. Each CBravmonView shows that
 * list in a report list inside an MDI child frame and turns menu, toolbar, key and mouse commands
 * into list edits. The single CBravmonFrame owns the menus, status bar, MIDI device and preview
 * player. After an edit a view calls ListChanged, which marks the document modified and refills
 * every view; replacing, deleting, opening and closing stop the preview first. Dialogs and
 * messages go through the shared set of callbacks that CurrentPrompts returns.
 */
#include "stylebuilder/wx/bravmonwindows.h"

#include "engine/core/enginedialogs.h"
#include "platform/encoding.h"
#include "platform/midi/midisystem.h"
#include "platform/settings.h"
#include "platform/ui/commandids.h"
#include "platform/ui/qkdialog.h"
#include "platform/ui/qkmessage.h"
#include "platform/ui/resourcefile.h"
#include "platform/ui/resources.h"
#include "stylebuilder/bravmonproject.h"
#include "stylebuilder/buildermessages.h"
#include "stylebuilder/styleproject.h"

#include <wx/artprov.h>
#include <wx/choice.h>
#include <wx/dnd.h>
#include <wx/filedlg.h>
#include <wx/filename.h>
#include <wx/hyperlink.h>
#include <wx/generic/hyperlink.h>
#include <wx/listctrl.h>
#include <wx/msgdlg.h>
#include <wx/sizer.h>
#include <wx/stdpaths.h>
#include <wx/toolbar.h>
#include <wx/utils.h>

#include <algorithm>

namespace bravmon {

namespace {

// String ids of the windows (resources/ui/Bravmon/strings/bravmon.*.txt).
enum : int {
    // Each id is one more than the one before, starting at 200, so inserting or reordering entries
    // shifts every later id.
    IDS_MENU_FILE = 200, IDS_MENU_EDIT, IDS_MENU_PLAY, IDS_MENU_HELP,
    IDS_NEW, IDS_OPEN, IDS_CLOSE, IDS_SAVE, IDS_SAVE_AS, IDS_IMPORT, IDS_EXPORT, IDS_EXIT,
    IDS_DELETE, IDS_LINE_UP, IDS_LINE_DOWN, IDS_REPLACE, IDS_PLAY, IDS_STOP, IDS_MIDI_DRIVER,
    IDS_HELP, IDS_ABOUT, IDS_MIDI_FILTER, IDS_DATA_FILTER, IDS_PROJECT_FILTER, IDS_READY, IDS_TITLE,
    IDS_COL_INDEX, IDS_COL_NAME, IDS_COL_FILE, IDS_TIP_IMPORT, IDS_TIP_EXPORT, IDS_TIP_UP, IDS_TIP_DOWN,
    IDS_TIP_PLAY, IDS_TIP_STOP, IDS_STYLE_COUNT, IDS_REPLACE_TITLE, IDS_ABOUT_LINK,
};

// Controls of the layouts.
constexpr int kDeviceChoice = 1001;
// kDeviceChoice names the wxChoice of IDD_MIDI_DRIVER, and kAboutLink names the panel of
// IDD_ABOUTBOX that receives the hyperlink.
constexpr int kAboutLink = 1002;

// The string is loaded while a qk::ResourceScope over kBravmonResources is held; ShownText does
// the same for a message.
wxString Text(int id) {
    qk::ResourceScope scope(kBravmonResources);
    return wxString::FromUTF8(qk::LoadString(id));
}

std::string ShownText(const qk::Message& message) {
    qk::ResourceScope scope(kBravmonResources);
    return qk::MessageText(message);
}

// A name or path for the list: UTF-8 as it stands, anything else (a track name
// written in the code page of its time) through the active code page.
wxString Shown(const std::string& text) {
    return wxString::FromUTF8(qk::IsValidUtf8(text) ? text : qk::ToUtf8(text));
}

// "Name(*.x)|*.x||" as the file dialogs take it.
wxString Filter(int id) {
    // Text gives the filter with trailing bars, as "Name(*.x)|*.x||"; the loop strips them all,
    // leaving "Name(*.x)|*.x".
    wxString filter = Text(id);
    while (filter.EndsWith("|")) filter.RemoveLast();
    return filter;
}

// Maps a builder command id to its wx id; the handlers use qk::CommandFromWx for the reverse.
int Wx(int id) { return qk::CommandToWx(id); }

std::filesystem::path PathOf(const wxString& s) { return std::filesystem::path(s.utf8_string()); }

// The message is turned into text with the builder's resources and shown through the current
// prompts' message callback.
void ShowMessage(wxWindow* parent, const qk::Message& message) {
    CurrentPrompts().message(parent, ShownText(message));
}

// Drop target of the main frame. Dropped names become paths for ImportDropped, which starts a
// project when none is active; returning true accepts every drop, whatever the files are.
class CFileDrop : public wxFileDropTarget {
public:
    explicit CFileDrop(CBravmonFrame& frame) : frame_(frame) {}
    bool OnDropFiles(wxCoord, wxCoord, const wxArrayString& names) override {
        std::vector<std::filesystem::path> paths;
        for (const auto& name : names) paths.push_back(PathOf(name));
        frame_.ImportDropped(paths);
        return true;
    }

private:
    CBravmonFrame& frame_;
};

// The one main frame, set by its constructor and cleared by its destructor. Instance returns it,
// or null before it exists and after it is gone.
CBravmonFrame* g_frame = nullptr;

// The window of a list's rows, which gets its keys and clicks (the list itself
// where it has none of its own).
wxWindow* ListRowsWindow(wxListCtrl* list) {
    // Only the direct children are searched, and they are matched by the class name string.
    for (wxWindow* child : list->GetChildren())
        if (child->GetClassInfo() && wxString(child->GetClassInfo()->GetClassName()) == "wxListMainWindow")
            return child;
    return list;
}

}  // namespace

// --- commands and prompts -----------------------------------------------------------

void RegisterCommands() {
    // Pairs each builder command id with its name. OnInit calls this before the frame builds its
    // menus with Wx().
    static const qk::CommandIdEntry kIds[] = {
        {ID_INPORT_MIDIFILE, "ID_INPORT_MIDIFILE"}, {ID_EXPORT_STYLEDATA, "ID_EXPORT_STYLEDATA"},
        {ID_LINE_UP, "ID_LINE_UP"},                 {ID_LINE_DOWN, "ID_LINE_DOWN"},
        {ID_REPLACE_STYLE, "ID_REPLACE_STYLE"},     {ID_PLAY_STYLE, "ID_PLAY_STYLE"},
        {ID_STOP_STYLE, "ID_STOP_STYLE"},           {ID_MIDI_DRIVER, "ID_MIDI_DRIVER"},
        {ID_HELP_BRAVMON, "ID_HELP_BRAVMON"},
    };
    qk::RegisterCommandIds(kIds);
}

// Each callback shows a modal dialog. A cancelled dialog gives an empty vector or std::nullopt,
// and every caller then does nothing.
Prompts ScreenPrompts() {
    Prompts p;
    p.importFiles = [](wxWindow* parent) {
        std::vector<std::filesystem::path> paths;
        wxFileDialog dlg(parent, Text(IDS_TIP_IMPORT), wxEmptyString, wxEmptyString, Filter(IDS_MIDI_FILTER),
                         wxFD_OPEN | wxFD_FILE_MUST_EXIST | wxFD_MULTIPLE);
        if (dlg.ShowModal() == wxID_OK) {
            wxArrayString names;
            dlg.GetPaths(names);
            for (const auto& name : names) paths.push_back(PathOf(name));
        }
        return paths;
    };
    p.replaceFile = [](wxWindow* parent) -> std::optional<std::filesystem::path> {
        wxFileDialog dlg(parent, Text(IDS_REPLACE_TITLE), wxEmptyString, wxEmptyString, Filter(IDS_MIDI_FILTER),
                         wxFD_OPEN | wxFD_FILE_MUST_EXIST);
        if (dlg.ShowModal() != wxID_OK) return std::nullopt;
        return PathOf(dlg.GetPath());
    };
    p.exportFile = [](wxWindow* parent) -> std::optional<std::filesystem::path> {
        // The save dialog starts with kStyleDataFileName as the name and asks before overwriting
        // an existing file.
        wxFileDialog dlg(parent, Text(IDS_TIP_EXPORT), wxEmptyString, kStyleDataFileName, Filter(IDS_DATA_FILTER),
                         wxFD_SAVE | wxFD_OVERWRITE_PROMPT);
        if (dlg.ShowModal() != wxID_OK) return std::nullopt;
        return PathOf(dlg.GetPath());
    };
    p.message = [](wxWindow* parent, const std::string& text) {
        wxMessageBox(wxString::FromUTF8(text), Text(IDS_TITLE), wxOK | wxICON_EXCLAMATION, parent);
    };
    p.openUrl = [](const std::string& url) { wxLaunchDefaultBrowser(wxString::FromUTF8(url)); };
    return p;
}

Prompts& CurrentPrompts() {
    // Built once, on first use; because a reference is returned, a caller may replace callbacks
    // for every later use.
    static Prompts prompts = ScreenPrompts();
    return prompts;
}

// --- document -----------------------------------------------------------------------

wxIMPLEMENT_DYNAMIC_CLASS(CBravmonDoc, wxDocument);

// Every list edit ends here. Modify marks the project unsaved, and UpdateAllViews reaches each
// view's OnUpdate, which refills its rows.
void CBravmonDoc::ListChanged() {
    Modify(true);
    UpdateAllViews();
}

// The message is shown before false tells the document framework that the save failed.
bool CBravmonDoc::DoSaveDocument(const wxString& file) {
    qk::Message message;
    if (!SaveStyleProject(PathOf(file), list_, message)) {
        ShowMessage(GetDocumentWindow(), message);
        return false;
    }
    return true;
}

bool CBravmonDoc::DoOpenDocument(const wxString& file) {
    if (CBravmonFrame* frame = CBravmonFrame::Instance()) frame->StopPreview();
    std::vector<std::string> problems;
    qk::Message message;
    // A false return is a failure of the whole project; trouble with single entries comes back in
    // problems instead.
    if (!LoadStyleProject(PathOf(file), list_, problems, message)) {
        ShowMessage(GetDocumentWindow(), message);
        return false;
    }
    UpdateAllViews();
    // Entries whose files are gone or broken stay in the list (and in the
    // project when it is saved); the user is told which.
    if (!problems.empty()) ShowMessage(GetDocumentWindow(), EntriesNotLoadedMessage(problems));
    return true;
}

bool CBravmonDoc::OnCloseDocument() {
    // The preview holds its own copy of the style; stopping it here only keeps
    // a closed project from sounding on.
    if (CBravmonFrame* frame = CBravmonFrame::Instance()) frame->StopPreview();
    return wxDocument::OnCloseDocument();
}

// --- view ---------------------------------------------------------------------------

wxIMPLEMENT_DYNAMIC_CLASS(CBravmonView, wxView);

// Creates this view's MDI child frame under the main frame. Without a main frame no view can be
// made and false is returned.
bool CBravmonView::OnCreate(wxDocument* doc, long flags) {
    if (!wxView::OnCreate(doc, flags)) return false;
    CBravmonFrame* parent = CBravmonFrame::Instance();
    if (!parent) return false;
    frame_ = new wxDocMDIChildFrame(doc, this, parent, wxID_ANY, doc->GetUserReadableName(), wxDefaultPosition,
                                    wxSize(640, 360));
    list_ = new wxListCtrl(frame_, wxID_ANY, wxDefaultPosition, wxDefaultSize, wxLC_REPORT);
    const int headers[] = {IDS_COL_INDEX, IDS_COL_NAME, IDS_COL_FILE};
    // Column widths come from kStyleListColumns in device-independent pixels, scaled by FromDIP.
    for (int c = 0; c < 3; ++c)
        list_->AppendColumn(Text(headers[c]), wxLIST_FORMAT_LEFT, list_->FromDIP(kStyleListColumns[c].width));
    auto* sizer = new wxBoxSizer(wxVERTICAL);
    sizer->Add(list_, 1, wxEXPAND);
    frame_->SetSizer(sizer);
    list_->Bind(wxEVT_LIST_ITEM_ACTIVATED, &CBravmonView::OnActivated, this);
    // The list's key event handles Space and Delete; the row window's handlers below take
    // Ctrl+Up/Down and double clicks outside the rows.
    list_->Bind(wxEVT_LIST_KEY_DOWN, &CBravmonView::OnListKey, this);
    // Keys and double clicks that the list itself would take.
    wxWindow* rows = ListRowsWindow(list_);
    rows->Bind(wxEVT_KEY_DOWN, &CBravmonView::OnListWindowKey, this);
    rows->Bind(wxEVT_LEFT_DCLICK, &CBravmonView::OnListDoubleClick, this);
    // Binding these on the view lets its handlers and enablers act while it is current; the frame
    // has its own bindings for when there is no view.
    for (int id : {ID_INPORT_MIDIFILE, ID_EXPORT_STYLEDATA, ID_LINE_UP, ID_LINE_DOWN, ID_REPLACE_STYLE, ID_PLAY_STYLE,
                   ID_STOP_STYLE, ID_EDIT_DELETE}) {
        Bind(wxEVT_MENU, &CBravmonView::OnCommand, this, Wx(id));
        Bind(wxEVT_UPDATE_UI, &CBravmonView::OnUpdateCommand, this, Wx(id));
    }
    frame_->Show();
    // Activate(true) makes this the current view at once, so ActiveView and the command routing
    // find it right after creation.
    Activate(true);
    return true;
}

void CBravmonView::OnUpdate(wxView*, wxObject*) { Refill(); }

bool CBravmonView::OnClose(bool deleteWindow) {
    if (!wxView::OnClose(deleteWindow)) return false;
    Activate(false);
    // frame_ and list_ are cleared so that Refill, Select and Selected, which test list_, do
    // nothing afterwards; SetFrame(nullptr) detaches the view from the frame being destroyed.
    if (deleteWindow && frame_) {
        frame_->Destroy();
        SetFrame(nullptr);
        frame_ = nullptr;
        list_ = nullptr;
    }
    return true;
}

// Rebuilds every row from the list. The selected position is read before the rows go and is
// restored only if it is still in range: with row 4 selected and the list down to 3 entries,
// nothing is selected.
void CBravmonView::Refill() {
    if (!list_) return;
    const int selected = Selected();
    const CStyleList& list = Doc()->List();
    // Freeze and Thaw keep the control from repainting after each row.
    list_->Freeze();
    list_->DeleteAllItems();
    for (int i = 0; i < list.Count(); ++i) {
        const auto texts = StyleRowTexts(list, i);
        // Column 0 is taken as UTF-8; the name and file columns may be in a code page, so they go
        // through Shown.
        list_->InsertItem(i, wxString::FromUTF8(texts[0]));
        list_->SetItem(i, 1, Shown(texts[1]));
        list_->SetItem(i, 2, Shown(texts[2]));
    }
    list_->Thaw();
    if (selected >= 0 && selected < list.Count()) Select(selected);
    if (CBravmonFrame* frame = CBravmonFrame::Instance())
        frame->SetStatusText(wxString::Format(Text(IDS_STYLE_COUNT), list.Count()), 0);
}

int CBravmonView::Selected() const {
    // The first selected row, or -1 when nothing is selected or the view has no list.
    return list_ ? static_cast<int>(list_->GetNextItem(-1, wxLIST_NEXT_ALL, wxLIST_STATE_SELECTED)) : -1;
}

void CBravmonView::Select(int position) {
    if (!list_) return;
    // Every selected row is cleared first, so at most one stays selected; an out-of-range position
    // such as -1 leaves nothing selected.
    for (long i = -1; (i = list_->GetNextItem(i, wxLIST_NEXT_ALL, wxLIST_STATE_SELECTED)) != -1;)
        list_->SetItemState(i, 0, wxLIST_STATE_SELECTED);
    if (position < 0 || position >= list_->GetItemCount()) return;
    list_->SetItemState(position, wxLIST_STATE_SELECTED | wxLIST_STATE_FOCUSED,
                        wxLIST_STATE_SELECTED | wxLIST_STATE_FOCUSED);
    list_->EnsureVisible(position);
}

void CBravmonView::ImportFiles(const std::vector<std::filesystem::path>& paths) {
    // The document changes only when at least one file was added; each message of the outcome is
    // shown afterwards, whether or not anything was added.
    const StyleImportOutcome outcome = ImportStyleFiles(Doc()->List(), paths);
    if (outcome.added > 0) Doc()->ListChanged();
    for (const auto& message : outcome.messages) ShowMessage(frame_, message);
}

void CBravmonView::Replace(int position) {
    // Out-of-range positions, -1 included, and a cancelled file dialog leave the list as it is.
    if (position < 0 || position >= Doc()->List().Count()) return;
    const auto path = CurrentPrompts().replaceFile(frame_);
    if (!path) return;
    // What plays may be the entry that goes: the player keeps its own copy, and
    // stops first all the same so that the list never changes under it.
    if (CBravmonFrame* frame = CBravmonFrame::Instance()) frame->StopPreview();
    qk::Message message;
    if (!ReplaceStyleFile(Doc()->List(), position, *path, message)) {
        // A failure that carries no message shows nothing.
        if (message) ShowMessage(frame_, message);
        return;
    }
    Doc()->ListChanged();
    Select(position);
}

void CBravmonView::Export() {
    const auto chosen = CurrentPrompts().exportFile(frame_);
    if (!chosen) return;
    qk::Message message;
    // StyleDataExportPath turns the chosen file into the path written; an export does not mark the
    // project modified.
    if (!Doc()->List().Export(StyleDataExportPath(*chosen), message)) ShowMessage(frame_, message);
}

void CBravmonView::DeleteSelected() {
    const int position = Selected();
    if (position < 0) return;
    if (CBravmonFrame* frame = CBravmonFrame::Instance()) frame->StopPreview();
    Doc()->List().Delete(position);
    Doc()->ListChanged();
    // The selection stays at the same position or moves to the new last row: deleting row 2 of 3
    // selects row 1 (min(2, 1)); deleting the only row gives min(0, -1) = -1, which selects
    // nothing.
    Select(std::min(position, Doc()->List().Count() - 1));
}

void CBravmonView::MoveSelected(int step) {
    const int position = Selected();
    if (position < 0) return;
    CStyleList& list = Doc()->List();
    const int target = position + step;
    // A move past either end is refused before the list changes: row 0 up gives target -1 and
    // returns. Callers pass only -1 or 1, since MoveUp and MoveDown each shift one place while
    // target is position + step.
    if (target < 0 || target >= list.Count()) return;
    if (step < 0)
        list.MoveUp(position);
    else
        list.MoveDown(position);
    Doc()->ListChanged();
    Select(target);
}

// A running preview is stopped whatever the selection; otherwise the selected entry's source is
// handed to the frame to play.
void CBravmonView::TogglePlay() {
    CBravmonFrame* frame = CBravmonFrame::Instance();
    if (!frame) return;
    if (frame->IsPlaying()) {
        frame->StopPreview();
        return;
    }
    const int position = Selected();
    if (position < 0) return;
    frame->Play(Doc()->List().At(position).source);
}

// Ids this view does not handle are skipped on to the next handler. Play only starts a preview,
// while Space (TogglePlay) also stops one.
void CBravmonView::OnCommand(wxCommandEvent& e) {
    const auto id = qk::CommandFromWx(e.GetId());
    if (!id) return;
    switch (*id) {
    case ID_INPORT_MIDIFILE: ImportFiles(CurrentPrompts().importFiles(frame_)); break;
    case ID_EXPORT_STYLEDATA: Export(); break;
    case ID_LINE_UP: MoveSelected(-1); break;
    case ID_LINE_DOWN: MoveSelected(1); break;
    case ID_REPLACE_STYLE: Replace(Selected()); break;
    case ID_EDIT_DELETE: DeleteSelected(); break;
    case ID_PLAY_STYLE:
        if (CBravmonFrame* frame = CBravmonFrame::Instance(); frame && !frame->IsPlaying()) TogglePlay();
        break;
    case ID_STOP_STYLE:
        if (CBravmonFrame* frame = CBravmonFrame::Instance()) frame->StopPreview();
        break;
    default: e.Skip(); break;
    }
}

// Enables each list command from the selection and the play state: with 3 rows and row 2 selected,
// Line Up is on and Line Down is off, since 2 + 1 is not below 3. Import and export fall to the
// default and stay enabled, even for an empty list.
void CBravmonView::OnUpdateCommand(wxUpdateUIEvent& e) {
    const auto id = qk::CommandFromWx(e.GetId());
    if (!id) return;
    const int position = Selected();
    const int count = Doc()->List().Count();
    const bool playing = CBravmonFrame::Instance() && CBravmonFrame::Instance()->IsPlaying();
    switch (*id) {
    case ID_LINE_UP: e.Enable(position > 0); break;
    case ID_LINE_DOWN: e.Enable(position >= 0 && position + 1 < count); break;
    case ID_REPLACE_STYLE:
    case ID_EDIT_DELETE: e.Enable(position >= 0); break;
    case ID_PLAY_STYLE: e.Enable(position >= 0 && !playing); break;
    case ID_STOP_STYLE: e.Enable(playing); break;
    default: e.Enable(true); break;
    }
}

// Activating a row replaces that row's file.
void CBravmonView::OnActivated(wxListEvent& e) { Replace(static_cast<int>(e.GetIndex())); }

void CBravmonView::OnListWindowKey(wxKeyEvent& e) {
    // Ctrl alone with Up or Down moves the selected row; any other key, Ctrl+Shift+Up included,
    // goes on to the list.
    if (e.GetModifiers() == wxMOD_CONTROL && (e.GetKeyCode() == WXK_UP || e.GetKeyCode() == WXK_DOWN)) {
        MoveSelected(e.GetKeyCode() == WXK_UP ? -1 : 1);
        return;
    }
    e.Skip();
}

void CBravmonView::OnListDoubleClick(wxMouseEvent& e) {
    int flags = 0;
    if (list_->HitTest(e.GetPosition(), flags) != wxNOT_FOUND) {
        e.Skip();  // on an entry: the list reports it as activated (replace)
        return;
    }
    // Outside the entries: one file is imported.
    const auto path = CurrentPrompts().replaceFile(frame_);
    if (path) ImportFiles({*path});
}

void CBravmonView::OnListKey(wxListEvent& e) {
    // Space plays or stops and Delete removes the selected row; other keys keep the list's own
    // behaviour.
    switch (e.GetKeyCode()) {
    case WXK_SPACE: TogglePlay(); break;
    case WXK_DELETE: DeleteSelected(); break;
    default: e.Skip(); break;
    }
}

// --- main frame ---------------------------------------------------------------------

CBravmonFrame::CBravmonFrame(wxDocManager* manager, const wxString& title)
    : wxDocMDIParentFrame(manager, nullptr, wxID_ANY, title, wxDefaultPosition, wxSize(820, 560)) {
    // Set first, so that Instance works for everything created below.
    g_frame = this;
    PreviewReports reports;
    // The player's reports and its end notice are posted to the main frame rather than handled in
    // place, and OnQkMessage puts them in status panes 1 and 2.
    reports.marker = [](const std::string& text) { qk::PostToMainFrame(kMarkerMessage, 0, 0, text); };
    reports.position = [](const std::string& text) { qk::PostToMainFrame(kPositionMessage, 0, 0, text); };
    player_ = std::make_unique<CPreviewPlayer>(std::move(reports),
                                               [] { qk::PostToMainFrame(kPreviewEndedMessage); });
    BuildMenus();
    BuildToolBar();
    CreateStatusBar(3);
    // Pane 0 stretches; panes 1 and 2 are fixed at 160 and 110 for the marker and the position.
    const int widths[] = {-1, 160, 110};
    SetStatusWidths(3, widths);
    SetStatusText(Text(IDS_READY), 0);
    SetDropTarget(new CFileDrop(*this));
    Bind(qk::EVT_QK_MESSAGE, &CBravmonFrame::OnQkMessage, this);
    Bind(wxEVT_CLOSE_WINDOW, &CBravmonFrame::OnClose, this);
    for (int id : {ID_MIDI_DRIVER, ID_HELP_BRAVMON, ID_APP_ABOUT}) Bind(wxEVT_MENU, &CBravmonFrame::OnCommand, this, Wx(id));
    // Without a project the list commands have nothing to act on; a view
    // enables its own.
    for (int id : {ID_INPORT_MIDIFILE, ID_EXPORT_STYLEDATA, ID_LINE_UP, ID_LINE_DOWN, ID_REPLACE_STYLE, ID_PLAY_STYLE,
                   ID_STOP_STYLE, ID_EDIT_DELETE}) {
        Bind(wxEVT_MENU, &CBravmonFrame::OnCommand, this, Wx(id));
        Bind(wxEVT_UPDATE_UI, &CBravmonFrame::OnUpdateCommand, this, Wx(id));
    }
    // Makes this frame the receiver of PostToMainFrame posts; the destructor removes it.
    qk::SetMainFrameReceiver(this);
}

CBravmonFrame::~CBravmonFrame() {
    // The player is stopped before the device closes, and the receiver set in the constructor is
    // cleared.
    player_->Stop();
    device_.Close();
    qk::SetMainFrameReceiver(nullptr);
    if (g_frame == this) g_frame = nullptr;
}

CBravmonFrame* CBravmonFrame::Instance() { return g_frame; }

void CBravmonFrame::BuildMenus() {
    auto* file = new wxMenu;
    file->Append(wxID_NEW, Text(IDS_NEW));
    file->Append(wxID_OPEN, Text(IDS_OPEN));
    file->Append(wxID_CLOSE, Text(IDS_CLOSE));
    file->Append(wxID_SAVE, Text(IDS_SAVE));
    file->Append(wxID_SAVEAS, Text(IDS_SAVE_AS));
    file->AppendSeparator();
    file->Append(Wx(ID_INPORT_MIDIFILE), Text(IDS_IMPORT));
    file->Append(Wx(ID_EXPORT_STYLEDATA), Text(IDS_EXPORT));
    file->AppendSeparator();
    file->Append(wxID_EXIT, Text(IDS_EXIT));
    // The recent projects are listed in the File menu.
    GetDocumentManager()->FileHistoryUseMenu(file);

    auto* edit = new wxMenu;
    edit->Append(Wx(ID_EDIT_DELETE), Text(IDS_DELETE));
    edit->Append(Wx(ID_LINE_UP), Text(IDS_LINE_UP));
    edit->Append(Wx(ID_LINE_DOWN), Text(IDS_LINE_DOWN));
    edit->Append(Wx(ID_REPLACE_STYLE), Text(IDS_REPLACE));

    auto* play = new wxMenu;
    play->Append(Wx(ID_PLAY_STYLE), Text(IDS_PLAY));
    play->Append(Wx(ID_STOP_STYLE), Text(IDS_STOP));
    play->AppendSeparator();
    play->Append(Wx(ID_MIDI_DRIVER), Text(IDS_MIDI_DRIVER));

    auto* help = new wxMenu;
    help->Append(Wx(ID_HELP_BRAVMON), Text(IDS_HELP));
    help->Append(Wx(ID_APP_ABOUT), Text(IDS_ABOUT));

    auto* bar = new wxMenuBar;
    bar->Append(file, Text(IDS_MENU_FILE));
    bar->Append(edit, Text(IDS_MENU_EDIT));
    bar->Append(play, Text(IDS_MENU_PLAY));
    bar->Append(help, Text(IDS_MENU_HELP));
    SetMenuBar(bar);
}

void CBravmonFrame::BuildToolBar() {
    wxToolBar* tb = CreateToolBar(wxTB_HORIZONTAL | wxTB_FLAT);
    const wxSize size = FromDIP(wxSize(22, 22));
    const auto art = [&](const wxArtID& id) { return wxArtProvider::GetBitmap(id, wxART_TOOLBAR, size); };
    // BeforeFirst('\t') drops the accelerator part of a menu text, leaving the tool label.
    tb->AddTool(wxID_NEW, Text(IDS_NEW).BeforeFirst('\t'), art(wxART_NEW));
    tb->AddTool(wxID_OPEN, Text(IDS_OPEN).BeforeFirst('\t'), art(wxART_FILE_OPEN));
    tb->AddTool(wxID_SAVE, Text(IDS_SAVE).BeforeFirst('\t'), art(wxART_FILE_SAVE));
    tb->AddSeparator();
    tb->AddTool(Wx(ID_INPORT_MIDIFILE), Text(IDS_TIP_IMPORT), art(wxART_PLUS), Text(IDS_TIP_IMPORT));
    tb->AddTool(Wx(ID_EXPORT_STYLEDATA), Text(IDS_TIP_EXPORT), art(wxART_FILE_SAVE_AS), Text(IDS_TIP_EXPORT));
    tb->AddTool(Wx(ID_EDIT_DELETE), Text(IDS_DELETE), art(wxART_DELETE), Text(IDS_DELETE));
    tb->AddTool(Wx(ID_LINE_UP), Text(IDS_TIP_UP), art(wxART_GO_UP), Text(IDS_TIP_UP));
    tb->AddTool(Wx(ID_LINE_DOWN), Text(IDS_TIP_DOWN), art(wxART_GO_DOWN), Text(IDS_TIP_DOWN));
    tb->AddSeparator();
    tb->AddTool(Wx(ID_PLAY_STYLE), Text(IDS_TIP_PLAY), art(wxART_GO_FORWARD), Text(IDS_TIP_PLAY));
    tb->AddTool(Wx(ID_STOP_STYLE), Text(IDS_TIP_STOP), art(wxART_CROSS_MARK), Text(IDS_TIP_STOP));
    tb->AddSeparator();
    tb->AddTool(Wx(ID_HELP_BRAVMON), Text(IDS_HELP).BeforeFirst('\t'), art(wxART_HELP));
    tb->Realize();
}

CBravmonView* CBravmonFrame::ActiveView() const {
    // Null when there is no current view or when the current view is not a CBravmonView.
    return dynamic_cast<CBravmonView*>(GetDocumentManager()->GetCurrentView());
}

// Any running preview is stopped first. An empty or unloaded style returns false, and so does a
// device that fails to open, with a message. Panes 1 and 2 are cleared for the new run.
bool CBravmonFrame::Play(std::shared_ptr<const CStyleSource> style) {
    StopPreview();
    if (!style || !style->IsLoaded()) return false;
    if (!device_.Open()) {
        ShowMessage(this, qk::Message(builder_msg::kCannotOpenDevice));
        return false;
    }
    SetStatusText(wxString(), 1);
    SetStatusText(wxString(), 2);
    return player_->Play(std::move(style), device_);
}

void CBravmonFrame::StopPreview() { player_->Stop(); }

void CBravmonFrame::ImportDropped(const std::vector<std::filesystem::path>& paths) {
    // With no project open, a new one is created and its view takes the files; if no view results,
    // the files are not imported.
    CBravmonView* view = ActiveView();
    if (!view) {
        GetDocumentManager()->CreateDocument(wxString(), wxDOC_NEW);
        view = ActiveView();
    }
    if (view) view->ImportFiles(paths);
}

// Handles the posts made by the player's callbacks.
void CBravmonFrame::OnQkMessage(qk::QkMessageEvent& e) {
    switch (e.Message()) {
    case kMarkerMessage: SetStatusText(wxString::FromUTF8(e.Text()), 1); break;
    case kPositionMessage: SetStatusText(wxString::FromUTF8(e.Text()), 2); break;
    case kPreviewEndedMessage: player_->Stop(); break;  // joins the finished thread
    default: break;
    }
}

// Frame-level commands: device, help and about, plus import and stop when no view handles them.
void CBravmonFrame::OnCommand(wxCommandEvent& e) {
    const auto id = qk::CommandFromWx(e.GetId());
    if (!id) return;
    switch (*id) {
    case ID_MIDI_DRIVER: ShowDeviceDialog(); break;
    case ID_HELP_BRAVMON: ShowHelp(); break;
    case ID_APP_ABOUT: ShowAbout(); break;
    case ID_INPORT_MIDIFILE: {
        // No project open: the import starts one.
        const auto paths = CurrentPrompts().importFiles(this);
        if (!paths.empty()) ImportDropped(paths);
        break;
    }
    case ID_STOP_STYLE: StopPreview(); break;
    default: break;
    }
}

void CBravmonFrame::OnUpdateCommand(wxUpdateUIEvent& e) {
    const auto id = qk::CommandFromWx(e.GetId());
    // Without a view only import is enabled, and stop while a preview plays; every other list
    // command is off.
    e.Enable(id && (*id == ID_INPORT_MIDIFILE || (*id == ID_STOP_STYLE && IsPlaying())));
}

void CBravmonFrame::OnClose(wxCloseEvent& e) {
    // Clear asks about each open project, and a refusal vetoes the close; a close that cannot be
    // vetoed skips the question. Then the preview stops, the device closes, and the device number
    // and recent list are saved before Skip lets the window close.
    if (e.CanVeto() && !GetDocumentManager()->Clear(!e.CanVeto())) {
        e.Veto();
        return;
    }
    StopPreview();
    device_.Close();
    // The device and the recent files are kept for the next start.
    qk::Settings(kSettingsKey).WriteProfileInt(kDeviceSection, kDeviceEntry, device_.Device());
    SaveRecentFiles(*GetDocumentManager());
    e.Skip();
}

void CBravmonFrame::ShowDeviceDialog() {
    qk::ResourceScope scope(kBravmonResources);
    // The engine's device logic, with one port and no input.
    CDeviceDialogPresenter presenter(qk::midi::MidiSystem::Active().OutputDevices(), {}, {device_.Device()}, -1,
                                     false);
    qk::QkDialog dlg(this, IDD_MIDI_DRIVER);
    auto* choice = dlg.Get<wxChoice>(kDeviceChoice);
    for (const auto& name : presenter.OutputNames()) choice->Append(wxString::FromUTF8(name));
    const auto rows = presenter.InitialOutputRows();
    // With no initial row, the first device is shown.
    choice->SetSelection(rows.empty() ? 0 : rows.front());
    dlg.Fit();
    // Cancel or an empty selection keeps the current device.
    if (dlg.DoModal() != qk::IDOK || choice->GetSelection() == wxNOT_FOUND) return;
    const auto result = presenter.Accept({choice->GetSelection()}, 0, false);
    if (result.outDevices.empty()) return;
    // The preview stops before the device changes; a device that then fails to open stays set, and
    // a message is shown.
    StopPreview();
    device_.SetDevice(result.outDevices.front());
    if (!device_.Open()) ShowMessage(this, qk::Message(builder_msg::kCannotOpenDevice));
}

// Looks under Help beside the executable: Help/<language code>/Bravmon.html if that file exists,
// else Help/Bravmon.html, which is returned even when it is missing.
std::filesystem::path CBravmonFrame::HelpFile() {
    const wxFileName exe(wxStandardPaths::Get().GetExecutablePath());
    const std::filesystem::path help = PathOf(exe.GetPath()) / "Help";
    // The page in the interface language where there is one.
    const std::filesystem::path local = help / std::string(qk::LanguageCode(qk::ActiveLanguage())) / "Bravmon.html";
    std::error_code ec;
    return std::filesystem::is_regular_file(local, ec) ? local : help / "Bravmon.html";
}

void CBravmonFrame::ShowHelp() {
    CurrentPrompts().openUrl(wxFileName::FileNameToURL(wxFileName(wxString::FromUTF8(HelpFile().string())))
                                 .utf8_string());
}

void CBravmonFrame::ShowAbout() {
    qk::ResourceScope scope(kBravmonResources);
    qk::QkDialog dlg(this, IDD_ABOUTBOX);
    if (auto* panel = dlg.Get<wxPanel>(kAboutLink)) {
        const std::string url =
            wxFileName::FileNameToURL(wxFileName(wxString::FromUTF8(HelpFile().string()))).utf8_string();
        // Clicking the link opens the help page and closes the dialog with OK.
        auto* link = new wxGenericHyperlinkCtrl(panel, wxID_ANY, Text(IDS_ABOUT_LINK), wxString::FromUTF8(url));
        link->SetHoverColour(wxColour(0, 64, 255));
        link->Bind(wxEVT_HYPERLINK, [&dlg, url](wxHyperlinkEvent&) {
            CurrentPrompts().openUrl(url);
            dlg.EndModal(wxID_OK);
        });
        auto* sizer = new wxBoxSizer(wxHORIZONTAL);
        sizer->Add(link, 0, wxALIGN_CENTER_VERTICAL);
        panel->SetSizer(sizer);
        dlg.Fit();
    }
    dlg.DoModal();
}

namespace {

// The document manager with the four-entry recent-file list.
class CBravmonDocManager : public wxDocManager {
public:
    // kRecentFiles sets how many recent projects the history keeps.
    wxFileHistory* OnCreateFileHistory() override { return new wxFileHistory(kRecentFiles); }
};

// Entry names File1, File2 and so on in the recent section.
std::string RecentEntry(int i) { return "File" + std::to_string(i); }

}  // namespace

void LoadRecentFiles(wxDocManager& manager) {
    const qk::Settings settings(kSettingsKey);
    // Entries are added from last to first because AddFileToHistory puts each new one at the top,
    // so File1 ends up as the newest; empty entries are skipped.
    for (int i = kRecentFiles; i >= 1; --i) {
        const std::string file = settings.GetProfileString(kRecentSection, RecentEntry(i));
        if (!file.empty()) manager.AddFileToHistory(wxString::FromUTF8(file));
    }
}

void SaveRecentFiles(wxDocManager& manager) {
    qk::Settings settings(kSettingsKey);
    // The section is cleared first so that no stale entries stay behind; File1 gets history item
    // 0, the most recent.
    settings.DeleteProfileSection(kRecentSection);
    for (size_t i = 0; i < manager.GetHistoryFilesCount() && i < static_cast<size_t>(kRecentFiles); ++i)
        settings.WriteProfileString(kRecentSection, RecentEntry(static_cast<int>(i) + 1),
                                    manager.GetHistoryFile(i).utf8_string());
}

wxDocManager* CreateDocManager() {
    auto* manager = new CBravmonDocManager;
    // Up to 64 projects may be open at once.
    manager->SetMaxDocsOpen(64);
    // One template ties "*.sty" to CBravmonDoc and CBravmonView; the manager owns it from here.
    new wxDocTemplate(manager, Text(IDS_PROJECT_FILTER), "*.sty", wxEmptyString, "sty", "Bravmon.Document",
                      "Bravmon.View", CLASSINFO(CBravmonDoc), CLASSINFO(CBravmonView));
    return manager;
}

}  // namespace bravmon
