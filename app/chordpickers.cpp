/*
 * Puts the chord root menu and the chord type list on screen as two borderless frames and feeds
 * their mouse and keys into one qk::app::ChordChoice. Open reads the edit into the choice, sizes
 * and places both frames on the cursor's monitor, and gives the keys to the rows window. Both
 * frames' char hooks go to CRootMenu::OnKey, which turns the choice's outcome into a redraw, a
 * choice or a close. ChooseType copies the stored edit with the choice's root byte and a type,
 * hides both frames and only then calls the callback.
 */
#include "app/chordpickers.h"

#include <algorithm>

#include <wx/dcclient.h>
#include <wx/display.h>
#include <wx/listbox.h>
#include <wx/settings.h>
#include <wx/sizer.h>

#include "engine/vantorel.h"

namespace {

// Resizable only so that the window takes the size we give it (nothing to resize it by).
constexpr long kPickerStyle =
    wxFRAME_TOOL_WINDOW | wxFRAME_NO_TASKBAR | wxFRAME_FLOAT_ON_PARENT | wxBORDER_NONE | wxRESIZE_BORDER;
// Passed to RootMenuSize as both frame width and height, and used in OnPaint to keep the highlight
// inside the one-pixel outline.
constexpr int kFrame = 1;  // the border we draw round the root menu
constexpr int kTypeListId = 1001;

qk::app::PickRect ToPick(const wxRect& r) { return {r.x, r.y, r.width, r.height}; }
wxRect ToWx(const qk::app::PickRect& r) { return {r.x, r.y, r.w, r.h}; }

// The work area of the monitor that holds the point (the first one when none does).
qk::app::PickRect MonitorAt(const wxPoint& p) {
    const int index = wxDisplay::GetFromPoint(p);
    return ToPick(wxDisplay(index == wxNOT_FOUND ? 0u : static_cast<unsigned>(index)).GetClientArea());
}

// Numpad keys map like the main ones and Tab acts as Right, so Tab moves the keys to the types;
// every other key is kOther, which PressKey ignores.
qk::app::ChordChoice::Key KeyOf(int code) {
    using Key = qk::app::ChordChoice::Key;
    switch (code) {
    case WXK_UP: case WXK_NUMPAD_UP: return Key::kUp;
    case WXK_DOWN: case WXK_NUMPAD_DOWN: return Key::kDown;
    case WXK_HOME: case WXK_NUMPAD_HOME: return Key::kHome;
    case WXK_END: case WXK_NUMPAD_END: return Key::kEnd;
    case WXK_LEFT: case WXK_NUMPAD_LEFT: return Key::kLeft;
    case WXK_RIGHT: case WXK_NUMPAD_RIGHT: case WXK_TAB: return Key::kRight;
    case WXK_RETURN: case WXK_NUMPAD_ENTER: return Key::kReturn;
    case WXK_ESCAPE: return Key::kEscape;
    default: return Key::kOther;
    }
}

}  // namespace

// The choice is sized by the type count ZnGetCodeNumber gives, the same count CCodeSelect lists.
CRootMenu::CRootMenu(wxWindow* parent, ChooseFn choose)
    : wxFrame(parent, wxID_ANY, "Chord root", wxDefaultPosition, wxSize(100, 100), kPickerStyle),
      choose_(std::move(choose)),
      choice_(ZnGetCodeNumber()) {
    // The rows are drawn on a child that takes the keys.
    rows_ = new wxWindow(this, wxID_ANY, wxDefaultPosition, wxDefaultSize, wxWANTS_CHARS | wxBORDER_NONE);
    rows_->SetBackgroundStyle(wxBG_STYLE_PAINT);
    auto* sizer = new wxBoxSizer(wxVERTICAL);
    sizer->Add(rows_, 1, wxEXPAND);
    SetSizer(sizer);
    // At least 1 so that RootRowAt never divides by zero; it uses the rows window's font, the one
    // OnPaint draws with.
    rowHeight_ = std::max(rows_->GetTextExtent("C").y, 1);
    codes_ = new CCodeSelect(this);
    rows_->Bind(wxEVT_PAINT, &CRootMenu::OnPaint, this);
    rows_->Bind(wxEVT_MOTION, &CRootMenu::OnMotion, this);
    // CCodeSelect binds its own char hook to OnKey, so the same handling applies whichever frame
    // has the keys.
    Bind(wxEVT_CHAR_HOOK, &CRootMenu::OnKey, this);
}

CRootMenu::~CRootMenu() = default;

// The pickers count as open while either frame is shown, so CancelOnPressOutside and ChooseType
// still act if only one is visible.
bool CRootMenu::IsOpen() const { return IsShown() || codes_->IsShown(); }

void CRootMenu::Open(const qk::ChordEdit& edit, const wxPoint& screen) {
    edit_ = edit;
    choice_.Open(qk::app::ChordRequestOf(edit, choice_.TypeCount()));
    int widest = 0;
    for (int row = 0; row < qk::app::kRootRowCount; ++row)
        widest = std::max(widest, rows_->GetTextExtent(wxString(std::string(qk::app::RootRowName(row)))).x);
    // The width comes from the widest of the 17 names; e.g. a widest name of 20 with kFrame 1
    // gives 20 + 2 + 10 = 32.
    const qk::app::PickRect size = qk::app::RootMenuSize(widest, rowHeight_, kFrame, kFrame);
    const qk::app::PickRect monitor = MonitorAt(screen);
    const qk::app::PickRect menu = qk::app::PlaceRootMenu(screen.x, screen.y, size.w, size.h, monitor);
    // The list keeps the size its constructor set; only its place follows the menu, right of it
    // or, near the monitor's right edge, left of it.
    const wxSize listSize = codes_->GetSize();
    const qk::app::PickRect list = qk::app::PlaceTypeList(menu, listSize.x, listSize.y, monitor);
    SetSize(ToWx(menu));
    codes_->SetSize(ToWx(list));
    // Sizes and the list's selection are set before the frames are shown, and the rows window
    // takes focus last so the keys start in the roots.
    ShowChoice();
    Show();
    codes_->Show();
    Layout();
    Raise();
    rows_->SetFocus();
}

void CRootMenu::Cancel() {
    codes_->Hide();
    Hide();
}

bool CRootMenu::CancelOnPressOutside(wxWindow* window) {
    if (!IsOpen())
        return false;
    // A null window counts as outside and closes the pickers; a press in either picker's frame or
    // its children leaves them open.
    const wxWindow* top = window ? wxGetTopLevelParent(window) : nullptr;
    if (top == this || top == codes_)
        return false;
    Cancel();
    return true;
}

void CRootMenu::ShowChoice() {
    codes_->Select(choice_.Type());
    rows_->Refresh();
}

void CRootMenu::ChooseType(int type) {
    if (!IsOpen())
        return;
    // Starts from the stored edit so its other fields, such as the tick, go back unchanged.
    qk::ChordEdit chosen = edit_;
    chosen.root = choice_.RootByte();
    // e.g. a type of 99 with 20 types becomes 19.
    chosen.type = static_cast<uint8_t>(std::clamp(type, 0, choice_.TypeCount() - 1));
    // Closing before the callback means that when one click both changes the list's selection and
    // releases over an item, the second call finds the pickers shut and returns.
    Cancel();
    if (choose_)
        choose_(chosen);
}

void CRootMenu::OnKey(wxKeyEvent& e) {
    using Outcome = qk::app::ChordChoice::Outcome;
    switch (choice_.PressKey(KeyOf(e.GetKeyCode()))) {
    case Outcome::kMoved: ShowChoice(); break;
    case Outcome::kChosen: ChooseType(choice_.Type()); break;
    case Outcome::kCancelled: Cancel(); break;
    case Outcome::kNone: break;
    }
    // Every key stays in the pickers.
}

void CRootMenu::OnMotion(wxMouseEvent& e) {
    // Hovering makes a row current even while the keys are in the types; HoverRow is false for the
    // same row or outside every row, so nothing is redrawn then.
    if (choice_.HoverRow(qk::app::RootRowAt(e.GetY(), rowHeight_)))
        ShowChoice();
}

void CRootMenu::OnPaint(wxPaintEvent&) {
    wxPaintDC dc(rows_);
    const wxSize size = rows_->GetClientSize();
    const wxColour face = wxSystemSettings::GetColour(wxSYS_COLOUR_BTNFACE);
    dc.SetPen(wxPen(wxSystemSettings::GetColour(wxSYS_COLOUR_BTNSHADOW)));
    dc.SetBrush(wxBrush(face));
    dc.DrawRectangle(0, 0, size.x, size.y);
    dc.SetFont(rows_->GetFont());
    dc.SetBackgroundMode(wxBRUSHSTYLE_TRANSPARENT);
    // The current root in the selection's colours (the caption colours of the
    // desktop theme can be too pale for white text); grey while the keys are in the types.
    const wxColour current =
        choice_.InTypes() ? wxSystemSettings::GetColour(wxSYS_COLOUR_BTNSHADOW)
                          : wxSystemSettings::GetColour(wxSYS_COLOUR_HIGHLIGHT);
    const wxColour currentText = wxSystemSettings::GetColour(wxSYS_COLOUR_HIGHLIGHTTEXT);
    for (int row = 0; row < qk::app::kRootRowCount; ++row) {
        // Rows start kRootRowTop pixels down, as RootRowAt expects; e.g. with a row height of 15,
        // row 2 starts at y 35.
        const int y = qk::app::kRootRowTop + row * rowHeight_;
        if (row == choice_.Row()) {
            dc.SetPen(*wxTRANSPARENT_PEN);
            dc.SetBrush(wxBrush(current));
            // The highlight spans the width inside the one-pixel outline drawn above.
            dc.DrawRectangle(kFrame, y, size.x - 2 * kFrame, rowHeight_);
            dc.SetTextForeground(currentText);
        } else {
            dc.SetTextForeground(*wxBLACK);
        }
        dc.DrawText(wxString(std::string(qk::app::RootRowName(row))), 5, y);
    }
}

CCodeSelect::CCodeSelect(CRootMenu* menu)
    : wxFrame(menu, wxID_ANY, "Chord type", wxDefaultPosition, wxSize(100, 250), kPickerStyle), menu_(menu) {
    wxArrayString names;
    int widest = 0;
    // Each name is measured as it is added so the frame can be made wide enough for the longest; a
    // null name shows as an empty row.
    for (int i = 0; i < ZnGetCodeNumber(); ++i) {
        const char* name = ZnGetCodeName(i);
        names.Add(wxString::FromUTF8(name ? name : ""));
        widest = std::max(widest, GetTextExtent(names.Last()).x);
    }
    list_ = new wxListBox(this, kTypeListId, wxDefaultPosition, wxSize(100, 250), names,
                          wxLB_SINGLE | wxLB_ALWAYS_SB | wxBORDER_SIMPLE);
    auto* sizer = new wxBoxSizer(wxVERTICAL);
    sizer->Add(list_, 1, wxEXPAND);
    SetSizer(sizer);
    const int scrollBar = std::max(wxSystemSettings::GetMetric(wxSYS_VSCROLL_X, this), 12);
    // The client width is at least 100, otherwise the widest name plus the scroll bar (at least
    // 12) plus 24; e.g. a 150-pixel name with a 15-pixel bar gives 189.
    SetClientSize(std::max(100, widest + scrollBar + 24), 250);
    list_->Bind(wxEVT_LISTBOX, [this](wxCommandEvent&) {
        // A selection change chooses at once; SetSelection in Select does not send this event, so
        // moving with the keys only marks a type.
        menu_->ChooseType(std::max(list_->GetSelection(), 0));
    });
    // A click on the type already selected changes nothing in the list: the
    // release over an item chooses it too.
    list_->Bind(wxEVT_LEFT_DOWN, [this](wxMouseEvent& e) {
        pressed_ = true;
        e.Skip();
    });
    list_->Bind(wxEVT_LEFT_UP, [this](wxMouseEvent& e) {
        e.Skip();
        if (!pressed_)
            return;
        pressed_ = false;
        // HitTest gives wxNOT_FOUND below the last item, so a release there chooses nothing.
        const int item = list_->HitTest(e.GetPosition());
        if (item != wxNOT_FOUND)
            menu_->ChooseType(item);
    });
    Bind(wxEVT_CHAR_HOOK, [this](wxKeyEvent& e) { menu_->OnKey(e); });
    // Cleared on each show, so a release whose press came before the list was shown chooses
    // nothing.
    Bind(wxEVT_SHOW, [this](wxShowEvent& e) {
        if (e.IsShown())
            pressed_ = false;
        e.Skip();
    });
}

void CCodeSelect::Select(int type) {
    // An out-of-range type leaves the list's selection as it was.
    if (type < 0 || type >= static_cast<int>(list_->GetCount()))
        return;
    list_->SetSelection(type);
    list_->EnsureVisible(type);
}
