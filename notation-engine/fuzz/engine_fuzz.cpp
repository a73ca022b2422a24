// Hostile songs read by the native song format, laid out and drawn by both
// engines with their lyrics: tiny and odd resolutions, songs without
// measures, huge tuplets, notes far past the end, any scroll position, zoom,
// grid and row mode. Nothing may loop without end or read outside a table
// (sanitized builds check), and every hit area lies on the view.
//
// Input: 8 control bytes, u32 length of the song part, the song part (file
// version 0x1020), then a notation-symbol stream.
#include <algorithm>
#include <cstdint>
#include <cstdlib>

#include "platform/archive.h"
#include "model/midifile.h"
#include "model/symbols.h"
#include "notation-engine/lyriclayout.h"
#include "notation-engine/measurewindow.h"
#include "notation-engine/numberedengine.h"
#include "notation-engine/staffengine.h"
#include "platform/canvas/recordingcanvas.h"

namespace {

void Check(bool ok) {
    if (!ok) std::abort();
}

template <class Engine>
void Draw(CMidiFile& song, CMeasureWindow& window, Engine& engine, qk::RecordingCanvas& dc, int track, int voice,
          int rowMode) {
    engine.Init(&song, &window, false);
    engine.SetRowMode(rowMode);
    engine.SetTopY(80);
    engine.PrepareLayout(dc, track, voice);
    // Every hit area lies within the laid measures.
    int right = 0;
    for (int i = 0; i <= window.GetVisibleCount(); ++i) right = std::max(right, window.GetLaidEndX(i));
    for (const CHitArea& a : engine.GetHitAreas()) Check(a.x >= 0 && a.x <= right + 100);
    CLyricLayout lyrics;
    lyrics.Attach(&song, &window, &engine);
    lyrics.Layout(dc, track, 150);
    // Deleting at the first visible tick stays within the song.
    const int32_t t = engine.BackspaceNote(window.GetLaidStartTick(0), (rowMode & 1) != 0);
    Check(t >= 0);
    dc.Clear();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 12) return 0;
    const uint8_t* c = data;
    const uint32_t partLength = uint32_t(data[8]) | (uint32_t(data[9]) << 8) | (uint32_t(data[10]) << 16) |
                                (uint32_t(data[11]) << 24);
    data += 12;
    size -= 12;
    const size_t part = partLength < size ? partLength : size;
    CMidiFile song;
    try {
        ArchiveReader in(data, part);
        Archive ar(in, SerialContext{0x1020});
        song.Serialize(ar);
    } catch (const FormatError&) {
        return 0;
    }
    try {
        ArchiveReader in(data + part, size - part);
        LoadSymbolStream(in, song);
    } catch (const FormatError&) {
    }
    // A hostile resolution on top of what the file holds.
    if (c[0] & 0x80) song.SetTicksPerQuarter(uint16_t(1 + (c[0] & 0x7F)));
    const int width = 100 + c[1] * 8;
    CMeasureWindow window(&song, 48 + (c[2] & 0x7F));
    window.SetFirstVisibleMeasure(c[3] * (1 + (c[4] >> 4)));
    window.SetZoom(4 + (c[4] & 0x0F) + (c[4] & 0x0F ? 0 : 2));
    window.SetGridMode(c[5] % 3);
    window.LayoutInWindow(0, width, c[5] / 3 % 3);
    qk::RecordingCanvas dc(qk::DeviceInfo{96, 96, width, 400, false});
    const int track = c[6] % 4;
    const int voice = (c[6] >> 2) % 3;
    CNumberedEngine numbered;
    Draw(song, window, numbered, dc, track, voice, 0);
    CStaffEngine staff;
    Draw(song, window, staff, dc, track, voice, c[7] % 3);
    return 0;
}
