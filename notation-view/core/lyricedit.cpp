#include "notation-view/core/lyricedit.h"

#include <algorithm>

#include "model/midifile.h"
#include "model/notes.h"
#include "model/versetext.h"
#include "notation-engine/draw/notationdraw.h"
#include "notation-engine/lyriclayout.h"
#include "platform/encoding.h"

namespace qk::gallidor {

CodePage LyricCodePage(const CMidiFile& song) { return notation::SongTextCodePage(song); }

std::string StoredLyricText(std::string_view editorText, const CodePage& page) {
    std::string text(editorText);
    std::replace(text.begin(), text.end(), '*', ' ');
    return UiTextToSong(text, page);
}

std::string EditorLyricText(const CMidiFile& song, int track) {
    return SongTextToUi(song.GetLyric(track), LyricCodePage(song));
}

bool LyricChangedElsewhere(const CMidiFile& song, int track, std::string_view editorText) {
    return song.GetLyric(track) != StoredLyricText(editorText, LyricCodePage(song));
}

int32_t SyllableSlotTick(CMidiFile& song, int track, int slot) {
    CNoteList* list = song.GetNoteList(track);
    if (list == nullptr) return 0;
    int64_t last = 0;
    CSyllableSlotWalk walk;
    walk.FromSlot(*list, song.GetTicksPerQuarter(), slot, [&](const CNoteData& note, int opened, bool opens) {
        if (!opens) return true;
        last = note.GetTick();
        return opened < slot;
    });
    return static_cast<int32_t>(std::clamp<int64_t>(last, 0, INT32_MAX));
}

LyricChange ApplyLyricEdit(CMidiFile& song, int track, std::string_view oldEditorText,
                           std::string_view newEditorText) {
    LyricChange change;
    const CodePage page = LyricCodePage(song);
    const std::string before = StoredLyricText(oldEditorText, page);
    const std::string after = StoredLyricText(newEditorText, page);
    change.syllable = FindChangedSyllable(before, after, qk::notation::SongTextSeparators(song), page);
    change.tick = SyllableSlotTick(song, track, change.syllable);
    change.changed = song.GetLyric(track) != after;
    if (change.changed) song.SetLyric(track, after);
    return change;
}

}  // namespace qk::gallidor

#include "model/measure.h"
#include "notation-engine/measurewindow.h"
#include "notation-view/core/numberedview.h"

namespace qk::gallidor {

bool ShowTickInView(CNumberedViewLogic& view, int32_t tick) {
    CMeasureWindow& window = view.GetMeasureWindow();
    const CMidiFile* song = window.GetSong();
    const int count = song && song->GetMeasures() ? static_cast<int>(song->GetMeasures()->GetMeasureCount()) : 1;
    int measure = 0;
    while (measure + 1 < count && window.GetMeasureStartTick(measure + 1) <= tick) ++measure;
    const int first = view.GetFirstMeasure();
    const int shown = std::max(view.GetVisibleCount() - 1, 1);
    if (measure >= first && measure < first + shown) return false;
    view.SetFirstMeasure(measure);
    return view.GetFirstMeasure() != first;
}

}  // namespace qk::gallidor
