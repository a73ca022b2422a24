#include "stylebuilder/styleproject.h"

#include "stylebuilder/styleresfile.h"
#include "stylebuilder/tests/smfwriter.h"
#include "platform/tests/savefailures.h"
#include "platform/tests/testfiles.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <set>

namespace {

using namespace testsmf;

// Two entries as the builder stores them, written out byte by byte: the count,
// then per entry the path and the name as length-prefixed strings. The second
// path is 300 bytes long, so its length takes the 0xFF form with 16 bits.
Bytes HandWrittenProject() {
    Bytes b{0x02, 0x00, 0x00, 0x00,
            0x0A, '/', 's', '/', 'P', 'o', 'p', '.', 'm', 'i', 'd',
            0x03, 'P', 'o', 'p',
            0xFF, 0x2C, 0x01};
    b.insert(b.end(), 300, 'a');
    b.push_back(0x00);  // an empty name
    return b;
}

std::vector<StyleProjectEntry> HandWrittenEntries() {
    return {{"/s/Pop.mid", "Pop"}, {std::string(300, 'a'), ""}};
}

// A style MIDI file with the eleven required section markers, one bar each;
// `trackName` empty: the first track has no name.
Bytes StyleMidi(const std::string& trackName, bool complete = true) {
    static const char* const kMarkers[] = {"IntroA", "MainA",   "FillAA", "FillAB", "EndingA", "IntroB",
                                           "MainB",  "FillBB", "FillBA", "EndingB", "Setup"};
    TestTrack t0;
    if (!trackName.empty())
        t0.Meta(0, 0x03, trackName);
    t0.Tempo(0, 500000).Meter(0, 4, 2);
    int64_t tick = 0;
    for (const char* m : kMarkers) {
        if (complete || std::string(m) != "MainB")
            t0.Marker(tick, m);
        tick += 480;
    }
    TestTrack t1;
    t1.Note(0, 240, 10, 36).Note(480, 720, 10, 43);
    return File({t0, t1}, 120, tick);
}

std::filesystem::path Out(const std::string& name) { return std::filesystem::path(QK_TEST_OUTPUT) / name; }

void WriteBytes(const std::filesystem::path& path, const Bytes& bytes) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

Bytes ReadBytes(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    return Bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

}  // namespace

TEST(StyleProject, EncodesTheListAsCountPathsAndNames) {
    EXPECT_EQ(EncodeStyleProject(HandWrittenEntries()), HandWrittenProject());
    EXPECT_EQ(EncodeStyleProject({}), (Bytes{0, 0, 0, 0}));

    std::vector<StyleProjectEntry> entries;
    qk::Message error;
    ASSERT_TRUE(DecodeStyleProject(HandWrittenProject(), entries, error)) << error;
    EXPECT_EQ(entries, HandWrittenEntries());
    ASSERT_TRUE(DecodeStyleProject(Bytes{0, 0, 0, 0}, entries, error)) << error;
    EXPECT_TRUE(entries.empty());
}

TEST(StyleProject, RefusesWhatIsNotOneWholeProject) {
    const Bytes good = HandWrittenProject();
    std::vector<Bytes> bad;
    for (std::size_t n = 0; n < good.size(); ++n)
        bad.emplace_back(good.begin(), good.begin() + static_cast<std::ptrdiff_t>(n));  // every cut
    Bytes moreThanStored = good;
    moreThanStored[0] = 3;
    bad.push_back(moreThanStored);
    bad.push_back(Bytes{0xFF, 0xFF, 0xFF, 0xFF, 0, 0});  // a count no file can hold
    Bytes trailing = good;
    trailing.push_back(0);
    bad.push_back(trailing);
    Bytes reservedLength = good;
    reservedLength[20] = 0xFE;  // the 16-bit length 0xFFFE is not a string form
    reservedLength[21] = 0xFF;
    bad.push_back(reservedLength);

    for (const Bytes& b : bad) {
        std::vector<StyleProjectEntry> entries = {{"kept", "as it was"}};
        qk::Message error;
        EXPECT_FALSE(DecodeStyleProject(b, entries, error)) << b.size();
        EXPECT_TRUE(error.Is(builder_msg::kNotAProject)) << error;
        EXPECT_EQ(entries, (std::vector<StyleProjectEntry>{{"kept", "as it was"}})) << b.size();
    }
}

TEST(StyleProject, SavesAndLoadsTheListImportingEveryFileAgain) {
    const auto named = Out("project-named.mid");
    const auto unnamed = Out("project-unnamed.mid");
    WriteBytes(named, StyleMidi("Swing Time"));
    WriteBytes(unnamed, StyleMidi(""));

    CStyleList list;
    for (const auto& path : {named, unnamed}) {
        auto s = std::make_shared<CStyleSource>();
        qk::Message message;
        ASSERT_TRUE(s->Import(path, "", message)) << message;
        list.Append(s);
    }
    list.MoveUp(1);  // the order of the list is what is kept
    ASSERT_EQ(list.At(0).source->Name(), "project-unnamed");  // its file title
    list.At(0).source->SetName("Ballad");

    const auto project = Out("project.sty");
    qk::Message message;
    ASSERT_TRUE(SaveStyleProject(project, list, message)) << message;
    EXPECT_EQ(ReadBytes(project),
              EncodeStyleProject({{unnamed.string(), "Ballad"}, {named.string(), "Swing Time"}}));

    CStyleList loaded;
    loaded.Append(std::make_shared<CStyleSource>());  // replaced by the project's list
    std::vector<std::string> problems;
    ASSERT_TRUE(LoadStyleProject(project, loaded, problems, message)) << message;
    EXPECT_TRUE(problems.empty());
    ASSERT_EQ(loaded.Count(), 2);
    for (int i = 0; i < 2; ++i) {
        EXPECT_EQ(loaded.At(i).index, i + 1);
        EXPECT_TRUE(loaded.At(i).source->IsLoaded());
        EXPECT_EQ(loaded.At(i).source->SectionAt(1).image, list.At(i).source->SectionAt(1).image);
    }
    // The stored name names a file without a track name; a track name wins.
    EXPECT_EQ(loaded.At(0).source->Name(), "Ballad");
    EXPECT_EQ(loaded.At(1).source->Name(), "Swing Time");
    EXPECT_EQ(loaded.At(0).source->Path(), unnamed);

    // A file gone or broken since: its entry stays, unloaded, and is kept by
    // the next save; the export names it.
    std::filesystem::remove(named);
    WriteBytes(unnamed, StyleMidi("", false));
    ASSERT_TRUE(LoadStyleProject(project, loaded, problems, message)) << message;
    ASSERT_EQ(loaded.Count(), 2);
    EXPECT_FALSE(loaded.At(0).source->IsLoaded());
    EXPECT_FALSE(loaded.At(1).source->IsLoaded());
    EXPECT_EQ(loaded.At(1).source->Name(), "Swing Time");
    EXPECT_EQ(problems, (std::vector<std::string>{unnamed.string() + ": No MainB Section!",
                                                  named.string() + ": cannot open the file"}));
    const auto resaved = Out("project-resaved.sty");
    ASSERT_TRUE(SaveStyleProject(resaved, loaded, message)) << message;
    EXPECT_EQ(ReadBytes(resaved), ReadBytes(project));
    EXPECT_FALSE(loaded.Export(Out("project.dat"), message));
    EXPECT_EQ(message.English(), "the project-unnamed.mid file is not loaded!");

    for (const auto& p : {unnamed, project, resaved})
        std::filesystem::remove(p);
}

TEST(StyleProject, AProjectThatCannotBeReadLeavesTheListAlone) {
    CStyleList list;
    auto kept = std::make_shared<CStyleSource>();
    list.Append(kept);
    std::vector<std::string> problems;
    qk::Message message;

    EXPECT_FALSE(LoadStyleProject(Out("no-such-project.sty"), list, problems, message));
    EXPECT_FALSE(message.Empty());
    const auto damaged = Out("project-damaged.sty");
    Bytes cut = HandWrittenProject();
    cut.pop_back();
    WriteBytes(damaged, cut);
    message = {};
    EXPECT_FALSE(LoadStyleProject(damaged, list, problems, message));
    EXPECT_TRUE(message.Is(builder_msg::kNotAProject)) << message;
    ASSERT_EQ(list.Count(), 1);
    EXPECT_EQ(list.At(0).source, kept);

    // A save that cannot be written says so.
    EXPECT_FALSE(SaveStyleProject(Out("no-such-folder") / "p.sty", list, message));
    std::filesystem::remove(damaged);
}

// Every save of the builder (the style data file, the export of the list, the
// project) on a disk that fails at each step: the old file stays whole, no
// temporary file is left and the message says the file cannot be written.
TEST(StyleBuilderSaves, AFailingDiskKeepsTheOldFileAndSaysSo) {
    qktest::TempDir dir("builder_save_");
    const auto midi = dir.Path() / "style.mid";
    WriteBytes(midi, StyleMidi("Pop"));
    CStyleList list;
    auto source = std::make_shared<CStyleSource>();
    qk::Message message;
    ASSERT_TRUE(source->Import(midi, "", message)) << message;
    list.Append(source);

    const Bytes old = {'o', 'l', 'd'};
    struct Writer {
        const char* name;
        std::function<bool(const std::filesystem::path&, qk::Message&)> save;
    };
    const Writer writers[] = {
        {"style data", [&](const std::filesystem::path& p, qk::Message& m) {
             return WriteStyleResFile(p, {source->ToResStyle()}, m);
         }},
        {"export", [&](const std::filesystem::path& p, qk::Message& m) { return list.Export(p, m); }},
        {"project", [&](const std::filesystem::path& p, qk::Message& m) { return SaveStyleProject(p, list, m); }},
    };
    for (const Writer& w : writers) {
        for (const qktest::SaveFailure& c : qktest::SaveFailures()) {
            SCOPED_TRACE(std::string(w.name) + " / " + c.name);
            const auto target = dir.Path() / "target.dat";
            WriteBytes(target, old);
            qk::Message error;
            {
                qk::ScopedFileOps failing(c.ops);
                EXPECT_FALSE(w.save(target, error));
            }
            EXPECT_TRUE(error.Is(builder_msg::kCannotWrite)) << error;
            EXPECT_EQ(error.English(), "Cannot write " + target.string());
            EXPECT_EQ(ReadBytes(target), old);
            EXPECT_EQ(qktest::FolderNames(dir.Path()), (std::set<std::string>{"style.mid", "target.dat"}));
            // The same save on a sound disk goes through.
            ASSERT_TRUE(w.save(target, error)) << error;
            EXPECT_NE(ReadBytes(target), old);
        }
    }
    std::string why;
    qk::FileOps o;
    o.fsync = qktest::SaveFailures()[1].ops.fsync;
    qk::ScopedFileOps failing(o);
    EXPECT_FALSE(WriteFileReplacing(dir.Path() / "x.dat", old, message, &why));
    EXPECT_NE(why.find("Input/output error"), std::string::npos) << why;
}

// Named pipes where the builder expects files: the project, a style file and a
// style file listed in a project. Every read returns at once.
TEST(StyleBuilderReads, NamedPipesAreRefusedAtOnce) {
    qktest::TempDir dir("builder_fifo_");
    CStyleList list;
    auto kept = std::make_shared<CStyleSource>();
    list.Append(kept);
    std::vector<std::string> problems;
    qk::Message message;
    bool ok = true;
    const auto projectPipe = dir.Path() / "pipe.sty";
    ASSERT_TRUE(qktest::ReturnsAtOnceOnAFifo(projectPipe, [&] {
        ok = LoadStyleProject(projectPipe, list, problems, message);
    }));
    EXPECT_FALSE(ok);
    EXPECT_TRUE(message.Is(builder_msg::kCannotOpen)) << message;
    ASSERT_EQ(list.Count(), 1);
    EXPECT_EQ(list.At(0).source, kept);

    const auto stylePipe = dir.Path() / "pipe.mid";
    CStyleSource source;
    ASSERT_TRUE(qktest::ReturnsAtOnceOnAFifo(stylePipe, [&] { ok = source.Import(stylePipe, "", message); }));
    EXPECT_FALSE(ok);
    EXPECT_EQ(source.Problem(), "cannot open the file");

    const auto project = dir.Path() / "project.sty";
    WriteBytes(project, EncodeStyleProject({{stylePipe.string(), "Piped"}}));
    bool loaded = false;
    ASSERT_TRUE(qktest::ReturnsAtOnceOnAFifo(dir.Path() / "unused", [&] {
        loaded = LoadStyleProject(project, list, problems, message);
    }));
    ASSERT_TRUE(loaded) << message;
    ASSERT_EQ(list.Count(), 1);
    EXPECT_FALSE(list.At(0).source->IsLoaded());
    EXPECT_EQ(problems, std::vector<std::string>{stylePipe.string() + ": cannot open the file"});
}
