// The page-object handler of the document: attached, it takes the carried
// print-data bytes; detached, it leaves its items behind as the carried bytes;
// a song without the print-data stream (and a new song) clears it; a load
// that fails leaves it as it was.
#include <gtest/gtest.h>

#include <vector>

#include "platform/archive.h"
#include "viewframe/core/docdata.h"
#include "viewframe/tests/docfakes.h"

namespace {

using Bytes = std::vector<uint8_t>;
using qk::CQkDocumentData;

// Items kept as the bytes they were loaded from; a list that starts with 0xEE
// is not a valid one.
class FakeItems : public qk::IPrintItems {
public:
    Bytes StoreItems() override { return items; }
    void LoadItems(const Bytes& bytes) override {
        if (!bytes.empty() && bytes[0] == 0xEE)
            throw FormatError("not an item list");
        items = bytes;
        ++loads;
    }
    void ClearItems() override {
        items.clear();
        ++clears;
    }
    Bytes items;
    int loads = 0;
    int clears = 0;
};

class PrintItems : public ::testing::Test {
protected:
    void SetUp() override {
        CQkDocumentData source(&engine, qk::test::TestEnvironment());
        source.NewDocument();
        contents = source.StoreContents();
        symbols = source.StoreSymbolData();
    }
    void TearDown() override { EXPECT_TRUE(engine.errors.empty()) << engine.errors.front(); }
    void Load(CQkDocumentData& doc, const Bytes* print) { doc.LoadStreams(&contents, print, &symbols); }

    qk::test::FakeEngine engine;
    Bytes contents, symbols;
};

TEST_F(PrintItems, AttachingHandsTheCarriedBytesToTheHandlerAndDetachingWritesItsItemsBack) {
    CQkDocumentData doc(&engine, qk::test::TestEnvironment());
    const Bytes read = {1, 2, 3, 4};
    Load(doc, &read);
    FakeItems items;
    doc.SetPrintItems(&items);
    EXPECT_EQ(items.items, read);
    // The handler's items are what a save writes.
    items.items = {9, 8, 7};
    EXPECT_EQ(doc.StorePrintData(), (Bytes{9, 8, 7}));
    // Detached, its last items stay with the document.
    doc.SetPrintItems(nullptr);
    EXPECT_EQ(doc.GetPrintDataBytes(), (Bytes{9, 8, 7}));
    EXPECT_EQ(doc.StorePrintData(), (Bytes{9, 8, 7}));
    items.items = {5};
    EXPECT_EQ(doc.StorePrintData(), (Bytes{9, 8, 7}));
    // Another handler takes over from one that is still attached.
    doc.SetPrintItems(&items);
    FakeItems second;
    doc.SetPrintItems(&second);
    EXPECT_EQ(second.items, (Bytes{9, 8, 7}));
}

TEST_F(PrintItems, AHandlerThatCannotReadTheBytesIsNotAttached) {
    CQkDocumentData doc(&engine, qk::test::TestEnvironment());
    const Bytes bad = {0xEE, 1};
    Load(doc, &bad);
    FakeItems items;
    EXPECT_THROW(doc.SetPrintItems(&items), FormatError);
    EXPECT_EQ(doc.StorePrintData(), bad);
}

TEST_F(PrintItems, ASongWithoutThePrintDataClearsThePageObjects) {
    for (const bool missing : {true, false}) {
        CQkDocumentData doc(&engine, qk::test::TestEnvironment());
        const Bytes first = {1, 2, 3};
        Load(doc, &first);
        FakeItems items;
        doc.SetPrintItems(&items);
        const Bytes empty;
        Load(doc, missing ? nullptr : &empty);
        EXPECT_TRUE(items.items.empty()) << missing;
        EXPECT_EQ(items.clears, 1) << missing;
        EXPECT_TRUE(doc.StorePrintData().empty()) << missing;
        // Nothing comes back when the handler goes.
        doc.SetPrintItems(nullptr);
        EXPECT_TRUE(doc.GetPrintDataBytes().empty()) << missing;
    }
    // Without a handler the carried bytes are emptied too.
    CQkDocumentData plain(&engine, qk::test::TestEnvironment());
    const Bytes first = {4, 5};
    Load(plain, &first);
    Load(plain, nullptr);
    EXPECT_TRUE(plain.GetPrintDataBytes().empty());
}

TEST_F(PrintItems, ANewSongClearsThePageObjects) {
    CQkDocumentData doc(&engine, qk::test::TestEnvironment());
    const Bytes first = {1, 2, 3};
    Load(doc, &first);
    FakeItems items;
    doc.SetPrintItems(&items);
    doc.NewDocument();
    EXPECT_TRUE(items.items.empty());
    EXPECT_TRUE(doc.StorePrintData().empty());
}

TEST_F(PrintItems, AFailedLoadLeavesTheHandlerAndTheBytesAsTheyWere) {
    CQkDocumentData doc(&engine, qk::test::TestEnvironment());
    const Bytes first = {1, 2, 3};
    Load(doc, &first);
    FakeItems items;
    doc.SetPrintItems(&items);
    // Contents that end early: the load fails before anything is taken.
    const Bytes cut(contents.begin(), contents.begin() + static_cast<long>(contents.size() / 2));
    const Bytes other = {7, 7};
    EXPECT_THROW(doc.LoadStreams(&cut, &other, &symbols), qk::DocumentError);
    EXPECT_THROW(doc.LoadStreams(&cut, nullptr, &symbols), qk::DocumentError);
    EXPECT_EQ(items.items, first);
    EXPECT_EQ(items.clears, 0);
    doc.SetPrintItems(nullptr);
    EXPECT_EQ(doc.GetPrintDataBytes(), first);
}

}  // namespace
