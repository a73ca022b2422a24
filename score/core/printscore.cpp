/*
 * Holds the printed score's state and routes work to three owned objects rebuilt on each
 * LoadMidiFile: a measure layout of the song, a staff line bound to it, and a numbered-notation
 * painter holding the print flags, colours, fonts and sizes. Most accessors do nothing or return 0
 * until a song is loaded. Screen and printer share one painter: SetPringDC saves the screen
 * rectangles and scale and rescales them by the resolution ratio, and SetNormalDC puts them back.
 * When the tracker is enabled the mouse handlers drag the score rectangle; otherwise a click
 * enters a note. Settings persist as one fixed-size byte block.
 */
#include <algorithm>
#include <cstdio>
#include <cmath>

#include "platform/archive.h"
#include "model/midifile.h"
#include "model/versetext.h"
#include "score/core/recttracker.h"
#include "score/core/scorelayout.h"
#include "score/core/scorelyric.h"
#include "score/core/shownote.h"
#include "score/lucimber.h"

namespace {

// A function-local static, so one hook serves every score; SetPrintTrackDialog replaces it.
CPrintScore::PrintTrackDialog& PrintTrackDialogHook() {
    static CPrintScore::PrintTrackDialog hook;
    return hook;
}

// Results the dialog hook is compared with.
constexpr int kIdOk = 1;
constexpr int kIdCancel = 2;

// Each edge is scaled and truncated; left 100 at a ratio of 6.25 gives 625.
qk::Rect Scaled(const qk::Rect& r, double rx, double ry) {
    return {static_cast<int>(r.left * rx), static_cast<int>(r.top * ry), static_cast<int>(r.right * rx),
            static_cast<int>(r.bottom * ry)};
}

}  // namespace

CPrintScore::CPrintScore(int paged, int header) : paged_(paged), header_(header) {}

CPrintScore::~CPrintScore() { ReleaseMidiFile(); }

// The reference canvas supplies the resolution for fonts and stands in for the screen when
// printing.
int CPrintScore::Create(qk::Canvas* reference) {
    reference_ = reference;
    return 1;
}

// The painter goes first because it was attached to the line; song_ is kept.
void CPrintScore::ReleaseMidiFile() {
    painter_.reset();
    line_.reset();
    layout_.reset();
    pageCount_ = 0;
}

// The device canvas and both rectangles are captured before the release, so a reloaded song draws
// to the same place; the start measure and tick go back to 0.
int CPrintScore::LoadMidiFile(CMidiFile* song) {
    if (!song) return 0;
    qk::Canvas* keptDc = painter_ ? painter_->GetCanvas() : nullptr;
    const qk::Rect keptFirst = painter_ ? painter_->GetFirstRect() : qk::Rect{};
    const qk::Rect keptFollowing = painter_ ? painter_->GetFollowingRect() : qk::Rect{};
    startMeasure_ = 0;
    startTick_ = 0;
    ReleaseMidiFile();
    song_ = song;
    layout_ = std::make_unique<CScoreLayout>(song);
    layout_->Update();
    layout_->ResetBeatFactors();
    line_ = std::make_unique<CStaffLineInfo>();
    if (!paged_) {
        line_->SetKeyHeader(1);
        line_->SetWiden(0);
    }
    // Unpaged mode uses key header 1, no widening and 6 here instead of 2.
    line_->Bind(layout_.get(), paged_ ? 2 : 6);
    auto painter = std::make_unique<CShowNumber>();
    painter->paged = paged_;
    painter->firstLineHeader = header_;
    // Fonts use the reference canvas's vertical resolution, or 96 without one.
    painter->Attach(line_.get(), reference_ ? reference_->LogPixelsY() : 96);
    painter_ = std::move(painter);
    // The new painter must get the lyric source again.
    if (lyricSource_) painter_->GetLyric()->SetSource(lyricSource_);
    if (keptDc) {
        painter_->SetDeviceRects(keptDc, keptFollowing, &keptFirst);
        if (paged_) CalculatePages(keptDc);
    }
    return 1;
}

int CPrintScore::Update() {
    if (!layout_) return 0;
    layout_->Update();
    if (painter_) painter_->LayoutChanged();
    return 1;
}

// Beat factors are reset and then widened for each track from 1 upward that is marked for
// printing; track 0 is skipped, at most 100 tracks are looked at, and a song with fewer than two
// tracks widens nothing.
void CPrintScore::ResetBeatWidth() {
    if (!layout_ || !song_) return;
    layout_->ResetBeatFactors();
    const int count = std::min(song_->GetTrackCount(), 100);
    if (count >= 2 && painter_) {
        for (int t = 1; t < count; ++t)
            if (painter_->printFlags[static_cast<size_t>(t)]) layout_->WidenBeats(t);
    }
    if (painter_) painter_->LayoutChanged();
}

void CPrintScore::SetPrintTrack(int track, int on) {
    if (!painter_ || track < 0 || track >= 100) return;
    painter_->printFlags[static_cast<size_t>(track)] = on ? 1 : 0;
    // Turning a track on while a lyric source is attached also has the lyric object exchange text
    // for that track.
    if (on && lyricSource_) painter_->GetLyric()->ExchangeText(track);
}

int CPrintScore::GetPrintTrack(int track) const {
    if (!painter_ || track < 0 || track >= 100) return 0;
    return painter_->printFlags[static_cast<size_t>(track)];
}

// The new rectangle becomes both the first-page area a and the following area b. With
// firstPageTop, a takes its top; otherwise on page 0 b keeps the old following top, and on later
// pages a keeps the old first top, so only the page being edited moves its top. The line then
// restarts at b's left edge.
void CPrintScore::SetRect(qk::Canvas* dc, const qk::Rect* rect, const qk::Rect* firstPageTop) {
    if (!rect || !painter_ || !dc) return;
    const qk::Rect f = painter_->GetFirstRect(), r = painter_->GetFollowingRect();
    qk::Rect a = *rect, b = *rect;
    if (firstPageTop)
        a.top = firstPageTop->top;
    else if (currentPage_ < 1)
        b.top = r.top;
    else
        a.top = f.top;
    painter_->SetDeviceRects(dc, b, &a);
    if (line_) line_->SetStart(b.left, startMeasure_, startTick_);
}

void CPrintScore::SetStartMeasure(int measure, int tick) {
    startMeasure_ = std::max(0, measure);
    startTick_ = std::max(0, tick);
}

// An unpaged score is always one page; a paged one pulls currentPage_ into the new count, or to 0
// when there are no pages.
int CPrintScore::CalculatePages(qk::Canvas* dc) {
    if (!painter_) return pageCount_ = 0;
    if (paged_) {
        pageCount_ = painter_->CountPages(dc);
        if (currentPage_ >= pageCount_) currentPage_ = std::max(0, pageCount_ - 1);
    } else {
        pageCount_ = 1;
    }
    return pageCount_;
}

// A negative page means the current one; only page 0 of a paged score uses the first-page
// rectangle.
qk::Rect CPrintScore::GetPrintRect(int page) const {
    if (!painter_) return {};
    if (page < 0) page = currentPage_;
    return paged_ && page == 0 ? painter_->GetFirstRect() : painter_->GetFollowingRect();
}

qk::Rect CPrintScore::GetRect() const { return GetPrintRect(currentPage_); }

void CPrintScore::DrawStaff(qk::Canvas* dc, int page) {
    if (!song_ || !painter_ || !dc) return;
    if (page < 0) page = currentPage_;
    // Stored before drawing so GetRect and the cursor code refer to the page being drawn;
    // OnDrawStaff runs inside the clip before the painter.
    currentPage_ = page;
    ScoreClipScope scope(*dc, GetPrintRect(page));
    OnDrawStaff(dc);
    painter_->DrawPage(dc, page);
}

void CPrintScore::DrawTracker(qk::Canvas* dc) {
    if (!trackerEnabled_ || !dc) return;
    RectTracker(GetRect(), RectTracker::kSolidLine | RectTracker::kResizeInside).Draw(*dc);
}

// trackerHit_ takes the outer rectangle's hit code only when the rectangle 3 pixels inside does
// not return 8; otherwise it stays -1 and the next click enters a note instead of starting a drag.
int CPrintScore::OnSetCursor(qk::Point point) {
    trackerHit_ = -1;
    if (!trackerEnabled_) return -1;
    const qk::Rect r = GetRect();
    RectTracker outer(r, RectTracker::kResizeInside);
    RectTracker inner(r.Inflated(-3, -3), RectTracker::kResizeInside);
    if (inner.HitTest(point) != 8) trackerHit_ = outer.HitTest(point);
    return trackerHit_;
}

// Relies on trackerHit_ from the last OnSetCursor; a drag that fails to begin frees its tracker.
int CPrintScore::OnLButtonDown(qk::Point point) {
    if (!trackerEnabled_) return 0;
    if (trackerHit_ != -1) {
        drag_ = std::make_unique<RectTracker>(GetRect(), RectTracker::kSolidLine | RectTracker::kResizeInside);
        if (drag_->BeginDrag(point)) return 1;
        drag_.reset();
        return 0;
    }
    CursorInputNote(point.x, point.y);
    return 0;
}

void CPrintScore::OnMouseMove(qk::Point point) {
    if (drag_) drag_->Move(point);
}

// The final point is applied before ending, and the rectangle is read before the tracker is freed;
// a changed rectangle is set on the reference canvas.
int CPrintScore::OnLButtonUp(qk::Point point) {
    if (!drag_) return 0;
    drag_->Move(point);
    const bool changed = drag_->EndDrag();
    const qk::Rect r = drag_->GetRect();
    drag_.reset();
    if (changed) SetRect(reference_, &r, nullptr);
    return changed ? 1 : 0;
}

void CPrintScore::SetPrintTrackDialog(PrintTrackDialog dialog) { PrintTrackDialogHook() = std::move(dialog); }

// Without a song, painter or hook the result is cancel; on OK, beat widths are recomputed for the
// tracks now printed.
int CPrintScore::DlgSetPrintTrack() {
    if (!song_ || !painter_ || !PrintTrackDialogHook()) return kIdCancel;
    int result = PrintTrackDialogHook()(*song_, *painter_);
    if (result == kIdOk) ResetBeatWidth();
    return result;
}

// Saves the scale and both rectangles, then scales the rectangles by printer over screen
// resolution, 600 over 96 giving 6.25, and multiplies the scale by the vertical ratio. Without a
// screen canvas both ratios are 1.
void CPrintScore::SetPringDC(qk::Canvas* printer) {
    if (!painter_ || !printer) return;
    savedScale_ = painter_->scale;
    savedRect_ = painter_->GetFollowingRect();
    savedFirstRect_ = painter_->GetFirstRect();
    const qk::Canvas* screen = reference_ ? reference_ : painter_->GetCanvas();
    const double rx = screen ? double(printer->LogPixelsX()) / std::max(1, screen->LogPixelsX()) : 1.0;
    const double ry = screen ? double(printer->LogPixelsY()) / std::max(1, screen->LogPixelsY()) : 1.0;
    const qk::Rect r = Scaled(savedRect_, rx, ry), f = Scaled(savedFirstRect_, rx, ry);
    painter_->scale = static_cast<float>(painter_->scale * ry);
    printing_ = true;
    SetRect(printer, &r, &f);
    CalculatePages(printer);
}

// printing_ lets the saved values be restored only once after each SetPringDC.
void CPrintScore::SetNormalDC(qk::Canvas* dc) {
    if (!painter_) return;
    qk::Canvas* screen = reference_ ? reference_ : dc;
    if (!printing_ || !screen) return;
    printing_ = false;
    painter_->scale = savedScale_;
    SetRect(screen, &savedRect_, &savedFirstRect_);
    CalculatePages(screen);
}

uint32_t CPrintScore::GetTrackColor(int track) const {
    if (!painter_ || track < 0 || track >= 100) return 0;
    return painter_->settings.melodyColor[static_cast<size_t>(track)];
}

void CPrintScore::SetTrackColor(int track, uint32_t colorref) {
    // Stored colours are masked to 24 bits.
    if (painter_ && track >= 0 && track < 100) painter_->settings.melodyColor[static_cast<size_t>(track)] = colorref & 0xFFFFFF;
}

uint32_t CPrintScore::GetLyricColor(int track) const {
    if (!painter_ || track < 0 || track >= 100) return 0;
    return painter_->settings.lyricColor[static_cast<size_t>(track)];
}

void CPrintScore::SetLyricColor(int track, uint32_t colorref) {
    if (painter_ && track >= 0 && track < 100) painter_->settings.lyricColor[static_cast<size_t>(track)] = colorref & 0xFFFFFF;
}

int CPrintScore::IsShowRoot() const { return painter_ ? int(painter_->settings.showChords) : 0; }
void CPrintScore::SetShowRoot(int on) {
    if (painter_) painter_->settings.showChords = on ? 1 : 0;
}
int CPrintScore::IsShowLyric() const { return painter_ ? int(painter_->settings.showLyrics) : 0; }
void CPrintScore::SetShowLyric(int on) {
    if (painter_) painter_->settings.showLyrics = on ? 1 : 0;
}

// Voice is 0 or 1, and only the first entry of its size row is read or written; SetFontSize clamps
// to the settings' minimum and maximum.
int CPrintScore::GetFontSize(int voice) const {
    if (!painter_ || voice < 0 || voice > 1) return 0;
    return int(painter_->settings.voiceSizes[static_cast<size_t>(voice)][0]);
}

void CPrintScore::SetFontSize(int voice, int points) {
    if (!painter_ || voice < 0 || voice > 1) return;
    painter_->settings.voiceSizes[static_cast<size_t>(voice)][0] =
        uint32_t(std::clamp(points, PrintScoreSettings::kMinFontSize, PrintScoreSettings::kMaxFontSize));
}

// With a canvas, the current rectangles are set on it again and 1 is returned; otherwise the
// painter's BuildFonts result is returned.
int CPrintScore::ResetFont() {
    if (!painter_) return 0;
    if (qk::Canvas* dc = painter_->GetCanvas()) {
        const qk::Rect f = painter_->GetFirstRect(), r = painter_->GetFollowingRect();
        painter_->SetDeviceRects(dc, r, &f);
        return 1;
    }
    return painter_->BuildFonts();
}

LyricLogFont CPrintScore::GetLyricFont() const { return painter_ ? painter_->settings.lyricFont : DefaultGuiFont(); }

void CPrintScore::SetLyricFont(const LyricLogFont& font) {
    if (!painter_) return;
    painter_->settings.lyricFont = font;
    // Forcing the last face byte to zero keeps the name terminated.
    painter_->settings.lyricFont.faceName.back() = '\0';
    const int h = font.height < 0 ? -font.height : font.height;
    // The device's own resolution: the note scale does not change the chosen size.
    const int lpy = static_cast<int>(std::lround(painter_->logPixelsY / painter_->noteScale));
    // For example logPixelsY 144 with noteScale 1.5 gives 96, and a height of -16 then gives 12
    // points; the result is at least 1.
    painter_->settings.lyricPoints = std::max(1, qk::MulDiv(h, 72, std::max(1, lpy)));
}

void CPrintScore::SetNoteScale(float scale) {
    if (!painter_) return;
    // A non-finite scale becomes 1; others are clamped to 0.25 through 4.
    painter_->noteScale = std::isfinite(scale) ? std::clamp(scale, 0.25f, 4.0f) : 1.0f;
}

float CPrintScore::GetNoteScale() const { return painter_ ? painter_->noteScale : 1.0f; }

void CPrintScore::SetNotePrint(const NotePrintInfo& info) {
    if (painter_) painter_->notePrint = info;
}

NotePrintInfo CPrintScore::GetNotePrint() const { return painter_ ? painter_->notePrint : NotePrintInfo{}; }

float CPrintScore::GetLineSpace(unsigned kind) const {
    // Kinds 0 to 2 are valid; others read as 0 and are not written.
    if (!painter_ || kind > 2) return 0.0f;
    return painter_->settings.lineSpace[kind];
}

void CPrintScore::SetLineSpace(unsigned kind, float space) {
    if (!painter_ || kind > 2) return;
    painter_->settings.lineSpace[kind] = space;
}

// Storing writes the painter's settings, or defaults without a painter. Loading reads at most
// kSize bytes, so a short archive reaches FromBytes short and extra bytes stay unread; without a
// painter the read settings are dropped.
void CPrintScore::Serialize(Archive& ar) {
    if (ar.IsStoring()) {
        const PrintScoreSettings s = painter_ ? painter_->settings : PrintScoreSettings{};
        ar.Writer().WriteBytes(s.ToBytes());
        return;
    }
    ArchiveReader& in = ar.Reader();
    const std::size_t n = std::min(in.GetRemaining(), PrintScoreSettings::kSize);
    std::vector<uint8_t> bytes = in.ReadByteVector(n);
    PrintScoreSettings s;
    PrintScoreSettings::FromBytes(bytes.data(), bytes.size(), s);
    if (painter_) painter_->settings = s;
}

// x is the measure's x plus its beat position times its scale, moved by the rectangle's left edge;
// index is only checked to be non-negative.
qk::Point CPrintScore::GetTickPoint(const CMeasureInfo* measure, int index, int tick) {
    if (!measure || index < 0 || !line_) return {0, 0};
    const qk::Rect r = GetRect();
    const double pos = measure->BeatPosition(tick, line_->GetWiden() != 0);
    const int x = measure->x + static_cast<int>(pos * measure->scale) + r.left;
    return {x, r.top + measure->y};
}

qk::Point CPrintScore::GetTickPoint(int tick, int& page) {
    page = -1;
    if (!layout_ || !painter_ || layout_->GetSongMeasures() <= 0) return {0, 0};
    // A tick beyond the song maps into the last measure, whose offset is capped at its final tick.
    int m = std::min(layout_->FindMeasure(tick), layout_->GetSongMeasures() - 1);
    const CMeasureInfo* info = layout_->GetMeasure(m);
    int offset = tick - info->firstTick;
    if (m == layout_->GetSongMeasures() - 1) offset = std::min(offset, std::max(0, info->ticks - 1));
    const int count = painter_->GetPageCount();
    if (count < 1) return {0, 0};
    // Starting from the clamped current page, the search moves back while the page starts after m
    // and forward while the next page starts at or before m, ending on the last page whose first
    // measure is at most m.
    int p = std::clamp(currentPage_, 0, count - 1);
    while (p > 0 && painter_->GetPageFirstMeasure(p) > m) --p;
    while (p + 1 < count && painter_->GetPageFirstMeasure(p + 1) <= m) ++p;
    page = p;
    return GetTickPoint(info, m, offset);
}

// An out-of-range measure means the last one; negative beat and tickInBeat count as 0, so 480
// ticks a beat, beat 2 and 120 give 1080.
qk::Point CPrintScore::GetTickPoint(int measure, int beat, int tickInBeat) {
    if (!layout_ || layout_->GetSongMeasures() <= 0) return {0, 0};
    int m = measure >= 0 && measure < layout_->GetSongMeasures() ? measure : layout_->GetSongMeasures() - 1;
    const CMeasureInfo* info = layout_->GetMeasure(m);
    return GetTickPoint(info, m, info->BeatTicks() * std::max(0, beat) + std::max(0, tickInBeat));
}

// Draws a ruler above the rectangle: each measure number with a 20-pixel line at its start, and
// 10-pixel marks for beats 2 onward until the right edge.
void CPrintScore::DrawMeasureTime(qk::Canvas* dc, int page) {
    if (!song_ || !line_ || !layout_ || !dc) return;
    if (page >= 0) currentPage_ = page;
    const qk::Rect r = GetPrintRect(page);
    qk::CanvasStateScope state(*dc);
    dc->SetBkMode(qk::BkMode::Transparent);
    dc->SetTextColor(qk::kBlack);
    dc->SetPen(qk::Pen::Solid(qk::kBlack));
    qk::FontSpec f;
    f.face = DefaultGuiFont().ToFontSpec().face;
    f.height = -12;
    dc->SelectFont(f);
    dc->SetTextAlign(qk::TextAlign::Center | qk::TextAlign::Top);
    // The measures laid out on one line from the start measure, as the
    // running line shows them.
    if (layout_->GetSongMeasures() <= 0) return;
    // The line is refitted to the rectangle's width from startMeasure_, capped at the last
    // measure, with key header 1.
    line_->SetKeyHeader(1);
    line_->FitLine(r.Width(), std::min(startMeasure_, layout_->GetSongMeasures() - 1), painter_->scale);
    for (int m = startMeasure_; m < layout_->GetSongMeasures(); ++m) {
        const CMeasureInfo* info = layout_->GetMeasure(m);
        const int x = line_->GetMeasureX(m, 1, 0) + r.left;
        char text[16];
        std::snprintf(text, sizeof text, "%d", m + 1);
        dc->TextOut(x, r.top - 20, text);
        dc->MoveTo(x, r.top);
        dc->LineTo(x, r.top - 20);
        for (int b = 1; b < info->beats; ++b) {
            const int xb = line_->GetMeasureX(m, 1, info->BeatStart(b)) + r.left;
            if (xb >= r.right) break;
            dc->MoveTo(xb, r.top);
            dc->LineTo(xb, r.top - 10);
        }
        // The loop ends after the first measure that starts at or past the right edge.
        if (x >= r.right) break;
    }
}

// Kept so LoadMidiFile can attach it to each new painter.
void CPrintScore::SetLyricSource(LyricSource* source) {
    lyricSource_ = source;
    if (painter_) painter_->GetLyric()->SetSource(source);
}

int32_t CPrintScore::GetLyricChangedTicks() {
    return painter_ ? painter_->GetLyric()->GetLyricChangedTicks() : -1;
}

// Copies the source text into the song for the lyric's current track with CR LF line ends, then
// invalidates the lyric; ResetRichCtrl copies the other way with LF.
void CPrintScore::ResetRichData() {
    if (!painter_ || !lyricSource_ || !song_) return;
    CScoreLyric* lyric = painter_->GetLyric();
    song_->SetLyric(lyric->GetCurrentTrack(), LineEndsToCrLf(lyricSource_->GetText()));
    lyric->Invalidate();
}

void CPrintScore::ResetRichCtrl() {
    if (!painter_ || !lyricSource_ || !song_) return;
    lyricSource_->SetText(LineEndsToLf(song_->GetLyric(painter_->GetLyric()->GetCurrentTrack())));
}

// A class-wide flag, so it applies to the lyrics of every score.
void CPrintScore::SetLyricAsSingleLine(int on) { CScoreLyric::singleLine = on != 0; }

void CPrintScore::PrintStaff(qk::Canvas*) {
    // No staff-notation painter exists: printed scores are numbered.
}

void CPrintScore::PrintNumbered(qk::Canvas* dc) {
    if (painter_ && dc) dc->FillSolidRect(GetRect(), qk::kWhite);
}

// The base score ignores clicks; CEditScore enters notes here.
CNoteData* CPrintScore::CursorInputNote(int, int) { return nullptr; }

void CPrintScore::OnDrawStaff(qk::Canvas*) {}
