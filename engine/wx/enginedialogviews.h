// The engine's dialogs on screen: each is built from its layout in the
// engine's resources (the caller makes them current with a ResourceScope),
// shows its presenter (engine/core/enginedialogs.h) and forwards the input to it.
//
// The Run* functions are what the exports call: they refuse while playing
// where the dialog must not run, switch to the engine's resources, show the
// dialog modally and hand the result to the application object.
#pragma once

#include "engine/core/enginedialogs.h"
#include "platform/ui/qkdialog.h"

class CVantorelApp;
class wxListBox;
class wxListCtrl;
class wxListEvent;
class wxTextCtrl;

// Control ids of the layouts.
namespace engine_controls {
// 937
inline constexpr int kOutputList = 1001;
inline constexpr int kInputList = 1002;
inline constexpr int kCloseCheck = 1003;
// 938
inline constexpr int kStylePath = 1001;
inline constexpr int kStyleBrowse = 1002;
// 939
inline constexpr int kMessageList = 1001;
inline constexpr int kLoad = 1002;
inline constexpr int kSave = 1003;
inline constexpr int kEdit = 1004;
inline constexpr int kDelete = 1005;
inline constexpr int kSend = 1006;
inline constexpr int kSendAll = 1007;
inline constexpr int kExit = 1008;
// 940
inline constexpr int kMessageName = 1001;
inline constexpr int kMessageData = 1002;
inline constexpr int kMessageAuto = 1003;
// 942: one list per row of CRoutingDialogPresenter, from this id on
inline constexpr int kFirstRouting = 1001;
// 943
inline constexpr int kMainSlider = 1001;
inline constexpr int kBeatSlider = 1002;
}  // namespace engine_controls

class CSetMidiDriverDlg : public qk::QkDialog {
public:
    CSetMidiDriverDlg(wxWindow* parent, CDeviceDialogPresenter& presenter);
    // What the controls say (for OK).
    CDeviceDialogPresenter::Result Choice() const;

private:
    CDeviceDialogPresenter& presenter_;
};

class CSetStyleFileDlg : public qk::QkDialog {
public:
    CSetStyleFileDlg(wxWindow* parent, CStyleFileDialogPresenter& presenter);

private:
    void OnBrowse(wxCommandEvent&);
    void OnOk(wxCommandEvent&);
    CStyleFileDialogPresenter& presenter_;
};

class CSystemMsgDlg : public qk::QkDialog {
public:
    CSystemMsgDlg(wxWindow* parent, CSystemMsgDialogPresenter& presenter);
    int SelectedSlot() const;
    void SelectSlot(int slot);
    // The list shows the table again.
    void Refresh(int slot = -1);

private:
    void OnLoad(wxCommandEvent&);
    void OnSave(wxCommandEvent&);
    void OnEdit(wxCommandEvent&);
    void OnDelete(wxCommandEvent&);
    void OnExit(wxCommandEvent&);
    void OnContextMenu(wxListEvent&);
    void ShowError(const qk::Message& message);
    CSystemMsgDialogPresenter& presenter_;
    wxListCtrl* list_;
};

class CEditSystemMsgDlg : public qk::QkDialog {
public:
    CEditSystemMsgDlg(wxWindow* parent, CSystemMsgEditPresenter& presenter);

private:
    void OnOk(wxCommandEvent&);
    CSystemMsgEditPresenter& presenter_;
};

class CSetTrackDriverDlg : public qk::QkDialog {
public:
    // `portNames`: one entry per output port, as the lists show them.
    CSetTrackDriverDlg(wxWindow* parent, CRoutingDialogPresenter& presenter, const std::vector<std::string>& portNames);

private:
    CRoutingDialogPresenter& presenter_;
};

class CSetBeatTicksDlg : public qk::QkDialog {
public:
    CSetBeatTicksDlg(wxWindow* parent, CMetronomeDialogPresenter& presenter);

private:
    CMetronomeDialogPresenter& presenter_;
};

// The output devices as the dialogs list them: the built-in synthesizer by
// its name in the interface language.
std::vector<std::string> ShownOutputNames(const CVantorelApp& app);
// The names the routing lists give the ports: "1: <device name>".
std::vector<std::string> RoutingPortNames(const CVantorelApp& app);

// The dialogs as the exports run them. Each returns the dialog's result
// (qk::IDOK or qk::IDCANCEL), or qk::IDCANCEL when it was refused (while
// playing, or without a running wx application).
int RunSetMidiDriver(CVantorelApp& app);
int RunSetStyleFile(CVantorelApp& app);
int RunSystemMessages(CVantorelApp& app, CSystemMsgData& table);
int RunSetTrackDriver(CVantorelApp& app);
int RunSetBeatTicks(CVantorelApp& app);
