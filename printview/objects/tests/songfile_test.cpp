// Page objects in the song's ".qkn" file: a table of objects of every role,
// alignment, layer and page (pages beyond the song's among them) is saved
// with the song and read back equal, in the same order; the objects stay with
// the document when the view that showed them goes before the save.
#include <gtest/gtest.h>

#include <cstring>

#include <filesystem>

#include "printview/objects/pageobjectlist.h"
#include "printview/objects/tests/objectfixtures.h"
#include "viewframe/tests/docfakes.h"

namespace {

using namespace qk;

class SongFile : public ::testing::Test {
protected:
    void SetUp() override {
        dir = std::filesystem::temp_directory_path() / ("pageobjects-" + std::to_string(::getpid()));
        std::filesystem::create_directories(dir);
    }
    void TearDown() override {
        std::filesystem::remove_all(dir);
        EXPECT_TRUE(engine.errors.empty()) << engine.errors.front();
    }

    test::FakeEngine engine;
    std::filesystem::path dir;
};

PageObjectList EveryKind() {
    PageObjectList list;
    test::AddEveryKind(list);
    return list;
}

TEST_F(SongFile, ObjectsOfEveryKindAreSavedWithTheSongAndReadBackEqual) {
    const auto path = dir / "objects.qkn";
    PageObjectList written;
    {
        CQkDocumentData doc(&engine, test::TestEnvironment());
        doc.NewDocument();
        // A handler attached to a new song starts empty.
        doc.SetPrintItems(&written);
        test::AddEveryKind(written);
        doc.SaveFile(path.string());
        doc.SetPrintItems(nullptr);
    }
    CQkDocumentData doc(&engine, test::TestEnvironment());
    PageObjectList read;
    doc.SetPrintItems(&read);
    doc.LoadFile(path.string());
    test::ExpectSameObjects(read, written);
    // Every alignment came back as written, and the pages beyond a one-page song.
    EXPECT_EQ(read.At(6).alignment, kAlignCentre);
    EXPECT_EQ(read.At(7).alignment, kAlignRight);
    EXPECT_EQ(read.At(2).page, 3);
    EXPECT_EQ(read.At(3).page, 250);
    doc.SetPrintItems(nullptr);
}

TEST_F(SongFile, ObjectsStayWithTheDocumentWhenTheirHandlerGoesBeforeTheSave) {
    const auto path = dir / "kept.qkn";
    CQkDocumentData doc(&engine, test::TestEnvironment());
    doc.NewDocument();
    {
        PageObjectList shown;
        doc.SetPrintItems(&shown);
        test::AddEveryKind(shown);
        shown.At(0).page = 9;
        doc.SetPrintItems(nullptr);
    }
    doc.SaveFile(path.string());
    CQkDocumentData again(&engine, test::TestEnvironment());
    PageObjectList read;
    again.SetPrintItems(&read);
    again.LoadFile(path.string());
    PageObjectList expected = EveryKind();
    expected.At(0).page = 9;
    test::ExpectSameObjects(read, expected);
    again.SetPrintItems(nullptr);
}

TEST_F(SongFile, ASongWithDamagedObjectsIsRefusedAndTheDocumentKeepsItsOwn) {
    CQkDocumentData source(&engine, test::TestEnvironment());
    source.NewDocument();
    const auto contents = source.StoreContents();
    const auto symbols = source.StoreSymbolData();
    PageObjectList mine;
    CQkDocumentData doc(&engine, test::TestEnvironment());
    doc.NewDocument();
    doc.SetPrintItems(&mine);
    test::AddEveryKind(mine);
    std::vector<uint8_t> damaged = EveryKind().StoreItems();
    damaged.resize(damaged.size() / 2);
    EXPECT_THROW(doc.LoadStreams(&contents, &damaged, &symbols), DocumentError);
    test::ExpectSameObjects(mine, EveryKind());
    doc.SetPrintItems(nullptr);
}

// A song whose last object reaches past a metre (as one a long line of text
// made was saved once) opens, with that object brought back within reach and
// counted for the message; the other objects are as they were.
TEST_F(SongFile, ASongWithAnObjectOutOfReachOpensWithTheObjectBroughtBack) {
    CQkDocumentData source(&engine, test::TestEnvironment());
    source.NewDocument();
    const auto contents = source.StoreContents();
    const auto symbols = source.StoreSymbolData();
    std::vector<uint8_t> data = EveryKind().StoreItems();
    const double far = 1348.0;
    std::memcpy(&data[data.size() - 32], &far, 8);  // the last object's right edge
    PageObjectList mine;
    CQkDocumentData doc(&engine, test::TestEnvironment());
    doc.NewDocument();
    doc.SetPrintItems(&mine);
    ASSERT_NO_THROW(doc.LoadStreams(&contents, &data, &symbols));
    EXPECT_EQ(mine.ClampedOnLoad(), 1u);
    PageObjectList expected = EveryKind();
    ASSERT_EQ(mine.Count(), expected.Count());
    expected.At(expected.Count() - 1).right = kMaxObjectMm;
    test::ExpectSameObjects(mine, expected);
    // A song read afterwards without such objects counts none.
    const std::vector<uint8_t> clean = EveryKind().StoreItems();
    ASSERT_NO_THROW(doc.LoadStreams(&contents, &clean, &symbols));
    EXPECT_EQ(mine.ClampedOnLoad(), 0u);
    doc.SetPrintItems(nullptr);
}

}  // namespace
