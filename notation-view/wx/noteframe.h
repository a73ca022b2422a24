// The notation module's child frames: the notes frame (the melody view
// filling the page) and the lyrics frame.
#pragma once

#include "viewframe/wx/qkchildwnd.h"

class INotationPane;

// The notes frame: the melody view filling the page.
class CNoteFrame : public CQkMidiChildWnd {
public:
    void OnCreateClient() override;
    INotationPane* GetNotationWindow() const { return window_; }

protected:
    void BindCommands();

    INotationPane* window_ = nullptr;

private:
    wxDECLARE_DYNAMIC_CLASS(CNoteFrame);
};

// The lyrics frame: the melody view above (the lyric editor joins it below).
class CSongTextFrame : public CNoteFrame {
    wxDECLARE_DYNAMIC_CLASS(CSongTextFrame);
};
