// Hostile song resolutions, meters, marks, zoom, grid modes and scroll
// positions through both layouts and every conversion: no read outside the
// laid measures (sanitized builds check the indexes), no endless loop, and
// results within the laid range.
#include <cstdint>
#include <cstdlib>
#include <memory>

#include "model/inform.h"
#include "model/measure.h"
#include "notation-engine/measurewindow.h"
#include "model/midifile.h"

namespace {

// Reads the fuzz bytes in order; once they run out every read returns 0, so short inputs still go
// through the whole setup with zeros. U16 joins two byte reads, I32 two U16 reads, and the cast
// lets it go negative.
struct Input {
    const uint8_t* p;
    size_t n;
    uint32_t U8() {
        if (n == 0) return 0;
        --n;
        return *p++;
    }
    uint32_t U16() { return U8() | (U8() << 8); }
    int32_t I32() { return static_cast<int32_t>(U16() | (U16() << 16)); }
};

void Check(bool ok) {
    if (!ok) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    Input in{data, size};
    CMidiFile song;
    // Any 16-bit resolution, 0 included.
    song.SetTicksPerQuarter(static_cast<uint16_t>(in.U16()));
    // Up to seven meter changes at any measure; the third value is always a power of two from 1 to
    // 128.
    const int meters = static_cast<int>(in.U8() % 8);
    for (int k = 0; k < meters; ++k) {
        const int measure = static_cast<int>(in.U16());
        song.GetMeasures()->SetMeasureInfo(measure, static_cast<int8_t>(in.U8()), static_cast<int>(in.U8()),
                                           1 << (in.U8() % 8), static_cast<int>(in.U8()));
    }
    song.GetMeasures()->SetMeasureCount(in.U16());
    // Up to seven marks at any tick 0..65535 with any kind byte.
    const int marks = static_cast<int>(in.U8() % 8);
    for (int k = 0; k < marks; ++k)
        song.GetInformList()->InsertByTick(std::make_unique<CInformation>(static_cast<int32_t>(in.U16()),
                                                                          static_cast<uint8_t>(in.U8())));

    CMeasureWindow w(&song, static_cast<int>(in.U16() % 1200));
    w.SetZoom(static_cast<int>(in.U8()));
    w.SetGridMode(static_cast<int>(in.U8() % 3));
    w.SetFirstVisibleMeasure(in.I32());
    const uint32_t how = in.U8();
    // An even selector lays out zoomed from an offset that may be negative; an odd one lays out in
    // a window with a possibly negative start and a mode 0..3.
    if (how % 2 == 0)
        w.LayoutZoomed(static_cast<int>(in.U16()) - 1000);
    else
        w.LayoutInWindow(static_cast<int>(in.U16()) - 30000, static_cast<int>(in.U16()) * 4 - 1000,
                         static_cast<int>(how / 2 % 4));
    const int vc = w.GetVisibleCount();
    Check(vc >= 0 && vc < CMeasureWindow::kMaxLaidMeasures);

    // Each operation takes one opcode byte and two I32 values, missing bytes reading as 0; every
    // pass consumes at least one byte, so the loop ends.
    while (in.n > 0) {
        const uint32_t op = in.U8() % 4;
        const int32_t a = in.I32();
        const int32_t b = in.I32();
        switch (op) {
            case 0: {
                const int32_t t = w.XToTick(a, (b & 1) != 0);
                // -1 is the only allowed result before the first laid measure's start tick.
                Check(t == -1 || t >= w.GetLaidStartTick(0));
                break;
            }
            case 1: {
                int m, beat, tib;
                const int32_t t = w.XToMeasureBeat(a, m, beat, tib, (b & 1) != 0);
                // With no measure laid only -1 is allowed; otherwise the tick, beat and
                // tick-in-beat are non-negative and the measure not before the first visible one.
                Check(vc == 0 ? t == -1 : (t >= 0 && beat >= 0 && tib >= 0 && m >= w.GetFirstVisibleMeasure()));
                break;
            }
            case 2: {
                const int x = w.TickToX(a);
                Check(x == -1 || x == -2 || x >= w.GetLaidFirstTickX(0));
                break;
            }
            default: {
                const int x = w.MeasureBeatToX(a, b, static_cast<int>(in.U16()));
                // A negative beat is exempt from the position check.
                Check(x == -1 || x == -2 || b < 0 || x >= w.GetLaidFirstTickX(0));
                break;
            }
        }
    }
    return 0;
}
