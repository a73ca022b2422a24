// The chord grid's windows: the frame (CChordFrame) with the measure ruler
// (its chord-mode button at the right end) above the grid's window, the grid
// window that forwards input to the controller and paints what it draws, and
// the document view (CNChordView).
#pragma once

#include <memory>

#include <wx/window.h>

#include "chordview/core/chordgrid.h"
#include "viewframe/wx/qkchildwnd.h"
#include "viewframe/wx/viewsite.h"

class CMidiRulerBar;
class CQkDocument;
class CChordFrame;
class CQkFrame;

namespace qk {
class QkMessageEvent;
}

namespace ferroskel {
// The module's name: the scope of its command ids and its resources.
inline constexpr const char* kModule = "Ferroskel";
inline constexpr int kResourceId = 130;
inline constexpr int kToolBar = 301;
inline constexpr int kToolSelect = qk::kFirstEditToolCommand;  // ... 33019 (EditToolOfCommand)
inline constexpr int kToolLine = qk::kLastEditToolCommand;
inline constexpr int kSnap = 33020;
inline constexpr int kMelody1 = 33029;
inline constexpr int kMelody2 = 33030;
inline constexpr int kMelodyTwoTracks = 33031;
inline constexpr int kMelodyOneTrack = 33231;
inline constexpr int kZoomIn = 33225;
inline constexpr int kZoomOut = 33226;
// The melody row's menu: views of its track.
inline constexpr int kMelodyMenu = 319;
inline constexpr int kFirstTrackView = 33219;  // ... 33224
// The grid menu: the part switches, then the level curves 0..8.
inline constexpr int kShowSwitches = 34100;
inline constexpr int kFirstCurve = 34101;  // ... 34109
inline constexpr int kShowTall = 34110;
inline constexpr int kStrToolsMenu = 4020;
inline constexpr int kStrGridMenu = 4021;
// The wx id of one of the module's commands.
int WxId(int command);
}  // namespace ferroskel

// The grid's window: both scroll bars, the picture the controller paints, the
// Line tool's rubber line over it.
class CChordGridWindow : public wxWindow {
public:
    CChordGridWindow(wxWindow* parent, CChordFrame* frame, CQkDocument* doc, CMeasureWindow* measures);
    ~CChordGridWindow() override;

    qk::chordgrid::ChordGridController& Grid() { return *grid_; }
    // Repaints the whole picture now (the hit areas answer for the song).
    void Redraw();
    void UpdateScrollBars();
    void OnDocumentChange(const qk::DocChangeHint& hint);

private:
    void OnPaint(wxPaintEvent&);
    void OnSize(wxSizeEvent&);
    void OnMouse(wxMouseEvent&);
    void OnScroll(wxScrollWinEvent&);
    // The wheel: the rows, or the measures (`measures`), by notches.
    void ScrollBy(int notches, bool measures);
    void ShowChoice(const qk::chordgrid::GridChoice& choice);
    void ShowMelodyMenu(int track, const wxPoint& at);

    CChordFrame* frame_;
    CQkDocument* doc_;
    std::unique_ptr<qk::chordgrid::IStyleLibrary> styles_;
    std::unique_ptr<CQkViewSite> site_;
    std::unique_ptr<qk::chordgrid::ChordGridController> grid_;
    int tooltip_ = -1;
};

class CChordFrame : public CQkMidiChildWnd {
public:
    void OnCreateClient() override;
    void PrepareToPlay(wxDocument* doc) override;

    CMidiRulerBar* GetRuler() const { return ruler_; }
    CChordGridWindow* GetGridWindow() const { return grid_; }
    // The measures moved or changed: the ruler redrawn with the play mark
    // where the document's play position now is (none when off the measures).
    void MarkPlayPosition();
    qk::EditTool GetTool() const { return tool_; }

private:
    void OnCommand(wxCommandEvent&);
    void OnUpdateCommand(wxUpdateUIEvent&);

    CMidiRulerBar* ruler_ = nullptr;
    CChordGridWindow* grid_ = nullptr;
    qk::EditTool tool_ = qk::EditTool::kWrite;

    wxDECLARE_DYNAMIC_CLASS(CChordFrame);
};

class CNChordView : public CQkMidiView {
public:
    CNChordView();
    void OnUpdate(wxView* sender, wxObject* hint) override;
    bool OnClose(bool deleteWindow) override;
    // The grid shows both melodies.
    int ShownMelody() const override { return 0; }

    // Mode 0 part switches, 1 tall melodies, 2 the level curve of `part`.
    void SetDisplayMode(int mode, int part);
    // The ruler follows the play position; the rows follow a scroll.
    void FollowPlayPosition();
    CChordFrame* GetChordFrame() const;

private:
    void OnMessage(qk::QkMessageEvent& e);

    wxDECLARE_DYNAMIC_CLASS(CNChordView);
};
