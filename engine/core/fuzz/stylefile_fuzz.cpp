// Feeds arbitrary bytes to the style file reader, then walks every section
// image it accepts the way a player would: split into tracks, read every event.
#include "model/midibytes.h"
#include "engine/core/stylefile.h"

#include <cstddef>
#include <cstdint>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
    qk::Message error;
    const auto styles = CStyleData::Read(std::span<const uint8_t>(data, size), error);
    if (!styles)
        return 0;
    unsigned sum = 0;
    for (int n = 1; n <= styles->Count(); ++n) {
        const StyleResRecord* style = styles->Style(n);
        sum += static_cast<unsigned>(style->tempo + style->beatsPerBar + style->beatUnit);
        for (int e = -1; e < style->SectionCount(); ++e) {
            const StyleSectionEntry* entry = style->Section(e);
            if (!entry)
                continue;
            StyleSectionImage image;
            if (!ParseStyleSectionImage(entry->data, image))
                continue;
            for (const auto& track : image.tracks) {
                const uint8_t* p = track.data();
                const uint8_t* end = p + track.size();
                uint8_t running = 0;
                MidiEvent ev;
                while (p < end && MidiReadEvent(p, end, running, ev))
                    sum += ev.status + ev.length;
            }
        }
    }
    volatile unsigned sink = sum;
    (void)sink;
    return 0;
}
