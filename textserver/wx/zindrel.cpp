// The text-item server program. Started without arguments it registers itself
// (in the application folder's server registry, or in the user's when that
// folder can't be written; nothing is written when the registration is
// there already) and ends without a window. Started with "--embedding <fd>
// [--block <name>]" it answers its container on that descriptor until the
// container closes it (platform/embed/wx/embedserve.h); its windows
// (zindrelwindows.h) show only when a verb asks for them, in the interface
// language of the settings, and stay above the program that waits for them.
#include <cstdio>
#include <filesystem>
#include <memory>
#include <string>

#include "platform/embed/serverlink.h"
#include "platform/embed/wx/embedserve.h"
#include "platform/settings.h"
#include "textserver/core/zindrelserver.h"
#include "textserver/wx/zindrelwindows.h"

// The desktop libraries keep data for the life of the process that the leak
// checker of sanitizer builds would report when the server ends.
extern "C" const char* __lsan_default_suppressions() {
    return "leak:libfontconfig.so\nleak:libdbus-1.so\nleak:libglib-2.0.so\nleak:libgobject-2.0.so\n"
           "leak:libgio-2.0.so\nleak:libgtk-3.so\nleak:libgdk-3.so\nleak:libpango-1.0.so\n"
           "leak:libpangocairo-1.0.so\nleak:libpangoft2-1.0.so\nleak:libcairo.so\nleak:libharfbuzz.so\n"
           "leak:libatk-1.0.so\nleak:libatk-bridge-2.0.so\nleak:libatspi.so\n";
}

namespace {

std::filesystem::path ProgramPath() {
    std::error_code ec;
    return std::filesystem::read_symlink("/proc/self/exe", ec);
}

int Register(const std::filesystem::path& program) {
    try {
        qk::ServerRegistry(program.parent_path(), qk::SettingsFolder())
            .Register(qk::kZindrelClassId, program.filename().string());
    } catch (const std::exception& e) {
        std::fprintf(stderr, "zindrel: cannot register: %s\n", e.what());
        return 1;
    }
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    const std::filesystem::path program = ProgramPath();
    if (argc == 1) return Register(program);
    if ((argc == 3 || argc == 5) && std::string(argv[1]) == qk::kEmbeddingSwitch) {
        const int fd = qk::EmbeddingDescriptor(argv[2]);
        if (fd < 0) return 2;
        std::string blockName;
        if (argc == 5) {
            if (std::string(argv[3]) != qk::kBlockSwitch) return 2;
            blockName = argv[4];
        }
        zindrel::WindowsUi ui;
        std::unique_ptr<qk::ZindrelServer> server;
        return qk::ServeContainer(fd, program.parent_path(), zindrel::kResources, argv[0], [&](bool windows) {
            server = std::make_unique<qk::ZindrelServer>(windows ? &ui : nullptr, qk::CZindrelDoc::DefaultGuiFont(),
                                                         blockName);
            return [&](const qk::EmbedRequest& r) { return server->Handle(r); };
        });
    }
    std::fprintf(stderr, "usage: zindrel [--embedding <descriptor> [--block <name>]]\n");
    return 2;
}
