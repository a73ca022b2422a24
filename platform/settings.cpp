/*
 * Implements the in-memory settings store and provider, the process-wide provider slot, and the
 * profile functions over one store. A MemorySettingsStore keeps sections mapped to entries mapped
 * to text, all under one mutex, and a MemorySettingsProvider creates one such store per key on
 * first request. The global provider is swapped and found under gProviderMutex, with an in-memory
 * one made lazily when none was installed. Settings binds to one store when constructed and
 * forwards each call to it, parsing integers from the stored text.
 */
#include "platform/settings.h"

#include <charconv>
#include <cstdlib>
#include <system_error>

namespace qk {

// An empty name, or one holding '/' or a NUL, is invalid: Read then finds nothing and Write
// returns false.
bool SettingsStore::IsValidName(std::string_view name) {
    return !name.empty() && name.find('/') == std::string_view::npos &&
           name.find('\0') == std::string_view::npos;
}

// ---------------------------------------------------------------------------
// In memory

std::optional<std::string> MemorySettingsStore::Read(std::string_view section, std::string_view entry) const {
    if (!IsValidName(section) || !IsValidName(entry))
        return std::nullopt;
    std::lock_guard lock(mutex_);
    auto s = values_.find(section);
    if (s == values_.end())
        return std::nullopt;
    auto e = s->second.find(entry);
    if (e == s->second.end())
        return std::nullopt;
    return e->second;
}

bool MemorySettingsStore::Write(std::string_view section, std::string_view entry, std::string_view value) {
    if (!IsValidName(section) || !IsValidName(entry))
        return false;
    std::lock_guard lock(mutex_);
    auto s = values_.find(section);
    if (s == values_.end())
        s = values_.emplace(std::string(section), std::map<std::string, std::string, std::less<>>{}).first;
    s->second.insert_or_assign(std::string(entry), std::string(value));
    return true;
}

// Names are not checked here, since Write never stores an invalid one. Removing a section's last
// entry leaves the empty section in place.
bool MemorySettingsStore::RemoveEntry(std::string_view section, std::string_view entry) {
    std::lock_guard lock(mutex_);
    auto s = values_.find(section);
    if (s == values_.end())
        return false;
    auto e = s->second.find(entry);
    if (e == s->second.end())
        return false;
    s->second.erase(e);
    return true;
}

bool MemorySettingsStore::RemoveSection(std::string_view section) {
    std::lock_guard lock(mutex_);
    auto s = values_.find(section);
    if (s == values_.end())
        return false;
    values_.erase(s);
    return true;
}

// ---------------------------------------------------------------------------
// Providers

SettingsStore& MemorySettingsProvider::Store(std::string_view key) {
    std::lock_guard lock(mutex_);
    auto it = stores_.find(key);
    if (it == stores_.end())
        it = stores_.emplace(std::string(key), std::make_unique<MemorySettingsStore>()).first;
    return *it->second;
}

namespace {
std::mutex gProviderMutex;
// Held between installs, never ended by static destruction: the one who
// installed it takes it back and ends it (ScopedSettingsProvider).
SettingsProvider* gProvider = nullptr;
}  // namespace

std::unique_ptr<SettingsProvider> InstallSettingsProvider(std::unique_ptr<SettingsProvider> provider) {
    std::lock_guard lock(gProviderMutex);
    // The replaced provider is returned owned, including a lazily made fallback; it is nullptr
    // when nothing was installed yet.
    std::unique_ptr<SettingsProvider> old(gProvider);
    gProvider = provider.release();
    return old;
}

SettingsProvider& CurrentSettingsProvider() {
    std::lock_guard lock(gProviderMutex);
    // The fallback stays in the slot until a later install hands it back.
    if (!gProvider)
        gProvider = new MemorySettingsProvider;
    return *gProvider;
}

// provider_ is declared before previous_, so it captures the pointer before the move hands
// ownership to the global slot.
ScopedSettingsProvider::ScopedSettingsProvider(std::unique_ptr<SettingsProvider> provider)
    : provider_(provider.get()), previous_(InstallSettingsProvider(std::move(provider))) {}

ScopedSettingsProvider::~ScopedSettingsProvider() {
    // Putting previous_ back returns whatever is installed now: this object's provider, unless
    // another install came in between. That provider is flushed, then destroyed when mine leaves
    // scope.
    std::unique_ptr<SettingsProvider> mine = InstallSettingsProvider(std::move(previous_));
    if (mine)
        mine->FlushAll();
}

// ---------------------------------------------------------------------------
// Profile functions

Settings::Settings(std::string_view key) : store_(&CurrentSettingsProvider().Store(key)) {}

int Settings::GetProfileInt(std::string_view section, std::string_view entry, int defaultValue) const {
    const auto text = store_->Read(section, entry);
    if (!text)
        return defaultValue;
    std::string_view s = *text;
    while (!s.empty() && (s.front() == ' ' || s.front() == '\t'))
        s.remove_prefix(1);
    while (!s.empty() && (s.back() == ' ' || s.back() == '\t'))
        s.remove_suffix(1);
    // from_chars rejects a leading '+', so it is dropped. "+-5" keeps it and fails instead of
    // reading -5; " +42 " becomes "42" and gives 42.
    if (s.size() > 1 && s.front() == '+' && s[1] != '-')
        s.remove_prefix(1);
    int value = 0;
    const auto [end, ec] = std::from_chars(s.data(), s.data() + s.size(), value);
    // Out-of-range text such as "2147483648", or trailing junk such as "12ab" (end stops at 'a'),
    // yields the default.
    if (s.empty() || ec != std::errc() || end != s.data() + s.size())
        return defaultValue;
    return value;
}

std::string Settings::GetProfileString(std::string_view section, std::string_view entry,
                                       std::string_view defaultValue) const {
    auto text = store_->Read(section, entry);
    return text ? std::move(*text) : std::string(defaultValue);
}

bool Settings::WriteProfileInt(std::string_view section, std::string_view entry, int value) {
    // std::to_string writes plain decimal, which GetProfileInt reads back unchanged.
    return store_->Write(section, entry, std::to_string(value));
}

bool Settings::WriteProfileString(std::string_view section, std::string_view entry, std::string_view value) {
    return store_->Write(section, entry, value);
}

bool Settings::DeleteProfileEntry(std::string_view section, std::string_view entry) {
    return store_->RemoveEntry(section, entry);
}

bool Settings::DeleteProfileSection(std::string_view section) { return store_->RemoveSection(section); }

std::filesystem::path SettingsFolder() {
    const char* xdg = std::getenv("XDG_CONFIG_HOME");
    // XDG_CONFIG_HOME counts only when absolute. Otherwise HOME is used, and "/tmp" when HOME is
    // unset or empty.
    if (xdg && *xdg == '/')
        return std::filesystem::path(xdg) / "quintalark";
    const char* home = std::getenv("HOME");
    return std::filesystem::path(home && *home ? home : "/tmp") / ".config" / "quintalark";
}

}  // namespace qk
