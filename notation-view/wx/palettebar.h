// The floating "Numbered" palette of the notation module: a page chooser and
// the page's 18 buttons in two columns. A button (or a page) runs its command
// in the active notes frame; the buttons show that frame's settings.
#pragma once

#include <vector>

#include <wx/minifram.h>

class CNoteFrame;
class wxChoice;
class wxBitmapToggleButton;

class CPaletteBar : public wxMiniFrame {
public:
    explicit CPaletteBar(wxWindow* parent);
    // The notes frame the palette works on (the active child, when it is one).
    static CNoteFrame* ActiveNoteFrame();

private:
    void BuildPage(int page);
    void Run(int command);

    wxChoice* pages_ = nullptr;
    std::vector<wxBitmapToggleButton*> buttons_;
    int page_ = -1;
};
