/*
 * Windowless logic of the two patch dialogs, both reading one PatchTable by reference, so the
 * table must outlive them. CPatchPresenter keeps the group and row of a track's current patch,
 * sends a preview through IMidiOut when a row is clicked, and hands back the chosen bytes on OK.
 * CPatchNamesPresenter only turns the groups and their entries into text rows.
 */
#include "dialogs/core/patchdialogs.h"

namespace drennic {

CPatchPresenter::CPatchPresenter(const PatchTable& table, IMidiOut& out, int track, uint8_t program, uint8_t bank1,
                                 uint8_t bank2)
    : table_(table), out_(out), track_(track), program_(program), bankB_(bank1), bankA_(bank2) {
    // With an empty table group_ stays -1, so Rows is empty and Ok returns false.
    if (table_.IsEmpty()) return;
    if (const auto place = table_.Find(program_, bankB_, bankA_)) {
        group_ = place->group;
        row_ = place->entry;
    } else {
        // Patch not in any group: the first group is shown and row_ stays -1.
        group_ = 0;
    }
}

// Releases a key still sounding when the presenter goes away without EndPreview.
CPatchPresenter::~CPatchPresenter() { EndPreview(); }

std::vector<std::string> CPatchPresenter::GroupNames() const {
    std::vector<std::string> names;
    for (const PatchGroup& g : table_.Groups()) names.push_back(g.name);
    return names;
}

std::vector<std::string> CPatchPresenter::Rows() const {
    std::vector<std::string> rows;
    if (const PatchGroup* g = table_.Group(group_))
        for (const PatchEntry& e : g->entries) rows.push_back(e.text);
    return rows;
}

void CPatchPresenter::SelectGroup(int group) {
    if (table_.Group(group) == nullptr) return;
    group_ = group;
    // Cleared first, so a group that lacks the current patch shows no selection.
    row_ = -1;
    const auto& entries = table_.Group(group)->entries;
    for (std::size_t e = 0; e < entries.size(); ++e) {
        if (entries[e].Matches(program_, bankB_, bankA_)) {
            row_ = static_cast<int>(e);
            break;
        }
    }
}

void CPatchPresenter::ClickRow(int row) {
    const PatchEntry* entry = table_.Entry(PatchPlace{group_, row});
    // An out-of-range row (such as -1) does nothing and leaves any preview sounding.
    if (entry == nullptr) return;
    // The old key is stopped before the new bank and program are sent.
    EndPreview();
    row_ = row;
    // Controller 0 gets bank A (MSB), controller 32 gets bank B (LSB); the program change's second
    // byte is unused and sent as 0.
    out_.MidiOut(track_, 0xB0, 0, entry->bankA);
    out_.MidiOut(track_, 0xB0, 32, entry->bankB);
    out_.MidiOut(track_, 0xC0, entry->program, 0);
    out_.MidiOut(track_, 0x90, kPreviewKey, kPreviewVelocity);
    sounding_ = true;
}

void CPatchPresenter::EndPreview() {
    if (!sounding_) return;
    sounding_ = false;
    // A note-on of velocity 0 stops the key.
    out_.MidiOut(track_, 0x90, kPreviewKey, 0);
}

bool CPatchPresenter::Ok(uint8_t* program, uint8_t* bank1, uint8_t* bank2) {
    // The preview stops even when OK fails for lack of a row.
    EndPreview();
    const PatchEntry* entry = table_.Entry(PatchPlace{group_, row_});
    if (entry == nullptr) return false;
    if (program) *program = entry->program;
    if (bank1) *bank1 = entry->bankB;
    if (bank2) *bank2 = entry->bankA;
    return true;
}

CPatchNamesPresenter::CPatchNamesPresenter(const PatchTable& table) : table_(table) {}

std::vector<std::string> CPatchNamesPresenter::GroupNames() const {
    std::vector<std::string> names;
    for (const PatchGroup& g : table_.Groups()) names.push_back(g.name);
    return names;
}

// Bank text is A then B: bankA 0 and bankB 3 give "0,3".
std::vector<CPatchNamesPresenter::Row> CPatchNamesPresenter::Rows(int group) const {
    std::vector<Row> rows;
    if (const PatchGroup* g = table_.Group(group))
        for (const PatchEntry& e : g->entries)
            rows.push_back(Row{e.name, std::to_string(e.program), std::to_string(e.bankA) + "," + std::to_string(e.bankB)});
    return rows;
}

}  // namespace drennic
