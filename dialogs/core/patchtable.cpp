/*
 * Builds the patch table from a profile and answers lookups in it. FromProfile reads the group
 * names from the group section, then each group's numbered keys, parsing "name,program,A,B" into
 * entries whose display text is "<index>-<name>". Lookups go by place (group and entry index) or
 * by the three bytes, taking the first match, and PatchName turns a packed patch number back into
 * that text.
 */
#include "dialogs/core/patchtable.h"

#include "dialogs/core/profilefile.h"

#include <string_view>

namespace drennic {

namespace {

// "name,program,A,B" split at its first three commas; fields that are not
// there read as 0. False when a number lies outside 0..255.
bool ParseEntry(std::string_view value, PatchEntry& entry) {
    // Example "Organ,16": fields[0] "Organ", fields[1] "16", then no comma, so the rest stays
    // empty.
    std::string_view fields[4];
    for (int i = 0; i < 3; ++i) {
        const std::size_t comma = value.find(',');
        if (comma == std::string_view::npos) {
            fields[i] = value;
            value = {};
            break;
        }
        fields[i] = value.substr(0, comma);
        value.remove_prefix(comma + 1);
    }
    // Whatever follows the third comma, commas included, becomes bank B's field.
    if (!value.empty()) fields[3] = value;
    long numbers[3];
    for (int i = 0; i < 3; ++i) {
        numbers[i] = LeadingNumber(fields[i + 1]);
        if (numbers[i] < 0 || numbers[i] > 255) return false;
    }
    // Only trailing spaces and tabs are removed; leading ones stay in the name.
    std::string_view name = fields[0];
    while (!name.empty() && (name.back() == ' ' || name.back() == '\t')) name.remove_suffix(1);
    entry.name = std::string(name);
    entry.program = static_cast<uint8_t>(numbers[0]);
    entry.bankA = static_cast<uint8_t>(numbers[1]);
    entry.bankB = static_cast<uint8_t>(numbers[2]);
    return true;
}

}  // namespace

PatchTable PatchTable::FromProfile(const ProfileFile& profile) {
    PatchTable table;
    // A missing or non-positive Count gives an empty table.
    long groups = profile.GetInt(kGroupSection, "Count", 0);
    if (groups <= 0) return table;
    if (groups > kMaxGroups) groups = kMaxGroups;
    for (long g = 1; g <= groups; ++g) {
        PatchGroup group;
        // The group's name is also the section name of its entries.
        group.name = profile.GetString(kGroupSection, std::to_string(g));
        long entries = profile.GetInt(group.name, "Count", 0);
        if (entries > kMaxEntries) entries = kMaxEntries;
        // Past the last key of the section (besides "Count") there is
        // nothing more to read.
        const std::size_t keys = entries > 0 ? profile.KeyCount(group.name) - 1 : 0;
        // Counts the keys found with a value; the loop stops once all are seen, so a Count of 200
        // with three entry keys stops after the third value instead of trying 200 numbers.
        std::size_t seen = 0;
        for (long e = 1; e <= entries && seen < keys; ++e) {
            PatchEntry entry;
            const std::string value = profile.GetString(group.name, std::to_string(e));
            // A value that then fails to parse still counts, since its key exists.
            if (!value.empty()) ++seen;
            if (value.empty() || !ParseEntry(value, entry)) continue;
            // The key's number less one, so skipped keys leave gaps: keys 1 and 3 give "0-..." and
            // "2-...".
            entry.text = std::to_string(e - 1) + "-" + entry.name;
            group.entries.push_back(std::move(entry));
        }
        // Kept even with no entries, so group index g-1 always matches profile key g.
        table.groups_.push_back(std::move(group));
    }
    return table;
}

PatchTable PatchTable::Load(const std::filesystem::path& file) { return FromProfile(ProfileFile::Load(file)); }

const PatchGroup* PatchTable::Group(int index) const {
    return index >= 0 && index < GroupCount() ? &groups_[static_cast<std::size_t>(index)] : nullptr;
}

const PatchEntry* PatchTable::Entry(PatchPlace place) const {
    const PatchGroup* group = Group(place.group);
    if (!group || place.entry < 0 || place.entry >= static_cast<int>(group->entries.size())) return nullptr;
    return &group->entries[static_cast<std::size_t>(place.entry)];
}

std::optional<PatchPlace> PatchTable::Find(int program, int bankB, int bankA) const {
    for (std::size_t g = 0; g < groups_.size(); ++g) {
        const auto& entries = groups_[g].entries;
        for (std::size_t e = 0; e < entries.size(); ++e)
            if (entries[e].Matches(program, bankB, bankA)) return PatchPlace{static_cast<int>(g), static_cast<int>(e)};
    }
    return std::nullopt;
}

std::string PatchTable::PatchName(uint32_t patch) const {
    // Unpacks program, B, A from bits 0-7, 8-15, 16-23: 0x010203 gives program 3, B 2, A 1, else
    // "Patch3(2,1)".
    const int program = static_cast<int>(patch & 0xFF);
    const int b = static_cast<int>((patch >> 8) & 0xFF);
    const int a = static_cast<int>((patch >> 16) & 0xFF);
    if (const auto place = Find(program, b, a)) return Entry(*place)->text;
    return "Patch" + std::to_string(program) + "(" + std::to_string(b) + "," + std::to_string(a) + ")";
}

}  // namespace drennic
