#include "notation-view/core/lyricedit.h"

#include <algorithm>

#include "model/midifile.h"
#include "model/notes.h"
#include "model/textcodeconverter.h"
#include "model/versetext.h"
#include "platform/encoding.h"

namespace qk::gallidor {

CodePage LyricCodePage(const CMidiFile& song) {
    if (const CTextCodeConverter* converter = song.GetTextConverter()) {
        const uint16_t language = converter->DetectedLanguage();
        if (language == CodePage::kSimplifiedChinese || language == CodePage::kTraditionalChinese)
            return CodePage(language);
    }
    return CodePage::Active();
}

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
    const CodePage page = LyricCodePage(song);
    const std::string before = StoredLyricText(oldEditorText, page);
    const std::string after = StoredLyricText(newEditorText, page);
    change.syllable = FindChangedSyllable(before, after, song.GetPunctuation(), page);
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
