// A MIDI keyboard for the program tests, preloaded into the running program
// (LD_PRELOAD, see KeyboardEnvironment in history_program_test.cpp). When
// QK_SCRIPTED_KEYS is set it puts a MIDI system in force whose outputs are the
// machine's and whose one input, "Scripted keys", plays the listed messages:
// "<millis> <status> <data1> <data2>" (bytes in hex), separated by ';', each
// passed on `millis` after the input was started (a take began), on the
// input's own thread, as a keyboard's messages arrive.
//
// The system object is made when the library is loaded and lives until the
// process ends (never destroyed: the engine may use it at its exit).
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <mutex>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "platform/midi/midisystem.h"

namespace {

using Clock = std::chrono::steady_clock;

struct ScriptedMessage {
    uint32_t millis = 0;
    uint32_t message = 0;
};

std::vector<ScriptedMessage> ParseScript(const std::string& text) {
    std::vector<ScriptedMessage> script;
    std::stringstream all(text);
    std::string item;
    while (std::getline(all, item, ';')) {
        std::stringstream in(item);
        unsigned long millis = 0;
        unsigned int status = 0, data1 = 0, data2 = 0;
        if (!(in >> std::dec >> millis >> std::hex >> status >> data1 >> data2)) {
            std::fprintf(stderr, "scripted keys: unreadable entry '%s'\n", item.c_str());
            continue;
        }
        script.push_back({static_cast<uint32_t>(millis), (status & 0xFF) | (data1 & 0x7F) << 8 | (data2 & 0x7F) << 16});
    }
    return script;
}

// Plays the script from each Start until Stop. The callback is never called
// under the port's lock: the receiver may hold its own lock while it stops the
// port, and a message already on its way is dropped by the receiver then.
class ScriptedPort : public qk::midi::InputPort {
public:
    ScriptedPort(std::vector<ScriptedMessage> script, qk::midi::InputCallback callback)
        : script_(std::move(script)), callback_(std::move(callback)), thread_([this] { Run(); }) {}
    ~ScriptedPort() override {
        {
            std::lock_guard lock(mx_);
            quit_ = true;
        }
        cv_.notify_all();
        thread_.join();
    }
    std::string Name() const override { return "Scripted keys"; }
    bool Start() override {
        {
            std::lock_guard lock(mx_);
            started_ = true;
            ++run_;
            start_ = Clock::now();
        }
        std::fprintf(stderr, "scripted keys: started\n");
        cv_.notify_all();
        return true;
    }
    void Stop() override {
        {
            std::lock_guard lock(mx_);
            started_ = false;
        }
        cv_.notify_all();
    }
    void Reset() override {}

private:
    // Each start plays the script once, until the port stops or starts again.
    void Run() {
        std::unique_lock lock(mx_);
        uint64_t played = 0;
        for (;;) {
            cv_.wait(lock, [&] { return quit_ || (started_ && run_ != played); });
            if (quit_) return;
            played = run_;
            const Clock::time_point start = start_;
            for (const ScriptedMessage& m : script_) {
                const auto due = start + std::chrono::milliseconds(m.millis);
                const auto over = [&] { return quit_ || !started_ || run_ != played; };
                if (cv_.wait_until(lock, due, over)) break;
                lock.unlock();
                std::fprintf(stderr, "scripted keys: %06x at %u ms\n", m.message, m.millis);
                callback_(m.message, m.millis);
                lock.lock();
            }
        }
    }

    const std::vector<ScriptedMessage> script_;
    const qk::midi::InputCallback callback_;
    std::mutex mx_;
    std::condition_variable cv_;
    bool quit_ = false;
    bool started_ = false;
    uint64_t run_ = 0;
    Clock::time_point start_;
    std::thread thread_;
};

class ScriptedSystem : public qk::midi::MidiSystem {
public:
    explicit ScriptedSystem(std::vector<ScriptedMessage> script) : script_(std::move(script)) {}
    std::vector<std::string> OutputDevices() override { return qk::midi::HostMidiSystem().OutputDevices(); }
    std::vector<std::string> InputDevices() override { return {"Scripted keys"}; }
    std::unique_ptr<qk::midi::OutputStream> OpenOutput(int device, qk::midi::BufferDone done,
                                                       std::string* error) override {
        return qk::midi::HostMidiSystem().OpenOutput(device, std::move(done), error);
    }
    std::unique_ptr<qk::midi::InputPort> OpenInput(int device, qk::midi::InputCallback callback,
                                                   std::string* error) override {
        if (device != 0) {
            if (error) *error = "no such input: " + std::to_string(device);
            return nullptr;
        }
        std::fprintf(stderr, "scripted keys: opened\n");
        return std::make_unique<ScriptedPort>(script_, std::move(callback));
    }

private:
    const std::vector<ScriptedMessage> script_;
};

__attribute__((constructor)) void InstallScriptedKeys() {
    const char* script = std::getenv("QK_SCRIPTED_KEYS");
    if (script == nullptr) return;
    std::vector<ScriptedMessage> messages = ParseScript(script);
    std::fprintf(stderr, "scripted keys: %zu messages\n", messages.size());
    // Lives until the process ends (see the top of the file).
    qk::midi::MidiSystem::SetActive(new ScriptedSystem(std::move(messages)));
}

}  // namespace
