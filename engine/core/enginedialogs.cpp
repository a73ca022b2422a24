/*
 * Presenters behind the engine's settings dialogs. They cover picking output and input devices,
 * choosing a style file through a loader callback, and managing the system message slots: listing,
 * loading from and saving to .syx files, editing, deleting and sending. They also cover assigning
 * routing rows to ports and setting the two metronome velocities with inverted sliders. They
 * translate between the rows or positions a dialog shows and the stored values, and they reject
 * out-of-range rows and slots. The style file and system message presenters set changed_ only when
 * stored data actually changes.
 */
#include "engine/core/enginedialogs.h"

#include "platform/encoding.h"
#include "engine/core/sysexfile.h"
#include "model/sysmsg.h"

#include <algorithm>
#include <cmath>

// --- 937 --------------------------------------------------------------------

CDeviceDialogPresenter::CDeviceDialogPresenter(std::vector<std::string> outputNames,
                                               std::vector<std::string> inputNames, std::vector<int> portDevices,
                                               int inDevice, bool closeWhenInactive)
    : outputNames_(std::move(outputNames)),
      inputNames_(std::move(inputNames)),
      portDevices_(std::move(portDevices)),
      inDevice_(inDevice),
      close_(closeWhenInactive) {}

// Row 0 is the "none" entry, so input device i appears at row i + 1. InitialInputRow and Accept
// use the same shift, for example device 2 at row 3.
std::vector<std::string> CDeviceDialogPresenter::InputEntries(const std::string& noneText) const {
    std::vector<std::string> entries;
    entries.reserve(inputNames_.size() + 1);
    entries.push_back(noneText);
    entries.insert(entries.end(), inputNames_.begin(), inputNames_.end());
    return entries;
}

// A row is an output device index. A device outside the list has no row, and the function returns
// -1 for it.
int CDeviceDialogPresenter::RowOfDevice(int device) const {
    if (device == -1) device = 0;  // the default device is the built-in synthesizer
    return device >= 0 && device < static_cast<int>(outputNames_.size()) ? device : -1;
}

// Ports that share a device select a single row. Ports on an unknown device select none. Example:
// with two outputs and port devices {-1, 0, 3}, the result is {0}.
std::vector<int> CDeviceDialogPresenter::InitialOutputRows() const {
    std::vector<int> rows;
    for (int device : portDevices_) {
        const int row = RowOfDevice(device);
        if (row >= 0 && std::find(rows.begin(), rows.end(), row) == rows.end()) rows.push_back(row);
    }
    std::sort(rows.begin(), rows.end());
    return rows;
}

int CDeviceDialogPresenter::InitialInputRow() const {
    return inDevice_ >= 0 && inDevice_ < static_cast<int>(inputNames_.size()) ? inDevice_ + 1 : 0;
}

// Rows are sorted and deduplicated, rows outside the list are dropped, and at most kMaxPorts
// devices are kept. Each row maps back to the first port device shown at that row, so a port on
// the default device -1 keeps -1 instead of turning into 0.
CDeviceDialogPresenter::Result CDeviceDialogPresenter::Accept(std::vector<int> outputRows, int inputRow,
                                                              bool closeWhenInactive) const {
    Result r;
    std::sort(outputRows.begin(), outputRows.end());
    outputRows.erase(std::unique(outputRows.begin(), outputRows.end()), outputRows.end());
    for (int row : outputRows) {
        if (row < 0 || row >= static_cast<int>(outputNames_.size())) continue;
        if (static_cast<int>(r.outDevices.size()) == kMaxPorts) break;
        int device = row;
        for (int d : portDevices_)
            if (RowOfDevice(d) == row) {
                device = d;
                break;
            }
        r.outDevices.push_back(device);
    }
    // Row 0 ("none") and any row out of range give -1, meaning no input device.
    r.inDevice = inputRow >= 1 && inputRow <= static_cast<int>(inputNames_.size()) ? inputRow - 1 : -1;
    r.closeWhenInactive = closeWhenInactive;
    return r;
}

// --- 938 --------------------------------------------------------------------

CStyleFileDialogPresenter::CStyleFileDialogPresenter(std::string currentPath, Loader loader)
    : path_(std::move(currentPath)), loader_(std::move(loader)) {}

// Tries the field text first and then the current path. The first existing parent folder wins. The
// error_code form of is_directory keeps a bad path from throwing, and an empty result means
// neither candidate gave a folder.
std::string CStyleFileDialogPresenter::BrowseFolder(const std::string& fieldText) const {
    for (const std::string* p : {&fieldText, &path_}) {
        if (p->empty()) continue;
        const std::filesystem::path folder = std::filesystem::path(*p).parent_path();
        std::error_code ec;
        if (!folder.empty() && std::filesystem::is_directory(folder, ec)) return folder.string();
    }
    return {};
}

// Unchanged text closes the dialog without reloading and leaves changed_ false.
CStyleFileDialogPresenter::Outcome CStyleFileDialogPresenter::Ok(std::string& fieldText) {
    // File names on this system tell case apart: only the same name is the
    // same file.
    if (fieldText == path_) return Outcome::kClose;
    // An empty field, a missing loader, or a refused load all keep the dialog open.
    if (!fieldText.empty() && loader_ && loader_(fieldText)) {
        path_ = fieldText;
        changed_ = true;
        return Outcome::kClose;
    }
    // The library keeps the styles in force when a load fails, so the old file
    // needs no second reading: the field shows it again.
    fieldText = path_;
    return Outcome::kStayOpen;
}

// --- 939 --------------------------------------------------------------------

CSystemMsgDialogPresenter::CSystemMsgDialogPresenter(CSystemMsgData& table, ISysMsgSender& sender,
                                                     std::filesystem::path sysMessageFolder, Texts texts)
    : table_(table), sender_(sender), loadFolder_(std::move(sysMessageFolder)), texts_(std::move(texts)) {}

CSystemMsgDialogPresenter::CSystemMsgDialogPresenter(CSystemMsgData& table, ISysMsgSender& sender,
                                                     std::filesystem::path sysMessageFolder)
    : CSystemMsgDialogPresenter(table, sender, std::move(sysMessageFolder), Texts{}) {}

// A slot without data shows the empty text, even when a name is stored. Only an autoSend value of
// exactly 1 shows as yes.
CSystemMsgDialogPresenter::Row CSystemMsgDialogPresenter::RowAt(int slot) const {
    Row row;
    const CSystemMsgData::Message& m = table_.GetMessage(slot);
    if (m.data.empty()) {
        row.name = texts_.empty;
    } else {
        row.name = qk::ToUtf8(m.name);
    }
    row.autoSend = m.autoSend == 1 ? texts_.yes : texts_.no;
    row.data = FormatSysMsgHex(m.data);
    return row;
}

bool CSystemMsgDialogPresenter::HasData(int slot) const { return !table_.GetMessage(slot).data.empty(); }

// An invalid slot returns false and leaves `error` untouched. Otherwise the message takes its name
// from the file stem and keeps the slot's auto-send flag.
bool CSystemMsgDialogPresenter::Load(int slot, const std::filesystem::path& file, qk::Message& error) {
    if (!ValidSlot(slot)) return false;
    std::vector<uint8_t> bytes;
    switch (ReadSyxFile(file, bytes)) {
        case SyxReadResult::kCannotOpen:
            error = qk::Message(engine_msg::kCantFindFile, {file.string()});
            return false;
        case SyxReadResult::kBadFormat:
            error = qk::Message(engine_msg::kErrorSysMsgFormat);
            return false;
        case SyxReadResult::kOk:
            break;
    }
    // The old flag is read before SetMessage replaces the slot.
    const CSystemMsgData::Message& old = table_.GetMessage(slot);
    const std::string name = qk::FromUtf8(file.stem().string());
    if (!table_.SetMessage(slot, name, bytes, old.autoSend == 1)) {
        error = qk::Message(engine_msg::kErrorSysMsgFormat);
        return false;
    }
    changed_ = true;
    // The folder of a successful load is remembered for the next load.
    if (file.has_parent_path()) loadFolder_ = file.parent_path();
    return true;
}

// Example: the name "a/b" becomes "a_b.syx". An empty name, ".", or ".." falls back to the default
// name.
std::string CSystemMsgDialogPresenter::SaveName(int slot) const {
    std::string name = qk::ToUtf8(table_.GetMessage(slot).name);
    // A name is a file name here: no folders.
    std::replace(name.begin(), name.end(), '/', '_');
    if (name.empty() || name == "." || name == "..") name = "SysMessage";
    return name + ".syx";
}

// An invalid or empty slot returns false without setting `error`, so only a write failure reports
// a message.
bool CSystemMsgDialogPresenter::Save(int slot, const std::filesystem::path& file, qk::Message& error) const {
    const CSystemMsgData::Message& m = table_.GetMessage(slot);
    if (!ValidSlot(slot) || m.data.empty()) return false;
    if (!WriteSyxFile(file, m.data)) {
        error = qk::Message(engine_msg::kCantWriteFile, {file.string()});
        return false;
    }
    return true;
}

// An already blank slot (no name, no data, autoSend 0) is left alone and does not count as a
// change.
void CSystemMsgDialogPresenter::Delete(int slot) {
    if (!ValidSlot(slot)) return;
    const CSystemMsgData::Message& m = table_.GetMessage(slot);
    if (m.name.empty() && m.data.empty() && m.autoSend == 0) return;
    table_.SetMessage(slot, {}, {}, false);
    changed_ = true;
}

// Slots without data send nothing. SendAll walks every slot in order through this method.
void CSystemMsgDialogPresenter::Send(int slot) {
    if (!ValidSlot(slot)) return;
    const CSystemMsgData::Message& m = table_.GetMessage(slot);
    if (!m.data.empty()) sender_.SendSysMsg(m.data);
}

void CSystemMsgDialogPresenter::SendAll() {
    for (int slot = 0; slot < kSlots; ++slot) Send(slot);
}

// --- 940 --------------------------------------------------------------------

CSystemMsgEditPresenter::CSystemMsgEditPresenter(CSystemMsgData& table, int slot) : table_(table), slot_(slot) {
    const CSystemMsgData::Message& m = table_.GetMessage(slot);
    name_ = qk::ToUtf8(m.name);
    data_ = FormatSysMsgHex(m.data);
    autoSend_ = m.autoSend == 1;
}

// A parse failure and a table refusal report the same format error and leave the stored fields
// unchanged.
bool CSystemMsgEditPresenter::Ok(const std::string& name, const std::string& data, bool autoSend,
                                 qk::Message& error) {
    std::vector<uint8_t> bytes;
    if (!ParseSysMsgHex(data, bytes) || !table_.SetMessage(slot_, qk::FromUtf8(name), bytes, autoSend)) {
        error = qk::Message(engine_msg::kErrorSysMsgFormat);
        return false;
    }
    name_ = name;
    // Stores the hex reformatted from the parsed bytes, so later reads show the formatted form and
    // not the raw input.
    data_ = FormatSysMsgHex(bytes);
    autoSend_ = autoSend;
    return true;
}

// --- 942 --------------------------------------------------------------------

CRoutingDialogPresenter::CRoutingDialogPresenter(int portCount, const std::array<int, 16>& trackMap)
    : portCount_(std::max(0, portCount)), map_(trackMap) {}

// kEntries maps a dialog row to its track-map index. With no ports there is no selection, and a
// stored port out of range shows as port 0.
int CRoutingDialogPresenter::Selection(int row) const {
    if (row < 0 || row >= kRows || portCount_ == 0) return -1;
    const int port = map_[static_cast<std::size_t>(kEntries[static_cast<std::size_t>(row)])];
    return port >= 0 && port < portCount_ ? port : 0;
}

// Out-of-range rows and ports are ignored, so the map only ever receives ports in 0 to portCount -
// 1.
void CRoutingDialogPresenter::Select(int row, int port) {
    if (row < 0 || row >= kRows || port < 0 || port >= portCount_) return;
    map_[static_cast<std::size_t>(kEntries[static_cast<std::size_t>(row)])] = port;
}

// --- 943 --------------------------------------------------------------------

int CMetronomeDialogPresenter::PositionOf(int velocity) {
    // The slider is inverted: velocity 127 sits at position 0 and velocity 0 at position 100.
    // Example: 64 gives 64 × 100 / 127 = 50.4, so position 50.
    velocity = std::clamp(velocity, 0, 127);
    return 100 - static_cast<int>(std::lround(velocity * 100.0 / 127.0));
}

// Example: position 50 gives 50 × 127 / 100 = 63.5, which rounds to 64.
int CMetronomeDialogPresenter::VelocityOf(int position) {
    position = std::clamp(position, 0, 100);
    return static_cast<int>(std::lround((100 - position) * 127.0 / 100.0));
}

CMetronomeDialogPresenter::CMetronomeDialogPresenter(int mainVelocity, int beatVelocity)
    : velocity_{std::clamp(mainVelocity, 0, 127), std::clamp(beatVelocity, 0, 127)} {
    // start_ records each slider's initial position so Velocity can tell whether it was moved.
    for (std::size_t i = 0; i < 2; ++i) start_[i] = position_[i] = PositionOf(velocity_[i]);
}

int CMetronomeDialogPresenter::Position(int slider) const {
    return slider == 0 || slider == 1 ? position_[static_cast<std::size_t>(slider)] : 0;
}

// Positions are clamped to 0-100, and any slider other than 0 or 1 is ignored.
void CMetronomeDialogPresenter::SetPosition(int slider, int position) {
    if (slider == 0 || slider == 1) position_[static_cast<std::size_t>(slider)] = std::clamp(position, 0, 100);
}

// Converting back is not exact: velocity 63 maps to position 50, which maps back to 64. An unmoved
// slider therefore returns the stored velocity itself.
int CMetronomeDialogPresenter::Velocity(int slider) const {
    if (slider != 0 && slider != 1) return 0;
    const auto i = static_cast<std::size_t>(slider);
    return position_[i] == start_[i] ? velocity_[i] : VelocityOf(position_[i]);
}
