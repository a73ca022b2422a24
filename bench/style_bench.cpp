// Loading "StyleRes.dat" with 200 styles of 21 sections each. The file is made
// here with the builder's writer: every real section is a 2-bar pattern of six
// parts in sixteenth notes, the minor sections are the empty default.
#include "engine/core/stylefile.h"
#include "stylebuilder/styleresfile.h"

#include <benchmark/benchmark.h>

#include <filesystem>
#include <string>
#include <unistd.h>
#include <vector>

namespace {

namespace fmt = qk::stylefmt;

void PutChunk(std::vector<uint8_t>& image, const std::vector<uint8_t>& data) {
    image.insert(image.end(), {'M', 'T', 'r', 'k'});
    const uint32_t n = static_cast<uint32_t>(data.size());
    image.insert(image.end(), {uint8_t(n >> 24), uint8_t(n >> 16), uint8_t(n >> 8), uint8_t(n)});
    image.insert(image.end(), data.begin(), data.end());
}

std::vector<uint8_t> SectionImage(int seed) {
    std::vector<uint8_t> image{'M', 'T', 'h', 'd', 0, 0, 0, 6, 0, 1, 0, 7, 0, 120};
    PutChunk(image, {0x00, 0xFF, 0x51, 0x03, 0x07, 0xA1, 0x20, 0x00, 0xFF, 0x58, 0x04, 0x04, 0x02, 0x18, 0x08,
                     0x87, 0x40, 0xFF, 0x2F, 0x00});  // end at 960
    for (int part = 0; part < 6; ++part) {
        const uint8_t ch = static_cast<uint8_t>(9 + part);
        std::vector<uint8_t> t{0x00, static_cast<uint8_t>(0xC0 | ch), static_cast<uint8_t>(seed % 100)};
        for (int step = 0; step < 32; ++step) {
            const uint8_t key = static_cast<uint8_t>(36 + (seed + step * 7 + part * 5) % 48);
            t.insert(t.end(), {0x00, static_cast<uint8_t>(0x90 | ch), key, 90, 0x1E, static_cast<uint8_t>(0x80 | ch), key, 0});
        }
        t.insert(t.end(), {0x00, 0xFF, 0x2F, 0x00});
        PutChunk(image, t);
    }
    return image;
}

std::vector<uint8_t> MakeFile() {
    std::vector<StyleResStyle> styles;
    for (int n = 0; n < static_cast<int>(fmt::kMaxStyles); ++n) {
        StyleResStyle style;
        style.name = "Style " + std::to_string(n + 1);
        for (int e = 0; e < fmt::kSectionCount; ++e) {
            const int index = fmt::kEntrySection[static_cast<std::size_t>(e)];
            StyleResSection s;
            s.name = std::string(fmt::kSectionNames[static_cast<std::size_t>(index)]);
            if (e >= 10 && e < 20) {
                s.data.assign(fmt::kEmptySection.begin(), fmt::kEmptySection.end());
            } else {
                s.data = SectionImage(n * 21 + e);
                s.origin = static_cast<uint16_t>(index);
            }
            style.sections.push_back(std::move(s));
        }
        styles.push_back(std::move(style));
    }
    std::vector<uint8_t> file;
    qk::Message message;
    if (!BuildStyleResFile(styles, file, message))
        file.clear();
    return file;
}

const std::vector<uint8_t>& File() {
    static const std::vector<uint8_t> file = MakeFile();
    return file;
}

void BM_ReadStyleFileFromMemory(benchmark::State& state) {
    const auto& file = File();
    for (auto _ : state) {
        qk::Message error;
        auto data = CStyleData::Read(file, error);
        if (!data || data->Count() != 200)
            state.SkipWithError("the style file was not read");
        benchmark::DoNotOptimize(data);
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(file.size()));
}
BENCHMARK(BM_ReadStyleFileFromMemory)->Unit(benchmark::kMillisecond);

void BM_LoadStyleFileFromDisk(benchmark::State& state) {
    const auto path = std::filesystem::temp_directory_path() / ("style_bench_" + std::to_string(::getpid()) + ".dat");
    qk::Message message;
    if (!WriteFileReplacing(path, File(), message)) {
        state.SkipWithError(message.English().c_str());
        return;
    }
    CStyleLibrary library;
    qk::Message error;
    for (auto _ : state) {
        if (!library.Load(path, error))
            state.SkipWithError(error.English().c_str());
    }
    std::filesystem::remove(path);
}
BENCHMARK(BM_LoadStyleFileFromDisk)->Unit(benchmark::kMillisecond);

}  // namespace
