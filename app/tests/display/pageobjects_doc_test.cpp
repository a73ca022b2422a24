// The composer document holds the page objects for its whole life: they are
// saved with the song and come back equal in order, a new song has none, and
// a file that cannot be read leaves them as they were.
#include <unistd.h>

#include <filesystem>

#include <gtest/gtest.h>
#include <wx/docview.h>

#include "app/quintalarkdoc.h"
#include "platform/storage/storage.h"
#include "platform/ui/testsupport/wxdisplaytest.h"
#include "printview/objects/tests/objectfixtures.h"
#include "viewframe/tests/docfakes.h"

namespace fs = std::filesystem;

namespace {

// Records each reported error's string id in reported and drops the message text, so the tests can
// check which errors were raised and how many.
class ObjectsDoc : public CQuintalarkDoc {
public:
    std::vector<int> reported;
    void OnChangedViewList() override {}

protected:
    void ReportError(int stringId, const wxString&) override { reported.push_back(stringId); }
};

using qk::test::AddEveryKind;

class DocPageObjects : public ::testing::Test {
protected:
    // The app starts once for the suite; the document manager is made only if it started, and is
    // deleted before the app stops.
    static void SetUpTestSuite() {
        started_ = qk::testsupport::StartWxApp("pageobjects_doc_test");
        if (started_) manager_ = new wxDocManager;
    }
    static void TearDownTestSuite() {
        delete manager_;
        manager_ = nullptr;
        qk::testsupport::StopWxApp(started_);
    }
    void SetUp() override {
        // A skip here returns before dir_ is set, so TearDown sees an empty path and removes
        // nothing.
        if (!started_) GTEST_SKIP() << "no display";
        // Every document made in a test uses this fake engine; TearDown clears it again.
        CQkDocument::SetEngine(&engine_);
        char tmpl[] = "/tmp/qkdocobjects-XXXXXX";
        // mkdtemp fills in the six X's in place, so the template must be a writable array.
        dir_ = ::mkdtemp(tmpl);
    }
    void TearDown() override {
        std::error_code ec;
        if (!dir_.empty()) fs::remove_all(dir_, ec);
        CQkDocument::SetEngine(nullptr);
    }
    static inline bool started_ = false;
    static inline wxDocManager* manager_ = nullptr;
    qk::test::FakeEngine engine_;
    fs::path dir_;
};

TEST_F(DocPageObjects, AreSavedWithTheSongAndReadBackEqual) {
    const fs::path file = dir_ / "objects.qkn";
    qk::PageObjectList expected;
    AddEveryKind(expected);
    {
        ObjectsDoc doc;
        ASSERT_TRUE(doc.OnNewDocument());
        EXPECT_EQ(doc.GetPageObjects().Count(), 0u);
        // A view finds the objects through its document.
        wxDocument* seen = &doc;
        // A view sees only a wxDocument, so the cast must find the holder interface and return the
        // very same list.
        auto* holder = dynamic_cast<qk::IPageObjectHolder*>(seen);
        ASSERT_NE(holder, nullptr);
        EXPECT_EQ(&holder->GetPageObjects(), &doc.GetPageObjects());
        AddEveryKind(doc.GetPageObjects());
        ASSERT_TRUE(doc.OnSaveDocument(file.string()));
    }
    // The objects go into their own print-data stream inside the compound file.
    EXPECT_FALSE(qk::ReadCompoundFile(file).Stream(qk::kPrintDataStream)->empty());
    ObjectsDoc doc;
    ASSERT_TRUE(doc.OnOpenDocument(file.string()));
    qk::test::ExpectSameObjects(doc.GetPageObjects(), expected);
    // A new song in the same document has none.
    ASSERT_TRUE(doc.OnNewDocument());
    EXPECT_EQ(doc.GetPageObjects().Count(), 0u);
    EXPECT_TRUE(doc.reported.empty());
}

TEST_F(DocPageObjects, AFileWithDamagedObjectsLeavesTheDocumentsObjects) {
    const fs::path good = dir_ / "good.qkn";
    ObjectsDoc doc;
    ASSERT_TRUE(doc.OnNewDocument());
    AddEveryKind(doc.GetPageObjects());
    ASSERT_TRUE(doc.OnSaveDocument(good.string()));
    qk::Storage root = qk::ReadCompoundFile(good);
    std::vector<uint8_t> objects = *root.Stream(qk::kPrintDataStream);
    // Cutting off the last three bytes leaves a print-data stream that cannot be read to its end.
    objects.resize(objects.size() - 3);
    root.SetStream(qk::kPrintDataStream, objects);
    const fs::path bad = dir_ / "bad.qkn";
    qk::WriteCompoundFile(root, bad);

    qk::PageObjectList expected;
    AddEveryKind(expected);
    // The failed open reports IDS_NOT_A_DOCUMENT exactly once and keeps the objects added before
    // the save.
    EXPECT_FALSE(doc.OnOpenDocument(bad.string()));
    EXPECT_EQ(doc.reported, std::vector<int>{qk::IDS_NOT_A_DOCUMENT});
    qk::test::ExpectSameObjects(doc.GetPageObjects(), expected);
}

}  // namespace
