/*
 * Lays a song out on pages through a print score engine and draws those pages with the page
 * objects and the page number. The constructor ties the engine to a reference canvas and an A4
 * page. SetSong loads a song, and UpdatePages pushes the melody choice, note scale, note print
 * settings and both score rectangles into the engine, then recounts the pages. Each setter that
 * changes the layout calls UpdatePages itself. LoadParam and StoreParam move the engine's settings
 * as an archive record. PrinterLayout builds a second logic at the printer's resolution that
 * shares the screen logic's layout, objects and settings.
 */
#include "printview/core/staffprnlogic.h"

#include <algorithm>
#include <cmath>

#include "platform/archive.h"
#include "model/midifile.h"
#include "platform/canvas/cairocanvas.h"

namespace orvedal {

StaffPrnLogic::StaffPrnLogic(qk::Canvas& reference, qk::PageLayout& layout)
    : reference_(reference), geometry_(layout), score_(std::make_unique<CPrintScore>(1, 0)) {
    score_->Create(&reference_);
    SetPrinterPage(A4Page());
}

StaffPrnLogic::~StaffPrnLogic() = default;

bool StaffPrnLogic::SetSong(CMidiFile* song) {
    song_ = song;
    // A null song releases the engine's file and clears the pages; it reports success because
    // there is nothing left to lay out.
    if (!song) {
        score_->ReleaseMidiFile();
        pageCount_ = 0;
        currentPage_ = 0;
        return true;
    }
    // The kept choice may name a second melody that the new song lacks, so it falls back to the
    // first melody.
    if (!CanChooseMelody(melody_))
        melody_ = kMelody1;
    // True only when the engine took the song; the pages stay as they were until UpdatePages runs.
    return score_->LoadMidiFile(song) != 0;
}

void StaffPrnLogic::SetPrinterPage(const PageDevice& printer) {
    printer_ = printer;
    page_ = ScreenPage(printer, reference_.LogPixelsX(), reference_.LogPixelsY());
}

int StaffPrnLogic::UpdatePages() {
    // Counts every call, with or without a song.
    ++layoutCount_;
    if (!song_) {
        pageCount_ = 0;
        currentPage_ = 0;
        return 0;
    }
    // Track 1 prints unless only the second melody is chosen, and track 2 prints unless only the
    // first is; choosing both prints both tracks.
    score_->SetPrintTrack(1, melody_ != kMelody2);
    score_->SetPrintTrack(2, melody_ != kMelody1);
    score_->SetNoteScale(NoteScale());
    const qk::PageLayout& layout = geometry_.Layout();
    score_->SetNotePrint({layout.rowSplit, layout.noteColour, layout.printChords != 0, layout.printText != 0});
    // Index 0 gives the first page's score rectangle and index 1 the rectangle of the following
    // pages; note that SetRect takes them in the order following, first.
    const qk::Rect first = geometry_.ScoreRect(page_, 0), following = geometry_.ScoreRect(page_, 1);
    score_->Update();
    score_->ResetBeatWidth();
    score_->SetRect(&reference_, &following, &first);
    // A negative count from the engine becomes 0. The current page is then clamped to the new
    // range, so page index 7 in a layout now 5 pages long becomes index 4.
    pageCount_ = std::max(0, score_->CalculatePages(&reference_));
    SetCurrentPage(currentPage_);
    return pageCount_;
}

// With no pages the range is [0, 0], so the current page becomes 0.
void StaffPrnLogic::SetCurrentPage(int page) { currentPage_ = std::clamp(page, 0, std::max(0, pageCount_ - 1)); }

bool StaffPrnLogic::NextPage() {
    if (!CanGoNext())
        return false;
    ++currentPage_;
    return true;
}

bool StaffPrnLogic::PrevPage() {
    if (!CanGoPrev())
        return false;
    --currentPage_;
    return true;
}

bool StaffPrnLogic::CanChooseMelody(int choice) const {
    if (choice == kMelody1)
        return true;
    if (choice != kBothMelodies && choice != kMelody2)
        return false;
    // The second melody track must be there.
    return song_ && song_->GetTrackCount() >= 3;
}

bool StaffPrnLogic::SetMelodyChoice(int choice) {
    if (!CanChooseMelody(choice) || choice == melody_)
        return false;
    melody_ = choice;
    UpdatePages();
    return true;
}

int StaffPrnLogic::NextMelodyChoice(int choice) const {
    // Tries the choices after `choice` in turn, wrapping modulo 3, and returns the first one
    // allowed; step 3 comes back to `choice` itself.
    for (int step = 1; step <= 3; ++step) {
        const int next = (choice + step) % 3;
        if (CanChooseMelody(next))
            return next;
    }
    return kMelody1;
}

bool StaffPrnLogic::CanEnlargeLines(unsigned kind) const {
    // Only kinds 0 to 2 exist. A step is allowed only while the new spacing stays strictly below
    // the maximum, or strictly above the minimum when reducing.
    return kind <= 2 && score_->GetLineSpace(kind) + kLineSpaceStep < kLineSpaceMax;
}

bool StaffPrnLogic::CanReduceLines(unsigned kind) const {
    return kind <= 2 && score_->GetLineSpace(kind) - kLineSpaceStep > kLineSpaceMin;
}

bool StaffPrnLogic::EnlargeLines(unsigned kind) {
    if (!CanEnlargeLines(kind))
        return false;
    score_->SetLineSpace(kind, score_->GetLineSpace(kind) + kLineSpaceStep);
    UpdatePages();
    return true;
}

bool StaffPrnLogic::ReduceLines(unsigned kind) {
    if (!CanReduceLines(kind))
        return false;
    score_->SetLineSpace(kind, score_->GetLineSpace(kind) - kLineSpaceStep);
    UpdatePages();
    return true;
}

namespace {
// Steps of 1/24 do not add up exactly: a scale this close to a bound is on it.
constexpr float kScaleSlack = 1e-4f;
}  // namespace

bool StaffPrnLogic::CanReduceFont() const { return NoteScale() > kNoteScaleMin + kScaleSlack; }

bool StaffPrnLogic::CanEnlargeFont() const { return NoteScale() < kNoteScaleMax - kScaleSlack; }

bool StaffPrnLogic::ReduceFont() {
    if (!CanReduceFont())
        return false;
    // The scale lives in the shared page layout, so the change reaches every logic built on that
    // layout.
    float& scale = geometry_.Layout().staffFactor;
    scale = std::max(kNoteScaleMin, scale - kNoteScaleStep);
    // A scale within the slack of the bound is snapped onto it, so CanReduceFont turns false
    // exactly at the minimum.
    if (scale < kNoteScaleMin + kScaleSlack)
        scale = kNoteScaleMin;
    UpdatePages();
    return true;
}

bool StaffPrnLogic::EnlargeFont() {
    if (!CanEnlargeFont())
        return false;
    float& scale = geometry_.Layout().staffFactor;
    scale = std::min(kNoteScaleMax, scale + kNoteScaleStep);
    if (scale > kNoteScaleMax - kScaleSlack)
        scale = kNoteScaleMax;
    UpdatePages();
    return true;
}

bool StaffPrnLogic::ShowsOnPage(size_t i, int page) const {
    if (!items_ || i >= items_->Count())
        return false;
    // Page -1 shows the object on every page.
    const int p = items_->Page(i);
    return p == -1 || p == page;
}

qk::Rect StaffPrnLogic::ItemRect(size_t i) const {
    if (!items_ || i >= items_->Count())
        return {};
    return geometry_.ItemRect(page_, items_->GetPlace(i));
}

int StaffPrnLogic::HitTestItems(qk::Point p) const {
    if (!items_)
        return -1;
    // The scan runs from the last object down, so the object drawn last, which is on top, wins a
    // hit.
    for (size_t i = items_->Count(); i-- > 0;)
        if (ShowsOnPage(i, currentPage_) && ItemRect(i).Contains(p))
            return static_cast<int>(i);
    return -1;
}

void StaffPrnLogic::RenderPage(qk::Canvas& dc, int page, bool screen) {
    const qk::CanvasStateScope state(dc);
    // The screen shows the page as it prints: white, with every object whole
    // wherever it stands (one in the margins prints there too); the score
    // keeps to its own rectangle.
    if (screen)
        dc.FillSolidRect({0, 0, page_.width, page_.height}, qk::kWhite);
    // Layer 0 objects are drawn before the score and all other objects after it, so an object can
    // sit behind the notes or over them.
    const auto drawItems = [&](bool behind) {
        if (!items_)
            return;
        for (size_t i = 0; i < items_->Count(); ++i)
            if ((items_->Layer(i) == 0) == behind && ShowsOnPage(i, page))
                items_->Draw(i, dc, ItemRect(i));
    };
    drawItems(true);
    if (song_ && page >= 0 && page < pageCount_) {
        score_->DrawStaff(&dc, page);
        // The score engine keeps the canvas it drew on last; the page's canvas
        // may go as soon as the page is drawn, the reference stays.
        const qk::Rect first = geometry_.ScoreRect(page_, 0), following = geometry_.ScoreRect(page_, 1);
        score_->SetRect(&reference_, &following, &first);
        if (pageNumber_.style.position != 0) {
            // The font's size is given for 96 dots per inch.
            qk::FontSpec f = pageNumber_.font;
            // The stored size is scaled to the canvas's resolution; a height of 16 at 300 dpi
            // gives 16*300/96 = 50.
            f.height = f.height * dc.LogPixelsY() / 96;
            f.width = f.width * dc.LogPixelsX() / 96;
            const qk::CanvasStateScope text(dc);
            dc.SelectFont(f);
            dc.SetBkMode(qk::BkMode::Transparent);
            dc.SetTextColor(pageNumber_.colour);
            dc.SetTextAlign(qk::TextAlign::Left | qk::TextAlign::Top);
            // Printed page numbers count from 1, while page indices count from 0.
            const std::string number = std::to_string(page + 1);
            const qk::Point at = geometry_.PageNumberOrigin(page_, pageNumber_.style, dc.GetTextExtent(number));
            dc.TextOut(at.x, at.y, number);
        }
    }
    drawItems(false);
}

PlayStep StaffPrnLogic::DoPlay(int32_t tick) {
    // Returns an empty step when there is no song or no page, or when the tick's point falls on no
    // laid-out page.
    if (!song_ || pageCount_ <= 0)
        return {};
    int page = -1;
    const qk::Point p = score_->GetTickPoint(tick, page);
    if (page < 0 || page >= pageCount_)
        return {};
    // A tick on another page turns the view to that page and reports no point; the mark appears on
    // a later tick that falls on that page.
    if (page != currentPage_) {
        currentPage_ = page;
        return {PlayStep::kTurned, {-1, -1}};
    }
    return {PlayStep::kMark, p};
}

std::vector<uint8_t> StaffPrnLogic::Record() {
    ArchiveWriter w;
    Archive ar(w);
    score_->Serialize(ar);
    return w.TakeBytes();
}

std::vector<uint8_t> StaffPrnLogic::StoreParam() {
    std::vector<uint8_t> record = Record();
    // Settings nobody changed go back as they came, byte for byte.
    if (record == loadedRecord_)
        return loadedParam_;
    return record;
}

void StaffPrnLogic::LoadParam(const std::vector<uint8_t>& blob) {
    ArchiveReader r(blob);
    Archive ar(r);
    score_->Serialize(ar);
    // The blob is kept beside the engine's own record of it, so StoreParam can tell untouched
    // settings from changed ones even when the engine writes its record differently from the bytes
    // it read.
    loadedParam_ = blob;
    loadedRecord_ = Record();
}

bool StaffPrnLogic::ExportPdf(const std::string& path, std::string* error) {
    // The pages as laid out for the screen, at the screen's resolution: the
    // file holds the pages the view shows.
    qk::PdfDocument pdf(path, page_.WidthMm(), page_.HeightMm(), page_.dpiX);
    if (!pdf.ok()) {
        if (error)
            *error = pdf.error();
        return false;
    }
    const int kept = currentPage_;
    // At least one page is written, holding only the objects when the song has no pages; a page
    // the PDF cannot begin ends the loop early.
    for (int p = 0; p < std::max(1, pageCount_); ++p) {
        qk::Canvas* canvas = pdf.BeginPage();
        if (!canvas)
            break;
        RenderPage(*canvas, p, false);
        pdf.EndPage();
    }
    currentPage_ = kept;
    if (!pdf.Finish()) {
        if (error)
            *error = pdf.error();
        return false;
    }
    return true;
}

// The 8 by 8 bitmap serves only as the surface of a reference canvas at the printer's resolution;
// a resolution below 1 becomes 1.
PrinterLayout::PrinterLayout(StaffPrnLogic& screen, const PageDevice& printer)
    : bitmap_(std::make_unique<qk::Bitmap>(8, 8)),
      reference_(qk::CairoCanvas::ForBitmap(*bitmap_, std::max(1, printer.dpiX), std::max(1, printer.dpiY))),
      logic_(std::make_unique<StaffPrnLogic>(*reference_, screen.Geometry().Layout())) {
    logic_->SetPrinterPage(printer);
    logic_->SetItems(screen.Items());
    logic_->SetPageNumber(screen.PageNumber());
    // The song first: taking a song sets the engine's lyric font afresh.
    const bool laidOut = logic_->SetSong(screen.Song());
    logic_->LoadParam(screen.StoreParam());
    // The melody choice and the layout follow only when the song loaded. SetMelodyChoice lays out
    // only when the choice changes, so UpdatePages runs as well for an unchanged choice.
    if (laidOut) {
        logic_->SetMelodyChoice(screen.MelodyChoice());
        logic_->UpdatePages();
    }
}

PrinterLayout::~PrinterLayout() = default;

}  // namespace orvedal

