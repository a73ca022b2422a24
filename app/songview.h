// The program's own view of a song: the measure ruler over an overview of the
// song (title, tracks with their notes, the chords of the visible measures).
// It shows every song when no view module is bound, and stands in for the
// print-layout view as the main template's view.
#pragma once

#include <memory>

#include "viewframe/wx/qkchildwnd.h"
#include "viewframe/wx/qkframe.h"

class CMidiRulerBar;
class wxPanel;

class CSongChildWnd : public CQkMidiChildWnd {
public:
    void OnCreateClient() override;
    CMidiRulerBar* GetRuler() const { return ruler_; }
    wxWindow* GetOverview() const { return overview_; }

private:
    CMidiRulerBar* ruler_ = nullptr;
    wxWindow* overview_ = nullptr;
    wxDECLARE_DYNAMIC_CLASS(CSongChildWnd);
};

class CSongView : public CQkMidiView {
public:
    CSongView();
    void OnUpdate(wxView* sender, wxObject* hint) override;
    bool OnCreate(wxDocument* doc, long flags) override;
    CSongChildWnd* GetSongFrame() const;
    // Which melody tracks the view shows (qk::app::melody): 0 both, 1 or 2.
    int GetMelodyChoice() const { return melodyChoice_; }
    int ShownMelody() const override { return melodyChoice_; }

private:
    void OnMelodyCommand(wxCommandEvent& e);
    void OnUpdateMelody(wxUpdateUIEvent& e);
    int melodyChoice_ = 0;

    wxDECLARE_DYNAMIC_CLASS(CSongView);
};

// The frame point of the program's own view (kind 2: not a module of its own).
std::unique_ptr<CQkFrame> MakeSongOverviewPoint();

// The resource id of the song view's kind, icons and toolbar.
inline constexpr int kSongViewResource = 130;
