// The logic of the patch dialogs, without any window.
//
//   567 patch selection   CPatchPresenter
//   501 patch names       CPatchNamesPresenter
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "dialogs/core/patchtable.h"

namespace drennic {

inline constexpr int IDD_PATCH = 567;
inline constexpr int IDD_PATCH_NAMES = 501;
inline constexpr int IDB_PATCH_ICONS = 568;

// Where the patch preview sounds: one short message to a melody track (1 or
// 2), channel bits left 0 (the engine's ZnMidiDataOut).
class IMidiOut {
public:
    virtual ~IMidiOut() = default;
    virtual void MidiOut(int track, uint32_t status, uint8_t data1, uint8_t data2) = 0;
};

class CPatchPresenter {
public:
    static constexpr int kGroups = 601;
    static constexpr int kList = 633;
    static constexpr uint8_t kPreviewKey = 60;
    static constexpr uint8_t kPreviewVelocity = 120;

    // The track's patch as its three bytes: program, bank 1 (byte B, bank LSB)
    // and bank 2 (byte A, bank MSB).
    CPatchPresenter(const PatchTable& table, IMidiOut& out, int track, uint8_t program, uint8_t bank1, uint8_t bank2);
    ~CPatchPresenter();

    std::vector<std::string> GroupNames() const;
    int Group() const { return group_; }
    // The rows of the group shown.
    std::vector<std::string> Rows() const;
    // The selected row; -1 for none.
    int Row() const { return row_; }

    // Opening: the group and row of the current patch, searched in every
    // group; with none, the first group and no row (OK then changes nothing).
    // Choosing another group: its row of the current patch, else no row.
    void SelectGroup(int group);
    // A click on a row: it is selected and sounds on the track (bank select
    // MSB and LSB, the program, then the preview key); the key sounds until
    // EndPreview.
    void ClickRow(int row);
    // Stops the preview key (mouse button up, a timer, closing); nothing when
    // none sounds.
    void EndPreview();
    bool PreviewSounding() const { return sounding_; }

    // OK: the selected row's bytes, written through the pointers; false (and
    // nothing written) without a selected row.
    bool Ok(uint8_t* program, uint8_t* bank1, uint8_t* bank2);

private:
    const PatchTable& table_;
    IMidiOut& out_;
    int track_;
    uint8_t program_, bankB_, bankA_;
    int group_ = -1;
    int row_ = -1;
    bool sounding_ = false;
};

// 501: the groups and their patches in a list of name, program and bank. The
// cells of the program and bank columns can be edited in place; nothing is
// stored (the list is a viewer of the profile).
class CPatchNamesPresenter {
public:
    static constexpr int kGroups = 601;
    static constexpr int kList = 600;

    explicit CPatchNamesPresenter(const PatchTable& table);
    std::vector<std::string> GroupNames() const;
    struct Row {
        std::string name, index, bank;
    };
    // The rows of a group: name, program, and the bank as "A,B".
    std::vector<Row> Rows(int group) const;
    // Whether a cell may be edited in place (columns 1 and 2).
    static bool IsEditableColumn(int column) { return column == 1 || column == 2; }

private:
    const PatchTable& table_;
};

}  // namespace drennic
