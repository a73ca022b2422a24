// Songs read by the native song format, laid out and printed: pages counted
// and drawn (paged and as one running line) on a recording canvas. Nothing
// may loop, divide by zero or read outside a table, whatever the song holds.
//
// Byte 0: byte 0 % 3 selects the file version (0x1000, 0x1010, 0x1020) as in
// the song format's own fuzz target; bit 2 the first-line key header; bit 3
// prints track 2 as well; bit 4 the lyric verses as one line. The rest is
// the song part.
#include <algorithm>
#include <cstdint>
#include <cstdlib>

#include "platform/archive.h"
#include "model/midifile.h"
#include "platform/canvas/recordingcanvas.h"
#include "score/core/scorelayout.h"
#include "score/core/shownote.h"
#include "score/lucimber.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 1) return 0;
    static const uint32_t versions[] = {kFileVersion1000, kFileVersion1010, kFileVersion1020};
    CMidiFile song;
    ArchiveReader in(data + 1, size - 1);
    Archive ar(in, SerialContext{versions[data[0] % 3]});
    try {
        song.Serialize(ar);
    } catch (const FormatError&) {
        return 0;
    }
    // Keep a run short: very long songs are laid out, but only some pages drawn.
    qk::RecordingCanvas canvas(qk::DeviceInfo{96, 96, 800, 1100, false});
    CPrintScore::SetLyricAsSingleLine((data[0] & 0x10) != 0);
    CPrintScore score(1, (data[0] & 0x04) ? 1 : 0);
    score.Create(&canvas);
    if (!score.LoadMidiFile(&song)) std::abort();
    if (data[0] & 0x08) score.SetPrintTrack(2, 1);
    score.ResetBeatWidth();
    const qk::Rect r{30, 30, 770, 1070};
    score.SetRect(&canvas, &r, &r);
    const int pages = score.CalculatePages(&canvas);
    const int printed = score.GetShowNotePtr()->GetPrintedTrack(0);
    if (printed < 0 && pages != 0) std::abort();
    for (int p = 0; p < pages && p < 6; ++p) {
        score.DrawStaff(&canvas, p);
        canvas.Clear();
    }
    if (pages > 6) score.DrawStaff(&canvas, pages - 1);
    int page = 0;
    score.GetTickPoint(song.GetMeasures()->GetMeasureStartTick(1) + 3, page);
    if (pages > 0 && (page < 0 || page >= pages)) std::abort();
    // One running line.
    CPrintScore line(0, 1);
    line.Create(&canvas);
    line.LoadMidiFile(&song);
    line.SetRect(&canvas, &r, &r);
    line.CalculatePages(&canvas);
    line.DrawStaff(&canvas, 0);
    line.DrawMeasureTime(&canvas, 0);
    canvas.Clear();
    return 0;
}
