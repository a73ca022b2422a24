// A profile file (sections of "key=value" lines) read once into memory, with
// the two profile reads the patch profiles use. Section and key names match
// without regard to case; names and values are trimmed of blanks; a value is
// at most 255 bytes (longer ones are cut). Lines that are neither a section
// nor a key are passed over; the first of two equal keys in a section wins.
#pragma once

#include <filesystem>
#include <map>
#include <string>
#include <string_view>

namespace drennic {

class ProfileFile {
public:
    static constexpr std::size_t kMaxValue = 255;
    // The largest profile file read; a larger one is not a profile of ours.
    static constexpr std::size_t kMaxFileBytes = std::size_t(1) << 20;

    ProfileFile() = default;
    // An empty profile when the file cannot be read.
    static ProfileFile Load(const std::filesystem::path& file);
    static ProfileFile Parse(std::string_view text);

    bool IsEmpty() const { return sections_.empty(); }
    // The leading decimal number of the value (an optional sign, then digits);
    // 0 for a value without one; the default when the key is absent.
    long GetInt(std::string_view section, std::string_view key, long defaultValue) const;
    std::string GetString(std::string_view section, std::string_view key, std::string_view defaultValue = {}) const;
    // How many keys a section holds (0 for a missing one).
    std::size_t KeyCount(std::string_view section) const;

private:
    const std::string* Find(std::string_view section, std::string_view key) const;
    std::map<std::string, std::map<std::string, std::string>> sections_;  // lower-case names
};

// The leading decimal number of a text after blanks (0 when there is none),
// saturated to the long range.
long LeadingNumber(std::string_view text);

}  // namespace drennic
