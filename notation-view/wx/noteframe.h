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

#include <array>
#include <memory>
#include <string>
#include <vector>

#include "notation-view/core/melodypanes.h"
#include "notation-view/core/noteclipboard.h"
#include "notation-view/core/noteframestate.h"
#include "notation-view/core/symbolplacer.h"
#include <wx/weakref.h>

#include "notation-view/wx/rulerbar.h"
#include "viewframe/wx/qkchildwnd.h"

class INotationPane;
class CQkFrame;
class CQkDocument;

// The module's frame point (null before the program bound it).
CQkFrame* NotationFramePoint();
class wxTextCtrl;
class wxSplitterWindow;

class CNoteFrame : public CQkMidiChildWnd {
public:
    void OnCreateClient() override;
    // Shows melody track 1 or 2 (any other track shows the first).
    void SetTrackView(int track, int mode, int parameter) override;
    // The active pane (the one the commands, the ruler and the clipboard work on).
    INotationPane* GetNotationWindow() const { return window_; }
    // Every melody pane, top row first.
    std::vector<INotationPane*> GetPanes() const;
    const qk::gallidor::MelodyPanes& GetMelodyPanes() const { return melody_; }
    // Runs one of the melody panes' commands (melody 1 and 2, swap, both, one).
    bool RunMelodyCommand(int id);
    // The track the frame point's track button names for this frame.
    int FramePointTrack() const { return melody_.FramePointTrack(); }
    qk::gallidor::NoteFrameState& State();
    // Runs one of the state's commands and hands the settings to the view.
    bool RunStateCommand(int id);
    // After the settings changed (a view's length, dot or octave key): every
    // pane enters with them and the palette shows them.
    void ShowState();
    // Leaving the active state: the tool goes back to Select.
    void OnDeactivateFrame() override;
    // Playback starts or goes on: the panes show where it is.
    void PrepareToPlay(wxDocument* doc) override;
    // The ruler and the view after a change of the song or the layout.
    void RefreshAll();

    // The palette page shared by every notes frame of the module.
    static int GetPalettePage();
    static void SetPalettePage(int page);

protected:
    // The ruler over the melody view in a panel of `parent`; binds the
    // frame's tools to the view.
    wxWindow* CreateMelody(wxWindow* parent);
    void BindCommands();
    void ApplyState();
    void ApplyState(INotationPane& pane);
    // The song's melody tracks (0..2).
    int MelodyCount() const;
    // A pane's window takes the frame's mouse handling and its overlay.
    void BindPane(INotationPane* pane);
    // The pane under the focus or the mouse becomes the active one: the ruler,
    // the symbol placement and the text box go with it.
    void SetActivePane(INotationPane* pane);
    void ApplyMelodyChange(const qk::gallidor::MelodyPanes::Change& change);
    // Every pane shows the measures `leader` shows (the active pane's when
    // none is named).
    void AlignPanes(INotationPane* leader = nullptr);
    // Whether the frame may split into two melody panes.
    virtual bool CanSplit() const { return true; }
    // After the panes or their tracks changed.
    virtual void MelodyShown() {}
    static std::unique_ptr<qk::gallidor::SymbolPlacer> MakePlacer(INotationPane& pane, CQkDocument* doc);
    // The view's mouse while symbols are placed; false leaves the event to the view.
    bool OnPaneLeftDown(wxMouseEvent& e);
    void CommitTextBox();
    void RunGraceDialog(qk::Point at);
    void Copy(bool cut);
    void Paste();

    INotationPane* window_ = nullptr;
    std::array<INotationPane*, qk::gallidor::MelodyPanes::kMaxRows> panes_{};
    wxSplitterWindow* splitter_ = nullptr;
    qk::gallidor::MelodyPanes melody_;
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
