// The settings store of the program: one INI file per key under the XDG config
// folder, over wxFileConfig. The interface, the store in memory and the
// provider in force are in platform/settings.h.
#pragma once

#include "platform/settings.h"

#include <cstdint>
#include <filesystem>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>

class wxFileConfig;

namespace qk {

// One INI file (wxFileConfig) per key. The file is read when the store is made
// (a regular file of at most kMaxFileBytes) and written with qk::SaveFile
// (platform/safesave.h) by Flush and at destruction, when something changed.
// Environment variables in values are never expanded.
//
// Nothing read is lost: lines that are not UTF-8 (written in a code page, or
// damaged) are written back byte for byte, and their values read in the code
// page in force. A file that is there but cannot be read whole (larger than
// kMaxFileBytes, unreadable, no regular file, holding a zero byte) is never
// written over: the store starts empty and Flush returns false.
class FileSettingsStore final : public SettingsStore {
public:
    static constexpr uint64_t kMaxFileBytes = uint64_t{4} << 20;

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
    bool keepFile_ = false;  // the file could not be read whole: never write over it
    bool dirty_ = false;     // changed since the last flush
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
