// CVantorelApp: the engine library's application object.
//
// It keeps the engine's settings (vantorelsettings.h), owns the output ports,
// the input recorder and the style players, holds the values the sequencer
// reads (metronome, melody mutes, track-to-port routing, channel levels), and
// runs the engine's dialogs. The library's plain exports (vantorel.h) are thin
// wrappers over it.
//
// Threads: the exports run on the user-interface thread, except ZnOpenDriver,
// which the main frame also calls from a thread of its own. Everything that
// touches the ports, the recorder or the players takes the engine mutex; the
// buffer pump on the engine thread only try-locks it. The input recorder's
// thread reads the ports and the routing without it (the input is closed before
// the ports change). Messages to the user are never shown under the mutex: the
// notifier hands them to the user-interface thread.
#pragma once

#include "enginedialogs.h"
#include "enginemessages.h"
#include "midioutport.h"
#include "midirecorder.h"
#include "styleplayer.h"
#include "vantorelsettings.h"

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

class CVantorelApp : public IMidiPortHost, public IMidiInRecorderHost, public ISysMsgSender {
public:
    static constexpr int kMaxPorts = VantorelSettings::kMaxPorts;
    static constexpr int kMetronomeFirstNote = 36;
    static constexpr int kMetronomeOtherNote = 42;

    struct Options {
        // The store of the engine's key; null: the store of the installed
        // settings provider, looked up whenever the settings are read or written.
        qk::SettingsStore* settings = nullptr;
        // The folder of the library file, with a trailing '/'; empty: found from
        // the library's own path.
        std::string moduleDirectory;
        // Where messages for the user go; null: DefaultEngineNotifier().
        IEngineNotifier* notifier = nullptr;
    };

    // Reads the settings and makes the ports (one per "MidiOutNumber", each on
    // its "MidiOutDriver" device; a device the machine does not have falls back
    // to the built-in synthesizer), the recorder and the style players. Nothing
    // is opened yet.
    explicit CVantorelApp(Options options);
    // Writes the settings back, closes and deletes the ports, the recorder and
    // the players.
    ~CVantorelApp() override;
    CVantorelApp(const CVantorelApp&) = delete;
    CVantorelApp& operator=(const CVantorelApp&) = delete;

    // The library's one application object, made at the first use (so that the
    // program has installed its settings provider by then) and ended when the
    // library is unloaded.
    static CVantorelApp& Get();

    std::mutex& EngineMutex() { return engineMx_; }

    // --- settings ----------------------------------------------------------------
    // The settings as they stand now (ports, routing, metronome, style file).
    VantorelSettings CurrentSettings() const;
    // Writes them under the engine's key and flushes the store.
    bool SaveSettings();
    const std::string& ModuleDirectory() const { return moduleDir_; }
    // The folder of the sample system messages: module directory + "SysMessage".
    std::string SysMessageFolder() const { return moduleDir_ + "SysMessage"; }

    // --- output ports and input --------------------------------------------------
    int PortCount() const;
    CMidiOutPort* Port(int index) const;
    std::vector<int> PortDevices() const;
    // The port of a routing entry (0-15); port 0 when the entry names a port
    // that does not exist; null without ports.
    CMidiOutPort* RoutedPort(int entry) const;
    CMidiInRecorder& Recorder() { return *recorder_; }
    bool CloseWhenInactive() const { return closeWhenInactive_.load(); }

    // ZnOpenDriver.
    int OpenDriver(bool open, bool query);
    // Opens every port and the input (whatever the close-when-inactive flag
    // says); ports already open stay as they are.
    void OpenDevices();
    // The device dialog's OK: closes everything, makes one port per device, takes
    // the input device and the flag, opens everything again.
    void ApplyDevices(const CDeviceDialogPresenter::Result& devices);
    // The names of the machine's devices (device 0 first).
    std::vector<std::string> OutputDeviceNames() const;
    std::vector<std::string> InputDeviceNames() const;

    // ZnMidiDataOut: one short message at once to the port of routing entry
    // track - 1 (tracks 1 and 2, on channels 0 and 1).
    void MidiDataOut(int track, uint32_t status, uint8_t data1, uint8_t data2);
    // ZnPlaySendSysxData.
    void SendSysxData(const CSystemMsgData* messages, uint32_t division);
    // A message of the table (one or more system-exclusive messages, or bytes
    // of another kind sent as they are) to every port.
    void SendSysMsg(std::span<const uint8_t> bytes) override;

    // --- style library -----------------------------------------------------------
    CStylePlayers& Players() { return players_; }
    const CStylePlayers& Players() const { return players_; }
    const std::string& StyleFile() const { return styleFile_; }
    // Loads a style file (the players take it) and opens the devices again.
    // `remember`: the path becomes the style file of the settings. Refused while
    // playing; a failed load keeps the styles in force and tells the user why.
    bool LoadStyleFile(const std::string& path, bool remember);
    // ZnLoadStyleData: from an open file (read from its start), or with null
    // from the style file of the settings.
    bool LoadStyleData(std::FILE* file);

    // --- values the sequencer reads ----------------------------------------------
    bool MetronomeOn() const { return metronome_.load(); }
    void SetMetronome(bool on) { metronome_.store(on); }
    int BeatVelocity(int which) const { return beatVelocity_[which == 0 ? 0 : 1].load(); }
    void SetBeatVelocities(int first, int other);
    // Melody mute of song track 1-16.
    bool IsTrackMuted(int track) const;
    void SetTrackMute(int track, bool mute);
    std::array<int, 16> TrackMap() const;
    void SetTrackMap(const std::array<int, 16>& map);
    // The style mode flag (1 by default).
    uint32_t StyleMode() const { return styleMode_; }

    // --- channel levels (the play/mix panel's meters) ----------------------------
    // The level of a channel, which is then reset to 0; 0 outside 0-15.
    int TakeChannelLevel(int channel);

    // --- playback ----------------------------------------------------------------
    bool IsPlaying() const { return playing_.load(); }

    // --- messages to the user ----------------------------------------------------
    IEngineNotifier& Notifier() { return *notifier_; }

    // IMidiPortHost
    void BufferPump(CMidiOutPort& port) override;
    void OutputStarted() override;
    void ClearChannelLevels() override;
    void ShowMessage(const char* text) override;
    // IMidiInRecorderHost
    CMidiOutPort* GetRoutedPort(int entry) override { return RoutedPort(entry); }
    void RaiseChannelLevel(int channel, int velocity) override;

private:
    qk::SettingsStore& Store() const;
    void MakePorts(const std::vector<int>& devices);  // engine mutex held
    void UpdateStyleOutput();                         // engine mutex held
    // From bytes read already, or from the file at `path`.
    bool LoadStyle(const std::vector<uint8_t>* bytes, const std::string& path, bool remember);

    Options options_;
    std::string moduleDir_;
    IEngineNotifier* notifier_;

    std::mutex engineMx_;
    std::vector<std::unique_ptr<CMidiOutPort>> ports_;
    std::unique_ptr<CMidiInRecorder> recorder_;
    CStylePortOutput styleOut_;
    CStylePlayers players_;

    std::atomic<bool> closeWhenInactive_{false};
    std::atomic<bool> metronome_{false};
    std::array<std::atomic<int>, 2> beatVelocity_{};
    std::array<std::atomic<int>, 16> trackMap_{};
    std::array<std::atomic<bool>, 16> melodyMute_{};
    std::array<std::atomic<int>, 16> levels_{};
    std::string styleFile_;
    uint32_t styleMode_ = 1;
    std::atomic<bool> playing_{false};
};
