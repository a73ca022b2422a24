/*
 * Runs a modal dialog for choosing grace notes. Rows of radio buttons and a "none" toggle each
 * change a GraceDialogModel, and after every change Sync copies the model's state back into all
 * the controls and repaints a preview that the model draws. Sync picks each row's button by using
 * a model value as the index, so each value must stay within its row's size. RunGraceNotesDialog
 * returns the model's record only when the dialog ends with OK.
 */
#include "notation-view/wx/gracedlg.h"

#include <vector>

#include <wx/button.h>
#include <wx/dcbuffer.h>
#include <wx/dialog.h>
#include <wx/panel.h>
#include <wx/radiobut.h>
#include <wx/sizer.h>
#include <wx/stattext.h>
#include <wx/tglbtn.h>

#include "notation-view/core/gracedialog.h"
#include "notation-view/wx/gallidorids.h"
#include "platform/canvas/wx/wxcanvas.h"
#include "platform/ui/resources.h"
#include "platform/ui/uitext.h"

namespace {

// Dialog texts (strings of the module).
constexpr int kTitle = 129;
constexpr int kNoteTexts = 1000;  // 1000, 1001, 1006: first, second, third note
constexpr int kBefore = 1002, kAfter = 1003, kSixteenths = 1004, kThirtySeconds = 1005, kNone = 1029;
constexpr int kAccidentalTexts = 1180;  // 1180..1184
constexpr int kOctaveTexts = 1185;      // 1185..1191

constexpr qk::UiTexts Text{gallidor::kModule};

class CGraceNotesDlg : public wxDialog {
public:
    explicit CGraceNotesDlg(wxWindow* parent) : wxDialog(parent, wxID_ANY, Text(kTitle)) {
        auto* top = new wxBoxSizer(wxVERTICAL);
        // Builds one horizontal row of radio buttons, where the first button starts a new group so
        // the row is exclusive on its own. Each button passes its index to onPick and then calls
        // Sync. The buttons come back in label order so that Sync can pick one by index.
        auto row = [&](const std::vector<wxString>& labels, auto onPick) {
            auto* sizer = new wxBoxSizer(wxHORIZONTAL);
            std::vector<wxRadioButton*> radios;
            for (std::size_t i = 0; i < labels.size(); ++i) {
                auto* r = new wxRadioButton(this, wxID_ANY, labels[i], wxDefaultPosition, wxDefaultSize,
                                            i == 0 ? wxRB_GROUP : 0);
                r->Bind(wxEVT_RADIOBUTTON, [this, i, onPick](wxCommandEvent&) {
                    onPick(static_cast<int>(i));
                    Sync();
                });
                sizer->Add(r, 0, wxALL, 3);
                radios.push_back(r);
            }
            top->Add(sizer, 0, wxLEFT | wxRIGHT, 6);
            return radios;
        };
        notes_ = row({Text(kNoteTexts), Text(kNoteTexts + 1), Text(kNoteTexts + 6)},
                     [this](int n) { model_.SelectNote(n); });
        none_ = new wxToggleButton(this, wxID_ANY, Text(kNone));
        none_->Bind(wxEVT_TOGGLEBUTTON, [this](wxCommandEvent&) {
            model_.SetNone(none_->GetValue());
            Sync();
        });
        // The toggle sits at the end of the note row, added through the sizer that holds the last
        // note radio.
        notes_.back()->GetContainingSizer()->Add(none_, 0, wxALL, 3);
        placeRadios_ = row({Text(kBefore), Text(kAfter)}, [this](int i) { model_.SetAfter(i == 1); });
        // Index 0 sets 2 beams (sixteenths) and index 1 sets 3 (thirty-seconds); Sync maps beams
        // == 3 back to index 1.
        beamRadios_ = row({Text(kSixteenths), Text(kThirtySeconds)}, [this](int i) { model_.SetBeams(i + 2); });
        steps_ = row({"1", "2", "3", "4", "5", "6", "7"}, [this](int i) { model_.SetStep(i); });
        std::vector<wxString> accidentals, octaves;
        for (int i = 0; i < 5; ++i) accidentals.push_back(Text(kAccidentalTexts + i));
        for (int i = 0; i < 7; ++i) octaves.push_back(Text(kOctaveTexts + i));
        // The five buttons map to -2..2, so the third button (i = 2) sets 0; Sync adds 2 to get
        // the index back.
        accidentals_ = row(accidentals, [this](int i) { model_.SetAccidental(i - 2); });
        // The seven buttons map to octaves 1..7; Sync subtracts 1 to get the index back.
        octaves_ = row(octaves, [this](int i) { model_.SetOctave(i + 1); });
        preview_ = new wxPanel(this, wxID_ANY, wxDefaultPosition, wxSize(260, 90));
        preview_->SetBackgroundStyle(wxBG_STYLE_PAINT);
        preview_->Bind(wxEVT_PAINT, [this](wxPaintEvent&) {
            wxAutoBufferedPaintDC dc(preview_);
            const wxSize s = preview_->GetClientSize();
            // The preview is drawn only when a canvas can be made for the buffered DC.
            if (auto canvas = qk::CanvasForDC(dc)) model_.PaintPreview(*canvas, {0, 0, s.x, s.y});
        });
        top->Add(preview_, 1, wxEXPAND | wxALL, 6);
        top->Add(CreateStdDialogButtonSizer(wxOK | wxCANCEL), 0, wxEXPAND | wxALL, 6);
        SetSizerAndFit(top);
        // This first Sync makes the controls and the toggle's enabled state match the model's
        // starting values before the dialog is shown.
        Sync();
    }
    const CGraceRecord& Record() const { return model_.GetRecord(); }

private:
    // The controls show the model (the selected note's values, the count).
    void Sync() {
        // Each row's button is chosen by a model value used as the index, so a value outside the
        // row's range would read past its vector.
        notes_[model_.GetSelectedNote()]->SetValue(true);
        placeRadios_[model_.IsAfter() ? 1 : 0]->SetValue(true);
        beamRadios_[model_.GetRecord().beams == 3 ? 1 : 0]->SetValue(true);
        steps_[model_.GetStep()]->SetValue(true);
        accidentals_[model_.GetAccidental() + 2]->SetValue(true);
        octaves_[model_.GetOctave() - 1]->SetValue(true);
        none_->Enable(model_.IsNoneEnabled());
        none_->SetValue(model_.IsNoneChecked());
        preview_->Refresh(false);
    }

    qk::gallidor::GraceDialogModel model_;
    std::vector<wxRadioButton*> notes_, placeRadios_, beamRadios_, steps_, accidentals_, octaves_;
    wxToggleButton* none_ = nullptr;
    wxPanel* preview_ = nullptr;
};

}  // namespace

std::optional<CGraceRecord> RunGraceNotesDialog(wxWindow* parent) {
    CGraceNotesDlg dlg(parent);
    // Cancel or closing the dialog gives nullopt; on OK the record is copied out before the dialog
    // is destroyed.
    if (dlg.ShowModal() != wxID_OK) return std::nullopt;
    return dlg.Record();
}
