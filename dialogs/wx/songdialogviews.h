// The dialogs of the library on screen: each is built from its layout in the
// library's resources (the Run functions make them current), shows its
// presenter (core/songdialogs.h, core/patchdialogs.h) and forwards the input
// to it. A refused OK shows the presenter's message and keeps the dialog open.
#pragma once

#include <functional>
#include <memory>
#include <string>

#include "dialogs/core/patchdialogs.h"
#include "dialogs/core/songdialogs.h"
#include "platform/ui/qkdialog.h"

class wxChoice;
class wxListCtrl;
class wxListEvent;
class wxTextCtrl;
class wxTimer;
class wxTimerEvent;

namespace drennic {

// Where refusals and errors are shown: a message box unless a test put
// another sink in place (it gets the dialog, or null, and the text).
using MessageSink = std::function<void(wxWindow* parent, const std::string& text, bool error)>;
MessageSink SetMessageSink(MessageSink sink);
void ShowMessage(wxWindow* parent, const qk::Message& message, bool error);

// The common part: OK asks Accept(); a refusal is shown and the dialog stays.
class CDrennicDlg : public qk::QkDialog {
public:
    CDrennicDlg(wxWindow* parent, int dialogId);

    std::string Text(int controlId) const;
    void SetText(int controlId, const std::string& text);
    bool Checked(int controlId) const;
    void SetChecked(int controlId, bool on);
    int Selection(int controlId) const;
    // The refusal of the last OK (none after a successful one).
    const std::optional<Refusal>& LastRefusal() const { return lastRefusal_; }

protected:
    virtual std::optional<Refusal> Accept() = 0;

private:
    void OnOk(wxCommandEvent&);
    std::optional<Refusal> lastRefusal_;
};

class CTotalMeasuresDlg : public CDrennicDlg {
public:
    CTotalMeasuresDlg(wxWindow* parent, CTotalMeasuresPresenter& presenter);

private:
    std::optional<Refusal> Accept() override;
    CTotalMeasuresPresenter& presenter_;
};

class CTempoDlg : public CDrennicDlg {
public:
    CTempoDlg(wxWindow* parent, CTempoPresenter& presenter);

private:
    std::optional<Refusal> Accept() override;
    CTempoPresenter& presenter_;
};

class CKeyTimeDlg : public CDrennicDlg {
public:
    CKeyTimeDlg(wxWindow* parent, CKeyTimePresenter& presenter);
    // Fills the fields for the measure of the measure field.
    void ShowMeasure(int measure);

private:
    void Fill(const CKeyTimePresenter::Fields& f);
    std::optional<Refusal> Accept() override;
    CKeyTimePresenter& presenter_;
};

class CGotoDlg : public CDrennicDlg {
public:
    CGotoDlg(wxWindow* parent, const CGotoPresenter& presenter);
    // The measure chosen (from 0), after OK.
    int Chosen() const { return chosen_; }

private:
    std::optional<Refusal> Accept() override;
    const CGotoPresenter& presenter_;
    int chosen_ = 0;
};

class CInsertDeleteDlg : public CDrennicDlg {
public:
    CInsertDeleteDlg(wxWindow* parent, CInsertDeletePresenter& presenter);

private:
    void EnableTrack();
    std::optional<Refusal> Accept() override;
    CInsertDeletePresenter& presenter_;
};

class CMeasureEndDlg : public CDrennicDlg {
public:
    CMeasureEndDlg(wxWindow* parent, CMeasureEndPresenter& presenter);

private:
    void ShowChecks(int measure);
    std::optional<Refusal> Accept() override;
    CMeasureEndPresenter& presenter_;
};

class CMeasureRepeatDlg : public CDrennicDlg {
public:
    CMeasureRepeatDlg(wxWindow* parent, CMeasureRepeatPresenter& presenter);

private:
    std::optional<Refusal> Accept() override;
    CMeasureRepeatPresenter& presenter_;
};

class CNoteInfoDlg : public CDrennicDlg {
public:
    CNoteInfoDlg(wxWindow* parent, CNoteInfoPresenter& presenter);
    // The pitch the radios show.
    CNoteInfoPresenter::Choice Choice() const;
    void SetChoice(const CNoteInfoPresenter::Choice& choice);

private:
    void OnPaintPicture(wxPaintEvent&);
    std::optional<Refusal> Accept() override;
    CNoteInfoPresenter& presenter_;
    wxWindow* picture_ = nullptr;
};

class CMidiImportDlg : public CDrennicDlg {
public:
    CMidiImportDlg(wxWindow* parent, CMidiImportPresenter& presenter);

private:
    std::optional<Refusal> Accept() override;
    CMidiImportPresenter& presenter_;
};

class CPatchDlg : public CDrennicDlg {
public:
    CPatchDlg(wxWindow* parent, CPatchPresenter& presenter);
    ~CPatchDlg() override;
    // The list shows the presenter's group and row.
    void ShowGroup();
    // A click on a row (as the mouse does it): preview until the button is
    // released or the preview time is up.
    void ClickRow(int row);

private:
    void OnMouseUp(wxMouseEvent&);
    std::optional<Refusal> Accept() override;
    CPatchPresenter& presenter_;
    wxListCtrl* list_ = nullptr;
    std::unique_ptr<wxTimer> previewTimer_;
};

class CPatchNamesDlg : public CDrennicDlg {
public:
    CPatchNamesDlg(wxWindow* parent, const CPatchNamesPresenter& presenter);
    void ShowGroup(int group);
    // Opens the editor over a cell (columns 1 and 2), or stores and closes
    // the one that is open.
    void ClickCell(long row, int column);
    wxTextCtrl* Editor() const { return editor_; }

private:
    void OnListClick(wxMouseEvent&);
    std::optional<Refusal> Accept() override { return std::nullopt; }
    const CPatchNamesPresenter& presenter_;
    wxListCtrl* list_ = nullptr;
    wxTextCtrl* editor_ = nullptr;
    long editRow_ = -1;
    int editColumn_ = -1;
};

// ---------------------------------------------------------------------------
// The dialogs as the exports run them: each switches to the library's
// resources, shows its dialog modally and returns qk::IDOK or qk::IDCANCEL
// (IDCANCEL without a running wx application).
wxWindow* DialogParent();
int RunTotalMeasures(CMidiFile& song);
int RunTempo(CMidiFile& song, int32_t positionTick);
int RunKeyTime(CMidiFile& song, int32_t positionTick);
int RunNoteInfo(CMidiFile& song, CNoteData& note, int track);
// The file dialog, then the import of the chosen file.
int RunMidiImport(CMidiFile& song);
int RunMidiImportFile(CMidiFile& song, const std::string& path);
int RunMeasureEnd(CMidiFile& song, int measure);
int RunMeasureRepeat(CMidiFile& song, int measure);
// `chosen` gets the measure (from 0) on OK.
int RunGoto(CMidiFile& song, int currentMeasure, int& chosen);
int RunInsertDelete(CMidiFile& song, CInsertDeletePresenter::Mode mode, int currentMeasure, int track);
int RunPatch(const PatchTable& table, IMidiOut& out, int track, uint8_t* program, uint8_t* bank1, uint8_t* bank2);
int RunPatchNames(const PatchTable& table);

}  // namespace drennic
