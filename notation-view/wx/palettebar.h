// The floating "Numbered" palette of the notation module: a page chooser and
// the page's 18 buttons in two columns, drawn from the music fonts. A button
// (or a page) runs its command in the active notes frame; the buttons show
// that frame's settings (checked sunk, disabled greyed). Where it stands,
// whether it is wanted and its page are kept in the program's settings.
#pragma once

#include <wx/frame.h>

#include "notation-view/core/paletteplace.h"

class CNoteFrame;
class wxChoice;

class CPaletteBar : public wxFrame {
public:
    static constexpr int kCell = 30;
    static constexpr int kColumns = 2;

    explicit CPaletteBar(wxWindow* parent);
    ~CPaletteBar() override;
    // Whether the palette is wanted; it shows only while a notes frame is the
    // active child.
    void SetWanted(bool wanted);
    bool IsWanted() const { return wanted_; }
    // Whether the palette was wanted when the program last ended.
    bool WasWantedBefore() const { return keptVisible_; }
    // The notes frame the palette works on (the active child, when it is one).
    static CNoteFrame* ActiveNoteFrame();
    // The frame's settings changed elsewhere (a view's keys): the buttons
    // show them again.
    void ShowState();

private:
    void ShowPage(int page);
    void Run(int command);
    void PaintButtons(wxPaintEvent&);

    wxChoice* pages_ = nullptr;
    wxWindow* buttons_ = nullptr;
    void FollowActiveChild(wxIdleEvent& e);
    void ShowPalette(bool show);
    void SavePlace();

    int page_ = -1;
    bool wanted_ = false;
    bool placed_ = false;
    bool keptVisible_ = true;
    qk::gallidor::PalettePlace place_;
    wxWindow* owner_ = nullptr;
};
