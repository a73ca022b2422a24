/*
 * Places a track's lyrics under its notes. Each verse (a line of the lyric text) is split into
 * syllables, and every verse's n-th syllable goes under the n-th onset: a note start at least a
 * 32nd note after the previous counted one. Onsets and syllables are cached per track until
 * Invalidate or a change of text. Measure reports syllable widths, and DrawLyrics draws one staff
 * line's share with one row per verse. ExchangeText moves text between the song and an edit
 * control, and GetLyricChangedTicks maps the control's caret back to an onset tick through
 * byte-offset syllables.
 */
#include "score/core/scorelyric.h"

#include <algorithm>

#include "model/midifile.h"
#include "model/versetext.h"
#include "notation-engine/draw/notationdraw.h"
#include "platform/codepage.h"
#include "score/core/shownote.h"

// When set, the whole lyric text is one verse whatever its line breaks; it is shared by every
// instance.
bool CScoreLyric::singleLine = false;

namespace {

// The code page used to split the song's text; the active one when there is no song.
qk::CodePage SongCodePage(const CMidiFile* song) {
    return song ? qk::notation::SongTextCodePage(*song) : qk::CodePage::Active();
}

}  // namespace

CScoreLyric::CScoreLyric(CMidiFile* song, CStaffLineInfo* line, CShowNote* painter)
    : song_(song), line_(line), painter_(painter) {}

// Marks every track's onsets and syllables stale; each is rebuilt on its next use.
void CScoreLyric::Invalidate() {
    built_.fill(false);
    for (Syllables& s : syllables_) s.built = false;
}

namespace {

// The syllables of a verse in order. Syllable boundaries depend only on the
// characters around them, so each step looks at a window of the text and
// the whole verse is split in linear time.
std::vector<std::string> SplitSyllables(std::string_view verse, const std::string& separators,
                                        const qk::CodePage& page) {
    std::vector<std::string> out;
    size_t pos = 0;
    while (pos < verse.size()) {
        // The window starts at 256 bytes and doubles until the syllable's end lies more than 8
        // bytes before the window's end, or the window reaches the verse's end, so the window's
        // cut cannot decide where a syllable ends. E.g. a remainder of 250 in a 256 window gives
        // an advance of 6; a remainder of 5 with more verse beyond doubles the window to 512.
        size_t window = 256;
        size_t advance = 0;
        for (;;) {
            const std::string_view part = verse.substr(pos, window);
            const std::string rest = GetTextSyllable(part, 1, true, separators, page);
            if (!rest.empty() && part.size() - rest.size() + 8 < part.size()) {
                advance = part.size() - rest.size();
                break;
            }
            // Once the window reaches the verse's end its split stands; with no remainder, the
            // rest of the verse is one syllable.
            if (part.size() == verse.size() - pos) {
                advance = rest.empty() ? part.size() : part.size() - rest.size();
                break;
            }
            window *= 2;
        }
        // A zero advance would never move pos, so the rest of the verse is then taken as one
        // syllable.
        if (advance == 0) advance = verse.size() - pos;
        // The syllable's text comes from a second call on just its own bytes.
        out.push_back(GetTextSyllable(verse.substr(pos, advance), 0, false, separators, page));
        pos += advance;
    }
    return out;
}

}  // namespace

const std::vector<std::vector<std::string>>& CScoreLyric::VerseSyllables(int track, const std::string& text) {
    Syllables& s = syllables_[static_cast<size_t>(track)];
    // The cache holds while the text is unchanged and Invalidate has not cleared it.
    if (s.built && s.text == text) return s.verses;
    s.text = text;
    s.verses.clear();
    // Verses past kMaxVerses are dropped.
    const int verses = singleLine ? 1 : std::min(CountTextLines(text), kMaxVerses);
    const qk::CodePage page = SongCodePage(song_);
    for (int i = 0; i < verses; ++i) {
        const std::string verse = singleLine ? text : GetTextLine(text, i);
        s.verses.push_back(SplitSyllables(verse, qk::notation::SongTextSeparators(*song_), page));
    }
    s.built = true;
    return s.verses;
}

const std::vector<int32_t>& CScoreLyric::Onsets(int track) {
    static const std::vector<int32_t> kNone;
    if (track < 0 || track >= 100 || !song_) return kNone;
    auto& onsets = onsets_[static_cast<size_t>(track)];
    if (built_[static_cast<size_t>(track)]) return onsets;
    onsets.clear();
    // q is a 32nd note in ticks, at least 1: 15 ticks at 120 ticks per quarter.
    const int q = std::max(1, song_->GetTicksPerQuarter() * 4 / 32);
    // Starting 2q before zero lets a note at tick 0 count; a later note within q ticks of the last
    // counted onset adds none, so notes starting together take one syllable.
    int64_t last = -2 * int64_t{q};
    if (const CNoteList* list = song_->GetNoteList(track)) {
        list->ForEachVisibleNote([&](const CNoteData* note, const CNoteData*) {
            if (int64_t{note->GetTick()} - last >= q) {
                onsets.push_back(note->GetTick());
                last = note->GetTick();
            }
        });
    }
    built_[static_cast<size_t>(track)] = true;
    return onsets;
}

int CScoreLyric::CountVerses(int track) const {
    if (singleLine || !song_) return 1;
    // Clamped to 1..kMaxVerses, so even an empty lyric counts as one verse.
    return std::clamp(CountTextLines(song_->GetLyric(track)), 1, kMaxVerses);
}

std::string CScoreLyric::LyricText(int track) const {
    // The current track's lyric is read from the edit control with line ends turned to CR LF, so
    // unsaved edits show; other tracks use the song's stored text.
    return source_ && track == currentTrack_ ? LineEndsToCrLf(source_->GetText()) : song_->GetLyric(track);
}

std::vector<CScoreLyric::Measured> CScoreLyric::Measure(qk::Canvas& dc, int track) {
    std::vector<Measured> out;
    if (!song_ || track < 0 || track >= 100) return out;
    const std::string text = LyricText(track);
    if (text.empty()) return out;
    const std::vector<int32_t>& onsets = Onsets(track);
    const auto& syllables = VerseSyllables(track, text);
    // Each verse pairs its n-th syllable with the n-th onset; empty syllables and syllables past
    // the last onset are dropped.
    for (size_t i = 0; i < syllables.size(); ++i) {
        const auto& verse = syllables[i];
        for (size_t n = 0; n < onsets.size() && n < verse.size(); ++n) {
            if (verse[n].empty()) continue;
            out.push_back({onsets[n], static_cast<int>(i), dc.GetTextExtent(verse[n]).cx});
        }
    }
    return out;
}

void CScoreLyric::DrawLyrics(qk::Canvas& dc, int track, int y) {
    if (!song_ || !painter_ || !line_) return;
    CScoreLayout* layout = line_->GetLayout();
    if (!layout) return;
    const std::string text = LyricText(track);
    if (text.empty()) return;
    const std::vector<int32_t>& onsets = Onsets(track);
    if (onsets.empty()) return;
    if (track < 0 || track >= 100) return;
    const auto& syllables = VerseSyllables(track, text);
    const int verses = static_cast<int>(syllables.size());
    // -1000 marks a verse row on which no syllable has been drawn yet on this line.
    lastX_.fill(-1000);
    const int q = std::max(1, song_->GetTicksPerQuarter() * 4 / 32);
    const CMeasureInfo* first = layout->GetMeasure(painter_->firstMeasure);
    const CMeasureInfo* end = layout->GetMeasure(std::min(painter_->endMeasure, layout->GetRecordCount() - 1));
    if (!first || !end) return;
    // The line's onsets: from its first measure (a note quantized onto it
    // counts) up to its end measure.
    const int64_t from = int64_t{first->firstTick} - q / 3 - q / 4;
    const int64_t to = end->firstTick;
    const int width = painter_->GetPageRect(painter_->currentPage).Width();
    const int letterH = std::abs(painter_->letterHeight);
    const int gap = std::max(1, dc.GetTextExtent(" ").cx);
    dc.SetTextAlign(qk::TextAlign::Left | qk::TextAlign::Top);
    // Onsets are appended in rising tick order, so the search jumps to the line's first one, and
    // the loop stops at the end measure's first tick.
    auto it = std::lower_bound(onsets.begin(), onsets.end(), static_cast<int32_t>(std::max<int64_t>(from, 0)));
    for (; it != onsets.end() && *it < to; ++it) {
        if (*it < from) continue;
        const int n = static_cast<int>(it - onsets.begin());
        const int x = painter_->GetTickXOnLine(*it);
        // Onsets whose x is negative are skipped with all their syllables.
        if (x < 0) continue;
        // The bar line before the note: a syllable starts after it.
        const int measure = layout->FindMeasure(*it);
        // A note found in a measure before the line's first is kept after the line's first bar
        // line.
        const int barX = line_->GetMeasureX(std::max(measure, painter_->firstMeasure), 0, 0);
        for (int i = 0; i < verses; ++i) {
            const auto& verse = syllables[static_cast<size_t>(i)];
            if (n >= static_cast<int>(verse.size())) continue;
            // The whole syllable, a Chinese character with the full-width
            // punctuation that follows it.
            const std::string& syl = verse[static_cast<size_t>(n)];
            if (syl.empty()) continue;
            const int w = dc.GetTextExtent(syl).cx;
            // Centred under its note (the beats are widened for it, Widen-
            // ForContent); after the bar line before it, and a space after
            // the syllable before it on its line.
            int left = std::max(x - w / 2, barX + gap);
            int& lastRight = lastX_[static_cast<size_t>(i)];
            if (lastRight > -1000) left = std::max(left, lastRight + gap);
            // Nothing is left off: a syllable that would reach past the line's
            // end stands at its end.
            left = std::max(0, std::min(left, width - w));
            // The next syllable of this verse starts at least a space after this right edge.
            lastRight = left + w;
            // Verse i is drawn i letter heights below y.
            dc.TextOut(left, y + i * letterH, syl);
        }
    }
}

void CScoreLyric::ExchangeText(int track) {
    if (!source_ || !song_ || track < 0 || track >= 100) return;
    // Switching tracks first saves the control's text into the track it showed and marks the
    // caches stale; on the same track nothing is saved and the control is simply refilled from the
    // song.
    if (track != currentTrack_) {
        song_->SetLyric(currentTrack_, LineEndsToCrLf(source_->GetText()));
        currentTrack_ = track;
        Invalidate();
    }
    source_->SetText(LineEndsToLf(song_->GetLyric(track)));
}

// Cuts the text into syllables with byte ranges [start, end). A double-byte character starts a
// syllable, which closes at once when the next byte is a lead byte or the text ends; otherwise
// single-byte characters after it join it. Single-byte runs are cut at spaces, and a space after a
// double-byte syllable adds an empty syllable. E.g. "ab cd" gives "ab" [0,2) and "cd" [3,5).
std::vector<RichSyllable> BuildRichSyllables(const std::string& text, const qk::CodePage& page) {
    auto isLead = [&page](unsigned char b) { return page.IsLeadByte(b); };
    std::vector<RichSyllable> out;
    RichSyllable cur;
    bool open = false;
    auto flush = [&](int end) {
        if (!open) return;
        cur.end = end;
        while (!cur.text.empty() && cur.text.back() == ' ') cur.text.pop_back();
        out.push_back(cur);
        cur = RichSyllable{};
        open = false;
    };
    const int n = static_cast<int>(text.size());
    int i = 0;
    while (i < n) {
        const unsigned char c = static_cast<unsigned char>(text[static_cast<size_t>(i)]);
        if (c == '\r' || c == '\n') {
            // A line break that ends in CR ends the logical line; a bare LF
            // (a wrapped line of the control) joins the lines.
            if (c == '\r') flush(i);
            ++i;
            continue;
        }
        // A lead byte in the last position is taken as a single-byte character.
        const bool dbcs = isLead(c) && i + 1 < n;
        if (dbcs) {
            const bool nextDbcs = i + 2 >= n || isLead(static_cast<unsigned char>(text[static_cast<size_t>(i + 2)]));
            if (open && !cur.doubleByte) flush(i);
            if (open && cur.doubleByte) flush(i);
            cur.start = i;
            cur.doubleByte = true;
            cur.text = text.substr(static_cast<size_t>(i), 2);
            open = true;
            i += 2;
            if (nextDbcs) flush(i);
            continue;
        }
        if (c == ' ') {
            if (open) {
                const bool wasDbcs = cur.doubleByte;
                flush(i);
                // The empty syllable spans the space, so it keeps an index of its own.
                if (wasDbcs) {
                    RichSyllable empty;
                    empty.start = i;
                    empty.end = i + 1;
                    out.push_back(empty);
                }
            }
            ++i;
            continue;
        }
        if (!open) {
            cur.start = i;
            open = true;
        }
        cur.text += static_cast<char>(c);
        ++i;
    }
    // The last open syllable ends at the text's end.
    flush(n);
    return out;
}

int32_t CScoreLyric::GetLyricChangedTicks() {
    if (!source_ || !song_) return -1;
    const std::string text = source_->GetText();
    const std::vector<RichSyllable> syllables = BuildRichSyllables(text, SongCodePage(song_));
    const int caret = source_->GetCaret();
    for (size_t n = 0; n < syllables.size(); ++n) {
        const RichSyllable& s = syllables[n];
        // A double-byte syllable's end is pulled back one byte: one spanning 4 to 6 matches only
        // caret 4, while "ab" at [0,2) matches carets 0 and 1.
        const int end = s.doubleByte ? s.end - 1 : s.end;
        if (s.start <= caret && end > caret) {
            const std::vector<int32_t>& onsets = Onsets(currentTrack_);
            // The syllable's index among all of the text's syllables picks the onset; -1 when
            // there are fewer onsets.
            if (n < onsets.size()) return onsets[n];
            return -1;
        }
    }
    return -1;
}

// Saves the canvas, clips to rect and moves the viewport origin by the rect's top-left in device
// units, so drawing at (0,0) lands at the rect's corner.
ScoreClipScope::ScoreClipScope(qk::Canvas& dc, const qk::Rect& rect) : dc_(dc), depth_(dc.Save()) {
    dc.PushClipRect(rect);
    const qk::Point a = dc.LogicalToDevice(rect.TopLeft());
    const qk::Point o = dc.LogicalToDevice(qk::Point{0, 0});
    dc.OffsetViewportOrg(a.x - o.x, a.y - o.y);
}

// Restoring to the saved depth undoes both the clip and the origin shift.
ScoreClipScope::~ScoreClipScope() { dc_.Restore(depth_); }
