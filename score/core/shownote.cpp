/*
 * Lays out and draws a numbered-notation score, one printed track per line, with chord names,
 * ending brackets and lyrics placed around the digits. Attach binds the staff line and reaches its
 * layout and song through it; SetDeviceRects builds the fonts and metrics for a device. CountPages
 * then runs PagePass without drawing, recording for each page its first measure, its track
 * position and its line count, and DrawPage replays PagePass from those records. Shared cursor
 * state (currentPage, firstMeasure, endMeasure, currentTrack, trackPosition, lineY, glyphTop)
 * carries each pass from one line to the next. A one-tick x cache and an incremental chord cursor
 * sit in members that LayoutChanged resets.
 */
#include "score/core/shownote.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <map>

#include "engine/core/chordtables.h"
#include "model/midifile.h"
#include "notation-engine/chordname.h"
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

// True only for a note, never a rest, that starts on a half-quarter boundary, lasts a whole number
// of half quarters and lasts at least a quarter. With tpq 480, tick 720 and length 480 give true,
// while length 240 gives false. When tpq is below 2, half is 0 and the check returns false before
// any modulo by zero.
bool IsSyncopatedStart(int tick, int length, bool rest, int tpq) {
    int half = tpq / 2;
    if (rest || half <= 0) return false;
    return tick % half == 0 && length % half == 0 && length >= tpq;
}

// An off-beat tick is always inside a group; an on-beat tick is inside unless its beat number is a
// multiple of the group size. With 240-tick beats and groups of 3, tick 720 is beat 3 and starts a
// group (false), while tick 480 is beat 2 (true).
bool IsInsideBeatGroup(const CMeasureInfo& measure, int tickInMeasure) {
    int bt = measure.BeatTicks();
    if (tickInMeasure % bt != 0) return true;
    int beat = tickInMeasure / bt;
    return beat % measure.BeatGroupSize() != 0;
}

std::string ChordName(int root, int code) {
    // The engine's names of the chord types; the plain major chord is the root alone.
    const char* type = qk::chords::ChordTypeName(code);
    // A root whose low four bits exceed 11 is not a pitch class, and an unknown type has no name;
    // both give the empty string, which callers skip.
    if ((root & 0x0F) > 11 || !type) return {};
    return qk::notation::ChordName(root, type, " ");
}

}  // namespace ScoreRules

// ---------------------------------------------------------------------------
// CShowNote

CShowNote::CShowNote() {
    // GetPrintedTrack starts at track 1, so this prints the first track by default.
    printFlags[1] = 1;
    for (int v = 0; v < 2; ++v)
        for (int i = 0; i < 3; ++i) fontPt[static_cast<size_t>(v)][static_cast<size_t>(i)] = int(settings.voiceSizes[v][i]);
}

CShowNote::~CShowNote() = default;

// Each call replaces the lyric helper, which drops its cached onsets and syllables. The lyric size
// in points comes from the GUI font's pixel height at the reference resolution: height -16 at 96
// gives 16*72/96 = 12 points. A non-positive reference counts as 96.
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

// Drops every position cache: the one-tick x cache, the chord cursor (tick -1 forces a reseed) and
// the lyric onsets. Call it after anything that moves ticks on the line.
void CShowNote::LayoutChanged() {
    tickCache_ = -1;
    chordCursor_.tick = -1;
    if (lyric_) lyric_->Invalidate();
}

// A track colour whose RGB part is zero falls back to the note colour, so pure black cannot be
// picked per track. Tracks outside 0..99 also use the note colour.
qk::Color CShowNote::TrackColor(int track) const {
    const uint32_t own = track >= 0 && track < 100 ? settings.melodyColor[static_cast<size_t>(track)] : 0;
    return qk::Color::FromColorref((own & 0xFFFFFF) != 0 ? own : notePrint.noteColour);
}

// A non-finite split counts as neutral and gives 0. Otherwise the split is clamped to 0..200 and
// its distance from neutral, in points, is turned into device pixels: 6 points above neutral at
// 144 dpi gives 12, and a split below neutral gives a negative room.
int CShowNote::RowSplitRoom() const {
    const float split = std::isfinite(notePrint.rowSplit) ? std::clamp(notePrint.rowSplit, 0.0f, 200.0f)
                                                          : NotePrintInfo::kNeutralRowSplit;
    // A point each, at the device's resolution.
    return static_cast<int>(std::lround((split - NotePrintInfo::kNeutralRowSplit) * logPixelsY / 72.0));
}

// A track outside the 100 settings slots has black lyrics.
qk::Color CShowNote::LyricColor(int track) const {
    if (track < 0 || track >= 100) return qk::kBlack;
    return qk::Color::FromColorref(settings.lyricColor[static_cast<size_t>(track)]);
}

// Rebuilds every font for the current device, with logPixelsY scaled by noteScale. The lyric
// height is negative, which asks for a character height: 12 points at 96 dpi gives -16. For each
// voice the main size is clamped and the two smaller sizes follow as 14/18 and 12/18 of it (18
// gives 18, 14, 12; 9 gives 9, 7, 6). These are written back into settings so later reads agree.
// The third font uses the ANSI set for plain text; the other two use the symbol set.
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

// Measures the digit "2" in the voice's main font. axisOffset, the distance from the text top to
// the glyph axis, places bar lines in DrawBarLine. Without a canvas, only the voice changes.
void CShowNote::SelectVoice(int v) {
    voice = std::clamp(v, 0, 1);
    if (!dc_) return;
    dc_->SelectFont(Font(0));
    qk::Size s = dc_->GetTextExtent("2");
    digitWidth = s.cx;
    digitHeight = s.cy;
    axisOffset = dc_->GetTextMetrics().ascent - static_cast<int>(std::lround(qk::MusicGlyph::kAxis * NotePx()));
}

// Must run before CountPages and DrawPage: it rebuilds the fonts and measures "A" in the lyric
// font, and PagePass takes its lyric row height from that measurement. The state scope restores
// the fonts selected here. The first page's rectangle differs from the following ones only in its
// top, and only when paged with a first rectangle given.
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
    // The staff line's unit follows the same resolution and main size that the spacing scale is
    // derived from. At size 9 and 96 dpi, scale is 2.0.
    if (line_) {
        line_->SetUnit(logPixelsY, int(settings.voiceSizes[0][0]));
        line_->SetNotePad(0);
    }
}

qk::Rect CShowNote::GetPageRect(int page) const {
    // A negative page means the page being laid out now.
    if (page < 0) page = currentPage;
    return paged && page == 0 ? firstRect_ : followingRect_;
}

// Returns the nth track (from 0) with its print flag set, counting from track 1 and capped at 100
// tracks. With flags on tracks 1 and 3, n = 1 gives 3. Returns -1 when fewer tracks are printed,
// which the passes use to detect the end of a system.
int CShowNote::GetPrintedTrack(int n) const {
    if (!song_ || n < 0) return -1;
    int count = std::min(song_->GetTrackCount(), 100);
    for (int t = 1; t < count; ++t) {
        if (printFlags[static_cast<size_t>(t)] && n-- == 0) return t;
    }
    return -1;
}

int CShowNote::GetPageFirstMeasure(int page) const {
    // Valid only after CountPages; otherwise, and out of range, returns -1.
    if (page < 0 || page >= GetPageCount()) return -1;
    return pageFirstMeasure_[static_cast<size_t>(page)];
}

int CShowNote::GetPageTrackPosition(int page) const {
    if (page < 0 || page >= GetPageCount()) return -1;
    return pageTrackPosition_[static_cast<size_t>(page)];
}

void CShowNote::ResetMeasureState() { accidentals_.fill(0); }

// Each page starts from the cursor state that the previous dry pass left behind, and that state is
// recorded before the pass. The line count is stored at least 1 and later caps the drawing pass.
// Returns 0 when there is no device, layout, line or printed track. The loop ends because PagePass
// places at least one line per page and moves firstMeasure on after each system's last track.
int CShowNote::CountPages(Canvas* dc) {
    pageFirstMeasure_.clear();
    pageTrackPosition_.clear();
    pageLines_.clear();
    if (dc) dc_ = dc;
    if (!dc_ || !layout_ || !line_ || GetPrintedTrack(0) < 0) return 0;
    qk::CanvasStateScope state(*dc_);
    dc_->SetBkMode(qk::BkMode::Transparent);
    SelectVoice(0);
    // Beat factors must be widened before any line is fitted, or the counted pages would differ
    // from the drawn ones.
    WidenForContent();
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

// Paged mode replays a page from CountPages' records, so CountPages must have run. Unpaged mode
// reads page as a measure index and draws one line of the first printed track, starting at that
// measure and centred vertically. Out-of-range pages draw nothing.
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

// Collects, per printed track and per tick, how far each note's ink reaches left and right and how
// wide each verse's syllable is. For each measure it then raises the beat factors so that
// neighbouring columns never touch. ppt estimates pixels per tick before widening: with tpq 480
// and scale 2 it is 2/60*0.92, about 0.031, so a quarter note spans about 14.7 px and noteOffset
// is about 7.4. The pad is 4 px at 96 dpi and 25 at 600.
void CShowNote::WidenForContent() {
    if (!dc_ || !layout_ || !line_ || !line_->GetWiden()) return;
    const int tpq = layout_->GetTicksPerQuarter();
    // The natural pixels per tick, less what fitting a line may take away
    // (a line may hold measures that reach a quarter note past its width).
    const double ppt = scale / std::max(1.0, tpq / 8.0) * 0.92;
    if (!(ppt > 0)) return;
    const double noteOffset = tpq * ppt / 2.0;
    const int pad = std::max(2, logPixelsY / 24);  // a millimetre
    qk::CanvasStateScope state(*dc_);
    struct Column {
        int left = 0, right = 0;
        std::map<int, int> syllables;  // verse -> width
    };
    // Raises the factors of the beats from tick a up to tick b of a measure
    // so that they are at least `need` pixels apart.
    auto widen = [&](CMeasureInfo& m, int32_t a, int32_t b, double need) {
        const double dt = double(b) - a;
        if (dt <= 0 || need <= 0) return;
        const float f = static_cast<float>(need / (dt * ppt));
        const int first = m.BeatOf(a - m.firstTick), last = m.BeatOf(std::max(a, b - 1) - m.firstTick);
        for (int k = std::max(0, first); k <= last && k < static_cast<int>(m.beatFactors.size()); ++k)
            m.beatFactors[static_cast<size_t>(k)] = std::max(m.beatFactors[static_cast<size_t>(k)], f);
    };
    // Per measure, each pair of consecutive columns needs room for the right ink of the first, the
    // left ink of the second and the pad, or for half of each verse's syllables plus the gap,
    // whichever is larger. The last column also needs room to the measure's end.
    auto fit = [&](std::map<int32_t, Column>& columns, int gap) {
        for (int k = 0; k < layout_->GetSongMeasures(); ++k) {
            CMeasureInfo* m = layout_->GetMeasure(k);
            const int32_t end = m->firstTick + m->ticks;
            auto from = columns.lower_bound(m->firstTick), to = columns.lower_bound(end);
            if (from == to) continue;
            // A long syllable of a measure's first note starts after the bar line.
            std::map<int, double> shift;
            {
                int marks = 0, keyW = 0, timeW = 0;
                line_->LeadParts(k, marks, keyW, timeW);
                // room is the space from the bar line to the first note. For each verse, shift is
                // how far half the first syllable plus the gap overruns that space, and this
                // overrun is added to the first column's following gap.
                const double room = marks + keyW + timeW + noteOffset + double(from->first - m->firstTick) * ppt;
                for (const auto& [verse, w] : from->second.syllables) shift[verse] = std::max(0.0, w / 2.0 + gap - room);
            }
            for (auto a = from, b = std::next(from); b != to; ++a, ++b) {
                double need = a->second.right + b->second.left + pad;
                for (const auto& [verse, wa] : a->second.syllables) {
                    const auto wb = b->second.syllables.find(verse);
                    const double s = a == from && shift.count(verse) ? shift[verse] : 0.0;
                    need = std::max(need, wa / 2.0 + s + (wb == b->second.syllables.end() ? 0 : wb->second / 2.0) + gap);
                }
                // A syllable standing only in the later column still needs half its width plus the
                // gap from the earlier note.
                for (const auto& [verse, wb] : b->second.syllables) need = std::max(need, wb / 2.0 + gap);
                widen(*m, a->first, b->first, need);
            }
            const auto last = std::prev(to);
            double need = last->second.right + pad;
            for (const auto& [verse, w] : last->second.syllables) {
                const double s = last == from && shift.count(verse) ? shift[verse] : 0.0;
                need = std::max(need, w / 2.0 + s + gap);
            }
            // The stretch to the measure's end also holds noteOffset, so the next measure's first
            // digit keeps its offset.
            widen(*m, last->first, end, need + noteOffset);
        }
    };
    // The comma operator selects the main font before measuring the dot glyph.
    const qk::Size dot = (dc_->SelectFont(Font(0)), dc_->GetTextExtent(std::string(1, char(qk::notation::Glyph::kDot))));
    for (int n = 0;; ++n) {
        const int track = GetPrintedTrack(n);
        if (track < 0) break;
        std::map<int32_t, Column> columns;
        // What each note draws: its digit, an accidental, dots.
        for (int v = 0; v < 2; ++v) {
            SelectVoice(v);
            const std::vector<BeatPiece>* pieces = layout_->GetBeatPieces(track, v);
            if (!pieces) continue;
            // Remembers, per key within a measure, the accidental last shown. Only a change adds
            // accidental width, and the memory resets when the measure changes.
            std::array<int, 128> memory{};
            int measure = -1;
            for (const BeatPiece& p : *pieces) {
                // Rests of the second voice draw nothing, so they take no room.
                if (v == 1 && p.rest) continue;
                const CMeasureInfo* rec = layout_->GetMeasure(p.measure);
                if (!rec) continue;
                if (p.measure != measure) {
                    measure = p.measure;
                    memory.fill(0);
                }
                Column& c = columns[p.tick];
                int left = digitWidth / 2, right = (digitWidth + 1) / 2;
                // Only the piece that starts its note carries an accidental; later pieces of a
                // tied note do not.
                if (!p.rest && p.tick == p.noteTick) {
                    int key = p.key, acc = p.accidental;
                    qk::notation::NumberedKey(song_->IsAbsoluteKey(), p.key, p.accidental, rec->key, key, acc);
                    int& mem = memory[static_cast<size_t>(key & 0x7F)];
                    if (mem != acc) {
                        mem = acc;
                        if (const uint8_t g = qk::notation::AccidentalGlyph(acc))
                            left += dc_->GetTextExtent(std::string(1, char(g))).cx + 1;
                    }
                }
                // A tuplet below 2 counts as 2, which leaves the length unchanged; a tuplet of 3
                // turns 160 ticks into 240. The written length is then given to LengthDots in
                // eighths of a quarter: 720 ticks at tpq 480 gives 12.
                const int written = static_cast<int>(int64_t{p.length} * std::max(p.tuplet, 2) / 2);
                const int dots = qk::notation::LengthDots(static_cast<int>(int64_t{written} * 8 / std::max(1, tpq)));
                // Each dot adds three quarters of a digit to the right, plus half the dot glyph.
                if (dots > 0) right = digitWidth * 3 * dots / 4 + (dot.cx + 1) / 2;
                c.left = std::max(c.left, left);
                c.right = std::max(c.right, right);
            }
        }
        SelectVoice(0);
        // Grace notes stand before their note.
        if (const CSymbolList* symbols = song_->GetSymbolList(track)) {
            dc_->SelectFont(Font(0));
            for (const auto& sym : *symbols) {
                if (sym->IsDeleted() || sym->type != qk::notation::kSymbolGrace) continue;
                const qk::Size g = qk::notation::DrawSymbolData(*dc_, *sym, {0, 0}, false);
                Column& c = columns[sym->startTick];
                // A grace symbol widens the left of its tick by its drawn width plus a small gap
                // (2 px at 96 dpi).
                c.left += g.cx + std::max(2, logPixelsY / 48);
            }
        }
        int gap = 0;
        if (PrintsLyrics() && lyric_) {
            dc_->SelectFont(lyricFont);
            // Two spaces between syllables: one reads as a space in a phrase.
            gap = 2 * std::max(1, dc_->GetTextExtent(" ").cx);
            for (const CScoreLyric::Measured& s : lyric_->Measure(*dc_, track)) {
                // Syllables of the same verse at the same tick keep the widest.
                int& w = columns[s.tick].syllables[s.verse];
                w = std::max(w, s.width);
            }
        }
        fit(columns, gap);
    }
    // Chord names stand from their beat's x less half a digit.
    if (PrintsChords() && song_->GetChordArray()) {
        // Chord names are spaced as columns of their own: half a digit to the left of the beat,
        // and the text beyond that half digit plus a space to the right. Only beats where the
        // chord changes are named. The cursor is reset before and after the walk because the walk
        // runs forward from measure 0 while drawing later starts at other ticks.
        std::map<int32_t, Column> names;
        dc_->SelectFont(Font(2));
        const int gap = std::max(1, dc_->GetTextExtent(" ").cx);
        chordCursor_.tick = -1;
        ForEachChordName(0, layout_->GetSongMeasures(), 255, 255, [&](int32_t tick, const std::string& name) {
            Column& c = names[tick];
            c.left = digitWidth / 2;
            c.right = std::max(0, dc_->GetTextExtent(name).cx - digitWidth / 2) + gap;
        });
        chordCursor_.tick = -1;
        fit(names, gap);
    }
    // The factors have changed, so cached tick x positions and lyric onsets are stale.
    LayoutChanged();
}

int32_t CShowNote::LineStartTick() const {
    const CMeasureInfo* m = layout_->GetMeasure(firstMeasure);
    return m ? m->firstTick : 0;
}

int32_t CShowNote::LineEndTick() const {
    // The line's end tick is the first tick of endMeasure, clamped to the last record, so a line
    // covers the ticks in [start, end).
    const CMeasureInfo* m = layout_->GetMeasure(std::min(endMeasure, layout_->GetRecordCount() - 1));
    return m ? m->firstTick : 0;
}

// Returns how far the line's symbols reach above the digits' middle, in digit heights, since
// PagePass multiplies it by digitHeight. Each symbol counts at most 20, non-finite values are
// ignored, and a line without symbols gives 0.
float CShowNote::LineSymbolOffset() const {
    float best = 0.0f;
    const CSymbolList* list = song_ ? song_->GetSymbolList(currentTrack) : nullptr;
    if (!list) return best;
    const int32_t from = LineStartTick(), to = LineEndTick();
    for (const auto& s : *list) {
        if (s->IsDeleted() || s->startTick < from || s->startTick >= to) continue;
        // How far above the digits' middle it reaches (up is negative), with
        // the half of its own height above its point.
        const float above = -SymbolYOffset(*s) + std::fabs(SymbolHeight(*s)) / 2.0f + 0.5f;
        if (std::isfinite(above)) best = std::max(best, std::min(above, 20.0f));
    }
    return best;
}

// Each line holds one printed track over measures firstMeasure..endMeasure. After the last printed
// track the system ends, firstMeasure advances by the fitted count and the tracks start over. y
// starts at the top margin lineSpace[2] times the resolution, so margins are in inches. The dry
// pass stops when a later line would overflow the page. The drawing pass never checks height and
// instead stops after the dry pass's line count, so both passes break at the same line. The cursor
// is left at the next page's start.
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
        // Only the song's first measure uses firstLineHeader; every other line start gets key
        // header 1.
        line_->SetKeyHeader(firstMeasure == 0 ? firstLineHeader : 1);
        // The measures fill the line but the room of its closing bar line.
        const int n = line_->FitLine(width - LineEndRoom(), firstMeasure, scale);
        endMeasure = firstMeasure + n;
        const float s = LineSymbolOffset();
        // h is the line's count of digit rows. lineRows_ adds one row when any measure on the line
        // has a mark of kind 15 in its low four bits, which is treated as an ending.
        const float h = line_->GetLineRows(track, firstMeasure, n, -1);
        bool ending = false;
        for (int k = firstMeasure; k < endMeasure && !ending; ++k) {
            const CMeasureInfo* m = layout_->GetMeasure(k);
            ending = (m->mark1 && (m->mark1->kind & 0x0F) == 15) || (m->mark2 && (m->mark2->kind & 0x0F) == 15);
        }
        lineRows_ = h + (ending ? 1.0f : 0.0f);
        const int p = NotePx(), d = digitHeight;
        // Above the line: its rows of digits with what they carry and its
        // symbols; over them the chord names, over those the endings, each
        // in a row of its own, clear of the lyrics of the line before and, on
        // a page's first line, inside the score area.
        const double room = std::max<double>({h * p, d * s, LineInkAbove(track)});
        // The line's y is the digits' middle, so it sits half a note height plus the room above
        // below the previous line's bottom.
        int ny = static_cast<int>(y + p / 2.0 + room);
        if (!firstOnPage) ny = static_cast<int>(ny + settings.lineSpace[1] * lpy);
        // The document's row split: never so close that a row overlaps the one above.
        if (!firstOnPage) ny = std::max(static_cast<int>(y + room), ny + RowSplitRoom());
        // An extra system gap follows a line that closed a system.
        if (endedSystem) ny = static_cast<int>(ny + settings.lineSpace[0] * lpy);
        // Only a system's first track gets a chord row.
        if (PrintsChords() && trackPosition == 0) ny += ChordRowHeight();
        if (ending) ny += EndingRoom();
        // The lyrics start three quarters of a note height below the line.
        const int lyricRoom = PrintsLyrics() ? p * 3 / 4 + std::abs(letterHeight) * verses : 0;
        // A page's first line is never refused, so every page takes at least one line and
        // CountPages always advances.
        if (!draw && !firstOnPage && ny + std::max(p, lyricRoom) > height) break;
        y = ny;
        lineY = y;
        color_ = TrackColor(track);
        dc_->SetTextColor(color_);
        if (draw) {
            DrawLine();
            if (PrintsChords() && trackPosition == 0) {
                // Above what the line drew (accidentals, octave dots, ties,
                // brackets, symbols), a gap between.
                const int px3 = fontPx[0][2];
                const int ascent3 = static_cast<int>(std::lround(qk::MusicGlyph::kAscent * px3));
                // The chord row goes above whichever is higher: the ink DrawLine reported or the
                // estimated room. Growing glyphTop over the drawn names makes DrawEndings place
                // its brackets above them.
                const int top = std::min(glyphTop, lineY - static_cast<int>(std::ceil(room)));
                DrawChordNames(*dc_, top - ChordGap() - ascent3);
                if (chordsDrawn_) Grow(top - ChordGap() - px3, glyphTop);
            }
            DrawEndings(*dc_);
            if (PrintsLyrics() && lyric_) {
                qk::CanvasStateScope state(*dc_);
                dc_->SetTextColor(LyricColor(track));
                dc_->SelectFont(lyricFont);
                lyric_->DrawLyrics(*dc_, track, y + p * 3 / 4);
            }
        }
        // The next line is measured from the bottom of this line's lyrics.
        y += lyricRoom;
        ++lines;
        firstOnPage = false;
        endedSystem = false;
        ++trackPosition;
        currentTrack = GetPrintedTrack(trackPosition);
        // No printed track is left after this one, so the system ends.
        if (currentTrack < 0) {
            trackPosition = 0;
            currentTrack = GetPrintedTrack(0);
            firstMeasure += n;
            endedSystem = true;
        }
    }
    return lines;
}

// Keeps a one-entry cache keyed by tick, which LayoutChanged and DrawChordNames clear. Ticks at or
// after the song's end give -1 and are not cached.
int CShowNote::GetTickXOnLine(int32_t tick) {
    if (!layout_ || !line_) return -1;
    if (tick == tickCache_) return tickCacheX_;
    if (tick >= layout_->GetEndTick()) return -1;
    int x = line_->GetTickX(tick) + line_->NoteOffset();
    tickCache_ = tick;
    tickCacheX_ = x;
    return x;
}

// Keeps an incremental cursor: for non-decreasing ticks it only applies the chord items that
// follow. A lower tick, or a cursor reset to -1, reseeds all 25 values and rescans from the first
// item. Each item at or before the tick sets the value of its type, and types of 25 or more are
// ignored. The scan stops at the first later item, so the array must be ordered by tick.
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

// 6 px at 96 dpi, and never under 2.
int CShowNote::ChordGap() const { return std::max(2, logPixelsY / 16); }

// With a 16 px small font at 96 dpi: 2*6 + 12 = 24 px.
int CShowNote::ChordRowHeight() const {
    // The gap above the line's glyphs, the letters standing on the baseline
    // (capitals reach a little above the digits' height) and a gap above them.
    const int px3 = fontPx[0][2];
    return 2 * ChordGap() + static_cast<int>(std::lround(0.75 * px3));
}

// Takes the greatest reach over the line's non-rest pieces, adding each piece's row offset;
// second-voice rows stand below the first voice's rows of the same measure. The lower_bound
// assumes pieces are ordered by measure. With P = 24 at 96 dpi, an accidental reaches 19.2 + 3 +
// 7.2 = 29.4 px, against 20.4 px for a bare digit.
double CShowNote::LineInkAbove(int track) const {
    // From the digits' middle (the line's y) up: a digit's ink reaches 0.85
    // of the note height; an accidental stands higher, octave dots above
    // it; a tuplet's bracket and number above its highest row.
    const double P = NotePx(), lpy = logPixelsY;
    double above = 0.85 * P;
    for (int v = 0; v < 2; ++v) {
        const std::vector<BeatPiece>* pieces = layout_->GetBeatPieces(track, v);
        if (!pieces) continue;
        auto it = std::lower_bound(pieces->begin(), pieces->end(), firstMeasure,
                                   [](const BeatPiece& p, int m) { return p.measure < m; });
        for (; it != pieces->end() && it->measure < endMeasure; ++it) {
            const BeatPiece& p = *it;
            if (p.rest) continue;
            const CMeasureInfo* rec = layout_->GetMeasure(p.measure);
            if (!rec) continue;
            const double row = p.index * P + (v == 1 ? rec->GetRows(track, 0) * P : 0.0);
            int key = p.key, acc = p.accidental;
            qk::notation::NumberedKey(song_->IsAbsoluteKey(), p.key, p.accidental, rec->key, key, acc);
            const int octave = qk::notation::NumberedOctave(key);
            double a = 0.85 * P;
            if (acc != 0) a = std::max(a, 0.8 * P + 3 * lpy / 96 + 0.3 * P);
            if (octave > 0) a = std::max(a, 0.8 * P + lpy / 96 + std::min(octave, 4) * 5 * lpy / 96);
            if (p.kind != kPiecePlain)
                a = std::max(a, 0.8 * P + 10 * lpy / 96 + 0.3 * P +
                                    (octave > 0 ? lpy / 96 + std::min(octave, 4) * 5 * lpy / 96 : 0.0));
            above = std::max(above, a + row);
        }
    }
    return above;
}

// Three quarters of the height of "1" in the small font, at least 4 px; without a canvas, 4.
int CShowNote::EndingHook() const {
    if (!dc_) return 4;
    qk::CanvasStateScope state(*dc_);
    dc_->SelectFont(Font(2));
    return std::max(4, dc_->GetTextExtent("1").cy * 3 / 4);
}

// At 96 dpi this is 3 px of gap, the hook and 1 px of pen.
int CShowNote::EndingRoom() const { return std::max(1, logPixelsY / 32) + EndingHook() + std::max(1, logPixelsY / 96); }

// DrawBarLine queues the brackets during DrawLine. This draws them once the chord names have grown
// glyphTop, then clears the queue so the next line starts empty.
void CShowNote::DrawEndings(Canvas& dc) {
    if (endings_.empty()) return;
    const int gap = std::max(1, logPixelsY / 32);
    qk::CanvasStateScope state(dc);
    dc.SetPen(qk::Pen::Solid(color_, std::max(1, logPixelsY / 96)));
    dc.SelectFont(Font(2));
    // The bracket's hook (three quarters of the text cell) reaches down to
    // just above the line's glyphs and chord names.
    const int hook = EndingHook();
    const int topY = glyphTop - gap - hook;
    for (const Ending& e : endings_) qk::notation::DrawEndingBracket(dc, e.x, topY, e.width, e.mask, Font(2));
    endings_.clear();
}

// Visits the beats of each measure in order. A beat starting at or past the measure's length ends
// that measure. Beats with a zero style number are skipped, as is a chord with the same root and
// type as the last one named. The 255 seeds let the first chord always name. Because ChordValuesAt
// is called with rising ticks, the cursor walks forward only.
void CShowNote::ForEachChordName(int fromMeasure, int toMeasure, int lastRoot, int lastCode,
                                 const std::function<void(int32_t, const std::string&)>& fn) {
    for (int k = fromMeasure; k < toMeasure; ++k) {
        const CMeasureInfo* m = layout_->GetMeasure(k);
        if (!m) break;
        for (int b = 0; b < m->beats; ++b) {
            if (b > 0 && m->BeatStart(b) >= m->ticks) break;
            const int32_t tick = m->firstTick + m->BeatStart(b);
            const auto& v = ChordValuesAt(tick);
            if (v[ChordValue::kStyleNumber] == 0) continue;
            const int root = v[ChordValue::kRoot], code = v[ChordValue::kChordType];
            if (root == lastRoot && code == lastCode) continue;
            lastRoot = root;
            lastCode = code;
            const std::string name = ScoreRules::ChordName(root, code);
            if (!name.empty()) fn(tick, name);
        }
    }
}

// Seeds the last chord from 10 ticks before the line's first measure, so a chord held over from
// the previous line is not named again. chordsDrawn_ tells PagePass whether to grow glyphTop over
// the names. Names that fall at or after the song's end (x of -1) are skipped.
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
    ForEachChordName(firstMeasure, endMeasure, lastRoot, lastCode, [&](int32_t tick, const std::string& name) {
        const int x = GetTickXOnLine(tick);
        if (x < 0) return;
        dc.TextOut(x - digitWidth / 2, y, name);
        chordsDrawn_ = true;
    });
}

// The width is in 96-dpi pixels, scaled to the device and at least 1.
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

// Widens the line's ink extent; it only ever grows the range.
void CShowNote::Grow(int top, int bottom) {
    glyphTop = std::min(glyphTop, top);
    glyphBottom = std::max(glyphBottom, bottom);
}

// Draws the bar glyph chosen from the measure's marks, and queues any ending bracket for
// DrawEndings. A repeat-both mark shows as repeat-start at a line start and as repeat-end at a
// line end. songEnd holds for the closing bar past the last measure. A missing first mark counts
// as the plain kind.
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
        // At a line or song end, the glyph shifts left by about half its width so it ends at x.
        if (lineEnd || songEnd) bx = x - (dc.GetTextExtent(nd::BarLineText(kind)).cx + 1) / 2 - 1;
        nd::DrawBarLine(dc, bx, axis, kind, font);
    }
    for (const CInformation* mark : {m.mark1, m.mark2}) {
        if (!mark) continue;
        if ((mark->kind & 0x0F) == nd::kBarEndingKind && !lineEnd) {
            // Over the measure, above the chord names: drawn once the line's
            // glyphs and chord names stand (DrawEndings).
            const uint32_t mask = nd::EndingMask(*mark);
            // The bracket runs from a quarter digit past x to half a digit before the next
            // measure, and is never narrower than one digit.
            const int endX = line_->GetMeasureX(m.index + 1, 0, 0);
            if (mask != 0) endings_.push_back({x + digitWidth / 4, std::max(digitWidth, endX - x - digitWidth / 2), mask});
        }
        // A mark with 1 in its high four bits draws the style-16 bar half a digit left of x,
        // except at a line end.
        if ((mark->kind & 0xF0) == 0x10 && !lineEnd)
            nd::DrawBarLine(dc, x - digitWidth / 2, axis, nd::kBarStyle16Kind, font);
    }
}

// A digit's width is kept free at the line's end for the closing bar.
int CShowNote::LineEndRoom() const { return digitWidth; }

// The line's end is the x of endMeasure's start; without a line, 0.
int CShowNote::GetLineEndX() {
    return line_ ? line_->GetMeasureX(endMeasure, 0, 0) : 0;
}
