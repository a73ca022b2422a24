// Files for tests: a fresh folder for each test, and whole files
// written and read as bytes.
#pragma once

#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <string>
#include <vector>

namespace qktest {

// An empty folder under the system's temporary folder, named after `prefix`,
// the process and the running test.
inline std::filesystem::path FreshTestDir(const std::string& prefix) {
    const std::filesystem::path path =
        std::filesystem::temp_directory_path() /
        (prefix + std::to_string(::getpid()) + "_" + ::testing::UnitTest::GetInstance()->current_test_info()->name());
    std::filesystem::remove_all(path);
    std::filesystem::create_directories(path);
    return path;
}

// A fresh test folder, removed with the object.
class TempDir {
public:
    explicit TempDir(const std::string& prefix) : path_(FreshTestDir(prefix)) {}
    ~TempDir() { std::filesystem::remove_all(path_); }
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;
    const std::filesystem::path& Path() const { return path_; }

private:
    std::filesystem::path path_;
};

// Sets an environment variable for the lifetime of the object and puts the old
// value (or its absence) back afterwards.
class ScopedEnv {
public:
    ScopedEnv(const char* name, const std::string& value) : name_(name) {
        if (const char* old = std::getenv(name)) saved_ = old;
        ::setenv(name, value.c_str(), 1);
    }
    ~ScopedEnv() {
        if (saved_) {
            ::setenv(name_.c_str(), saved_->c_str(), 1);
        } else {
            ::unsetenv(name_.c_str());
        }
    }
    ScopedEnv(const ScopedEnv&) = delete;
    ScopedEnv& operator=(const ScopedEnv&) = delete;

private:
    std::string name_;
    std::optional<std::string> saved_;
};

inline void WriteBytes(const std::filesystem::path& p, const std::vector<uint8_t>& b) {
    std::ofstream out(p, std::ios::binary);
    out.write(reinterpret_cast<const char*>(b.data()), static_cast<std::streamsize>(b.size()));
}

inline std::vector<uint8_t> ReadBytes(const std::filesystem::path& p) {
    std::ifstream in(p, std::ios::binary);
    return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), {});
}

}  // namespace qktest

#include <sys/stat.h>

#include <chrono>
#include <fcntl.h>
#include <future>

namespace qktest {

// Makes a named pipe at `fifo` and runs `call` (which reads it) on another
// thread. True when the call returned within a few seconds. If it blocked, the
// pipe is opened for writing and closed so that the call ends and the test
// fails instead of hanging.
template <typename Call>
bool ReturnsAtOnceOnAFifo(const std::filesystem::path& fifo, Call call) {
    if (::mkfifo(fifo.c_str(), 0600) != 0) {
        ADD_FAILURE() << "cannot make a named pipe at " << fifo;
        return false;
    }
    auto done = std::async(std::launch::async, call);
    if (done.wait_for(std::chrono::seconds(5)) == std::future_status::ready) {
        done.get();
        return true;
    }
    const int fd = ::open(fifo.c_str(), O_WRONLY | O_NONBLOCK);
    if (fd >= 0) ::close(fd);
    done.wait();
    return false;
}

}  // namespace qktest
