// The library's plain exports: each runs its dialog (songdialogviews.h) on the
// caller's objects; the play position comes from the engine.
#include "dialogs/drennic.h"

#include "dialogs/wx/drennicapp.h"
#include "dialogs/wx/songdialogviews.h"
#include "engine/vantorel.h"
#include "model/midifile.h"
#include "platform/ui/qkdialog.h"

#include <algorithm>
#include <string>

namespace {

using drennic::CInsertDeletePresenter;

// The engine's output, for the patch preview.
class EngineOut : public drennic::IMidiOut {
public:
    // Each preview message is passed through unchanged to the engine's MIDI output for that track.
    void MidiOut(int track, uint32_t status, uint8_t data1, uint8_t data2) override {
        ZnMidiDataOut(track, status, data1, data2);
    }
};

// The play position of a stopped play data; false while it plays (the song
// must not change under the player). A null play data stands at tick 0.
bool StoppedPosition(CPlayData* play, PlayCurrentInfo& info) {
    // Resetting first means the null case hands back default fields.
    info = PlayCurrentInfo{};
    if (play == nullptr) return true;
    return ZnPlayGetCurrentInfo(play, &info) == 0;
}

int InsertOrDelete(CMidiFile* song, CPlayData* play, int track, CInsertDeletePresenter::Mode mode) {
    PlayCurrentInfo info;
    // Shows nothing and cancels without a song or while playing. The dialog opens at the measure
    // holding the stopped tick.
    if (song == nullptr || !StoppedPosition(play, info)) return qk::IDCANCEL;
    return drennic::RunInsertDelete(*song, mode, drennic::MeasureOfTick(*song, info.tick), track);
}

}  // namespace

ZN_DRENNIC_API int ZnDrennicSetMeasure(CMidiFile* song) {
    // A null song cancels without showing the dialog.
    return song ? drennic::RunTotalMeasures(*song) : qk::IDCANCEL;
}

ZN_DRENNIC_API int ZnDrennicSetTempo(CMidiFile* song, CPlayData* play) {
    PlayCurrentInfo info;
    if (song == nullptr || !StoppedPosition(play, info)) return qk::IDCANCEL;
    return drennic::RunTempo(*song, info.tick);
}

ZN_DRENNIC_API int ZnDrennicSetMeasureKey(CMidiFile* song, CPlayData* play) {
    PlayCurrentInfo info;
    if (song == nullptr || !StoppedPosition(play, info)) return qk::IDCANCEL;
    return drennic::RunKeyTime(*song, info.tick);
}

ZN_DRENNIC_API int ZnDrennicSetNoteInfo(CMidiFile* song, CNoteData* note, int track) {
    // The track must lie in 0 to kMaxTracks - 1, and a note is required.
    if (song == nullptr || note == nullptr || track < 0 || track >= CMidiFile::kMaxTracks) return qk::IDCANCEL;
    return drennic::RunNoteInfo(*song, *note, track);
}

ZN_DRENNIC_API int ZnDrennicMidiInport(CMidiFile* song) {
    return song ? drennic::RunMidiImport(*song) : qk::IDCANCEL;
}

ZN_DRENNIC_API int ZnDrennicSetMeasureEnd(CMidiFile* song, int measure) {
    // The fields show the measure from 1, up to their largest number.
    const int m = std::clamp(measure, 0, static_cast<int>(drennic::CMeasureEndPresenter::kMaxMeasureNumber) - 1);
    // The clamp runs even for a null song, which still cancels. Negative measures become 0, and
    // anything past the largest shown number becomes kMaxMeasureNumber - 1.
    return song ? drennic::RunMeasureEnd(*song, m) : qk::IDCANCEL;
}

ZN_DRENNIC_API int ZnDrennicSetMeasureRepeat(CMidiFile* song, int measure) {
    const int m = std::clamp(measure, 0, static_cast<int>(drennic::CMeasureRepeatPresenter::kMaxMeasureNumber) - 1);
    return song ? drennic::RunMeasureRepeat(*song, m) : qk::IDCANCEL;
}

ZN_DRENNIC_API int ZnDrennicGotoMeasure(CMidiFile* song, CPlayData* play) {
    PlayCurrentInfo info;
    if (song == nullptr || !StoppedPosition(play, info)) return qk::IDCANCEL;
    // chosen is read only when the dialog ends with OK.
    int chosen = 0;
    const int result = drennic::RunGoto(*song, drennic::MeasureOfTick(*song, info.tick), chosen);
    if (result == qk::IDOK && play != nullptr) {
        PlayCurrentInfo to;
        to.measure = chosen;
        // Only the measure is set, so the player jumps to the start of the chosen measure. This
        // happens only on OK, and only when a play data was given.
        ZnPlaySetCurrentInfo(play, &to);
    }
    return result;
}

ZN_DRENNIC_API int ZnDrennicInsertMeasures(CMidiFile* song, CPlayData* play, int track) {
    // Both exports share the stopped-position check and differ only in the presenter mode.
    return InsertOrDelete(song, play, track, CInsertDeletePresenter::Mode::kInsert);
}

ZN_DRENNIC_API int ZnDrennicDeleteMeasures(CMidiFile* song, CPlayData* play, int track) {
    return InsertOrDelete(song, play, track, CInsertDeletePresenter::Mode::kDelete);
}

ZN_DRENNIC_API int ZnDrennicSetPatch(int track, uint8_t* program, uint8_t* bank1, uint8_t* bank2) {
    // The output object lives on the stack for the modal dialog's whole run. The table is the
    // active language's, loaded on first use.
    EngineOut out;
    return drennic::RunPatch(CDrennicApp::Get().Patches(), out, track, program, bank1, bank2);
}

ZN_DRENNIC_API int ZnDrennicModifyPatchName() { return drennic::RunPatchNames(CDrennicApp::Get().Patches()); }

ZN_DRENNIC_API const char* ZnDrennicGetPatchName(int patch) {
    // One buffer per thread. The returned pointer stays valid until the same thread calls again.
    thread_local std::string name;
    name = CDrennicApp::Get().Patches().PatchName(static_cast<uint32_t>(patch));
    return name.c_str();
}
