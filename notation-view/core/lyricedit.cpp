#include "notation-view/core/lyricedit.h"

#include <algorithm>

#include "model/midifile.h"
#include "model/notes.h"
#include "model/versetext.h"
#include "platform/encoding.h"

namespace qk::gallidor {

std::string StoredLyricText(std::string_view editorText) {
    std::string text(editorText);
    std::replace(text.begin(), text.end(), '*', ' ');
    return UiTextToSong(text);
}

std::string EditorLyricText(const CMidiFile& song, int track) { return SongTextToUi(song.GetLyric(track)); }

int32_t SyllableSlotTick(const CMidiFile& song, int track, int slot) {
    const CNoteList* list = song.GetNoteList(track);
    if (list == nullptr) return 0;
    const int64_t minGap = std::max(1, song.GetTicksPerQuarter() * 4 / 32);
    int counted = -1;
    int64_t last = 0;
    bool found = false;
    auto visit = [&](const CNoteData& note) {
        const int64_t tick = note.GetTick();
        if (counted >= 0 && tick - last < minGap) return;
        ++counted;
        last = tick;
        found = counted >= slot;
    };
    for (const CNoteData& item : *list) {
        if (found) break;
        if (item.IsDeleted()) continue;
        if (!item.IsGroup()) {
            visit(item);
            continue;
        }
        for (const CNoteData* m = CNoteData::NextVisible(item.GetNextMember()); m != nullptr && !found;
             m = CNoteData::NextVisible(m->GetNextMember()))
            visit(*m);
    }
    return static_cast<int32_t>(std::clamp<int64_t>(last, 0, INT32_MAX));
}

LyricChange ApplyLyricEdit(CMidiFile& song, int track, std::string_view oldEditorText,
                           std::string_view newEditorText) {
    LyricChange change;
    const std::string before = StoredLyricText(oldEditorText);
    const std::string after = StoredLyricText(newEditorText);
    change.syllable = FindChangedSyllable(before, after, song.GetPunctuation());
    change.tick = SyllableSlotTick(song, track, change.syllable);
    change.changed = song.GetLyric(track) != after;
    if (change.changed) song.SetLyric(track, after);
    return change;
}

}  // namespace qk::gallidor
