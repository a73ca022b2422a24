// Hostile bytes through the Standard MIDI File import: no read outside the
// image, no endless loop, and either a consistent song or a refusal that leaves
// the song as it was.
#include <cstdlib>
#include <cstring>

#include "platform/codepage.h"
#include "model/midifile.h"

namespace {

void Check(bool ok) {
    if (!ok) std::abort();
}

bool StartsWithRiff(const uint8_t* data, size_t size) {
    return size >= 4 && (std::memcmp(data, "RIFF", 4) == 0 || std::memcmp(data, "riff", 4) == 0);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    // Double-byte lyric handling is only reached with a double-byte code page.
    static qk::ScopedCodePage page(qk::CodePage::kSimplifiedChinese);
    CMidiFile song;
    song.SetTrackName(2, "Keep");
    const int result = song.OpenMidiData(data, size, StartsWithRiff(data, size), "fuzz.mid");
    if (result != 1) {
        const int error = song.GetImportError();
        Check(error == 0 || error == CMidiFile::kImportNotFormat1 || error == CMidiFile::kImportTooManyTracks ||
              error == CMidiFile::kImportTooLong);
        Check(song.GetTrackName(2) == "Keep");
        Check(song.GetTrackCount() == 3);
        return 0;
    }
    Check(song.GetImportError() == 0);
    Check(song.GetTrackCount() >= 1 && song.GetTrackCount() <= CMidiFile::kMaxTracks);
    Check(song.GetTicksPerQuarter() > 0 && song.GetTicksPerQuarter() < 0x8000);
    Check(song.GetMeasures()->GetMeasureCount() >= 1);
    for (int t = 0; t < CMidiFile::kMaxTracks; ++t) {
        Check(song.GetNoteList(t)->GetSong() == &song);
        int32_t last = 0;
        for (const CNoteData& n : *song.GetNoteList(t)) {
            Check(n.GetTick() >= last);
            last = n.GetTick();
        }
        last = 0;
        for (const CEventData& e : *song.GetEventList(t)) {
            Check(e.GetTick() >= last && e.status >= 0xA0 && e.status < 0xF0 && e.data1 < 0x80 && e.data2 < 0x80);
            last = e.GetTick();
        }
    }
    for (const CTempoData& tempo : *song.GetTempoList()) Check(tempo.GetTempo() >= 1);
    return 0;
}
