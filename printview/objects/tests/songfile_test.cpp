// Page objects in the song's ".qkn" file: a table of objects of every role,
// alignment, layer and page (pages beyond the song's among them) is saved
// with the song and read back equal, in the same order; the objects stay with
// the document when the view that showed them goes before the save.
#include <gtest/gtest.h>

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

// Objects of every role and alignment, on every page, on one page, on pages
// beyond a one-page song, behind and in front of the score.
void AddEveryKind(PageObjectList& list) {
    const int32_t pages[] = {kEveryPage, 0, 3, 250};
    int n = 0;
    for (int32_t role : {kRoleOther, kRoleKey, kRoleTitle})
        for (int32_t align : {kAlignFree, kAlignLeft, kAlignCentre, kAlignRight}) {
            list.Add(test::SampleObject(role, align, pages[n % 4], n % 3 == 0 ? 1 : 0));
            ++n;
        }
}

PageObjectList EveryKind() {
    PageObjectList list;
    AddEveryKind(list);
    return list;
}

void ExpectSame(const PageObjectList& a, const PageObjectList& b) {
    ASSERT_EQ(a.Count(), b.Count());
    for (std::size_t i = 0; i < a.Count(); ++i)
        EXPECT_TRUE(a.At(i).SameStoredValues(b.At(i))) << "object " << i;
}

TEST_F(SongFile, ObjectsOfEveryKindAreSavedWithTheSongAndReadBackEqual) {
    const auto path = dir / "objects.qkn";
    PageObjectList written;
    {
        CQkDocumentData doc(&engine, test::TestEnvironment());
        doc.NewDocument();
        // A handler attached to a new song starts empty.
        doc.SetPrintItems(&written);
        AddEveryKind(written);
        doc.SaveFile(path.string());
        doc.SetPrintItems(nullptr);
    }
    CQkDocumentData doc(&engine, test::TestEnvironment());
    PageObjectList read;
    doc.SetPrintItems(&read);
    doc.LoadFile(path.string());
    ExpectSame(read, written);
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
        AddEveryKind(shown);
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
    ExpectSame(read, expected);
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
    AddEveryKind(mine);
    std::vector<uint8_t> damaged = EveryKind().StoreItems();
    damaged.resize(damaged.size() / 2);
    EXPECT_THROW(doc.LoadStreams(&contents, &damaged, &symbols), DocumentError);
    ExpectSame(mine, EveryKind());
    doc.SetPrintItems(nullptr);
}

}  // namespace
