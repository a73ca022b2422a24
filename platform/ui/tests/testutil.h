// Small helpers shared by the user-interface layer's tests.
#pragma once

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <string_view>

#include "platform/ui/resources.h"

namespace qk::test {

// A fresh folder under the system's temporary folder, removed with the object.
class TempDir {
public:
    TempDir() {
        std::string pattern = (std::filesystem::temp_directory_path() / "qkui-test-XXXXXX").string();
        if (!mkdtemp(pattern.data()))
            throw std::runtime_error("mkdtemp failed");
        path_ = pattern;
    }
    ~TempDir() {
        std::error_code ec;
        std::filesystem::remove_all(path_, ec);
    }
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;
    const std::filesystem::path& Path() const { return path_; }

private:
    std::filesystem::path path_;
};

inline void WriteFile(const std::filesystem::path& file, std::string_view content) {
    std::filesystem::create_directories(file.parent_path());
    std::ofstream out(file, std::ios::binary);
    out << content;
}

inline std::string ReadFile(const std::filesystem::path& file) {
    std::ifstream in(file, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

inline std::filesystem::path FixtureRoot() { return std::filesystem::path(QK_SOURCE_DIR) / "platform/ui/tests/data"; }
inline std::filesystem::path SourceResources() { return std::filesystem::path(QK_SOURCE_DIR) / "resources/ui"; }

// Points the process's resources at the test fixtures (no application module)
// while it lives; then back where they were.
class FixtureResourceRoot {
public:
    FixtureResourceRoot() : saved_(ResourceRoot()) {
        SetResourceRoot(FixtureRoot());
        SetApplicationResources("");
    }
    ~FixtureResourceRoot() {
        SetApplicationResources("");
        SetResourceRoot(saved_);
    }
    FixtureResourceRoot(const FixtureResourceRoot&) = delete;
    FixtureResourceRoot& operator=(const FixtureResourceRoot&) = delete;

private:
    std::filesystem::path saved_;
};

}  // namespace qk::test
