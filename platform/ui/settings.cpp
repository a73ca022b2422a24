#include "platform/ui/settings.h"

#include <charconv>
#include <cstdlib>
#include <stdexcept>
#include <system_error>

#include <wx/fileconf.h>
#include <wx/log.h>

namespace qk {

namespace fs = std::filesystem;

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
// INI file

namespace {

wxString Wx(std::string_view s) { return wxString::FromUTF8(s.data(), s.size()); }

wxString EntryPath(std::string_view section, std::string_view entry) {
    return "/" + Wx(section) + "/" + Wx(entry);
}

}  // namespace

FileSettingsStore::FileSettingsStore(fs::path file) : file_(std::move(file)) {
    wxLogNull quiet;  // failures are reported through return values, never by a message box
    config_ = std::make_unique<wxFileConfig>(wxEmptyString, wxEmptyString, wxString(file_.string()), wxEmptyString,
                                             wxCONFIG_USE_LOCAL_FILE, wxConvUTF8);
    config_->SetExpandEnvVars(false);
    config_->SetUmask(0077);
}

FileSettingsStore::~FileSettingsStore() {
    Flush();
    wxLogNull quiet;
    config_.reset();
}

std::optional<std::string> FileSettingsStore::Read(std::string_view section, std::string_view entry) const {
    if (!IsValidName(section) || !IsValidName(entry))
        return std::nullopt;
    std::lock_guard lock(mutex_);
    wxString value;
    if (!config_->Read(EntryPath(section, entry), &value))
        return std::nullopt;
    return value.utf8_string();
}

bool FileSettingsStore::Write(std::string_view section, std::string_view entry, std::string_view value) {
    if (!IsValidName(section) || !IsValidName(entry))
        return false;
    std::lock_guard lock(mutex_);
    wxLogNull quiet;
    return config_->Write(EntryPath(section, entry), Wx(value));
}

bool FileSettingsStore::RemoveEntry(std::string_view section, std::string_view entry) {
    if (!IsValidName(section) || !IsValidName(entry))
        return false;
    std::lock_guard lock(mutex_);
    wxLogNull quiet;
    return config_->DeleteEntry(EntryPath(section, entry), false);
}

bool FileSettingsStore::RemoveSection(std::string_view section) {
    if (!IsValidName(section))
        return false;
    std::lock_guard lock(mutex_);
    wxLogNull quiet;
    return config_->DeleteGroup("/" + Wx(section));
}

bool FileSettingsStore::Flush() {
    std::lock_guard lock(mutex_);
    wxLogNull quiet;
    std::error_code ec;
    const fs::path folder = file_.parent_path();
    if (!folder.empty() && !fs::exists(folder, ec)) {
        fs::create_directories(folder, ec);
        if (ec)
            return false;
        fs::permissions(folder, fs::perms::owner_all, ec);
    }
    return config_->Flush();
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

FileSettingsProvider::FileSettingsProvider(fs::path folder) : folder_(std::move(folder)) {}

SettingsStore& FileSettingsProvider::Store(std::string_view key) {
    if (key.empty() || key == "." || key == ".." || key.find('/') != std::string_view::npos ||
        key.find('\0') != std::string_view::npos)
        throw std::invalid_argument("a settings key must be a plain file name: " + std::string(key));
    std::lock_guard lock(mutex_);
    auto it = stores_.find(key);
    if (it == stores_.end()) {
        auto store = std::make_unique<FileSettingsStore>(folder_ / (std::string(key) + ".ini"));
        it = stores_.emplace(std::string(key), std::move(store)).first;
    }
    return *it->second;
}

bool FileSettingsProvider::FlushAll() {
    std::lock_guard lock(mutex_);
    bool ok = true;
    for (auto& [key, store] : stores_)
        ok = store->Flush() && ok;
    return ok;
}

fs::path FileSettingsProvider::DefaultFolder() {
    const char* xdg = std::getenv("XDG_CONFIG_HOME");
    if (xdg && *xdg == '/')
        return fs::path(xdg) / "quintalark";
    const char* home = std::getenv("HOME");
    return fs::path(home && *home ? home : "/tmp") / ".config" / "quintalark";
}

namespace {
std::mutex gProviderMutex;
std::unique_ptr<SettingsProvider> gProvider;
}  // namespace

std::unique_ptr<SettingsProvider> InstallSettingsProvider(std::unique_ptr<SettingsProvider> provider) {
    std::lock_guard lock(gProviderMutex);
    std::swap(gProvider, provider);
    return provider;
}

SettingsProvider& CurrentSettingsProvider() {
    std::lock_guard lock(gProviderMutex);
    if (!gProvider)
        gProvider = std::make_unique<MemorySettingsProvider>();
    return *gProvider;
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
    if (s.size() > 1 && s.front() == '+' && s[1] != '-')
        s.remove_prefix(1);
    int value = 0;
    const auto [end, ec] = std::from_chars(s.data(), s.data() + s.size(), value);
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
    return store_->Write(section, entry, std::to_string(value));
}

bool Settings::WriteProfileString(std::string_view section, std::string_view entry, std::string_view value) {
    return store_->Write(section, entry, value);
}

bool Settings::DeleteProfileEntry(std::string_view section, std::string_view entry) {
    return store_->RemoveEntry(section, entry);
}

bool Settings::DeleteProfileSection(std::string_view section) { return store_->RemoveSection(section); }

}  // namespace qk
