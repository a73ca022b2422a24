// The embedding layer: the presentation and the item's data round-trip and
// refuse damaged bytes; the presentation draws without its server; the
// registration file; calls to a server process, one that hangs, dies or
// answers garbage: a clear message, the item unchanged, the next call works.
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>

#include "platform/archive.h"
#include "platform/canvas/recordingcanvas.h"
#include "platform/embed/embeditem.h"
#include "platform/embed/serverlink.h"
#include "platform/safesave.h"

namespace {

using namespace qk;
using namespace std::chrono_literals;
using Bytes = std::vector<uint8_t>;

Presentation Sample() {
    RecordingCanvas rec;
    rec.SetTextColor(Rgb(1, 2, 3));
    rec.SetBkMode(BkMode::Transparent);
    rec.SelectFont(FontSpec{"Sans", 30, 0, 900, 700, true, false, true, CharSet::Ansi});
    rec.SetTextAlign(TextAlign::Center | TextAlign::Baseline);
    rec.TextOut(50, 25, "Title");
    rec.SetPen(Pen{PenStyle::Dash, 3, Rgb(9, 8, 7)});
    rec.SetBrush(Brush::Hatched(HatchStyle::Cross, Rgb(4, 5, 6)));
    const Point tri[] = {{0, 0}, {10, 0}, {5, 8}};
    rec.Polygon(tri);
    rec.Rectangle({1, 2, 30, 40});
    rec.Ellipse({5, 5, 15, 25});
    rec.FillSolidRect({0, 45, 100, 50}, Rgb(200, 0, 0));
    return Presentation::FromRecording(rec, {100, 50});
}

TEST(Presentation, KeepsEveryShapeAndRoundTripsByteForByte) {
    const Presentation p = Sample();
    ASSERT_EQ(p.Ops().size(), 5u);
    const Bytes bytes = p.ToBytes();
    const Presentation back = Presentation::FromBytes(bytes);
    EXPECT_EQ(back, p);
    EXPECT_EQ(back.ToBytes(), bytes);
    EXPECT_EQ(back.Ops()[0].font.escapement, 900);
    EXPECT_TRUE(back.Ops()[0].font.strikeOut);
}

TEST(Presentation, EveryTruncationAndABadValueIsRefused) {
    const Bytes bytes = Sample().ToBytes();
    for (std::size_t n = 0; n < bytes.size(); ++n)
        EXPECT_THROW(Presentation::FromBytes(Bytes(bytes.begin(), bytes.begin() + n)), FormatError) << n;
    Bytes longer = bytes;
    longer.push_back(0);
    EXPECT_THROW(Presentation::FromBytes(longer), FormatError);
    Bytes badKind = bytes;
    badKind[12] = 200;   // the first operation's kind
    EXPECT_THROW(Presentation::FromBytes(badKind), FormatError);
    Bytes hugeCount = bytes;
    hugeCount[11] = 0x7F;   // the operation count
    EXPECT_THROW(Presentation::FromBytes(hugeCount), FormatError);
}

TEST(Presentation, DrawsTheSameAtItsOwnSizeWithoutItsServer) {
    const Presentation p = Sample();
    RecordingCanvas target;
    p.Draw(target, {0, 0, 100, 50});
    auto texts = target.Texts();
    ASSERT_EQ(texts.size(), 1u);
    EXPECT_EQ(texts[0]->text, "Title");
    EXPECT_EQ(texts[0]->points[0], (Point{50, 25}));
    EXPECT_EQ(texts[0]->textAlign, TextAlign::Center | TextAlign::Baseline);
    EXPECT_EQ(texts[0]->font.height, 30);
    EXPECT_EQ(texts[0]->color, Rgb(1, 2, 3));
    auto polygons = target.OpsOf(OpKind::Polygon);
    ASSERT_EQ(polygons.size(), 1u);
    EXPECT_EQ(polygons[0]->points[2], (Point{5, 8}));
    EXPECT_EQ(polygons[0]->brush, Brush::Hatched(HatchStyle::Cross, Rgb(4, 5, 6)));
    EXPECT_EQ(target.OpsOf(OpKind::FillSolidRect)[0]->rect, (Rect{0, 45, 100, 50}));
    // Half the size in a rectangle elsewhere: everything moves and shrinks.
    RecordingCanvas half;
    p.Draw(half, {200, 100, 250, 125});
    EXPECT_EQ(half.Texts()[0]->points[0], (Point{225, 113}));
    EXPECT_EQ(half.Texts()[0]->font.height, 15);
    EXPECT_EQ(half.OpsOf(OpKind::Rectangle)[0]->rect, (Rect{201, 101, 215, 120}));
}

TEST(EmbeddedItem, RoundTripsAndRefusesDamage) {
    EmbeddedItem item;
    item.itemNumber = 3;
    item.classId = "{0000-1111}";
    item.storage = {0, 1, 2, 250};
    item.extent = {1234, 567};
    item.presentation = Sample();
    ArchiveWriter out;
    item.Store(out);
    const Bytes bytes = out.TakeBytes();
    ArchiveReader in(bytes);
    EXPECT_EQ(EmbeddedItem::Load(in), item);
    EXPECT_TRUE(in.AtEnd());
    for (std::size_t n = 0; n < bytes.size(); ++n) {
        ArchiveReader cut(bytes.data(), n);
        EXPECT_THROW(EmbeddedItem::Load(cut), FormatError) << n;
    }
    Bytes badId = bytes;
    badId[9] = 0x01;   // a control character in the class id
    ArchiveReader bad(badId);
    EXPECT_THROW(EmbeddedItem::Load(bad), FormatError);
}

TEST(EmbeddedItem, WithoutAPresentationItIsAGreyFrame) {
    EmbeddedItem item;
    RecordingCanvas canvas;
    item.Draw(canvas, {10, 10, 50, 30});
    ASSERT_EQ(canvas.OpsOf(OpKind::FrameRect).size(), 1u);
    EXPECT_EQ(canvas.OpsOf(OpKind::FrameRect)[0]->rect, (Rect{10, 10, 50, 30}));
}

class Embedding : public ::testing::Test {
protected:
    void SetUp() override {
        dir = std::filesystem::temp_directory_path() / ("embed-" + std::to_string(::getpid()));
        std::filesystem::create_directories(dir);
    }
    void TearDown() override { std::filesystem::remove_all(dir); }

    EmbeddedItem TextItem(const std::string& text) {
        EmbeddedItem item;
        item.classId = "{TEST}";
        item.storage.assign(text.begin(), text.end());
        return item;
    }
    std::filesystem::path dir;
};

TEST_F(Embedding, TheRegistrationFileMapsClassIdsToProgramsOfTheFolder) {
    ServerRegistry reg(dir);
    EXPECT_FALSE(reg.Find("{A}"));
    {
        std::ofstream f(dir / "server");
        f << "#!/bin/sh\n";
    }
    ::chmod((dir / "server").c_str(), 0755);
    {
        std::ofstream f(dir / "plain");
    }
    reg.Register("{A}", "server");
    reg.Register("{B}", "plain");
    reg.Register("{C}", "../server");
    reg.Register("{A}", "server");   // again: one line
    EXPECT_EQ(reg.Entries().size(), 3u);
    EXPECT_EQ(reg.Find("{A}"), dir / "server");
    EXPECT_FALSE(reg.Find("{B}"));    // not a program
    EXPECT_FALSE(reg.Find("{C}"));    // not in the folder
    EXPECT_FALSE(reg.Find("{D}"));
}

// The file's identity and bytes: what a rewrite would change.
struct FileState {
    ino_t inode = 0;
    std::string bytes;
    bool operator==(const FileState&) const = default;
};
FileState StateOf(const std::filesystem::path& file) {
    FileState state;
    struct stat st {};
    if (::stat(file.c_str(), &st) == 0) state.inode = st.st_ino;
    std::ifstream in(file);
    state.bytes.assign(std::istreambuf_iterator<char>(in), {});
    return state;
}

void MakeProgram(const std::filesystem::path& file) {
    std::ofstream(file) << "#!/bin/sh\n";
    ::chmod(file.c_str(), 0755);
}

TEST_F(Embedding, ARegistrationThatChangesNothingWritesNothing) {
    MakeProgram(dir / "server");
    MakeProgram(dir / "other");
    const ServerRegistry reg(dir, dir / "user");
    EXPECT_EQ(reg.Register("{A}", "server"), ServerRegistry::Written::AppFolder);
    const FileState written = StateOf(reg.File());
    EXPECT_EQ(reg.Register("{A}", "server"), ServerRegistry::Written::Nothing);
    EXPECT_EQ(StateOf(reg.File()), written);
    // Another program for the class id is a change.
    EXPECT_EQ(reg.Register("{A}", "other"), ServerRegistry::Written::AppFolder);
    EXPECT_EQ(reg.Find("{A}"), dir / "other");
    EXPECT_FALSE(std::filesystem::exists(reg.UserFile()));
}

// A program and its item server start together and register at once: no
// registration is lost to the other's (each reads the file, adds its line and
// writes the file whole).
TEST_F(Embedding, RegistrationsMadeAtOnceAreAllKept) {
    constexpr int kServers = 12;
    for (int i = 0; i < kServers; ++i)
        MakeProgram(dir / ("server" + std::to_string(i)));
    for (int round = 0; round < 10; ++round) {
        std::filesystem::remove(dir / kServerRegistryFile);
        std::vector<std::thread> starts;
        for (int i = 0; i < kServers; ++i)
            starts.emplace_back([&, i] {
                // Each start its own registry, as each process has.
                const ServerRegistry reg(dir, dir / "user");
                reg.Register("{" + std::to_string(i) + "}", "server" + std::to_string(i));
            });
        for (std::thread& t : starts)
            t.join();
        const ServerRegistry reg(dir, dir / "user");
        for (int i = 0; i < kServers; ++i)
            EXPECT_EQ(reg.Find("{" + std::to_string(i) + "}"), dir / ("server" + std::to_string(i)))
                << "round " << round << ": the registration of server" << i << " was lost";
    }
}

TEST_F(Embedding, AFolderThatCannotBeWrittenKeepsTheRegistrationInTheUsersFolderAndBothAreRead) {
    MakeProgram(dir / "server");
    MakeProgram(dir / "viewer");
    const std::filesystem::path app = dir;
    const std::filesystem::path user = dir / "home" / "settings";
    // The application folder's file, as the installation wrote it.
    std::ofstream(app / kServerRegistryFile) << "{V}=viewer\n{A}=viewer\n";
    const FileState installed = StateOf(app / kServerRegistryFile);
    // Nothing in the application folder can be made (as for a user of a
    // folder that root owns).
    ScopedFileOps readOnly(FileOps{[app](const char* path, int flags, mode_t mode) {
                                       if (std::string(path).rfind(app.string() + "/", 0) == 0 &&
                                           std::string(path).find("/home/") == std::string::npos && (flags & O_CREAT)) {
                                           errno = EACCES;
                                           return -1;
                                       }
                                       return ::open(path, flags, mode);
                                   },
                                   {}, {}, {}, {}});
    const ServerRegistry reg(app, user);
    EXPECT_EQ(reg.Register("{S}", "server"), ServerRegistry::Written::UserFolder);
    EXPECT_EQ(StateOf(app / kServerRegistryFile), installed);
    EXPECT_EQ(reg.Find("{S}"), app / "server");
    EXPECT_EQ(reg.Find("{V}"), app / "viewer");
    // Again: the user's file names it already.
    const FileState userFile = StateOf(reg.UserFile());
    EXPECT_EQ(reg.Register("{S}", "server"), ServerRegistry::Written::Nothing);
    EXPECT_EQ(StateOf(reg.UserFile()), userFile);
    // A class id the folder registers for another program: the user's line
    // holds the new one, the folder's comes first while its program is there.
    EXPECT_EQ(reg.Register("{A}", "server"), ServerRegistry::Written::UserFolder);
    EXPECT_EQ(reg.Find("{A}"), app / "viewer");
    std::filesystem::remove(app / "viewer");
    EXPECT_EQ(reg.Find("{A}"), app / "server");
    // Every class id once, the folder's first.
    const auto entries = reg.Entries();
    ASSERT_EQ(entries.size(), 3u);
    EXPECT_EQ(entries[0], (std::pair<std::string, std::string>{"{V}", "viewer"}));
    EXPECT_EQ(entries[1], (std::pair<std::string, std::string>{"{A}", "viewer"}));
    EXPECT_EQ(entries[2], (std::pair<std::string, std::string>{"{S}", "server"}));
    // The user's file names programs of the application folder only.
    std::ofstream(reg.UserFile(), std::ios::app) << "{X}=../server\n";
    EXPECT_FALSE(reg.Find("{X}"));
    // Without a user's folder the failure is the caller's.
    EXPECT_THROW(ServerRegistry(app).Register("{T}", "server"), SaveError);
}

TEST_F(Embedding, AnUpdateGivesTheServersExtentAndPresentation) {
    ServerLink link(QK_EMBED_TESTSERVER, {"draw"});
    EmbeddedItem item = TextItem("hello");
    bool changed = true;
    const Message m = UpdateItem(link, item, 96, 10s, &changed);
    ASSERT_FALSE(m) << m;
    EXPECT_FALSE(changed);
    ASSERT_EQ(item.presentation.Ops().size(), 1u);
    EXPECT_EQ(item.presentation.Ops()[0].text, "hello");
    EXPECT_EQ(item.extent.cx, PixelsToHimetric(item.presentation.GetSize().cx, 96));
    EXPECT_GT(item.extent.cx, 0);
    // A verb reaches the server, which changes the item.
    const Message v = DoItemVerb(link, item, 7, 96, 10s, &changed);
    ASSERT_FALSE(v) << v;
    EXPECT_TRUE(changed);
    EXPECT_EQ(item.storage.back(), 7);
    EXPECT_TRUE(link.Running());
}

struct Broken {
    const char* behaviour;
    int message;
};

TEST_F(Embedding, AServerThatHangsDiesOrAnswersGarbageLeavesTheItemAsItWas) {
    const Broken cases[] = {{"hang", IDS_EMBED_TIMEOUT}, {"die", IDS_EMBED_SERVER_ENDED},
                            {"garbage", IDS_EMBED_SERVER_FAILED}};
    for (const Broken& c : cases) {
        // The server draws the item once, then goes wrong.
        ServerLink link(QK_EMBED_TESTSERVER, {c.behaviour});
        EmbeddedItem item = TextItem("cached");
        ASSERT_FALSE(UpdateItem(link, item, 96, 10s)) << c.behaviour;
        ASSERT_EQ(item.presentation.Ops().size(), 1u);
        const EmbeddedItem before = item;
        item.storage.push_back('!');
        const Bytes storage = item.storage;
        const Message m = UpdateItem(link, item, 96, 300ms);
        EXPECT_EQ(m.Id(), c.message) << c.behaviour << ": " << m;
        EXPECT_FALSE(link.Running()) << c.behaviour;
        // The page keeps its cached drawing.
        EXPECT_EQ(item.presentation, before.presentation) << c.behaviour;
        EXPECT_EQ(item.storage, storage);
        // The program goes on: the next call starts the server again.
        ASSERT_FALSE(UpdateItem(link, item, 96, 10s)) << c.behaviour;
        EXPECT_EQ(item.presentation.Ops()[0].text, "cached!") << c.behaviour;
    }
}

TEST_F(Embedding, AProgramThatCannotStartSaysSo) {
    ServerLink link(dir / "missing");
    EmbeddedItem item = TextItem("x");
    const Message m = UpdateItem(link, item, 96, 1s);
    EXPECT_EQ(m.Id(), IDS_EMBED_CANNOT_START) << m;
    EXPECT_EQ(item.storage, Bytes{'x'});
}

}  // namespace
