// Feeds arbitrary bytes to the style builder's import of a style MIDI file, then
// builds the record that an export would write from what it accepts and reads
// every cut section image back.
#include "model/midibytes.h"
#include "engine/core/stylefile.h"
#include "stylebuilder/stylesource.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
    CStyleSource source;
    qk::Message message;
    if (!source.ImportBytes(std::vector<uint8_t>(data, data + size), "fuzz", "", message))
        return 0;
    std::vector<uint8_t> record;
    if (!BuildStyleResRecord(source.ToResStyle(), record))
        __builtin_trap();  // an imported style always makes a record
    unsigned sum = static_cast<unsigned>(record.size());
    for (int i = 0; i < qk::stylefmt::kSectionNameCount; ++i) {
        const auto& section = source.SectionAt(i);
        if (section.image.empty())
            continue;
        StyleSectionImage image;
        if (!ParseStyleSectionImage(section.image, image))
            __builtin_trap();  // a cut section is a format-1 image
        for (const auto& track : image.tracks) {
            const uint8_t* p = track.data();
            const uint8_t* end = p + track.size();
            uint8_t running = 0;
            MidiEvent ev;
            while (p < end) {
                if (!MidiReadEvent(p, end, running, ev))
                    __builtin_trap();  // and every event of it reads
                sum += ev.status;
            }
        }
    }
    volatile unsigned sink = sum;
    (void)sink;
    return 0;
}
