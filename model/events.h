// Channel events of a track (program and bank changes, controllers, pitch bend,
// pressure) and the song's tempo map.
#pragma once

#include <cstdint>

#include "model/midiobject.h"

class Archive;

// One MIDI channel event at an absolute tick.
class CEventData : public CMidiObject {
public:
    // Kinds in the high four bits of the status byte.
    static constexpr uint8_t kKeyPressure = 0xA0;
    static constexpr uint8_t kController = 0xB0;
    static constexpr uint8_t kProgramChange = 0xC0;
    static constexpr uint8_t kChannelPressure = 0xD0;
    static constexpr uint8_t kPitchBend = 0xE0;

    CEventData() = default;
    CEventData(uint8_t statusByte, uint8_t d1, uint8_t d2) : status(statusByte), data1(d1), data2(d2) {}

    uint8_t Kind() const { return status & 0xF0; }
    bool IsController(int number) const { return Kind() == kController && data1 == number; }

    // Status byte: kind in the high four bits, channel in the low four (0 for
    // events made by editing; the track's channel decides the output channel).
    uint8_t status = 0;
    uint8_t data1 = 0;
    uint8_t data2 = 0;
};

// Patch number: ((bank MSB x 256) + bank LSB) x 256 + program.
inline constexpr uint32_t kNoProgram = 255;
inline constexpr uint32_t MakePatch(uint32_t program, uint32_t bankLsb, uint32_t bankMsb) {
    return ((bankMsb & 0xFF) * 256 + (bankLsb & 0xFF)) * 256 + (program & 0xFF);
}
inline constexpr int PatchProgram(uint32_t patch) { return static_cast<int>(patch & 0xFF); }
inline constexpr int PatchBankLsb(uint32_t patch) { return static_cast<int>((patch >> 8) & 0xFF); }
inline constexpr int PatchBankMsb(uint32_t patch) { return static_cast<int>((patch >> 16) & 0xFF); }

// Pitch bend -8192..8191 in the two data bytes (LSB, MSB) and back.
void EncodePitchBend(int value, uint8_t& data1, uint8_t& data2);
int DecodePitchBend(uint8_t data1, uint8_t data2);

// The events of one track in ascending tick order.
//
// Each kind has a query for the value in force at a tick and a "next" step.
// The query resets the cursor, walks over the events at or before the tick and
// leaves the cursor on the first event after it; each "next" call then returns
// the next event of its kind behind the cursor (its value, and its tick through
// the out parameter; 0 and tick -1 when there is none) and leaves the cursor
// behind it. One query followed by repeated "next" calls sees every event of
// the kind after the tick once, in order.
//
// Values handed to the setters are clamped to their MIDI range (data bytes
// 0-127, pitch bend -8192..8191); a negative tick counts as 0.
class CEventList : public CMidiTypedList<CEventData> {
public:
    // Patch in force at the tick (bank 0/0 and program 255 when none). A bank
    // group is controller 0 (MSB), controller 0x20 (LSB) and a program change.
    uint32_t GetPatchAt(int32_t tick);
    void SetPatchAt(int32_t tick, int program, int bankLsb, int bankMsb);

    int GetPitchBendAt(int32_t tick);
    int GetNextPitchBend(int32_t& tick);
    int GetChannelPressureAt(int32_t tick);
    int GetNextChannelPressure(int32_t& tick);
    int GetControllerAt(int controller, int32_t tick);
    int GetNextController(int controller, int32_t& tick);

    // With insert set the new event goes in by tick, before events of equal
    // tick. With insert clear it replaces the last event of its kind (for
    // controllers: of that controller) at or before the tick, taking that
    // event's tick and place; with none it goes to tick 0.
    void SetPitchBend(int32_t tick, int value, bool insert);
    void SetChannelPressure(int32_t tick, int value, bool insert);
    void SetController(int controller, int32_t tick, int value, bool insert);

    // Delete every event of the kind with a tick in from..to, both included.
    void RemovePitchBends(int32_t from, int32_t to);
    void RemoveChannelPressures(int32_t from, int32_t to);
    void RemoveControllers(int controller, int32_t from, int32_t to);

    // Span edits: InsertSpan moves every event at or after start by
    // end - start; DeleteSpan frees the events in start..end-1 and moves the
    // later ones back by end - start. Nothing happens for end <= start.
    void InsertSpan(int32_t start, int32_t end);
    void DeleteSpan(int32_t start, int32_t end);

    // Loads or stores the events: u32 count, then per event u8 status, u8
    // data1, u8 data2, u32 tick. Loading adds the stored events behind the
    // events of equal tick, all or none (FormatError leaves the list as it was).
    void Serialize(Archive& ar);

private:
    struct PatchScan;
    uint32_t ScanPatch(int32_t tick, PatchScan& scan);

    template <class Match>
    CEventData* InForce(int32_t tick, Match match);
    template <class Match>
    CEventData* Next(int32_t& tick, Match match);
    template <class Match>
    void Set(int32_t tick, bool insert, Match match, uint8_t status, uint8_t d1, uint8_t d2);
    template <class Match>
    void Remove(int32_t from, int32_t to, Match match);
    // Inserts behind the events whose tick is not greater than the new one's.
    Position InsertAfterEqual(std::unique_ptr<CEventData> event);
};

// One tempo change in beats per minute.
class CTempoData : public CMidiObject {
public:
    static constexpr int kDefaultTempo = 120;

    explicit CTempoData(int32_t tick = 0, int tempo = kDefaultTempo) : CMidiObject(tick) { SetTempo(tempo); }

    int GetTempo() const { return tempo_; }
    // Clamped to 1..65535: a tempo of 0 is never stored.
    void SetTempo(int tempo);

private:
    uint16_t tempo_ = kDefaultTempo;
};

// The song's tempo map in ascending tick order; a new list holds 120 at tick 0.
class CTempoList : public CMidiTypedList<CTempoData> {
public:
    CTempoList();

    // When items stand at the tick, the last of them gets the tempo; otherwise a
    // new item goes in before the first item with a greater tick (or at the
    // end). The flag is not used. The tempo is clamped to 1..65535.
    void SetTempo(int32_t tick, int tempo, int flag = 0);

    // Deletes every item with a tick in from..to, both included.
    void RemoveRange(int32_t from, int32_t to);

    // Tempo of the last item at or before the tick; 120 when there is none.
    int GetTempoAt(int32_t tick) const;

    // Loads or stores the tempo map: u32 count, then per item u32 tick, u16
    // beats per minute. Loading adds the stored items behind the items of
    // equal tick, all or none. When a stored item stands at tick 0, the items
    // that the list held at tick 0 (the new song's 120) give way to it: it
    // followed them, so the tempo in force is the same, and saving and loading
    // again does not add items. A stored tempo of 0 is read as 1.
    void Serialize(Archive& ar);
};
