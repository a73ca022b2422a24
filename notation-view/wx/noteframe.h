// The notation module's child frames: the notes frame (the measure ruler over
// the melody view) and the lyrics frame.
//
// The notes frame keeps the input settings (NoteFrameState) that its
// commands, menus and the floating palette change, and hands them to the
// view: the tool, the length and dots of entered notes, the octave, the grid,
// Snap and the zoom. With the Write tool on a symbol page of the palette, the
// mouse in the view places the chosen symbol (SymbolPlacer): spans with a
// preview, the text box in place, the grace-notes dialog. It also keeps the
// note clipboard (copy, cut and paste of the ruler's selection).
#pragma once

#include <memory>
#include <string>

#include "notation-view/core/noteclipboard.h"
#include "notation-view/core/noteframestate.h"
#include "notation-view/core/symbolplacer.h"
#include <wx/weakref.h>

#include "notation-view/wx/rulerbar.h"
#include "viewframe/wx/qkchildwnd.h"

class INotationPane;
class CQkFrame;

// The module's frame point (null before the program bound it).
CQkFrame* NotationFramePoint();
class wxTextCtrl;

class CNoteFrame : public CQkMidiChildWnd {
public:
    void OnCreateClient() override;
    // Shows melody track 1 or 2 (any other track shows the first).
    void SetTrackView(int track, int mode, int parameter) override;
    INotationPane* GetNotationWindow() const { return window_; }
    qk::gallidor::NoteFrameState& State();
    // Runs one of the state's commands and hands the settings to the view.
    bool RunStateCommand(int id);
    // The ruler and the view after a change of the song or the layout.
    void RefreshAll();

    // The palette page shared by every notes frame of the module.
    static int GetPalettePage();

protected:
    // The ruler over the melody view in a panel of `parent`; binds the
    // frame's tools to the view.
    wxWindow* CreateMelody(wxWindow* parent);
    void BindCommands();
    void ApplyState();
    // The view's mouse while symbols are placed; false leaves the event to the view.
    bool OnPaneLeftDown(wxMouseEvent& e);
    void CommitTextBox();
    void RunGraceDialog(qk::Point at);
    void Copy(bool cut);
    void Paste();

    INotationPane* window_ = nullptr;
    // Held weakly: the view's paint refreshes it while the frame's windows go.
    wxWeakRef<CMeasureRulerBar> ruler_;
    wxTextCtrl* textBox_ = nullptr;
    qk::Point textAt_{};
    qk::gallidor::NoteFrameState state_;
    qk::gallidor::NoteClipboard clipboard_;
    std::unique_ptr<qk::gallidor::SymbolPlacer> placer_;

private:
    wxDECLARE_DYNAMIC_CLASS(CNoteFrame);
};

// The lyrics frame: the melody view above the lyric editor, in a splitter.
// Typing in the editor stores the track's lyric (LyricEdit's rules) and
// scrolls the melody to the note of the first changed syllable; Space and
// Enter type there.
class CSongTextFrame : public CNoteFrame {
public:
    void OnCreateClient() override;
    // Shows the track's lyric as the song holds it.
    void BindLyric();
    void SetTrackView(int track, int mode, int parameter) override;
    wxTextCtrl* GetLyricEditor() const { return editor_; }

private:
    void OnLyricChanged();

    wxTextCtrl* editor_ = nullptr;
    std::string lastText_;

    wxDECLARE_DYNAMIC_CLASS(CSongTextFrame);
};
