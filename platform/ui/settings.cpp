#include "platform/ui/settings.h"

#include <cstdlib>
#include <stdexcept>

#include <wx/fileconf.h>
#include <wx/log.h>

namespace qk {

namespace fs = std::filesystem;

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
// Provider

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

}  // namespace qk
