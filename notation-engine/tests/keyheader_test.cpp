// The key sign and the time signature of the furniture stand side by side: the
// time signature's digits start a visible gap right of the key sign's last
// character, at the song's start and where both change within the song,
// measured with the fonts' real advances.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "notation-engine/draw/notationdraw.h"
#include "notation-engine/tests/engine_fixture.h"
#include "notation-engine/tests/glyph_reading.h"
#include "platform/canvas/bitmap.h"
#include "platform/canvas/cairocanvas.h"

using namespace qk;
using namespace qk::test;

namespace {

struct Header {
    Rect key;   // the union of the key sign's characters (shadow included)
    Rect time;  // the union of the time signature's digits
};

Rect Union(const Rect& a, const Rect& b) {
    if (a.IsEmpty()) return b;
    return Rect{std::min(a.left, b.left), std::min(a.top, b.top), std::max(a.right, b.right),
                std::max(a.bottom, b.bottom)};
}

// Each key sign drawn ("1=" and what follows it up to the next text in the
// music font, which is the time signature's first digit) and the digits of
// the time signature that follows it.
std::vector<Header> Headers(const RecordingCanvas& dc, const FontSpec& music) {
    std::vector<Header> out;
    const std::vector<const RecordedOp*> texts = dc.Texts();
    for (std::size_t i = 0; i < texts.size(); ++i) {
        if (texts[i]->text != "1=") continue;
        Header h;
        std::size_t j = i;
        for (; j < texts.size() && !(texts[j]->font == music); ++j) h.key = Union(h.key, texts[j]->rect);
        auto isDigits = [](const std::string& t) { return t.find_first_not_of("0123456789") == std::string::npos; };
        for (; j < texts.size() && texts[j]->font == music && isDigits(texts[j]->text); ++j)
            h.time = Union(h.time, texts[j]->rect);
        out.push_back(h);
        i = j - 1;
    }
    return out;
}

}  // namespace

TEST(KeyHeader, TheTimeSignatureStandsClearOfTheKeySign) {
    ASSERT_TRUE(RegisterTestFonts());
    struct Case {
        int key;
        int beats, unit;
        int laterKey;  // from the second measure
        int laterBeats, laterUnit;
    };
    const std::vector<Case> cases = {
        {0, 4, 4, 2, 3, 4},     // "1=C" then "1=D"
        {-1, 3, 4, -6, 4, 4},   // "1=F" then "1=bG"
        {6, 6, 8, 0, 12, 8},    // "1=#F" then "1=C" with two-digit beats
        {-3, 12, 8, 7, 2, 2},   // "1=bE" then "1=#C"
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "key " << c.key << " " << c.beats << "/" << c.unit << ", later key "
                                        << c.laterKey << " " << c.laterBeats << "/" << c.laterUnit);
        EngineSong s(c.key, c.beats, c.unit);
        s.song.GetMeasures()->SetKeySignature(1, c.laterKey);
        s.song.GetMeasures()->SetTimeSignature(1, c.laterBeats, c.laterUnit);
        s.song.GetMeasures()->SetMeasureCount(4);
        s.Run(0, {{60, 120}, {62, 120}});
        CMeasureWindow window(&s.song, 96);
        window.LayoutInWindow(0, 1200, CMeasureWindow::kKeyNumbered);
        CNumberedEngine engine;
        engine.Init(&s.song, &window, false);
        engine.SetTopY(80);
        RecordingCanvas dc(DeviceInfo{96, 96, 1200, 400, false}, RecordingCanvas::Metrics::Real);
        engine.PrepareLayout(dc, 1, 0);
        const FontSpec music = notation::NotationFonts::ForDpi(96).Music();
        dc.SelectFont(music);
        const int digit = dc.GetTextExtent("2").cx;
        ASSERT_GT(digit, 0);

        const std::vector<Header> headers = Headers(dc, music);
        ASSERT_EQ(headers.size(), 2u) << dc.Dump();
        for (const Header& h : headers) {
            ASSERT_FALSE(h.key.IsEmpty());
            ASSERT_FALSE(h.time.IsEmpty()) << "no time signature after the key sign";
            EXPECT_GE(h.time.left - h.key.right, digit / 3)
                << "key sign " << h.key.left << ".." << h.key.right << ", time signature " << h.time.left << ".."
                << h.time.right;
        }
    }
}

// The "=" of the key header shows as two strokes with a gap between them at
// the view's sizes (no grey bar), for every key.
TEST(KeyHeader, TheEqualsSignShowsTwoStrokes) {
    ASSERT_TRUE(RegisterTestFonts());
    for (int dpi : {96, 120, 192}) {
        for (int key : {-2, 0, 4}) {
            SCOPED_TRACE(testing::Message() << "dpi " << dpi << ", key " << key);
            EngineSong s(key);
            s.Run(0, {{60, 120}});
            CMeasureWindow window(&s.song, dpi);
            window.LayoutInWindow(0, 900, CMeasureWindow::kKeyNumbered);
            CNumberedEngine engine;
            engine.Init(&s.song, &window, false);
            engine.SetTopY(80 * dpi / 96);
            RecordingCanvas dc(DeviceInfo{dpi, dpi, 900, 300, false}, RecordingCanvas::Metrics::Real);
            engine.PrepareLayout(dc, 1, 0);
            const RecordedOp* header = nullptr;
            for (const RecordedOp* op : dc.Texts())
                if (op->text == "1=" && op->color != kWhite) header = op;
            ASSERT_NE(header, nullptr);
            // The page as it shows, white behind it.
            Bitmap page(900, 300);
            {
                auto c = CairoCanvas::ForBitmap(page, dpi, dpi);
                dc.Replay(*c);
                c->Flush();
            }
            dc.SelectFont(header->font);
            const int left = header->points[0].x + dc.GetTextExtent("1").cx;
            const int right = header->points[0].x + dc.GetTextExtent("1=").cx;
            // Rows of ink across the sign's middle column, top to bottom.
            const int x = (left + right) / 2;
            std::vector<bool> ink;
            for (int y = header->points[0].y - std::abs(header->font.height);
                 y <= header->points[0].y; ++y)
                ink.push_back(255 - page.PixelAt(x, y).r > 128);
            int strokes = 0;
            for (std::size_t i = 0; i < ink.size(); ++i)
                if (ink[i] && (i == 0 || !ink[i - 1])) ++strokes;
            EXPECT_EQ(strokes, 2) << "the sign's column at x " << x;
        }
    }
}
