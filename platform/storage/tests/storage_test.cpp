/*
 * Tests the Storage tree and the compound-file reader and writer. They cover in-memory edits,
 * round trips through bytes and files, agreement with an outside Python reader, refusal of damaged
 * or hostile input, reader limits, name checks before writing, and saves that fail. Helpers build
 * deterministic stream contents, a sample document tree, and a hand-made file whose directory is
 * one long sibling chain. Flatten turns a tree into a map from path to bytes, so trees compare
 * regardless of entry order. Temporary directories, file I/O and child programs come from the
 * qktest helpers.
 */
#include "platform/storage/storage.h"

#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cerrno>
#include <algorithm>
#include <chrono>
#include <iterator>
#include <map>
#include <optional>
#include <set>
#include <stdexcept>
#include <string>
#include <vector>

#include "platform/safesave.h"
#include "platform/tests/runprogram.h"
#include "platform/tests/testfiles.h"

namespace fs = std::filesystem;
using qk::Storage;
using qk::StorageError;
using qktest::ProgramRun;
using qktest::ReadBytes;
using qktest::RunProgram;
using qktest::TempDir;
using qktest::WriteBytes;

namespace {

// Deterministic bytes that differ by seed and position. With seed 1, b[0] is 1 and b[1] is 32. The
// i >> 8 term makes each 256-byte block differ from the last, so b[256] is 2 rather than 1.
std::vector<uint8_t> Bytes(size_t n, uint8_t seed) {
    std::vector<uint8_t> b(n);
    for (size_t i = 0; i < n; ++i) b[i] = static_cast<uint8_t>(seed + i * 31 + (i >> 8));
    return b;
}

// A compound file (512-byte sectors) whose root holds `streams` empty streams,
// each the right-hand sibling of the one before: a directory tree that is one
// long chain. The allocation table comes first, then the directory.
std::vector<uint8_t> ChainedDirectory(uint32_t streams) {
    constexpr uint32_t kSector = 512, kPerFat = kSector / 4, kNone = 0xFFFFFFFF, kEnd = 0xFFFFFFFE;
    // One entry more than streams, for the root.
    const uint32_t entries = streams + 1;
    // Four 128-byte entries per sector, rounded up: 10 streams need 11 entries and 3 sectors.
    const uint32_t dirSectors = (entries + 3) / 4;
    // The table must also cover its own sectors, so it grows until fatSectors * 128 reaches
    // fatSectors + dirSectors. 10 streams need 1 table sector; 4096 streams, with 1025 directory
    // sectors, need 9.
    uint32_t fatSectors = 1;
    while (fatSectors * kPerFat < fatSectors + dirSectors) ++fatSectors;
    // Only the header's 109 slots list table sectors, so no continuation chain is built; 33000
    // streams need 65.
    if (fatSectors > 109) throw std::invalid_argument("too many streams for the header's table");
    // The header sector, then the table sectors, then the directory sectors, all starting
    // zero-filled.
    std::vector<uint8_t> file(size_t(1 + fatSectors + dirSectors) * kSector, 0);
    auto put16 = [&](size_t at, uint32_t v) { file[at] = uint8_t(v); file[at + 1] = uint8_t(v >> 8); };
    auto put32 = [&](size_t at, uint32_t v) { put16(at, v & 0xFFFF); put16(at + 2, v >> 16); };
    const uint8_t magic[] = {0xD0, 0xCF, 0x11, 0xE0, 0xA1, 0xB1, 0x1A, 0xE1};
    std::copy(std::begin(magic), std::end(magic), file.begin());
    put16(0x18, 0x3E);
    put16(0x1A, 3);
    put16(0x1C, 0xFFFE);
    // Sector shift 9 gives 512-byte sectors, one of the two sizes DirectoryCheck follows.
    put16(0x1E, 9);
    put16(0x20, 6);
    put32(0x2C, fatSectors);
    put32(0x30, fatSectors);  // the directory follows the table
    // The small-stream cutoff that CheckStream reads at 0x38.
    put32(0x38, 4096);
    put32(0x3C, kEnd);
    put32(0x44, kEnd);
    // The table occupies sectors 0 to fatSectors - 1, listed in the header's first slots; the
    // remaining slots are kNone.
    for (uint32_t i = 0; i < 109; ++i) put32(0x4C + 4 * i, i < fatSectors ? i : kNone);
    auto sector = [&](uint32_t n) { return size_t(n + 1) * kSector; };
    // Every table slot gets a value. Table sectors are marked as such, directory sectors link to
    // the next with the last ending the chain, and all other slots are kNone.
    for (uint32_t i = 0; i < fatSectors * kPerFat; ++i) {
        uint32_t next = kNone;
        if (i < fatSectors) next = 0xFFFFFFFD;  // a sector of the table itself
        else if (i < fatSectors + dirSectors) next = i + 1 < fatSectors + dirSectors ? i + 1 : kEnd;
        put32(sector(i / kPerFat) + 4 * (i % kPerFat), next);
    }
    for (uint32_t e = 0; e < entries; ++e) {
        // Entry e sits in directory sector e / 4, at slot e % 4.
        const size_t at = sector(fatSectors + e / 4) + 128 * (e % 4);
        const std::string name = e == 0 ? "Root Entry" : "s" + std::to_string(e);
        // ASCII names are written as UTF-16LE. The length at 0x40 counts bytes including the
        // two-byte terminator, so "s1" gives 6.
        for (size_t c = 0; c < name.size(); ++c) put16(at + 2 * c, uint8_t(name[c]));
        put16(at + 0x40, uint32_t(2 * name.size() + 2));
        file[at + 0x42] = e == 0 ? 5 : 2;  // root, stream
        file[at + 0x43] = 1;               // black
        put32(at + 0x44, kNone);
        // Each stream's right-hand link names the next entry and the last has none. The root's
        // child link reaches s1, and each step right adds one link, so stream sK is K links from
        // the root.
        put32(at + 0x48, e == 0 || e == streams ? kNone : e + 1);
        put32(at + 0x4C, e == 0 ? 1 : kNone);
        // The start sector is an end marker and the size stays zero, so every stream is empty and
        // passes CheckStream.
        put32(at + 0x74, kEnd);
    }
    // Unused slots keep type 0 but get kNone links.
    for (uint32_t e = entries; e < dirSectors * 4; ++e) {  // unused entries
        const size_t at = sector(fatSectors + e / 4) + 128 * (e % 4);
        put32(at + 0x44, kNone);
        put32(at + 0x48, kNone);
        put32(at + 0x4C, kNone);
    }
    return file;
}

// A document-like tree: streams in both block sizes (below and above 4096
// bytes), an empty stream, names that begin with \001 and \005, a name in
// Chinese, nested storages and an empty one.
Storage SampleTree() {
    Storage root;
    root.SetStream("Contents", Bytes(5000, 1));
    root.SetStream("\005SummaryInformation", Bytes(300, 2));
    root.SetStream("\001QuintalarkSymbolData", Bytes(64, 3));
    root.SetStream("Empty", {});
    Storage& item = root.AddChild("Item 1");
    item.SetStream("\001CompObj", Bytes(90, 4));
    // 4096 bytes sits exactly at the cutoff, which CheckStream counts as large.
    item.SetStream("歌词", Bytes(4096, 5));
    Storage& deeper = item.AddChild("\005Deeper");
    deeper.SetStream("Data", Bytes(70000, 6));
    root.AddChild("Nothing here");
    return root;
}

// Path (names joined by '/') to the stream's bytes, or nullopt for a storage.
using Flat = std::map<std::string, std::optional<std::vector<uint8_t>>>;

// Storage paths map to nullopt and streams to their bytes; a child's entries get the parent's path
// plus '/'. The std::map orders by path, so two trees flatten equal whatever order their entries
// were added in.
void Flatten(const Storage& node, const std::string& prefix, Flat& out) {
    for (const auto& n : node.StreamNames()) out[prefix + n] = *node.Stream(n);
    for (const auto& n : node.ChildNames()) {
        out[prefix + n] = std::nullopt;
        Flatten(*node.Child(n), prefix + n + "/", out);
    }
}

Flat Flatten(const Storage& node) {
    Flat out;
    Flatten(node, "", out);
    return out;
}

// Lowercase hex, two digits per byte: "Empty" becomes 456d707479.
std::string Hex(std::string_view s) {
    static const char digits[] = "0123456789abcdef";
    std::string out;
    for (unsigned char c : s) {
        out += digits[c >> 4];
        out += digits[c & 15];
    }
    return out;
}

// The listing olefile_list.py prints for the tree.
std::set<std::string> ExpectedListing(const Storage& tree) {
    // Each path component is hex-encoded separately and the parts joined by '/'. A stream lines as
    // "S <path> <hex bytes>", with "-" for no bytes, and a storage as "D <path>". The stream
    // "Empty" gives "S 456d707479 -".
    std::set<std::string> lines;
    for (const auto& [path, bytes] : Flatten(tree)) {
        std::string hexPath;
        size_t start = 0;
        while (true) {
            const size_t slash = path.find('/', start);
            // When slash is npos, substr takes the rest of the path, and the loop ends after this
            // last part.
            hexPath += Hex(path.substr(start, slash - start));
            if (slash == std::string::npos) break;
            hexPath += '/';
            start = slash + 1;
        }
        if (bytes) {
            const std::string data(bytes->begin(), bytes->end());
            lines.insert("S " + hexPath + " " + (data.empty() ? "-" : Hex(data)));
        } else {
            lines.insert("D " + hexPath);
        }
    }
    return lines;
}

// Splits on newlines and drops empty lines. The result is a set, so comparisons ignore line order
// and repeats.
std::set<std::string> Lines(const std::string& text) {
    std::set<std::string> lines;
    size_t start = 0;
    while (start < text.size()) {
        size_t end = text.find('\n', start);
        if (end == std::string::npos) end = text.size();
        if (end > start) lines.insert(text.substr(start, end - start));
        start = end + 1;
    }
    return lines;
}

// Used to show that a save leaves no other file in the directory.
std::vector<std::string> Names(const fs::path& dir) {
    std::vector<std::string> names;
    for (const auto& e : fs::directory_iterator(dir)) names.push_back(e.path().filename().string());
    return names;
}

}  // namespace

TEST(Storage, KeepsNamesByteExactInOrderOfInsertion) {
    Storage s;
    s.SetStream("\005SummaryInformation", {1});
    s.SetStream("Contents", {2});
    s.SetStream("\001CompObj", {3});
    s.SetStream("Contents", {4, 5});  // replaced where it stands
    EXPECT_EQ(s.StreamNames(), (std::vector<std::string>{"\005SummaryInformation", "Contents", "\001CompObj"}));
    EXPECT_EQ(*s.Stream("Contents"), (std::vector<uint8_t>{4, 5}));
    // Lookup is exact by bytes: a different letter case, or the name without its leading \005,
    // both miss.
    EXPECT_EQ(s.Stream("contents"), nullptr);
    EXPECT_EQ(s.Stream("SummaryInformation"), nullptr);

    Storage& a = s.AddChild("b");
    a.SetStream("x", {9});
    s.AddChild("a");
    EXPECT_EQ(&s.AddChild("b"), &a);  // the existing one
    EXPECT_EQ(s.ChildNames(), (std::vector<std::string>{"b", "a"}));
    EXPECT_EQ(*s.Child("b")->Stream("x"), std::vector<uint8_t>{9});

    // The copy owns its children, so changing a, which lives in s, leaves the copy untouched and
    // the two now compare unequal.
    const Storage copy = s;  // deep
    a.SetStream("x", {8});
    EXPECT_EQ(*copy.Child("b")->Stream("x"), std::vector<uint8_t>{9});
    EXPECT_FALSE(copy == s);

    EXPECT_TRUE(s.RemoveStream("Contents"));
    EXPECT_FALSE(s.RemoveStream("Contents"));
    EXPECT_TRUE(s.RemoveChild("b"));
    EXPECT_FALSE(s.RemoveChild("b"));
    EXPECT_EQ(s.Child("b"), nullptr);
    EXPECT_EQ(s.StreamNames(), (std::vector<std::string>{"\005SummaryInformation", "\001CompObj"}));
    EXPECT_EQ(s.ChildNames(), std::vector<std::string>{"a"});
}

TEST(Storage, RoundTripThroughBytesAndFile) {
    const Storage tree = SampleTree();
    const std::vector<uint8_t> bytes = qk::WriteCompoundBytes(tree);
    ASSERT_GE(bytes.size(), 512u);
    EXPECT_EQ(Flatten(qk::ReadCompoundBytes(bytes)), Flatten(tree));

    TempDir dir("storage_");
    const fs::path file = dir.Path() / "song.qkn";
    qk::WriteCompoundFile(tree, file);
    EXPECT_EQ(ReadBytes(file), bytes);  // the writer is deterministic
    const Storage back = qk::ReadCompoundFile(file);
    EXPECT_EQ(Flatten(back), Flatten(tree));
    // What was read writes the same tree again.
    EXPECT_EQ(Flatten(qk::ReadCompoundBytes(qk::WriteCompoundBytes(back))), Flatten(tree));

    // A tree with nothing in it still makes a compound file, and it reads back empty.
    const Storage empty;
    EXPECT_TRUE(qk::ReadCompoundBytes(qk::WriteCompoundBytes(empty)).Empty());
}

// A second reader, written by other people, sees the same streams and bytes.
TEST(Storage, OlefileListsTheSameStreamsAndBytes) {
    TempDir dir("storage_");
    const fs::path file = dir.Path() / "song.qkn";
    const Storage tree = SampleTree();
    qk::WriteCompoundFile(tree, file);
    // The script lives in the source tree and gets the written file as its only argument; its
    // output lines must match ExpectedListing.
    const ProgramRun run = RunProgram(
        {"/usr/bin/python3", QK_SOURCE_DIR "/platform/storage/tests/olefile_list.py", file.string()});
    ASSERT_EQ(run.status, 0) << run.out;
    EXPECT_EQ(Lines(run.out), ExpectedListing(tree));

    // And it refuses what is no compound file, as we do.
    const fs::path other = dir.Path() / "other.qkn";
    // 2048 bytes of the Bytes pattern with no signature; the script is expected to exit with
    // status 2.
    WriteBytes(other, Bytes(2048, 7));
    EXPECT_EQ(RunProgram({"/usr/bin/python3", QK_SOURCE_DIR "/platform/storage/tests/olefile_list.py",
                          other.string()})
                  .status,
              2);
    EXPECT_THROW(qk::ReadCompoundFile(other), StorageError);
}

TEST(Storage, DamagedFilesAreRefusedCleanly) {
    const std::vector<uint8_t> good = qk::WriteCompoundBytes(SampleTree());
    struct Case {
        const char* name;
        std::vector<uint8_t> bytes;
    };
    std::vector<Case> cases;
    cases.push_back({"empty", {}});
    // Inputs below 512 bytes throw before any parsing. The header alone passes that check but has
    // none of the sectors it points at.
    cases.push_back({"header only, cut", std::vector<uint8_t>(good.begin(), good.begin() + 300)});
    cases.push_back({"header alone", std::vector<uint8_t>(good.begin(), good.begin() + 512)});
    cases.push_back({"half", std::vector<uint8_t>(good.begin(), good.begin() + good.size() / 2)});
    cases.push_back({"last sector missing", std::vector<uint8_t>(good.begin(), good.end() - 512)});
    // Copies the good file and overwrites it from offset `at` with the given bytes.
    auto patched = [&](const char* name, size_t at, std::vector<uint8_t> with) {
        std::vector<uint8_t> b = good;
        std::copy(with.begin(), with.end(), b.begin() + static_cast<long>(at));
        cases.push_back({name, std::move(b)});
    };
    patched("wrong signature", 0, {0xD0, 0xCF, 0x11, 0xE0, 0xA1, 0xB1, 0x1A, 0xE2});
    // Offset 30 is the sector shift DirectoryCheck reads. 40 is neither 9 nor 12, so the refusal
    // is left to libgsf.
    patched("absurd sector shift", 30, {40, 0});
    patched("absurd mini sector shift", 32, {30, 0});
    // Offset 48 (0x30) holds the directory's first sector; 0x00100000 lies far past the last
    // sector.
    patched("directory beyond the end", 48, {0x00, 0x00, 0x10, 0x00});
    // Offset 44 (0x2C) holds the table-sector count. 0x7FFFFFFF exceeds the sectors the file has,
    // so ReadTableSectors gives up and libgsf must refuse.
    patched("huge allocation table count", 44, {0xFF, 0xFF, 0xFF, 0x7F});
    std::vector<uint8_t> noise(4096);
    for (size_t i = 0; i < noise.size(); ++i) noise[i] = static_cast<uint8_t>(i * 131 + 7);
    std::copy(good.begin(), good.begin() + 8, noise.begin());  // a signature over garbage
    cases.push_back({"garbage after the signature", noise});

    // Every case must throw StorageError with a message of more than 10 characters; being accepted
    // is a failure.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        try {
            const Storage s = qk::ReadCompoundBytes(c.bytes);
            ADD_FAILURE() << "accepted";
        } catch (const StorageError& e) {
            EXPECT_GT(std::string(e.what()).size(), 10u);
        }
    }
}

TEST(Storage, ReaderLimitsAreEnforced) {
    Storage tree;
    Storage* node = &tree;
    // Five nested storages and twenty streams make 25 entries, with the streams five storages
    // deep.
    for (int i = 0; i < 5; ++i) node = &node->AddChild("level" + std::to_string(i));
    for (int i = 0; i < 20; ++i) node->SetStream("s" + std::to_string(i), {static_cast<uint8_t>(i)});
    const auto bytes = qk::WriteCompoundBytes(tree);
    // The limits just fit. Each later read lowers one limit by one, and designated initializers
    // keep the defaults for the rest.
    EXPECT_NO_THROW(qk::ReadCompoundBytes(bytes, {.maxFileBytes = bytes.size(), .maxEntries = 25, .maxDepth = 5}));
    EXPECT_THROW(qk::ReadCompoundBytes(bytes, {.maxFileBytes = bytes.size() - 1}), StorageError);
    EXPECT_THROW(qk::ReadCompoundBytes(bytes, {.maxEntries = 24}), StorageError);
    EXPECT_THROW(qk::ReadCompoundBytes(bytes, {.maxDepth = 4}), StorageError);
}

TEST(Storage, OnlyRegularFilesAreOpened) {
    TempDir dir("storage_");
    const fs::path fifo = dir.Path() / "pipe.qkn";
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    const auto start = std::chrono::steady_clock::now();
    EXPECT_THROW(qk::ReadCompoundFile(fifo), StorageError);  // no writer: would block without O_NONBLOCK
    // The time bound shows the fifo was refused without waiting for a writer.
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(30));
    EXPECT_THROW(qk::ReadCompoundFile(dir.Path()), StorageError);
    EXPECT_THROW(qk::ReadCompoundFile(dir.Path() / "missing.qkn"), StorageError);
}

TEST(Storage, NamesTheFormatCannotHoldAreRefusedBeforeWriting) {
    // Each bad name sits inside a child storage, so the check must reach below the root. The list
    // covers empty, 32 characters, each forbidden character, and bytes that are not UTF-8.
    const std::string names[] = {"", std::string(32, 'a'), "a/b", "a\\b", "a:b", "a!b", "bad\xFF"};
    for (const auto& name : names) {
        SCOPED_TRACE(Hex(name));
        Storage tree;
        tree.AddChild("ok").SetStream(name, {1});
        EXPECT_THROW(qk::WriteCompoundBytes(tree), StorageError);
    }
    // A stream and a storage whose names differ only in letter case share one storage, so they
    // collide.
    Storage twins;
    twins.SetStream("Contents", {1});
    twins.AddChild("CONTENTS");
    EXPECT_THROW(qk::WriteCompoundBytes(twins), StorageError);

    // 31 UTF-16 units is the most accepted, counted in characters rather than bytes.
    Storage longest;
    longest.SetStream(std::string(31, 'a'), {1});
    longest.SetStream("\xE6\xAD\x8C" + std::string(30, 'b'), {2});  // 31 characters, 93 bytes
    EXPECT_EQ(Flatten(qk::ReadCompoundBytes(qk::WriteCompoundBytes(longest))), Flatten(longest));
}

TEST(Storage, AFailedSaveLeavesTheOldFile) {
    TempDir dir("storage_");
    const fs::path file = dir.Path() / "song.qkn";
    Storage old;
    old.SetStream("Contents", Bytes(100, 9));
    qk::WriteCompoundFile(old, file);
    const auto oldBytes = ReadBytes(file);

    {
        qk::FileOps ops;
        // The replaced write fails on every call with ENOSPC. The StorageError must keep that
        // errno and name the file.
        ops.write = [](int, const void*, size_t) -> ssize_t {
            errno = ENOSPC;
            return -1;
        };
        qk::ScopedFileOps scope(ops);
        try {
            qk::WriteCompoundFile(SampleTree(), file);
            ADD_FAILURE() << "no error";
        } catch (const StorageError& e) {
            EXPECT_EQ(e.Errno(), ENOSPC);
            EXPECT_NE(std::string(e.what()).find("song.qkn"), std::string::npos) << e.what();
        }
    }
    // A name with ':' throws in CheckNames, before the file is opened.
    Storage bad = SampleTree();
    bad.SetStream("a:b", {1});
    EXPECT_THROW(qk::WriteCompoundFile(bad, file), StorageError);

    // The file keeps its old bytes, and no temporary file is left beside it.
    EXPECT_EQ(ReadBytes(file), oldBytes);
    EXPECT_EQ(Names(dir.Path()), std::vector<std::string>{"song.qkn"});
    EXPECT_EQ(Flatten(qk::ReadCompoundFile(file)), Flatten(old));
}

// A directory whose entries hang one from another in a long chain is refused
// before it is parsed, with a message that says why; a short chain of the same
// make reads.
TEST(Storage, ADirectoryChainedTooDeepIsRefused) {
    // Ten chained streams read back whole, the last one included.
    const Storage shortChain = qk::ReadCompoundBytes(ChainedDirectory(10));
    EXPECT_EQ(shortChain.StreamNames().size(), 10u);
    ASSERT_NE(shortChain.Stream("s10"), nullptr);
    // The root's child is one link away, the tenth stream ten.
    EXPECT_NO_THROW(qk::ReadCompoundBytes(ChainedDirectory(10), {.maxLinkDepth = 10}));
    EXPECT_THROW(qk::ReadCompoundBytes(ChainedDirectory(10), {.maxLinkDepth = 9}), StorageError);
    // The writer chains the entries of a storage too: a storage of as many
    // streams as the limit allows reads back, one more is refused.
    const qk::StorageLimits limits;
    // The writer's own file of maxLinkDepth streams (4096 by default) must fit the limit and read
    // back equal, order included.
    Storage many;
    for (uint32_t i = 0; i < limits.maxLinkDepth; ++i) many.SetStream("s" + std::to_string(i), {uint8_t(i)});
    EXPECT_EQ(qk::ReadCompoundBytes(qk::WriteCompoundBytes(many)), many);
    // The hand-made chain of 4096 streams puts the last stream at depth 4096, just inside; 4097
    // puts one past it.
    EXPECT_EQ(qk::ReadCompoundBytes(ChainedDirectory(limits.maxLinkDepth)).StreamNames().size(), limits.maxLinkDepth);
    EXPECT_THROW(qk::ReadCompoundBytes(ChainedDirectory(limits.maxLinkDepth + 1)), StorageError);

    TempDir dir("storage_");
    const fs::path file = dir.Path() / "chain.qkn";
    // 33000 chained streams make a file of about 4 MB, under the default size and entry limits, so
    // only the link depth refuses it. The message must carry the file name added by
    // ReadCompoundFile and the word "directory".
    WriteBytes(file, ChainedDirectory(33000));
    try {
        (void)qk::ReadCompoundFile(file);
        ADD_FAILURE() << "accepted";
    } catch (const StorageError& e) {
        const std::string what = e.what();
        EXPECT_NE(what.find("chain.qkn"), std::string::npos) << what;
        EXPECT_NE(what.find("directory"), std::string::npos) << what;
    }
}

// A stream whose directory entry claims more bytes than its sectors hold, or
// whose first sector lies past the end of the file, is not dropped from the
// tree: the file is refused as damaged, naming the stream, so that no later
// save writes the song without it.
TEST(Storage, AStreamCutOffFromItsSectorsRefusesTheFile) {
    const std::vector<uint8_t> good = qk::WriteCompoundBytes(SampleTree());
    // The directory entry of a stream (entries lie on 128-byte boundaries).
    auto entryOf = [&](std::string_view name) -> size_t {
        // Scans each 128-byte slot after the header for a length field of 2 * size + 2 and UTF-16
        // units that match the name's bytes with a zero high byte. 0 means not found, since offset
        // 0 is the header.
        for (size_t at = 512; at + 128 <= good.size(); at += 128) {
            if (good[at + 0x40] != 2 * name.size() + 2) continue;
            bool same = true;
            for (size_t c = 0; c < name.size() && same; ++c)
                same = good[at + 2 * c] == uint8_t(name[c]) && good[at + 2 * c + 1] == 0;
            if (same) return at;
        }
        ADD_FAILURE() << "no entry " << name;
        return 0;
    };
    auto put32 = [](std::vector<uint8_t>& b, size_t at, uint32_t v) {
        for (int i = 0; i < 4; ++i) b[at + size_t(i)] = uint8_t(v >> (8 * i));
    };
    auto get32 = [&](size_t at) { return uint32_t(good[at] | good[at + 1] << 8 | good[at + 2] << 16 | good[at + 3] << 24); };
    struct Case {
        const char* what;
        const char* stream;
        size_t field;     // 0x74: first sector, 0x78: size
        uint32_t value;
    };
    // The header sector is counted too, so sectorsInFile + 10 lies past the last sector in any
    // case.
    const uint32_t sectorsInFile = uint32_t(good.size() / 512);
    const Case cases[] = {
        {"a large stream longer than its sectors", "Contents", 0x78, 5000 + 1024},
        {"a large stream longer than the file", "Contents", 0x78, uint32_t(good.size()) + 1},
        {"a small stream longer than the file", "\005SummaryInformation", 0x78, uint32_t(good.size()) * 2},
        {"a stream of a storage longer than the file", "Data", 0x78, 0x7FFFFFFF},
        {"a large stream starting past the end", "Contents", 0x74, sectorsInFile + 10},
        {"a small stream longer than its sectors", "\001QuintalarkSymbolData", 0x78, 64 + 200},
        {"a small stream starting past the mini stream", "\001QuintalarkSymbolData", 0x74, 100000},
        {"the mini stream starting past the end", "Root Entry", 0x74, sectorsInFile + 10},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::vector<uint8_t> bad = good;
        const size_t at = entryOf(c.stream);
        ASSERT_NE(at, 0u);
        // The patched value must differ from the stored one, or the case would change nothing.
        ASSERT_NE(get32(at + c.field), c.value);
        put32(bad, at + c.field, c.value);
        try {
            const Storage tree = qk::ReadCompoundBytes(bad);
            ADD_FAILURE() << "read with " << tree.StreamNames().size() << " streams at the top";
        } catch (const StorageError& e) {
            const std::string what = e.what();
            EXPECT_NE(what.find("Damaged"), std::string::npos) << what;
            // A name that begins with a control byte appears in messages as \xHH, so only the rest
            // of the name is looked for. The Root Entry case only has to be refused as damaged.
            const std::string name = c.stream[0] < 0x20 ? c.stream + 1 : c.stream;
            if (name != "Root Entry") EXPECT_NE(what.find(name), std::string::npos) << what;
        }
    }
}
