// The song search dialog over an index file: a search runs in steps on the
// dialog's timer with its progress window, Cancel stops it at once (and the
// dialog goes on), empty, malformed and large index files finish cleanly,
// the history keeps whole entries, and OK hands back the chosen song.
#include <fstream>

#include <gtest/gtest.h>

#include <wx/combobox.h>
#include <wx/listctrl.h>

#include "app/songsearchdlg.h"
#include "htmlview/core/songindex.h"
#include "platform/settings.h"
#include "platform/ui/resources.h"
#include "platform/ui/testsupport/wxdisplaytest.h"

namespace fs = std::filesystem;

namespace {

// The dialog with the "not found" message counted instead of shown.
class TestSearchDialog : public CSongSearchDialog {
public:
    using CSongSearchDialog::CSongSearchDialog;
    int notFound = 0;

protected:
    void ReportNotFound() override { ++notFound; }
};

std::string Entry(const std::string& name, const std::string& local) {
    return "<LI> <OBJECT type=\"text/sitemap\">\n<param name=\"Name\" value=\"" + name +
           "\">\n<param name=\"Local\" value=\"" + local + "\">\n</OBJECT>\n";
}

class SongSearchDialogTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        qk::SetApplicationResources("Quintalark");
        started_ = qk::testsupport::StartWxApp("songsearch_test");
    }
    static void TearDownTestSuite() { qk::testsupport::StopWxApp(started_); }
    void SetUp() override {
        if (!started_)
            GTEST_SKIP() << "no display";
        qk::SetApplicationResources("Quintalark");
        settings_ = std::make_unique<qk::ScopedSettingsProvider>(std::make_unique<qk::MemorySettingsProvider>());
        char tmpl[] = "/tmp/qksearch-XXXXXX";
        root_ = ::mkdtemp(tmpl);
    }
    void TearDown() override {
        settings_.reset();
        std::error_code ec;
        fs::remove_all(root_, ec);
    }
    fs::path Index(const std::string& text) {
        const fs::path file = root_ / "Songs.hhk";
        std::ofstream(file, std::ios::binary) << text;
        return file;
    }
    // Types a text and starts the search (the search button).
    static void Search(TestSearchDialog& d, const wxString& text) {
        d.HistoryBox()->SetSelection(wxNOT_FOUND);
        d.HistoryBox()->SetValue(text);
        d.StartSearch();
    }
    // Lets the dialog's timer run the search to its end.
    static void RunToEnd(TestSearchDialog& d) {
        for (int i = 0; i < 20000 && d.IsSearching(); ++i)
            qk::testsupport::SettleEvents(1);
        ASSERT_FALSE(d.IsSearching());
    }
    static std::vector<std::string> Rows(TestSearchDialog& d) {
        std::vector<std::string> rows;
        for (long i = 0; i < d.SongList()->GetItemCount(); ++i)
            rows.push_back(d.SongList()->GetItemText(i, 0).utf8_string() + "|" +
                           d.SongList()->GetItemText(i, 1).utf8_string());
        return rows;
    }
    static inline bool started_ = false;
    std::unique_ptr<qk::ScopedSettingsProvider> settings_;
    fs::path root_;
};

TEST_F(SongSearchDialogTest, FindsSongsAndHandsBackTheChosenOne) {
    TestSearchDialog d(nullptr, Index(Entry("Evening Star 晚星", "Evening Star.qkn") + Entry("Spring Rain", "r.qkn") +
                                      Entry("Morning Star", "m.qkn")));
    d.Show();
    Search(d, "STAR");
    ASSERT_TRUE(d.IsSearching());
    ASSERT_NE(d.ProgressWindow(), nullptr);
    EXPECT_TRUE(d.ProgressWindow()->IsShown());
    RunToEnd(d);
    qk::testsupport::SettleEvents(3);
    EXPECT_EQ(d.ProgressWindow(), nullptr);
    EXPECT_EQ(Rows(d), (std::vector<std::string>{"evening star 晚星|Evening Star.qkn", "morning star|m.qkn"}));
    EXPECT_EQ(d.notFound, 0);
    qk::testsupport::ShootWindow(d, "songsearch_found.png");
    // The first song is chosen when the search ends; nothing chosen: OK does nothing.
    EXPECT_EQ(d.SongList()->GetNextItem(-1, wxLIST_NEXT_ALL, wxLIST_STATE_SELECTED), 0);
    d.SongList()->SetItemState(0, 0, wxLIST_STATE_SELECTED);
    EXPECT_FALSE(d.Accept());
    d.SongList()->SetItemState(1, wxLIST_STATE_SELECTED, wxLIST_STATE_SELECTED);
    ASSERT_TRUE(d.Accept());
    EXPECT_EQ(d.Result(), "m.qkn");
    // The history was written back: a new dialog shows it.
    TestSearchDialog again(nullptr, Index(""));
    ASSERT_EQ(again.HistoryBox()->GetCount(), 1u);
    EXPECT_EQ(again.HistoryBox()->GetString(0), "star");
    qk::testsupport::SettleEvents(3);
}

TEST_F(SongSearchDialogTest, CancelStopsAMidwaySearchAndTheDialogGoesOn) {
    // About 3 MB of entries: many steps.
    std::string big;
    for (int i = 0; big.size() < 3u << 20; ++i)
        big += Entry("Song " + std::to_string(i), "s" + std::to_string(i) + ".qkn");
    TestSearchDialog d(nullptr, Index(big));
    d.Show();
    Search(d, "song 1");
    ASSERT_TRUE(d.IsSearching());
    d.SearchStep();
    d.SearchStep();
    const long found = d.SongList()->GetItemCount();
    EXPECT_GT(found, 0);
    // Cancel of the progress window, as a click sends it.
    wxDialog* progress = d.ProgressWindow();
    ASSERT_NE(progress, nullptr);
    wxCommandEvent cancel(wxEVT_BUTTON, wxID_CANCEL);
    cancel.SetEventObject(progress);
    progress->GetEventHandler()->ProcessEvent(cancel);
    EXPECT_FALSE(d.IsSearching());
    qk::testsupport::SettleEvents(10);  // the timer may still have an event queued
    EXPECT_EQ(d.ProgressWindow(), nullptr);
    EXPECT_EQ(d.SongList()->GetItemCount(), found);  // nothing more was read
    EXPECT_EQ(d.notFound, 0);
    // A new search runs to its end.
    Search(d, "song 12345");
    RunToEnd(d);
    EXPECT_EQ(Rows(d).front(), "song 12345|s12345.qkn");
    EXPECT_EQ(d.HistoryBox()->GetString(0), "song 12345");
    EXPECT_EQ(d.HistoryBox()->GetString(1), "song 1");  // a longer entry does not remove a shorter one
    // Cancel of the dialog itself during a search: the search ends with it.
    Search(d, "song");
    ASSERT_TRUE(d.IsSearching());
    wxCommandEvent close(wxEVT_BUTTON, wxID_CANCEL);
    close.SetEventObject(&d);
    d.GetEventHandler()->ProcessEvent(close);
    EXPECT_FALSE(d.IsSearching());
    qk::testsupport::SettleEvents(10);
}

TEST_F(SongSearchDialogTest, EmptyMalformedAndMissingIndexesFinishWithTheMessage) {
    const std::vector<std::string> texts = {
        "",
        "<LI><OBJECT type=\"text/sitemap\"><param name=\"Name\" value=\"Star",
        Entry("Star", "") + Entry("", "star.qkn") + "<LI><OBJECT type=\"text/sitemap\">",
    };
    for (size_t i = 0; i <= texts.size(); ++i) {
        const fs::path file = i < texts.size() ? Index(texts[i]) : root_ / "missing.hhk";
        TestSearchDialog d(nullptr, file);
        Search(d, "star");
        RunToEnd(d);
        EXPECT_EQ(d.SongList()->GetItemCount(), 0) << i;
        EXPECT_EQ(d.notFound, 1) << i;
    }
    // A folder in the index's place.
    TestSearchDialog d(nullptr, root_);
    Search(d, "star");
    RunToEnd(d);
    EXPECT_EQ(d.notFound, 1);
    // Empty text: no search.
    Search(d, "");
    EXPECT_FALSE(d.IsSearching());
    qk::testsupport::SettleEvents(5);
}

}  // namespace
