// The document file: a compound file with the document's streams, saved
// whole or not at all, and read whole before anything changes.
#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <fstream>

#include "platform/safesave.h"
#include "platform/storage/storage.h"
#include "platform/tests/testfiles.h"
#include "viewframe/core/docdata.h"
#include "viewframe/tests/docfakes.h"

namespace {

using Bytes = std::vector<uint8_t>;
using qk::CQkDocumentData;
using qk::DocumentError;
using qk::test::FakeEngine;

// A derived document with a stream of its own.
class DerivedDocument : public CQkDocumentData {
public:
    using CQkDocumentData::CQkDocumentData;
    // The committed value of the derived stream: StoreExtraStreams writes it, and only
    // CommitExtraStreams changes it during a load, so a failed load leaves it as it was.
    std::string extra = "mine";
    // Holds what LoadExtraStreams read until the load commits or discards it.
    std::string pending;
    // When set, LoadExtraStreams throws, so the derived stage of a load can be made to fail on
    // purpose.
    bool failExtra = false;
    // These count the commit and discard calls, so a test can check that a successful load commits
    // exactly once and a failed load commits nothing.
    int commits = 0, discards = 0;

protected:
    // The stream holds the raw characters of extra, with no length or header added.
    void StoreExtraStreams(qk::Storage& root) override { root.SetStream("Extra", Bytes(extra.begin(), extra.end())); }
    // Reading fills only pending, never extra, so the document stays unchanged until the base
    // class decides the whole load succeeded.
    void LoadExtraStreams(const qk::Storage& root) override {
        // The test below expects LoadFile to report this FormatError to its caller as a
        // DocumentError.
        if (failExtra) throw FormatError("extra stream refused");
        const Bytes* b = root.Stream("Extra");
        // A file without an "Extra" stream loads as an empty pending value rather than failing.
        pending = b ? std::string(b->begin(), b->end()) : std::string();
    }
    void CommitExtraStreams() override {
        extra = pending;
        ++commits;
    }
    // Only the staged value is dropped; extra is left alone, which is what keeps the document as
    // it was.
    void DiscardExtraStreams() override {
        pending.clear();
        ++discards;
    }
};

// Each test gets a fresh fake engine and its own temporary directory, so the file paths cannot
// collide between tests.
class DocFile : public ::testing::Test {
protected:
    FakeEngine engine;
    qktest::TempDir dir{"qkdocfile"};
};

// The inner block destroys the saving document before the file is read, so the load depends on
// nothing but the bytes on disk.
TEST_F(DocFile, SavedAndLoadedThroughACompoundFileWithTheStreamNames) {
    const auto path = (dir.Path() / "song.qkn").string();
    {
        DerivedDocument doc(&engine, qk::test::TestEnvironment());
        qk::test::FillDocument(doc);
        doc.extra = "kept";
        doc.SaveFile(path);
    }
    const qk::Storage root = qk::ReadCompoundFile(path);
    // The names are sorted first, so the check does not depend on the order in which the storage
    // lists its streams.
    std::vector<std::string> names = root.StreamNames();
    std::sort(names.begin(), names.end());
    EXPECT_EQ(names, (std::vector<std::string>{"\001QuintalarkSymbolData", "Contents", "Extra", "QuintalarkPrintData"}));
    DerivedDocument loaded(&engine, qk::test::TestEnvironment());
    loaded.LoadFile(path);
    EXPECT_EQ(loaded.GetDocInfo().title, "Round Trip");
    EXPECT_EQ(loaded.GetSong()->GetSymbolList(1)->GetCount(), 1u);
    EXPECT_EQ(loaded.extra, "kept");
    // A successful load commits the derived stream exactly once, and that commit is what moves
    // "kept" into extra.
    EXPECT_EQ(loaded.commits, 1);
}

TEST_F(DocFile, AFailedSaveLeavesTheOldFileIntact) {
    const auto path = dir.Path() / "song.qkn";
    DerivedDocument doc(&engine, qk::test::TestEnvironment());
    doc.NewDocument();
    doc.SaveFile(path.string());
    // The bytes of the empty document's file are kept so the failed save can be compared against
    // them byte for byte.
    const Bytes old = qktest::ReadBytes(path);
    qk::test::FillDocument(doc);
    {
        // Every write made inside this block fails with ENOSPC, as it would on a full disk, so the
        // save breaks partway through.
        qk::FileOps ops;
        ops.write = [](int, const void*, size_t) -> ssize_t {
            errno = ENOSPC;
            return -1;
        };
        qk::ScopedFileOps failing(ops);
        try {
            doc.SaveFile(path.string());
            ADD_FAILURE() << "saved on a full disk";
        } catch (const DocumentError& e) {
            EXPECT_EQ(e.StringId(), qk::IDS_SAVE_FAILED);
        }
    }
    // The old file must be unchanged and must be the only entry left in the directory; a temporary
    // file left behind would raise the count above 1.
    EXPECT_EQ(qktest::ReadBytes(path), old);
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir.Path()), {}), 1) << "no temporary file left";
    // A path whose folder does not exist must also fail, and it must fail as a DocumentError.
    EXPECT_THROW(doc.SaveFile((dir.Path() / "no" / "such" / "folder.qkn").string()), DocumentError);
}

TEST_F(DocFile, FilesThatAreNotDocumentsFailAndLeaveTheDocumentAsItWas) {
    DerivedDocument source(&engine, qk::test::TestEnvironment());
    qk::test::FillDocument(source);
    const auto good = dir.Path() / "good.qkn";
    source.SaveFile(good.string());
    const Bytes goodBytes = qktest::ReadBytes(good);

    qk::Storage noContents;
    noContents.SetStream("Other", {1, 2, 3});
    // This case starts from a valid compound file and swaps only its Contents stream for a few
    // bytes, so every other stream is still well formed.
    qk::Storage badContents = qk::ReadCompoundFile(good);
    badContents.SetStream("Contents", {0x20, 0x10, 0, 0, 3, 'a'});

    struct Case {
        std::string name;
        Bytes bytes;
    };
    std::vector<Case> cases = {
        {"empty file", {}},
        {"plain text", Bytes{'h', 'e', 'l', 'l', 'o'}},
        {"compound file cut in half", Bytes(goodBytes.begin(), goodBytes.begin() + goodBytes.size() / 2)},
        {"no contents stream", qk::WriteCompoundBytes(noContents)},
        {"contents cut short", qk::WriteCompoundBytes(badContents)},
    };
    for (const Case& c : cases) {
        DerivedDocument doc(&engine, qk::test::TestEnvironment());
        doc.NewDocument();
        doc.GetDocInfo().title = "Open";
        doc.extra = "open";
        // The stored contents are taken before the load so that any change a failed load makes to
        // the document shows up as a difference.
        const Bytes before = doc.StoreContents();
        const auto path = dir.Path() / "bad.qkn";
        // Every case writes to the same path, overwriting the file left by the case before.
        qktest::WriteBytes(path, c.bytes);
        try {
            doc.LoadFile(path.string());
            ADD_FAILURE() << c.name << ": loaded";
        } catch (const DocumentError& e) {
            EXPECT_EQ(e.StringId(), qk::IDS_NOT_A_DOCUMENT) << c.name;
        }
        EXPECT_EQ(doc.StoreContents(), before) << c.name;
        EXPECT_EQ(doc.extra, "open") << c.name;
        // A commit count of zero shows that the derived stream was never committed, even in cases
        // where it may have been read.
        EXPECT_EQ(doc.commits, 0) << c.name;
    }
}

TEST_F(DocFile, ARefusedStreamOfTheDerivedDocumentFailsTheWholeLoad) {
    DerivedDocument source(&engine, qk::test::TestEnvironment());
    qk::test::FillDocument(source);
    const auto path = (dir.Path() / "song.qkn").string();
    source.SaveFile(path);

    DerivedDocument doc(&engine, qk::test::TestEnvironment());
    doc.NewDocument();
    doc.failExtra = true;
    // Here the derived stage refuses the file, and the base title stays at the one the new
    // document set.
    EXPECT_THROW(doc.LoadFile(path), DocumentError);
    EXPECT_EQ(doc.GetDocInfo().title, "Default");
    // The derived part was read, the base part then failed: the derived part is dropped.
    doc.failExtra = false;
    qk::Storage root = qk::ReadCompoundFile(path);
    root.SetStream("Contents", {1, 2, 3});
    EXPECT_THROW(doc.LoadFromStorage(root), DocumentError);
    // The count covers both failed loads made on this document.
    EXPECT_EQ(doc.discards, 1);
    EXPECT_EQ(doc.extra, "mine");
    EXPECT_EQ(doc.GetDocInfo().title, "Default");
}

}  // namespace
