// qkresc: checks the user-interface resources of every deliverable and, when all
// is well, copies them into the application folder.
//
//     qkresc <resources folder> [<destination folder>]
//
// Each problem is printed as "file:line: message"; the exit status is 1 when
// there was one, 2 on bad use or a failed copy.
#include <cstdio>
#include <filesystem>
#include <system_error>

#include "platform/ui/resources.h"

namespace fs = std::filesystem;

int main(int argc, char** argv) {
    if (argc < 2 || argc > 3) {
        std::fprintf(stderr, "usage: qkresc <resources folder> [<destination folder>]\n");
        return 2;
    }
    const fs::path source = argv[1];
    const qk::ResourceProblems problems = qk::ValidateResourceTree(source);
    for (const auto& p : problems)
        std::fprintf(stderr, "%s/%s\n", source.string().c_str(), p.ToString().c_str());
    if (!problems.empty()) {
        std::fprintf(stderr, "qkresc: %zu problem(s) in the resources\n", problems.size());
        return 1;
    }
    if (argc == 3) {
        const fs::path dest = argv[2];
        std::error_code ec;
        fs::create_directories(dest, ec);
        for (const auto& module : fs::directory_iterator(source, ec)) {
            if (!module.is_directory())
                continue;
            const fs::path target = dest / module.path().filename();
            fs::remove_all(target, ec);
            if (!ec)
                fs::copy(module.path(), target, fs::copy_options::recursive, ec);
            if (ec) {
                std::fprintf(stderr, "qkresc: cannot copy %s to %s: %s\n", module.path().string().c_str(),
                             target.string().c_str(), ec.message().c_str());
                return 2;
            }
        }
        if (ec) {
            std::fprintf(stderr, "qkresc: %s\n", ec.message().c_str());
            return 2;
        }
    }
    return 0;
}
