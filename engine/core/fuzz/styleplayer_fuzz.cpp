// Feeds arbitrary bytes to the style players as a style file and plays every
// style it accepts: each section through a few chords and a bar line, then
// every section image as a preview. Notes must all end.
#include "engine/core/styleplayer.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

namespace {

// Counts the notes that are still sounding. A note-on with a velocity above 0 adds one, and a
// note-off or a note-on with velocity 0 takes one away. The run aborts as soon as any data byte is
// above 127.
class CheckingOutput : public IStyleOutput {
public:
    void Send(uint8_t status, uint8_t data1, uint8_t data2) override {
        if (data1 > 127 || data2 > 127) std::abort();
        const int kind = status & 0xF0;
        if (kind == 0x90 && data2 > 0) ++held;
        else if (kind == 0x80 || kind == 0x90) --held;
    }
    void SendSysEx(const uint8_t* bytes, size_t length) override {
        volatile uint8_t sink = length ? bytes[length - 1] : 0;
        (void)sink;
    }
    void SetLead(int) override {}
    long held = 0;
};

// Starts from the default accompaniment state and sets only the root, type, section and style
// bytes. Each value is cut to a byte.
AccompState State(int root, int type, int section, int style) {
    AccompState s = AccompState::Defaults();
    s[AccompState::kRoot] = static_cast<uint8_t>(root);
    s[AccompState::kType] = static_cast<uint8_t>(type);
    s[AccompState::kSection] = static_cast<uint8_t>(section);
    s[AccompState::kStyle] = static_cast<uint8_t>(style);
    return s;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
    CheckingOutput out;
    CStylePlayers players(&out);
    qk::Message message;
    if (!players.LoadBytes(std::span<const uint8_t>(data, size), message)) return 0;
    const int styles = players.StyleCount();
    for (int style = 1; style <= styles; ++style) {
        players.PrepareStyle(style);
        // Each of the ten sections is played through three states with steps of 100, 2000 and 50
        // between them: root = section with type 0, then root 7 with type 21 + section, then root
        // 11 with type 14.
        for (int section = 0; section < 10; ++section) {
            players.Apply(State(section, 0, section, style));
            players.Step(100);
            players.Apply(State(7, 21 + section, section, style));
            players.Step(2000);
            players.Apply(State(11, 14, section, style));
            players.Step(50);
        }
        // Ends the notes of each style before the next style is prepared.
        players.StopNotes();
    }
    const auto library = players.Data();
    for (int style = 1; style <= styles; ++style) {
        const StyleResRecord* rec = library->Style(style);
        for (int entry = 0; entry < rec->SectionCount(); ++entry) {
            // Installs every section image as a preview, in slot `entry % 21`; entry 23, for
            // example, goes to slot 2. Steps only when the image is accepted.
            if (players.InstallSection(rec->sections[static_cast<std::size_t>(entry)].data, entry % 21))
                players.Step(1000);
        }
    }
    players.StopNotes();
    // After the final StopNotes, every note-on must have been matched by a note-off. A count above
    // or below zero aborts the run.
    if (out.held != 0) std::abort();
    return 0;
}
