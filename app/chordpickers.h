// The two chord pickers that open at the mouse when a view asks to edit a
// chord: the root menu (17 root names drawn as rows) and, beside it, the list
// of chord types. Moving the mouse over a root makes it current; choosing a
// type (a click, or Return) writes the chord through the callback; Escape, a
// click elsewhere in the program or leaving the program closes both.
//
// Keys: Up/Down/Home/End move in the list that has the keys (the roots first),
// Right goes to the types, Left back to the roots, Return chooses.
#pragma once

#include <cstdint>
#include <functional>

#include <wx/frame.h>

#include "app/core/chordpicker.h"

class wxListBox;
class CCodeSelect;

class CRootMenu : public wxFrame {
public:
    // Called with the edit the pickers were opened for, its root and type
    // those the user chose.
    using ChooseFn = std::function<void(const qk::ChordEdit& chosen)>;

    CRootMenu(wxWindow* parent, ChooseFn choose);
    ~CRootMenu() override;

    // The edit's chord (clamped to the tables) chosen, then shown with its
    // top-left at the screen point, kept on that point's monitor, the type
    // list beside it.
    void Open(const qk::ChordEdit& edit, const wxPoint& screen);
    // Hides both pickers; nothing is written.
    void Cancel();
    bool IsOpen() const;
    // A mouse press that reached the program in a window outside both pickers
    // closes them; true when it did.
    bool CancelOnPressOutside(wxWindow* window);

    CCodeSelect* GetCodeSelect() const { return codes_; }
    const qk::app::ChordChoice& Choice() const { return choice_; }
    int RowHeight() const { return rowHeight_; }
    // The window the rows are drawn on (it has the keys while the pickers are open).
    wxWindow* Rows() const { return rows_; }

    // The key handling both pickers share (their char hooks).
    void OnKey(wxKeyEvent& e);
    // A type chosen in the list (by the mouse): writes and closes.
    void ChooseType(int type);

private:
    void OnPaint(wxPaintEvent& e);
    void OnMotion(wxMouseEvent& e);
    void ShowChoice();

    ChooseFn choose_;
    wxWindow* rows_ = nullptr;
    CCodeSelect* codes_ = nullptr;
    qk::app::ChordChoice choice_;
    qk::ChordEdit edit_;  // the edit the pickers are open for
    int rowHeight_ = 0;
};

class CCodeSelect : public wxFrame {
public:
    explicit CCodeSelect(CRootMenu* menu);
    wxListBox* GetList() const { return list_; }
    // Selects a type without choosing it.
    void Select(int type);

private:
    CRootMenu* menu_;
    wxListBox* list_ = nullptr;
    bool pressed_ = false;  // a left press in the list since it was shown
};
