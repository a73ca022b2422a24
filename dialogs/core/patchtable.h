// The patch-name table: groups of named patches, each patch three bytes
// {program, bank byte A, bank byte B}, read from a patch profile:
//
//   [PatchSection]          Count=n, keys 1..n = group names
//   [<group name>]          Count=m, keys 1..m = "name,program,A,B"
//
// A patch number packs the bytes as program (bits 0-7), B (bits 8-15) and A
// (bits 16-23): A is the bank-select MSB (controller 0), B the LSB
// (controller 32).
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace drennic {

class ProfileFile;

struct PatchEntry {
    uint8_t program = 0;
    uint8_t bankA = 0;  // bank MSB
    uint8_t bankB = 0;  // bank LSB
    std::string name;
    std::string text;  // "<index>-<name>", as the lists show it

    uint32_t Patch() const { return (uint32_t{bankA} << 16) | (uint32_t{bankB} << 8) | program; }
    bool Matches(int prog, int b, int a) const { return program == prog && bankB == b && bankA == a; }
};

struct PatchGroup {
    std::string name;
    std::vector<PatchEntry> entries;
};

// Where a patch stands in the table.
struct PatchPlace {
    int group = -1;
    int entry = -1;
    bool operator==(const PatchPlace&) const = default;
};

class PatchTable {
public:
    static constexpr int kMaxGroups = 100;
    // Every program in every bank of one bank byte.
    static constexpr int kMaxEntries = 128 * 128;
    static constexpr const char* kGroupSection = "PatchSection";

    // The table of a profile: at most 100 groups. An entry whose program or
    // bank byte lies outside 0..255 is passed over (it names no patch a track
    // can hold), and so is a missing key; missing numbers read as 0. A group
    // takes at most kMaxEntries keys.
    static PatchTable FromProfile(const ProfileFile& profile);
    // An empty table when the file is missing.
    static PatchTable Load(const std::filesystem::path& file);

    bool IsEmpty() const { return groups_.empty(); }
    int GroupCount() const { return static_cast<int>(groups_.size()); }
    const std::vector<PatchGroup>& Groups() const { return groups_; }
    const PatchGroup* Group(int index) const;
    const PatchEntry* Entry(PatchPlace place) const;

    // The first entry with these bytes, in group order and then entry order.
    std::optional<PatchPlace> Find(int program, int bankB, int bankA) const;
    // The display text of the first entry for the patch number, else
    // "Patch<program>(<B>,<A>)".
    std::string PatchName(uint32_t patch) const;

private:
    std::vector<PatchGroup> groups_;
};

}  // namespace drennic
