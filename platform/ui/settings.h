// The settings store of the program: one INI file per key under the XDG config
// folder, over wxFileConfig. The interface, the store in memory and the
// provider in force are in platform/settings.h.
#pragma once

#include "platform/settings.h"

#include <filesystem>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>

class wxFileConfig;

namespace qk {

// One INI file (wxFileConfig) per key. The file is read when the store is made and
// written (through a temporary file that is renamed) by Flush and at destruction.
// Environment variables in values are never expanded.
class FileSettingsStore final : public SettingsStore {
public:
    explicit FileSettingsStore(std::filesystem::path file);
    ~FileSettingsStore() override;

    std::optional<std::string> Read(std::string_view section, std::string_view entry) const override;
    bool Write(std::string_view section, std::string_view entry, std::string_view value) override;
    bool RemoveEntry(std::string_view section, std::string_view entry) override;
    bool RemoveSection(std::string_view section) override;
    bool Flush() override;

    const std::filesystem::path& File() const { return file_; }

private:
    std::filesystem::path file_;
    mutable std::mutex mutex_;
    std::unique_ptr<wxFileConfig> config_;
};

// Keeps key K in the file <folder>/K.ini.
class FileSettingsProvider final : public SettingsProvider {
public:
    explicit FileSettingsProvider(std::filesystem::path folder);
    SettingsStore& Store(std::string_view key) override;
    bool FlushAll() override;

    const std::filesystem::path& Folder() const { return folder_; }

    // $XDG_CONFIG_HOME/quintalark, or $HOME/.config/quintalark when that is not
    // set to an absolute path.
    static std::filesystem::path DefaultFolder();

private:
    std::filesystem::path folder_;
    std::mutex mutex_;
    std::map<std::string, std::unique_ptr<FileSettingsStore>, std::less<>> stores_;
};

}  // namespace qk
