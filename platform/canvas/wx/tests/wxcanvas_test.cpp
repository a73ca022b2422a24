// The canvas on wx device contexts, on a real display (Xvfb under the test
// command): a window's paint context read back from the X server, a memory
// context on a wx bitmap, and the copies between our bitmaps and wx bitmaps.
#include <gtest/gtest.h>

#include <wx/app.h>
#include <wx/dcclient.h>
#include <wx/dcmemory.h>
#include <wx/frame.h>
#include <wx/image.h>
#include <wx/dcps.h>
#include <wx/utils.h>

#include <filesystem>
#include <functional>

#include "platform/canvas/lsan_suppressions.h"
#include "platform/canvas/musicfonts.h"
#include "platform/canvas/wx/wxcanvas.h"
#include "platform/ui/testsupport/wxdisplaytest.h"

namespace fs = std::filesystem;

namespace qk {
namespace {

using testsupport::Screenshot;

constexpr Color kRed{255, 0, 0};
constexpr Color kBlue{0, 0, 255};

class WxCanvasTest : public testing::Test {
protected:
    static void SetUpTestSuite() {
        if (!testsupport::HasDisplay())
            return;
        started_ = testsupport::StartWxApp("canvaswx_tests");
        std::string error;
        fontsOk_ = RegisterAppFonts(QK_APP_DIR, &error);
        if (!fontsOk_)
            ADD_FAILURE() << error;
    }
    static void TearDownTestSuite() {
        testsupport::StopWxApp(started_);
        started_ = false;
    }
    void SetUp() override {
        if (!started_)
            GTEST_SKIP() << "no display";
        ASSERT_TRUE(fontsOk_);
    }

    static void Settle() { testsupport::SettleEvents(30); }

    static inline bool started_ = false;
    static inline bool fontsOk_ = false;
};

// A small picture drawn the same way on every kind of context: a white
// ground, a red and a blue square, a five-line staff with a treble clef and
// two notes, and "1=C" in the music font's text character set.
void DrawPicture(Canvas& c) {
    const int w = c.HorzRes(), h = c.VertRes();
    c.FillSolidRect({0, 0, w, h}, kWhite);
    c.FillSolidRect({10, 10, 40, 40}, kRed);
    c.FillSolidRect({50, 10, 80, 40}, kBlue);
    c.SetPen(Pen::Solid(kBlack));
    for (int k = 0; k < 5; ++k) {
        c.MoveTo(100, 60 + 6 * k);
        c.LineTo(w - 10, 60 + 6 * k);
    }
    const FontSpec note = MusicFont(kMusicFontFace, 24);
    ASSERT_TRUE(c.SelectFont(note));
    c.SetBkMode(BkMode::Transparent);
    c.SetTextColor(kBlack);
    c.SetTextAlign(TextAlign::Center | TextAlign::Baseline);
    const int axis = 72, base = axis + 6;   // the axis lies a quarter em above the baseline
    c.TextOut(115, base, "&");
    c.TextOut(160, base - 3, "q");
    c.TextOut(200, base + 3, "Q");
    ASSERT_TRUE(c.SelectFont(MusicFont(kMusicFontFace, 14, CharSet::Ansi)));
    c.SetTextAlign(TextAlign::Left | TextAlign::Top);
    c.TextOut(10, 60, "1=C");
}

// Pixels of the image inside the rectangle that are dark (ink of black drawing).
int DarkPixels(const wxImage& image, const wxRect& r) {
    int n = 0;
    for (int y = std::max(0, r.y); y < std::min(image.GetHeight(), r.GetBottom() + 1); ++y)
        for (int x = std::max(0, r.x); x < std::min(image.GetWidth(), r.GetRight() + 1); ++x)
            n += image.GetRed(x, y) < 100 && image.GetGreen(x, y) < 100 && image.GetBlue(x, y) < 100;
    return n;
}

// Checks the picture of DrawPicture in an image of it.
void ExpectPicture(const wxImage& image) {
    ASSERT_TRUE(image.IsOk());
    auto rgb = [&](int x, int y) { return Color{image.GetRed(x, y), image.GetGreen(x, y), image.GetBlue(x, y)}; };
    EXPECT_EQ(rgb(25, 25), kRed);
    EXPECT_EQ(rgb(10, 10), kRed);
    EXPECT_EQ(rgb(39, 39), kRed);
    EXPECT_EQ(rgb(40, 40), kWhite);
    EXPECT_EQ(rgb(65, 25), kBlue);
    EXPECT_EQ(rgb(5, 5), kWhite);
    EXPECT_EQ(rgb(150, 45), kWhite);
    // The staff lines are one pixel, black, exactly on their rows.
    for (int k = 0; k < 5; ++k) {
        EXPECT_EQ(rgb(250, 60 + 6 * k), kBlack) << k;
        EXPECT_EQ(rgb(250, 61 + 6 * k), kWhite) << k;
    }
    // The clef, the notes and the text left ink where they stand.
    EXPECT_GT(DarkPixels(image, {103, 35, 25, 70}), 60);    // treble clef
    EXPECT_GT(DarkPixels(image, {150, 45, 20, 40}), 25);    // q
    EXPECT_GT(DarkPixels(image, {190, 60, 20, 40}), 25);    // Q
    EXPECT_GT(DarkPixels(image, {10, 60, 40, 20}), 15);     // 1=C
}

// A window that paints DrawPicture through a canvas on its paint context.
class PaintProbe : public wxWindow {
public:
    explicit PaintProbe(wxWindow* parent) : wxWindow(parent, wxID_ANY, wxPoint(0, 0), wxSize(320, 140)) {
        SetBackgroundStyle(wxBG_STYLE_PAINT);
        Bind(wxEVT_PAINT, [this](wxPaintEvent&) {
            wxPaintDC dc(this);
            auto c = CanvasForDC(dc);
            if (!c)
                return;
            ++paints;
            device = c->Device();
            DrawPicture(*c);
        });
    }
    int paints = 0;
    DeviceInfo device;
};

TEST_F(WxCanvasTest, PaintContextOfAWindow) {
    auto* frame = new wxFrame(nullptr, wxID_ANY, "canvas", wxPoint(20, 20), wxSize(360, 200));
    auto* probe = new PaintProbe(frame);
    frame->SetClientSize(320, 140);
    frame->Show();
    frame->Raise();
    Settle();
    probe->Refresh();
    probe->Update();
    Settle();
    ASSERT_GT(probe->paints, 0) << "the window was never painted";
    const wxSize client = probe->GetClientSize();
    EXPECT_EQ(probe->device.width, client.x);
    EXPECT_EQ(probe->device.height, client.y);
    EXPECT_FALSE(probe->device.printer);
    EXPECT_GT(probe->device.dpiX, 0);
    const wxImage shot = Screenshot(*probe);
    ASSERT_TRUE(shot.IsOk());
    fs::create_directories(QK_TEST_OUTPUT);
    shot.SaveFile(wxString((fs::path(QK_TEST_OUTPUT) / "canvaswx-paint.png").string()), wxBITMAP_TYPE_PNG);
    ExpectPicture(shot);
    frame->Destroy();
    Settle();
}

TEST_F(WxCanvasTest, MemoryContextOfAWxBitmap) {
    wxBitmap target(320, 140, 24);
    {
        wxMemoryDC dc(target);
        dc.SetBackground(*wxGREEN_BRUSH);
        dc.Clear();
        auto c = CanvasForDC(dc);
        ASSERT_NE(c, nullptr);
        EXPECT_EQ(c->HorzRes(), 320);
        EXPECT_EQ(c->VertRes(), 140);
        EXPECT_FALSE(c->IsPrinter());
        DrawPicture(*c);
        c.reset();
        dc.SelectObject(wxNullBitmap);
    }
    ExpectPicture(target.ConvertToImage());
}

TEST_F(WxCanvasTest, BitmapsCopyBothWays) {
    Bitmap ours(64, 32, kWhite, true);
    {
        auto c = CairoCanvas::ForBitmap(ours);
        c->FillSolidRect({0, 0, 32, 32}, kRed);
    }
    ours.SetPixel(40, 8, kBlue);
    const wxBitmap theirs = ToWxBitmap(ours);
    ASSERT_TRUE(theirs.IsOk());
    EXPECT_EQ(theirs.GetWidth(), 64);
    EXPECT_EQ(theirs.GetHeight(), 32);
    const wxImage image = theirs.ConvertToImage();
    EXPECT_EQ(image.GetRed(5, 5), 255);
    EXPECT_EQ(image.GetGreen(5, 5), 0);
    EXPECT_EQ(image.GetBlue(40, 8), 255);
    EXPECT_EQ(image.GetRed(50, 20), 255);   // the white ground
    EXPECT_EQ(image.GetGreen(50, 20), 255);

    const Bitmap back = FromWxBitmap(theirs);
    ASSERT_EQ(back.Width(), 64);
    ASSERT_EQ(back.Height(), 32);
    for (int y = 0; y < 32; y += 3)
        for (int x = 0; x < 64; x += 3)
            EXPECT_EQ(back.PixelAt(x, y), ours.PixelAt(x, y)) << x << "," << y;
    EXPECT_EQ(back.PixelAt(40, 8), kBlue);
    EXPECT_TRUE(ToWxBitmap(Bitmap()).IsOk() == false);
    EXPECT_TRUE(FromWxBitmap(wxBitmap()).IsEmpty());
}

// A context that wx does not draw with Cairo (its generic PostScript
// context) gives no canvas rather than one that draws nowhere.
TEST_F(WxCanvasTest, ContextWithoutCairoGivesNoCanvas) {
    wxPrintData data;
    data.SetFilename(wxString((fs::path(QK_TEST_OUTPUT) / "canvaswx-unused.ps").string()));
    wxPostScriptDC ps(data);
    EXPECT_EQ(CanvasForDC(ps), nullptr);
    wxMemoryDC unselected;
    EXPECT_EQ(CanvasForDC(unselected), nullptr);
}

}  // namespace
}  // namespace qk
