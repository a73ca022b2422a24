// The notation module's lyrics frame.
#pragma once

#include <string>

#include "notation-view/wx/noteframe.h"

class wxTextCtrl;

// The lyrics frame: the melody view above the lyric editor, in a splitter.
// Typing in the editor stores the track's lyric (LyricEdit's rules) and
// scrolls the melody to the note of the first changed syllable; Space and
// Enter type there.
class CSongTextFrame : public CNoteFrame {
public:
    void OnCreateClient() override;
    // Shows the track's lyric as the song holds it.
    void BindLyric();
    wxTextCtrl* GetLyricEditor() const { return editor_; }

protected:
    // The lyric editor follows one melody pane.
    bool CanSplit() const override { return false; }
    void MelodyShown() override { BindLyric(); }

private:
    void OnLyricChanged();

    wxTextCtrl* editor_ = nullptr;
    std::string lastText_;

    wxDECLARE_DYNAMIC_CLASS(CSongTextFrame);
};
