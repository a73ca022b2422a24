/*
 * Puts the engine's dialogs on screen with wx. Each dialog class fills its controls from a
 * presenter, passes the user's actions to it, and hands back what the presenter decides. The Run
 * functions refuse to open a dialog while playing or without a wx application. Otherwise they keep
 * the library's resources in scope, build the presenter from the application object's current
 * values, and run the dialog modally. Changes reach the application object only on OK, except the
 * style file and system messages, whose presenters act on the application during the dialog.
 */
#include "engine/wx/enginedialogviews.h"

#include "engine/wx/enginenotifier.h"
#include "platform/ui/resources.h"
#include "model/sysmsg.h"
#include "engine/core/vantorelapp.h"
#include "platform/midi/midisystem.h"
#include "platform/ui/uitext.h"

#include <wx/app.h>
#include <wx/button.h>
#include <wx/checkbox.h>
#include <wx/choice.h>
#include <wx/filedlg.h>
#include <wx/intl.h>
#include <wx/listbox.h>
#include <wx/listctrl.h>
#include <wx/menu.h>
#include <wx/msgdlg.h>
#include <wx/slider.h>
#include <wx/textctrl.h>

namespace ec = engine_controls;

namespace {

using qk::Wx;
// Converts to UTF-8, the encoding the presenters and the application object take and give.
std::string Utf8(const wxString& s) { return s.utf8_string(); }

constexpr qk::UiTexts Text;

// The title is the program's display name, or empty when no wx application exists.
void MessageBox(wxWindow* parent, const qk::Message& message) {
    wxMessageBox(Wx(qk::MessageText(message)), wxTheApp ? wxTheApp->GetAppDisplayName() : wxString(),
                 wxOK | wxICON_INFORMATION, parent);
}

// A resource that lacks a control fails here with a ResourceError naming the dialog and the
// control id, rather than leaving a null pointer for later use.
template <class T>
T* Need(const qk::QkDialog& dlg, int id) {
    T* c = dlg.Get<T>(id);
    if (!c) throw qk::ResourceError("dialog " + std::to_string(dlg.DialogId()) + " lacks control " + std::to_string(id));
    return c;
}

}  // namespace

// --- 937 ----------------------------------------------------------------------------

CSetMidiDriverDlg::CSetMidiDriverDlg(wxWindow* parent, CDeviceDialogPresenter& presenter)
    : QkDialog(parent, IDD_SET_MIDI_DRIVER), presenter_(presenter) {
    // Output rows follow the device order of OutputNames; each row in InitialOutputRows is
    // selected, and Choice reads every selected row back.
    auto* outputs = Need<wxListBox>(*this, ec::kOutputList);
    for (const auto& name : presenter_.OutputNames()) outputs->Append(Wx(name));
    for (int row : presenter_.InitialOutputRows()) outputs->SetSelection(row);
    auto* inputs = Need<wxListBox>(*this, ec::kInputList);
    // The presenter gets the text of the "no input device" entry and builds the whole input list
    // around it; InitialInputRow gives the row to select.
    for (const auto& name : presenter_.InputEntries(qk::LoadString(IDS_NO_INPUT_DEVICE))) inputs->Append(Wx(name));
    inputs->SetSelection(presenter_.InitialInputRow());
    Need<wxCheckBox>(*this, ec::kCloseCheck)->SetValue(presenter_.InitialCloseWhenInactive());
    // Sizes the dialog to the lists after they are filled.
    Fit();
}

// Read after DoModal returns OK; Accept turns the selected output rows, the input row (-1 if none)
// and the flag into the Result that ApplyDevices takes.
CDeviceDialogPresenter::Result CSetMidiDriverDlg::Choice() const {
    wxArrayInt rows;
    Need<wxListBox>(*this, ec::kOutputList)->GetSelections(rows);
    return presenter_.Accept(std::vector<int>(rows.begin(), rows.end()),
                             Need<wxListBox>(*this, ec::kInputList)->GetSelection(),
                             Need<wxCheckBox>(*this, ec::kCloseCheck)->GetValue());
}

// --- 938 ----------------------------------------------------------------------------

CSetStyleFileDlg::CSetStyleFileDlg(wxWindow* parent, CStyleFileDialogPresenter& presenter)
    : QkDialog(parent, IDD_SET_STYLE_FILE), presenter_(presenter) {
    Need<wxTextCtrl>(*this, ec::kStylePath)->SetValue(Wx(presenter_.Path()));
    // The browse button's resource id is mapped to its wx id; binding wxID_OK means OnOk, not the
    // default handler, decides whether the dialog closes.
    Bind(wxEVT_BUTTON, &CSetStyleFileDlg::OnBrowse, this, qk::ControlWxId(ec::kStyleBrowse));
    Bind(wxEVT_BUTTON, &CSetStyleFileDlg::OnOk, this, wxID_OK);
}

void CSetStyleFileDlg::OnBrowse(wxCommandEvent&) {
    auto* field = Need<wxTextCtrl>(*this, ec::kStylePath);
    // The starting folder comes from the presenter, worked out from the path now in the field.
    wxFileDialog dlg(this, _("Open File"), Wx(presenter_.BrowseFolder(Utf8(field->GetValue()))), wxEmptyString,
                     Wx(WxFileFilter(qk::LoadString(IDS_STYLE_FILE_FILTER))), wxFD_OPEN | wxFD_FILE_MUST_EXIST);
    if (dlg.ShowModal() == wxID_OK) field->SetValue(dlg.GetPath());
}

void CSetStyleFileDlg::OnOk(wxCommandEvent&) {
    auto* field = Need<wxTextCtrl>(*this, ec::kStylePath);
    std::string text = Utf8(field->GetValue());
    // The presenter loads the file through the callback given in RunSetStyleFile. Unless it says
    // to close, the dialog stays open and the field is set from text as it stands after the call.
    if (presenter_.Ok(text) == CStyleFileDialogPresenter::Outcome::kClose) {
        EndModal(wxID_OK);
        return;
    }
    field->SetValue(Wx(text));
}

// --- 939 ----------------------------------------------------------------------------

CSystemMsgDlg::CSystemMsgDlg(wxWindow* parent, CSystemMsgDialogPresenter& presenter)
    : QkDialog(parent, IDD_SYSTEM_MESSAGE), presenter_(presenter), list_(Need<wxListCtrl>(*this, ec::kMessageList)) {
    // One empty row per slot; Refresh fills the name, auto-send and data columns.
    for (int slot = 0; slot < CSystemMsgDialogPresenter::kSlots; ++slot) list_->InsertItem(slot, wxString());
    Refresh();
    // Selects the first slot so the buttons have a slot to act on at once.
    if (list_->GetItemCount() > 0) SelectSlot(0);
    Bind(wxEVT_BUTTON, &CSystemMsgDlg::OnLoad, this, ec::kLoad);
    Bind(wxEVT_BUTTON, &CSystemMsgDlg::OnSave, this, ec::kSave);
    Bind(wxEVT_BUTTON, &CSystemMsgDlg::OnEdit, this, ec::kEdit);
    Bind(wxEVT_BUTTON, &CSystemMsgDlg::OnDelete, this, ec::kDelete);
    // Passes -1 when no row is selected.
    Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { presenter_.Send(SelectedSlot()); }, ec::kSend);
    Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { presenter_.SendAll(); }, ec::kSendAll);
    Bind(wxEVT_BUTTON, &CSystemMsgDlg::OnExit, this, ec::kExit);
    Bind(wxEVT_LIST_ITEM_RIGHT_CLICK, &CSystemMsgDlg::OnContextMenu, this, ec::kMessageList);
    // Activating a row (double-click or Enter) edits it; the blank event is enough because OnEdit
    // ignores it.
    Bind(wxEVT_LIST_ITEM_ACTIVATED, [this](wxListEvent&) {
        wxCommandEvent e;
        OnEdit(e);
    }, ec::kMessageList);
    // Escape and the window's close box end the dialog like "Exit".
    SetEscapeId(ec::kExit);
    // The close box goes through OnExit so the modal result still tells whether the table changed.
    Bind(wxEVT_CLOSE_WINDOW, [this](wxCloseEvent&) {
        wxCommandEvent e;
        OnExit(e);
    });
}

// The first selected row, or -1 with none.
int CSystemMsgDlg::SelectedSlot() const {
    return static_cast<int>(list_->GetNextItem(-1, wxLIST_NEXT_ALL, wxLIST_STATE_SELECTED));
}

// Out-of-range slots are ignored; the row is made both selected and focused so keyboard use starts
// from it.
void CSystemMsgDlg::SelectSlot(int slot) {
    if (slot < 0 || slot >= list_->GetItemCount()) return;
    list_->SetItemState(slot, wxLIST_STATE_SELECTED | wxLIST_STATE_FOCUSED,
                        wxLIST_STATE_SELECTED | wxLIST_STATE_FOCUSED);
    list_->EnsureVisible(slot);
}

// A negative slot redraws all rows, 0 to kSlots - 1; any other value redraws that row alone.
// Either way it stops at the list's row count. Example: Refresh(3) redraws only row 3.
void CSystemMsgDlg::Refresh(int slot) {
    const int first = slot < 0 ? 0 : slot;
    const int last = slot < 0 ? CSystemMsgDialogPresenter::kSlots - 1 : slot;
    for (int s = first; s <= last && s < list_->GetItemCount(); ++s) {
        const CSystemMsgDialogPresenter::Row row = presenter_.RowAt(s);
        list_->SetItem(s, 0, Wx(row.name));
        list_->SetItem(s, 1, Wx(row.autoSend));
        list_->SetItem(s, 2, Wx(row.data));
    }
}

void CSystemMsgDlg::ShowError(const qk::Message& message) { MessageBox(this, message); }

// Needs a selected slot; a failed load shows the presenter's message and leaves the row as it was.
void CSystemMsgDlg::OnLoad(wxCommandEvent&) {
    const int slot = SelectedSlot();
    if (slot < 0) return;
    wxFileDialog dlg(this, _("Open File"), Wx(presenter_.LoadFolder().string()), wxEmptyString,
                     Wx(WxFileFilter(qk::LoadString(IDS_SYX_FILE_FILTER))), wxFD_OPEN | wxFD_FILE_MUST_EXIST);
    if (dlg.ShowModal() != wxID_OK) return;
    qk::Message error;
    if (!presenter_.Load(slot, std::filesystem::path(Utf8(dlg.GetPath())), error)) {
        ShowError(error);
        return;
    }
    Refresh(slot);
}

void CSystemMsgDlg::OnSave(wxCommandEvent&) {
    const int slot = SelectedSlot();
    // An empty slot has nothing to save. On failure the message is shown only when it is set, so a
    // failure with no message stays silent.
    if (slot < 0 || !presenter_.HasData(slot)) return;
    wxFileDialog dlg(this, _("Save As"), Wx(presenter_.LoadFolder().string()),
                     Wx(presenter_.SaveName(slot)), Wx(WxFileFilter(qk::LoadString(IDS_SYX_FILE_FILTER))),
                     wxFD_SAVE | wxFD_OVERWRITE_PROMPT);
    if (dlg.ShowModal() != wxID_OK) return;
    qk::Message error;
    if (!presenter_.Save(slot, std::filesystem::path(Utf8(dlg.GetPath())), error) && error) ShowError(error);
}

void CSystemMsgDlg::OnEdit(wxCommandEvent&) {
    const int slot = SelectedSlot();
    if (slot < 0) return;
    // The edit presenter works on the table's slot directly. Only on OK is the list presenter
    // marked changed and the row redrawn; a cancel leaves both alone.
    CSystemMsgEditPresenter edit(presenter_.Table(), slot);
    CEditSystemMsgDlg dlg(this, edit);
    if (dlg.DoModal() != qk::IDOK) return;
    presenter_.MarkChanged();
    Refresh(slot);
}

void CSystemMsgDlg::OnDelete(wxCommandEvent&) {
    const int slot = SelectedSlot();
    if (slot < 0) return;
    presenter_.Delete(slot);
    Refresh(slot);
}

// Modal: ends with OK when anything changed, else CANCEL, and that becomes RunSystemMessages'
// result. Not modal: the dialog only hides.
void CSystemMsgDlg::OnExit(wxCommandEvent&) {
    if (IsModal()) {
        EndModal(presenter_.Changed() ? wxID_OK : wxID_CANCEL);
    } else {
        Hide();
    }
}

// The clicked row is selected first because the handlers act on SelectedSlot. The button ids
// double as menu ids, so a dismissed menu matches none of them and runs nothing.
void CSystemMsgDlg::OnContextMenu(wxListEvent& event) {
    SelectSlot(static_cast<int>(event.GetIndex()));
    wxMenu menu;
    menu.Append(ec::kEdit, Text(IDS_MENU_EDIT));
    menu.Append(ec::kDelete, Text(IDS_MENU_DELETE));
    menu.Append(ec::kLoad, Text(IDS_MENU_LOAD));
    const int chosen = GetPopupMenuSelectionFromUser(menu);
    wxCommandEvent e;
    if (chosen == ec::kEdit) OnEdit(e);
    if (chosen == ec::kDelete) OnDelete(e);
    if (chosen == ec::kLoad) OnLoad(e);
}

// --- 940 ----------------------------------------------------------------------------

CEditSystemMsgDlg::CEditSystemMsgDlg(wxWindow* parent, CSystemMsgEditPresenter& presenter)
    : QkDialog(parent, IDD_EDIT_SYSTEM_MESSAGE), presenter_(presenter) {
    Need<wxTextCtrl>(*this, ec::kMessageName)->SetValue(Wx(presenter_.Name()));
    Need<wxTextCtrl>(*this, ec::kMessageData)->SetValue(Wx(presenter_.Data()));
    Need<wxCheckBox>(*this, ec::kMessageAuto)->SetValue(presenter_.AutoSend());
    Bind(wxEVT_BUTTON, &CEditSystemMsgDlg::OnOk, this, wxID_OK);
}

// The presenter checks the name, data and flag together. True closes with OK; otherwise its
// message is shown and the dialog stays open for correction.
void CEditSystemMsgDlg::OnOk(wxCommandEvent&) {
    qk::Message error;
    if (presenter_.Ok(Utf8(Need<wxTextCtrl>(*this, ec::kMessageName)->GetValue()),
                      Utf8(Need<wxTextCtrl>(*this, ec::kMessageData)->GetValue()),
                      Need<wxCheckBox>(*this, ec::kMessageAuto)->GetValue(), error)) {
        EndModal(wxID_OK);
        return;
    }
    MessageBox(this, error);
}

// --- 942 ----------------------------------------------------------------------------

CSetTrackDriverDlg::CSetTrackDriverDlg(wxWindow* parent, CRoutingDialogPresenter& presenter,
                                       const std::vector<std::string>& portNames)
    : QkDialog(parent, IDD_SET_TRACK_DRIVER), presenter_(presenter) {
    // Row controls have consecutive ids from kFirstRouting. Each lists every port by its name, or
    // by its 1-based number when portNames is shorter. Each change goes straight to the presenter,
    // whose Result is applied only on OK.
    for (int row = 0; row < CRoutingDialogPresenter::kRows; ++row) {
        auto* list = Need<wxChoice>(*this, ec::kFirstRouting + row);
        for (int port = 0; port < presenter_.PortCount(); ++port)
            list->Append(port < static_cast<int>(portNames.size()) ? Wx(portNames[static_cast<std::size_t>(port)])
                                                                   : wxString::Format("%d", port + 1));
        list->SetSelection(presenter_.Selection(row));
        list->Bind(wxEVT_CHOICE, [this, row](wxCommandEvent& e) { presenter_.Select(row, e.GetSelection()); });
    }
    Fit();
}

// --- 943 ----------------------------------------------------------------------------

CSetBeatTicksDlg::CSetBeatTicksDlg(wxWindow* parent, CMetronomeDialogPresenter& presenter)
    : QkDialog(parent, IDD_SET_BEAT_TICKS), presenter_(presenter) {
    // Slider 0 is kMainSlider and slider 1 kBeatSlider; the presenter maps positions to the
    // velocities read back on OK.
    const int ids[2] = {ec::kMainSlider, ec::kBeatSlider};
    for (int i = 0; i < 2; ++i) {
        auto* slider = Need<wxSlider>(*this, ids[i]);
        slider->SetValue(presenter_.Position(i));
        slider->Bind(wxEVT_SLIDER, [this, i](wxCommandEvent& e) { presenter_.SetPosition(i, e.GetInt()); });
    }
}

// --- running them -----------------------------------------------------------------------

std::vector<std::string> ShownOutputNames(const CVantorelApp& app) {
    // Device 0 shows the localized built-in synthesizer label when its name is the built-in
    // synthesizer's.
    std::vector<std::string> names = app.OutputDeviceNames();
    if (!names.empty() && names.front() == qk::midi::kBuiltInSynthName)
        names.front() = qk::LoadString(IDS_BUILTIN_SYNTH);
    return names;
}

// One name per port. A negative device counts as device 0, and an index past the device list shows
// "?". The format falls back to "%d: %s" with a 1-based port number. Example: port index 1 on
// device 2 becomes "2: " plus device 2's name.
std::vector<std::string> RoutingPortNames(const CVantorelApp& app) {
    const std::vector<std::string> devices = ShownOutputNames(app);
    const std::string format = qk::LoadString(IDS_PORT_NAME);
    std::vector<std::string> names;
    const std::vector<int> ports = app.PortDevices();
    for (std::size_t i = 0; i < ports.size(); ++i) {
        const int device = ports[i] < 0 ? 0 : ports[i];
        const std::string name =
            device < static_cast<int>(devices.size()) ? devices[static_cast<std::size_t>(device)] : std::string("?");
        names.push_back(qk::FormatResourceText(format.empty() ? "%d: %s" : format, {std::to_string(i + 1), name}));
    }
    return names;
}

namespace {

// The program's top window, or null without a wx application.
wxWindow* Parent() { return wxTheApp ? wxTheApp->GetTopWindow() : nullptr; }
bool CanShow() { return wxTheApp != nullptr; }

}  // namespace

// Returns IDCANCEL without showing anything while playing or without wx. The resource scope lasts
// for the whole dialog, and devices change only on OK.
int RunSetMidiDriver(CVantorelApp& app) {
    if (app.IsPlaying() || !CanShow()) return qk::IDCANCEL;
    qk::ResourceScope scope(kVantorelResources);
    CDeviceDialogPresenter presenter(ShownOutputNames(app), app.InputDeviceNames(), app.PortDevices(),
                                     app.Recorder().GetDevice(), app.CloseWhenInactive());
    CSetMidiDriverDlg dlg(Parent(), presenter);
    const int result = dlg.DoModal();
    if (result == qk::IDOK) app.ApplyDevices(dlg.Choice());
    return result;
}

int RunSetStyleFile(CVantorelApp& app) {
    if (app.IsPlaying() || !CanShow()) return qk::IDCANCEL;
    qk::ResourceScope scope(kVantorelResources);
    // The presenter loads through LoadStyleFile with remember set, so an accepted path becomes the
    // settings' style file; nothing remains to do after DoModal.
    CStyleFileDialogPresenter presenter(app.StyleFile(),
                                        [&app](const std::string& path) { return app.LoadStyleFile(path, true); });
    CSetStyleFileDlg dlg(Parent(), presenter);
    return dlg.DoModal();
}

int RunSystemMessages(CVantorelApp& app, CSystemMsgData& table) {
    if (app.IsPlaying() || !CanShow()) return qk::IDCANCEL;
    qk::ResourceScope scope(kVantorelResources);
    CSystemMsgDialogPresenter::Texts texts{qk::LoadString(IDS_SLOT_EMPTY), qk::LoadString(IDS_AUTO_YES),
                                           qk::LoadString(IDS_AUTO_NO)};
    // The application object goes in as the presenter's message sender, so Send and SendAll reach
    // every port. The edits act on the caller's table directly.
    CSystemMsgDialogPresenter presenter(table, app, app.SysMessageFolder(), texts);
    CSystemMsgDlg dlg(Parent(), presenter);
    return dlg.DoModal();
}

int RunSetTrackDriver(CVantorelApp& app) {
    if (app.IsPlaying() || !CanShow()) return qk::IDCANCEL;
    qk::ResourceScope scope(kVantorelResources);
    CRoutingDialogPresenter presenter(app.PortCount(), app.TrackMap());
    CSetTrackDriverDlg dlg(Parent(), presenter, RoutingPortNames(app));
    const int result = dlg.DoModal();
    if (result == qk::IDOK) app.SetTrackMap(presenter.Result());
    return result;
}

int RunSetBeatTicks(CVantorelApp& app) {
    // Unlike the other dialogs, this one may open while playing.
    if (!CanShow()) return qk::IDCANCEL;
    qk::ResourceScope scope(kVantorelResources);
    CMetronomeDialogPresenter presenter(app.BeatVelocity(0), app.BeatVelocity(1));
    CSetBeatTicksDlg dlg(Parent(), presenter);
    const int result = dlg.DoModal();
    if (result == qk::IDOK) app.SetBeatVelocities(presenter.Velocity(0), presenter.Velocity(1));
    return result;
}
