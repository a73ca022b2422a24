// The composer document's own streams: the summary information and the
// print-layout parameters are written by every save, come back from a file
// byte for byte, and stay as they were when a load fails; a missing parameter
// stream empties the parameters, an empty one keeps them; the print-layout
// view stores its parameters before the save.
#include <unistd.h>

#include <filesystem>
#include <memory>

#include <gtest/gtest.h>
#include <wx/docview.h>

#include "app/quintalarkdoc.h"
#include "platform/storage/storage.h"
#include "platform/ui/testsupport/wxdisplaytest.h"
#include "summary/core/docsummary.h"
#include "viewframe/core/docdata.h"
#include "viewframe/tests/docfakes.h"

namespace fs = std::filesystem;
using Bytes = std::vector<uint8_t>;

// The print-layout view as far as the document sees it.
class CStaffPrnView : public wxView, public qk::IPrintParamStore {
public:
    // Nothing is drawn. The document calls StoreParam during a save, and it replaces the blob with
    // whatever the test put in param.
    void OnDraw(wxDC*) override {}
    void StoreParam(Bytes& blob) override { blob = param; }
    Bytes param;
    wxDECLARE_DYNAMIC_CLASS(CStaffPrnView);
};
wxIMPLEMENT_DYNAMIC_CLASS(CStaffPrnView, wxView);

namespace {

// Error string ids are recorded in reported instead of being shown. OnChangedViewList is left
// empty, so a document living on the stack is not deleted when its views go.
class TestDoc : public CQuintalarkDoc {
public:
    std::vector<int> reported;
    // The test owns the document: the last view going does not delete it.
    void OnChangedViewList() override {}

protected:
    void ReportError(int stringId, const wxString&) override { reported.push_back(stringId); }
};

// A missing stream comes back as an empty vector here, so it cannot be told apart from an empty
// stream. HasStream makes that distinction.
Bytes StreamOf(const fs::path& file, const char* name) {
    const qk::Storage root = qk::ReadCompoundFile(file);
    const Bytes* s = root.Stream(name);
    return s ? *s : Bytes{};
}

bool HasStream(const fs::path& file, const char* name) { return qk::ReadCompoundFile(file).Stream(name) != nullptr; }

class DocStreams : public ::testing::Test {
protected:
    // The wx application is started once for the whole suite. The manager is created only if that
    // start succeeded, and TearDownTestSuite deletes it before stopping the application.
    static void SetUpTestSuite() {
        started_ = qk::testsupport::StartWxApp("docstreams_test");
        if (started_)
            manager_ = new wxDocManager;  // new documents take their names from it
    }
    static void TearDownTestSuite() {
        delete manager_;
        manager_ = nullptr;
        qk::testsupport::StopWxApp(started_);
    }
    void SetUp() override {
        if (!started_)
            GTEST_SKIP() << "no display";
        // Each test installs its own fake engine, and TearDown clears it again.
        CQkDocument::SetEngine(&engine_);
        // mkdtemp fills in the XXXXXX part of tmpl in place, giving a fresh directory for each
        // test.
        char tmpl[] = "/tmp/qkdocstreams-XXXXXX";
        dir_ = ::mkdtemp(tmpl);
        // A file of our own: a summary with a title and a subject, and parameters.
        TestDoc source;
        ASSERT_TRUE(source.OnNewDocument());
        ASSERT_TRUE(source.OnSaveDocument((dir_ / "plain.qkn").string()));
        qk::Storage root = qk::ReadCompoundFile(dir_ / "plain.qkn");
        // The clock always returns the default time point, so the summary bytes come out the same
        // every time and can be compared with later saves.
        CDocSummary summary("composer", [] { return std::chrono::system_clock::time_point{}; });
        summary.SetText(summ::kTitle, "Evening Waltz");
        summary.SetText(summ::kSubject, "three four");
        ASSERT_TRUE(summary.Write(root));
        // Kept as the expected bytes for any save of a document loaded from song.qkn.
        summaryBytes_ = *root.Stream(kSummaryStream);
        param_ = {0x50, 0x41, 0x52, 0x00, 0xFF, 0x01, 0x02, 0x03, 0x7F};
        root.SetStream(kPrintParamStream, param_);
        qk::WriteCompoundFile(root, dir_ / "song.qkn");
    }
    void TearDown() override {
        std::error_code ec;
        // Passing an error code means a failed cleanup does not throw out of TearDown.
        if (!dir_.empty())
            fs::remove_all(dir_, ec);
        CQkDocument::SetEngine(nullptr);
    }
    static inline bool started_ = false;
    static inline wxDocManager* manager_ = nullptr;
    qk::test::FakeEngine engine_;
    fs::path dir_;
    Bytes summaryBytes_, param_;
};

TEST_F(DocStreams, ANewSongsSaveWritesTheSummaryAndAnEmptyParameterStream) {
    const fs::path file = dir_ / "plain.qkn";
    ASSERT_TRUE(HasStream(file, kSummaryStream));
    CDocSummary read;
    ASSERT_TRUE(read.Read(qk::ReadCompoundFile(file)));
    // These values are what a save of a brand-new document writes into its summary.
    EXPECT_EQ(read.Text(summ::kTemplate), "Quintalark Document");
    EXPECT_EQ(read.Text(summ::kAppName), "Quintalark");
    EXPECT_EQ(read.Number(summ::kPageCount), 1);
    ASSERT_TRUE(HasStream(file, kPrintParamStream));
    EXPECT_TRUE(StreamOf(file, kPrintParamStream).empty());
}

TEST_F(DocStreams, SaveAndReopenKeepThePropertiesAndTheParametersByteForByte) {
    TestDoc doc;
    ASSERT_TRUE(doc.OnOpenDocument((dir_ / "song.qkn").string()));
    EXPECT_EQ(doc.Data().GetPrintParam(), param_);
    const fs::path again = dir_ / "again.qkn";
    ASSERT_TRUE(doc.OnSaveDocument(again.string()));
    // The loaded summary and parameters must be written back exactly as song.qkn held them.
    EXPECT_EQ(StreamOf(again, kSummaryStream), summaryBytes_);
    EXPECT_EQ(StreamOf(again, kPrintParamStream), param_);
    // And once more through a second document.
    TestDoc second;
    ASSERT_TRUE(second.OnOpenDocument(again.string()));
    const fs::path third = dir_ / "third.qkn";
    ASSERT_TRUE(second.OnSaveDocument(third.string()));
    EXPECT_EQ(StreamOf(third, kSummaryStream), summaryBytes_);
    EXPECT_EQ(StreamOf(third, kPrintParamStream), param_);
    EXPECT_TRUE(doc.reported.empty());
}

TEST_F(DocStreams, ALoadThatFailsKeepsTheSummaryAndTheParameters) {
    TestDoc doc;
    ASSERT_TRUE(doc.OnOpenDocument((dir_ / "song.qkn").string()));
    CDocSummary* summary = doc.GetSummary();
    // Another summary and other parameters, with contents that end early.
    qk::Storage bad = qk::ReadCompoundFile(dir_ / "plain.qkn");
    bad.SetStream(kPrintParamStream, Bytes{1, 2, 3});
    Bytes contents = *bad.Stream(qk::kContentsStream);
    contents.resize(contents.size() / 2);
    bad.SetStream(qk::kContentsStream, contents);
    qk::WriteCompoundFile(bad, dir_ / "bad.qkn");
    EXPECT_FALSE(doc.OnOpenDocument((dir_ / "bad.qkn").string()));
    EXPECT_EQ(doc.reported, std::vector<int>{qk::IDS_NOT_A_DOCUMENT});
    // The pointer stays the same: the failed load did not replace the summary object, and the
    // parameters still hold param_.
    EXPECT_EQ(doc.GetSummary(), summary);
    EXPECT_EQ(doc.Data().GetPrintParam(), param_);
    const fs::path saved = dir_ / "saved.qkn";
    ASSERT_TRUE(doc.OnSaveDocument(saved.string()));
    // A save after the failed load still writes song.qkn's summary and parameters, none of
    // bad.qkn's.
    EXPECT_EQ(StreamOf(saved, kSummaryStream), summaryBytes_);
    EXPECT_EQ(StreamOf(saved, kPrintParamStream), param_);
}

TEST_F(DocStreams, AMissingParameterStreamEmptiesTheParametersAnEmptyOneKeepsThem) {
    // Three outcomes are covered: a missing stream empties the parameters, an empty stream keeps
    // the earlier {9,9,9}, and a non-empty stream replaces them.
    struct Case {
        const char* name;
        bool present;
        Bytes stream;
        Bytes expected;
    };
    const Bytes old = {9, 9, 9};
    const Case cases[] = {
        {"missing", false, {}, {}},
        {"empty", true, {}, old},
        {"other", true, {4, 5}, {4, 5}},
    };
    for (const Case& c : cases) {
        qk::Storage root = qk::ReadCompoundFile(dir_ / "plain.qkn");
        if (c.present)
            root.SetStream(kPrintParamStream, c.stream);
        else
            root.RemoveStream(kPrintParamStream);
        const fs::path file = dir_ / (std::string(c.name) + ".qkn");
        qk::WriteCompoundFile(root, file);
        TestDoc doc;
        ASSERT_TRUE(doc.OnNewDocument());
        // The parameters are set before the load so that keeping them can be told apart from
        // emptying them.
        doc.Data().SetPrintParam(old);
        ASSERT_TRUE(doc.OnOpenDocument(file.string())) << c.name;
        EXPECT_EQ(doc.Data().GetPrintParam(), c.expected) << c.name;
    }
}

TEST_F(DocStreams, ThePrintLayoutViewStoresItsParametersBeforeTheSave) {
    TestDoc doc;
    ASSERT_TRUE(doc.OnOpenDocument((dir_ / "song.qkn").string()));
    // The view is tied to the document through SetDocument. On save the document collects {AB,CD}
    // from it, and those bytes replace param_ in both the file and the document's data.
    auto* view = new CStaffPrnView;
    view->param = {0xAB, 0xCD};
    view->SetDocument(&doc);
    const fs::path saved = dir_ / "withview.qkn";
    ASSERT_TRUE(doc.OnSaveDocument(saved.string()));
    EXPECT_EQ(StreamOf(saved, kPrintParamStream), (Bytes{0xAB, 0xCD}));
    EXPECT_EQ(doc.Data().GetPrintParam(), (Bytes{0xAB, 0xCD}));
    // The view is deleted while the document still exists, since the document goes out of scope
    // only afterwards.
    delete view;
}

}  // namespace
