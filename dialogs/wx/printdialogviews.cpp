/*
 * Supplies the wx views of the print-setting dialogs (page number, note print, page margins) and
 * the about box, plus the stock wx font, colour, file and message dialogs that serve as default
 * choosers and error sinks. Each dialog is built from a layout through QkDialog and filled from
 * its presenter. Its OK handler writes the controls back to the presenter. The handler skips the
 * event only when the presenter accepts, so a refusal keeps the dialog open with an error shown
 * through the injected sink. Colours travel as packed red/green/blue integers and fonts as
 * DrennicLogFont records, converted here to and from wx types.
 */
#include "dialogs/wx/printdialogviews.h"

#include <wx/button.h>
#include <wx/checkbox.h>
#include <wx/colordlg.h>
#include <wx/combobox.h>
#include <wx/choice.h>
#include <wx/dcclient.h>
#include <wx/filedlg.h>
#include <wx/fontdlg.h>
#include <wx/msgdlg.h>
#include <wx/panel.h>
#include <wx/sizer.h>
#include <wx/spinbutt.h>
#include <wx/stattext.h>
#include <wx/textctrl.h>

#include <cmath>
#include <cstring>

#include "dialogs/core/aboutpicture.h"
#include "platform/canvas/wx/wxcanvas.h"
#include "platform/ui/resources.h"
#include "platform/ui/wxresources.h"

namespace drennic {

namespace pc = print_controls;

namespace {

// Red is in the low byte, green in the next, blue in the third, and the top byte is ignored. For
// example, 0x00FF8000 gives red 0x00, green 0x80, blue 0xFF.
wxColour ToWxColour(uint32_t colorref) {
    return wxColour(colorref & 0xFF, (colorref >> 8) & 0xFF, (colorref >> 16) & 0xFF);
}

// The inverse of ToWxColour. The top byte is always zero and any alpha is dropped.
uint32_t FromWxColour(const wxColour& c) { return uint32_t(c.Red()) | uint32_t(c.Green()) << 8 | uint32_t(c.Blue()) << 16; }

// The resource string holds two integer slots, filled with the lower and upper bounds of the
// allowed range.
wxString Message(int id, int from, int to) { return wxString::Format(qk::LoadWxString(id), from, to); }

// The standard button's wx id in a layout-built dialog.
int OkId() { return qk::ControlWxId(qk::IDOK); }

}  // namespace

std::optional<ChosenFont> ChooseFontWithDialog(wxWindow* parent, const DrennicLogFont& font, uint32_t colour) {
    wxFontData data;
    data.SetInitialFont(ToWxFont(font));
    data.SetColour(ToWxColour(colour));
    // Effects let the user also pick colour, underline and strikeout, all of which come back in
    // the result.
    data.EnableEffects(true);
    wxFontDialog dialog(parent, data);
    if (dialog.ShowModal() != wxID_OK)
        return std::nullopt;
    const wxFontData& chosen = dialog.GetFontData();
    return ChosenFont{FromWxFont(chosen.GetChosenFont()), FromWxColour(chosen.GetColour())};
}

std::optional<uint32_t> ChooseColourWithDialog(wxWindow* parent, uint32_t colour) {
    wxColourData data;
    data.SetColour(ToWxColour(colour));
    wxColourDialog dialog(parent, &data);
    if (dialog.ShowModal() != wxID_OK)
        return std::nullopt;
    return FromWxColour(dialog.GetColourData().GetColour());
}

void ShowErrorBox(wxWindow* parent, const wxString& message) {
    // The box takes its title from the parent's label, or an empty title when there is no parent.
    wxMessageBox(message, parent ? parent->GetLabel() : wxString(), wxOK | wxICON_WARNING, parent);
}

std::optional<std::filesystem::path> ChooseImagePathWithDialog(wxWindow* parent, bool save) {
    wxFileDialog dialog(parent, wxEmptyString, wxEmptyString, wxEmptyString, qk::LoadWxString(IDS_IMAGE_FILTER),
                        save ? wxFD_SAVE | wxFD_OVERWRITE_PROMPT : wxFD_OPEN | wxFD_FILE_MUST_EXIST);
    if (dialog.ShowModal() != wxID_OK)
        return std::nullopt;
    return std::filesystem::path(dialog.GetPath().utf8_string());
}

bool LoadDibWithDialog(CDIB& dib, wxWindow* parent, ImagePathChooser chooser, ErrorSink errors) {
    // false means an open dialog. A cancel and a failed read both return false, and only the
    // failure reports an error.
    const auto path = chooser(parent, false);
    if (!path)
        return false;
    std::string why;
    if (!dib.ReadFile(*path, &why)) {
        // The message is the resource text, then the reader's own reason on the next line.
        errors(parent, qk::LoadWxString(IDS_OPEN_FAILED) + "\n" + wxString::FromUTF8(why));
        return false;
    }
    return true;
}

bool SaveDibWithDialog(const CDIB& dib, wxWindow* parent, ImagePathChooser chooser, ErrorSink errors) {
    // true asks the chooser for a save dialog.
    const auto path = chooser(parent, true);
    if (!path)
        return false;
    std::string why;
    if (!dib.WriteFile(*path, &why)) {
        errors(parent, qk::LoadWxString(IDS_SAVE_FAILED) + "\n" + wxString::FromUTF8(why));
        return false;
    }
    return true;
}

wxFont ToWxFont(const DrennicLogFont& f) {
    // The record keeps character height as a negative value and cell height as a positive one, and
    // both are used here as a pixel size. For example, -13 gives 13, 20 gives 20, and 0 falls back
    // to 16.
    const int pixels = f.height < 0 ? -f.height : (f.height > 0 ? f.height : 16);
    wxFontInfo info(wxSize(0, pixels));
    // A full faceName need not be zero-terminated, so it is copied into a buffer one byte longer
    // that always ends in zero.
    char face[sizeof f.faceName + 1] = {};
    std::memcpy(face, f.faceName, sizeof f.faceName);
    if (face[0])
        info.FaceName(wxString::FromUTF8(face));
    // A weight of 600 or more counts as bold, and any positive weight is then applied exactly by
    // SetNumericWeight.
    info.Bold(f.weight >= 600).Italic(f.italic != 0).Underlined(f.underline != 0).Strikethrough(f.strikeOut != 0);
    wxFont font(info);
    if (f.weight > 0)
        font.SetNumericWeight(f.weight);
    return font;
}

DrennicLogFont FromWxFont(const wxFont& font) {
    DrennicLogFont f{};
    // Character height in pixels at 96 dots per inch, negative as the record keeps it.
    f.height = -int(std::lround(font.GetFractionalPointSize() * 96.0 / 72.0));
    f.weight = font.GetNumericWeight();
    f.italic = font.GetStyle() != wxFONTSTYLE_NORMAL;
    f.underline = font.GetUnderlined();
    f.strikeOut = font.GetStrikethrough();
    const std::string face = font.GetFaceName().utf8_string();
    // At most size - 1 bytes are copied into the zeroed record, so the name stays terminated and a
    // longer name is cut.
    std::strncpy(f.faceName, face.c_str(), sizeof f.faceName - 1);
    return f;
}

// ---------------------------------------------------------------------------

CPageNumberDlg::CPageNumberDlg(wxWindow* parent, PageNumberPresenter& presenter, FontChooser chooser)
    : qk::QkDialog(parent, pc::kPageNumberDialog), p_(presenter), chooser_(std::move(chooser)) {
    // Choice indices are the presenter's position and alignment values directly.
    Get<wxChoice>(pc::kPosition)->SetSelection(p_.Position());
    Get<wxChoice>(pc::kAlignment)->SetSelection(p_.Alignment());
    ShowFontSample();
    Bind(wxEVT_BUTTON, [this](wxCommandEvent&) {
        // A cancelled chooser leaves the presenter and the sample as they were.
        if (auto chosen = chooser_(this, p_.Font(), p_.Colour())) {
            p_.ChooseFont(chosen->font, chosen->colour);
            ShowFontSample();
        }
    }, qk::ControlWxId(pc::kFont));
    Bind(wxEVT_BUTTON, [this](wxCommandEvent& e) {
        p_.SetPosition(Get<wxChoice>(pc::kPosition)->GetSelection());
        p_.SetAlignment(Get<wxChoice>(pc::kAlignment)->GetSelection());
        // Skip lets the dialog's own OK handling close it after the values are stored.
        e.Skip();
    }, OkId());
}

void CPageNumberDlg::ShowFontSample() {
    auto* sample = Get<wxStaticText>(pc::kFontSample);
    // The sample control is optional in the layout, and without it nothing is shown.
    if (!sample)
        return;
    const DrennicLogFont& f = p_.Font();
    char face[sizeof f.faceName + 1] = {};
    std::memcpy(face, f.faceName, sizeof f.faceName);
    wxString text = qk::LoadWxString(IDS_FONT_SAMPLE);
    if (face[0])
        text = wxString::FromUTF8(face) + " " + text;
    // The label reads face, sample text, then 12. Layout runs because the new font can change the
    // label's size.
    sample->SetLabel(text + " 12");
    sample->SetFont(ToWxFont(f));
    sample->SetForegroundColour(ToWxColour(p_.Colour()));
    Layout();
}

// ---------------------------------------------------------------------------

CNotePrintDlg::CNotePrintDlg(wxWindow* parent, NotePrintPresenter& presenter, ColourChooser chooser,
                             ErrorSink errors)
    : qk::QkDialog(parent, pc::kNotePrintDialog), p_(presenter), chooser_(std::move(chooser)),
      errors_(std::move(errors)) {
    // Size and row split are shown as text, and the presenter parses them only on OK.
    Get<wxComboBox>(pc::kSize)->SetValue(p_.SizeText());
    Get<wxComboBox>(pc::kRowSplit)->SetValue(p_.RowSplitText());
    Get<wxCheckBox>(pc::kPrintChord)->SetValue(p_.PrintChord());
    Get<wxCheckBox>(pc::kPrintText)->SetValue(p_.PrintText());
    wxWindow* sample = Control(pc::kColorSample);
    sample->SetBackgroundColour(ToWxColour(p_.Colour()));
    // The sample is a child of the dialog, so the captured pointer lives as long as this handler.
    Bind(wxEVT_BUTTON, [this, sample](wxCommandEvent&) {
        if (auto colour = chooser_(this, p_.Colour())) {
            p_.SetColour(*colour);
            sample->SetBackgroundColour(ToWxColour(*colour));
            sample->Refresh();
        }
    }, qk::ControlWxId(pc::kSetColor));
    Bind(wxEVT_BUTTON, [this](wxCommandEvent& e) {
        const int refusal = p_.Accept(Get<wxComboBox>(pc::kSize)->GetValue().utf8_string(),
                                      Get<wxComboBox>(pc::kRowSplit)->GetValue().utf8_string(),
                                      Get<wxCheckBox>(pc::kPrintChord)->GetValue(),
                                      Get<wxCheckBox>(pc::kPrintText)->GetValue());
        // On a size or row-split refusal the message gives the allowed range and focus moves to
        // that field. Returning without Skip keeps the dialog open.
        if (refusal == IDS_NOTE_SIZE_RANGE) {
            errors_(this, Message(refusal, NotePrintPresenter::kMinSize, NotePrintPresenter::kMaxSize));
            Control(pc::kSize)->SetFocus();
            return;
        }
        if (refusal == IDS_ROW_SPLIT_RANGE) {
            errors_(this, Message(refusal, 0, NotePrintPresenter::kMaxRowSplit));
            Control(pc::kRowSplit)->SetFocus();
            return;
        }
        e.Skip();
    }, OkId());
}

// ---------------------------------------------------------------------------

CPageSideDlg::CPageSideDlg(wxWindow* parent, PageSidePresenter& presenter, ErrorSink errors)
    : qk::QkDialog(parent, pc::kPageSideDialog), p_(presenter), errors_(std::move(errors)) {
    // Sides 0 to 3 index both the edit and the spin-holder id arrays.
    for (int side = 0; side < 4; ++side) {
        // ChangeValue sets the text without sending a text-change event.
        Edit(side)->ChangeValue(wxString::FromUTF8(p_.Text(side)));
        // The spin control sits in its panel, arrows only: the edit beside it
        // shows the value.
        wxWindow* holder = Control(pc::kMarginSpins[size_t(side)]);
        auto* spin = new wxSpinButton(holder, wxID_ANY, wxDefaultPosition, wxDefaultSize, wxSP_VERTICAL);
        spin->SetRange(PageSidePresenter::kMin, PageSidePresenter::kMax);
        spin->SetValue(p_.SpinPosition(side));
        auto* sizer = new wxBoxSizer(wxVERTICAL);
        sizer->Add(spin, 1, wxEXPAND);
        holder->SetSizer(sizer);
        // The holder's minimum is the spin's best size, so the sizer leaves room for the arrows.
        // SetSizeHints below then refits the dialog to the added controls.
        holder->SetMinSize(spin->GetBestSize());
        spin->Bind(wxEVT_SPIN, [this, side](wxSpinEvent& e) { Spin(side, e.GetPosition()); });
    }
    GetSizer()->SetSizeHints(this);
    Bind(wxEVT_BUTTON, [this](wxCommandEvent& e) {
        std::array<std::string, 4> texts;
        for (int side = 0; side < 4; ++side)
            texts[size_t(side)] = Edit(side)->GetValue().utf8_string();
        int bad = 0;
        // On a refusal, Accept reports the failing side in bad. That edit gets the focus with its
        // text selected for retyping.
        const int refusal = p_.Accept(texts, &bad);
        if (refusal) {
            errors_(this, Message(refusal, PageSidePresenter::kMin, PageSidePresenter::kMax));
            Edit(bad)->SetFocus();
            Edit(bad)->SelectAll();
            return;
        }
        e.Skip();
    }, OkId());
}

wxTextCtrl* CPageSideDlg::Edit(int side) const { return Get<wxTextCtrl>(pc::kMarginEdits[size_t(side)]); }

void CPageSideDlg::Spin(int side, int position) {
    // The presenter turns the spin position into the edit's text.
    Edit(side)->ChangeValue(wxString::FromUTF8(p_.OnSpin(side, position)));
    wxWindow* holder = Control(pc::kMarginSpins[size_t(side)]);
    for (wxWindow* child : holder->GetChildren())
        if (auto* spin = dynamic_cast<wxSpinButton*>(child))
            spin->SetValue(p_.SpinPosition(side));
}

// ---------------------------------------------------------------------------
// About box

namespace {

// A note that hops across the animation panel, eight frames to a hop.
void DrawAnimationFrame(qk::Canvas& canvas, qk::Size size, int frame) {
    canvas.FillSolidRect({0, 0, size.cx, size.cy}, qk::Rgb(24, 40, 96));
    canvas.SetPen(qk::Pen::Solid(qk::Rgb(120, 140, 200)));
    // Five staff lines start at a quarter of the height and lie a tenth of the height apart.
    for (int line = 0; line < 5; ++line) {
        const int y = size.cy / 4 + line * size.cy / 10;
        canvas.MoveTo(2, y);
        canvas.LineTo(size.cx - 2, y);
    }
    // Phase advances π/8 per frame, so |sin| makes one arch every eight frames. Meanwhile cx
    // slides from a quarter to three quarters of the width over frames 0 to 15; at a width of 200,
    // frame 0 gives 50 and frame 15 gives 150. At a height of 90, frame 4 (|sin| = 1) lifts cy
    // from 60 to 30.
    const double phase = frame * 3.14159265 / 8.0;
    const int cx = size.cx / 4 + int(size.cx / 2.0 * frame / 15.0);
    const int cy = size.cy * 2 / 3 - int(std::lround(std::abs(std::sin(phase)) * size.cy / 3.0));
    canvas.SetPen(qk::Pen::Solid(qk::Rgb(255, 220, 80), 2));
    canvas.SetBrush(qk::Brush::Solid(qk::Rgb(255, 220, 80)));
    // The note head is 12 by 8, with a 20-pixel stem rising from its right side.
    canvas.Ellipse({cx - 6, cy - 4, cx + 6, cy + 4});
    canvas.MoveTo(cx + 5, cy);
    canvas.LineTo(cx + 5, cy - 20);
}

}  // namespace

CAboutDlg::CAboutDlg(wxWindow* parent) : qk::QkDialog(parent, pc::kAboutDialog), timer_(this) {
    picture_ = MakeAboutPicture();
    wxWindow* animation = Control(pc::kAnimation);
    // Paint background style stops wx erasing the panel, since the handler paints every pixel
    // itself.
    animation->SetBackgroundStyle(wxBG_STYLE_PAINT);
    animation->Bind(wxEVT_PAINT, [this, animation](wxPaintEvent&) {
        wxPaintDC dc(animation);
        // When no canvas can be made for the DC, the frame stays unpainted.
        if (auto canvas = qk::CanvasForDC(dc)) {
            const wxSize s = animation->GetClientSize();
            DrawAnimationFrame(*canvas, {s.x, s.y}, frame_);
            canvas->Flush();
        }
    });
    Bind(wxEVT_TIMER, [this, animation](wxTimerEvent&) {
        // Sixteen frames at 100 ms each make one 1.6-second sweep. Refresh(false) skips erasing.
        frame_ = (frame_ + 1) % 16;
        animation->Refresh(false);
    });
    timer_.Start(100);

    wxWindow* frame = Control(pc::kPictureFrame);
    frame->SetBackgroundStyle(wxBG_STYLE_PAINT);
    frame->Bind(wxEVT_PAINT, [this, frame](wxPaintEvent&) {
        wxPaintDC dc(frame);
        auto canvas = qk::CanvasForDC(dc);
        if (!canvas)
            return;
        const wxSize s = frame->GetClientSize();
        canvas->FillSolidRect({0, 0, s.x, s.y}, qk::Rgb(240, 240, 240));
        // The picture is drawn only once the presenter reports the box expanded.
        if (p_.Expanded())
            picture_.Draw(*canvas, qk::Point{0, 0});
        canvas->Flush();
    });

    // From here on the layout is ours: the box is cut at the boundary.
    fullHeight_ = GetClientSize().y;
    // The collapsed box ends at the boundary control's top, hiding everything below it.
    collapsedHeight_ = Control(pc::kBoundary)->GetPosition().y;
    // Without the sizer and its minimum size, wx no longer lays out or enlarges the box, so the
    // manual sizes set here and in Expand hold.
    SetSizer(nullptr);
    SetMinSize(wxDefaultSize);
    SetClientSize(GetClientSize().x, collapsedHeight_);
    EnableVisibleChildren(collapsedHeight_);
    // The char hook sees keys before the focused child does.
    Bind(wxEVT_CHAR_HOOK, &CAboutDlg::OnCharHook, this);
}

// Stopping the timer first keeps its events from reaching a dialog being torn down.
CAboutDlg::~CAboutDlg() { timer_.Stop(); }

void CAboutDlg::EnableVisibleChildren(int height) {
    const qk::Rect visible{0, 0, GetClientSize().x, height};
    for (wxWindow* child : GetChildren()) {
        if (child->IsTopLevel())
            continue;
        const wxRect r = child->GetRect();
        // wxRect right and bottom are inclusive, so +1 gives qk::Rect's exclusive edges.
        child->Enable(AboutPresenter::ChildEnabled({r.x, r.y, r.GetRight() + 1, r.GetBottom() + 1}, visible));
    }
}

void CAboutDlg::KeyDown(int wxKeyCode) {
    // Letters and digits come as their capital ASCII codes, as virtual keys do.
    const int code = wxKeyCode >= 0 && wxKeyCode <= 255 ? wxKeyCode : 0;
    // The presenter decides from each key whether the box opens.
    if (p_.OnKeyDown(code))
        Expand();
}

void CAboutDlg::OnCharHook(wxKeyEvent& event) {
    KeyDown(event.GetKeyCode());
    // Skipping lets normal key handling, such as Esc and Tab, go on.
    event.Skip();
}

void CAboutDlg::Expand() {
    wxWindow* frame = Control(pc::kPictureFrame);
    wxWindow* note = Control(pc::kAboutNote);
    const wxRect f = frame->GetRect(), n = note->GetRect();
    // The box opens to its full width: the static keeps a right edge there.
    const int noteLeft = f.x + picture_.Width() + 5;
    // The note keeps the rightmost of its old right edge, the client width less 10, and what its
    // best width needs at the new left plus 2.
    const int right = std::max({n.GetRight() + 1, GetClientSize().x - 10, noteLeft + note->GetBestSize().x + 2});
    const auto layout = AboutPresenter::ExpandedLayout(collapsedHeight_, {f.x, f.y, f.GetRight() + 1, f.GetBottom() + 1},
                                                       {picture_.Width(), picture_.Height()},
                                                       {n.x, n.y, right, n.GetBottom() + 1});
    frame->SetSize(layout.picture.left, layout.picture.top, layout.picture.Width(), layout.picture.Height());
    note->SetSize(layout.note.left, layout.note.top, layout.note.Width(), layout.note.Height());
    // The box only widens, keeping a 10-pixel margin past the note.
    const int width = std::max(GetClientSize().x, layout.note.right + 10);
    SetClientSize(width, layout.expandedHeight);
    EnableVisibleChildren(layout.expandedHeight);
    // The repaint draws the picture at the frame's new size.
    frame->Refresh();
}

}  // namespace drennic
