/*
 * Song-editing dialogs shown on wx over their presenters: each dialog class fills its controls
 * from a presenter and, when OK is pressed, hands the control texts back to it. CDrennicDlg reads
 * and writes controls by id according to their wx type, and its OnOk asks the subclass's Accept
 * for a refusal, so a dialog closes with OK only when the presenter accepts. The Run functions
 * each build a presenter, check that a wx application exists, open the library's resource scope
 * and show the dialog modally. Messages go through one replaceable sink, which falls back to a wx
 * message box when none is set.
 */
#include "dialogs/wx/songdialogviews.h"

#include "dialogs/core/drennicstrings.h"
#include "dialogs/wx/drennicapp.h"
#include "model/midifile.h"
#include "platform/ui/resources.h"
#include "platform/ui/uitext.h"

#include <wx/app.h>
#include <wx/checkbox.h>
#include <wx/choice.h>
#include <wx/dcclient.h>
#include <wx/dcmemory.h>
#include <wx/filedlg.h>
#include <wx/imaglist.h>
#include <wx/listctrl.h>
#include <wx/msgdlg.h>
#include <wx/radiobut.h>
#include <wx/settings.h>
#include <wx/spinctrl.h>
#include <wx/stattext.h>
#include <wx/textctrl.h>
#include <wx/timer.h>

#include <algorithm>

namespace drennic {

namespace {

using qk::Wx;
std::string Utf8(const wxString& s) { return s.utf8_string(); }

// A function-local static, so the sink exists before its first use; it stays empty until
// SetMessageSink stores one.
MessageSink& Sink() {
    static MessageSink sink;
    return sink;
}

// Constructors call this before touching a control, because Text, SetText and the other helpers
// silently do nothing for a missing control; the ResourceError thrown here leaves the constructor,
// so the dialog is never shown.
template <class T>
T* Need(const qk::QkDialog& dlg, int id) {
    T* c = dlg.Get<T>(id);
    if (!c) throw qk::ResourceError("dialog " + std::to_string(dlg.DialogId()) + " lacks control " + std::to_string(id));
    return c;
}

// Without a wx application object no dialog can be made, so every Run function returns IDCANCEL at
// once in that case.
bool CanShow() { return wxTheApp != nullptr; }

}  // namespace

// Returns the sink that was set before, so a caller can put it back afterwards; passing an empty
// function restores the message box.
MessageSink SetMessageSink(MessageSink sink) { return std::exchange(Sink(), std::move(sink)); }

// A set sink receives the formatted text and the error flag and replaces the message box entirely.
void ShowMessage(wxWindow* parent, const qk::Message& message, bool error) {
    const std::string text = qk::MessageText(message);
    if (Sink()) {
        Sink()(parent, text, error);
        return;
    }
    // The caption is the application's display name, or empty without an application; the error
    // flag picks the error icon, otherwise the exclamation icon.
    wxMessageBox(Wx(text), wxTheApp ? wxTheApp->GetAppDisplayName() : wxString(),
                 wxOK | (error ? wxICON_ERROR : wxICON_EXCLAMATION), parent);
}

wxWindow* DialogParent() { return wxTheApp ? wxTheApp->GetTopWindow() : nullptr; }

// ---- the common part ------------------------------------------------------------

CDrennicDlg::CDrennicDlg(wxWindow* parent, int dialogId) : QkDialog(parent, dialogId) {
    // Every subclass's OK button runs OnOk, which ends the dialog itself only when Accept returns
    // no refusal.
    Bind(wxEVT_BUTTON, &CDrennicDlg::OnOk, this, wxID_OK);
}

// Spin controls give their value as decimal text, static labels their label; any other control
// type, or a missing control, gives an empty string.
std::string CDrennicDlg::Text(int controlId) const {
    wxWindow* c = Control(controlId);
    if (auto* t = dynamic_cast<wxTextCtrl*>(c)) return Utf8(t->GetValue());
    if (auto* s = dynamic_cast<wxSpinCtrl*>(c)) return std::to_string(s->GetValue());
    if (auto* l = dynamic_cast<wxStaticText*>(c)) return Utf8(l->GetLabel());
    return {};
}

void CDrennicDlg::SetText(int controlId, const std::string& text) {
    wxWindow* c = Control(controlId);
    if (auto* t = dynamic_cast<wxTextCtrl*>(c)) {
        // ChangeValue sends no wxEVT_TEXT, so filling a measure field here does not run the text
        // handlers bound in CKeyTimeDlg and CMeasureEndDlg; those constructors refresh the
        // dependent fields themselves.
        t->ChangeValue(Wx(text));
    } else if (auto* s = dynamic_cast<wxSpinCtrl*>(c)) {
        // atoi reads only the leading digits, so "12abc" sets 12 and text with no number sets 0.
        s->SetValue(std::atoi(text.c_str()));
    } else if (auto* l = dynamic_cast<wxStaticText*>(c)) {
        l->SetLabel(Wx(text));
    }
}

// Only check boxes and radio buttons can be checked; any other control reads as false.
bool CDrennicDlg::Checked(int controlId) const {
    wxWindow* c = Control(controlId);
    if (auto* b = dynamic_cast<wxCheckBox*>(c)) return b->GetValue();
    if (auto* r = dynamic_cast<wxRadioButton*>(c)) return r->GetValue();
    return false;
}

void CDrennicDlg::SetChecked(int controlId, bool on) {
    wxWindow* c = Control(controlId);
    if (auto* b = dynamic_cast<wxCheckBox*>(c)) b->SetValue(on);
    if (auto* r = dynamic_cast<wxRadioButton*>(c)) r->SetValue(on);
}

// -1 when the control is not a choice or, as wxNOT_FOUND, when nothing is selected.
int CDrennicDlg::Selection(int controlId) const {
    auto* c = dynamic_cast<wxChoice*>(Control(controlId));
    return c ? c->GetSelection() : -1;
}

void CDrennicDlg::OnOk(wxCommandEvent&) {
    // The refusal is kept in lastRefusal_ after the handler returns; an empty optional means the
    // presenter accepted the input.
    lastRefusal_ = Accept();
    if (!lastRefusal_) {
        EndModal(wxID_OK);
        return;
    }
    // A refusal may come without a message; it is shown as a warning, not an error, and the dialog
    // stays open.
    if (lastRefusal_->message) ShowMessage(this, lastRefusal_->message, false);
    // Focus goes to the control the refusal names, and a text field's contents are selected so
    // that typing replaces them.
    if (wxWindow* c = Control(lastRefusal_->control)) {
        c->SetFocus();
        if (auto* t = dynamic_cast<wxTextCtrl*>(c)) t->SelectAll();
    }
}

// ---- 538 ------------------------------------------------------------------------

CTotalMeasuresDlg::CTotalMeasuresDlg(wxWindow* parent, CTotalMeasuresPresenter& presenter)
    : CDrennicDlg(parent, IDD_TOTAL_MEASURES), presenter_(presenter) {
    Need<wxTextCtrl>(*this, CTotalMeasuresPresenter::kCount);
    SetText(CTotalMeasuresPresenter::kCount, presenter_.CountText());
}

// The count text is passed unparsed; the presenter decides whether it is acceptable.
std::optional<Refusal> CTotalMeasuresDlg::Accept() { return presenter_.Ok(Text(CTotalMeasuresPresenter::kCount)); }

// ---- 602 ------------------------------------------------------------------------

CTempoDlg::CTempoDlg(wxWindow* parent, CTempoPresenter& presenter)
    : CDrennicDlg(parent, IDD_SET_TEMPO), presenter_(presenter) {
    using P = CTempoPresenter;
    // All four fields are checked first because SetText would silently skip a missing one.
    for (int id : {P::kTempo, P::kMeasure, P::kBeat, P::kTick}) Need<wxTextCtrl>(*this, id);
    SetText(P::kTempo, std::to_string(presenter_.Tempo()));
    SetText(P::kMeasure, std::to_string(presenter_.Measure()));
    SetText(P::kBeat, std::to_string(presenter_.Beat()));
    SetText(P::kTick, std::to_string(presenter_.Tick()));
}

std::optional<Refusal> CTempoDlg::Accept() {
    using P = CTempoPresenter;
    return presenter_.Ok({Text(P::kTempo), Text(P::kMeasure), Text(P::kBeat), Text(P::kTick)});
}

// ---- 570 ------------------------------------------------------------------------

CKeyTimeDlg::CKeyTimeDlg(wxWindow* parent, CKeyTimePresenter& presenter)
    : CDrennicDlg(parent, IDD_KEY_TIME), presenter_(presenter) {
    using P = CKeyTimePresenter;
    for (int id : {P::kMeasure, P::kBeats, P::kActBeats}) Need<wxTextCtrl>(*this, id);
    Need<wxChoice>(*this, P::kUnit);
    Need<wxChoice>(*this, P::kKey);
    Need<wxCheckBox>(*this, P::kFree);
    // Filling before the text handler is bound matters little, since SetText sends no text event
    // either way.
    Fill(presenter_.Initial());
    // Another measure: the fields of that measure.
    Need<wxTextCtrl>(*this, P::kMeasure)->Bind(wxEVT_TEXT, [this](wxCommandEvent&) {
        long measure = 0;
        // Only a whole number from 1 to kMaxMeasure loads that measure's fields; empty or partial
        // input leaves the other fields as they are.
        if (ParseWhole(Text(CKeyTimePresenter::kMeasure), 1, kMaxMeasure, measure)) ShowMeasure(static_cast<int>(measure));
    });
}

void CKeyTimeDlg::ShowMeasure(int measure) {
    CKeyTimePresenter::Fields f = presenter_.FieldsFor(measure);
    Fill(f);
}

void CKeyTimeDlg::Fill(const CKeyTimePresenter::Fields& f) {
    using P = CKeyTimePresenter;
    // The measure field is rewritten only when its text differs, so text the user is typing that
    // already matches is not replaced under the caret.
    if (Text(P::kMeasure) != std::to_string(f.measure)) SetText(P::kMeasure, std::to_string(f.measure));
    SetText(P::kBeats, std::to_string(f.beats));
    SetText(P::kActBeats, std::to_string(f.actBeats));
    // The choices were checked with Need in the constructor, so Get cannot return null here.
    Get<wxChoice>(P::kUnit)->SetSelection(f.unitIndex);
    Get<wxChoice>(P::kKey)->SetSelection(f.keyIndex);
    SetChecked(P::kFree, f.free);
    // The presenter decides whether the actual-beats field may be edited for this measure.
    Control(P::kActBeats)->Enable(f.actBeatsEnabled);
}

std::optional<Refusal> CKeyTimeDlg::Accept() {
    using P = CKeyTimePresenter;
    // The initialisers follow the field order of the presenter's Texts record; reordering either
    // one silently mixes up the values.
    P::Texts t{Text(P::kMeasure), Text(P::kBeats), Text(P::kActBeats), Selection(P::kUnit), Selection(P::kKey),
               Checked(P::kFree)};
    return presenter_.Ok(t);
}

// ---- 682 ------------------------------------------------------------------------

CGotoDlg::CGotoDlg(wxWindow* parent, const CGotoPresenter& presenter)
    : CDrennicDlg(parent, IDD_GOTO), presenter_(presenter) {
    Need<wxTextCtrl>(*this, CGotoPresenter::kMeasure);
    SetText(CGotoPresenter::kMeasure, presenter_.MeasureText());
}

std::optional<Refusal> CGotoDlg::Accept() {
    Refusal refusal;
    // The presenter returns no measure and fills `refusal` when the text is not acceptable.
    const std::optional<int> measure = presenter_.Ok(Text(CGotoPresenter::kMeasure), refusal);
    if (!measure) return refusal;
    // Kept so that RunGoto can read the chosen measure after DoModal returns.
    chosen_ = *measure;
    return std::nullopt;
}

// ---- 684 ------------------------------------------------------------------------

CInsertDeleteDlg::CInsertDeleteDlg(wxWindow* parent, CInsertDeletePresenter& presenter)
    : CDrennicDlg(parent, IDD_INSERT_DELETE), presenter_(presenter) {
    using P = CInsertDeletePresenter;
    // The same layout serves both modes; only the title string differs.
    SetTitle(Wx(qk::LoadString(presenter_.GetMode() == P::Mode::kInsert ? IDS_INSERT_MEASURES : IDS_DELETE_MEASURES)));
    // The ranges are set before the values, because a spin control keeps its value inside its
    // current range and wx's default range of 0 to 100 would clip a larger measure number.
    for (int id : {P::kStart, P::kCount}) Need<wxSpinCtrl>(*this, id)->SetRange(1, presenter_.MaxMeasure());
    Need<wxSpinCtrl>(*this, P::kTrack)->SetRange(1, 2);
    const P::Fields& f = presenter_.Initial();
    SetText(P::kStart, std::to_string(f.start));
    SetText(P::kCount, std::to_string(f.count));
    SetText(P::kTrack, std::to_string(f.track));
    SetChecked(P::kAllTracks, f.allTracks);
    SetChecked(P::kAccompaniment, f.accompaniment);
    SetChecked(P::kNotes, f.notes);
    SetChecked(P::kEvents, f.events);
    SetChecked(P::kSymbols, f.symbols);
    // SetChecked sends no checkbox event, so the track spin is enabled or disabled once directly
    // after the initial values are set.
    Need<wxCheckBox>(*this, P::kAllTracks)->Bind(wxEVT_CHECKBOX, [this](wxCommandEvent&) { EnableTrack(); });
    EnableTrack();
}

void CInsertDeleteDlg::EnableTrack() {
    // The track number counts only when the change is not for all tracks.
    Control(CInsertDeletePresenter::kTrack)->Enable(!Checked(CInsertDeletePresenter::kAllTracks));
}

std::optional<Refusal> CInsertDeleteDlg::Accept() {
    using P = CInsertDeletePresenter;
    P::Texts t{Text(P::kStart),          Text(P::kCount),   Text(P::kTrack),    Checked(P::kAllTracks),
               Checked(P::kAccompaniment), Checked(P::kNotes), Checked(P::kEvents), Checked(P::kSymbols)};
    return presenter_.Ok(t);
}

// ---- 601 ------------------------------------------------------------------------

CMeasureEndDlg::CMeasureEndDlg(wxWindow* parent, CMeasureEndPresenter& presenter)
    : CDrennicDlg(parent, IDD_MEASURE_END), presenter_(presenter) {
    using P = CMeasureEndPresenter;
    // The check boxes have consecutive ids starting at kFirstCheck.
    for (int i = 0; i < P::kChecks; ++i) Need<wxCheckBox>(*this, P::kFirstCheck + i);
    // Bound before the measure is filled; SetText sends no text event, so ShowChecks is called
    // directly afterwards.
    Need<wxTextCtrl>(*this, P::kMeasure)->Bind(wxEVT_TEXT, [this](wxCommandEvent&) {
        long measure = 0;
        if (ParseWhole(Text(CMeasureEndPresenter::kMeasure), 1, CMeasureEndPresenter::kMaxMeasureNumber, measure))
            ShowChecks(static_cast<int>(measure));
    });
    // The presenter's starting measure is shown, and its checks are loaded by the call that
    // follows.
    SetText(P::kMeasure, std::to_string(presenter_.Measure()));
    ShowChecks(presenter_.Measure());
}

void CMeasureEndDlg::ShowChecks(int measure) {
    const auto checks = presenter_.ChecksFor(measure);
    for (int i = 0; i < CMeasureEndPresenter::kChecks; ++i)
        SetChecked(CMeasureEndPresenter::kFirstCheck + i, checks[static_cast<std::size_t>(i)]);
}

std::optional<Refusal> CMeasureEndDlg::Accept() {
    // Collects the state of each box in id order, index 0 being kFirstCheck.
    std::array<bool, CMeasureEndPresenter::kChecks> checks{};
    for (int i = 0; i < CMeasureEndPresenter::kChecks; ++i)
        checks[static_cast<std::size_t>(i)] = Checked(CMeasureEndPresenter::kFirstCheck + i);
    return presenter_.Ok(Text(CMeasureEndPresenter::kMeasure), checks);
}

// ---- 600 ------------------------------------------------------------------------

CMeasureRepeatDlg::CMeasureRepeatDlg(wxWindow* parent, CMeasureRepeatPresenter& presenter)
    : CDrennicDlg(parent, IDD_MEASURE_REPEAT), presenter_(presenter) {
    using P = CMeasureRepeatPresenter;
    for (int id : {P::kLeftSet, P::kLeftReset, P::kRightSet, P::kRightReset}) Need<wxRadioButton>(*this, id);
    SetText(P::kFrom, std::to_string(presenter_.Measure()));
    SetText(P::kTo, std::to_string(presenter_.Measure()));
    // Both radio groups start at their set option every time the dialog opens, whatever the
    // measure holds.
    SetChecked(P::kLeftSet, true);
    SetChecked(P::kRightSet, true);
}

std::optional<Refusal> CMeasureRepeatDlg::Accept() {
    using P = CMeasureRepeatPresenter;
    // The two range texts are passed unparsed, together with which option of each group is chosen.
    return presenter_.Ok(Text(P::kFrom), Text(P::kTo), Checked(P::kLeftSet), Checked(P::kRightSet));
}

// ---- 579 ------------------------------------------------------------------------

CNoteInfoDlg::CNoteInfoDlg(wxWindow* parent, CNoteInfoPresenter& presenter)
    : CDrennicDlg(parent, IDD_NOTE_INFO), presenter_(presenter) {
    using P = CNoteInfoPresenter;
    // Degrees and octave rows have seven consecutive ids each; the accidentals have five.
    for (int i = 0; i < 7; ++i) {
        Need<wxRadioButton>(*this, P::kFirstDegree + i);
        Need<wxRadioButton>(*this, P::kFirstOctave + i);
    }
    for (int i = 0; i < 5; ++i) Need<wxRadioButton>(*this, P::kFirstAccidental + i);
    picture_ = Need<wxWindow>(*this, P::kPicture);
    // With the paint background style wx does not erase the window, so OnPaintPicture clears it
    // itself.
    picture_->SetBackgroundStyle(wxBG_STYLE_PAINT);
    picture_->Bind(wxEVT_PAINT, &CNoteInfoDlg::OnPaintPicture, this);
    // Any radio button change repaints the picture; Skip lets the normal radio button handling go
    // on.
    Bind(wxEVT_RADIOBUTTON, [this](wxCommandEvent& e) {
        picture_->Refresh();
        e.Skip();
    });
    SetChoice(presenter_.InitialChoice());
    SetText(P::kMeasure, std::to_string(presenter_.Measure()));
    SetText(P::kBeat, std::to_string(presenter_.Beat()));
    SetText(P::kTick, std::to_string(presenter_.Tick()));
    SetText(P::kBeats, std::to_string(presenter_.Beats()));
    SetText(P::kTicks, std::to_string(presenter_.Ticks()));
    SetText(P::kVelocity, std::to_string(presenter_.Velocity()));
    // The division label is a formatted message built around the song's ticks per quarter note.
    SetText(P::kDivision, qk::MessageText(qk::Message(msg::kDivision, {std::to_string(presenter_.TicksPerQuarter())})));
    // A group note keeps its place.
    for (int id : {P::kMeasure, P::kBeat, P::kTick}) Control(id)->Enable(!presenter_.KeepsTick());
    // Fit resizes the dialog to its contents once all the labels hold their final texts.
    Layout();
    Fit();
}

// In each group the last checked button wins; a group with nothing checked keeps the default value
// of Choice.
CNoteInfoPresenter::Choice CNoteInfoDlg::Choice() const {
    using P = CNoteInfoPresenter;
    P::Choice c;
    for (int i = 0; i < 7; ++i) {
        if (Checked(P::kFirstDegree + i)) c.degree = i;
        if (Checked(P::kFirstOctave + i)) c.octaveRow = i;
    }
    for (int i = 0; i < 5; ++i)
        if (Checked(P::kFirstAccidental + i)) c.accidental = i;
    return c;
}

void CNoteInfoDlg::SetChoice(const CNoteInfoPresenter::Choice& c) {
    using P = CNoteInfoPresenter;
    SetChecked(P::kFirstDegree + c.degree, true);
    SetChecked(P::kFirstOctave + c.octaveRow, true);
    SetChecked(P::kFirstAccidental + c.accidental, true);
    // Repaints the picture, since setting a radio button from code sends no event to the handler
    // bound above.
    if (picture_) picture_->Refresh();
}

// For a 80 by 64 client area the digit is 24 pixels high, centred and then moved 8 pixels (a tenth
// of the width) to the right to leave room for the accidental sign on its left.
void CNoteInfoDlg::OnPaintPicture(wxPaintEvent&) {
    wxPaintDC dc(picture_);
    const wxSize size = picture_->GetClientSize();
    dc.SetBackground(wxBrush(wxSystemSettings::GetColour(wxSYS_COLOUR_BTNFACE)));
    dc.Clear();
    const CNoteInfoPresenter::Picture p = CNoteInfoPresenter::PictureOf(Choice());
    const wxColour ink = wxSystemSettings::GetColour(wxSYS_COLOUR_BTNTEXT);
    dc.SetTextForeground(ink);
    wxFont font = picture_->GetFont();
    font.SetPixelSize(wxSize(0, size.y * 3 / 8));
    font.MakeBold();
    dc.SetFont(font);
    const wxString digit = wxString::Format("%d", p.digit);
    const wxSize digitSize = dc.GetTextExtent(digit);
    const int x = (size.x - digitSize.x) / 2 + size.x / 10;
    const int y = (size.y - digitSize.y) / 2;
    dc.DrawText(digit, x, y);
    if (p.accidental != 0) {
        // Values 2, 1 and -1 give x, # and b; any other non-zero value gives bb.
        const wxString sign = p.accidental == 2    ? wxString("x")
                              : p.accidental == 1  ? wxString("#")
                              : p.accidental == -1 ? wxString("b")
                                                   : wxString("bb");
        wxFont small = font;
        // The sign is a quarter of the height (16 pixels in the example), drawn right-aligned one
        // pixel before the digit at the same top.
        small.SetPixelSize(wxSize(0, size.y / 4));
        dc.SetFont(small);
        const wxSize s = dc.GetTextExtent(sign);
        dc.DrawText(sign, x - s.x - 1, y);
    }
    dc.SetBrush(wxBrush(ink));
    dc.SetPen(wxPen(ink));
    // The dot radius is a 28th of the height but at least 2; for 64 pixels 64 / 28 gives 2, dots
    // sit 3r = 6 pixels apart, the first one r + 1 pixels outside the digit.
    const int r = std::max(2, size.y / 28);
    const int cx = x + digitSize.x / 2;
    for (int i = 0; i < p.dotsAbove; ++i) dc.DrawCircle(cx, y - r - 1 - i * (3 * r), r);
    for (int i = 0; i < p.dotsBelow; ++i) dc.DrawCircle(cx, y + digitSize.y + r + 1 + i * (3 * r), r);
}

std::optional<Refusal> CNoteInfoDlg::Accept() {
    using P = CNoteInfoPresenter;
    // The order follows the presenter's Texts record; the note choice comes first.
    P::Texts t{Choice(),         Text(P::kMeasure), Text(P::kBeat),    Text(P::kTick),
               Text(P::kBeats),  Text(P::kTicks),   Text(P::kVelocity)};
    return presenter_.Ok(t);
}

// ---- 587 ------------------------------------------------------------------------

CMidiImportDlg::CMidiImportDlg(wxWindow* parent, CMidiImportPresenter& presenter)
    : CDrennicDlg(parent, IDD_MIDI_IMPORT), presenter_(presenter) {
    using P = CMidiImportPresenter;
    // Both melody choices hold the same entries; the presenter builds them from the two loaded
    // strings.
    const auto entries = presenter_.Entries(qk::LoadString(IDS_NO_SELECT), qk::LoadString(IDS_TRACK_ENTRY));
    for (int id : {P::kMelody1, P::kMelody2}) {
        auto* c = Need<wxChoice>(*this, id);
        c->Clear();
        for (const std::string& e : entries) c->Append(Wx(e));
    }
    // The initial selections are indices into these entries.
    Get<wxChoice>(P::kMelody1)->SetSelection(presenter_.InitialMelody1());
    Get<wxChoice>(P::kMelody2)->SetSelection(presenter_.InitialMelody2());
}

std::optional<Refusal> CMidiImportDlg::Accept() {
    // A choice with nothing selected passes -1.
    return presenter_.Ok(Selection(CMidiImportPresenter::kMelody1), Selection(CMidiImportPresenter::kMelody2));
}

// ---- 567 ------------------------------------------------------------------------

namespace {

// The small picture in front of each patch: a note head with its stem on a
// transparent ground.
wxBitmap PatchIcon(const wxWindow& w) {
    // A 16 by 16 white ground; the mask made below turns every white pixel transparent, so the ink
    // must not be white.
    wxBitmap bitmap(16, 16);
    {
        wxMemoryDC dc(bitmap);
        dc.SetBackground(*wxWHITE_BRUSH);
        dc.Clear();
        const wxColour ink(32, 64, 160);
        dc.SetBrush(wxBrush(ink));
        dc.SetPen(wxPen(ink));
        dc.DrawEllipse(3, 10, 7, 5);
        dc.DrawLine(9, 12, 9, 2);
        dc.DrawLine(9, 2, 13, 5);
    }
    // The drawing block ends first so that the memory DC has released the bitmap before the mask
    // is made from it.
    bitmap.SetMask(new wxMask(bitmap, *wxWHITE));
    return bitmap;
}

// Longest time in milliseconds a patch preview sounds after a click.
constexpr int kPreviewMs = 400;

}  // namespace

// The image list is given to the list control with AssignImageList, so the list deletes it.
CPatchDlg::CPatchDlg(wxWindow* parent, CPatchPresenter& presenter)
    : CDrennicDlg(parent, IDD_PATCH), presenter_(presenter), previewTimer_(std::make_unique<wxTimer>()) {
    auto* groups = Need<wxChoice>(*this, CPatchPresenter::kGroups);
    list_ = Need<wxListCtrl>(*this, CPatchPresenter::kList);
    auto* images = new wxImageList(16, 16, true, 1);
    images->Add(PatchIcon(*this));
    list_->AssignImageList(images, wxIMAGE_LIST_SMALL);
    groups->Clear();
    for (const std::string& g : presenter_.GroupNames()) groups->Append(Wx(g));
    groups->Bind(wxEVT_CHOICE, [this](wxCommandEvent& e) {
        // The presenter changes the group and ShowGroup then rebuilds the list from it.
        presenter_.SelectGroup(e.GetSelection());
        ShowGroup();
    });
    // The column is as wide as the list (the layout's width), so that the
    // names are read in full.
    list_->Bind(wxEVT_LIST_ITEM_SELECTED, [this](wxListEvent& e) {
        // Selecting the presenter's current row, as ShowGroup does, is not treated as a click, so
        // it neither clicks the row again nor starts another preview.
        if (e.GetIndex() != presenter_.Row()) ClickRow(static_cast<int>(e.GetIndex()));
    });
    // The key sounds while the button is held, and at most a moment.
    for (wxWindow* child : list_->GetChildren()) child->Bind(wxEVT_LEFT_UP, &CPatchDlg::OnMouseUp, this);
    // The list and each of its child windows end the preview on mouse up, wherever the button is
    // released over the list.
    list_->Bind(wxEVT_LEFT_UP, &CPatchDlg::OnMouseUp, this);
    // The timer ends a preview that is still sounding after kPreviewMs.
    previewTimer_->Bind(wxEVT_TIMER, [this](wxTimerEvent&) { presenter_.EndPreview(); });
    Bind(wxEVT_CLOSE_WINDOW, [this](wxCloseEvent& e) {
        // Closing the window also silences the preview; Skip lets the close go on.
        presenter_.EndPreview();
        e.Skip();
    });
    ShowGroup();
}

CPatchDlg::~CPatchDlg() {
    // The timer is stopped so that it cannot fire into a dialog being destroyed.
    previewTimer_->Stop();
    presenter_.EndPreview();
}

void CPatchDlg::ShowGroup() {
    Get<wxChoice>(CPatchPresenter::kGroups)->SetSelection(presenter_.Group());
    list_->DeleteAllItems();
    const auto rows = presenter_.Rows();
    for (std::size_t i = 0; i < rows.size(); ++i) list_->InsertItem(static_cast<long>(i), Wx(rows[i]), 0);
    // A negative row means no patch of this group is current, and nothing is selected.
    if (presenter_.Row() >= 0) {
        list_->SetItemState(presenter_.Row(), wxLIST_STATE_SELECTED | wxLIST_STATE_FOCUSED,
                            wxLIST_STATE_SELECTED | wxLIST_STATE_FOCUSED);
        list_->EnsureVisible(presenter_.Row());
    }
}

void CPatchDlg::ClickRow(int row) {
    presenter_.ClickRow(row);
    // Started only when the click really sounded a note; starting it again restarts the 400 ms.
    if (presenter_.PreviewSounding()) previewTimer_->StartOnce(kPreviewMs);
}

void CPatchDlg::OnMouseUp(wxMouseEvent& e) {
    presenter_.EndPreview();
    e.Skip();
}

// Never refuses; RunPatch writes the choice back through the presenter after the dialog is gone.
std::optional<Refusal> CPatchDlg::Accept() {
    previewTimer_->Stop();
    presenter_.EndPreview();
    return std::nullopt;
}

// ---- 501 ------------------------------------------------------------------------

CPatchNamesDlg::CPatchNamesDlg(wxWindow* parent, const CPatchNamesPresenter& presenter)
    : CDrennicDlg(parent, IDD_PATCH_NAMES), presenter_(presenter) {
    // Editing happens in place: a hidden text control inside the list is moved over the clicked
    // cell.
    auto* groups = Need<wxChoice>(*this, CPatchNamesPresenter::kGroups);
    list_ = Need<wxListCtrl>(*this, CPatchNamesPresenter::kList);
    groups->Clear();
    for (const std::string& g : presenter_.GroupNames()) groups->Append(Wx(g));
    groups->Bind(wxEVT_CHOICE, [this](wxCommandEvent& e) { ShowGroup(e.GetSelection()); });
    // As a child of the list the editor shares the list's client coordinates, which GetSubItemRect
    // returns.
    editor_ = new wxTextCtrl(list_, wxID_ANY, wxEmptyString, wxDefaultPosition, wxDefaultSize, wxTE_PROCESS_ENTER);
    editor_->Hide();
    // Enter commits the edit, because ClickCell with the editor shown only writes it back.
    editor_->Bind(wxEVT_TEXT_ENTER, [this](wxCommandEvent&) { ClickCell(-1, -1); });
    for (wxWindow* child : list_->GetChildren())
        if (child != editor_) child->Bind(wxEVT_LEFT_DOWN, &CPatchNamesDlg::OnListClick, this);
    // Mouse downs on the list and on its child windows, except the editor, go to OnListClick.
    list_->Bind(wxEVT_LEFT_DOWN, &CPatchNamesDlg::OnListClick, this);
    // The first group is shown when there is one; otherwise the list stays empty.
    if (!presenter_.GroupNames().empty()) {
        groups->SetSelection(0);
        ShowGroup(0);
    }
}

void CPatchNamesDlg::ShowGroup(int group) {
    // Any open edit is committed before the rows it belongs to are replaced.
    ClickCell(-1, -1);
    list_->DeleteAllItems();
    const auto rows = presenter_.Rows(group);
    for (std::size_t i = 0; i < rows.size(); ++i) {
        const long item = list_->InsertItem(static_cast<long>(i), Wx(rows[i].name));
        list_->SetItem(item, 1, Wx(rows[i].index));
        list_->SetItem(item, 2, Wx(rows[i].bank));
    }
}

// With the editor shown, any call commits the edit and returns, so a click on another cell only
// closes the editor and a second click opens it there.
void CPatchNamesDlg::ClickCell(long row, int column) {
    if (editor_->IsShown()) {
        // The edit goes into the cell; the profile is not written.
        list_->SetItem(editRow_, editColumn_, editor_->GetValue());
        // The edited text stays in the list cell only.
        editor_->Hide();
        editRow_ = -1;
        editColumn_ = -1;
        return;
    }
    // Otherwise the editor opens only on an existing row and a column the presenter allows to be
    // edited.
    if (row < 0 || row >= list_->GetItemCount() || !CPatchNamesPresenter::IsEditableColumn(column)) return;
    wxRect cell;
    if (!list_->GetSubItemRect(row, column, cell)) return;
    editRow_ = row;
    editColumn_ = column;
    editor_->SetSize(cell);
    editor_->SetValue(list_->GetItemText(row, column));
    editor_->Show();
    editor_->SetFocus();
    editor_->SelectAll();
}

void CPatchNamesDlg::OnListClick(wxMouseEvent& e) {
    auto* from = dynamic_cast<wxWindow*>(e.GetEventObject());
    // A click on a child window is turned into the list's client coordinates via screen
    // coordinates.
    const wxPoint at = from ? list_->ScreenToClient(from->ClientToScreen(e.GetPosition())) : e.GetPosition();
    int flags = 0;
    const long row = list_->HitTest(at, flags);
    int column = -1;
    // The column is found by adding up column widths: with widths 120, 40 and 60 a click at x =
    // 150 falls in column 1; past the last column it stays -1.
    for (int c = 0, x = 0; c < list_->GetColumnCount(); ++c) {
        x += list_->GetColumnWidth(c);
        if (at.x < x) {
            column = c;
            break;
        }
    }
    // A click while editing, or on an editable cell, is consumed; any other click is skipped on to
    // the list's own handling.
    if (editor_->IsShown() || (row >= 0 && CPatchNamesPresenter::IsEditableColumn(column))) {
        ClickCell(row, column);
        return;
    }
    e.Skip();
}

// ---- running them -------------------------------------------------------------

namespace {

// Shows a dialog of a presenter modally with the library's resources.
template <class Dialog, class Presenter>
int ShowModal(Presenter& presenter) {
    // The resource scope stays open for the whole life of the dialog; DoModal's result is returned
    // as it is.
    if (!CanShow()) return qk::IDCANCEL;
    qk::ResourceScope scope(kDrennicResources);
    Dialog dlg(DialogParent(), presenter);
    return dlg.DoModal();
}

}  // namespace

int RunTotalMeasures(CMidiFile& song) {
    // The presenter is a local that outlives the dialog shown over it.
    CTotalMeasuresPresenter presenter(song);
    return ShowModal<CTotalMeasuresDlg>(presenter);
}

int RunTempo(CMidiFile& song, int32_t positionTick) {
    CTempoPresenter presenter(song, positionTick);
    return ShowModal<CTempoDlg>(presenter);
}

int RunKeyTime(CMidiFile& song, int32_t positionTick) {
    CKeyTimePresenter presenter(song, positionTick);
    return ShowModal<CKeyTimeDlg>(presenter);
}

int RunNoteInfo(CMidiFile& song, CNoteData& note, int track) {
    CNoteInfoPresenter presenter(song, note, track);
    // A note that cannot be edited returns IDCANCEL without showing anything.
    if (!presenter.IsEditable()) return qk::IDCANCEL;
    return ShowModal<CNoteInfoDlg>(presenter);
}

int RunMidiImportFile(CMidiFile& song, const std::string& path) {
    if (!CanShow()) return qk::IDCANCEL;
    qk::ResourceScope scope(kDrennicResources);
    qk::Message error;
    // The resource scope also covers the error message shown when the file cannot be opened.
    std::unique_ptr<CMidiImportPresenter> presenter = CMidiImportPresenter::Open(song, path.c_str(), error);
    if (!presenter) {
        ShowMessage(DialogParent(), error, true);
        // After the error has been shown, the song's import error is set back to kImportOk.
        song.SetImportError(CMidiFile::kImportOk);
        return qk::IDCANCEL;
    }
    CMidiImportDlg dlg(DialogParent(), *presenter);
    return dlg.DoModal();
}

// The file dialog's scope ends before RunMidiImportFile, which opens a scope of its own.
int RunMidiImport(CMidiFile& song) {
    if (!CanShow()) return qk::IDCANCEL;
    std::string path;
    {
        qk::ResourceScope scope(kDrennicResources);
        // The filter in the "text|pattern||" form of the string table.
        std::string filter = qk::LoadString(IDS_MIDI_FILTER);
        while (!filter.empty() && filter.back() == '|') filter.pop_back();
        // With the trailing bars removed, "MIDI files|*.mid||" becomes "MIDI files|*.mid", the
        // form wx expects.
        wxFileDialog files(DialogParent(), wxEmptyString, wxEmptyString, "*.mid", Wx(filter),
                           wxFD_OPEN | wxFD_FILE_MUST_EXIST);
        // Cancelling the file dialog returns IDCANCEL without opening anything.
        if (files.ShowModal() != wxID_OK) return qk::IDCANCEL;
        path = Utf8(files.GetPath());
    }
    return RunMidiImportFile(song, path);
}

int RunMeasureEnd(CMidiFile& song, int measure) {
    CMeasureEndPresenter presenter(song, measure);
    return ShowModal<CMeasureEndDlg>(presenter);
}

int RunMeasureRepeat(CMidiFile& song, int measure) {
    CMeasureRepeatPresenter presenter(song, measure);
    return ShowModal<CMeasureRepeatDlg>(presenter);
}

// `chosen` is written only on OK; on cancel it keeps its old value.
int RunGoto(CMidiFile& song, int currentMeasure, int& chosen) {
    if (!CanShow()) return qk::IDCANCEL;
    qk::ResourceScope scope(kDrennicResources);
    CGotoPresenter presenter(song, currentMeasure);
    CGotoDlg dlg(DialogParent(), presenter);
    const int result = dlg.DoModal();
    if (result == qk::IDOK) chosen = dlg.Chosen();
    return result;
}

int RunInsertDelete(CMidiFile& song, CInsertDeletePresenter::Mode mode, int currentMeasure, int track) {
    CInsertDeletePresenter presenter(song, mode, currentMeasure, track);
    return ShowModal<CInsertDeleteDlg>(presenter);
}

int RunPatch(const PatchTable& table, IMidiOut& out, int track, uint8_t* program, uint8_t* bank1, uint8_t* bank2) {
    if (!CanShow()) return qk::IDCANCEL;
    qk::ResourceScope scope(kDrennicResources);
    // A null pointer is read as 0 for the starting program and banks.
    CPatchPresenter presenter(table, out, track, program ? *program : 0, bank1 ? *bank1 : 0, bank2 ? *bank2 : 0);
    int result = qk::IDCANCEL;
    {
        // The dialog lives in its own block, so its destructor stops the timer and ends any
        // preview before presenter.Ok writes the choice back.
        CPatchDlg dlg(DialogParent(), presenter);
        result = dlg.DoModal();
    }
    if (result == qk::IDOK) presenter.Ok(program, bank1, bank2);
    return result;
}

int RunPatchNames(const PatchTable& table) {
    // The presenter is const; the dialog only reads from it.
    const CPatchNamesPresenter presenter(table);
    return ShowModal<CPatchNamesDlg>(presenter);
}

}  // namespace drennic
