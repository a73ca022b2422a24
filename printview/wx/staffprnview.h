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
#include "printview/core/docobjects.h"
#include "printview/core/staffprnlogic.h"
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
    // Moves the play mark (none: -1, -1), repainting only its old and new strips.
    void SetPlayMark(qk::Point page);
    const qk::Bitmap* OffscreenPage() const { return page_.get(); }

private:
    void OnPaint(wxPaintEvent&);
    void OnSize(wxSizeEvent&);
    void OnMouse(wxMouseEvent&);
    void OnScroll(wxScrollWinEvent&);
    void OnCaptureLost(wxMouseCaptureLostEvent&);
    wxRect MarkRect(qk::Point p) const;

    CPrintFrame* frame_;
    CStaffPrnView* view_ = nullptr;
    std::unique_ptr<qk::Bitmap> page_;
    wxBitmap shown_;
    qk::Point mark_{-1, -1};
    // A drag of an object: which, where it started, where it is.
    int dragItem_ = -1;
    // The score rectangle selected, and what of it a drag moves (0: no drag).
    bool scoreSelected_ = false;
    unsigned scoreHit_ = 0;
    qk::Point dragFrom_{};
    qk::Point dragTo_{};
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

class CStaffPrnView : public CQkMidiView, public qk::IPrintParamStore {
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

    // Null before the view is attached to its document.
    orvedal::StaffPrnLogic* Logic() { return logic_.get(); }
    CPrintFrame* GetPrintFrame() const;

    // Lays the pages out again when asked, draws the current page and shows it.
    void UpdateView(bool repaginate);
    // Follows the document's play position: the page turns, or the mark moves.
    void DoPlay();
    // The melody choice (refused ones change nothing); the track box names it.
    void ChooseMelody(int choice);
    // Pages to a PDF file the user names.
    void ExportPdf();
    bool ExportPdfTo(const wxString& path, wxString* error);
    void Print(bool preview);
    void PrintSetup();
    // Margins changed by a ruler (the page objects moved along).
    void MarginsChanged(bool repaginate);
    // Dialogs on the document's page settings.
    void EditPageNumber();
    void EditPageSide();
    void EditNotePrint();
    void EditTrackSettings();

    // The page objects: the document's list (null: the document keeps none).
    qk::PageObjectList* Objects();
    int Selected() const { return selected_; }
    // The selected object, or null.
    qk::CQkCntrItem* SelectedObject();
    void Select(int index);
    // The title ("UnTitle", centred), the key and time of the first measure
    // (left, below the title) and a free text, on the current page.
    void AddTitleObject();
    void AddKeyObject();
    void AddTextObject();
    bool CopySelected();
    void CutSelected();
    void Paste();
    void DeleteSelected();
    // The selected object on the current page only, or on every page.
    void ApplyToPages(bool all);
    // The selected object in the drawing order (one of the order commands):
    // first (behind the others), last, or one step past its neighbour on the
    // current page.
    void MoveInOrder(int command);
    // A new object of a kind the user chooses from those the system's
    // servers make, on the current page, selected.
    void InsertNewObject();
    // The note scale one step down or up; the pages laid out again.
    void ChangeNoteScale(bool reduce);
    // The selected object to a ".QkObject" file, and an object from one
    // (placed near the shown corner of the page, on the current page).
    void ExportItem();
    void ImportItem();
    // Runs the object's verb (Ctrl: open it); the key object's colour comes back.
    void RunVerb(int index, bool open);

private:
    void Attach();
    void ReadPageNumber();
    // The default title and key objects of a new song.
    void MakeNewSongObjects();
    // The object's place on a page once it is there, and the view updated.
    void ObjectAdded(qk::CQkCntrItem* object);
    qk::CQkCntrItem* LoadTextObject(const char* what);
    // Takes the key, beats and unit of the song's first measure; true when
    // they differ from those taken before.
    bool KeyChanged();

    std::unique_ptr<qk::Bitmap> referenceBitmap_;
    std::unique_ptr<qk::CairoCanvas> reference_;
    std::unique_ptr<orvedal::StaffPrnLogic> logic_;
    std::unique_ptr<orvedal::DocObjects> objects_;
    int selected_ = -1;
    uint64_t generation_ = 0;
    // The key of the song's first measure as the key object last showed it.
    int shownKey_[3] = {0, 0, 0};
    uint32_t keyColour_ = 0;

    wxDECLARE_DYNAMIC_CLASS(CStaffPrnView);
};
