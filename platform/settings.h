// The suite's settings, kept the way the profile functions keep them: values
// addressed by a key (the program's or the engine's), a section and an entry
// name; integers and strings; the caller's default when a value is absent.
//
// A key is one store: the per-application level that the registry keeps under a
// key is not kept, so the engine and the dialog library, which both use the
// engine's key, share one store. This is the interface with a store in memory
// (tests, tools); the program keeps each key in an INI file under the XDG config
// folder (FileSettingsProvider, platform/ui/settings.h, over wxFileConfig).
// Which kind is in use is decided once at start-up with InstallSettingsProvider().
#pragma once

#include <filesystem>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>

namespace qk {

// The registry keys of the suite.
inline constexpr std::string_view kAppSettingsKey = "Vardune for Quintalark";                  // main program
inline constexpr std::string_view kEngineSettingsKey = "Tavrin --- Quintalark Applications";   // engine, dialogs

// The values of one key. Section and entry names must be non-empty and hold no
// '/'; a read of such a name finds nothing and a write of it is refused.
class SettingsStore {
public:
    virtual ~SettingsStore() = default;
    virtual std::optional<std::string> Read(std::string_view section, std::string_view entry) const = 0;
    virtual bool Write(std::string_view section, std::string_view entry, std::string_view value) = 0;
    virtual bool RemoveEntry(std::string_view section, std::string_view entry) = 0;
    virtual bool RemoveSection(std::string_view section) = 0;
    // Makes the values lasting (a no-op in memory). False when that failed.
    virtual bool Flush() = 0;

    static bool IsValidName(std::string_view name);
};

class MemorySettingsStore final : public SettingsStore {
public:
    std::optional<std::string> Read(std::string_view section, std::string_view entry) const override;
    bool Write(std::string_view section, std::string_view entry, std::string_view value) override;
    bool RemoveEntry(std::string_view section, std::string_view entry) override;
    bool RemoveSection(std::string_view section) override;
    bool Flush() override { return true; }

private:
    mutable std::mutex mutex_;
    std::map<std::string, std::map<std::string, std::string, std::less<>>, std::less<>> values_;
};

// Hands out the one store of each key; the same key always gives the same store
// (the engine and the dialog library share theirs).
class SettingsProvider {
public:
    virtual ~SettingsProvider() = default;
    virtual SettingsStore& Store(std::string_view key) = 0;
    // Flushes every store handed out so far; false when one failed.
    virtual bool FlushAll() = 0;
};

class MemorySettingsProvider final : public SettingsProvider {
public:
    SettingsStore& Store(std::string_view key) override;
    bool FlushAll() override { return true; }

private:
    std::mutex mutex_;
    std::map<std::string, std::unique_ptr<MemorySettingsStore>, std::less<>> stores_;
};

// The provider of the process.
// Owner: the program installs its provider at start-up and takes it back (and
// flushes it) before it ends, best with a ScopedSettingsProvider held by its
// application object; tests do the same. Until a provider is installed, one in
// memory is used. The provider in force is never ended by static destruction,
// so nothing is written while the process tears down its statics.
// Threads: installing and finding the provider are safe from any thread; a
// provider must outlive every Settings made from it (install before the
// libraries start, take back after they end).
// InstallSettingsProvider returns the one it replaces, which the caller owns.
std::unique_ptr<SettingsProvider> InstallSettingsProvider(std::unique_ptr<SettingsProvider> provider);
SettingsProvider& CurrentSettingsProvider();

// Installs a provider for the life of the object; at its end the provider is
// taken back, flushed and ended, and the one it replaced is installed again.
class ScopedSettingsProvider {
public:
    explicit ScopedSettingsProvider(std::unique_ptr<SettingsProvider> provider);
    ~ScopedSettingsProvider();
    ScopedSettingsProvider(const ScopedSettingsProvider&) = delete;
    ScopedSettingsProvider& operator=(const ScopedSettingsProvider&) = delete;

    SettingsProvider& Provider() const { return *provider_; }

private:
    SettingsProvider* provider_;
    std::unique_ptr<SettingsProvider> previous_;
};

// The profile functions over one key.
class Settings {
public:
    // The store of `key` from the installed provider.
    explicit Settings(std::string_view key);
    // A given store (tests).
    explicit Settings(SettingsStore& store) : store_(&store) {}

    // The value as a decimal integer; `defaultValue` when absent or when the stored
    // text is not a whole number of the int range.
    int GetProfileInt(std::string_view section, std::string_view entry, int defaultValue) const;
    // The stored text; `defaultValue` when absent.
    std::string GetProfileString(std::string_view section, std::string_view entry,
                                 std::string_view defaultValue = {}) const;
    bool WriteProfileInt(std::string_view section, std::string_view entry, int value);
    bool WriteProfileString(std::string_view section, std::string_view entry, std::string_view value);
    bool DeleteProfileEntry(std::string_view section, std::string_view entry);
    bool DeleteProfileSection(std::string_view section);
    bool Flush() { return store_->Flush(); }

    SettingsStore& Store() const { return *store_; }

private:
    SettingsStore* store_;
};

// The user's settings folder, where the program keeps its settings files and
// what else belongs to the user rather than to the application folder:
// $XDG_CONFIG_HOME/quintalark, or $HOME/.config/quintalark when that is not
// set to an absolute path.
std::filesystem::path SettingsFolder();

}  // namespace qk
