// The print-layout view's logic without a display: the song laid out on pages
// by the score engine inside the score rectangle of the page geometry, the
// current page, the melody choice, line spacing, the page objects drawn behind
// and over the score, the page number, the play mark and page turning while
// the song plays, and the pages written to a PDF file.
//
// The view lays the song out once, at the screen's resolution; the screen's
// off-screen page and the PDF draw that layout. Printing and the print
// preview lay the song out again for the printer's own page (PrinterLayout),
// which may give another page count; the screen's layout stays as it is. A
// transport step never lays the song out again: it moves the play mark or
// turns to the page the position is on.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "platform/canvas/canvas.h"
#include "printview/core/pagegeometry.h"
#include "score/lucimber.h"

class CMidiFile;

namespace qk {
class Bitmap;
}

namespace orvedal {

// The page number as the document keeps it (its page-number text style).
struct PageNumberText {
    PageNumberStyle style;
    qk::FontSpec font;  // height and width for 96 dots per inch
    qk::Color colour = qk::kBlack;
};

// What a transport step did.
struct PlayStep {
    enum Kind { kNone, kTurned, kMark } kind = kNone;
    qk::Point mark{-1, -1};  // page pixels, for kMark
};

class StaffPrnLogic {
public:
    // The melody choices: both melody tracks, the first, the second.
    static constexpr int kBothMelodies = 0;
    static constexpr int kMelody1 = 1;
    static constexpr int kMelody2 = 2;
    // Line spacing changes by this step, kept within these bounds.
    static constexpr float kLineSpaceStep = 0.05f;
    static constexpr float kLineSpaceMax = 1.0f;
    static constexpr float kLineSpaceMin = -0.5f;

    // The reference canvas stands for the screen (its resolution lays the
    // song out and measures texts); not owned, it outlives the logic.
    StaffPrnLogic(qk::Canvas& reference, qk::PageLayout& layout);
    ~StaffPrnLogic();
    StaffPrnLogic(const StaffPrnLogic&) = delete;
    StaffPrnLogic& operator=(const StaffPrnLogic&) = delete;

    // The song (not owned; null: none). False when the score engine refuses it.
    bool SetSong(CMidiFile* song);
    CMidiFile* Song() const { return song_; }
    void SetItems(PageItems* items) { items_ = items; }
    PageItems* Items() const { return items_; }

    // The printer's printable area; the page on the screen follows it.
    void SetPrinterPage(const PageDevice& printer);
    const PageDevice& PrinterPage() const { return printer_; }
    const PageDevice& Page() const { return page_; }
    PageGeometry& Geometry() { return geometry_; }

    // Lays the song out on the pages again (after any change of the song,
    // the page, the margins or the settings): the page count and the current
    // page within it.
    int UpdatePages();
    int PageCount() const { return pageCount_; }
    int CurrentPage() const { return currentPage_; }
    // Moves to a page (kept within the pages; page 0 when there are none).
    void SetCurrentPage(int page);
    bool CanGoNext() const { return currentPage_ + 1 < pageCount_; }
    bool CanGoPrev() const { return currentPage_ > 0; }
    bool NextPage();
    bool PrevPage();
    // How many times the song was laid out (a transport step must not).
    int LayoutCount() const { return layoutCount_; }

    // The melody choice. A choice that needs the second melody track on a
    // song without one is refused (false, nothing changes); a refused or
    // unchanged choice lays nothing out.
    int MelodyChoice() const { return melody_; }
    bool SetMelodyChoice(int choice);
    bool CanChooseMelody(int choice) const;
    // The choice after `choice` in the cycle both, first, second, skipping
    // those the song cannot take.
    int NextMelodyChoice(int choice) const;

    // Line spacing of a kind (0 between systems, 1 between staff lines, 2 at
    // the top of the page): the modifiers choose it (Ctrl: 1, else Shift: 2,
    // else 0).
    static unsigned LineKind(bool ctrl, bool shift) { return ctrl ? 1u : shift ? 2u : 0u; }
    bool CanEnlargeLines(unsigned kind) const;
    bool CanReduceLines(unsigned kind) const;
    bool EnlargeLines(unsigned kind);
    bool ReduceLines(unsigned kind);

    // The note scale: the document's staff size factor, the size the score
    // is drawn at (1 as its fonts are set). Reduce lowers it by a step while
    // it is above the least, Enlarge raises it by a step while it is below
    // the full size; a step never passes a bound. Both lay the pages out.
    static constexpr float kNoteScaleStep = 1.0f / 24.0f;
    static constexpr float kNoteScaleMin = 0.5f;
    static constexpr float kNoteScaleMax = 1.0f;
    float NoteScale() const { return geometry_.Layout().staffFactor; }
    bool CanReduceFont() const;
    bool CanEnlargeFont() const;
    bool ReduceFont();
    bool EnlargeFont();

    // The page number's style and font.
    void SetPageNumber(const PageNumberText& text) { pageNumber_ = text; }
    const PageNumberText& PageNumber() const { return pageNumber_; }

    // Draws a page on a canvas whose device pixels are page pixels (the
    // screen's off-screen page, or a scaled printer page): on the screen the
    // page is filled white first; layer-0 objects of the page, the score, the
    // page number, the other objects. The screen shows what prints: nothing
    // is cut at the margins.
    void RenderPage(qk::Canvas& dc, int page, bool screen);
    // The page's score rectangle (page pixels).
    qk::Rect ScoreRect(int page) const { return geometry_.ScoreRect(page_, page); }
    // The rectangle of object i on the page (page pixels).
    qk::Rect ItemRect(size_t i) const;
    // The last object of the current page under a point (page pixels), or -1.
    int HitTestItems(qk::Point p) const;
    bool ShowsOnPage(size_t i, int page) const;

    // A transport step to an absolute tick: on another page, that page
    // becomes current (kTurned: draw it again, nothing is laid out); on this
    // one, the mark's point (kMark). kNone without pages.
    PlayStep DoPlay(int32_t tick);
    // The play mark's rectangle around a point: 2 pixels wide, 10 above and
    // below.
    static qk::Rect PlayMarkRect(qk::Point p) { return {p.x - 1, p.y - 10, p.x + 1, p.y + 10}; }

    // The score engine's settings record, for the document's parameter blob:
    // the blob last loaded, byte for byte, while the settings are still those
    // it gave.
    std::vector<uint8_t> StoreParam();
    // A record that is missing, short or damaged gives the defaults.
    void LoadParam(const std::vector<uint8_t>& blob);

    // Writes every page to a PDF file (the page's size, the view's layout).
    // False with the reason when the file cannot be written.
    bool ExportPdf(const std::string& path, std::string* error);

    CPrintScore& Score() { return *score_; }

private:
    std::vector<uint8_t> Record();

    qk::Canvas& reference_;
    PageGeometry geometry_;
    std::unique_ptr<CPrintScore> score_;
    CMidiFile* song_ = nullptr;
    PageItems* items_ = nullptr;
    PageDevice printer_;
    PageDevice page_;
    PageNumberText pageNumber_;
    int pageCount_ = 0;
    int currentPage_ = 0;
    int melody_ = kMelody1;
    int layoutCount_ = 0;
    std::vector<uint8_t> loadedParam_;
    std::vector<uint8_t> loadedRecord_;
};

// The song laid out for a printer's own page: its printable size and
// resolution, the document's margins and insets, the view's settings, melody
// choice, page number and page objects, by an engine of its own measuring at
// the printer's resolution. Nothing of the view's layout changes. Make it
// again after the view's settings change.
class PrinterLayout {
public:
    PrinterLayout(StaffPrnLogic& screen, const PageDevice& printer);
    ~PrinterLayout();
    PrinterLayout(const PrinterLayout&) = delete;
    PrinterLayout& operator=(const PrinterLayout&) = delete;

    int PageCount() const { return logic_->PageCount(); }
    // The printer's page (its pixels).
    const PageDevice& Page() const { return logic_->Page(); }
    // Draws a page (0-based) on a canvas whose device pixels are the printer's.
    void RenderPage(qk::Canvas& dc, int page) { logic_->RenderPage(dc, page, false); }

private:
    std::unique_ptr<qk::Bitmap> bitmap_;
    std::unique_ptr<qk::Canvas> reference_;
    std::unique_ptr<StaffPrnLogic> logic_;
};

}  // namespace orvedal
