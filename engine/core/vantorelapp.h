// CVantorelApp: the engine library's application object.
//
// It keeps the engine's settings (vantorelsettings.h) and owns the play engine
// (playengine.h: the output ports, the style players, the input recorder, the
// routing, the melody mutes, the metronome, the play data and the channel
// levels). It needs no display: the engine's dialogs (engine/wx/
// enginedialogviews.h) run over it, and the library's plain exports
// (engine/vantorel.h, engine/vantorelexports.cpp) are thin wrappers over the one
// instance the library keeps.
//
// Threads: the exports run on the user-interface thread, except ZnOpenDriver,
// which the main frame also calls from a thread of its own. What touches the
// style players or walks the ports runs under the play engine's lock; changes
// of the port list (the device dialog) and the opening and closing of the
// devices are also serialised among themselves. Messages to the user are
// handed to the user-interface thread (IEngineNotifier), never shown on the
// spot.
#pragma once

#include "engine/core/enginedialogs.h"
#include "engine/core/enginemessages.h"
#include "engine/core/midirecorder.h"
#include "engine/core/playengine.h"
#include "engine/core/styleplayer.h"
#include "engine/core/vantorelsettings.h"

#include <array>
#include <atomic>
#include <cstdio>
#include <memory>
#include <mutex>
#include <span>
#include <string>
#include <vector>

class CSystemMsgData;

namespace qk {
class SettingsStore;
}

class CVantorelApp : public ISysMsgSender {
public:
    static constexpr int kMaxPorts = VantorelSettings::kMaxPorts;

    struct Options {
        // The store of the engine's key; null: the store of the installed
        // settings provider, looked up whenever the settings are read or written.
        qk::SettingsStore* settings = nullptr;
        // The folder of the library file, with a trailing '/'; empty: found from
        // the library's own path.
        std::string moduleDirectory;
        // Where messages for the user go; null: the standard error stream (the
        // library passes its message boxes, engine/wx/enginenotifier.h).
        IEngineNotifier* notifier = nullptr;
    };

    // Reads the settings and makes the ports (one per "MidiOutNumber", each on
    // its "MidiOutDriver" device; a device the machine does not have falls back
    // to the built-in synthesizer), the recorder and the style players. Nothing
    // is opened yet.
    explicit CVantorelApp(Options options);
    // The play engine closes the input and the ports. Nothing is written here:
    // the owner calls Stop() first.
    ~CVantorelApp() override;

    // The explicit end of the engine's work, called by the owner before it ends
    // the object (the library's owner: engine/vantorelexports.cpp): writes back
    // what changed since the settings were last saved (a device that the
    // machine lacked at start is stored as the fallback it got). Every change
    // made through this object is saved when it is made, so this is the last
    // write, never the only one. False when the store refused it.
    bool Stop();
    CVantorelApp(const CVantorelApp&) = delete;
    CVantorelApp& operator=(const CVantorelApp&) = delete;

    CPlayEngine& Engine() { return engine_; }
    const CPlayEngine& Engine() const { return engine_; }

    // --- settings ----------------------------------------------------------------
    // The settings as they stand now (ports, routing, metronome, style file).
    VantorelSettings CurrentSettings();
    // Writes them under the engine's key and flushes the store.
    bool SaveSettings();
    const std::string& ModuleDirectory() const { return moduleDir_; }
    // The folder of the sample system messages: module directory + "SysMessage".
    std::string SysMessageFolder() const { return moduleDir_ + "SysMessage"; }

    // --- output ports and input --------------------------------------------------
    int PortCount() const { return engine_.GetPortCount(); }
    std::vector<int> PortDevices() const { return engine_.GetOutputDevices(); }
    CMidiInRecorder& Recorder() { return engine_.GetRecorder(); }
    bool CloseWhenInactive() const { return closeWhenInactive_.load(); }

    // ZnOpenDriver.
    int OpenDriver(bool open, bool query);
    // Opens every port and the input (whatever the close-when-inactive flag
    // says); ports already open stay as they are.
    void OpenDevices();
    // The device dialog's OK: closes everything, makes one port per device,
    // takes the input device and the flag, opens everything again. Refused while
    // playing.
    bool ApplyDevices(const CDeviceDialogPresenter::Result& devices);
    // The names of the machine's devices (device 0 first).
    std::vector<std::string> OutputDeviceNames() const;
    std::vector<std::string> InputDeviceNames() const;

    // ZnMidiDataOut: one short message at once to the port of routing entry
    // track - 1 (tracks 1 and 2 only, on channels 0 and 1).
    void MidiDataOut(int track, uint32_t status, uint8_t data1, uint8_t data2);
    // ZnPlaySendSysxData.
    void SendSysxData(const CSystemMsgData* messages, uint32_t division);
    // A message of the table to every port: its system-exclusive messages one
    // by one, or bytes of any other kind as they are.
    void SendSysMsg(std::span<const uint8_t> bytes) override;

    // --- style library -----------------------------------------------------------
    CStylePlayers& Players() { return engine_.GetStylePlayers(); }
    const std::string& StyleFile() const { return styleFile_; }
    // Loads a style file (the players take it) and opens the devices again.
    // `remember`: the path becomes the style file of the settings. Refused while
    // playing; a failed load keeps the styles in force and tells the user why.
    bool LoadStyleFile(const std::string& path, bool remember);
    // ZnLoadStyleData: from an open file (read from its start), or with null
    // from the style file of the settings.
    bool LoadStyleData(std::FILE* file);

    // --- settings the sequencer reads --------------------------------------------
    std::array<int, 16> TrackMap() const;
    void SetTrackMap(const std::array<int, 16>& map);
    void SetBeatVelocities(int first, int other);
    int BeatVelocity(int which) const { return engine_.GetMetronomeVelocity(which); }

    // --- playback ----------------------------------------------------------------
    bool IsPlaying() const { return engine_.IsPlaying(); }
    // ZnSaveAsMidi: refused (0) while playing; a file that cannot be written is
    // reported to the user and gives 0, with an existing file left as it was.
    bool SaveAsMidi(CPlayData* play, const char* path);

    IEngineNotifier& Notifier() { return *notifier_; }

private:
    qk::SettingsStore& Store() const;
    // The devices that exist on this machine now (others fall back to -1).
    static std::vector<int> AvailableDevices(const std::vector<int>& devices);
    static int AvailableInput(int device);
    // From bytes read already, or from the file at `path`.
    bool LoadStyle(const std::vector<uint8_t>* bytes, const std::string& path, bool remember);

    Options options_;
    std::string moduleDir_;
    IEngineNotifier* notifier_;

    // Serialises the device operations (device dialog, ZnOpenDriver from the
    // activation thread, the style load's reopening).
    std::mutex devicesMx_;
    std::atomic<bool> closeWhenInactive_{false};
    std::string styleFile_;
    VantorelSettings lastSaved_;

    CPlayEngine engine_;
};
