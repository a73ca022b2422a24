// The print-layout view's windows: the frame (CPrintFrame) with the two page
// rulers beside the page window, the page window that shows the current page
// from an off-screen page (with the play mark and the selection as overlays),
// and the document view (CStaffPrnView) that owns the view's logic. The
// windows forward input to the logic and show what it draws.
#pragma once

#include <memory>
#include <vector>

#include <wx/bitmap.h>
#include <wx/scrolwin.h>
#include <wx/window.h>

#include "platform/canvas/bitmap.h"
#include "platform/canvas/cairocanvas.h"
#include "printview/core/printcontroller.h"
#include "viewframe/core/docdata.h"
#include "viewframe/wx/qkchildwnd.h"

class CPageRuler;
class CPrintFrame;
class CStaffPrnView;

// The module's name: the scope of its command ids and its resources.
inline constexpr const char* kOrvedalModule = "Orvedal";

namespace orvedal {
// The module's commands.
inline constexpr int kResourceId = 130;
inline constexpr int kTitleObject = 32797;
inline constexpr int kKeyObject = 32798;
inline constexpr int kPageNumber = 32800;
inline constexpr int kTextObject = 32801;
inline constexpr int kNotePrint = 32802;
inline constexpr int kPageSide = 32803;
inline constexpr int kNextPage = 32804;
inline constexpr int kPrevPage = 32805;
inline constexpr int kEnlargeFont = 32806;
inline constexpr int kEnlargeLines = 32807;
inline constexpr int kReduceLines = 32808;
inline constexpr int kReduceFont = 32809;
inline constexpr int kScoreColour = 32810;
inline constexpr int kSongTextFont = 32811;
inline constexpr int kExportPdf = 32812;
inline constexpr int kSelectMelody = 33021;
inline constexpr int kMelody1 = 33029;
inline constexpr int kMelody2 = 33030;
inline constexpr int kMelodyTwoTracks = 33031;
inline constexpr int kMelodyOneTrack = 33231;
inline constexpr int kOrderForward = 32771;
inline constexpr int kOrderBackward = 32772;
inline constexpr int kOrderFront = 32773;
inline constexpr int kOrderGoBack = 32774;
// The shared command that inserts a new object.
inline constexpr int kInsertNewObject = 57856;
inline constexpr int kExportItem = 32775;
inline constexpr int kImportItem = 32776;
inline constexpr int kApplyCurrentPage = 32779;
inline constexpr int kApplyAllPages = 32780;
inline constexpr int kToolBar = 4;
// The page's place in the page window at least (pixels from the corner).
inline constexpr int kPageOrigin = 30;
inline constexpr int kRulerThickness = 20;
// The wx id of one of the module's commands.
int WxId(int command);
}  // namespace orvedal

// The page window: the area right of the vertical ruler and below the
// horizontal one. Its virtual size is the page plus a border of 30 pixels.
// It shows the off-screen page with the controller's overlay and the play
// mark, and forwards the mouse to the controller in page pixels.
class CPageWindow : public wxScrolledCanvas {
public:
    CPageWindow(wxWindow* parent, CPrintFrame* frame);
    void SetView(CStaffPrnView* view) { view_ = view; }
    // Draws the current page into the off-screen page again and shows it.
    void RedrawPage();
    // Shows the off-screen page again (the overlays only).
    void RefreshPage() { Refresh(false); }
    // Follows the page's size: the virtual size and the page's origin.
    void UpdateExtent();
    // Where the page's top-left corner is in the window (scrolled).
    wxPoint PageOrigin() const;
    // A window point as a page point and back.
    qk::Point ToPage(const wxPoint& p) const;
    wxPoint FromPage(qk::Point p) const;
    // Where a new object's corner goes: 10 pixels into the part of the page
    // that shows, past the page's border (page pixels).
    qk::Point NewObjectCorner() const;
    // Moves the play mark (none: -1, -1), repainting only its old and new
    // strips, and scrolls so that the mark's line stays in sight.
    void SetPlayMark(qk::Point page);
    // Scrolls so that a rectangle of the page (page pixels) shows.
    void ShowPageRect(const qk::Rect& r);
    const qk::Bitmap* OffscreenPage() const { return page_.get(); }

private:
    void OnPaint(wxPaintEvent&);
    void OnSize(wxSizeEvent&);
    void OnMouse(wxMouseEvent&);
    void OnScroll(wxScrollWinEvent&);
    void OnCaptureLost(wxMouseCaptureLostEvent&);
    wxRect MarkRect(qk::Point p) const;
    orvedal::PrintController* Controller() const;

    CPrintFrame* frame_;
    CStaffPrnView* view_ = nullptr;
    std::unique_ptr<qk::Bitmap> page_;
    wxBitmap shown_;
    qk::Point mark_{-1, -1};
    orvedal::PageCursor cursor_ = orvedal::PageCursor::kArrow;
};

class CPrintFrame : public CQkMidiChildWnd {
public:
    void OnCreateClient() override;
    void PrepareToPlay(wxDocument* doc) override;

    CPageWindow* GetPageWindow() const { return page_; }
    CPageRuler* GetRuler(bool horizontal) const { return horizontal ? hruler_ : vruler_; }
    CStaffPrnView* GetPrintView() const;
    // Repaints both rulers.
    void RedrawRulers();

protected:
    bool TryBefore(wxEvent& event) override;

private:
    void OnCommand(wxCommandEvent&);
    void OnUpdateCommand(wxUpdateUIEvent&);
    void OnActivate();

    CPageWindow* page_ = nullptr;
    CPageRuler* hruler_ = nullptr;
    CPageRuler* vruler_ = nullptr;

    wxDECLARE_DYNAMIC_CLASS(CPrintFrame);
};

// The document view of the print layout: it owns the controller, takes the
// document's hints to it, and runs what needs the desktop (dialogs, files,
// the clipboard, printing) around the controller's edits.
class CStaffPrnView : public CQkMidiView, public qk::IPrintParamStore, public orvedal::IPrintViewSite {
public:
    CStaffPrnView();
    ~CStaffPrnView() override;
    bool OnCreate(wxDocument* doc, long flags) override;
    bool OnClose(bool deleteWindow) override;
    void OnUpdate(wxView* sender, wxObject* hint) override;
    // The melody choice (0 both melodies, 1 or 2), which the track box names
    // through NameShownMelody; before the view is attached, the first melody.
    int ShownMelody() const override;
    // The view's parameters into the document's blob (before a save).
    void StoreParam(std::vector<uint8_t>& blob) override;
    // IPrintViewSite: an edit into the document's history.
    bool Commit(std::unique_ptr<qk::DocEdit> edit, const qk::DocChangeHint& hint) override;

    // Null before the view is attached to its document.
    orvedal::PrintController* Controller() { return controller_.get(); }
    orvedal::StaffPrnLogic* Logic() { return controller_ ? &controller_->Logic() : nullptr; }
    CPrintFrame* GetPrintFrame() const;

    // Lays the pages out again when asked, draws the current page and shows it.
    void UpdateView(bool repaginate);
    // Follows the document's play position: the page turns, or the mark
    // moves; the current line stays in sight.
    void DoPlay();
    // The melody choice (refused ones change nothing); the track box names it.
    void ChooseMelody(int choice);
    // Pages to a PDF file the user names.
    void ExportPdf();
    bool ExportPdfTo(const wxString& path, wxString* error);
    void Print(bool preview);
    void PrintSetup();
    // Dialogs on the document's page settings.
    void EditPageNumber();
    void EditPageSide();
    void EditNotePrint();
    void EditScoreColour();
    void EditTrackSettings();

    // The page objects: the document's list (null: the document keeps none).
    qk::PageObjectList* Objects();
    int Selected() const { return controller_ ? controller_->Selected() : -1; }
    // The commands on the page objects (each an edit of the song).
    void AddTitleObject();
    void AddKeyObject();
    void AddTextObject();
    // Copy: the selected object, or the score of the page when the score is
    // selected (as a picture).
    bool Copy();
    bool CanCopy() const;
    void CutSelected();
    void Paste();
    void DeleteSelected();
    void ApplyToPages(bool all);
    void MoveInOrder(int command);
    void InsertNewObject();
    void ChangeNoteScale(bool reduce);
    void ChangeLines(bool enlarge, unsigned kind);
    void ExportItem();
    void ImportItem();
    // Runs the object's verb (Ctrl: open it).
    void RunVerb(int index, bool open);
    // Says why an object could not be made or edited.
    void ShowObjectError(const wxString& why);
    // After an edit: the pages drawn again and the window told.
    void Edited(bool committed);

private:
    void Attach();
    // The title and key of a new song, once.
    void GiveNewSongObjects();

    std::unique_ptr<qk::Bitmap> referenceBitmap_;
    std::unique_ptr<qk::CairoCanvas> reference_;
    std::unique_ptr<orvedal::ITextObjects> text_;
    std::unique_ptr<orvedal::PrintController> controller_;

    wxDECLARE_DYNAMIC_CLASS(CStaffPrnView);
};
