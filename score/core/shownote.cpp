#include "score/core/shownote.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>

#include "model/midifile.h"
#include "platform/canvas/musicfonts.h"
#include "notation-engine/draw/notationdraw.h"
#include "score/core/scorelyric.h"
#include "score/core/symbolplace.h"

using qk::Canvas;
using qk::TextAlign::Bottom;
using qk::TextAlign::Center;
using qk::TextAlign::Left;
using qk::TextAlign::Right;
using qk::TextAlign::Top;

// ---------------------------------------------------------------------------
// Rules

namespace ScoreRules {

bool IsSyncopatedStart(int tick, int length, bool rest, int tpq) {
    int half = tpq / 2;
    if (rest || half <= 0) return false;
    return tick % half == 0 && length % half == 0 && length >= tpq;
}

bool IsInsideBeatGroup(const CMeasureInfo& measure, int tickInMeasure) {
    int bt = measure.BeatTicks();
    if (tickInMeasure % bt != 0) return true;
    int beat = tickInMeasure / bt;
    return beat % measure.BeatGroupSize() != 0;
}

std::string ChordName(int root, int code) {
    static const char* const kSharp[12] = {"C", "#C", "D", "#D", "E", "F", "#F", "G", "#G", "A", "#A", "B"};
    static const char* const kFlat[12] = {"C", "bD", "D", "bE", "E", "F", "bG", "G", "bA", "A", "bB", "B"};
    static const char* const kTypes[32] = {"M7",   "Maj",  "6",    "M7#11", "Madd9", "M9",  "6-9",  "Aug",
                                           "7",    "7sus4", "7b5", "7-9",   "7#11",  "7-13", "7b9", "7b13",
                                           "7#9",  "M7aug", "7aug", "sus4", "1+2+5", "m",   "m6",   "m7",
                                           "m7b5", "madd9", "m9",  "m11",   "mM7",   "mM9", "dim",  "dim7"};
    int pc = root & 0x0F;
    if (pc > 11 || code < 0 || code >= 32) return {};
    std::string type = kTypes[code];
    std::string lower = type;
    for (char& c : lower) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    if (lower == "maj") type = " ";
    return std::string((root & 0x10) ? kFlat[pc] : kSharp[pc]) + type;
}

}  // namespace ScoreRules

// ---------------------------------------------------------------------------
// CShowNote

CShowNote::CShowNote() {
    printFlags[1] = 1;
    for (int v = 0; v < 2; ++v)
        for (int i = 0; i < 3; ++i) fontPt[static_cast<size_t>(v)][static_cast<size_t>(i)] = int(settings.voiceSizes[v][i]);
}

CShowNote::~CShowNote() = default;

int CShowNote::Attach(CStaffLineInfo* line, int referenceLogPixelsY) {
    line_ = line;
    layout_ = line ? line->GetLayout() : nullptr;
    song_ = layout_ ? layout_->GetSong() : nullptr;
    lyric_ = std::make_unique<CScoreLyric>(song_, line_, this);
    settings.lyricFont = DefaultGuiFont();
    logPixelsY = referenceLogPixelsY > 0 ? referenceLogPixelsY : 96;
    int h = settings.lyricFont.height;
    settings.lyricPoints = std::max(1, qk::MulDiv(h < 0 ? -h : h, 72, logPixelsY));
    return 1;
}

void CShowNote::LayoutChanged() {
    tickCache_ = -1;
    chordCursor_.tick = -1;
    if (lyric_) lyric_->Invalidate();
}

qk::Color CShowNote::TrackColor(int track) const {
    const uint32_t own = track >= 0 && track < 100 ? settings.melodyColor[static_cast<size_t>(track)] : 0;
    return qk::Color::FromColorref((own & 0xFFFFFF) != 0 ? own : notePrint.noteColour);
}

int CShowNote::RowSplitRoom() const {
    const float split = std::isfinite(notePrint.rowSplit) ? std::clamp(notePrint.rowSplit, 0.0f, 200.0f)
                                                          : NotePrintInfo::kNeutralRowSplit;
    // A point each, at the device's resolution.
    return static_cast<int>(std::lround((split - NotePrintInfo::kNeutralRowSplit) * logPixelsY / 72.0));
}

qk::Color CShowNote::LyricColor(int track) const {
    if (track < 0 || track >= 100) return qk::kBlack;
    return qk::Color::FromColorref(settings.lyricColor[static_cast<size_t>(track)]);
}

int CShowNote::BuildFonts() {
    if (dc_) logPixelsY = std::max(1, static_cast<int>(std::lround(dc_->LogPixelsY() * noteScale)));
    LyricLogFont lf = settings.lyricFont;
    lf.height = -qk::MulDiv(settings.lyricPoints, logPixelsY, 72);
    if (song_ && song_->GetTextConverter() &&
        song_->GetTextConverter()->DetectedLanguage() != song_->GetTextConverter()->SystemLanguage()) {
        lf.faceName = DefaultGuiFont().faceName;
        lf.charSet = DefaultGuiFont().charSet;
    }
    // The lyric bytes are read in the code page of the song's texts, not in
    // that of the user interface.
    if (song_) lf.charSet = static_cast<uint8_t>(qk::notation::SongTextCharSet(*song_, static_cast<qk::CharSet>(lf.charSet)));
    lyricFont = lf.ToFontSpec();
    for (int v = 0; v < 2; ++v) {
        int s = std::clamp<int>(int(settings.voiceSizes[static_cast<size_t>(v)][0]), PrintScoreSettings::kMinFontSize,
                                PrintScoreSettings::kMaxFontSize);
        std::array<int, 3> pt = {s, s * 14 / 18, s * 12 / 18};
        for (int i = 0; i < 3; ++i) {
            fontPt[static_cast<size_t>(v)][static_cast<size_t>(i)] = pt[static_cast<size_t>(i)];
            settings.voiceSizes[static_cast<size_t>(v)][static_cast<size_t>(i)] = uint32_t(pt[static_cast<size_t>(i)]);
            int px = qk::MulDiv(pt[static_cast<size_t>(i)], logPixelsY, 72);
            fontPx[static_cast<size_t>(v)][static_cast<size_t>(i)] = px;
            fonts[static_cast<size_t>(v)][static_cast<size_t>(i)] =
                qk::MusicFont(qk::kMusicFontFace, px, i == 2 ? qk::CharSet::Ansi : qk::CharSet::Symbol);
        }
    }
    return 1;
}

void CShowNote::SelectVoice(int v) {
    voice = std::clamp(v, 0, 1);
    if (!dc_) return;
    dc_->SelectFont(Font(0));
    qk::Size s = dc_->GetTextExtent("2");
    digitWidth = s.cx;
    digitHeight = s.cy;
    axisOffset = dc_->GetTextMetrics().ascent - static_cast<int>(std::lround(qk::MusicGlyph::kAxis * NotePx()));
}

void CShowNote::SetDeviceRects(Canvas* dc, const qk::Rect& following, const qk::Rect* first) {
    dc_ = dc;
    BuildFonts();
    if (dc_) {
        qk::CanvasStateScope state(*dc_);
        SelectVoice(0);
        dc_->SelectFont(lyricFont);
        qk::Size a = dc_->GetTextExtent("A");
        letterWidth = a.cx;
        letterHeight = a.cy;
    }
    followingRect_ = following;
    firstRect_ = following;
    if (paged && first) firstRect_.top = first->top;
    // Twice the width of the plain rule, so that a quarter note is about
    // three digits wide before justification and lines stay readable.
    scale = 2.0f * float(settings.voiceSizes[0][0]) / 9.0f * float(logPixelsY) / 96.0f;
    if (line_) {
        line_->SetUnit(logPixelsY, int(settings.voiceSizes[0][0]));
        line_->SetNotePad(0);
    }
}

qk::Rect CShowNote::GetPageRect(int page) const {
    if (page < 0) page = currentPage;
    return paged && page == 0 ? firstRect_ : followingRect_;
}

int CShowNote::GetPrintedTrack(int n) const {
    if (!song_ || n < 0) return -1;
    int count = std::min(song_->GetTrackCount(), 100);
    for (int t = 1; t < count; ++t) {
        if (printFlags[static_cast<size_t>(t)] && n-- == 0) return t;
    }
    return -1;
}

int CShowNote::GetPageFirstMeasure(int page) const {
    if (page < 0 || page >= GetPageCount()) return -1;
    return pageFirstMeasure_[static_cast<size_t>(page)];
}

int CShowNote::GetPageTrackPosition(int page) const {
    if (page < 0 || page >= GetPageCount()) return -1;
    return pageTrackPosition_[static_cast<size_t>(page)];
}

void CShowNote::ResetMeasureState() { accidentals_.fill(0); }

int CShowNote::CountPages(Canvas* dc) {
    pageFirstMeasure_.clear();
    pageTrackPosition_.clear();
    pageLines_.clear();
    if (dc) dc_ = dc;
    if (!dc_ || !layout_ || !line_ || GetPrintedTrack(0) < 0) return 0;
    qk::CanvasStateScope state(*dc_);
    dc_->SetBkMode(qk::BkMode::Transparent);
    SelectVoice(0);
    currentPage = 0;
    firstMeasure = 0;
    trackPosition = 0;
    currentTrack = GetPrintedTrack(0);
    const int measures = layout_->GetSongMeasures();
    while (firstMeasure < measures) {
        pageFirstMeasure_.push_back(firstMeasure);
        pageTrackPosition_.push_back(trackPosition);
        int lines = PagePass(false);
        pageLines_.push_back(std::max(1, lines));
        ++currentPage;
    }
    currentPage = 0;
    return GetPageCount();
}

void CShowNote::DrawPage(Canvas* dc, int page) {
    if (dc) dc_ = dc;
    chordCursor_.tick = -1;
    if (!dc_ || !layout_ || !line_) return;
    qk::CanvasStateScope state(*dc_);
    dc_->SetBkMode(qk::BkMode::Transparent);
    SelectVoice(0);
    if (paged) {
        if (page < 0 || page >= GetPageCount()) return;
        currentPage = page;
        firstMeasure = pageFirstMeasure_[static_cast<size_t>(page)];
        trackPosition = pageTrackPosition_[static_cast<size_t>(page)];
        currentTrack = GetPrintedTrack(trackPosition);
        if (currentTrack < 0) return;
        PagePass(true);
    } else {
        if (page < 0 || page >= layout_->GetSongMeasures()) return;
        currentTrack = GetPrintedTrack(0);
        if (currentTrack < 0) return;
        firstMeasure = page;
        line_->SetKeyHeader(1);
        endMeasure = firstMeasure + line_->FitLine(followingRect_.Width(), firstMeasure, scale);
        lineY = followingRect_.Height() / 2;
        DrawLine();
    }
}

int32_t CShowNote::LineStartTick() const {
    const CMeasureInfo* m = layout_->GetMeasure(firstMeasure);
    return m ? m->firstTick : 0;
}

int32_t CShowNote::LineEndTick() const {
    const CMeasureInfo* m = layout_->GetMeasure(std::min(endMeasure, layout_->GetRecordCount() - 1));
    return m ? m->firstTick : 0;
}

float CShowNote::LineSymbolOffset() const {
    float best = 0.0f;
    const CSymbolList* list = song_ ? song_->GetSymbolList(currentTrack) : nullptr;
    if (!list) return best;
    const int32_t from = LineStartTick(), to = LineEndTick();
    for (const auto& s : *list) {
        if (s->IsDeleted() || s->startTick < from || s->startTick >= to) continue;
        float off = SymbolYOffset(*s);
        if (std::isfinite(off)) best = std::max(best, std::min(off, 20.0f));
    }
    return best;
}

int CShowNote::PagePass(bool draw) {
    if (!layout_ || !line_ || !dc_) return 0;
    const qk::Rect r = GetPageRect(currentPage);
    const int width = r.Width(), height = r.Height();
    const int measures = layout_->GetSongMeasures();
    const int lpy = logPixelsY;
    int y = static_cast<int>(settings.lineSpace[2] * lpy);
    bool firstOnPage = true, endedSystem = false;
    int lines = 0;
    const int expected = draw && currentPage < int(pageLines_.size()) ? pageLines_[static_cast<size_t>(currentPage)] : -1;
    while (firstMeasure < measures && currentTrack > 0) {
        if (draw && expected >= 0 && lines >= expected) break;
        const int track = currentTrack;
        const int verses = lyric_ ? lyric_->CountVerses(track) : 1;
        line_->SetKeyHeader(firstMeasure == 0 ? firstLineHeader : 1);
        // The measures fill the line but the room of its closing bar line.
        const int n = line_->FitLine(width - LineEndRoom(), firstMeasure, scale);
        endMeasure = firstMeasure + n;
        const float s = LineSymbolOffset();
        float h = line_->GetLineRows(track, firstMeasure, n, -1);
        for (int k = firstMeasure; k < endMeasure; ++k) {
            const CMeasureInfo* m = layout_->GetMeasure(k);
            if ((m->mark1 && (m->mark1->kind & 0x0F) == 15) || (m->mark2 && (m->mark2->kind & 0x0F) == 15)) {
                h += 1.0f;
                break;
            }
        }
        lineRows_ = h;
        const int p = NotePx(), d = digitHeight;
        const double room = std::max<double>(h * p, d / 2.0 + d * s);
        int ny = static_cast<int>(y + p / 2.0 + room);
        if (!firstOnPage) ny = static_cast<int>(ny + settings.lineSpace[1] * lpy);
        // The document's row split: never so close that a row overlaps the one above.
        if (!firstOnPage) ny = std::max(static_cast<int>(y + room), ny + RowSplitRoom());
        if (endedSystem) ny = static_cast<int>(ny + settings.lineSpace[0] * lpy);
        // Chord names stand above the line's glyphs. On a page's first line no
        // line space above holds them: the room above the line must, or the
        // score area's top edge cuts their letters.
        if (firstOnPage && PrintsChords() && trackPosition == 0) ny += ChordRowHeight();
        // The lyrics start three quarters of a note height below the line.
        const int lyricRoom = PrintsLyrics() ? p * 3 / 4 + std::abs(letterHeight) * verses : 0;
        if (!draw && !firstOnPage && ny + std::max(p, lyricRoom) > height) break;
        y = ny;
        lineY = y;
        color_ = TrackColor(track);
        dc_->SetTextColor(color_);
        if (draw) {
            DrawLine();
            if (PrintsChords() && trackPosition == 0) {
                // Just above what the line drew (octave dots, ties, brackets).
                const int px3 = fontPx[0][2];
                const int ascent3 = static_cast<int>(std::lround(qk::MusicGlyph::kAscent * px3));
                DrawChordNames(*dc_, glyphTop - std::max(1, lpy / 32) - ascent3);
                if (chordsDrawn_) Grow(glyphTop - std::max(1, lpy / 32) - px3, glyphTop);
            }
            DrawEndings(*dc_);
            if (PrintsLyrics() && lyric_) {
                qk::CanvasStateScope state(*dc_);
                dc_->SetTextColor(LyricColor(track));
                dc_->SelectFont(lyricFont);
                lyric_->DrawLyrics(*dc_, track, y + p * 3 / 4);
            }
        }
        y += lyricRoom;
        ++lines;
        firstOnPage = false;
        endedSystem = false;
        ++trackPosition;
        currentTrack = GetPrintedTrack(trackPosition);
        if (currentTrack < 0) {
            trackPosition = 0;
            currentTrack = GetPrintedTrack(0);
            firstMeasure += n;
            endedSystem = true;
        }
    }
    return lines;
}

int CShowNote::GetTickXOnLine(int32_t tick) {
    if (!layout_ || !line_) return -1;
    if (tick == tickCache_) return tickCacheX_;
    if (tick >= layout_->GetEndTick()) return -1;
    int x = line_->GetTickX(tick) + line_->NoteOffset();
    tickCache_ = tick;
    tickCacheX_ = x;
    return x;
}

const std::array<uint8_t, 25>& CShowNote::ChordValuesAt(int32_t tick) {
    ChordCursor& c = chordCursor_;
    const CChordPtrArray& chords = *song_->GetChordArray();
    if (tick < c.tick || c.tick < 0) {
        c.index = 0;
        for (int t = 0; t < 25; ++t) c.values[static_cast<size_t>(t)] = ChordSeedValue(t);
    }
    c.tick = tick;
    while (c.index < chords.GetCount()) {
        const CChordData* item = chords.GetAt(c.index);
        if (item->GetTick() > tick) break;
        if (item->type < 25) c.values[item->type] = item->value;
        ++c.index;
    }
    return c.values;
}

int CShowNote::ChordRowHeight() const {
    // The gap above the line's glyphs and the letters standing on the baseline.
    const int px3 = fontPx[0][2];
    return std::max(1, logPixelsY / 32) + static_cast<int>(std::lround(qk::MusicGlyph::kDigitHeight * px3));
}

void CShowNote::DrawEndings(Canvas& dc) {
    if (endings_.empty()) return;
    const int gap = std::max(1, logPixelsY / 32);
    qk::CanvasStateScope state(dc);
    dc.SetPen(qk::Pen::Solid(color_, std::max(1, logPixelsY / 96)));
    dc.SelectFont(Font(2));
    // The bracket's hook (three quarters of the text cell) reaches down to
    // just above the line's glyphs and chord names.
    const int hook = std::max(4, dc.GetTextExtent("1").cy * 3 / 4);
    const int topY = glyphTop - gap - hook;
    for (const Ending& e : endings_) qk::notation::DrawEndingBracket(dc, e.x, topY, e.width, e.mask, Font(2));
    endings_.clear();
}

void CShowNote::DrawChordNames(Canvas& dc, int y) {
    chordsDrawn_ = false;
    if (!song_ || !song_->GetChordArray()) return;
    qk::CanvasStateScope state(dc);
    dc.SelectFont(Font(2));
    dc.SetTextAlign(Left | Top);
    tickCache_ = -1;
    int lastRoot = 255, lastCode = 255;
    const CMeasureInfo* first = layout_->GetMeasure(firstMeasure);
    if (firstMeasure > 0 && first) {
        const auto& v = ChordValuesAt(std::max(0, first->firstTick - 10));
        lastRoot = v[ChordValue::kRoot];
        lastCode = v[ChordValue::kChordType];
    }
    for (int k = firstMeasure; k < endMeasure; ++k) {
        const CMeasureInfo* m = layout_->GetMeasure(k);
        if (!m) break;
        for (int b = 0; b < m->beats; ++b) {
            if (b > 0 && m->BeatStart(b) >= m->ticks) break;
            const int32_t tick = m->firstTick + m->BeatStart(b);
            const auto& v = ChordValuesAt(tick);
            if (v[ChordValue::kStyleNumber] == 0) continue;
            const int root = v[ChordValue::kRoot], code = v[ChordValue::kChordType];
            if (root == lastRoot && code == lastCode) continue;
            std::string name = ScoreRules::ChordName(root, code);
            lastRoot = root;
            lastCode = code;
            if (name.empty()) continue;
            const int x = GetTickXOnLine(tick);
            if (x < 0) continue;
            dc.TextOut(x - digitWidth / 2, y, name);
            chordsDrawn_ = true;
        }
    }
}

void CShowNote::DrawHLine(int x1, int x2, int y, int width) {
    if (!dc_) return;
    dc_->SetPen(qk::Pen::Solid(color_, std::max(1, width * logPixelsY / 96)));
    dc_->MoveTo(x1, y);
    dc_->LineTo(x2, y);
}

void CShowNote::DrawVLine(int y1, int y2, int x, int width) {
    if (!dc_) return;
    dc_->SetPen(qk::Pen::Solid(color_, std::max(1, width * logPixelsY / 96)));
    dc_->MoveTo(x, y1);
    dc_->LineTo(x, y2);
}

void CShowNote::Grow(int top, int bottom) {
    glyphTop = std::min(glyphTop, top);
    glyphBottom = std::max(glyphBottom, bottom);
}

void CShowNote::DrawBarLine(Canvas& dc, const CMeasureInfo& m, int x, int top, bool lineEnd) {
    namespace nd = qk::notation;
    qk::CanvasStateScope state(dc);
    const qk::FontSpec& font = Font(0);
    dc.SelectFont(font);
    const int axis = top + axisOffset;
    const bool songEnd = m.index >= layout_->GetSongMeasures();
    const bool lineStart = !lineEnd && m.index == firstMeasure;
    auto kindOf = [](const CInformation* mark) { return mark ? (mark->kind & 0x0F) : 0; };
    const int k1 = m.mark1 ? kindOf(m.mark1) : nd::kBarPlainKind, k2 = kindOf(m.mark2);
    auto has = [&](int kind) { return k1 == kind || k2 == kind; };
    // One bar glyph: a repeat kind when a mark has one, else the plain bar;
    // the song's end is the final bar unless a repeat ends there. A line's
    // first measure shows only a repeat start (the line before closed the
    // bar), a line's end only what closes the measure before it.
    int kind = 0;
    if (has(nd::kBarRepeatBothKind))
        kind = lineStart ? nd::kBarRepeatStartKind : lineEnd ? nd::kBarRepeatEndKind : nd::kBarRepeatBothKind;
    else if (has(nd::kBarRepeatEndKind) && !lineStart)
        kind = nd::kBarRepeatEndKind;
    else if (has(nd::kBarRepeatStartKind) && !lineEnd)
        kind = nd::kBarRepeatStartKind;
    else if (songEnd)
        kind = nd::kBarFinalKind;
    else if (!lineStart && m.index > 0)
        kind = nd::kBarPlainKind;
    if (kind != 0) {
        int bx = x;
        if (lineEnd || songEnd) bx = x - (dc.GetTextExtent(nd::BarLineText(kind)).cx + 1) / 2 - 1;
        nd::DrawBarLine(dc, bx, axis, kind, font);
    }
    for (const CInformation* mark : {m.mark1, m.mark2}) {
        if (!mark) continue;
        if ((mark->kind & 0x0F) == nd::kBarEndingKind && !lineEnd) {
            // Over the measure, above the chord names: drawn once the line's
            // glyphs and chord names stand (DrawEndings).
            const uint32_t mask = nd::EndingMask(*mark);
            const int endX = line_->GetMeasureX(m.index + 1, 0, 0);
            if (mask != 0) endings_.push_back({x + digitWidth / 4, std::max(digitWidth, endX - x - digitWidth / 2), mask});
        }
        if ((mark->kind & 0xF0) == 0x10 && !lineEnd)
            nd::DrawBarLine(dc, x - digitWidth / 2, axis, nd::kBarStyle16Kind, font);
    }
}

int CShowNote::LineEndRoom() const { return digitWidth; }

int CShowNote::GetLineEndX() {
    return line_ ? line_->GetMeasureX(endMeasure, 0, 0) : 0;
}
