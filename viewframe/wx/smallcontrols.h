// Small controls of the MIDI views' toolbars: the track split button (a body
// that posts its command and an arrow that opens the melody menu), the palette
// bar that wraps its buttons in columns, and the track toolbar that holds the
// split button.
#pragma once

#include <string>
#include <vector>

#include <wx/aui/auibar.h>
#include <wx/control.h>
#include <wx/panel.h>

#include "viewframe/core/framelogic.h"
#include "viewframe/wx/qkframe.h"

class wxMenu;
class wxSizer;

class CTrackSplitButton : public wxControl {
public:
    static constexpr int kArrowWidth = 15;

    // `baseMenu` stands for the module's melody menu; its first items are
    // dropped by the popup (see BuildMelodyMenu).
    CTrackSplitButton(wxWindow* parent, const wxString& text, int command,
                      std::vector<qk::frame::MenuEntry> baseMenu, wxWindow* owner, std::string resourceModule);

    // Loads the text by string id; an empty string is ignored.
    void SetTextById(int stringId);
    void SetText(const wxString& text);
    wxString GetText() const { return text_; }
    int GetCommand() const { return command_; }
    wxColour GetTextColour() const { return colour_; }

    // A fresh popup each time (items never lost over repeated openings).
    wxMenu* BuildPopup() const;
    // The command the body sends, posted to the owner (or the parent).
    void PostCommand();
    // Opens the popup under the arrow (modal while it shows).
    void OpenPopup();

    wxSize DoGetBestSize() const override;

private:
    void OnPaint(wxPaintEvent&);
    void OnMouse(wxMouseEvent&);
    void OnCaptureLost(wxMouseCaptureLostEvent&);
    void OnKillFocus(wxFocusEvent&);
    bool InArrow(int x) const { return x >= GetClientSize().x - kArrowWidth; }
    wxWindow* Target() const { return owner_ ? owner_ : GetParent(); }

    wxString text_;
    int command_;
    std::vector<qk::frame::MenuEntry> baseMenu_;
    wxWindow* owner_;
    std::string resourceModule_;
    wxColour colour_{255, 64, 0};
    bool hot_ = false, pressed_ = false, arrowPressed_ = false;
};

// A toolbar-like bar of toggle buttons wrapped into columns.
class CPaletteBar : public wxPanel {
public:
    CPaletteBar(wxWindow* parent, const std::vector<QkToolButton>& buttons, std::string resourceModule);
    // n (at least 1) columns, also the floating count.
    void SetColumns(int n);
    int GetColumns() const { return columns_; }
    int GetFloatingColumns() const { return floatingColumns_; }
    // The docking changed: floating takes the floating count, left or right one
    // column, top or bottom one row.
    void OnDockChanged(qk::frame::Dock dock);
    // Which buttons end a row (for tests and layout).
    std::vector<bool> Wraps() const;
    int ButtonCount() const { return static_cast<int>(buttons_.size()); }

private:
    void Relayout(int columns);
    std::vector<wxWindow*> buttons_;
    int columns_ = 2;
    int floatingColumns_ = 2;
};

// The MIDI views' track toolbar: it answers the bar query with 1.
class CTrackToolBar : public wxAuiToolBar {
public:
    CTrackToolBar(wxWindow* parent) : wxAuiToolBar(parent, wxID_ANY, wxDefaultPosition, wxDefaultSize,
                                                   wxAUI_TB_DEFAULT_STYLE | wxAUI_TB_HORZ_LAYOUT) {}
    static long QueryBar() { return 1; }
};
