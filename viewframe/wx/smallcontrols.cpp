/*
 * The toolbar's track split button and palette bar. The split button paints itself as a body and
 * an arrow. A press and release on the body queues its command to the owner, or to the parent when
 * there is no owner. A press on the arrow opens a freshly built melody popup. The fields hot_,
 * pressed_ and arrowPressed_ carry the pointer state between paints. Commands and strings are
 * resolved under the module's resource scope. The palette bar makes one toggle button for each
 * entry that is not a separator, and builds a new grid sizer each time its column count changes.
 */
#include "viewframe/wx/smallcontrols.h"

#include <wx/artprov.h>
#include <wx/dcbuffer.h>
#include <wx/menu.h>
#include <wx/renderer.h>
#include <wx/settings.h>
#include <wx/sizer.h>
#include <wx/tglbtn.h>

#include "platform/ui/commandids.h"
#include "platform/ui/resources.h"
#include "platform/ui/uitext.h"
#include "platform/ui/wxresources.h"

namespace {
// The texts of the resources in scope (the controls hold their module's scope).
constexpr qk::UiTexts Text;

// The command as the button's module registered it (its own scope first, then
// the shared part): a module's own melody commands reach its view.
int WxCommand(const std::string& scope, int command) {
    // ToWx yields an optional; a command the scope never registered falls back to wxID_ANY instead
    // of failing.
    auto id = qk::CommandIds().ToWx(scope, command);
    return id ? *id : wxID_ANY;
}
// The shared-scope lookup, used for the palette buttons.
int WxCommand(int command) {
    auto id = qk::CommandIds().ToWx(command);
    return id ? *id : wxID_ANY;
}
}  // namespace

// --- CTrackSplitButton -------------------------------------------------------------

CTrackSplitButton::CTrackSplitButton(wxWindow* parent, const wxString& text, int command,
                                     std::vector<qk::frame::MenuEntry> baseMenu, wxWindow* owner,
                                     std::string resourceModule)
    : wxControl(parent, wxID_ANY, wxDefaultPosition, wxDefaultSize, wxBORDER_NONE),
      text_(text),
      command_(command),
      baseMenu_(std::move(baseMenu)),
      owner_(owner),
      resourceModule_(std::move(resourceModule)) {
    // Needed by wxAutoBufferedPaintDC, and it stops the background being erased before each paint.
    SetBackgroundStyle(wxBG_STYLE_PAINT);
    Bind(wxEVT_PAINT, &CTrackSplitButton::OnPaint, this);
    Bind(wxEVT_LEFT_DOWN, &CTrackSplitButton::OnMouse, this);
    Bind(wxEVT_LEFT_UP, &CTrackSplitButton::OnMouse, this);
    Bind(wxEVT_ENTER_WINDOW, &CTrackSplitButton::OnMouse, this);
    Bind(wxEVT_LEAVE_WINDOW, &CTrackSplitButton::OnMouse, this);
    Bind(wxEVT_MOUSE_CAPTURE_LOST, &CTrackSplitButton::OnCaptureLost, this);
    Bind(wxEVT_KILL_FOCUS, &CTrackSplitButton::OnKillFocus, this);
    SetInitialSize(DoGetBestSize());
}

wxSize CTrackSplitButton::DoGetBestSize() const {
    // As wide as the widest melody text plus room for the arrow.
    wxClientDC dc(const_cast<CTrackSplitButton*>(this));
    dc.SetFont(GetFont());
    // Measures a fixed sample rather than text_, so the width stays the same when SetText swaps
    // the label. For example, a sample 80 wide gives 80 + 20 + 15 = 115.
    const wxSize text = dc.GetTextExtent("Both Melody");
    return wxSize(text.x + 20 + kArrowWidth, std::max(22, text.y + 8));
}

void CTrackSplitButton::SetTextById(int stringId) {
    std::string s;
    {
        // The scope ends right after the load, so only this string is read from the module.
        qk::ResourceScope scope(resourceModule_);
        s = qk::LoadString(stringId);
    }
    if (!s.empty())
        SetText(wxString::FromUTF8(s));
}

void CTrackSplitButton::SetText(const wxString& text) {
    // An empty or unchanged text causes no repaint.
    if (text.empty() || text == text_)
        return;
    text_ = text;
    Refresh();
    if (GetParent())
        GetParent()->Refresh();
}

wxMenu* CTrackSplitButton::BuildPopup() const {
    // The scope lasts through the whole build, so every Text(e.stringId) reads the module's
    // strings.
    qk::ResourceScope scope(resourceModule_);
    auto* menu = new wxMenu;
    for (const qk::frame::MenuEntry& e : qk::frame::BuildMelodyMenu(baseMenu_)) {
        // An entry with command 0 becomes a separator.
        if (!e.command)
            menu->AppendSeparator();
        else
            menu->Append(WxCommand(resourceModule_, e.command), Text(e.stringId));
    }
    return menu;
}

void CTrackSplitButton::PostCommand() {
    auto* event = new wxCommandEvent(wxEVT_MENU, WxCommand(resourceModule_, command_));
    event->SetEventObject(this);
    // Queued rather than processed, so the command runs after the mouse handler has returned.
    wxQueueEvent(Target(), event);
}

void CTrackSplitButton::OpenPopup() {
    std::unique_ptr<wxMenu> menu(BuildPopup());
    const wxSize size = GetClientSize();
    // Commands of the popup go to the owner (the main frame routes them on).
    menu->SetInvokingWindow(nullptr);
    // Each chosen id is sent again as a new menu event queued at Target().
    menu->Bind(wxEVT_MENU, [this](wxCommandEvent& e) {
        auto* copy = new wxCommandEvent(wxEVT_MENU, e.GetId());
        wxQueueEvent(Target(), copy);
    });
    // The popup opens at the arrow's lower-left corner. PopupMenu returns when the menu closes,
    // which is when arrowPressed_ is cleared; the unique_ptr then deletes the menu.
    PopupMenu(menu.get(), wxPoint(size.x - kArrowWidth, size.y));
    arrowPressed_ = false;
    Refresh();
}

void CTrackSplitButton::OnPaint(wxPaintEvent&) {
    wxAutoBufferedPaintDC dc(this);
    const wxSize size = GetClientSize();
    dc.SetBackground(wxBrush(wxSystemSettings::GetColour(wxSYS_COLOUR_BTNFACE)));
    dc.Clear();
    // The text is centred in the body, not counting the arrow, and moves 1 px down and right while
    // pressed. For example, width 115 and text 80 give body 100 and tx 10.
    const int body = size.x - kArrowWidth;
    const int shift = pressed_ ? 1 : 0;
    dc.SetFont(GetFont());
    const wxSize ext = dc.GetTextExtent(text_);
    const int tx = (body - ext.x) / 2 + shift, ty = (size.y - ext.y) / 2 + shift;
    // Engraved: a shadow first, then the text in its colour.
    if (colour_ != *wxBLACK) {
        dc.SetTextForeground(*wxBLACK);
        dc.DrawText(text_, tx + 1, ty + 1);
    } else {
        dc.SetTextForeground(*wxWHITE);
        dc.DrawText(text_, tx - 1, ty - 1);
    }
    dc.SetTextForeground(colour_);
    dc.DrawText(text_, tx, ty);
    // The arrow part.
    wxRendererNative::Get().DrawDropArrow(this, dc, wxRect(body, 0, kArrowWidth, size.y));
    dc.SetPen(wxPen(wxSystemSettings::GetColour(wxSYS_COLOUR_BTNSHADOW)));
    dc.DrawLine(body, 3, body, size.y - 3);
    // The frame is drawn in the shadow colour while pressed and in the highlight colour while only
    // hot.
    if (hot_ || pressed_) {
        dc.SetBrush(*wxTRANSPARENT_BRUSH);
        dc.SetPen(wxPen(pressed_ ? wxSystemSettings::GetColour(wxSYS_COLOUR_BTNSHADOW)
                                 : wxSystemSettings::GetColour(wxSYS_COLOUR_BTNHIGHLIGHT)));
        dc.DrawRectangle(0, 0, size.x, size.y);
    }
}

void CTrackSplitButton::OnMouse(wxMouseEvent& e) {
    if (e.Entering()) {
        hot_ = true;
        Refresh();
        return;
    }
    if (e.Leaving()) {
        // While the body is pressed, leaving keeps it hot, so the frame stays as long as the
        // capture lasts.
        if (!pressed_)
            hot_ = false;
        Refresh();
        return;
    }
    if (e.LeftDown()) {
        if (InArrow(e.GetX())) {
            arrowPressed_ = true;
            // CallAfter opens the popup after this handler returns. The arrow takes no capture.
            CallAfter([this] { OpenPopup(); });
            return;
        }
        pressed_ = true;
        // The capture lets the left-up arrive even when it happens outside the window.
        if (!HasCapture())
            CaptureMouse();
        Refresh();
        return;
    }
    if (e.LeftUp()) {
        const bool wasPressed = pressed_;
        pressed_ = arrowPressed_ = hot_ = false;
        if (HasCapture())
            ReleaseMouse();
        // The command is posted only if the press began on the body and the release is inside the
        // client area and off the arrow; releasing elsewhere cancels.
        if (wasPressed && wxRect(GetClientSize()).Contains(e.GetPosition()) && !InArrow(e.GetX()))
            PostCommand();
        Refresh();
    }
}

void CTrackSplitButton::OnCaptureLost(wxMouseCaptureLostEvent&) {
    // A lost capture clears the state without posting anything.
    pressed_ = hot_ = false;
    Refresh();
}

void CTrackSplitButton::OnKillFocus(wxFocusEvent& e) {
    arrowPressed_ = false;
    e.Skip();
}

// --- CPaletteBar -------------------------------------------------------------------

CPaletteBar::CPaletteBar(wxWindow* parent, const std::vector<QkToolButton>& buttons, std::string resourceModule)
    : wxPanel(parent, wxID_ANY) {
    qk::ResourceScope scope(resourceModule);
    for (const QkToolButton& b : buttons) {
        if (b.kind == QkToolButton::Separator)
            continue;
        wxBitmap bmp = b.bitmapId ? qk::LoadResourceBitmap(b.bitmapId) : wxBitmap();
        // A missing id or a failed load falls back to a 16x16 stock art bitmap.
        if (!bmp.IsOk())
            bmp = QkArtBitmap(wxART_EXECUTABLE_FILE, wxSize(16, 16));
        auto* button = new wxBitmapToggleButton(this, WxCommand(b.command), bmp);
        if (b.tipStringId)
            button->SetToolTip(Text.FirstLine(b.tipStringId));
        buttons_.push_back(button);
    }
    Relayout(columns_);
}

void CPaletteBar::SetColumns(int n) {
    n = std::max(1, n);
    columns_ = floatingColumns_ = n;
    Relayout(n);
}

void CPaletteBar::OnDockChanged(qk::frame::Dock dock) {
    // PaletteColumnsFor picks the count for the new dock. The floating count is kept untouched
    // when the bar is docked.
    const int n = qk::frame::PaletteColumnsFor(dock, floatingColumns_, ButtonCount());
    const int keepFloating = floatingColumns_;
    columns_ = n;
    Relayout(n);
    if (dock != qk::frame::Dock::Floating)
        floatingColumns_ = keepFloating;
}

std::vector<bool> CPaletteBar::Wraps() const { return qk::frame::PaletteWraps(ButtonCount(), columns_); }

void CPaletteBar::Relayout(int columns) {
    // The old sizer is deleted, but the buttons stay children of the panel.
    SetSizer(nullptr, true);  // the old sizer lets go of the buttons
    // One-pixel gaps, with the rows derived from the count: for example, 5 buttons in 2 columns
    // make 3 rows.
    auto* sizer = new wxGridSizer(std::max(1, columns), 1, 1);
    for (wxWindow* b : buttons_)
        sizer->Add(b);
    SetSizer(sizer, true);
    Layout();
    // Shrinks the panel to the sizer's minimum size.
    Fit();
    Refresh();
}
