#include "notation-engine/lyriclayout.h"

#include <algorithm>
#include <cstdint>

#include "model/midifile.h"
#include "model/notes.h"
#include "model/versetext.h"
#include "notation-engine/measurewindow.h"
#include "notation-engine/scoreengine.h"
#include "platform/codepage.h"

using namespace qk;

CLyricLayout::CLyricLayout() = default;
CLyricLayout::~CLyricLayout() = default;

int CLyricLayout::Attach(CMidiFile* song, CMeasureWindow* window, CScoreEngine* engine) {
    song_ = song;
    window_ = window;
    engine_ = engine;
    return 1;
}

void CLyricLayout::Layout(Canvas& dc, int track, int y) {
    placed_.clear();
    lastX_.fill(-1000);
    lastWidth_.fill(0);
    if (song_ == nullptr || window_ == nullptr || engine_ == nullptr) return;
    const CNoteList* list = song_->GetNoteList(track);
    const int visible = window_->GetVisibleCount();
    if (list == nullptr || visible <= 0) return;
    const std::string& text = song_->GetLyric(track);
    if (text.empty()) return;
    const int tpq = std::max<int>(1, song_->GetTicksPerQuarter());
    const int64_t from = int64_t{window_->GetLaidStartTick(0)} - tpq / 24;
    const int64_t to = int64_t{window_->GetLaidStartTick(visible)} - 5;
    const int64_t minGap = std::max(1, tpq / 8);

    const int verses = std::min(kMaxVerses, CountTextLines(text));
    std::vector<std::string> lines;
    for (int i = 0; i < verses; ++i) lines.push_back(GetTextLine(text, i));
    const std::string& separators = song_->GetPunctuation();
    const int lineHeight = dc.GetTextExtent("A").cy;
    const uint32_t oldAlign = dc.SetTextAlign(TextAlign::Left | TextAlign::Top);

    // The syllable slots of the notes in range, counted from the song's first
    // note (group heads stand for their live members in chain order).
    struct Opener {
        int slot;
        const CNoteData* note;
    };
    std::vector<Opener> openers;
    int slot = -1;
    int64_t lastOpen = 0;
    bool done = false;
    auto visit = [&](const CNoteData& note) {
        const int64_t tick = note.GetTick();
        if (tick > to) {
            done = true;
            return;
        }
        if (slot >= 0 && tick - lastOpen < minGap && lastOpen - tick < minGap) return;
        ++slot;
        lastOpen = tick;
        if (tick >= from) openers.push_back({slot, &note});
    };
    for (const CNoteData& item : *list) {
        if (done) break;
        if (item.IsDeleted()) continue;
        if (!item.IsGroup()) {
            visit(item);
            continue;
        }
        for (const CNoteData* m = CNoteData::NextVisible(item.GetNextMember()); m != nullptr && !done;
             m = CNoteData::NextVisible(m->GetNextMember()))
            visit(*m);
    }
    if (openers.empty()) {
        dc.SetTextAlign(oldAlign);
        return;
    }

    // Each verse is read once from the first slot in range on.
    const int firstSlot = openers.front().slot;
    // Syllables pushed together keep a space between them, so that a reader
    // still tells them apart (the measures keep their widths: the layout
    // of the measures gives no room to widen them for the words).
    const int gap = std::max(1, dc.GetTextExtent(" ").cx);
    for (int i = 0; i < verses; ++i) {
        const std::string rest = GetTextSyllable(lines[std::size_t(i)], firstSlot, true, separators, CodePage::Active());
        for (const Opener& o : openers) {
            const int x = engine_->GetNoteX(o.note);
            if (x < 0) continue;
            std::string syllable = GetTextSyllable(rest, o.slot - firstSlot, false, separators, CodePage::Active());
            if (syllable.empty()) continue;
            const int width = dc.GetTextExtent(syllable).cx;
            int left = x - width / 2;
            // A syllable does not run into the one before it on its line.
            if (lastX_[std::size_t(i)] > -1000 && left < lastX_[std::size_t(i)] + lastWidth_[std::size_t(i)] + gap)
                left = lastX_[std::size_t(i)] + lastWidth_[std::size_t(i)] + gap;
            const int top = y + i * lineHeight;
            dc.TextOut(left, top, syllable);
            lastX_[std::size_t(i)] = left;
            lastWidth_[std::size_t(i)] = width;
            placed_.push_back({std::move(syllable), i, o.slot, left, top, width});
        }
    }
    dc.SetTextAlign(oldAlign);
}
