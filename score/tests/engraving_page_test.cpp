// Engraving on the printed page: four melodies printed on A4 with their
// chord names and lyrics. No two items a reader tells apart (accidental,
// digit, dot, bracket, symbol, syllable, chord name, header) share ink; the
// page is also made as a PDF, rasterised with pdftoppm and read with
// pdftotext: everything the drawing holds is on the page, every syllable of
// every verse is printed, none cut off.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "model/midifile.h"
#include "model/versetext.h"
#include "notation-engine/draw/notationdraw.h"
#include "notation-engine/tests/engraving_melodies.h"
#include "notation-engine/tests/ink_items.h"
#include "platform/canvas/bitmap.h"
#include "platform/canvas/cairocanvas.h"
#include "platform/canvas/musicfonts.h"
#include "platform/canvas/recordingcanvas.h"
#include "platform/canvas/tests/font_setup.h"
#include "platform/canvas/textcodec.h"
#include "platform/codepage.h"
#include "score/core/scorelyric.h"
#include "score/core/shownote.h"
#include "score/lucimber.h"

using namespace qk;
using namespace qk::test;

namespace {

// At 150 dots per inch the A4 sheet of 210 by 297 mm comes to 210 / 25.4 × 150 ≈ 1240 by 297 /
// 25.4 × 150 ≈ 1754 pixels; every page canvas, the PDF and the PNG use these same numbers.
constexpr int kDpi = 150;
constexpr int kPageW = 1240, kPageH = 1754;  // A4
// An 89-pixel margin on each side, about 15 mm at 150 dpi; it is both rectangles given to SetRect
// and the bound each printed syllable must fall inside.
const Rect kPrintable{89, 89, kPageW - 89, kPageH - 89};

// Runs a shell command and returns what it wrote to standard output, or an empty string when popen
// fails; the exit status is not looked at, so callers judge by the files and text produced.
std::string RunCommand(const std::string& cmd) {
    std::string out;
    FILE* p = popen(cmd.c_str(), "r");
    if (!p) return out;
    char buf[4096];
    while (fgets(buf, sizeof buf, p)) out += buf;
    pclose(p);
    return out;
}

// Two characters or more, an optional leading '#' or 'b', then a letter A to G: "C7" and "bB"
// pass, while a lone "C" is too short and falls through to Header.
bool IsChordName(const std::string& t) {
    if (t.size() < 2) return false;
    std::size_t i = 0;
    if (t[0] == '#' || t[0] == 'b') i = 1;
    return i < t.size() && t[i] >= 'A' && t[i] <= 'G';
}

// The kind of each operation of a printed page.
struct PageClassifier {
    // Supplies the note font pixel sizes and the digit height the kinds are judged by; it must
    // outlive the classifier.
    const CShowNote& painter;
    // Carried from one call to the next: set by a grace glyph's text so that the line operations
    // after it count as Symbol, and cleared by any other text, arc or other operation. Operations
    // must therefore be classified in recorded order; the classifier is passed with std::ref so
    // the calls share this one flag.
    bool afterGrace = false;

    // The tests run in a fixed order, and the first match wins: plain text, then grace glyphs, the
    // Ansi character set, the symbol face, then font height, padded glyphs and single bytes.
    InkKind operator()(std::size_t, const RecordedOp& op) {
        namespace nd = qk::notation;
        const bool music = op.font.face == kMusicFontFace || op.font.face == kSymbolFontFace;
        if (op.kind == OpKind::Text) {
            afterGrace = false;
            if (!music) return InkKind::Syllable;
            const std::string& t = op.text;
            bool grace = false;
            for (char c : t)
                if (uint8_t(c) >= nd::Glyph::kGraceFirstStep && uint8_t(c) <= nd::Glyph::kGraceFirstStep + 6) grace = true;
            if (grace) {
                afterGrace = true;
                return InkKind::Symbol;
            }
            if (op.font.charSet == CharSet::Ansi) {
                // find_first_not_of also gives npos for an empty text, so an empty Ansi text
                // counts as Bracket; "3" or "1,2" does too.
                if (t.find_first_not_of("0123456789,") == std::string::npos) return InkKind::Bracket;
                if (!t.empty() && t[0] == '=') return InkKind::Symbol;  // the tempo mark's number
                if (IsChordName(t)) return InkKind::ChordName;
                return InkKind::Header;
            }
            if (op.font.face == kSymbolFontFace) return InkKind::Symbol;
            // Font heights may be stored negative, so only the size is compared, against the first
            // size of each of the two fontPx rows.
            const int px = std::abs(op.font.height);
            const bool note = px == painter.fontPx[0][0] || px == painter.fontPx[1][0];
            // Music text in any other size: a lone digit is a Bracket, anything else a Header.
            if (!note) return t.size() == 1 && t[0] >= '0' && t[0] <= '9' ? InkKind::Bracket : InkKind::Header;
            // A glyph padded by a space on each side; the middle byte decides between barline
            // (Other), X head (Digit) and any other glyph (Symbol).
            if (t.size() == 3 && t[0] == ' ' && t[2] == ' ') {
                const uint8_t g = uint8_t(t[1]);
                if (g == nd::Glyph::kBarPlain || g == nd::Glyph::kBarFinal || g == nd::Glyph::kRepeatStart ||
                    g == nd::Glyph::kRepeatEnd || g == nd::Glyph::kBarStyle16)
                    return InkKind::Other;
                if (g == nd::Glyph::kXHead) return InkKind::Digit;
                return InkKind::Symbol;  // a glyph symbol (a fermata)
            }
            // A text of several bytes is a Header when it holds byte 0x90, otherwise Other, which
            // the chord clearance and PDF presence checks skip.
            if (t.size() != 1) return t.find('\x90') != std::string::npos ? InkKind::Header : InkKind::Other;
            const uint8_t b = uint8_t(t[0]);
            if (b == nd::Glyph::kTempoNote) return InkKind::Symbol;
            if (b == nd::Glyph::kDot) return InkKind::Dot;
            // Only '0' to '7' and the dash are digits; '8' and '9' fall through to the accidental
            // test and end as Other.
            if (b == nd::Glyph::kDash || (b >= '0' && b <= '7')) return InkKind::Digit;
            if (nd::AccidentalGlyph(-2) == b || nd::AccidentalGlyph(-1) == b || nd::AccidentalGlyph(0) == b ||
                nd::AccidentalGlyph(1) == b || nd::AccidentalGlyph(2) == b)
                return InkKind::Accidental;
            return InkKind::Other;
        }
        if (op.kind == OpKind::Line) {
            // Strokes drawn straight after a grace glyph belong to that symbol.
            if (afterGrace) return InkKind::Symbol;
            const Point a = op.devicePoints[0], c = op.devicePoints[1];
            // Only a vertical line counts as a bracket hook; horizontal and slanted lines are
            // Other.
            if (a.x == c.x) return InkKind::Bracket;  // hooks of tuplet and ending brackets
            return InkKind::Other;                    // underlines, bracket lines are told below
        }
        afterGrace = false;
        if (op.kind == OpKind::Arc)
            return op.deviceRect.Height() >= painter.digitHeight * 7 / 10 ? InkKind::Symbol : InkKind::Other;
        return InkKind::Other;
    }
};

// Holds a song with one recording per printed page. Print must run before Pdf, because Pdf reads
// the song Print built and compares its page count with pages.
struct PrintedMelody {
    CMidiFile song;
    // The 96-dpi reference canvas given to Create; layout itself is measured on the 150-dpi page
    // canvas passed to SetRect and CalculatePages.
    RecordingCanvas screen{DeviceInfo{96, 96, 1280, 1024, false}};
    std::vector<std::unique_ptr<RecordingCanvas>> pages;
    std::unique_ptr<CPrintScore> score;

    // False when the melody cannot be made, the song is not loaded or no page results. The canvas
    // used for layout is moved in as page 1's recording, so `first` is not touched after the first
    // pass.
    bool Print(int which) {
        if (!MakeEngravingMelody(song, which, QK_APP_DIR)) return false;
        score = std::make_unique<CPrintScore>(1, 1);
        score->Create(&screen);
        if (!score->LoadMidiFile(&song)) return false;
        score->ResetBeatWidth();
        auto first = std::make_unique<RecordingCanvas>(DeviceInfo{kDpi, kDpi, kPageW, kPageH, true},
                                                       RecordingCanvas::Metrics::Real);
        score->SetRect(first.get(), &kPrintable, &kPrintable);
        const int n = score->CalculatePages(first.get());
        for (int p = 0; p < n; ++p) {
            auto page = p == 0 ? std::move(first)
                               : std::make_unique<RecordingCanvas>(DeviceInfo{kDpi, kDpi, kPageW, kPageH, true},
                                                                   RecordingCanvas::Metrics::Real);
            score->DrawStaff(page.get(), p);
            pages.push_back(std::move(page));
        }
        return n > 0;
    }

    // The same pages printed to a PDF file.
    bool Pdf(const std::string& path) {
        // A second, separate score lays the song out on the PDF's first page; that page is drawn
        // on directly and each later page is begun before drawing and ended after.
        PdfDocument pdf(path, 210, 297, kDpi);
        if (!pdf.ok()) return false;
        CPrintScore printed(1, 1);
        printed.Create(&screen);
        printed.LoadMidiFile(&song);
        printed.ResetBeatWidth();
        Canvas* first = pdf.BeginPage();
        printed.SetRect(first, &kPrintable, &kPrintable);
        const int n = printed.CalculatePages(first);
        for (int p = 0; p < n; ++p) {
            Canvas* c = p == 0 ? first : pdf.BeginPage();
            printed.DrawStaff(c, p);
            pdf.EndPage();
        }
        // Finish is called before the counts are compared, so the file is completed even when the
        // page counts differ.
        return pdf.Finish() && n == int(pages.size());
    }
};

}  // namespace

TEST(EngravingPage, NoTwoItemsShareInkAndThePdfShowsEverySyllable) {
    // Without the application fonts the real metrics differ and the ink checks would not hold.
    ASSERT_TRUE(AppFontsRegistered());
    const ScopedCodePage interfaceLanguage(CodePage::kEnglish);
    for (std::size_t which = 0; which < EngravingMelodies().size(); ++which) {
        const EngravingMelody& m = EngravingMelodies()[which];
        SCOPED_TRACE(m.name);
        PrintedMelody printed;
        ASSERT_TRUE(printed.Print(int(which)));
        const CShowNote& painter = *printed.score->GetShowNotePtr();

        // Every syllable of every verse is drawn once, whole.
        std::multiset<std::string> expected, drawn;
        // Only track 1's lyric is expected, each verse cut into syllables with the song's own
        // separators and text code page.
        const std::string lyric = printed.song.GetLyric(1);
        const qk::CodePage page = qk::notation::SongTextCodePage(printed.song);
        {
            CScoreLyric* l = painter.GetLyric();
            RecordingCanvas measure(DeviceInfo{kDpi, kDpi, kPageW, kPageH, true}, RecordingCanvas::Metrics::Real);
            measure.SelectFont(painter.lyricFont);
            // One syllable per onset of track 1: syllables beyond the last onset are not expected,
            // and empty ones are skipped; the multiset means a repeated syllable must be drawn as
            // often as it occurs.
            const std::vector<int32_t>& onsets = l->Onsets(1);
            for (int v = 0; v < CountTextLines(lyric); ++v) {
                const std::string verse = GetTextLine(lyric, v);
                for (std::size_t n = 0; n < onsets.size(); ++n) {
                    const std::string syl = GetTextSyllable(verse, int(n), false,
                                                            qk::notation::SongTextSeparators(printed.song), page);
                    if (!syl.empty()) expected.insert(syl);
                }
            }
        }

        for (std::size_t p = 0; p < printed.pages.size(); ++p) {
            RecordingCanvas& rec = *printed.pages[p];
            // A fresh classifier for each page, so afterGrace starts false.
            PageClassifier classify{painter};
            const std::vector<InkItem> items = InkItems(rec, kDpi, std::ref(classify));
            // More than five digits per page shows the notes were recognised at all.
            EXPECT_GT(CountKind(items, InkKind::Digit), 5);
            for (const std::string& c : InkCollisions(items)) ADD_FAILURE() << "page " << p + 1 << ": " << c;
            // Chord names stand a millimetre clear of everything around them
            // (the digits below, the lyrics of the line above).
            const int mm = kDpi * 10 / 254;
            for (const InkItem& c : items) {
                if (c.kind != InkKind::ChordName) continue;
                for (const InkItem& o : items)
                    if (&o != &c && o.kind != InkKind::Other && InkWithin(c, o, mm))
                        ADD_FAILURE() << "page " << p + 1 << ": " << c.Describe() << " within a millimetre of "
                                      << o.Describe();
            }
            // Symbols placed above the notes (every symbol of these melodies)
            // stand above the digits they are over.
            for (const InkItem& sym : items) {
                if (sym.kind != InkKind::Symbol) continue;
                for (const InkItem& d : items)
                    if (d.kind == InkKind::Digit && d.box.left < sym.box.right && sym.box.left < d.box.right &&
                        std::abs(d.box.top - sym.box.bottom) < 3 * painter.digitHeight)
                        EXPECT_LE(sym.box.bottom, d.box.top)
                            << "page " << p + 1 << ": " << sym.Describe() << " is not above " << d.Describe();
            }
            for (const InkItem& i : items)
                if (i.kind == InkKind::Syllable) {
                    // Compared as raw canvas bytes, the same encoding GetTextSyllable gives the
                    // expected set.
                    drawn.insert(i.op->text);
                    // Boxes exclude their right and bottom edges, so the last inner pixel is
                    // checked along with the top-left one.
                    EXPECT_TRUE(kPrintable.Contains(i.box.TopLeft()) &&
                                kPrintable.Contains({i.box.right - 1, i.box.bottom - 1}))
                        << "page " << p + 1 << ": " << i.Describe() << " outside the printable area";
                }

            // The page as PNG for a reader to look at.
            Bitmap bitmap(kPageW, kPageH);
            {
                // The recording is replayed onto a white bitmap through Cairo, purely for viewing.
                auto canvas = CairoCanvas::ForBitmap(bitmap, kDpi, kDpi);
                canvas->FillSolidRect({0, 0, kPageW, kPageH}, kWhite);
                rec.Replay(*canvas);
                canvas->Flush();
            }
            std::string error;
            EXPECT_TRUE(bitmap.SavePng(OutputPath("engraving_page_" + m.file + "_" + std::to_string(p + 1) + ".png"),
                                       &error))
                << error;
        }
        EXPECT_EQ(drawn, expected) << "the printed syllables are not those of the verses";

        // The PDF: rasterised, every item's ink is there and nothing else is;
        // its text holds every syllable.
        const std::string pdfPath = OutputPath("engraving_page_" + m.file + ".pdf");
        ASSERT_TRUE(printed.Pdf(pdfPath));
        const std::string prefix = OutputPath("engraving_page_" + m.file + "_pdf");
        // pdftoppm names pages prefix-N.png; paths are single-quoted for the shell, and a failure
        // shows up as a missing PNG below.
        RunCommand("pdftoppm -r " + std::to_string(kDpi) + " -png '" + pdfPath + "' '" + prefix + "'");
        for (std::size_t p = 0; p < printed.pages.size(); ++p) {
            SCOPED_TRACE("page " + std::to_string(p + 1));
            std::string name = prefix + "-" + std::to_string(p + 1) + ".png";
            // With 10 or more pages pdftoppm pads the page number with a zero, so pages 1 to 9
            // become -01 to -09.
            if (printed.pages.size() >= 10 && p + 1 < 10) name = prefix + "-0" + std::to_string(p + 1) + ".png";
            std::string error;
            const std::optional<Bitmap> raster = Bitmap::LoadPng(name, &error);
            ASSERT_TRUE(raster.has_value()) << error;
            PageClassifier classify{painter};
            const std::vector<InkItem> items = InkItems(*printed.pages[p], kDpi, std::ref(classify));
            // Each item's ink shows on the page.
            for (const InkItem& i : items) {
                if (i.kind == InkKind::Other) continue;
                int inked = 0, shown = 0;
                // Each inked pixel of an item is looked for in a 5×5 window of the raster; at
                // least 80% must be found, so 100 inked pixels need 80 shown.
                for (int y = i.box.top; y < i.box.bottom; ++y)
                    for (int x = i.box.left; x < i.box.right; ++x)
                        if (i.Inked(x, y)) {
                            ++inked;
                            // The PDF's rasteriser may place a glyph a pixel apart.
                            bool near = false;
                            for (int dy = -2; dy <= 2 && !near; ++dy)
                                for (int dx = -2; dx <= 2 && !near; ++dx) {
                                    const int rx = x + dx, ry = y + dy;
                                    near = rx >= 0 && ry >= 0 && rx < raster->Width() && ry < raster->Height() &&
                                           IsInk(raster->PixelAt(rx, ry));
                                }
                            if (near) ++shown;
                        }
                EXPECT_GE(shown * 10, inked * 8) << i.Describe() << " is not on the rasterised page";
            }
            // And the page holds no ink of anything else.
            int stray = 0;
            // Every raster ink pixel must lie within 2 pixels of some item's ink, Other items
            // included; only boxes grown by 2 are searched, and fewer than 20 uncovered pixels are
            // tolerated.
            for (int y = 0; y < raster->Height(); y += 1)
                for (int x = 0; x < raster->Width(); x += 1) {
                    if (!IsInk(raster->PixelAt(x, y))) continue;
                    bool covered = false;
                    for (const InkItem& i : items) {
                        if (x < i.box.left - 2 || x >= i.box.right + 2 || y < i.box.top - 2 || y >= i.box.bottom + 2)
                            continue;
                        for (int dy = -2; dy <= 2 && !covered; ++dy)
                            for (int dx = -2; dx <= 2 && !covered; ++dx) covered = i.Inked(x + dx, y + dy);
                        if (covered) break;
                    }
                    if (!covered) ++stray;
                }
            EXPECT_LT(stray, 20) << "ink on the rasterised page that the drawing does not hold";
        }
        // Standard error is merged in, which is harmless because the text is only searched.
        const std::string text = RunCommand("pdftotext -bbox '" + pdfPath + "' - 2>&1");
        for (const std::string& syl : expected) {
            // The syllable is decoded from the lyric font's character set, then escaped as
            // pdftotext's XHTML writes it, with trailing spaces dropped.
            const std::string plain = DecodeCanvasText(syl, painter.lyricFont.charSet);
            // pdftotext writes its words as XHTML text.
            std::string utf8;
            for (char c : plain) {
                if (c == '&') utf8 += "&amp;";
                else if (c == '<') utf8 += "&lt;";
                else if (c == '>') utf8 += "&gt;";
                else if (c == '\'') utf8 += "&apos;";
                else if (c == '"') utf8 += "&quot;";
                else utf8 += c;
            }
            while (!utf8.empty() && utf8.back() == ' ') utf8.pop_back();
            // A word of its own; Chinese characters set close together may
            // be read as one word.
            const bool ascii = std::all_of(utf8.begin(), utf8.end(), [](char c) { return uint8_t(c) < 0x80; });
            // An ASCII syllable must be a whole word between tags, as "la" must appear as ">la<";
            // other text is only searched as a substring, since neighbouring characters may merge
            // into one word.
            EXPECT_NE(text.find(ascii ? ">" + utf8 + "<" : utf8), std::string::npos)
                << "\"" << utf8 << "\" is not a word of the PDF";
        }
    }
}
