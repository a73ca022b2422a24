// The main program's smaller windows on a display: the tiled picture in the
// notebook's place while no view is open (gone while one is), the splash
// (its picture's size, centred; the first key or press closes it and is
// swallowed; none without its picture), the cursor table.
#include <gtest/gtest.h>

#include <wx/aui/auibook.h>
#include <wx/display.h>

#include "app/clientarea.h"
#include "app/mainframe.h"
#include "app/quintalarkdoc.h"
#include "app/songview.h"
#include "app/splash.h"
#include "platform/ui/resources.h"
#include "platform/ui/wxresources.h"
#include "platform/ui/testsupport/wxdisplaytest.h"
#include "viewframe/tests/docfakes.h"
#include "viewframe/wx/qkframe.h"
// Last: it brings the X headers, which define short macro names.
#include "app/tests/display/mainframefixture.h"

namespace {

using ClientArea = MainFrameTest;

// The number of pixels of the tile's own colour in a picture.
int TilePixels(const wxImage& image) {
    // Counts the pixels that exactly match the tile's colour. The tests judge coverage by the
    // share of the whole picture: more than half means the area is tiled, and under a twentieth
    // means something else covers it.
    int n = 0;
    for (int y = 0; y < image.GetHeight(); ++y)
        for (int x = 0; x < image.GetWidth(); ++x)
            n += image.GetRed(x, y) == 200 && image.GetGreen(x, y) == 208 && image.GetBlue(x, y) == 222;
    return n;
}

// The background is followed through four states: no view, one view open, the view closed again,
// and then a bigger frame. In each state it must match the notebook's rectangle, be shown or
// hidden, and carry the tile colour.
TEST_F(ClientArea, TheTiledPictureStandsInTheNotebooksPlaceWhileNoViewIsOpen) {
    MakeFrame()->SetSize(900, 700);
    qk::testsupport::SettleEvents(10);
    CClientBackground* background = frame_->GetBackground();
    ASSERT_NE(background, nullptr);
    ASSERT_TRUE(background->Tile().IsOk()) << "bitmap 135";
    EXPECT_TRUE(background->IsShown());
    EXPECT_EQ(background->GetRect(), frame_->Notebook()->GetRect());
    const wxImage empty = qk::testsupport::Screenshot(*background);
    // The picture is saved to the test output so it can be looked at by hand; the checks do not
    // depend on the saved file.
    empty.SaveFile(QK_TEST_OUTPUT "/clientarea_empty.png", wxBITMAP_TYPE_PNG);
    EXPECT_GT(TilePixels(empty), empty.GetWidth() * empty.GetHeight() / 2) << "the area is not tiled";

    // The document is registered with manager_ and given a template from the frame point, so
    // OpenView can show it. The same manager closes it at the end of the test.
    std::unique_ptr<CQkFrame> point = MakeSongOverviewPoint();
    wxDocTemplate* t = point->AddDocTemplate(wxCLASSINFO(CQuintalarkDoc));
    auto* doc = new CQuintalarkDoc;
    doc->SetDocumentTemplate(t);
    manager_->AddDocument(doc);
    ASSERT_TRUE(doc->OnNewDocument());
    ASSERT_NE(point->OpenView(doc, true, 0), nullptr);
    qk::testsupport::SettleEvents(10);
    EXPECT_FALSE(background->IsShown()) << "a view is open";
    const wxImage withView = qk::testsupport::Screenshot(*frame_->Notebook());
    // Once the view is open it fills the notebook, so almost none of the tile colour should show
    // through.
    EXPECT_LT(TilePixels(withView), withView.GetWidth() * withView.GetHeight() / 20);

    frame_->CloseActiveChild();
    qk::testsupport::SettleEvents(10);
    EXPECT_TRUE(background->IsShown()) << "the last view closed";
    // Bigger: the tiles cover the new size.
    frame_->SetSize(1100, 800);
    qk::testsupport::SettleEvents(10);
    EXPECT_EQ(background->GetRect(), frame_->Notebook()->GetRect());
    const wxImage bigger = qk::testsupport::Screenshot(*background);
    EXPECT_GT(TilePixels(bigger), bigger.GetWidth() * bigger.GetHeight() / 2);
    // The modified flag is cleared first so that closing the document does not stop to ask about
    // saving.
    doc->Modify(false);
    manager_->CloseDocument(doc);
}

// A fresh splash is shown for each of the four closing event types, so every type is tested
// against a window that is open.
TEST_F(ClientArea, TheSplashShowsItsPictureCentredAndTheFirstKeyOrPressClosesItAndIsSwallowed) {
    // Asking for no splash returns null and leaves nothing current, so FilterEvent has nothing to
    // close and swallows nothing.
    EXPECT_EQ(CSplashWnd::ShowSplash(false), nullptr);
    EXPECT_EQ(CSplashWnd::Current(), nullptr);
    wxKeyEvent keyBefore(wxEVT_KEY_DOWN);
    EXPECT_FALSE(CSplashWnd::FilterEvent(keyBefore)) << "no splash, nothing swallowed";

    const wxEventType closers[] = {wxEVT_KEY_DOWN, wxEVT_LEFT_DOWN, wxEVT_RIGHT_DOWN, wxEVT_MIDDLE_DOWN};
    for (wxEventType type : closers) {
        CSplashWnd* splash = CSplashWnd::ShowSplash(true);
        ASSERT_NE(splash, nullptr);
        qk::testsupport::SettleEvents(5);
        EXPECT_EQ(CSplashWnd::Current(), splash);
        EXPECT_EQ(splash->GetClientSize(), qk::LoadResourceBitmap(110).GetSize());
        const wxRect screen = wxDisplay(0u).GetGeometry();
        const wxRect r = splash->GetScreenRect();
        // A tolerance of 1 allows for the integer halving of odd widths and heights.
        EXPECT_NEAR(r.x + r.width / 2, screen.x + screen.width / 2, 1);
        EXPECT_NEAR(r.y + r.height / 2, screen.y + screen.height / 2, 1);
        if (type == wxEVT_KEY_DOWN)
            qk::testsupport::Screenshot(*splash).SaveFile(QK_TEST_OUTPUT "/splash.png", wxBITMAP_TYPE_PNG);
        // Moving the mouse and releasing keys leave it.
        wxMouseEvent move(wxEVT_MOTION);
        // Mouse motion and a key release are let through and keep the same splash current. Only
        // the closing types end it.
        EXPECT_FALSE(CSplashWnd::FilterEvent(move));
        wxKeyEvent up(wxEVT_KEY_UP);
        EXPECT_FALSE(CSplashWnd::FilterEvent(up));
        EXPECT_EQ(CSplashWnd::Current(), splash);

        std::unique_ptr<wxEvent> press;
        if (type == wxEVT_KEY_DOWN)
            press = std::make_unique<wxKeyEvent>(type);
        else
            press = std::make_unique<wxMouseEvent>(type);
        // The first press is swallowed and clears Current(). Fed the same event again, FilterEvent
        // returns false because no splash remains.
        EXPECT_TRUE(CSplashWnd::FilterEvent(*press)) << "the press is swallowed";
        EXPECT_EQ(CSplashWnd::Current(), nullptr);
        EXPECT_FALSE(CSplashWnd::FilterEvent(*press)) << "the next one goes on";
        // The events are settled before the next loop iteration so the closed splash is gone
        // before another one is shown.
        qk::testsupport::SettleEvents(5);
    }
}

TEST_F(ClientArea, WithoutItsPictureThereIsNoSplash) {
    // With the application resources switched to this set, ShowSplash(true) gives null and leaves
    // no current splash.
    qk::SetApplicationResources("Harnoval");
    EXPECT_EQ(CSplashWnd::ShowSplash(true), nullptr);
    EXPECT_EQ(CSplashWnd::Current(), nullptr);
}

// ProgramCursor returns references, so the checks compare addresses. Id 999 gets the fallback, and
// each program id must resolve to an object distinct from both the fallback and the arrow.
TEST_F(ClientArea, TheCursorTableHoldsTheProgramsCursorsAndTheSystemOnes) {
    LoadCursorTable();
    const wxCursor& arrow = ProgramCursor(wxCURSOR_ARROW);
    ASSERT_TRUE(arrow.IsOk());
    for (int id : {309, 310, 311, 312, 313, 314, 315, 316, 347, 348}) {
        EXPECT_TRUE(ProgramCursor(id).IsOk()) << id;
        EXPECT_NE(&ProgramCursor(id), &ProgramCursor(999)) << id << " fell back to the arrow";
        EXPECT_NE(&ProgramCursor(id), &arrow) << id;
    }
    for (int stock : {wxCURSOR_CROSS, wxCURSOR_SIZEWE, wxCURSOR_SIZENS})
        EXPECT_NE(&ProgramCursor(stock), &ProgramCursor(999)) << stock;
    EXPECT_TRUE(ProgramCursor(999).IsOk());
}

}  // namespace
