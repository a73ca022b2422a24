// Songs and page objects for the print-layout view's tests.
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "model/midifile.h"
#include "printview/core/staffprnlogic.h"
#include "score/tests/scoretestsong.h"

namespace printtest {

// A song of `measures` measures of 4/4 with a quarter note on every beat of
// the first melody track (and of the second when there are 3 tracks), one
// lyric syllable per note and a chord on every measure.
inline std::unique_ptr<CMidiFile> MakeLongSong(int measures, int tracks = 3) {
    auto song = scoretest::MakeSong(120, measures, 4, 4, tracks);
    const int keys[] = {60, 62, 64, 65, 67, 69, 71, 72};
    std::string lyric;
    for (int i = 0; i < measures * 4; ++i) {
        scoretest::AddNote(*song, 1, i * 120, keys[i % 8], 120);
        if (tracks >= 3)
            scoretest::AddNote(*song, 2, i * 120, keys[(i + 2) % 8], 120);
        lyric += (i % 4 == 0 ? "Sun " : "la ");
    }
    song->SetLyric(1, lyric);
    CChordPtrArray& c = *song->GetChordArray();
    c.SetValueAt(3, 0, 1);
    for (int m = 0; m < measures; ++m) {
        c.SetValueAt(0, m * 480, static_cast<uint8_t>(m % 2 ? 7 : 0));
        c.SetValueAt(1, m * 480, 1);
    }
    return song;
}

// A busy song: sixteenth notes on both melody tracks, two verses of lyrics
// (a syllable a note), a chord on every beat.
inline std::unique_ptr<CMidiFile> MakeBusySong(int measures) {
    auto song = scoretest::MakeSong(120, measures, 4, 4, 3);
    const int keys[] = {60, 62, 64, 65, 67, 69, 71, 72};
    std::string verse1, verse2;
    for (int i = 0; i < measures * 16; ++i) {
        scoretest::AddNote(*song, 1, i * 30, keys[i % 8], 30);
        scoretest::AddNote(*song, 2, i * 30, keys[(i + 3) % 8], 30);
        verse1 += "la ";
        verse2 += "do ";
    }
    song->SetLyric(1, verse1 + "\r\n" + verse2);
    CChordPtrArray& c = *song->GetChordArray();
    c.SetValueAt(3, 0, 1);
    for (int b = 0; b < measures * 4; ++b) {
        c.SetValueAt(0, b * 120, static_cast<uint8_t>(b % 12));
        c.SetValueAt(1, b * 120, static_cast<uint8_t>(1 + b % 8));
    }
    return song;
}

// Page objects that draw a text each (or record the order they were drawn in).
class TextItems : public orvedal::PageItems {
public:
    struct Item {
        orvedal::ItemPlace place;
        int page = -1;
        int layer = 0;
        std::string text;
    };
    std::vector<Item> items;
    std::vector<std::string> drawn;

    size_t Count() const override { return items.size(); }
    orvedal::ItemPlace GetPlace(size_t i) const override { return items[i].place; }
    void SetPlace(size_t i, const orvedal::ItemPlace& place) override { items[i].place = place; }
    int Page(size_t i) const override { return items[i].page; }
    int Layer(size_t i) const override { return items[i].layer; }
    void Draw(size_t i, qk::Canvas& dc, const qk::Rect& r) override {
        drawn.push_back(items[i].text);
        qk::FontSpec f;
        f.face = "DejaVu Sans";
        f.height = -r.Height() / 2;
        dc.SelectFont(f);
        dc.SetBkMode(qk::BkMode::Transparent);
        dc.SetTextAlign(qk::TextAlign::Left | qk::TextAlign::Top);
        dc.TextOut(r.left, r.top, items[i].text);
    }
};

}  // namespace printtest
