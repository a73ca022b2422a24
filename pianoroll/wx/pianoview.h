// The piano roll's windows: the frame (CPianoFrame) with the measure ruler
// above a splitter that holds the note pane over the lane pane, the note
// pane's window, and the document view (CPianoView) that owns the pane's
// controller. The windows only forward input to the controller and paint what
// it draws.
#pragma once

#include <memory>

#include <wx/bitmap.h>
#include <wx/window.h>

#include "pianoroll/core/lanepane.h"
#include "pianoroll/core/pianoroll.h"
#include "viewframe/wx/qkchildwnd.h"
#include "viewframe/wx/viewsite.h"

class CMidiRulerBar;
class CPianoFrame;
class CPianoView;
class wxSplitterWindow;

// The module's name: the scope of its command ids and its resources.
inline constexpr const char* kTamblinorModule = "Tamblinor";

// The command ids of the module (its own scope, plus the shared melody button).
namespace tamblinor {
inline constexpr int kToolSelect = qk::kFirstEditToolCommand;  // ... 33019 (EditToolOfCommand)
inline constexpr int kToolLine = qk::kLastEditToolCommand;
inline constexpr int kSnap = 33020;
inline constexpr int kSelectMelody = 33021;
inline constexpr int kMelody1 = 33029;
inline constexpr int kMelody2 = 33030;
inline constexpr int kMelodyTwoTracks = 33031;
inline constexpr int kMelodyOneTrack = 33231;
inline constexpr int kZoomIn = 33225;
inline constexpr int kZoomOut = 33226;
// The lanes of the lane pane: lane = command - kLaneFirst (0 velocity ... 4
// pressure); the controller lane: controller index = command - kControllerFirst.
inline constexpr int kLaneFirst = 33600;
inline constexpr int kLaneLast = 33604;
inline constexpr int kControllerFirst = 33610;
inline constexpr int kControllerLast = 33623;
inline constexpr int kResourceId = 200;
inline constexpr int kToolBar = 301;
// Each pane starts at this height.
inline constexpr int kPaneHeight = 200;
// The wx id of one of the module's commands.
int WxId(int command);
}  // namespace tamblinor

// The note pane's window: a vertical scroll bar over the rows, the back
// buffer the controller paints, the overlays (ghost, rubber band, play cursor)
// painted over it.
class CPianoPane : public wxWindow {
public:
    CPianoPane(wxWindow* parent, CPianoFrame* frame);
    void SetView(CPianoView* view) { view_ = view; }
    // Repaints the back buffer (false: only the overlay) and shows it.
    void Redraw(bool buffer);
    void UpdateScrollBar();
    const wxBitmap& BackBuffer() const { return back_; }

private:
    void OnPaint(wxPaintEvent&);
    void OnSize(wxSizeEvent&);
    void OnMouse(wxMouseEvent&);
    void OnCaptureLost(wxMouseCaptureLostEvent&);
    void OnKey(wxKeyEvent&);
    void OnScroll(wxScrollWinEvent&);
    void PaintBuffer();
    void SetCursorFor(const wxPoint& p);

    CPianoFrame* frame_;
    CPianoView* view_ = nullptr;
    wxBitmap back_;
    bool bufferValid_ = false;
};

// The lower pane: the controller lanes, with the scale in the keyboard's
// strip. Its horizontal scroll bar moves the measures of both panes, its
// vertical one the lane when the pane is lower than the scale.
class CLanePane : public wxWindow {
public:
    CLanePane(wxWindow* parent, CPianoFrame* frame);
    void SetView(CPianoView* view) { view_ = view; }
    void UpdateScrollBars();
    // Takes the client size; a pane taller than the lane's scale asks the
    // frame for the scale's height.
    void FitHeight();
    qk::piano::LanePaneController* Controller() const;

private:
    void OnPaint(wxPaintEvent&);
    void OnSize(wxSizeEvent&);
    void OnMouse(wxMouseEvent&);
    void OnCaptureLost(wxMouseCaptureLostEvent&);
    void OnKey(wxKeyEvent&);
    void OnScroll(wxScrollWinEvent&);

    CPianoFrame* frame_;
    CPianoView* view_ = nullptr;
};

class CPianoFrame : public CQkMidiChildWnd {
public:
    void OnCreateClient() override;
    void SetTrackView(int track, int lane, int controller) override;
    void PrepareToPlay(wxDocument* doc) override;

    // The upper pane gets the panes' total height minus the height, at least 50.
    void SetLanePaneHeight(int height);
    int GetUpperPaneHeight() const;

    qk::EditTool GetTool() const { return tool_; }
    bool GetSnap() const { return snap_; }
    CMidiRulerBar* GetRuler() const { return ruler_; }
    CPianoPane* GetPane() const { return pane_; }
    CLanePane* GetLanes() const { return lanes_; }
    // Repaints the ruler and both panes (the measures moved, the song changed).
    void RedrawAll();
    // Makes a measure the first visible one (within the song) and repaints;
    // false when the measures did not move.
    bool ScrollMeasuresTo(int measure);
    // A sideways wheel, or shift and the wheel: one measure a notch; false
    // for a wheel event that is not one of these.
    bool ScrollMeasuresByWheel(const wxMouseEvent& e);
    CPianoView* GetPianoView() const;
    // Shows a melody track (any value but 1 and 2 shows track 1 where the
    // command asks so) and tells the frame point.
    void ShowTrack(int track);

private:
    void OnCommand(wxCommandEvent&);
    void OnUpdateCommand(wxUpdateUIEvent&);

    CMidiRulerBar* ruler_ = nullptr;
    wxSplitterWindow* splitter_ = nullptr;
    CPianoPane* pane_ = nullptr;
    CLanePane* lanes_ = nullptr;
    qk::EditTool tool_ = qk::EditTool::kSelect;
    bool snap_ = false;

    wxDECLARE_DYNAMIC_CLASS(CPianoFrame);
};

class CPianoView : public CQkMidiView {
public:
    ~CPianoView() override;
    bool OnCreate(wxDocument* doc, long flags) override;
    bool OnClose(bool deleteWindow) override;
    void OnUpdate(wxView* sender, wxObject* hint) override;

    // Null before the view is attached to its document and frame.
    qk::piano::PianoRollController* Controller() { return controller_.get(); }
    qk::piano::LanePaneController* Lanes() { return lanes_.get(); }
    // Shows a lane (-1 keeps it) with a controller index.
    void SetLane(int lane, int controllerIndex);
    CPianoFrame* GetPianoFrame() const;
    void ShowTrack(int track);
    // The play position's absolute tick (-1 when the song is not playing or
    // was never located).
    int32_t PlayTick() const;
    // Follows the document's play position: the ruler's mark, the pane's
    // cursor; a scrolled ruler repaints the pane.
    void FollowPlayPosition();

private:
    void Attach();
    void Detach();

    // The panes' site: commits through the document (the frame repaints after
    // each), sounds through the engine, asks through the dialogs. Before the
    // controllers, which borrow it.
    std::unique_ptr<CQkViewSite> site_;
    std::unique_ptr<qk::piano::PianoRollController> controller_;
    // After the note pane's controller, which it borrows.
    std::unique_ptr<qk::piano::LanePaneController> lanes_;
    int lane_ = 0;
    int controllerIndex_ = 0;
    uint64_t generation_ = 0;
    int32_t lastPlayTick_ = -1;

    wxDECLARE_DYNAMIC_CLASS(CPianoView);
};
