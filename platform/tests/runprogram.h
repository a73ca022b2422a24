// Other programs in tests: run one with its arguments (no shell) and collect
// what it prints; the names a shared library exports.
#pragma once

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <filesystem>
#include <set>
#include <string>
#include <vector>

extern char** environ;

namespace qktest {

struct ProgramRun {
    int status = -1;  // the exit status; -1 when it did not start or did not exit
    std::string out;  // what it wrote to its standard output
};

// Runs argv[0] (an absolute path) with the arguments and waits for it.
inline ProgramRun RunProgram(const std::vector<std::string>& argv) {
    ProgramRun run;
    int fds[2];
    if (::pipe2(fds, O_CLOEXEC) != 0) return run;
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, fds[1], STDOUT_FILENO);
    std::vector<char*> args;
    for (const auto& a : argv) args.push_back(const_cast<char*>(a.c_str()));
    args.push_back(nullptr);
    pid_t pid = 0;
    const int rc = ::posix_spawn(&pid, args[0], &actions, nullptr, args.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    ::close(fds[1]);
    if (rc == 0) {
        char buf[65536];
        ssize_t n;
        while ((n = ::read(fds[0], buf, sizeof buf)) > 0 || (n < 0 && errno == EINTR)) {
            if (n > 0) run.out.append(buf, static_cast<size_t>(n));
        }
        int status = 0;
        while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
        }
        run.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    }
    ::close(fds[0]);
    return run;
}

// The names of the symbols a shared library exports (nm -D --defined-only);
// empty when nm fails.
inline std::set<std::string> ExportedNames(const std::filesystem::path& library) {
    const ProgramRun run = RunProgram({"/usr/bin/nm", "-D", "--defined-only", library.string()});
    std::set<std::string> names;
    if (run.status != 0) return names;
    size_t start = 0;
    while (start < run.out.size()) {
        size_t end = run.out.find('\n', start);
        if (end == std::string::npos) end = run.out.size();
        const std::string line = run.out.substr(start, end - start);
        const size_t space = line.rfind(' ');
        if (!line.empty()) names.insert(space == std::string::npos ? line : line.substr(space + 1));
        start = end + 1;
    }
    return names;
}

}  // namespace qktest
