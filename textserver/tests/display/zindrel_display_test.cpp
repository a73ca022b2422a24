// The text-item server as a user meets it, from a host window that shows a
// page with a title and a key object (the print layout's part): the key
// object's verb starts the server's colour dialog, the user picks another
// colour there, and the object on the page is drawn again in that colour
// without the server. Screenshots before and after go to the test output.
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <future>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>
#include <wx/dcclient.h>
#include <wx/frame.h>
#include <wx/panel.h>

#include "platform/canvas/cairocanvas.h"
#include "platform/canvas/lsan_suppressions.h"
#include "platform/canvas/musicfonts.h"
#include "platform/canvas/wx/wxcanvas.h"
#include "platform/ui/testsupport/wxdisplaytest.h"
#include "printview/objects/pageobjectlist.h"
#include "printview/objects/textobjects.h"
#include "textserver/core/zindreldoc.h"

namespace {

using namespace std::chrono_literals;

std::string Shell(const std::string& command) {
    std::string out;
    if (FILE* p = ::popen(command.c_str(), "r")) {
        char buf[256];
        while (std::fgets(buf, sizeof buf, p)) out += buf;
        ::pclose(p);
    }
    while (!out.empty() && (out.back() == '\n' || out.back() == ' ')) out.pop_back();
    return out;
}

// The id of a visible window whose name matches, waited for up to 15 s.
std::string WaitForWindow(const std::string& name) {
    std::string id;
    for (int i = 0; i < 300 && id.empty(); ++i) {
        id = Shell("xdotool search --onlyvisible --name '" + name + "' 2>/dev/null | head -1");
        if (id.empty()) std::this_thread::sleep_for(50ms);
    }
    return id;
}

// Where a window (its X id) is on the screen; empty when that is not known.
wxRect WindowBox(const std::string& id) {
    const std::string geometry = Shell("xdotool getwindowgeometry --shell " + id + " 2>/dev/null");
    auto value = [&](const std::string& key) {
        const auto at = geometry.find("\n" + key + "=");
        return at == std::string::npos ? -1 : std::atoi(geometry.c_str() + at + key.size() + 2);
    };
    const wxRect box(value("X"), value("Y"), value("WIDTH"), value("HEIGHT"));
    return box.width > 0 && box.height > 0 ? box.Intersect(wxRect(wxPoint(0, 0), wxGetDisplaySize())) : wxRect();
}

wxImage ScreenShot() { return qk::testsupport::ScreenshotRect(wxRect(wxPoint(0, 0), wxGetDisplaySize())); }

bool SameImage(const wxImage& a, const wxImage& b) {
    return a.IsOk() && b.IsOk() && a.GetSize() == b.GetSize() &&
           std::equal(a.GetData(), a.GetData() + a.GetWidth() * a.GetHeight() * 3, b.GetData());
}

// Whether some pixel of the image differs from the first.
bool Drawn(const wxImage& image) {
    const unsigned char* d = image.GetData();
    const size_t n = size_t(image.GetWidth()) * image.GetHeight() * 3;
    for (size_t i = 3; i < n; ++i)
        if (d[i] != d[i % 3]) return true;
    return false;
}

// Shots of a box of the screen until the server's window there shows what it
// drew and stands still (up to 15 s): not of one colour, unlike `before` (the
// same box before: the screen before the window came, the window before the
// keys), the same as the shot 150 ms earlier. The last shot.
wxImage DrawnShot(const wxRect& box, const wxImage& before) {
    wxImage last;
    for (const auto until = std::chrono::steady_clock::now() + 15s; std::chrono::steady_clock::now() < until;) {
        const wxImage shot = qk::testsupport::ScreenshotRect(box);
        if (shot.IsOk() && Drawn(shot) && !SameImage(shot, before) && SameImage(shot, last)) return shot;
        last = shot;
        std::this_thread::sleep_for(150ms);
    }
    return last;
}

// A page of the print layout as far as the objects go: white, the objects
// placed by their alignment, behind and in front of where the score would be.
class PagePanel : public wxPanel {
public:
    PagePanel(wxWindow* parent, const qk::PageObjectList& objects) : wxPanel(parent), objects_(objects) {
        SetBackgroundStyle(wxBG_STYLE_PAINT);
        Bind(wxEVT_PAINT, [this](wxPaintEvent&) {
            wxPaintDC dc(this);
            auto canvas = qk::CanvasForDC(dc);
            if (!canvas) return;
            const wxSize size = GetClientSize();
            canvas->FillSolidRect({0, 0, size.x, size.y}, qk::kWhite);
            placement.pageWidth = size.x;
            objects_.DrawLayer(*canvas, 0, false, placement);
            objects_.DrawLayer(*canvas, 0, true, placement);
        });
    }
    qk::PagePlacement placement;

private:
    const qk::PageObjectList& objects_;
};

// The page objects of the tests, filled by the server of the build's
// application folder through a shared block of the test's own.
class ZindrelDisplay : public qk::testsupport::WxDisplayTest {
protected:
    void SetUp() override {
        qk::testsupport::WxDisplayTest::SetUp();
        if (IsSkipped()) return;
        if (Shell("command -v xdotool").empty()) GTEST_SKIP() << "needs xdotool";
        ASSERT_TRUE(qk::RegisterAppFonts(QK_APP_DIR));
        service = std::make_unique<qk::TextObjectService>(QK_APP_DIR, "QKTEST-ZINDRELDISPLAY-" + std::to_string(::getpid()));
    }
    // A title centred at the top margin.
    qk::CQkCntrItem& AddTitle(const char* text) {
        auto& title = objects.Add(std::make_unique<qk::CQkCntrItem>());
        qk::TextObjectService::MakeTextObject(title);
        title.role = qk::kRoleTitle;
        title.alignment = qk::kAlignCentre;
        title.top = 0;
        EXPECT_FALSE(service->SetItemText(title, text, true, qk::CZindrelDoc::DefaultGuiFont()));
        return title;
    }

    std::unique_ptr<qk::TextObjectService> service;
    qk::PageObjectList objects;
};

TEST_F(ZindrelDisplay, TheKeyObjectsColourVerbRecoloursTheObjectOnThePage) {
    const qk::CQkCntrItem& title = AddTitle("Evening Waltz");
    auto& key = objects.Add(std::make_unique<qk::CQkCntrItem>());
    qk::TextObjectService::MakeTextObject(key);
    key.role = qk::kRoleKey;
    key.alignment = qk::kAlignLeft;
    key.top = 20;
    key.bottom = 30;
    ASSERT_FALSE(service->SetItemStaffKey(key, -2, 3, 4, 0));

    wxFrame frame(nullptr, wxID_ANY, "Page objects", wxPoint(40, 40), wxSize(600, 300));
    auto* page = new PagePanel(&frame, objects);
    frame.Show();
    const wxImage before = qk::testsupport::ShootWindow(frame, "zindrel_key_before.png");
    ASSERT_TRUE(before.IsOk());
    const qk::Rect keyRect = key.PlacedRect(page->placement);
    const wxRect keyArea(page->GetPosition().x + keyRect.left, page->GetPosition().y + keyRect.top, keyRect.Width(),
                         keyRect.Height());
    EXPECT_GT(qk::testsupport::InkPixels(before, keyArea), 20);

    // The verb: the server's colour dialog, where the user picks the swatch
    // next to the current colour.
    uint32_t colour = 0;
    const wxImage screen = ScreenShot();
    auto verb = std::async(std::launch::async, [&] { return service->DoVerb(key, 0, &colour); });
    const std::string dialog = WaitForWindow("Zindrel - Key Colour");
    ASSERT_FALSE(dialog.empty()) << "the server's colour dialog did not open";
    const wxRect dialogBox = WindowBox(dialog);
    ASSERT_FALSE(dialogBox.IsEmpty()) << "the colour dialog is not on the screen";
    const wxImage shown = DrawnShot(dialogBox, screen.GetSubImage(dialogBox));
    Shell("xdotool windowactivate --sync " + dialog + " 2>/dev/null; xdotool windowfocus --sync " + dialog);
    const wxImage dialogShot = ScreenShot();
    dialogShot.SaveFile(wxString(std::string(QK_TEST_OUTPUT) + "/zindrel_key_dialog.png"), wxBITMAP_TYPE_PNG);
    // The colour's name: "#C00000", then the dialog's Select.
    Shell("xdotool key --clearmodifiers alt+n; xdotool key --clearmodifiers ctrl+a; xdotool type '#C00000'; "
          "xdotool key --clearmodifiers Return");
    DrawnShot(dialogBox, shown);  // the name typed shows
    const wxImage typed = qk::testsupport::ScreenshotRect(wxRect(0, 0, 700, 400));
    typed.SaveFile(wxString(std::string(QK_TEST_OUTPUT) + "/zindrel_key_typed.png"), wxBITMAP_TYPE_PNG);
    // "Select" is the button in the dialog's bottom-right corner.
    const std::string geometry = Shell("xdotool getwindowgeometry --shell " + dialog);
    auto value = [&](const char* name) {
        const auto at = geometry.find(name);
        return at == std::string::npos ? 0 : std::atoi(geometry.c_str() + at + std::strlen(name));
    };
    const int w = value("WIDTH="), h = value("HEIGHT=");
    ASSERT_GT(w, 100);
    Shell("xdotool mousemove --window " + dialog + " " + std::to_string(w - 50) + " " + std::to_string(h - 28) +
          " click 1");
    ASSERT_EQ(verb.wait_for(20s), std::future_status::ready);
    const qk::Message m = verb.get();
    ASSERT_FALSE(m) << m;
    ASSERT_NE(colour, 0u) << "no other colour was chosen";

    // The object now draws in the chosen colour, from its cached drawing.
    for (const qk::PresentationOp& op : key.item.presentation.Ops()) {
        if (op.kind == qk::OpKind::Text) {
            EXPECT_EQ(op.color, qk::Color::FromColorref(colour));
        }
    }
    page->Refresh();
    const wxImage after = qk::testsupport::ShootWindow(frame, "zindrel_key_after.png");
    const qk::Color c = qk::Color::FromColorref(colour);
    int coloured = 0;
    for (int y = keyArea.y; y < keyArea.GetBottom(); ++y)
        for (int x = keyArea.x; x < keyArea.GetRight(); ++x)
            if (std::abs(after.GetRed(x, y) - c.r) + std::abs(after.GetGreen(x, y) - c.g) +
                    std::abs(after.GetBlue(x, y) - c.b) < 40)
                ++coloured;
    EXPECT_GT(coloured, 10);
    // The title was not touched.
    for (const qk::PresentationOp& op : title.item.presentation.Ops()) {
        if (op.kind == qk::OpKind::Text) {
            EXPECT_EQ(op.color, qk::kBlack);
        }
    }
    frame.Hide();
}

TEST_F(ZindrelDisplay, ATitlesVerbOpensTheServersEditorAndTheNewTextShowsOnThePage) {
    qk::CQkCntrItem& title = AddTitle("Evening Waltz");
    wxFrame frame(nullptr, wxID_ANY, "Page objects", wxPoint(40, 40), wxSize(600, 300));
    auto* page = new PagePanel(&frame, objects);
    frame.Show();
    qk::testsupport::ShootWindow(frame, "zindrel_title_before.png");

    // The verb opens the server's editor on the title; the user writes
    // another title and confirms.
    const wxImage screen = ScreenShot();
    auto verb = std::async(std::launch::async, [&] { return service->DoVerb(title, 0); });
    const std::string editor = WaitForWindow("^Zindrel$");
    ASSERT_FALSE(editor.empty()) << "the server's editor did not open";
    const wxRect editorBox = WindowBox(editor);
    ASSERT_FALSE(editorBox.IsEmpty()) << "the editor is not on the screen";
    const wxImage shown = DrawnShot(editorBox, screen.GetSubImage(editorBox));
    Shell("xdotool windowactivate --sync " + editor + " 2>/dev/null; xdotool windowfocus --sync " + editor);
    Shell("xdotool key --clearmodifiers ctrl+a; xdotool type --delay 20 'Spring Song'");
    DrawnShot(editorBox, shown);  // the new title shows
    const wxImage typed = qk::testsupport::ScreenshotRect(wxRect(0, 0, 700, 500));
    typed.SaveFile(wxString(std::string(QK_TEST_OUTPUT) + "/zindrel_title_editor.png"), wxBITMAP_TYPE_PNG);
    Shell("xdotool key --clearmodifiers alt+o");
    ASSERT_EQ(verb.wait_for(20s), std::future_status::ready);
    const qk::Message m = verb.get();
    ASSERT_FALSE(m) << m;

    std::vector<std::string> texts;
    for (const qk::PresentationOp& op : title.item.presentation.Ops()) texts.push_back(op.text);
    EXPECT_EQ(texts, std::vector<std::string>{"Spring Song"});
    page->Refresh();
    const wxImage after = qk::testsupport::ShootWindow(frame, "zindrel_title_after.png");
    const qk::Rect r = title.PlacedRect(page->placement);
    EXPECT_GT(qk::testsupport::InkPixels(after, wxRect(page->GetPosition().x + r.left, page->GetPosition().y + r.top,
                                                       r.Width(), r.Height())),
              50);
    frame.Hide();
}

}  // namespace
