#include "notation-engine/measureroom.h"

#include <algorithm>
#include <cmath>
#include <map>
#include <vector>

#include "model/midifile.h"
#include "notation-engine/lyriclayout.h"
#include "notation-engine/measurewindow.h"
#include "notation-engine/scoreengine.h"
#include "platform/canvas/recordingcanvas.h"

namespace qk::notation {

namespace {

// What stands at one note position of a measure.
struct Column {
    int left = 0;   // ink left of the position's x
    int right = 0;  // ink right of it
    std::map<int, int> syllables;  // verse -> width
};

int64_t CeilDiv(int64_t a, int64_t b) { return b <= 0 ? 0 : (a + b - 1) / b; }

// One round: the rooms the visible measures need with the layout as it is;
// true when one changed.
bool FitOnce(int dpi, CScoreEngine& engine, int track, int voice, CLyricLayout* lyrics, const FontSpec& lyricFont) {
    CMeasureWindow* window = engine.GetMeasureWindow();
    if (window == nullptr || window->GetVisibleCount() <= 0) return false;
    RecordingCanvas dc(DeviceInfo{dpi, dpi, 4000, 2000, false}, RecordingCanvas::Metrics::Real);
    engine.PrepareLayout(dc, track, voice);
    std::map<int32_t, Column> columns;
    for (const CScoreEngine::ColumnInk& c : engine.GetColumnInk()) {
        Column& col = columns[c.tick];
        col.left = std::max(col.left, c.left);
        col.right = std::max(col.right, c.right);
    }
    int gap = 0;
    if (lyrics != nullptr) {
        CanvasStateScope scope(dc);
        dc.SelectFont(lyricFont);
        // Two spaces between syllables: one would read as a space within a
        // phrase ("ing, the").
        gap = 2 * std::max(1, dc.GetTextExtent(" ").cx);
        for (const CLyricLayout::Measured& m : lyrics->Measure(dc, track)) {
            int& w = columns[m.tick].syllables[m.verse];
            w = std::max(w, m.width);
        }
    }
    const double scale = dpi / 96.0;
    const int pad = std::max(3, int(std::lround(3 * scale)));
    const int64_t tpu = std::max(1, window->GetTicksPerUnit());
    const int basePpu = std::max(1, window->GetPixelsPerUnit());
    bool changed = false;
    const int first = window->GetFirstVisibleMeasure();
    for (int i = 0; i < window->GetVisibleCount(); ++i) {
        const int32_t start = window->GetLaidStartTick(i);
        const int32_t end = window->GetLaidStartTick(i + 1);
        auto from = columns.lower_bound(start);
        auto to = columns.lower_bound(end);
        const CMeasureWindow::Room old = window->GetMeasureRoom(first + i);
        CMeasureWindow::Room room;
        if (from == to) {
            changed = window->SetMeasureRoom(first + i, room) || changed;
            continue;
        }
        int64_t ppu = basePpu;
        // Between neighbours: the ink of both, and the halves of their
        // syllables of each verse line with a space between.
        for (auto a = from, b = std::next(from); b != to; ++a, ++b) {
            const int64_t dt = int64_t{b->first} - a->first;
            int64_t need = a->second.right + b->second.left + pad;
            for (const auto& [verse, wa] : a->second.syllables) {
                const auto wb = b->second.syllables.find(verse);
                need = std::max<int64_t>(need, (wa + 1) / 2 + (wb == b->second.syllables.end() ? 0 : (wb->second + 1) / 2) + gap);
            }
            for (const auto& [verse, wb] : b->second.syllables) need = std::max<int64_t>(need, (wb + 1) / 2 + gap);
            ppu = std::max(ppu, CeilDiv(need * tpu, dt));
        }
        // The last: clear of the bar line that ends the measure.
        const auto last = std::prev(to);
        {
            int64_t need = last->second.right + pad;
            for (const auto& [verse, w] : last->second.syllables) need = std::max<int64_t>(need, (w + 1) / 2 + gap);
            const int64_t dt = std::max<int64_t>(1, int64_t{end} - last->first);
            ppu = std::max(ppu, CeilDiv((need - 2) * tpu, dt));
        }
        room.pixelsPerUnit = ppu > basePpu ? int(std::min<int64_t>(ppu, 1 << 16)) : 0;
        // The first: clear of the bar line and of the header before it.
        {
            const int64_t x = window->GetLaidFirstTickX(i) +
                              (int64_t{from->first} - start) * window->GetLaidPixelsPerUnit(i) / tpu;
            const int bar = window->GetLaidBarX(i);
            int64_t limit = std::max(engine.GetHeaderRight(i), bar) + pad;
            int64_t deficit = limit - (x - from->second.left);
            for (const auto& [verse, w] : from->second.syllables)
                deficit = std::max<int64_t>(deficit, bar + gap - (x - w / 2));
            room.lead = int(std::clamp<int64_t>(old.lead + deficit, 0, 1 << 16));
        }
        changed = window->SetMeasureRoom(first + i, room) || changed;
    }
    return changed;
}

}  // namespace

bool FitMeasureRooms(int dpi, CScoreEngine& engine, int track, int voice, CLyricLayout* lyrics,
                     const FontSpec& lyricFont, const std::function<void()>& layout) {
    bool any = false;
    for (int round = 0; round < 4; ++round) {
        layout();
        if (!FitOnce(dpi, engine, track, voice, lyrics, lyricFont)) break;
        any = true;
    }
    layout();
    return any;
}

}  // namespace qk::notation
