/*
 * Builds the engine's application object from the stored settings, keeps it in step with them, and
 * passes the library's device, system-message, style and save requests to the play engine. The
 * constructor reads the settings and checks the stored devices against the machine's devices. It
 * then hands the result to the engine. The setters save at once through SaveSettings, which
 * records what it wrote in lastSaved_, so Stop writes only when something differs. Work that walks
 * the ports or touches the style players runs inside engine_.Locked, device opening and closing is
 * also serialised by devicesMx_, and user messages are posted outside the engine lock.
 */
#include "engine/core/vantorelapp.h"

#include "platform/midi/midisystem.h"
#include "platform/settings.h"
#include "engine/core/sysexfile.h"
#include "model/sysmsg.h"

#include <algorithm>
#include <filesystem>

#include <dlfcn.h>

namespace {

// No style file comes near this; a larger one is refused before it fills memory.
constexpr std::size_t kMaxStyleFileBytes = std::size_t{512} << 20;

// The folder of the file that holds this code (the library, in the
// application folder), with a trailing '/'.
std::string LibraryDirectory() {
    // dladdr on the address of this very function names the file it was loaded from, not the
    // executable.
    Dl_info info{};
    if (dladdr(reinterpret_cast<void*>(&LibraryDirectory), &info) && info.dli_fname) {
        std::error_code ec;
        // canonical resolves links so the folder is the real one; on failure the name as dladdr
        // gave it is used.
        std::filesystem::path file = std::filesystem::canonical(info.dli_fname, ec);
        if (ec) file = info.dli_fname;
        std::string dir = file.parent_path().string();
        if (dir.empty() || dir.back() != '/') dir += '/';
        return dir;
    }
    // When dladdr finds nothing, the current working directory stands in.
    return "./";
}

std::string WithSlash(std::string dir) {
    // An empty folder option means the folder is found from the library's own path.
    if (dir.empty()) return LibraryDirectory();
    if (dir.back() != '/') dir += '/';
    return dir;
}

// Messages without a user interface: one line each on the standard error stream.
class StderrNotifier final : public IEngineNotifier {
public:
    void PostMessage(const qk::Message& message) override {
        std::fprintf(stderr, "Vantorel: %s\n", message.English().c_str());
    }
    void PostSongEnded(CPlayData*) override {}
};

IEngineNotifier& StderrEngineNotifier() {
    // Constructed on first use and kept until the program ends, so the pointer held in notifier_
    // stays valid.
    static StderrNotifier notifier;
    return notifier;
}

}  // namespace

// Members initialise in declaration order: options_, moduleDir_ and notifier_ come before engine_,
// so the engine receives a notifier that is already chosen.
CVantorelApp::CVantorelApp(Options options)
    : options_(std::move(options)),
      moduleDir_(WithSlash(options_.moduleDirectory)),
      notifier_(options_.notifier ? options_.notifier : &StderrEngineNotifier()),
      engine_(notifier_) {
    const VantorelSettings s = VantorelSettings::Read(qk::Settings(Store()), moduleDir_);
    closeWhenInactive_ = s.closeWhenInactive;
    styleFile_ = s.styleFile;
    engine_.SetMetronomeVelocities(s.beatVelocity0, s.beatVelocity1);
    for (int entry = 0; entry < VantorelSettings::kRoutingEntries; ++entry)
        engine_.SetTrackMap(entry, s.trackMap[static_cast<std::size_t>(entry)]);
    // Stored devices the machine lacks become -1 here; with two output devices the stored list {0,
    // 3} gives ports {0, -1}.
    engine_.SetOutputDevices(AvailableDevices(s.outDevices));
    Recorder().SetDevice(AvailableInput(s.inDevice));
    // lastSaved_ keeps what was read, not what was applied, so a device replaced by -1 above makes
    // CurrentSettings differ and Stop writes the fallback.
    lastSaved_ = s;
}

CVantorelApp::~CVantorelApp() = default;

bool CVantorelApp::Stop() {
    // Nothing is written when nothing changed since the last save, and the result is then true.
    if (CurrentSettings() == lastSaved_) return true;
    return SaveSettings();
}

qk::SettingsStore& CVantorelApp::Store() const {
    if (options_.settings) return *options_.settings;
    // Looked up anew on each call, so a provider installed later is the one used.
    return qk::CurrentSettingsProvider().Store(qk::kEngineSettingsKey);
}

// --- settings -------------------------------------------------------------------

VantorelSettings CVantorelApp::CurrentSettings() {
    VantorelSettings s;
    s.outDevices = PortDevices();
    s.inDevice = Recorder().GetDevice();
    s.closeWhenInactive = closeWhenInactive_;
    s.beatVelocity0 = engine_.GetMetronomeVelocity(0);
    s.beatVelocity1 = engine_.GetMetronomeVelocity(1);
    s.trackMap = TrackMap();
    s.styleFile = styleFile_;
    return s;
}

bool CVantorelApp::SaveSettings() {
    qk::Settings settings(Store());
    // lastSaved_ is updated before writing, so a failed write still counts as saved when Stop
    // compares.
    lastSaved_ = CurrentSettings();
    const bool written = lastSaved_.Write(settings);
    // Flush is evaluated first, so it runs even when a value was refused; the result is true only
    // when both succeeded.
    return settings.Flush() && written;
}

// --- devices ---------------------------------------------------------------------

std::vector<int> CVantorelApp::AvailableDevices(const std::vector<int>& devices) {
    const int available = static_cast<int>(qk::midi::MidiSystem::Active().OutputDevices().size());
    std::vector<int> out;
    for (int device : devices) {
        // At most kMaxPorts ports are kept; later entries are dropped.
        if (static_cast<int>(out.size()) == kMaxPorts) break;
        // -1 passes through unchanged; an empty list gives no ports.
        out.push_back(device >= -1 && device < available ? device : -1);
    }
    return out;
}

int CVantorelApp::AvailableInput(int device) {
    const int available = static_cast<int>(qk::midi::MidiSystem::Active().InputDevices().size());
    // Any negative or too-high number becomes -1, meaning no input.
    return device >= 0 && device < available ? device : -1;
}

std::vector<std::string> CVantorelApp::OutputDeviceNames() const {
    return qk::midi::MidiSystem::Active().OutputDevices();
}

std::vector<std::string> CVantorelApp::InputDeviceNames() const {
    return qk::midi::MidiSystem::Active().InputDevices();
}

int CVantorelApp::OpenDriver(bool open, bool query) {
    // A query reports the flag as 1 or 0 and changes nothing.
    if (query) return closeWhenInactive_ ? 1 : 0;
    // With the flag off the devices are not opened or closed here, and the call returns 0.
    if (!closeWhenInactive_) return 0;
    std::lock_guard lock(devicesMx_);
    if (!open) {
        // Streams cannot be closed under a run: a run still in progress ends.
        // Its take, if any, goes into the song on the user-interface thread:
        // at once when this is that thread, else at its next call.
        engine_.Locked([&] {
            if (CPlayData* playing = engine_.GetPlaying()) engine_.Play(playing, false, 1);
        });
        engine_.OpenDevices(false);
        return 1;
    }
    engine_.Locked([&] {
        for (int i = 0; i < engine_.GetPortCount(); ++i) {
            CMidiOutPort* port = engine_.GetPort(i);
            // A port that opens sends the XG System On message itself, with its
            // time division; one that was open gets the message again.
            const bool wasOpen = port->IsOpen();
            if (port->Open(true) && wasOpen) port->SendRaw(kXgSystemOn, sizeof kXgSystemOn);
        }
    });
    // The input is opened after the ports, outside the engine lock but still under devicesMx_.
    Recorder().Open(true);
    return 1;
}

void CVantorelApp::OpenDevices() {
    std::lock_guard lock(devicesMx_);
    engine_.OpenDevices(true);
}

bool CVantorelApp::ApplyDevices(const CDeviceDialogPresenter::Result& devices) {
    {
        std::lock_guard lock(devicesMx_);
        // Each early return leaves the flag unchanged and saves nothing.
        if (engine_.IsPlaying()) return false;
        engine_.OpenDevices(false);
        if (!engine_.SetOutputDevices(AvailableDevices(devices.outDevices))) return false;
        Recorder().SetDevice(AvailableInput(devices.inDevice));
        engine_.OpenDevices(true);
        closeWhenInactive_ = devices.closeWhenInactive;
    }
    // The settings are written after devicesMx_ is released.
    SaveSettings();
    return true;
}

void CVantorelApp::MidiDataOut(int track, uint32_t status, uint8_t data1, uint8_t data2) {
    // Only tracks 1 and 2 pass, and the channel in status is replaced by track - 1.
    if (track != 1 && track != 2) return;
    // Data bytes (high bit clear) and system messages (0xF0 to 0xFF) are dropped.
    if ((status & 0x80) == 0 || (status & 0xF0) == 0xF0) return;
    // Status goes in the low byte, data1 next, data2 above it: track 2, status 0x93, data1 60,
    // data2 100 gives 0x91 | 0x3C00 | 0x640000 = 0x643C91.
    const uint32_t message = ((status & 0xF0) | static_cast<uint32_t>(track - 1)) |
                             static_cast<uint32_t>(data1) << 8 | static_cast<uint32_t>(data2) << 16;
    engine_.Locked([&] {
        if (CMidiOutPort* port = engine_.GetRoutedPort(track - 1)) port->SendNow(message);
    });
}

void CVantorelApp::SendSysMsg(std::span<const uint8_t> bytes) {
    if (bytes.empty()) return;
    // Split once, outside the lock, and the same pieces serve every port.
    const auto messages = SplitSysExMessages(bytes);
    engine_.Locked([&] {
        for (int i = 0; i < engine_.GetPortCount(); ++i) {
            CMidiOutPort* port = engine_.GetPort(i);
            // When the split yields no message, the bytes go out as one raw block.
            if (messages.empty()) {
                port->SendRaw(bytes.data(), bytes.size());
            } else {
                for (auto m : messages) port->SendRaw(m.data(), m.size());
            }
        }
    });
}

void CVantorelApp::SendSysxData(const CSystemMsgData* messages, uint32_t division) {
    if (division != 0) {
        engine_.Locked([&] {
            // A run in progress keeps its streams.
            if (engine_.IsPlaying()) return;
            // Clamped to 32767, the largest 16-bit signed value, so 40000 becomes 32767.
            const int d = static_cast<int>(std::min<uint32_t>(division, 32767));
            for (int i = 0; i < engine_.GetPortCount(); ++i) {
                CMidiOutPort* port = engine_.GetPort(i);
                // A stream is started with the division and stopped at once; a port whose stream
                // does not start is left alone.
                if (port->StartStream(d)) port->StopStream();
            }
        });
    }
    // A null table still gets the division step above.
    if (!messages) return;
    for (int i = 0; i < CSystemMsgData::kMessageCount; ++i) {
        const CSystemMsgData::Message& m = messages->GetMessage(i);
        // Only messages marked autoSend == 1 that carry data go out, each under its own lock
        // through SendSysMsg.
        if (m.autoSend == 1 && !m.data.empty()) SendSysMsg(m.data);
    }
}

// --- style library ---------------------------------------------------------------

bool CVantorelApp::LoadStyle(const std::vector<uint8_t>* bytes, const std::string& path, bool remember) {
    qk::Message message;
    // Locked returns the lambda's result.
    const bool ok = engine_.Locked([&] {
        // Refused while playing with message left empty, so nothing is posted below.
        if (engine_.IsPlaying()) return false;
        CStylePlayers& players = engine_.GetStylePlayers();
        const bool loaded = bytes ? players.LoadBytes(*bytes, message) : players.Load(path, message);
        // styleFile_ changes only on a successful load, so a failed one keeps the old path.
        if (loaded && remember) styleFile_ = path;
        return loaded;
    });
    if (!ok) {
        // Posted after the lock is released; an empty message, as from the playing refusal, posts
        // nothing.
        if (message) notifier_->PostMessage(message);
        return false;
    }
    if (remember) SaveSettings();
    // The devices are opened again outside the engine lock, under devicesMx_.
    OpenDevices();
    return true;
}

bool CVantorelApp::LoadStyleFile(const std::string& path, bool remember) {
    // An early refusal; LoadStyle checks playback again under the lock.
    if (path.empty() || engine_.IsPlaying()) return false;
    return LoadStyle(nullptr, path, remember);
}

bool CVantorelApp::LoadStyleData(std::FILE* file) {
    if (engine_.IsPlaying()) return false;
    // A null file loads the stored style file without storing it again.
    if (!file) return LoadStyleFile(styleFile_, false);
    // The whole file from its start, however far it has been read.
    if (std::fseek(file, 0, SEEK_SET) != 0) return false;
    std::vector<uint8_t> bytes;
    // A 64 KiB read buffer on the stack.
    uint8_t chunk[65536];
    for (;;) {
        const size_t n = std::fread(chunk, 1, sizeof chunk, file);
        bytes.insert(bytes.end(), chunk, chunk + n);
        // A short read ends the loop at end of file or on error, and ferror below tells the two
        // apart.
        if (n < sizeof chunk) break;
        // Checked after each full chunk, so reading stops with the style-file error once more than
        // 512 MiB has been read.
        if (bytes.size() > kMaxStyleFileBytes) {
            notifier_->PostMessage(qk::Message(engine_msg::kErrorStyleFile));
            return false;
        }
    }
    if (std::ferror(file)) return false;
    // With an empty path and remember false, styleFile_ stays as it was.
    return LoadStyle(&bytes, {}, false);
}

// --- sequencer settings ------------------------------------------------------------

std::array<int, 16> CVantorelApp::TrackMap() const {
    std::array<int, 16> map{};
    for (int entry = 0; entry < 16; ++entry) map[static_cast<std::size_t>(entry)] = engine_.GetTrackMap(entry);
    return map;
}

void CVantorelApp::SetTrackMap(const std::array<int, 16>& map) {
    for (int entry = 0; entry < 16; ++entry)
        engine_.SetTrackMap(entry, std::clamp(map[static_cast<std::size_t>(entry)], 0, kMaxPorts - 1));
    SaveSettings();
}

void CVantorelApp::SetBeatVelocities(int first, int other) {
    engine_.SetMetronomeVelocities(first, other);
    SaveSettings();
}

// --- playback ------------------------------------------------------------------------

bool CVantorelApp::SaveAsMidi(CPlayData* play, const char* path) {
    // A null play, a null or empty path, or playback under way is refused without a message.
    if (!play || !path || !*path || engine_.IsPlaying()) return false;
    std::string error;
    if (engine_.SaveAsMidi(play, std::filesystem::path(path), &error)) return true;
    // Refused because playback started meanwhile: nothing to report.
    if (!engine_.IsPlaying()) notifier_->PostMessage(qk::Message(engine_msg::kCantWriteFile, {std::string(path)}));
    return false;
}
