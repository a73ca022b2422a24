/*
 * Runs the engine for the process: Get builds one CVantorelApp at first use, which reads the
 * settings, makes one output port per configured device and an input recorder, and hands the ports
 * with their routing to the style players' output. Calls that touch the ports, the recorder, the
 * routing or the play flag take engineMx_. Settings are written and the user is notified only
 * after that lock is released. Loading styles and changing devices are refused while playing, and
 * a style load that succeeds opens every port and the input. The destructor saves the settings,
 * then closes the input before the ports it sends through.
 */
#include "vantorelapp.h"

#include "midisystem.h"
#include "settings.h"
#include "sysexfile.h"
#include "sysmsg.h"

#include <algorithm>
#include <filesystem>

#include <dlfcn.h>

namespace {

// The folder of the file that holds this code (the library, in the
// application folder), with a trailing '/'.
std::string LibraryDirectory() {
    // dladdr on a function of this file gives the path of the loaded library rather than the
    // program's.
    Dl_info info{};
    if (dladdr(reinterpret_cast<void*>(&LibraryDirectory), &info) && info.dli_fname) {
        std::error_code ec;
        // canonical resolves links so that the folder is the real one; when it fails, the name as
        // reported is used.
        std::filesystem::path file = std::filesystem::canonical(info.dli_fname, ec);
        if (ec) file = info.dli_fname;
        std::string dir = file.parent_path().string();
        if (dir.empty() || dir.back() != '/') dir += '/';
        return dir;
    }
    // When dladdr gives no file name, the current folder is used.
    return "./";
}

// No style file comes near this; a larger one is refused before it fills memory.
constexpr std::size_t kMaxStyleFileBytes = std::size_t{512} << 20;

std::string WithSlash(std::string dir) {
    // With no folder in the options, the library's own folder is used.
    if (dir.empty()) return LibraryDirectory();
    if (dir.back() != '/') dir += '/';
    return dir;
}

}  // namespace

CVantorelApp::CVantorelApp(Options options)
    : options_(std::move(options)),
      moduleDir_(WithSlash(options_.moduleDirectory)),
      notifier_(options_.notifier ? options_.notifier : &DefaultEngineNotifier()),
      players_(&styleOut_) {
    // The settings are read once here; later changes are kept in the members and written back by
    // SaveSettings.
    const VantorelSettings s = VantorelSettings::Read(qk::Settings(Store()), moduleDir_);
    closeWhenInactive_ = s.closeWhenInactive;
    beatVelocity_[0] = s.beatVelocity0;
    beatVelocity_[1] = s.beatVelocity1;
    // trackMap_ elements are atomic, so each entry is copied one by one.
    for (std::size_t i = 0; i < trackMap_.size(); ++i) trackMap_[i] = s.trackMap[i];
    styleFile_ = s.styleFile;

    recorder_ = std::make_unique<CMidiInRecorder>(this);
    const int inputs = static_cast<int>(qk::midi::MidiSystem::Active().InputDevices().size());
    // An input index at or past the number of devices becomes -1, so a device that has gone away
    // is not used.
    recorder_->SetDevice(s.inDevice < inputs ? s.inDevice : -1);

    // MakePorts replaces ports_ and the style output's port list, so it runs under the lock.
    std::lock_guard lock(engineMx_);
    MakePorts(s.outDevices);
}

CVantorelApp::~CVantorelApp() {
    // Saving comes first, while the ports and the recorder still exist, since CurrentSettings
    // reads their devices.
    SaveSettings();
    std::lock_guard lock(engineMx_);
    // The input first: it sends through the ports.
    recorder_->Open(false);
    // The style output drops its port pointers before the ports they point to are destroyed.
    styleOut_.SetPorts({});
    ports_.clear();
    recorder_.reset();
}

CVantorelApp& CVantorelApp::Get() {
    // Ended at the library's unload, after the program's own objects.
    static std::unique_ptr<CVantorelApp> app;
    static std::once_flag once;
    // call_once makes the first caller build the engine even if two threads arrive together.
    std::call_once(once, [] { app = std::make_unique<CVantorelApp>(Options{}); });
    return *app;
}

qk::SettingsStore& CVantorelApp::Store() const {
    // The options' store wins; otherwise the provider installed at this moment is asked each time.
    if (options_.settings) return *options_.settings;
    return qk::CurrentSettingsProvider().Store(qk::kEngineSettingsKey);
}

// --- settings -------------------------------------------------------------------

VantorelSettings CVantorelApp::CurrentSettings() const {
    VantorelSettings s;
    s.outDevices = PortDevices();
    s.inDevice = recorder_->GetDevice();
    s.closeWhenInactive = closeWhenInactive_;
    s.beatVelocity0 = beatVelocity_[0];
    s.beatVelocity1 = beatVelocity_[1];
    s.trackMap = TrackMap();
    s.styleFile = styleFile_;
    return s;
}

bool CVantorelApp::SaveSettings() {
    qk::Settings settings(Store());
    const bool written = CurrentSettings().Write(settings);
    // Flush runs even when Write failed; the result is true only when both succeed.
    return settings.Flush() && written;
}

// --- ports ----------------------------------------------------------------------

void CVantorelApp::MakePorts(const std::vector<int>& devices) {
    const int available = static_cast<int>(qk::midi::MidiSystem::Active().OutputDevices().size());
    ports_.clear();
    for (int device : devices) {
        // At most kMaxPorts ports are made; further devices are dropped.
        if (static_cast<int>(ports_.size()) == kMaxPorts) break;
        // A device that does not exist becomes -1, a port with no device; with 2 devices, the list
        // {0, 5} gives ports on 0 and -1.
        if (device < -1 || device >= available) device = -1;
        ports_.push_back(std::make_unique<CMidiOutPort>(device, this));
    }
    // The style output must see the new ports at once, since the old ones were just destroyed.
    UpdateStyleOutput();
}

void CVantorelApp::UpdateStyleOutput() {
    std::vector<CMidiOutPort*> ports;
    for (auto& p : ports_) ports.push_back(p.get());
    styleOut_.SetPorts(std::move(ports));
    CStylePortOutput::Routing routing;
    for (std::size_t i = 0; i < routing.size(); ++i) routing[i] = trackMap_[i];
    styleOut_.SetRouting(routing);
}

int CVantorelApp::PortCount() const { return static_cast<int>(ports_.size()); }

CMidiOutPort* CVantorelApp::Port(int index) const {
    return index >= 0 && index < static_cast<int>(ports_.size()) ? ports_[static_cast<std::size_t>(index)].get()
                                                                  : nullptr;
}

std::vector<int> CVantorelApp::PortDevices() const {
    std::vector<int> devices;
    for (const auto& p : ports_) devices.push_back(p->GetDevice());
    return devices;
}

CMidiOutPort* CVantorelApp::RoutedPort(int entry) const {
    if (ports_.empty()) return nullptr;
    // An entry outside 0-15 uses port 0.
    const int port = entry >= 0 && entry < 16 ? trackMap_[static_cast<std::size_t>(entry)].load() : 0;
    // A map value that names no port falls back to the first: with one port, an entry mapped to 1
    // goes to port 0.
    return Port(port) ? Port(port) : ports_.front().get();
}

std::vector<std::string> CVantorelApp::OutputDeviceNames() const {
    return qk::midi::MidiSystem::Active().OutputDevices();
}

std::vector<std::string> CVantorelApp::InputDeviceNames() const {
    return qk::midi::MidiSystem::Active().InputDevices();
}

int CVantorelApp::OpenDriver(bool open, bool query) {
    // A query only reports the setting and changes nothing.
    if (query) return closeWhenInactive_ ? 1 : 0;
    if (!closeWhenInactive_) return 0;
    std::lock_guard lock(engineMx_);
    if (!open) {
        // The input closes before the ports, since it sends through them.
        recorder_->Open(false);
        for (auto& p : ports_) p->Open(false);
        return 1;
    }
    for (auto& p : ports_) {
        // A port that opens sends the XG System On message itself; one that was
        // open gets it again.
        const bool wasOpen = p->IsOpen();
        if (p->Open(true) && wasOpen) p->SendRaw(kXgSystemOn, sizeof kXgSystemOn);
    }
    // The input opens last, after the ports it passes notes through.
    recorder_->Open(true);
    return 1;
}

void CVantorelApp::OpenDevices() {
    std::lock_guard lock(engineMx_);
    for (auto& p : ports_) p->Open(true);
    recorder_->Open(true);
}

void CVantorelApp::ApplyDevices(const CDeviceDialogPresenter::Result& devices) {
    {
        std::lock_guard lock(engineMx_);
        // While playing nothing is changed and nothing is saved.
        if (playing_) return;
        // Everything is closed before MakePorts destroys the old ports.
        recorder_->Open(false);
        for (auto& p : ports_) p->Open(false);
        MakePorts(devices.outDevices);
        const int inputs = static_cast<int>(qk::midi::MidiSystem::Active().InputDevices().size());
        recorder_->SetDevice(devices.inDevice >= -1 && devices.inDevice < inputs ? devices.inDevice : -1);
        for (auto& p : ports_) p->Open(true);
        recorder_->Open(true);
        closeWhenInactive_ = devices.closeWhenInactive;
    }
    // Saved outside the lock, after the new devices are in place.
    SaveSettings();
}

void CVantorelApp::MidiDataOut(int track, uint32_t status, uint8_t data1, uint8_t data2) {
    if (track != 1 && track != 2) return;
    // Track 1 uses channel 0 and track 2 channel 1; with track 2 the status 0x90 becomes 0x91.
    const uint32_t channel = static_cast<uint32_t>(track - 1);
    const uint32_t message = ((status & 0xF0) | channel) | static_cast<uint32_t>(data1) << 8 |
                             static_cast<uint32_t>(data2) << 16;
    // A first byte below 0x80 is a data byte, not a status, so nothing is sent.
    if ((status & 0x80) == 0) return;
    std::lock_guard lock(engineMx_);
    if (CMidiOutPort* port = RoutedPort(track - 1)) port->SendNow(message);
}

void CVantorelApp::SendSysMsg(std::span<const uint8_t> bytes) {
    if (bytes.empty()) return;
    std::lock_guard lock(engineMx_);
    // Bytes that split into no messages go to each port unchanged, in one piece.
    const auto messages = SplitSysExMessages(bytes);
    for (auto& p : ports_) {
        if (messages.empty()) {
            p->SendRaw(bytes.data(), bytes.size());
        } else {
            for (auto m : messages) p->SendRaw(m.data(), m.size());
        }
    }
}

void CVantorelApp::SendSysxData(const CSystemMsgData* messages, uint32_t division) {
    if (division != 0) {
        std::lock_guard lock(engineMx_);
        // A run in progress keeps its streams.
        if (!playing_) {
            // The division is capped at 32767; each port is started at it and stopped at once,
            // which resets it.
            const int d = static_cast<int>(std::min<uint32_t>(division, 32767));
            for (auto& p : ports_) {
                if (p->StartStream(d)) p->StopStream();
            }
        }
    }
    if (!messages) return;
    for (int i = 0; i < CSystemMsgData::kMessageCount; ++i) {
        const CSystemMsgData::Message& m = messages->GetMessage(i);
        // Only messages flagged auto-send and holding data are sent; each goes to every port
        // through SendSysMsg, which takes the lock itself.
        if (m.autoSend == 1 && !m.data.empty()) SendSysMsg(m.data);
    }
}

// --- style library ---------------------------------------------------------------

bool CVantorelApp::LoadStyle(const std::vector<uint8_t>* bytes, const std::string& path, bool remember) {
    std::string message;
    bool ok;
    {
        std::lock_guard lock(engineMx_);
        // While playing the styles in force stay, and no notice is shown.
        if (playing_) return false;
        ok = bytes ? players_.LoadBytes(*bytes, message) : players_.Load(path, message);
        // The path is remembered only when the load succeeded.
        if (ok && remember) styleFile_ = path;
    }
    if (!ok) {
        // An empty message means there is nothing to tell the user.
        if (!message.empty()) notifier_->ShowMessage(message);
        return false;
    }
    if (remember) SaveSettings();
    // OpenDevices takes engineMx_ itself, so it is called after the lock scope ends.
    OpenDevices();
    return true;
}

bool CVantorelApp::LoadStyleFile(const std::string& path, bool remember) {
    if (path.empty()) return false;
    return LoadStyle(nullptr, path, remember);
}

bool CVantorelApp::LoadStyleData(std::FILE* file) {
    // With no file, the style file of the settings is loaded again and not remembered anew.
    if (!file) return LoadStyleFile(styleFile_, false);
    // The whole file from its start, however far it has been read.
    std::vector<uint8_t> bytes;
    // The file is read from its start, whatever has been read from it before.
    if (std::fseek(file, 0, SEEK_SET) != 0) return false;
    uint8_t chunk[65536];
    for (;;) {
        const size_t n = std::fread(chunk, 1, sizeof chunk, file);
        bytes.insert(bytes.end(), chunk, chunk + n);
        // A short read ends the file; the size cap is checked only after a full chunk, so a file
        // is refused once it passes kMaxStyleFileBytes.
        if (n < sizeof chunk) break;
        if (bytes.size() > kMaxStyleFileBytes) {
            notifier_->ShowMessage("Error Style data file");
            return false;
        }
    }
    // A read error ends the load without a notice.
    if (std::ferror(file)) return false;
    return LoadStyle(&bytes, {}, false);
}

// --- sequencer values -------------------------------------------------------------

void CVantorelApp::SetBeatVelocities(int first, int other) {
    // Velocities are kept within the MIDI range 0-127 before they are saved.
    beatVelocity_[0] = std::clamp(first, 0, 127);
    beatVelocity_[1] = std::clamp(other, 0, 127);
    SaveSettings();
}

bool CVantorelApp::IsTrackMuted(int track) const {
    // Tracks 1-16 map to melodyMute_ 0-15; any other track counts as not muted.
    return track >= 1 && track <= 16 && melodyMute_[static_cast<std::size_t>(track - 1)].load();
}

void CVantorelApp::SetTrackMute(int track, bool mute) {
    if (track >= 1 && track <= 16) melodyMute_[static_cast<std::size_t>(track - 1)] = mute;
}

std::array<int, 16> CVantorelApp::TrackMap() const {
    std::array<int, 16> map{};
    for (std::size_t i = 0; i < map.size(); ++i) map[i] = trackMap_[i];
    return map;
}

void CVantorelApp::SetTrackMap(const std::array<int, 16>& map) {
    {
        std::lock_guard lock(engineMx_);
        // Each entry is kept within 0 to kMaxPorts - 1; RoutedPort still falls back to the first
        // port when fewer ports exist.
        for (std::size_t i = 0; i < map.size(); ++i) trackMap_[i] = std::clamp(map[i], 0, kMaxPorts - 1);
        UpdateStyleOutput();
    }
    SaveSettings();
}

// --- levels -------------------------------------------------------------------------

int CVantorelApp::TakeChannelLevel(int channel) {
    if (channel < 0 || channel >= 16) return 0;
    // exchange reads and clears in one step, so a level raised between a read and a clear is never
    // lost.
    return levels_[static_cast<std::size_t>(channel)].exchange(0);
}

void CVantorelApp::ClearChannelLevels() {
    for (auto& l : levels_) l = 0;
}

void CVantorelApp::RaiseChannelLevel(int channel, int velocity) {
    if (channel < 0 || channel >= 16) return;
    auto& level = levels_[static_cast<std::size_t>(channel)];
    int current = level.load();
    // On failure compare_exchange_weak reloads current, and the loop ends once current is at least
    // velocity; with a level of 80 and notes of 100 and 90, the level ends at 100.
    while (velocity > current && !level.compare_exchange_weak(current, velocity)) {
    }
}

// --- port host ------------------------------------------------------------------------

void CVantorelApp::BufferPump(CMidiOutPort&) {}

void CVantorelApp::OutputStarted() {
    // The output start is passed on to the recorder while there is one.
    if (recorder_) recorder_->OutputStarted();
}

void CVantorelApp::ShowMessage(const char* text) {
    // A null text shows nothing.
    if (text) notifier_->ShowMessage(text);
}
