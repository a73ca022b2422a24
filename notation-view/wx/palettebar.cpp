/*
 * Shows the floating symbol palette: a tool window with a page chooser above a grid of painted
 * buttons, each cell mapped to a command of the current page through
 * NoteFrameState::ButtonCommand. Clicks and page choices go to the active notes frame's
 * RunStateCommand, and the buttons paint that frame's enabled and checked states. The page lives
 * in CNoteFrame's shared page, and an update handler brings the shown page in line with it.
 * Position, page and the wish to see the palette are saved in the application settings, and the
 * owner's idle events show the palette only while it is wanted and the host's active child is a
 * notes frame.
 */
#include "notation-view/wx/palettebar.h"

#include <algorithm>

#include <wx/choice.h>
#include <wx/display.h>
#include <wx/dcbuffer.h>
#include <wx/settings.h>
#include <wx/sizer.h>

#include "notation-view/core/noteframestate.h"
#include "notation-view/core/palettepicture.h"
#include "notation-view/wx/gallidorids.h"
#include "notation-view/wx/noteframe.h"
#include "platform/canvas/wx/wxcanvas.h"
#include "platform/settings.h"
#include "platform/ui/resources.h"
#include "platform/ui/uitext.h"
#include "viewframe/core/framelogic.h"
#include "viewframe/wx/qkhost.h"

using qk::gallidor::NoteFrameState;
namespace cmd = qk::gallidor::cmd;

namespace {

// Rows per page, the page's button count divided by kColumns; it sets the height of the button
// area and bounds clicks and tooltips.
constexpr int kRows = NoteFrameState::kButtonsPerPage / CPaletteBar::kColumns;

// The page names ("Numbered", "Symbol1".."Symbol7") are the pages' command texts.
constexpr qk::UiTexts Text{gallidor::kModule};

}  // namespace

// The window is first titled after page 0; ShowPage later names the page actually shown.
CPaletteBar::CPaletteBar(wxWindow* parent)
    : wxFrame(parent, wxID_ANY, Text.FirstLine(cmd::kFirstPage), wxDefaultPosition, wxDefaultSize,
              wxCAPTION | wxCLOSE_BOX | wxFRAME_FLOAT_ON_PARENT | wxFRAME_TOOL_WINDOW) {
    auto* sizer = new wxBoxSizer(wxVERTICAL);
    pages_ = new wxChoice(this, wxID_ANY);
    for (int p = 0; p < NoteFrameState::kPages; ++p) pages_->Append(Text.FirstLine(cmd::kFirstPage + p));
    sizer->Add(pages_, 0, wxEXPAND | wxALL, 2);
    buttons_ = new wxWindow(this, wxID_ANY, wxDefaultPosition, wxSize(kColumns * kCell, kRows * kCell));
    buttons_->SetMinSize(wxSize(kColumns * kCell, kRows * kCell));
    buttons_->SetBackgroundStyle(wxBG_STYLE_PAINT);
    buttons_->Bind(wxEVT_PAINT, &CPaletteBar::PaintButtons, this);
    buttons_->Bind(wxEVT_LEFT_DOWN, [this](wxMouseEvent& e) {
        // The cell comes from the pixel by division by kCell, the button index is row * kColumns +
        // column, and presses outside the grid are ignored.
        const int column = e.GetX() / kCell, row = e.GetY() / kCell;
        if (column < 0 || column >= kColumns || row < 0 || row >= kRows) return;
        Run(NoteFrameState::ButtonCommand(page_, row * kColumns + column));
    });
    buttons_->Bind(wxEVT_MOTION, [this](wxMouseEvent& e) {
        const int column = e.GetX() / kCell, row = e.GetY() / kCell;
        const int button = row * kColumns + column;
        wxString tip;
        if (column >= 0 && column < kColumns && row >= 0 && row < kRows) {
            const int id = NoteFrameState::ButtonCommand(page_, button);
            // A tooltip only for cells that map to a button command; it is set only when its text
            // changes.
            if (NoteFrameState::IsButtonCommand(id)) tip = Text.FirstLine(id);
        }
        if (buttons_->GetToolTipText() != tip) buttons_->SetToolTip(tip);
    });
    sizer->Add(buttons_, 0, wxALL | wxALIGN_CENTER_HORIZONTAL, 2);
    SetSizer(sizer);
    // Never smaller than its content: the page chooser and every row of buttons.
    SetMinClientSize(sizer->GetMinSize());
    SetClientSize(sizer->GetMinSize());
    // The chooser's index is the page number, turned into that page's command.
    pages_->Bind(wxEVT_CHOICE, [this](wxCommandEvent& e) { Run(cmd::kFirstPage + e.GetSelection()); });
    // The buttons follow the active frame's settings and the shared page.
    Bind(wxEVT_UPDATE_UI, [this](wxUpdateUIEvent&) {
        // Another frame or a command may have changed the shared page; the palette follows it here
        // and repaints its buttons on every update.
        if (CNoteFrame::GetPalettePage() != page_) ShowPage(CNoteFrame::GetPalettePage());
        buttons_->Refresh(false);
    });
    Bind(wxEVT_CLOSE_WINDOW, [this](wxCloseEvent& e) {
        // A close that can be vetoed only hides the palette; a forced close goes ahead.
        if (e.CanVeto()) {
            Hide();
            e.Veto();
        } else {
            e.Skip();
        }
    });
    // Where the palette was left, and its page.
    place_ = qk::gallidor::PalettePlace::Load(qk::Settings(qk::kAppSettingsKey));
    keptVisible_ = place_.visible;
    // The saved page goes into the shared page before it is shown, so frames and palette start on
    // the same page.
    CNoteFrame::SetPalettePage(place_.page);
    ShowPage(place_.page);
    Bind(wxEVT_MOVE, [this](wxMoveEvent& e) {
        e.Skip();
        // Moves made before the first placement or while hidden are not saved, and settings are
        // written only when the position really changes.
        if (!placed_ || !IsShown()) return;
        const wxPoint at = GetPosition();
        if (at.x == place_.x && at.y == place_.y) return;
        place_.x = at.x;
        place_.y = at.y;
        SavePlace();
    });
    // The main window's idle time tells when the active child changes.
    owner_ = parent;
    // Unbound in the destructor, so the owner's idle events stop reaching this palette once it is
    // gone.
    if (owner_) owner_->Bind(wxEVT_IDLE, &CPaletteBar::FollowActiveChild, this);
}

CPaletteBar::~CPaletteBar() {
    if (owner_) owner_->Unbind(wxEVT_IDLE, &CPaletteBar::FollowActiveChild, this);
}

void CPaletteBar::SavePlace() {
    // Saves whether the palette is wanted, not whether it is shown at the moment.
    place_.visible = wanted_;
    place_.page = page_;
    qk::Settings settings(qk::kAppSettingsKey);
    place_.Save(settings);
}

void CPaletteBar::SetWanted(bool wanted) {
    if (wanted_ != wanted) {
        wanted_ = wanted;
        SavePlace();
    }
    // Shown only while it is wanted and a notes frame is the active child.
    ShowPalette(wanted_ && ActiveNoteFrame() != nullptr);
}

void CPaletteBar::FollowActiveChild(wxIdleEvent& e) {
    e.Skip();
    const bool show = wanted_ && ActiveNoteFrame() != nullptr;
    if (IsShown() != show) ShowPalette(show);
}

void CPaletteBar::ShowPalette(bool show) {
    Show(show);
    if (!show) return;
    // Sized to its content again once it shows: the window manager's frame
    // is known only then, and a size given before may have left the bottom
    // rows out.
    CallAfter([this] {
        if (IsShown() && GetClientSize().y < GetSizer()->GetMinSize().y) SetClientSize(GetSizer()->GetMinSize());
    });
    // Placed only once; later shows keep the palette wherever it was left.
    if (placed_) return;
    // The first time: where it was left, else near the right edge of the
    // screen, a third down; wholly on the screen.
    SetClientSize(GetSizer()->GetMinSize());
    // The first display's client area, handed to PalettePlace::Where as left, top, right and
    // bottom.
    const wxRect screen = wxDisplay(0u).GetClientArea();
    const qk::Point at = place_.Where({screen.GetLeft(), screen.GetTop(), screen.GetLeft() + screen.GetWidth(),
                                       screen.GetTop() + screen.GetHeight()},
                                      GetSize().x, GetSize().y);
    Move(at.x, at.y);
    placed_ = true;
}

void CPaletteBar::ShowPage(int page) {
    // Settings are written only when an existing page (page_ at zero or above) changes to another.
    const bool changed = page_ >= 0 && page_ != page;
    page_ = page;
    if (changed) SavePlace();
    pages_->SetSelection(page);
    SetTitle(Text.FirstLine(cmd::kFirstPage + page));
    buttons_->Refresh(false);
}

void CPaletteBar::PaintButtons(wxPaintEvent&) {
    // Buffered drawing over a background the handler paints itself, as the PAINT background style
    // requires.
    wxAutoBufferedPaintDC dc(buttons_);
    dc.SetBackground(wxBrush(wxSystemSettings::GetColour(wxSYS_COLOUR_3DFACE)));
    dc.Clear();
    auto canvas = qk::CanvasForDC(dc);
    if (!canvas) return;
    CNoteFrame* frame = ActiveNoteFrame();
    for (int i = 0; i < NoteFrameState::kButtonsPerPage; ++i) {
        const int id = NoteFrameState::ButtonCommand(page_, i);
        const qk::Rect cell{(i % kColumns) * kCell, (i / kColumns) * kCell, (i % kColumns + 1) * kCell,
                            (i / kColumns + 1) * kCell};
        const qk::Rect inner{cell.left + 2, cell.top + 2, cell.right - 2, cell.bottom - 2};
        // Cells whose id is not a button command stay plain face.
        if (!NoteFrameState::IsButtonCommand(id)) continue;
        const bool enabled = frame && frame->State().IsEnabled(id);
        const bool checked = frame && frame->State().IsChecked(id);
        // The face is filled light yellow when checked, white otherwise, before the button's
        // picture is drawn.
        canvas->FillSolidRect(inner, checked ? qk::Rgb(255, 240, 170) : qk::kWhite);
        qk::gallidor::DrawPaletteButton(*canvas, page_, i, inner);
        // Raised, or sunk when checked.
        canvas->Draw3dRect({cell.left + 1, cell.top + 1, cell.right - 1, cell.bottom - 1},
                           checked ? qk::Rgb(96, 96, 96) : qk::kWhite, checked ? qk::kWhite : qk::Rgb(96, 96, 96));
        if (!enabled) {
            // Greyed: every other pixel of the face over the picture.
            canvas->SetPen(qk::Pen::Solid(qk::Rgb(212, 212, 212)));
            for (int y = inner.top; y < inner.bottom; y += 2) {
                canvas->MoveTo(inner.left, y);
                canvas->LineTo(inner.right, y);
            }
        }
    }
}

void CPaletteBar::Run(int command) {
    // With no active notes frame a click only repaints.
    if (CNoteFrame* frame = ActiveNoteFrame()) frame->RunStateCommand(command);
    buttons_->Refresh(false);
}

void CPaletteBar::ShowState() {
    if (buttons_) buttons_->Refresh(false);
}

CNoteFrame* CPaletteBar::ActiveNoteFrame() {
    CQkHostFrame* host = CQkHostFrame::Get();
    // Null when there is no host or its active child is not a notes frame.
    return host ? dynamic_cast<CNoteFrame*>(host->GetActiveChild()) : nullptr;
}
