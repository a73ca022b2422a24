// Muskarel's exports and its "Document Properties" sheet on a real display
// (Xvfb under the test command): the sheet in each of the three languages with
// a screenshot of each page, typed into and confirmed like a user would.
#include <gtest/gtest.h>

#include <wx/app.h>
#include <wx/bookctrl.h>
#include <wx/button.h>
#include <wx/image.h>
#include <wx/stattext.h>
#include <wx/textctrl.h>
#include <wx/uiaction.h>

#include <functional>
#include <optional>

#include "platform/codepage.h"
#include "platform/storage/storage.h"
#include "platform/ui/resources.h"
#include "platform/ui/testsupport/dialogdisplaytest.h"
#include "summary/core/docsummary.h"
#include "summary/muskarel.h"
#include "summary/wx/summarysheet.h"

using qk::UiLanguage;
namespace sc = summ_controls;

namespace {

// The fixture skips when no display is available. Otherwise it requires the Muskarel resource
// module to load without problems before any sheet is built.
class MuskarelDisplay : public qk::testsupport::DialogDisplayTest {
protected:
    void SetUp() override {
        DialogDisplayTest::SetUp();
        if (IsSkipped()) return;
        ASSERT_TRUE(qk::GetResourceModule(kMuskarelResources).Problems().empty());
    }
    static void Shoot(wxWindow& sheet, const std::string& name, wxWindow* marker) {
        SaveScreenshot(sheet, "muskarel_" + name, marker);
    }
};

// The clock is frozen at 1800000000 seconds, so a summary's editing start is known. A presenter
// built 600 seconds later then shows exactly "10 min".
CDocSummary::Clock Fixed() {
    return [] { return std::chrono::system_clock::from_time_t(1800000000); };
}

}  // namespace

TEST_F(MuskarelDisplay, SheetInEveryLanguageTypedIntoAndConfirmed) {
    struct Case {
        UiLanguage language;
        const char* title;
        const char* summaryCaption;
        const char* statisticsCaption;
        const char* typed;  // what the user types into the title (ASCII: typed key by key)
        const char* ok;
    };
    const Case cases[] = {
        {UiLanguage::English, "Document Properties", "Summary", "Statistics", "Spring Song", "OK"},
        {UiLanguage::SimplifiedChinese, "文档属性", "摘要", "统计", "Chun 1", "确定"},
        {UiLanguage::TraditionalChinese, "文件內容", "摘要", "統計資料", "Chun 2", "確定"},
    };
    for (const Case& c : cases) {
        const std::string code(qk::LanguageCode(c.language));
        SCOPED_TRACE(code);
        // Each case runs under its own language's code page, which sets the page the summary's
        // texts are stored in.
        qk::ScopedCodePage page(qk::LanguageId(c.language));
        CDocSummary summary("ann", Fixed());
        // A new document's defaults give the application name "Quintalark" and one page; the
        // labels below are checked against these values.
        summary.SetNewDocument();
        summary.SetText(summ::kComments, "first line\r\nsecond line");
        // The resource scope must be in place before the sheet is built, because the title,
        // captions and button label are checked as the resources give them.
        qk::ResourceScope scope(kMuskarelResources);
        CSummaryPagesPresenter presenter(summary, std::chrono::system_clock::from_time_t(1800000000 + 600));
        CSummarySheet sheet(nullptr, presenter);
        EXPECT_EQ(sheet.GetTitle().utf8_string(), c.title);
        wxBookCtrlBase* book = sheet.GetBookCtrl();
        ASSERT_EQ(book->GetPageCount(), 2u);
        EXPECT_EQ(book->GetPageText(0).utf8_string(), c.summaryCaption);
        EXPECT_EQ(book->GetPageText(1).utf8_string(), c.statisticsCaption);

        auto* title = sheet.SummaryPage().Get<wxTextCtrl>(sc::kTitle);
        auto* author = sheet.SummaryPage().Get<wxTextCtrl>(sc::kAuthor);
        auto* comments = sheet.SummaryPage().Get<wxTextCtrl>(sc::kComments);
        auto* app = sheet.SummaryPage().Get<wxStaticText>(sc::kAppName);
        auto* minutes = sheet.StatisticsPage().Get<wxStaticText>(sc::kEditingTime);
        auto* pages = sheet.StatisticsPage().Get<wxStaticText>(sc::kPageCount);
        ASSERT_TRUE(title && author && comments && app && minutes && pages);
        EXPECT_EQ(author->GetValue().utf8_string(), "ann");
        // The CRLF stored between the comment lines shows as a single line feed in the control.
        // After OK it must come back as CRLF.
        EXPECT_EQ(comments->GetValue().utf8_string(), "first line\nsecond line");
        EXPECT_EQ(app->GetLabel().utf8_string(), "Quintalark");
        EXPECT_EQ(minutes->GetLabel().utf8_string(), "10 min");
        EXPECT_EQ(pages->GetLabel().utf8_string(), "1");
        ASSERT_NE(sheet.FindWindow(wxID_OK), nullptr);
        EXPECT_EQ(sheet.FindWindow(wxID_OK)->GetLabel().utf8_string(), c.ok);

        std::optional<int> result;
        // The script runs from inside the modal loop that DoModal starts below, since screenshots
        // and simulated input need the sheet to be shown.
        sheet.CallAfter([&] {
            Settle();
            Shoot(sheet, "summary_" + code, author);
            book->SetSelection(1);
            Settle();
            Shoot(sheet, "statistics_" + code, minutes);
            book->SetSelection(0);
            Settle();
            // The user clicks into the title, types, and presses OK.
            wxUIActionSimulator sim;
            // Focus goes to the title first so the simulated keystrokes land there. Settle between
            // steps lets each event be handled before the next one.
            title->SetFocus();
            Settle();
            sim.Text(c.typed);
            Settle();
            wxWindow* ok = sheet.FindWindow(wxID_OK);
            ASSERT_NE(ok, nullptr);
            // The pointer moves to the centre of the OK button in screen coordinates, as a user's
            // click would.
            sim.MouseMove(ok->GetScreenRect().GetPosition() + ok->GetSize() / 2);
            Settle();
            sim.MouseClick();
            Settle();
            if (sheet.IsModal()) {  // the click went astray: end the loop so the test can fail
                result = -1;
                sheet.EndModal(wxID_CANCEL);
            }
        });
        // DoModal blocks until the scripted click or the fallback ends the loop. A set result
        // means the click never closed the sheet.
        const int r = sheet.DoModal();
        EXPECT_FALSE(result.has_value()) << "the OK click did not close the sheet";
        EXPECT_EQ(r, qk::IDOK);
        // Only the typed title differs. OK also writes back the comments and author, but they keep
        // their stored text.
        EXPECT_EQ(summary.Text(summ::kTitle), c.typed);
        EXPECT_EQ(summary.Text(summ::kComments), "first line\r\nsecond line");
        EXPECT_EQ(summary.Text(summ::kAuthor), "ann");
    }
}

TEST_F(MuskarelDisplay, CancelChangesNothing) {
    qk::ScopedCodePage page(qk::CodePage::kEnglish);
    CDocSummary summary("ann", Fixed());
    qk::ResourceScope scope(kMuskarelResources);
    CSummaryPagesPresenter presenter(summary, std::chrono::system_clock::now());
    CSummarySheet sheet(nullptr, presenter);
    sheet.CallAfter([&] {
        // ChangeValue alters the control without sending text events. Because the sheet ends with
        // cancel, the presenter's Ok never runs and the title stays empty.
        sheet.SummaryPage().Get<wxTextCtrl>(sc::kTitle)->ChangeValue("Not kept");
        sheet.EndModal(wxID_CANCEL);
    });
    EXPECT_EQ(sheet.DoModal(), qk::IDCANCEL);
    EXPECT_EQ(summary.Text(summ::kTitle), "");
}

TEST_F(MuskarelDisplay, ExportsMakeReadWriteShowAndRelease) {
    qk::ScopedCodePage page(qk::CodePage::kEnglish);
    // A null storage gives the new-document defaults that the checks below read.
    CDocSummary* fresh = ZnSummReadSummInfo(nullptr);
    ASSERT_NE(fresh, nullptr);
    EXPECT_EQ(fresh->Text(summ::kAppName), "Quintalark");
    EXPECT_EQ(fresh->Number(summ::kPageCount), 1);
    EXPECT_EQ(fresh->Text(summ::kAuthor), fresh->Text(summ::kLastAuthor));
    EXPECT_EQ(fresh->Text(summ::kTemplate), "Quintalark Document");
    EXPECT_NE(fresh->FileTime(summ::kCreated).value_or(0), 0u);
    fresh->SetText(summ::kTitle, "Exported");

    // Either null argument makes the write return 0, and the storage stays empty.
    EXPECT_EQ(ZnSummWriteSummInfo(nullptr, fresh), 0);
    qk::Storage root;
    EXPECT_EQ(ZnSummWriteSummInfo(&root, nullptr), 0);
    EXPECT_TRUE(root.Empty());
    EXPECT_EQ(ZnSummWriteSummInfo(&root, fresh), 1);
    ASSERT_NE(root.Stream("\005SummaryInformation"), nullptr);

    CDocSummary* read = ZnSummReadSummInfo(&root);
    EXPECT_EQ(read->Text(summ::kTitle), "Exported");
    // A child storage without the summary stream gives the defaults but, unlike a new document, no
    // creation time.
    CDocSummary* missing = ZnSummReadSummInfo(&root.AddChild("empty"));
    EXPECT_EQ(missing->Text(summ::kTitle), "");                   // the defaults
    EXPECT_EQ(missing->FileTime(summ::kCreated), 0u);             // not a new document's
    // Three bytes are shorter than a property-set header, so the read fails and the defaults
    // remain; the export still returns a summary.
    root.SetStream("\005SummaryInformation", {0xFE, 0xFF, 0});   // damaged
    CDocSummary* damaged = ZnSummReadSummInfo(&root);
    ASSERT_NE(damaged, nullptr);
    EXPECT_EQ(damaged->Text(summ::kTemplate), "Quintalark Document");

    // The export shows the sheet modally; the user cancels it.
    bool shown = false;
    // This runs once the export's modal loop is going. It finds the modal CSummarySheet among the
    // top-level windows and cancels it, so ZnSummShowMuskarel can return.
    wxTheApp->CallAfter([&] {
        Settle();
        for (wxWindow* w : wxTopLevelWindows) {
            if (auto* sheet = dynamic_cast<CSummarySheet*>(w); sheet && sheet->IsModal()) {
                shown = true;
                sheet->EndModal(wxID_CANCEL);
            }
        }
    });
    ZnSummShowMuskarel(read);
    EXPECT_TRUE(shown);
    ZnSummShowMuskarel(nullptr);  // nothing happens

    ZnSummRelease(fresh);
    ZnSummRelease(read);
    ZnSummRelease(missing);
    ZnSummRelease(damaged);
    ZnSummRelease(nullptr);
}
