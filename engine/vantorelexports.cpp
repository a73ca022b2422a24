// The library's plain exports: thin wrappers over the application object, and
// the owner of that object.
//
// Lifetime: the one application object is made at the first call of an export
// (the program has installed its settings provider by then) and ended
// explicitly: by the program's wx application when it cleans up (a wxModule:
// after the application's OnExit, before main returns and before any static is
// destroyed), or by the library's unload. Ending it writes back what changed in
// the settings and closes the devices. A process without a wx application
// (tools, tests) ends it from an exit handler registered when the object is
// made, so it goes before the libraries it stands on; that end writes nothing
// (every change was saved when it was made) and only closes the devices.
// Threads: the object is made and found under a lock, as ZnOpenDriver may come
// from a thread of the program's own.
#include "engine/vantorel.h"

#include "engine/core/chordtables.h"
#include "engine/core/vantorelapp.h"
#include "engine/wx/enginedialogviews.h"
#include "engine/wx/enginenotifier.h"

#include <atomic>
#include <cstdlib>
#include <mutex>
#include <span>

#include <wx/module.h>

namespace {
std::mutex gAppMutex;
// Never ended by static destruction: only EndApp ends it.
std::atomic<CVantorelApp*> gApp{nullptr};
bool gExitHookSet = false;

// Ends the application object; `stop`: write back the settings first.
void EndApp(bool stop) {
    CVantorelApp* app = nullptr;
    {
        std::lock_guard lock(gAppMutex);
        app = gApp.exchange(nullptr);
    }
    if (!app) return;
    if (stop) app->Stop();
    delete app;
}

CVantorelApp& App() {
    if (CVantorelApp* app = gApp.load(std::memory_order_acquire)) return *app;
    std::lock_guard lock(gAppMutex);
    if (CVantorelApp* app = gApp.load()) return *app;
    CVantorelApp::Options options;
    options.notifier = &DefaultEngineNotifier();
    auto* app = new CVantorelApp(std::move(options));
    if (!gExitHookSet) {
        gExitHookSet = true;
        std::atexit([] { EndApp(false); });
    }
    gApp.store(app, std::memory_order_release);
    return *app;
}

// The program's wx application ends the engine when it cleans up.
class CVantorelModule : public wxModule {
public:
    bool OnInit() override { return true; }
    void OnExit() override { EndApp(true); }

private:
    wxDECLARE_DYNAMIC_CLASS(CVantorelModule);
};
wxIMPLEMENT_DYNAMIC_CLASS(CVantorelModule, wxModule);

// A library unloaded before the process ends (dlclose) ends the engine first.
__attribute__((destructor)) void UnloadLibrary() {
    if (gApp.load()) EndApp(true);
}
int Bool(bool b) { return b ? 1 : 0; }
}  // namespace

// --- chords and styles ----------------------------------------------------------

ZN_API const char* ZnGetCodeName(int type) { return qk::chords::ChordTypeName(type); }

ZN_API int ZnGetCodeNumber() { return qk::chords::kChordTypeCount; }

ZN_API const char* ZnGetSectionName(int style, int entry) {
    CVantorelApp& app = App();
    return app.Engine().Locked([&] { return app.Players().SectionName(style, entry); });
}

ZN_API int ZnGetSectionNumber(int style) {
    CVantorelApp& app = App();
    return app.Engine().Locked([&] { return app.Players().SectionNumber(style); });
}

ZN_API const char* ZnGetStyleName(int style) {
    CVantorelApp& app = App();
    return app.Engine().Locked([&] { return app.Players().StyleName(style); });
}

ZN_API int ZnGetStyleNumber() {
    CVantorelApp& app = App();
    return app.Engine().Locked([&] { return app.Players().StyleNumber(); });
}

ZN_API uint32_t ZnGetStyleTrackFlag(int style, int entry) {
    CVantorelApp& app = App();
    return app.Engine().Locked([&] { return app.Players().StyleTrackFlag(style, entry); });
}

ZN_API int ZnGetTempo(int style) {
    CVantorelApp& app = App();
    return app.Engine().Locked([&] { return app.Players().Tempo(style); });
}

ZN_API int ZnLoadStyleData(std::FILE* file) { return Bool(App().LoadStyleData(file)); }

ZN_API int ZnSetStyleFile(const char* path) { return Bool(path && App().LoadStyleFile(path, true)); }

ZN_API uint8_t ZnSetChordData(AccompState state) {
    CVantorelApp& app = App();
    return app.Engine().Locked([&] { return app.Players().SetChordData(state); });
}

ZN_API int ZnPlaySetChordMute(int part, int mute) {
    CVantorelApp& app = App();
    return Bool(app.Engine().Locked([&] { return app.Players().SetPartMute(part, mute != 0); }));
}

ZN_API int ZnSetStyleData(const uint8_t* image, uint32_t length, int slot) {
    if (!image || length == 0) return 0;
    CVantorelApp& app = App();
    return Bool(app.Engine().Locked([&] {
        return !app.IsPlaying() && app.Players().InstallSection(std::span<const uint8_t>(image, length), slot);
    }));
}

ZN_API int ZnSendSectData(const uint8_t* image, uint32_t length, int slot) {
    if (!image || length == 0) return 0;
    CVantorelApp& app = App();
    return Bool(app.Engine().Locked([&] {
        return !app.IsPlaying() && app.Players().SendSection(std::span<const uint8_t>(image, length), slot);
    }));
}

ZN_API void ZnSetSectData(int slot, uint8_t value) {
    CVantorelApp& app = App();
    app.Engine().Locked([&] { app.Players().FillPartMap(slot, value); });
}

// --- devices ------------------------------------------------------------------

ZN_API int ZnOpenDriver(int open, int query) { return App().OpenDriver(open != 0, query != 0); }

ZN_API void ZnMidiDataOut(int track, uint32_t status, uint8_t data1, uint8_t data2) {
    App().MidiDataOut(track, status, data1, data2);
}

ZN_API void ZnPlaySendSysxData(const CSystemMsgData* messages, uint32_t division) {
    App().SendSysxData(messages, division);
}

ZN_API int ZnGetMidiVolume(int channel) { return App().Engine().GetMidiVolume(channel); }

// --- playback -----------------------------------------------------------------

ZN_API CPlayData* ZnPlayCreateData(CMidiFile* song) { return App().Engine().CreatePlayData(song); }

ZN_API void ZnPlayReleaseData(CPlayData* play) {
    if (play) App().Engine().ReleasePlayData(play);
}

ZN_API int ZnPlayDataPlay(CPlayData* play, int start, uint32_t mode) {
    return Bool(App().Engine().Play(play, start != 0, mode));
}

ZN_API int ZnPlayGetCurrentInfo(CPlayData* play, PlayCurrentInfo* info) {
    return Bool(App().Engine().GetCurrentInfo(play, info));
}

ZN_API int ZnPlaySetCurrentInfo(CPlayData* play, PlayCurrentInfo* info) {
    return Bool(App().Engine().SetCurrentInfo(play, info));
}

ZN_API void ZnPlaySetSolo(CPlayData* play, int track) { App().Engine().SetSolo(play, track); }

ZN_API void ZnPlaySetMelodyMute(int melody, int mute) {
    if (melody == 0 || melody == 1) App().Engine().SetMelodyMute(melody + 1, mute != 0);
}

ZN_API int ZnPlaySetBeatTicksOn(int on) {
    App().Engine().SetMetronome(on != 0);
    return on;
}

ZN_API void ZnPlaySetRecordTrack(int track) { App().Recorder().SetRecordTrack(track); }

ZN_API void ZnSetRecordFlag(int arm) { App().Recorder().Arm(arm != 0); }

ZN_API int ZnSaveAsMidi(CPlayData* play, const char* path) { return Bool(App().SaveAsMidi(play, path)); }

// --- dialogs ------------------------------------------------------------------

ZN_API void ZnSetMidiDriver() { RunSetMidiDriver(App()); }

ZN_API void ZnPlaySetStyleData() { RunSetStyleFile(App()); }

ZN_API int ZnPlaySetSystemMsg(CSystemMsgData* messages) {
    if (!messages) return qk::IDCANCEL;
    return RunSystemMessages(App(), *messages);
}

ZN_API void ZnPlaySetTrackDriver() { RunSetTrackDriver(App()); }

ZN_API void ZnPlaySetBeatTicks() { RunSetBeatTicks(App()); }
