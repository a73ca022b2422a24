/*
 * Tests an image type with 8, 16, 24 or 32 bits per pixel, stored bottom-up in rows padded to four
 * bytes. The tests cover reading and writing it as file bytes, as resource bytes (the file without
 * its first 14 bytes), as disk files and through an archive. They also cover filling, copying with
 * a transparent value or colour key, mapping to a palette, and drawing through a recording canvas.
 * Whole images are compared with ==, so a refused read can be checked to leave the image exactly
 * as it was. The helpers build small images with known pixels, and Put32 patches header fields of
 * file bytes.
 */
#include "dialogs/core/dib.h"

#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <set>
#include <unistd.h>

#include "dialogs/core/aboutpicture.h"
#include "platform/archive.h"
#include "platform/canvas/recordingcanvas.h"
#include "platform/tests/savefailures.h"
#include "platform/tests/testfiles.h"

using drennic::CDIB;
using Bytes = std::vector<uint8_t>;

namespace {

// A 3 x 2 24-bit image: top row red, green, blue; bottom row white, black, grey.
CDIB Small24() {
    // Pixel bytes go in blue, green, red order: put(0, 0, 255, 0, 0) must later read back through
    // PixelColor as Rgb(255, 0, 0).
    CDIB d(3, 2, 24);
    auto put = [&](int x, int y, uint8_t r, uint8_t g, uint8_t b) {
        uint8_t* p = d.PixelAddress(x, y);
        p[0] = b;
        p[1] = g;
        p[2] = r;
    };
    put(0, 0, 255, 0, 0);
    put(1, 0, 0, 255, 0);
    put(2, 0, 0, 0, 255);
    put(0, 1, 255, 255, 255);
    put(1, 1, 0, 0, 0);
    put(2, 1, 128, 128, 128);
    return d;
}

// Palette entry i holds i in its three colour bytes, so each pixel value reads as the grey of the
// same level.
CDIB Grey8(int w, int h) {
    CDIB d(w, h, 8);
    for (int i = 0; i < 256; ++i) d.Palette()[size_t(i)] = {uint8_t(i), uint8_t(i), uint8_t(i), 0};
    return d;
}

// Writes little-endian, lowest byte first: uint32_t(-2) becomes FE FF FF FF.
void Put32(Bytes& b, size_t at, uint32_t v) {
    for (int i = 0; i < 4; ++i) b[at + size_t(i)] = uint8_t(v >> (8 * i));
}

}  // namespace

TEST(Dib, CreateAcceptsOnlyWholeByteDepths) {
    for (int bits : {8, 16, 24, 32}) {
        CDIB d;
        EXPECT_TRUE(d.Create(5, 3, bits)) << bits;
        // Rows are whole 32-bit words: width 5 at 24 bits is 120 bits, (120 + 31) / 32 = 4 words,
        // so 16 bytes.
        EXPECT_EQ(d.Stride(), ((5 * bits + 31) / 32) * 4);
        EXPECT_EQ(d.Bits().size(), size_t(d.Stride()) * 3);
    }
    CDIB d(16, 16, 8);
    for (int bits : {1, 4, 7, 12, 0, 64}) EXPECT_FALSE(d.Create(4, 4, bits)) << bits;
    EXPECT_FALSE(d.Create(0, 4, 8));
    EXPECT_FALSE(d.Create(40000, 4, 8));
    EXPECT_EQ(d.Width(), 16) << "a refused create keeps the image";
    EXPECT_EQ(CDIB::Stride(3, 24), 12) << "rows are padded to four bytes";
    EXPECT_EQ(CDIB::kInfoBlockSize, 1064);
}

TEST(Dib, PixelAddressesAreBottomUpAndNullOutside) {
    CDIB d(3, 2, 24);
    // Row y = 1 is the bottom row of a two-row image, so it sits at offset 0. Pixel (2, 0) is one
    // 12-byte row (9 bytes padded) plus 2 × 3 bytes in.
    EXPECT_EQ(d.PixelAddress(0, 1), d.Bits().data()) << "the bottom row comes first";
    EXPECT_EQ(d.PixelAddress(2, 0), d.Bits().data() + 12 + 6);
    for (auto [x, y] : {std::pair{-1, 0}, {3, 0}, {0, 2}, {0, -1}}) EXPECT_EQ(d.PixelAddress(x, y), nullptr);
    EXPECT_EQ(CDIB().PixelAddress(0, 0), nullptr);
}

TEST(Dib, FileRoundTripInEveryDepth) {
    // The process id in the folder name keeps concurrent runs of the test from sharing files.
    const std::filesystem::path dir = std::filesystem::temp_directory_path() / ("dib_test_" + std::to_string(::getpid()));
    std::filesystem::create_directories(dir);
    for (int bits : {8, 16, 24, 32}) {
        SCOPED_TRACE(bits);
        CDIB d(7, 5, bits);
        // Every byte of the buffer, padding included, gets a distinct pattern, so a round trip
        // that drops or shifts bytes shows.
        for (size_t i = 0; i < d.Bits().size(); ++i) d.Bits()[i] = uint8_t(i * 7 + 3);
        if (bits == 8) d.Palette()[3] = {1, 2, 3, 0};
        const Bytes file = d.FileBytes();
        ASSERT_GE(file.size(), 54u);
        EXPECT_EQ(file[0], 'B');
        EXPECT_EQ(file[1], 'M');
        CDIB back;
        std::string error;
        ASSERT_TRUE(back.ReadFile(std::span<const uint8_t>(file), &error)) << error;
        EXPECT_EQ(back, d);
        // The resource form is the same without the file header.
        const Bytes resource = d.ResourceBytes();
        EXPECT_EQ(Bytes(file.begin() + 14, file.end()), resource);
        CDIB fromResource;
        ASSERT_TRUE(fromResource.ReadResource(std::span<const uint8_t>(resource), &error)) << error;
        EXPECT_EQ(fromResource, d);
        // Through a file on disk.
        const auto path = dir / ("d" + std::to_string(bits) + ".bmp");
        ASSERT_TRUE(d.WriteFile(path, &error)) << error;
        CDIB disk;
        ASSERT_TRUE(disk.ReadFile(path, &error)) << error;
        EXPECT_EQ(disk, d);
    }
    // Through an archive.
    const CDIB picture = drennic::MakeAboutPicture();
    ArchiveWriter w;
    Archive out(w);
    // Serialize is not const; the same call stores into a writing archive and loads from a reading
    // one, as with `loaded` below.
    const_cast<CDIB&>(picture).Serialize(out);
    ArchiveReader r(w.GetBytes());
    Archive in(r);
    CDIB loaded;
    loaded.Serialize(in);
    EXPECT_EQ(loaded, picture);
    std::filesystem::remove_all(dir);
}

TEST(Dib, TopDownFilesAreReadBottomUp) {
    CDIB d = Small24();
    Bytes file = d.FileBytes();
    // Same pixels stored top row first, with a negative height.
    Put32(file, 22, uint32_t(-2));
    const size_t bits = 54, stride = 12;
    // The two 12-byte rows from offset 54 are swapped, so the file holds the same picture
    // top-down.
    std::swap_ranges(file.begin() + bits, file.begin() + bits + stride, file.begin() + bits + stride);
    CDIB back;
    ASSERT_TRUE(back.ReadFile(std::span<const uint8_t>(file)));
    EXPECT_EQ(back.Height(), 2);
    EXPECT_EQ(back.PixelColor(0, 0), qk::Rgb(255, 0, 0));
    EXPECT_EQ(back.PixelColor(2, 1), qk::Rgb(128, 128, 128));
}

TEST(Dib, CorruptFilesAreRefusedAndTheImageIsKept) {
    const CDIB good = Small24();
    const Bytes file = good.FileBytes();
    struct Case {
        const char* what;
        size_t at;
        uint32_t value;
        int width;  // bytes written
    };
    // Each case overwrites `width` bytes at offset `at` with `value`, little-endian, in a copy of
    // a valid 24-bit file.
    const Case cases[] = {
        {"type", 0, 'X', 1},
        {"header size too small", 14, 12, 4},
        {"header size past the end", 14, 4000, 4},
        {"zero width", 18, 0, 4},
        {"huge width", 18, 100000, 4},
        {"zero height", 22, 0, 4},
        {"negative huge height", 22, uint32_t(-100000), 4},
        {"height past the pixels", 22, 3, 4},
        {"two planes", 26, 2, 2},
        {"4 bits", 28, 4, 2},
        {"1 bit", 28, 1, 2},
        {"12 bits", 28, 12, 2},
        {"RLE compression", 30, 1, 4},
        {"bit fields", 30, 3, 4},
        {"too many colours", 46, 257, 4},
        {"palette past the end", 46, 200, 4},
        {"pixel offset past the end", 10, 100000, 4},
        {"pixel offset inside the header", 10, 20, 4},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Bytes bad = file;
        for (int i = 0; i < c.width; ++i) bad[c.at + size_t(i)] = uint8_t(c.value >> (8 * i));
        // The target starts as an unrelated 2 x 2 grey image, so any partly applied read would
        // show as a difference from `before`.
        CDIB d = Grey8(2, 2);
        const CDIB before = d;
        std::string error;
        EXPECT_FALSE(d.ReadFile(std::span<const uint8_t>(bad), &error));
        EXPECT_FALSE(error.empty());
        EXPECT_EQ(d, before);
    }
    // Every truncation is refused, never read past.
    for (size_t n = 0; n < file.size(); ++n) {
        CDIB d;
        EXPECT_FALSE(d.ReadFile(std::span<const uint8_t>(file.data(), n))) << n;
    }
    CDIB d;
    EXPECT_FALSE(d.ReadFile(std::filesystem::path("/no/such/file.bmp")));
}

TEST(Dib, FillOnlyEightBitImagesClipped) {
    CDIB d = Grey8(4, 3);
    // The rectangle is left, top, right, bottom with right and bottom exclusive. Clipped to the 4
    // x 3 image, it covers x 2..3 and y 1..2, so (1, 1) and (3, 0) stay 0.
    EXPECT_TRUE(d.Fill({2, 1, 10, 10}, 9));
    EXPECT_EQ(*d.PixelAddress(1, 1), 0);
    EXPECT_EQ(*d.PixelAddress(2, 1), 9);
    EXPECT_EQ(*d.PixelAddress(3, 2), 9);
    EXPECT_EQ(*d.PixelAddress(3, 0), 0);
    CDIB wide(4, 3, 24);
    EXPECT_FALSE(wide.Fill({0, 0, 4, 3}, 1));
}

TEST(Dib, CopyClipsToBothImagesAndSkipsTheTransparentValue) {
    CDIB src = Grey8(4, 4);
    for (int y = 0; y < 4; ++y)
        for (int x = 0; x < 4; ++x) *src.PixelAddress(x, y) = uint8_t(10 * y + x + 1);
    *src.PixelAddress(1, 1) = 200;  // transparent
    struct Case {
        int x, y;
        qk::Rect rect;
    };
    // Places partly or wholly outside the destination, rectangles partly or
    // wholly outside the source.
    for (const Case c : {Case{0, 0, {0, 0, 4, 4}}, Case{-2, -1, {0, 0, 4, 4}}, Case{2, 2, {0, 0, 4, 4}},
                         Case{1, 1, {-3, -3, 2, 2}}, Case{0, 0, {2, 2, 50, 50}}, Case{3, 0, {0, 0, 4, 4}},
                         Case{10, 10, {0, 0, 4, 4}}, Case{-10, 0, {0, 0, 4, 4}}, Case{0, 0, {5, 5, 9, 9}}}) {
        SCOPED_TRACE(testing::Message() << c.x << "," << c.y);
        // -1 copies every pixel; 200 skips source pixels equal to 200.
        for (int64_t transparent : {int64_t(-1), int64_t(200)}) {
            CDIB dest = Grey8(3, 3);
            dest.Fill({0, 0, 3, 3}, 99);
            ASSERT_TRUE(src.CopyRect(dest, c.x, c.y, c.rect, transparent));
            // Expected: each destination pixel from the source pixel that lands on it.
            const qk::Rect r = c.rect;
            for (int y = 0; y < 3; ++y)
                for (int x = 0; x < 3; ++x) {
                    // Destination (x, y) takes source (left + x - c.x, top + y - c.y) when that
                    // lies in both the rectangle and the 4 x 4 source. With c = {0, 0}, (1, 1)
                    // takes the 200 pixel, or stays 99 when 200 is the key.
                    const int sx = r.left + (x - c.x), sy = r.top + (y - c.y);
                    uint8_t want = 99;
                    if (sx >= std::max(0, r.left) && sx < std::min(4, r.right) && sy >= std::max(0, r.top) &&
                        sy < std::min(4, r.bottom)) {
                        const uint8_t v = *src.PixelAddress(sx, sy);
                        if (!(transparent == 200 && v == 200)) want = v;
                    }
                    EXPECT_EQ(*dest.PixelAddress(x, y), want) << x << "," << y << " t=" << transparent;
                }
        }
    }
    CDIB other(3, 3, 24);
    EXPECT_FALSE(src.CopyRect(other, 0, 0, {0, 0, 4, 4})) << "depths differ";
}

TEST(Dib, CopyTwentyFourBitsWithAColourKey) {
    const CDIB src = Small24();
    CDIB dest(3, 2, 24);
    // The key is given as 0xRRGGBB here: green is skipped, so the destination keeps its initial
    // black there.
    ASSERT_TRUE(src.CopyRect(dest, 0, 0, {0, 0, 3, 2}, 0x00FF00));
    EXPECT_EQ(dest.PixelColor(0, 0), qk::Rgb(255, 0, 0));
    EXPECT_EQ(dest.PixelColor(1, 0), qk::kBlack) << "green is the key";
    EXPECT_EQ(dest.PixelColor(2, 1), qk::Rgb(128, 128, 128));
}

TEST(Dib, MapToPaletteTakesTheNearestEntries) {
    CDIB d(2, 1, 8);
    d.Palette()[0] = {0, 0, 250, 0};   // red
    d.Palette()[1] = {10, 10, 10, 0};  // near black
    *d.PixelAddress(0, 0) = 0;
    *d.PixelAddress(1, 0) = 1;
    drennic::DibPalette target{};
    for (auto& q : target) q = {128, 128, 128, 0};
    target[7] = {0, 0, 0, 0};
    target[9] = {0, 0, 255, 0};
    // Red (250) lands on entry 9 (255) rather than the greys (128). Near black (10) lands on entry
    // 7 (0). The image's palette becomes the target.
    ASSERT_TRUE(d.MapToPalette(target));
    EXPECT_EQ(*d.PixelAddress(0, 0), 9);
    EXPECT_EQ(*d.PixelAddress(1, 0), 7);
    EXPECT_EQ(d.Palette(), target);
    CDIB rgb(2, 2, 24);
    EXPECT_FALSE(rgb.MapToPalette(target));
}

TEST(Dib, DrawsThroughTheCanvas) {
    const CDIB d = Small24();
    qk::RecordingCanvas canvas;
    // The three forms: natural size at a point, scaled into a rectangle, and part of the source at
    // a point.
    ASSERT_TRUE(d.Draw(canvas, qk::Point{10, 20}));
    ASSERT_TRUE(d.Draw(canvas, qk::Rect{0, 0, 30, 20}));
    ASSERT_TRUE(d.Draw(canvas, qk::Point{5, 5}, qk::Rect{1, 0, 3, 1}));
    const auto ops = canvas.OpsOf(qk::OpKind::Bitmap);
    ASSERT_EQ(ops.size(), 3u);
    // The 3 x 2 image at (10, 20) covers {10, 20, 13, 22}.
    EXPECT_EQ(ops[0]->rect, (qk::Rect{10, 20, 13, 22}));
    EXPECT_EQ(ops[1]->rect, (qk::Rect{0, 0, 30, 20})) << "scaled into the rectangle";
    EXPECT_EQ(ops[1]->src, (qk::Rect{0, 0, 3, 2}));
    // The source part {1, 0, 3, 1} is 2 x 1, so at (5, 5) it covers {5, 5, 7, 6}.
    EXPECT_EQ(ops[2]->rect, (qk::Rect{5, 5, 7, 6})) << "a part at its natural size";
    EXPECT_EQ(ops[2]->src, (qk::Rect{1, 0, 3, 1}));
    ASSERT_TRUE(ops[0]->pixels);
    EXPECT_EQ(ops[0]->pixels->PixelAt(0, 0), qk::Rgb(255, 0, 0));
    EXPECT_EQ(ops[0]->pixels->PixelAt(2, 1), qk::Rgb(128, 128, 128));
    EXPECT_FALSE(CDIB().Draw(canvas, qk::Point{0, 0})) << "an empty image draws nothing (and shows no box)";
}

TEST(Dib, SixteenBitPixelsAreFiveFiveFive) {
    CDIB d(1, 1, 16);
    uint8_t* p = d.PixelAddress(0, 0);
    // Bits 10-14 hold red, 5-9 green and 0-4 blue, with the low byte first. The full red of 31
    // must read as 255.
    const uint16_t v = uint16_t(31 << 10 | 0 << 5 | 16);
    p[0] = uint8_t(v);
    p[1] = uint8_t(v >> 8);
    EXPECT_EQ(d.PixelColor(0, 0), qk::Rgb(255, 0, 131));
}

TEST(Dib, AboutPictureHasNotesOverTheSky) {
    const CDIB p = drennic::MakeAboutPicture();
    ASSERT_EQ(p.Width(), drennic::kAboutPictureWidth);
    ASSERT_EQ(p.BitCount(), 8);
    int ink = 0, magenta = 0;
    for (int y = 0; y < p.Height(); ++y)
        for (int x = 0; x < p.Width(); ++x) {
            // The count of pixels of value 65 must exceed 320, more than 40 for each of eight
            // notes.
            ink += *p.PixelAddress(x, y) == 65;
            magenta += *p.PixelAddress(x, y) == 255;
        }
    EXPECT_GT(ink, 8 * 40) << "eight notes";
    EXPECT_EQ(magenta, 0) << "the sprites' background was left out";
}

// A path a user names may be a folder, a named pipe or a huge file: each is
// refused at once with a message naming the file, and the image stays.
TEST(Dib, ReadingAFolderAPipeOrAHugeFileIsRefusedAtOnce) {
    qktest::TempDir dir("dib_test_");
    const CDIB before = Small24();
    auto refused = [&](const std::filesystem::path& path, const char* why) {
        SCOPED_TRACE(path.string());
        CDIB d = before;
        std::string error;
        EXPECT_FALSE(d.ReadFile(path, &error));
        EXPECT_NE(error.find(path.filename().string()), std::string::npos) << error;
        EXPECT_NE(error.find(why), std::string::npos) << error;
        EXPECT_EQ(d, before);
    };
    refused(dir.Path(), "folder");
    // Larger than any bitmap the reader takes, without a byte on the disk.
    const auto huge = dir.Path() / "huge.bmp";
    qktest::WriteBytes(huge, Small24().FileBytes());
    // 2 << 30 bytes is 2 GiB; only the size reported for the file matters to the reader.
    std::filesystem::resize_file(huge, uintmax_t(2) << 30);
    refused(huge, "too large");
    refused(dir.Path() / "missing.bmp", "No such file");

    CDIB d = before;
    // `read` starts true, so the check below also fails if the read was never run.
    bool read = true;
    std::string error;
    ASSERT_TRUE(qktest::ReturnsAtOnceOnAFifo(dir.Path() / "pipe.bmp", [&] { read = d.ReadFile(dir.Path() / "pipe.bmp", &error); }));
    EXPECT_FALSE(read);
    EXPECT_NE(error.find("pipe.bmp"), std::string::npos) << error;
    EXPECT_EQ(d, before);
}

// The bitmap is saved the way every file of the suite is: a failing disk at
// any step leaves the old file whole, names the file and the reason, and
// leaves no temporary file behind; a file that happens to carry the name of a
// temporary file is not touched.
TEST(Dib, WriteFileKeepsTheOldFileWhenTheDiskFails) {
    const Bytes old = Grey8(2, 2).FileBytes();
    const CDIB fresh = Small24();
    // Each case fails one step of the save with a known errno. The error must name the file and
    // that errno's text, the old bytes must stay, and logo.bmp must be the folder's only entry.
    for (const qktest::SaveFailure& c : qktest::SaveFailures()) {
        SCOPED_TRACE(c.name);
        qktest::TempDir dir("dib_test_");
        const auto file = dir.Path() / "logo.bmp";
        qktest::WriteBytes(file, old);
        qk::ScopedFileOps failing(c.ops);
        std::string error;
        EXPECT_FALSE(fresh.WriteFile(file, &error));
        EXPECT_NE(error.find("logo.bmp"), std::string::npos) << error;
        EXPECT_NE(error.find(std::strerror(c.error)), std::string::npos) << error;
        EXPECT_EQ(qktest::ReadBytes(file), old);
        EXPECT_EQ(qktest::FolderNames(dir.Path()), std::set<std::string>{"logo.bmp"});
    }
    qktest::TempDir dir("dib_test_");
    const auto file = dir.Path() / "logo.bmp";
    const Bytes other = {'k', 'e', 'e', 'p'};
    // A file already named logo.bmp.tmp must keep its four bytes through a successful save.
    qktest::WriteBytes(dir.Path() / "logo.bmp.tmp", other);
    int syncs = 0;
    qk::FileOps counting;
    // The counting fsync calls the real one, so the save still reaches the disk while the calls
    // are counted.
    counting.fsync = [&](int fd) { ++syncs; return ::fsync(fd); };
    qk::ScopedFileOps counted(counting);
    std::string error;
    ASSERT_TRUE(fresh.WriteFile(file, &error)) << error;
    EXPECT_GE(syncs, 1) << "the new contents reach the disk before the rename";
    EXPECT_EQ(qktest::ReadBytes(file), fresh.FileBytes());
    EXPECT_EQ(qktest::ReadBytes(dir.Path() / "logo.bmp.tmp"), other);
}
