/*
 * Turns edits of one track's lyric in the UTF-8 editor into byte changes of the song's text, and
 * into undoable steps. ApplyLyricEdit checks that the editor's old text still matches the song,
 * then trims the common prefix and suffix to character bounds. It maps the changed range back to
 * song bytes through SongTextToUiMapped. It then either splices the fitted bytes in as a
 * LyricTextEdit, or moves all the song's texts to another code page as a SongTextsEdit. After that
 * it finds the first changed syllable and the tick of its note through CSyllableSlotWalk.
 * LyricTextEdit::Absorb merges further typing or deleting into the last step.
 */
#include "notation-view/core/lyricedit.h"

#include <algorithm>

#include "model/actions.h"
#include "model/midifile.h"
#include "model/notes.h"
#include "model/songtexts.h"
#include "model/versetext.h"
#include "notation-engine/lyriclayout.h"
#include "platform/encoding.h"
#include "viewframe/core/docdata.h"
#include "viewframe/core/docedit.h"

namespace qk::gallidor {

namespace {

// The editor's text as the song sings it: every '*' a blank.
std::string Blanked(std::string_view editorText) {
    std::string text(editorText);
    std::replace(text.begin(), text.end(), '*', ' ');
    return text;
}

bool IsContinuation(std::string_view text, std::size_t at) {
    // A UTF-8 continuation byte has the form 10xxxxxx; an offset at or past the end counts as a
    // character bound.
    return at < text.size() && (static_cast<uint8_t>(text[at]) & 0xC0) == 0x80;
}

DocChangeHint LyricHint(int track) {
    return DocChangeHint::Range(DocChangeHint::Kind::kLyric, track, 0, DocChangeHint::kSongEnd);
}

bool EndsWord(std::string_view text) {
    return !text.empty() && (text.back() == ' ' || text.back() == '\n' || text.back() == '\r');
}

// A change of a track's lyric: at a byte offset, `removed` became `inserted`.
class LyricTextEdit : public DocEdit {
public:
    LyricTextEdit(int track, std::size_t at, std::string removed, std::string inserted)
        : track_(track), at_(at), removed_(std::move(removed)), inserted_(std::move(inserted)) {}

    DocChangeHint Undo(CQkDocumentData& doc) override {
        // Once undone or redone, the step no longer takes in further typing.
        open_ = false;
        Replace(*doc.GetSong(), inserted_, removed_);
        return LyricHint(track_);
    }
    DocChangeHint Redo(CQkDocumentData& doc) override {
        open_ = false;
        Replace(*doc.GetSong(), removed_, inserted_);
        return LyricHint(track_);
    }
    // Typing on at the end of this step, or deleting on backwards or forwards
    // from it, while the step is the last one and was never undone; a new
    // word (typed after a blank or a line end) starts a step of its own.
    bool Absorb(DocEdit& next) override {
        auto* other = dynamic_cast<LyricTextEdit*>(&next);
        if (!open_ || !other || other->track_ != track_) return false;
        // Typing on means inserting exactly where this insertion ends: "ab" inserted at 10, then
        // "c" at 12, becomes "abc" at 10. If this text ends in a blank or a line end and the next
        // does not start with one, a new word begins and gets its own step.
        if (removed_.empty() && other->removed_.empty() && other->at_ == at_ + inserted_.size()) {
            if (EndsWord(inserted_) && !other->inserted_.empty() && !EndsWord(other->inserted_.substr(0, 1)))
                return false;
            inserted_ += other->inserted_;
            return true;
        }
        if (inserted_.empty() && other->inserted_.empty()) {
            // Backspace: this step removed bytes 5..6 and the next removes 4..5, so the step
            // becomes 4..6 at offset 4. Delete keeps the offset and appends.
            if (other->at_ + other->removed_.size() == at_) {  // backwards
                removed_ = other->removed_ + removed_;
                at_ = other->at_;
                return true;
            }
            if (other->at_ == at_) {  // forwards
                removed_ += other->removed_;
                return true;
            }
        }
        return false;
    }

private:
    void Replace(CMidiFile& song, const std::string& from, const std::string& to) const {
        std::string lyric = song.GetLyric(track_);
        // The swap happens only when the song still holds `from` at the offset; otherwise the
        // lyric is left as it is and no edit is counted.
        if (at_ + from.size() > lyric.size() || lyric.compare(at_, from.size(), from) != 0) return;
        lyric.replace(at_, from.size(), to);
        song.SetLyric(track_, lyric);
        CountSongEdit();
    }

    int track_;
    std::size_t at_;
    std::string removed_;
    std::string inserted_;
    bool open_ = true;
};

// A change that moved the song's texts to another code page: all of them
// before and after.
class SongTextsEdit : public DocEdit {
public:
    SongTextsEdit(SongTextState before, SongTextState after) : before_(std::move(before)), after_(std::move(after)) {}
    DocChangeHint Undo(CQkDocumentData& doc) override {
        RestoreSongTexts(*doc.GetSong(), before_);
        CountSongEdit();
        return DocChangeHint::All();
    }
    DocChangeHint Redo(CQkDocumentData& doc) override {
        RestoreSongTexts(*doc.GetSong(), after_);
        CountSongEdit();
        return DocChangeHint::All();
    }

private:
    SongTextState before_, after_;
};

}  // namespace

CodePage LyricCodePage(const CMidiFile& song) { return SongTextCodePage(song); }

std::string StoredLyricText(std::string_view editorText, const CodePage& page) {
    return UiTextToSong(Blanked(editorText), page);
}

std::string EditorLyricText(const CMidiFile& song, int track) {
    return SongTextToUi(song.GetLyric(track), LyricCodePage(song));
}

bool LyricChangedElsewhere(const CMidiFile& song, int track, std::string_view editorText) {
    return EditorLyricText(song, track) != Blanked(editorText);
}

int32_t SyllableSlotTick(CMidiFile& song, int track, int slot) {
    CNoteList* list = song.GetNoteList(track);
    if (list == nullptr) return 0;
    // Stays 0 for a track the walk reports no notes for.
    int64_t last = 0;
    CSyllableSlotWalk walk;
    walk.FromSlot(*list, song.GetTicksPerQuarter(), slot, [&](const CNoteData& note, int opened, bool opens) {
        // Each opener overwrites last, and the walk stops at the opener numbered slot; a slot past
        // the end therefore leaves the last opener's tick.
        if (!opens) return true;
        last = note.GetTick();
        return opened < slot;
    });
    return static_cast<int32_t>(std::clamp<int64_t>(last, 0, INT32_MAX));
}

LyricChange ApplyLyricEdit(CMidiFile& song, int track, std::string_view oldEditorText,
                           std::string_view newEditorText, const CommitFn& commit) {
    LyricChange change;
    const CodePage page = LyricCodePage(song);
    const std::string before = song.GetLyric(track);
    const std::string shown = Blanked(oldEditorText);
    const std::string wanted = Blanked(newEditorText);
    const MappedText mapped = SongTextToUiMapped(before, page);
    // The mapped text is compared with the old editor text, not the new one, so an edit made
    // elsewhere is caught before any offset from the editor is trusted.
    if (mapped.utf8 != shown) {
        change.stale = true;
        return change;
    }
    // What changed, at character bounds.
    std::size_t prefix = 0;
    const std::size_t common = std::min(shown.size(), wanted.size());
    while (prefix < common && shown[prefix] == wanted[prefix]) ++prefix;
    while (prefix > 0 && (IsContinuation(shown, prefix) || IsContinuation(wanted, prefix))) --prefix;
    std::size_t suffix = 0;
    // The suffix is capped at common - prefix so it never overlaps the prefix: shown "aa" and
    // wanted "aaa" give prefix 2 and suffix 0, inserting "a" at 2.
    while (suffix < common - prefix && shown[shown.size() - 1 - suffix] == wanted[wanted.size() - 1 - suffix])
        ++suffix;
    while (suffix > 0 &&
           (IsContinuation(shown, shown.size() - suffix) || IsContinuation(wanted, wanted.size() - suffix)))
        --suffix;
    if (prefix == shown.size() && prefix == wanted.size()) return change;  // equal texts
    const std::string_view inserted = std::string_view(wanted).substr(prefix, wanted.size() - suffix - prefix);
    // mapped.source turns a UTF-8 offset in the shown text into a byte offset in the lyric, so
    // only bytes from..to are replaced and everything else stays byte for byte.
    const std::size_t from = mapped.source[prefix];
    const std::size_t to = mapped.source[shown.size() - suffix];

    KeptTexts kept;
    kept.replaced = &song.GetLyric(track);
    // The kept pieces are passed so that the fit also considers the rest of the lyric, not just
    // the inserted text.
    kept.kept = {std::string_view(before).substr(0, from), std::string_view(before).substr(to)};
    const SongTextFit fit = FitSongText(song, inserted, kept);
    if (!fit.fits) {
        change.refused = true;
        change.unfit = fit.unfit;
        return change;
    }

    std::unique_ptr<DocEdit> edit;
    if (fit.Moves(song)) {
        // What stays of the lyric moves with the song's other texts, then
        // the whole text goes in, in the new code page.
        SongTextState old = CaptureSongTexts(song);
        // The changed bytes are taken out first so the move converts only what stays; then the
        // whole wanted text is converted exactly into the new page.
        song.SetLyric(track, before.substr(0, from) + before.substr(to));
        std::optional<std::string> all;
        if (MoveSongTexts(song, fit.language)) all = UiTextToSongExact(wanted, CodePage(fit.language));
        if (!all) {
            // On failure every text goes back, and an exact conversion of the inserted part into
            // the old page finds the character to name.
            RestoreSongTexts(song, old);
            change.refused = true;
            FromUtf8Exact(inserted, page, &change.unfit);
            return change;
        }
        song.SetLyric(track, *all);
        edit = std::make_unique<SongTextsEdit>(std::move(old), CaptureSongTexts(song));
        change.moved = true;
    } else {
        std::string after = before;
        after.replace(from, to - from, fit.bytes);
        song.SetLyric(track, after);
        // The step keeps only the bytes around the change, so undo swaps exactly those bytes back.
        edit = std::make_unique<LyricTextEdit>(track, from, before.substr(from, to - from), fit.bytes);
    }
    CountSongEdit();
    change.changed = true;
    const CodePage now = LyricCodePage(song);
    // The old text in the code page of the new one (only the changed part
    // may lose characters to it, and the search stops where that starts).
    const std::string beforeNow = change.moved ? UiTextToSong(shown, now) : before;
    change.syllable = FindChangedSyllable(beforeNow, song.GetLyric(track), SongTextSeparators(song), now);
    change.tick = SyllableSlotTick(song, track, change.syllable);
    // A move touches every text in the song, so the whole document is reported as changed;
    // otherwise only this track's lyric is.
    if (commit) commit(std::move(edit), change.moved ? DocChangeHint::All() : LyricHint(track));
    return change;
}

std::optional<std::string> SongBytesForNewText(CMidiFile& song, std::string_view utf8, const CommitFn& commit,
                                               char32_t& unfit) {
    const SongTextFit fit = FitSongText(song, utf8);
    if (!fit.fits) {
        unfit = fit.unfit;
        return std::nullopt;
    }
    if (fit.Moves(song)) {
        SongTextState old = CaptureSongTexts(song);
        if (!MoveSongTexts(song, fit.language)) {
            unfit = fit.unfit;
            return std::nullopt;
        }
        CountSongEdit();
        // The move is its own step; the returned bytes are not stored here, so the caller's later
        // change becomes a separate step.
        if (commit) commit(std::make_unique<SongTextsEdit>(std::move(old), CaptureSongTexts(song)), DocChangeHint::All());
    }
    return fit.bytes;
}

Message LyricRefusal(char32_t unfit) {
    // Control characters and the replacement character are named only by their code point, with an
    // empty character.
    const std::string character = unfit >= 0x20 && unfit != 0xFFFD ? Utf8OfCharacter(unfit) : std::string();
    return Message(kLyricRefusal, {character, CodePointName(unfit)});
}

}  // namespace qk::gallidor

#include "model/measure.h"
#include "notation-engine/measurewindow.h"
#include "notation-view/core/numberedview.h"

namespace qk::gallidor {

bool ShowTickInView(CNumberedViewLogic& view, int32_t tick) {
    CMeasureWindow& window = view.GetMeasureWindow();
    const CMidiFile* song = window.GetSong();
    // Without a song or measures, count 1 keeps the search at measure 0.
    const int count = song && song->GetMeasures() ? static_cast<int>(song->GetMeasures()->GetMeasureCount()) : 1;
    int measure = 0;
    while (measure + 1 < count && window.GetMeasureStartTick(measure + 1) <= tick) ++measure;
    const int first = view.GetFirstMeasure();
    // The last visible measure is not counted as shown, with at least one measure counted.
    const int shown = std::max(view.GetVisibleCount() - 1, 1);
    if (measure >= first && measure < first + shown) return false;
    view.SetFirstMeasure(measure);
    // SetFirstMeasure may adjust the measure it is given, so this is true only when the first
    // shown measure actually changed.
    return view.GetFirstMeasure() != first;
}

}  // namespace qk::gallidor
