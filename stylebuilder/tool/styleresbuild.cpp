// styleresbuild: makes "StyleRes.dat" from accompaniment-style MIDI files with
// the style builder's own import and cut, without its windows.
//
//   styleresbuild [--minor-flag 0|1|auto] -o OUT.dat INPUT...
//
// Each INPUT is a MIDI file or a folder; the ".mid" files of a folder are taken
// in the order of their names. The styles are numbered 1..n in the order given.
// --minor-flag sets the minor-sections flag of every style: 0, 1, or auto (the
// default, as the builder's window writes it: 1 for a style that has minor
// sections, so that the player sounds them).
#include "stylebuilder/stylelist.h"

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

namespace {

int Usage() {
    std::fprintf(stderr, "usage: styleresbuild [--minor-flag 0|1|auto] -o OUT.dat INPUT...\n");
    return 2;
}

bool IsMidiFile(const std::filesystem::path& p) {
    std::string ext = p.extension().string();
    std::transform(ext.begin(), ext.end(), ext.begin(), [](unsigned char c) { return std::tolower(c); });
    return ext == ".mid";
}

}  // namespace

int main(int argc, char** argv) {
    std::filesystem::path out;
    std::string minorFlag = "auto";
    std::vector<std::filesystem::path> inputs;
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        if (arg == "-o" && i + 1 < argc) {
            out = argv[++i];
        } else if (arg == "--minor-flag" && i + 1 < argc) {
            minorFlag = argv[++i];
            if (minorFlag != "0" && minorFlag != "1" && minorFlag != "auto")
                return Usage();
        } else if (!arg.empty() && arg[0] == '-') {
            return Usage();
        } else {
            inputs.emplace_back(arg);
        }
    }
    if (out.empty() || inputs.empty())
        return Usage();

    std::vector<std::filesystem::path> files;
    for (const auto& in : inputs) {
        std::error_code ec;
        if (std::filesystem::is_directory(in, ec)) {
            std::vector<std::filesystem::path> found;
            for (const auto& entry : std::filesystem::directory_iterator(in, ec))
                if (entry.is_regular_file() && IsMidiFile(entry.path()))
                    found.push_back(entry.path());
            std::sort(found.begin(), found.end());
            files.insert(files.end(), found.begin(), found.end());
        } else {
            files.push_back(in);
        }
    }

    CStyleList list;
    for (const auto& file : files) {
        auto source = std::make_shared<CStyleSource>();
        qk::Message message;
        if (!source->Import(file, std::string(), message)) {
            std::fprintf(stderr, "styleresbuild: %s: %s\n", file.string().c_str(),
                         message ? message.English().c_str() : source->Problem().c_str());
            return 1;
        }
        if (minorFlag != "auto")
            source->SetMinorFlag(minorFlag == "1" ? 1 : 0);
        list.Append(std::move(source));
    }
    qk::Message message;
    if (!list.Export(out, message)) {
        std::fprintf(stderr, "styleresbuild: %s\n", message.English().c_str());
        return 1;
    }
    std::printf("styleresbuild: %d styles written to %s\n", list.Count(), out.string().c_str());
    return 0;
}
