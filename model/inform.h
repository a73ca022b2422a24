// Measure marks (repeat and jump marks) of the song.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "model/midiobject.h"

class Archive;

// One measure mark. The tick slot holds the measure number of the mark (the
// play engine compares it with its current measure). The player acts on kinds
// 3, 4, 5 and 15; the model carries every kind and its data unchanged.
class CInformation : public CMidiObject {
public:
    // The stored form counts the data bytes in 16 bits.
    static constexpr std::size_t kMaxDataLength = 0xFFFF;

    CInformation() = default;
    explicit CInformation(int32_t measure, uint8_t kind_ = 0) : CMidiObject(measure), kind(kind_) {}

    int32_t GetMeasure() const { return GetTick(); }

    const std::vector<uint8_t>& GetData() const { return data_; }
    std::size_t GetLength() const { return data_.size(); }
    // Sets the kind and a copy of the data; data longer than kMaxDataLength is
    // refused (false, nothing changed).
    bool SetData(uint8_t kind, const uint8_t* data, std::size_t length);
    bool SetData(uint8_t kind, const std::vector<uint8_t>& data) { return SetData(kind, data.data(), data.size()); }

    uint8_t kind = 0;

private:
    std::vector<uint8_t> data_;
    [[maybe_unused]] int32_t reserved_ = 0;
};

// The marks, in the order in which their editors add them (they keep them in
// measure order); the list owns them.
class CInformList : public CMidiTypedList<CInformation> {
public:
    CInformList() = default;

    // Appends a mark behind every other.
    Position Append(std::unique_ptr<CInformation> mark) { return AddTail(std::move(mark)); }
    // Inserts a mark before a position (End(): appends).
    Position InsertAt(Position pos, std::unique_ptr<CInformation> mark) { return InsertBefore(pos, std::move(mark)); }

    // Mark kinds that the measure-mark dialogs set.
    static constexpr uint8_t kRepeatStart = 3;
    static constexpr uint8_t kRepeatEnd = 4;
    static constexpr uint8_t kEnding = 15;
    // Codes of SetRepeatMark besides a kind.
    static constexpr int kResetRepeat = 1;

    // The ending mark (kind 15) of a measure holds the 4-byte value `bits`
    // (bit n: the n+1-th time through); bits 0 deletes it. A new mark goes in
    // behind the marks of its measure and before those of later measures.
    void SetEndingMark(int32_t measure, uint32_t bits);
    // The repeat mark of a measure. Only repeat marks (kinds 3 and 4 in the
    // low four bits) are touched; the other marks of the measure stay.
    //   code 1 (kResetRepeat): deletes the first repeat mark of kind
    //     `resetKind` at the measure (any repeat mark when it is 0);
    //   code above 15: XORed into the kind of the first repeat mark there;
    //   else (a kind, 3 start or 4 end): nothing when the measure has a mark of
    //     that kind, else a new mark of that kind without data is inserted in
    //     measure order.
    void SetRepeatMark(int32_t measure, int code, int resetKind = 0);
    // Bar-line styles (SetBarStyle): 1 a plain bar (no mark), 2 a final bar,
    // 3 repeat start, 4 repeat end, 5 repeat both; a style of 16 or more is a
    // flag toggled in the mark's kind.
    static constexpr int kPlainBar = 1;
    static constexpr int kBarFlag = 16;
    // Whether a kind is that of a bar-line mark: kinds 1-5 in the low four
    // bits (style flags above them kept), or style flags alone.
    static bool IsBarLineKind(uint8_t kind);
    // Sets the bar line of a measure. Only the measure's bar-line mark is
    // touched; ending brackets, jumps and every other mark stay as they are.
    //   style 1: deletes the bar-line mark;
    //   2-5: sets the low four bits of the bar-line mark's kind (its flags
    //     stay), or inserts a mark of that kind in measure order;
    //   16-255: XORed into the bar-line mark's kind (a mark left with no bits
    //     goes), or a new mark of that kind.
    // Any other style is refused. True when the list changed.
    bool SetBarStyle(int32_t measure, int style);
    // The bar-line mark of a measure, or null.
    CInformation* FindBarLineMark(int32_t measure);
    // The first mark of the kind at the measure, or null.
    CInformation* FindMark(int32_t measure, uint8_t kind);

    // Loads or stores the marks (u32 count, then per mark u32 measure, u8
    // kind, u16 data length, the data). Loading appends the stored marks in
    // file order, all or none: a truncated list fails (FormatError) with the
    // list unchanged.
    void Serialize(Archive& ar);
};
