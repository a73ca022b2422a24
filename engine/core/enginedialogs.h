// The logic of the engine's dialogs, without any window: each presenter takes
// the values a dialog starts from, answers what its controls show, and turns
// what the user chose into the values the engine takes on OK. The wx dialogs
// (engine/wx/enginedialogviews.h) only show a presenter and forward the input to it.
//
//   937 devices             CDeviceDialogPresenter
//   938 style file          CStyleFileDialogPresenter
//   939 system messages     CSystemMsgDialogPresenter
//   940 one system message  CSystemMsgEditPresenter
//   942 track routing       CRoutingDialogPresenter
//   943 metronome           CMetronomeDialogPresenter
//
// Texts that presenters hand out are UTF-8; names in the message table are
// bytes of the active code page and are converted at this boundary.
#pragma once

#include "engine/core/enginemessages.h"

#include <array>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <span>
#include <string>
#include <vector>

class CSystemMsgData;

// Dialog ids.
inline constexpr int IDD_SET_MIDI_DRIVER = 937;
inline constexpr int IDD_SET_STYLE_FILE = 938;
inline constexpr int IDD_SYSTEM_MESSAGE = 939;
inline constexpr int IDD_EDIT_SYSTEM_MESSAGE = 940;
inline constexpr int IDD_SET_TRACK_DRIVER = 942;
inline constexpr int IDD_SET_BEAT_TICKS = 943;

// ---------------------------------------------------------------------------
// 937: output and input devices.
//
// The output list shows every output device (device 0, the built-in
// synthesizer, first) and allows several selections, of which at most ten are
// taken, in list order. The input list starts with an entry for "none",
// followed by the input devices.
class CDeviceDialogPresenter {
public:
    static constexpr int kMaxPorts = 10;

    struct Result {
        std::vector<int> outDevices;  // one per port, in list order
        int inDevice = -1;
        bool closeWhenInactive = false;
        bool operator==(const Result&) const = default;
    };

    // `portDevices`: the device of each current port (-1 is the built-in
    // synthesizer, as device 0).
    CDeviceDialogPresenter(std::vector<std::string> outputNames, std::vector<std::string> inputNames,
                           std::vector<int> portDevices, int inDevice, bool closeWhenInactive);

    const std::vector<std::string>& OutputNames() const { return outputNames_; }
    // Input list entries: the text for "none" is given by the caller.
    std::vector<std::string> InputEntries(const std::string& noneText) const;

    // List rows selected when the dialog opens: the current ports' devices that
    // exist (each once); the current input device's row (0 = none).
    std::vector<int> InitialOutputRows() const;
    int InitialInputRow() const;
    bool InitialCloseWhenInactive() const { return close_; }

    // OK with these rows selected. A device that a port already used keeps the
    // number it was stored with (-1 or 0 for the synthesizer), so an unchanged
    // OK gives back the ports as they were.
    Result Accept(std::vector<int> outputRows, int inputRow, bool closeWhenInactive) const;

private:
    int RowOfDevice(int device) const;
    std::vector<std::string> outputNames_, inputNames_;
    std::vector<int> portDevices_;
    int inDevice_;
    bool close_;
};

// ---------------------------------------------------------------------------
// 938: the style resource file.
class CStyleFileDialogPresenter {
public:
    // Loads a style file and makes it the one in force; false (and the user has
    // been told why) when it cannot be loaded, with the styles in force kept.
    using Loader = std::function<bool(const std::string& path)>;

    CStyleFileDialogPresenter(std::string currentPath, Loader loader);

    const std::string& Path() const { return path_; }
    // The filter of the file dialog (MFC form) and the folder it starts in: that
    // of the path in the field, else that of the file in force.
    static constexpr const char* kFilter = "Style Data Files(*.dat)|*.dat||";
    std::string BrowseFolder(const std::string& fieldText) const;

    enum class Outcome { kClose, kStayOpen };
    // OK with the text of the field. An unchanged path just closes. A changed
    // one is loaded: on success the dialog closes; on failure the field shows the
    // path in force again (`fieldText` is set to it) and the dialog stays open.
    Outcome Ok(std::string& fieldText);
    bool Changed() const { return changed_; }

private:
    std::string path_;
    Loader loader_;
    bool changed_ = false;
};

// ---------------------------------------------------------------------------
// 939 and 940: the document's system-exclusive messages.

// Where the dialog sends messages (every output port).
class ISysMsgSender {
public:
    virtual ~ISysMsgSender() = default;
    virtual void SendSysMsg(std::span<const uint8_t> bytes) = 0;
};

class CSystemMsgDialogPresenter {
public:
    static constexpr int kSlots = 255;
    static constexpr const char* kFilter = "system message data(*.syx)|*.syx||";

    struct Texts {
        std::string empty = "Empty";
        std::string yes = "yes";
        std::string no = "not";
    };
    struct Row {
        std::string name;  // UTF-8
        std::string autoSend;
        std::string data;
        bool operator==(const Row&) const = default;
    };

    // `sysMessageFolder`: the folder "SysMessage" under the module directory,
    // where the first Load starts.
    CSystemMsgDialogPresenter(CSystemMsgData& table, ISysMsgSender& sender, std::filesystem::path sysMessageFolder,
                              Texts texts);
    // With the English texts.
    CSystemMsgDialogPresenter(CSystemMsgData& table, ISysMsgSender& sender, std::filesystem::path sysMessageFolder);

    Row RowAt(int slot) const;
    bool HasData(int slot) const;

    // The folder the next Load starts in.
    const std::filesystem::path& LoadFolder() const { return loadFolder_; }
    // Reads a whole ".syx" file into a slot and names the slot after the file
    // title. False with the message to show (the text of the system, English)
    // when the file cannot be read or is not a message of at most 255 bytes;
    // the slot is then unchanged.
    bool Load(int slot, const std::filesystem::path& file, qk::Message& error);
    // The file name offered by Save: the slot's name (UTF-8) + ".syx".
    std::string SaveName(int slot) const;
    // Writes the slot's bytes to a file. False when the slot is empty or the
    // file cannot be written.
    bool Save(int slot, const std::filesystem::path& file, qk::Message& error) const;
    // Empties the slot.
    void Delete(int slot);
    // Sends the slot, or every slot that holds data (whatever its auto flag).
    void Send(int slot);
    void SendAll();

    // Something in the table was changed (the dialog's result is then OK).
    bool Changed() const { return changed_; }
    void MarkChanged() { changed_ = true; }

    CSystemMsgData& Table() { return table_; }

private:
    static bool ValidSlot(int slot) { return slot >= 0 && slot < kSlots; }
    CSystemMsgData& table_;
    ISysMsgSender& sender_;
    std::filesystem::path loadFolder_;
    Texts texts_;
    bool changed_ = false;
};

// 940: one slot's name, data and auto flag.
class CSystemMsgEditPresenter {
public:
    CSystemMsgEditPresenter(CSystemMsgData& table, int slot);

    const std::string& Name() const { return name_; }    // UTF-8
    const std::string& Data() const { return data_; }    // hex text
    bool AutoSend() const { return autoSend_; }

    // OK with the fields' texts. The data must read as hexadecimal byte values
    // separated by blanks, at most 255 of them; otherwise the slot is unchanged
    // and `error` is "Error System Message Format".
    bool Ok(const std::string& name, const std::string& data, bool autoSend, qk::Message& error);

private:
    CSystemMsgData& table_;
    int slot_;
    std::string name_, data_;
    bool autoSend_ = false;
};

// ---------------------------------------------------------------------------
// 942: routing of tracks and accompaniment parts to output ports.
class CRoutingDialogPresenter {
public:
    static constexpr int kRows = 10;
    // The routing entry of each row: Melody1, Melody2, Drum1, Drum2, Bass, Chord1-5.
    static constexpr std::array<int, kRows> kEntries = {0, 1, 8, 9, 10, 11, 12, 13, 14, 15};
    static constexpr std::array<const char*, kRows> kLabels = {
        "Melody1:", "Melody2:", "Drum1:", "Drum2:", "Bass:", "Chord1:", "Chord2:", "Chord3:", "Chord4:", "Chord5:"};

    CRoutingDialogPresenter(int portCount, const std::array<int, 16>& trackMap);

    int PortCount() const { return portCount_; }
    // The port a row's list shows selected: its entry's port, or port 0 when that
    // port does not exist (what the entry plays on); -1 without ports.
    int Selection(int row) const;
    // The user picked a port in a row's list.
    void Select(int row, int port);
    // The table OK stores: the rows the user changed take their choice; every
    // other entry (rows left alone, entries 2-7) keeps its value.
    const std::array<int, 16>& Result() const { return map_; }

private:
    int portCount_;
    std::array<int, 16> map_;
};

// ---------------------------------------------------------------------------
// 943: metronome velocities. Two sliders, "Main" (beat 1) and "Beat" (the other
// beats), at positions 0-100 where 0 is the loudest.
class CMetronomeDialogPresenter {
public:
    // Position of a velocity and velocity of a position, both rounded to the
    // nearest on one scale of 127, so that a position maps back to itself.
    static int PositionOf(int velocity);
    static int VelocityOf(int position);

    CMetronomeDialogPresenter(int mainVelocity, int beatVelocity);

    int Position(int slider) const;          // 0 "Main", 1 "Beat"
    void SetPosition(int slider, int position);
    // The velocities OK stores: a slider left at its starting position keeps
    // its velocity exactly.
    int Velocity(int slider) const;

private:
    std::array<int, 2> velocity_;
    std::array<int, 2> start_;
    std::array<int, 2> position_;
};
