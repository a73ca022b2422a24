/*
 * Reads an INI-style profile into a two-level map of lower-cased section and key names, then
 * answers lookups from it. Load reads the file with a size cap and hands the bytes to Parse. Find
 * lowers and trims its arguments the same way Parse stored them, so GetInt, GetString and KeyCount
 * match without regard to case or surrounding blanks.
 */
#include "dialogs/core/profilefile.h"

#include <cctype>
#include <climits>

#include "platform/readfile.h"

namespace drennic {

namespace {

// Strips spaces, tabs and carriage returns at both ends; the '\r' case lets lines from CRLF files
// end cleanly.
std::string_view Trim(std::string_view s) {
    while (!s.empty() && (s.front() == ' ' || s.front() == '\t' || s.front() == '\r')) s.remove_prefix(1);
    while (!s.empty() && (s.back() == ' ' || s.back() == '\t' || s.back() == '\r')) s.remove_suffix(1);
    return s;
}

std::string Lower(std::string_view s) {
    std::string out(s);
    // The cast to unsigned char keeps bytes above 127 from reaching tolower as negative values,
    // for which its behaviour is undefined.
    for (char& c : out) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return out;
}

}  // namespace

long LeadingNumber(std::string_view text) {
    text = Trim(text);
    bool negative = false;
    if (!text.empty() && (text.front() == '-' || text.front() == '+')) {
        negative = text.front() == '-';
        text.remove_prefix(1);
    }
    long value = 0;
    for (char c : text) {
        if (c < '0' || c > '9') break;
        const int digit = c - '0';
        // Stops before value * 10 + digit could pass LONG_MAX and saturates with the sign, so
        // "-99999999999999999999" gives LONG_MIN; reading ends at the first non-digit, so " -12ab"
        // gives -12.
        if (value > (LONG_MAX - digit) / 10) return negative ? LONG_MIN : LONG_MAX;
        value = value * 10 + digit;
    }
    return negative ? -value : value;
}

ProfileFile ProfileFile::Load(const std::filesystem::path& file) {
    const qk::FileBytes bytes = qk::ReadRegularFile(file, kMaxFileBytes);
    if (!bytes) return {};
    return Parse(std::string_view(reinterpret_cast<const char*>(bytes.bytes.data()), bytes.bytes.size()));
}

ProfileFile ProfileFile::Parse(std::string_view text) {
    ProfileFile profile;
    // A UTF-8 byte-order mark is not part of the first line.
    if (text.substr(0, 3) == "\xEF\xBB\xBF") text.remove_prefix(3);
    std::map<std::string, std::string>* section = nullptr;
    while (!text.empty()) {
        const std::size_t eol = text.find('\n');
        std::string_view line = Trim(text.substr(0, eol));
        // A last line without a newline (eol is npos) takes the rest of the text, which ends the
        // loop.
        text.remove_prefix(eol == std::string_view::npos ? text.size() : eol + 1);
        if (line.empty() || line.front() == ';' || line.front() == '#') continue;
        if (line.front() == '[') {
            const std::size_t close = line.find(']');
            if (close == std::string_view::npos) continue;
            // A repeated header reopens the same map, so its keys merge with the earlier ones;
            // anything after the ']' is ignored.
            section = &profile.sections_[Lower(Trim(line.substr(1, close - 1)))];
            continue;
        }
        const std::size_t eq = line.find('=');
        // Keys before the first header have no section and are dropped.
        if (section == nullptr || eq == std::string_view::npos) continue;
        std::string_view value = Trim(line.substr(eq + 1));
        if (value.size() > kMaxValue) value = value.substr(0, kMaxValue);
        // emplace leaves an existing key untouched, which is how the first occurrence stays.
        section->emplace(Lower(Trim(line.substr(0, eq))), std::string(value));
    }
    return profile;
}

const std::string* ProfileFile::Find(std::string_view section, std::string_view key) const {
    const auto s = sections_.find(Lower(Trim(section)));
    if (s == sections_.end()) return nullptr;
    const auto k = s->second.find(Lower(Trim(key)));
    return k == s->second.end() ? nullptr : &k->second;
}

std::size_t ProfileFile::KeyCount(std::string_view section) const {
    const auto s = sections_.find(Lower(Trim(section)));
    return s == sections_.end() ? 0 : s->second.size();
}

long ProfileFile::GetInt(std::string_view section, std::string_view key, long defaultValue) const {
    const std::string* value = Find(section, key);
    return value ? LeadingNumber(*value) : defaultValue;
}

std::string ProfileFile::GetString(std::string_view section, std::string_view key, std::string_view defaultValue) const {
    const std::string* value = Find(section, key);
    return value ? *value : std::string(defaultValue);
}

}  // namespace drennic
