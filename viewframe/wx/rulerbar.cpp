/*
 * Draws a measure ruler for a song into a back buffer and paints it with a red play mark on top;
 * an optional button at its right edge asks the current view to toggle chord mode. Attach gives
 * the ruler a song and play data, and a CMeasureWindow built lazily from the song lays out which
 * measures are visible and maps ticks to pixels. DrawRuler rebuilds the buffer and, per drawn
 * beat, the x positions and part values; paint only copies the buffer. The play-position calls
 * move the mark and scroll the ruler when needed, and a left click seeks playback through SeekToX.
 */
#include "viewframe/wx/rulerbar.h"

#include <algorithm>
#include <cstdio>

#include <wx/dcbuffer.h>
#include <wx/dcmemory.h>
#include <wx/settings.h>

#include "engine/vantorel.h"
#include "model/chords.h"
#include "model/midifile.h"
#include "notation-engine/measurewindow.h"
#include "platform/canvas/wx/wxcanvas.h"
#include "platform/ui/qkmessage.h"
#include "platform/ui/wxresources.h"
#include "viewframe/core/framelogic.h"
#include "viewframe/wx/qkchildwnd.h"

// --- chord-mode button -------------------------------------------------------------

CChordModeButton::CChordModeButton(wxWindow* parent) {
    wxBitmap bmp = qk::LoadResourceBitmap(kBitmapId);
    // Without the resource bitmap the button still gets an image: a black square on light grey.
    if (!bmp.IsOk()) {
        bmp.Create(12, 12);
        wxMemoryDC dc(bmp);
        dc.SetBackground(*wxLIGHT_GREY_BRUSH);
        dc.Clear();
        dc.SetBrush(*wxBLACK_BRUSH);
        dc.DrawRectangle(3, 3, 6, 6);
    }
    Create(parent, wxID_ANY, bmp, wxDefaultPosition, wxDefaultSize, wxBU_EXACTFIT | wxBORDER_NONE);
    Bind(wxEVT_BUTTON, &CChordModeButton::OnClicked, this);
}

void CChordModeButton::OnClicked(wxCommandEvent&) {
    // The toggle goes to the current view and not to this button's parent; with no document
    // manager or no view the click does nothing.
    wxView* view = wxDocManager::GetDocumentManager() ? wxDocManager::GetDocumentManager()->GetCurrentView() : nullptr;
    if (view)
        qk::PostToWindow(view, qk::WM_TOGGLE_CHORD_MODE);
}

// --- ruler -------------------------------------------------------------------------

CMidiRulerBar::CMidiRulerBar(wxWindow* parent, bool inset)
    : wxWindow(parent, wxID_ANY, wxDefaultPosition, wxDefaultSize, wxFULL_REPAINT_ON_RESIZE), inset_(inset) {
    SetBackgroundStyle(wxBG_STYLE_PAINT);
    // A three-character text plus the frame.
    wxClientDC dc(this);
    dc.SetFont(GetFont());
    // Height holds three digits of the ruler's font, the frame and four pixels of margin.
    const int height = dc.GetTextExtent("888").y + wxSystemSettings::GetMetric(wxSYS_FRAMESIZE_Y, this) + 4;
    SetMinSize(wxSize(-1, height));
    SetInitialSize(wxSize(-1, height));
    if (inset_)
        chordButton_ = new CChordModeButton(this);
    Bind(wxEVT_PAINT, &CMidiRulerBar::OnPaint, this);
    Bind(wxEVT_SIZE, &CMidiRulerBar::OnSize, this);
    Bind(wxEVT_LEFT_DOWN, &CMidiRulerBar::OnLeftDown, this);
}

CMidiRulerBar::~CMidiRulerBar() = default;

int CMidiRulerBar::InsetWidth() const {
    if (!inset_)
        return 0;
    const int arrow = wxSystemSettings::GetMetric(wxSYS_HSCROLL_ARROW_X, this);
    // The inset is a scroll arrow wide but at least 16 pixels, plus one; the chord button uses all
    // but that last pixel.
    return std::max(arrow, 16) + 1;
}

void CMidiRulerBar::Attach(CMidiFile* song, CPlayData* play) {
    // A layout belongs to one song, so a new song drops it and GetMeasureWindow builds a fresh one
    // on next use.
    if (song != song_)
        measures_.reset();
    song_ = song;
    play_ = play;
}

CMeasureWindow* CMidiRulerBar::GetMeasureWindow() {
    if (!measures_ && song_)
        measures_ = std::make_unique<CMeasureWindow>(song_, 96);
    return measures_.get();
}

void CMidiRulerBar::EnsureBuffer() {
    // As large as the client area (never clipped to one screen's width).
    const wxSize size = GetClientSize();
    // The buffer covers only the ruler part left of the inset, and each side is at least 1 so the
    // bitmap can always be created.
    const int w = std::max(1, size.x - InsetWidth()), h = std::max(1, size.y);
    if (!back_.IsOk() || back_.GetWidth() != w || back_.GetHeight() != h)
        back_.Create(w, h, 24);
}

void CMidiRulerBar::DrawRuler() {
    EnsureBuffer();
    // beatX_ and partValues_ are filled beat by beat in the same order below, so an index means
    // the same beat in both.
    beatX_.clear();
    partValues_.clear();
    wxMemoryDC mem(back_);
    mem.SetBackground(wxBrush(wxSystemSettings::GetColour(wxSYS_COLOUR_BTNFACE)));
    mem.Clear();
    CMeasureWindow* mw = GetMeasureWindow();
    std::unique_ptr<qk::CairoCanvas> canvas = qk::CanvasForDC(mem);
    if (mw && canvas && song_) {
        const int width = back_.GetWidth(), height = back_.GetHeight();
        mw->LayoutZoomed(width);
        canvas->SetBkMode(qk::BkMode::Transparent);
        canvas->SelectFont(qk::FontSpec{"Sans", -std::max(9, height / 2)});
        CChordPtrArray* chords = song_->GetChordArray();
        const int visible = mw->GetVisibleCount();
        const uint32_t count = song_->GetMeasures() ? song_->GetMeasures()->GetMeasureCount() : 0;
        for (int i = 0; i < visible; ++i) {
            const int measure = mw->GetFirstVisibleMeasure() + i;
            if (measure >= static_cast<int>(count))
                break;
            const int beats = std::max(1, mw->GetLaidBeats(i));
            const int32_t startTick = mw->GetLaidStartTick(i);
            uint32_t mask = 0;
            if (chords) {
                int style = 0, section = 0;
                chords->GetStyleSectionAt(startTick, style, section);
                // A style of 0 enables no parts, so every part value of the measure stays 127.
                mask = style > 0 ? ZnGetStyleTrackFlag(style, section) : 0;
            }
            // Ticks per beat are the measure's length split evenly, e.g. a 384-tick measure of 4
            // beats gives 96, so beat 2 is looked up at start tick plus 192.
            const int32_t beatTicks = (i + 1 <= visible ? mw->GetLaidStartTick(i + 1) - startTick : 0) / beats;
            for (int b = 0; b < beats; ++b) {
                const int x = mw->MeasureBeatToX(measure, b, 0);
                // Beats without a position are skipped and get no entry in beatX_ or partValues_,
                // so those vectors hold drawn beats only.
                if (x < 0)
                    continue;
                // The first beat's line spans the full height; later beats start at half height. A
                // white line one pixel left of each black one gives a raised edge.
                const int top = b == 0 ? 0 : height / 2;
                canvas->SetPen(qk::Pen::Solid(qk::kWhite));
                canvas->MoveTo(x - 1, top);
                canvas->LineTo(x - 1, height);
                canvas->SetPen(qk::Pen::Solid(qk::kBlack));
                canvas->MoveTo(x, top);
                canvas->LineTo(x, height);
                beatX_.push_back(x);
                std::array<uint8_t, 8> values;
                values.fill(127);
                for (int ch = 8; ch < 16 && chords; ++ch) {
                    if (!(mask & (1u << ch)))
                        continue;
                    const int32_t tick = startTick + b * beatTicks;
                    // Searching before tick + 1 lets a chord set exactly on the beat's tick count
                    // for that beat.
                    if (CChordData* d = chords->FindLastBefore(tick + 1, qk::frame::ChannelValueType(ch)))
                        values[static_cast<size_t>(ch - 8)] = d->value;
                }
                partValues_.push_back(values);
            }
            const int mx = mw->MeasureBeatToX(measure, 0, 0);
            if (mx >= 0) {
                char text[16];
                std::snprintf(text, sizeof text, "%d", measure + 1);
                canvas->SetTextColor(qk::kBlack);
                // The number is drawn in black one pixel right and down, then in green over it, as
                // a shadow.
                canvas->TextOut(mx + 5, 1, text);
                canvas->SetTextColor(qk::Color{0, 255, 0});
                canvas->TextOut(mx + 4, 0, text);
            }
        }
    }
    // The canvas draws through the memory DC, so it is released before the bitmap leaves that DC;
    // paint then shows the finished buffer.
    canvas.reset();
    mem.SelectObject(wxNullBitmap);
    Refresh(false);
}

int CMidiRulerBar::PartValue(size_t beat, int channel) const {
    if (beat >= partValues_.size() || channel < 8 || channel > 15)
        return 127;
    return partValues_[beat][static_cast<size_t>(channel - 8)];
}

void CMidiRulerBar::SetPlayMark(int x) {
    // A mark too close to the right edge is ignored and the old mark stays: with a 400-pixel
    // client, a 17-pixel inset and no offset the limit is 378, so x = 380 changes nothing. Any
    // negative x hides the mark.
    const int limit = GetClientSize().x - InsetWidth() - 5;
    if (x >= 0 && x + leftOffset_ > limit)
        return;
    if (x == markX_)
        return;
    markX_ = x;
    Refresh(false);
}

bool CMidiRulerBar::UpdatePlayPosition() {
    PlayCurrentInfo info;
    if (!play_)
        return false;
    ZnPlayGetCurrentInfo(play_, &info);
    return UpdatePlayPosition(info.measure, info.beat, info.tickInBeat);
}

bool CMidiRulerBar::UpdatePlayPosition(int measure, int beat, int tick) {
    CMeasureWindow* mw = GetMeasureWindow();
    if (!mw)
        return false;
    // Before the first layout no measures count as visible, so the ruler lays itself out to its
    // own width first.
    if (mw->GetVisibleCount() == 0)
        mw->LayoutZoomed(std::max(1, GetClientSize().x - InsetWidth()));
    const qk::frame::RulerFollow follow =
        qk::frame::DecideRulerFollow(measure, mw->GetFirstVisibleMeasure(), mw->GetVisibleCount());
    // Returns true only when the ruler scrolled and was redrawn; otherwise just the mark moves.
    if (follow.scroll) {
        mw->SetFirstVisibleMeasure(follow.firstVisible);
        DrawRuler();
        const int x = mw->MeasureBeatToX(measure, beat, tick);
        SetPlayMark(x >= 0 ? x - 2 : -1);
        return true;
    }
    const int x = mw->MeasureBeatToX(measure, beat, tick);
    SetPlayMark(x >= 0 ? x - 2 : -1);
    return false;
}

void CMidiRulerBar::MarkPlayPosition(int measure, int beat, int tick) {
    DrawRuler();
    CMeasureWindow* mw = GetMeasureWindow();
    const int x = mw ? mw->MeasureBeatToX(measure, beat, tick) : -1;
    // A position past the right edge shows no mark (not the one it had).
    SetPlayMark(-1);
    SetPlayMark(x >= 0 ? x - 2 : -1);
}

void CMidiRulerBar::OnUpdateRuler() {
    DrawRuler();
    if (play_) {
        PlayCurrentInfo info;
        ZnPlayGetCurrentInfo(play_, &info);
        CMeasureWindow* mw = GetMeasureWindow();
        const int x = mw ? mw->MeasureBeatToX(info.measure, info.beat, info.tickInBeat) : -1;
        SetPlayMark(x >= 0 ? x - 2 : -1);
    }
}

bool CMidiRulerBar::SeekToX(int x, PlayCurrentInfo& out) {
    // Uses the existing layout only: before any layout with visible measures, a click seeks
    // nothing.
    CMeasureWindow* mw = measures_.get();
    if (!mw || !song_ || mw->GetVisibleCount() == 0)
        return false;
    int measure = 0, beat = 0, tickInBeat = 0;
    int32_t tick = mw->XToMeasureBeat(x - leftOffset_, measure, beat, tickInBeat, true);
    if (tick < 0)
        return false;
    const int count = song_->GetMeasures() ? static_cast<int>(song_->GetMeasures()->GetMeasureCount()) : 0;
    const qk::frame::MeasureBeat clamped = qk::frame::ClampRulerClick({measure, beat, tickInBeat}, count);
    if (clamped.measure != measure)
        tick = mw->MeasureBeatToTick(clamped.measure, 0, 0);
    out.tick = tick;
    out.measure = clamped.measure;
    out.beat = clamped.beat;
    out.tickInBeat = clamped.tick;
    // The mark goes to the clicked x itself, then the play data and onSeek receive the same
    // clamped position.
    SetPlayMark(x);
    if (play_)
        ZnPlaySetCurrentInfo(play_, &out);
    if (onSeek)
        onSeek(out);
    return true;
}

void CMidiRulerBar::OnLeftDown(wxMouseEvent& e) {
    PlayCurrentInfo info;
    SeekToX(e.GetX(), info);
}

void CMidiRulerBar::OnSize(wxSizeEvent& e) {
    if (chordButton_) {
        const wxSize size = GetClientSize();
        const int w = std::max(1, InsetWidth() - 1);
        // The button fills the inset's full height at the right edge, and the ruler is redrawn to
        // the new buffer width.
        chordButton_->SetSize(size.x - w, 0, w, size.y);
    }
    DrawRuler();
    e.Skip();
}

void CMidiRulerBar::OnPaint(wxPaintEvent&) {
    wxAutoBufferedPaintDC dc(this);
    dc.SetBackground(wxBrush(wxSystemSettings::GetColour(wxSYS_COLOUR_BTNFACE)));
    dc.Clear();
    // The first paint can come before any size event, so the buffer is drawn here if it is still
    // missing.
    if (!back_.IsOk())
        DrawRuler();
    if (back_.IsOk())
        dc.DrawBitmap(back_, leftOffset_, 0);
    if (markX_ >= 0) {
        // The play mark: a red bar in a 3-D edge, over the back buffer.
        std::unique_ptr<qk::CairoCanvas> canvas = qk::CanvasForDC(dc);
        if (canvas) {
            const int h = GetClientSize().y;
            const int x = markX_ + leftOffset_;
            // The mark is a red bar two pixels wide ending at the mark, framed one pixel wider on
            // each side by a white and black edge.
            canvas->FillSolidRect(qk::Rect{x - 2, 0, x, h}, qk::Color{255, 0, 0});
            canvas->Draw3dRect(qk::Rect{x - 3, 0, x + 1, h}, qk::kWhite, qk::kBlack);
        }
    }
}
