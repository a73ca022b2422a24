// The text-item server: its ".rtxt" file, the lines and the key it draws,
// the rules for taking a pending record, its answers to a container, and the
// program itself: a plain start registers it, and over the socket pair it
// draws an item from the shared record that then draws the same without it.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>

#include "platform/archive.h"
#include "platform/canvas/lsan_suppressions.h"
#include "platform/canvas/musicfonts.h"
#include "platform/canvas/recordingcanvas.h"
#include "platform/encoding.h"
#include "platform/embed/serverlink.h"
#include "platform/shm/sharedmemory.h"
#include "notation-engine/tests/glyph_reading.h"
#include "platform/tests/runprogram.h"
#include "textserver/core/zindrelserver.h"

namespace {

using namespace qk;
using namespace std::chrono_literals;
using Bytes = std::vector<uint8_t>;

CZindrelDoc SampleDoc() {
    CZindrelDoc doc;
    TextItemRecord& r = doc.Record();
    SetRecordText(r, "First line\r\nsecond");
    r.colour = 0x00204080;
    r.font.SetFaceName("DejaVu Serif");
    r.font.height = 14;
    r.font.weight = 700;
    r.font.italic = 1;
    r.font.underline = 1;
    r.font.quality = 5;
    r.font.pitchAndFamily = 0x22;
    r.font.outPrecision = 3;
    r.font.escapement = 450;
    r.font.orientation = 450;
    r.kind = kTitleKind;
    r.key = -4;
    r.beats = 3;
    r.unit = 8;
    return doc;
}

TEST(Rtxt, RoundTripsByteForByteInTheStoredOrder) {
    const CZindrelDoc doc = SampleDoc();
    const Bytes bytes = doc.Store();
    CZindrelDoc back;
    back.Load(bytes);
    EXPECT_EQ(back.Store(), bytes);
    EXPECT_EQ(RecordText(back.Record()), "First line\r\nsecond");
    EXPECT_EQ(back.Record().font, doc.Record().font);
    EXPECT_EQ(back.Record().key, -4);
    // The order: text, colour, face, six bytes, five values, kind, key bytes.
    ArchiveReader in(bytes);
    EXPECT_EQ(in.ReadString(), "First line\r\nsecond");
    EXPECT_EQ(in.ReadU32(), 0x00204080u);
    EXPECT_EQ(in.ReadString(), "DejaVu Serif");
    EXPECT_EQ(in.ReadU8(), 1);      // italic
    EXPECT_EQ(in.ReadU8(), 3);      // output precision
    EXPECT_EQ(in.ReadU8(), 0x22);   // pitch and family
    EXPECT_EQ(in.ReadU8(), 5);      // quality
    EXPECT_EQ(in.ReadU8(), 0);      // strike-out
    EXPECT_EQ(in.ReadU8(), 1);      // underline
    EXPECT_EQ(in.ReadI32(), 14);    // height in points
    EXPECT_EQ(in.ReadI32(), 0);     // width
    EXPECT_EQ(in.ReadI32(), 700);   // weight
    EXPECT_EQ(in.ReadI32(), 450);   // escapement
    EXPECT_EQ(in.ReadI32(), 450);   // orientation
    EXPECT_EQ(in.ReadU32(), kTitleKind);
    EXPECT_EQ(in.ReadI8(), -4);
    EXPECT_EQ(in.ReadU8(), 3);
    EXPECT_EQ(in.ReadU8(), 8);
    EXPECT_EQ(in.ReadU8(), doc.Record().font.charSet);   // the text's character set, last
    EXPECT_TRUE(in.AtEnd());
}

TEST(Rtxt, TheTextsCharacterSetIsKeptAndAnOlderFileLeavesTheRecordsOwn) {
    CZindrelDoc doc = SampleDoc();
    doc.Record().font.charSet = 134;
    SetRecordText(doc.Record(), "\xCD\xED\xB7\xE7");   // GBK
    CZindrelDoc back;
    back.Record().font.charSet = 136;
    back.Load(doc.Store());
    EXPECT_EQ(back.Record().font.charSet, 134);
    EXPECT_EQ(back.TextForUi(), "\u665A\u98CE");
    // A file written before the character set was kept ends before it.
    Bytes older = doc.Store();
    older.pop_back();
    CZindrelDoc old;
    old.Record().font.charSet = 136;
    old.Load(older);
    EXPECT_EQ(old.Record().font.charSet, 136);
    EXPECT_EQ(RecordText(old.Record()), RecordText(doc.Record()));
    // A character set no text is kept in is refused.
    Bytes unknown = doc.Store();
    unknown.back() = 77;
    EXPECT_THROW(old.Load(unknown), FormatError);
}

TEST(ZindrelText, TypedTextKeepsEveryCharacterInEveryInterfaceLanguage) {
    struct Case {
        uint16_t language;
        const char* typed;       // UTF-8 as a window gives it
        uint8_t charSet;         // kept in
        const char* bytes;       // the record's text
    };
    const Case cases[] = {
        {CodePage::kEnglish, "Evening Waltz", 0, "Evening Waltz"},
        {CodePage::kEnglish, "caf\u00E9\nline", 0, "caf\xE9\r\nline"},
        {CodePage::kEnglish, "\u665A\u98CE Waltz", 134, "\xCD\xED\xB7\xE7 Waltz"},
        {CodePage::kSimplifiedChinese, "\u665A\u98CE", 134, "\xCD\xED\xB7\xE7"},
        {CodePage::kSimplifiedChinese, "Title\r\n\u6B4C", 134, "Title\r\n\xB8\xE8"},
        {CodePage::kTraditionalChinese, "\u665A\u98A8", 136, "\xB1\xDF\xAD\xB7"},
    };
    for (const Case& c : cases) {
        ScopedCodePage page(c.language);
        CZindrelDoc doc;   // a new item in the interface's character set
        doc.SetTextFromUi(c.typed);
        EXPECT_EQ(doc.Record().font.charSet, c.charSet) << c.typed;
        EXPECT_EQ(RecordText(doc.Record()), c.bytes) << c.typed;
        std::string lf = c.typed;
        for (std::size_t at; (at = lf.find("\r\n")) != std::string::npos;) lf.erase(at, 1);
        EXPECT_EQ(doc.TextForUi(), lf) << c.typed;
        // Through the item's file, in another interface language.
        ScopedCodePage other(c.language == CodePage::kEnglish ? CodePage::kTraditionalChinese : CodePage::kEnglish);
        CZindrelDoc back;
        back.Load(doc.Store());
        if (c.charSet != 0) {
            EXPECT_EQ(back.TextForUi(), lf) << c.typed;
        }
    }
}

TEST(Rtxt, ADamagedFileAddsNothing) {
    const Bytes bytes = SampleDoc().Store();
    CZindrelDoc target;
    SetRecordText(target.Record(), "kept");
    const Bytes before = target.Store();
    // Every cut but the one before the last byte (an older file's end).
    for (std::size_t n = 0; n + 1 < bytes.size(); ++n) {
        EXPECT_THROW(target.Load(Bytes(bytes.begin(), bytes.begin() + n)), FormatError) << n;
        ASSERT_EQ(target.Store(), before);
    }
    Bytes trailing = bytes;
    trailing.push_back(1);
    EXPECT_THROW(target.Load(trailing), FormatError);
    Bytes kind = bytes;
    kind[kind.size() - 8] = 3;
    EXPECT_THROW(target.Load(kind), FormatError);
    EXPECT_EQ(target.Store(), before);
}

TEST(ZindrelDraw, LinesSplitAtLineFeedsDroppingOnlyACarriageReturn) {
    struct Case {
        const char* text;
        std::vector<std::string> lines;
    };
    const Case cases[] = {
        {"one line", {"one line"}},
        {"abc\r\ndef", {"abc", "def"}},
        {"abc\ndef", {"abc", "def"}},    // a bare LF keeps the last character
        {"end\n", {"end", ""}},          // a trailing LF adds an empty line
        {"a\r\n\r\nb", {"a", "", "b"}},
        {"wide line\r\nw", {"wide line", "w"}},
    };
    for (const Case& c : cases) {
        CZindrelDoc doc;
        SetRecordText(doc.Record(), c.text);
        RecordingCanvas canvas;
        const Size size = doc.DrawItem(canvas);
        // Every line advances by the height of the whole text as one line.
        canvas.SelectFont(canvas.Texts()[0]->font);
        const int lineHeight = canvas.GetTextExtent(c.text).cy;
        ASSERT_GT(lineHeight, 0);
        std::vector<std::string> drawn;
        int widest = 0;
        for (std::size_t i = 0; i < c.lines.size(); ++i) {
            widest = std::max(widest, canvas.GetTextExtent(c.lines[i]).cx);
            if (c.lines[i].empty()) continue;   // nothing to draw
            drawn.push_back(c.lines[i]);
        }
        std::vector<std::string> got;
        for (const RecordedOp* op : canvas.Texts()) {
            got.push_back(op->text);
            const auto at = std::find(c.lines.begin(), c.lines.end(), op->text) - c.lines.begin();
            EXPECT_EQ(op->points[0], (Point{0, int(at) * lineHeight})) << c.text;
        }
        EXPECT_EQ(got, drawn) << c.text;
        EXPECT_EQ(size.cy, int(c.lines.size()) * lineHeight) << c.text;
        EXPECT_EQ(size.cx, widest) << c.text;
    }
}

TEST(ZindrelDraw, TheFontHeightIsPointsAtTheCanvasResolution) {
    CZindrelDoc doc;
    doc.Record().font.height = 18;
    SetRecordText(doc.Record(), "x");
    RecordingCanvas screen(DeviceInfo{96, 96, 1000, 1000, false});
    doc.DrawItem(screen);
    EXPECT_EQ(screen.Texts()[0]->font.height, 24);
    RecordingCanvas printer(DeviceInfo{600, 600, 5000, 5000, true});
    doc.DrawItem(printer);
    EXPECT_EQ(printer.Texts()[0]->font.height, 150);
}

TEST(ZindrelDraw, TheKeyNameSignAndTimeSignature) {
    struct Case {
        int key;
        std::vector<std::string> texts;
    };
    const Case cases[] = {
        {6, {"1=", "#", "F", "3", "8"}},
        {-7, {"1=", "b", "C", "3", "8"}},
        {0, {"1=", "C", "3", "8"}},
        {-1, {"1=", "F", "3", "8"}},
        {8, {"1=", "3", "8"}},
    };
    for (const Case& c : cases) {
        CZindrelDoc doc;
        doc.Record().kind = kKeyKind;
        doc.Record().key = static_cast<int8_t>(c.key);
        doc.Record().beats = 3;
        doc.Record().unit = 8;
        doc.Record().colour = 0x0000FF;
        RecordingCanvas canvas;
        const Size size = doc.DrawItem(canvas);
        std::vector<std::string> drawn;
        for (const RecordedOp* op : canvas.Texts()) {
            drawn.push_back(op->text);
            EXPECT_EQ(op->font.face, "ZelnorMus");
            // The key's letter in the font's text range, the rest in its symbol range.
            const bool letter = op->text.size() == 1 && op->text[0] >= 'A' && op->text[0] <= 'G';
            EXPECT_EQ(op->font.charSet, letter ? CharSet::Ansi : CharSet::Symbol) << op->text;
            EXPECT_EQ(op->color, Rgb(255, 0, 0));
        }
        EXPECT_EQ(drawn, c.texts) << c.key;
        // The fraction line between the beats and the unit, as wide as the
        // wider number; the item ends below the unit.
        auto lines = canvas.OpsOf(OpKind::Line);
        ASSERT_EQ(lines.size(), 1u) << c.key;
        EXPECT_EQ(lines[0]->pen.width, 2);
        const RecordedOp* beats = canvas.Texts()[c.texts.size() - 2];
        const RecordedOp* unit = canvas.Texts()[c.texts.size() - 1];
        const int digit = -beats->font.height / 2;   // digits are half an em high
        EXPECT_LT(beats->points[0].y, lines[0]->points[0].y);
        EXPECT_LT(lines[0]->points[0].y, unit->points[0].y - digit);
        EXPECT_EQ(beats->points[0].x, lines[0]->points[0].x);
        EXPECT_GT(size.cy, unit->points[0].y);
        EXPECT_EQ(size.cx, lines[0]->points[1].x);
        // "1=" stands on the middle of the two rows.
        EXPECT_EQ(canvas.Texts()[0]->points[0].y, (size.cy + digit) / 2);
        // Left to right: each text starts after the one before.
        for (std::size_t i = 1; i + 1 < c.texts.size(); ++i)
            EXPECT_LT(canvas.Texts()[i - 1]->points[0].x, canvas.Texts()[i]->points[0].x) << c.key;
    }
}

// What a reader sees in a text drawn in the music font: each character
// matched, by the glyph the font shows for it, to a digit, "=", a tonic
// letter, the sharp or the flat ("?" for anything else, such as a note).
std::string ReadMusicText(const RecordedOp& op) {
    struct Reference {
        std::string name;
        GlyphInk ink;
    };
    static const std::vector<Reference> references = [&] {
        std::vector<Reference> refs;
        for (char c : std::string("0123456789=ABCDEFG"))
            if (const auto g = LookupGlyph(kMusicFontFace, char32_t(c))) refs.push_back({std::string(1, c), *g});
        if (const auto g = LookupGlyph(kMusicFontFace, 0xF023)) refs.push_back({"#", *g});
        if (const auto g = LookupGlyph(kMusicFontFace, 0xF062)) refs.push_back({"b", *g});
        return refs;
    }();
    std::string read;
    for (std::size_t i = 0; i < op.utf8.size();) {
        char32_t cp = 0;
        const int n = DecodeUtf8Char(std::string_view(op.utf8).substr(i), cp);
        if (n <= 0) return read + "?";
        i += std::size_t(n);
        const std::optional<GlyphInk> g = LookupGlyph(op.font.face, cp);
        std::string name = "?";
        for (const Reference& r : references)
            if (g && g->glyph != 0 &&
                (g->glyph == r.ink.glyph ||
                 (g->inkLeft == r.ink.inkLeft && g->inkTop == r.ink.inkTop && g->inkWidth == r.ink.inkWidth &&
                  g->inkHeight == r.ink.inkHeight && g->advance == r.ink.advance)))
                name = r.name;
        read += name;
    }
    return read;
}

TEST(ZindrelDraw, EveryKeyReadsBackAsItsTonicFromTheGlyphsDrawn) {
    ASSERT_TRUE(RegisterAppFonts(QK_APP_DIR));
    // The key object names the major key's tonic ("1=" and the tonic: sharps
    // positive, flats negative), then the time signature.
    const std::pair<int, const char*> keys[] = {
        {-7, "1=bC"}, {-6, "1=bG"}, {-5, "1=bD"}, {-4, "1=bA"}, {-3, "1=bE"}, {-2, "1=bB"}, {-1, "1=F"}, {0, "1=C"},
        {1, "1=G"},   {2, "1=D"},   {3, "1=A"},   {4, "1=E"},   {5, "1=B"},   {6, "1=#F"},  {7, "1=#C"}, {8, "1="},
        {-8, "1="},
    };
    for (const auto& [key, name] : keys) {
        CZindrelDoc doc;
        doc.Record().kind = kKeyKind;
        doc.Record().key = static_cast<int8_t>(key);
        doc.Record().beats = 6;
        doc.Record().unit = 8;
        RecordingCanvas canvas(DeviceInfo{96, 96, 1000, 1000, false}, RecordingCanvas::Metrics::Real);
        doc.DrawItem(canvas);
        std::vector<std::string> read;
        for (const RecordedOp* op : canvas.Texts()) read.push_back(ReadMusicText(*op));
        ASSERT_GE(read.size(), 3u) << key;
        // Left to right until the time signature's two rows.
        std::string header;
        for (std::size_t i = 0; i + 2 < read.size(); ++i) header += read[i];
        EXPECT_EQ(header, name) << "key " << key;
        EXPECT_EQ(read[read.size() - 2], "6") << key;
        EXPECT_EQ(read[read.size() - 1], "8") << key;
    }
}

TEST(ZindrelDraw, NoTwoPartsOfTheKeyTouchOnScreenOrOnThePrintedPage) {
    ASSERT_TRUE(RegisterAppFonts(QK_APP_DIR));
    // The ink of "1=", the sign, the letter, the two rows of the time
    // signature and the fraction line: white between any two of them (two
    // pixels on screen, a hundredth of an inch on paper), for every key and
    // the usual meters, at the screen's and a printer's resolution.
    const std::pair<int, int> meters[] = {{3, 4}, {4, 4}, {6, 8}, {2, 2}, {12, 8}};
    for (const int dpi : {96, 600}) {
        for (int key = -7; key <= 7; ++key) {
            for (const auto& [beats, unit] : meters) {
                CZindrelDoc doc;
                doc.Record().kind = kKeyKind;
                doc.Record().key = static_cast<int8_t>(key);
                doc.Record().beats = static_cast<uint8_t>(beats);
                doc.Record().unit = static_cast<uint8_t>(unit);
                RecordingCanvas canvas(DeviceInfo{dpi, dpi, 10000, 10000, false}, RecordingCanvas::Metrics::Real);
                doc.DrawItem(canvas);
                std::vector<std::pair<std::string, Rect>> parts;
                for (const RecordedOp* op : canvas.Texts())
                    if (const std::optional<Rect> ink = test::InkOf(canvas, *op)) parts.push_back({op->text, *ink});
                for (const RecordedOp* line : canvas.OpsOf(OpKind::Line)) {
                    const int half = line->pen.width / 2;
                    parts.push_back({"line", Rect{line->points[0].x, line->points[0].y - half, line->points[1].x,
                                                  line->points[0].y - half + line->pen.width}});
                }
                ASSERT_GE(parts.size(), 4u) << key;
                for (std::size_t i = 0; i < parts.size(); ++i)
                    for (std::size_t j = i + 1; j < parts.size(); ++j) {
                        const Rect& a = parts[i].second;
                        const int white = std::max(2, dpi / 100);
                        const Rect grown{a.left - white, a.top - white, a.right + white, a.bottom + white};
                        EXPECT_FALSE(test::InkOverlaps(grown, parts[j].second))
                            << dpi << " dpi, key " << key << ", " << beats << "/" << unit << ": \"" << parts[i].first
                            << "\" " << test::RectText(a) << " touches \"" << parts[j].first << "\" "
                            << test::RectText(parts[j].second);
                    }
            }
        }
    }
}

TEST(ZindrelDraw, ASignIsTheLargerFontAndALetterOrSignStandsTwoPixelsOn) {
    CZindrelDoc doc;
    doc.Record().kind = kKeyKind;
    doc.Record().key = 2;
    RecordingCanvas canvas;
    doc.DrawItem(canvas);
    const auto texts = canvas.Texts();
    EXPECT_EQ(texts[1]->points[0].x, texts[0]->rect.Width() + 2);
    for (const int key : {-2, 6}) {
        doc.Record().key = static_cast<int8_t>(key);
        RecordingCanvas signed_;
        doc.DrawItem(signed_);
        const auto signedTexts = signed_.Texts();
        EXPECT_GT(std::abs(signedTexts[1]->font.height), std::abs(signedTexts[0]->font.height)) << key;
        EXPECT_EQ(signedTexts[1]->points[0].x, signedTexts[0]->rect.Width() + 2) << key;
    }
}

TEST(ZindrelTake, APendingTextIsTakenWholeAKeyOnlyItsColourKindAndKey) {
    CZindrelDoc doc = SampleDoc();
    TextItemRecord block = EmptyTextItemRecord();
    // Not pending: nothing is taken.
    FillTextRecord(block, "new title", true, CZindrelDoc::DefaultGuiFont());
    block.pending = 0;
    EXPECT_FALSE(doc.TakePending(block));
    EXPECT_EQ(RecordText(doc.Record()), "First line\r\nsecond");
    EXPECT_FALSE(doc.IsModified());
    // A pending text: text, font, kind, colour.
    block.pending = 1;
    block.colour = 0x0000FF;
    EXPECT_TRUE(doc.TakePending(block));
    EXPECT_EQ(block.pending, 0u);
    EXPECT_EQ(RecordText(doc.Record()), "new title");
    EXPECT_EQ(doc.Record().font.height, 36);
    EXPECT_EQ(doc.Record().colour, 0x0000FFu);
    EXPECT_TRUE(doc.IsModified());
    // A pending key: the text and font stay, colour, kind and key bytes come.
    FillKeyRecord(block, 5, 2, 2, 0x00FF00);
    EXPECT_TRUE(doc.TakePending(block));
    EXPECT_EQ(RecordText(doc.Record()), "new title");
    EXPECT_EQ(doc.Record().font.height, 36);
    EXPECT_EQ(doc.Record().kind, kKeyKind);
    EXPECT_EQ(doc.Record().key, 5);
    EXPECT_EQ(doc.Record().colour, 0x00FF00u);
    // A damaged pending record is not taken.
    FillKeyRecord(block, 9, 2, 2, 0);
    EXPECT_FALSE(doc.TakePending(block));
    EXPECT_EQ(doc.Record().key, 5);
}

class FakeUi : public IZindrelUi {
public:
    std::optional<uint32_t> ChooseColour(uint32_t current) override {
        asked = current;
        return answer;
    }
    bool EditItem(CZindrelDoc& doc) override {
        SetRecordText(doc.Record(), "edited");
        return true;
    }
    std::optional<uint32_t> answer;
    uint32_t asked = 0xFFFFFFFF;
};

class Server : public ::testing::Test {
protected:
    std::string base = "QKTEST-ZINDREL-" + std::to_string(::getpid());
    FakeUi ui;
    ZindrelServer server{&ui, CZindrelDoc::DefaultGuiFont(), base, false};

    EmbedRequest Request(EmbedOp op, const Bytes& storage) {
        EmbedRequest r;
        r.op = op;
        r.classId = kZindrelClassId;
        r.storage = storage;
        return r;
    }
};

TEST_F(Server, WithoutTheBlockAnItemDrawsFromItsOwnRecordAndIsNotModified) {
    CZindrelDoc own;
    SetRecordText(own.Record(), "own words");
    const EmbedReply reply = server.Handle(Request(EmbedOp::Update, own.Store()));
    ASSERT_EQ(reply.presentation.Ops().size(), 1u);
    EXPECT_EQ(reply.presentation.Ops()[0].text, "own words");
    EXPECT_FALSE(reply.changed);   // drawing alone changes nothing
    EXPECT_EQ(reply.storage, own.Store());
    EXPECT_EQ(reply.extent.cx, PixelsToHimetric(reply.presentation.GetSize().cx, 96));
}

TEST_F(Server, APendingRecordIsTakenAndTheKeyColourSurvives) {
    SharedMemory block = SharedMemory::Create(base, sizeof(TextItemRecord));
    auto* record = static_cast<TextItemRecord*>(block.Data());
    FillKeyRecord(*record, 1, 4, 4, 0);
    EmbedReply reply = server.Handle(Request(EmbedOp::Update, {}));
    EXPECT_EQ(record->pending, 0u);
    EXPECT_TRUE(reply.changed);
    // The user picks red for the key: it goes into the block, pending untouched.
    ui.answer = 0x0000FF;
    record->kind = 0;
    reply = server.Handle(Request(EmbedOp::DoVerb, reply.storage));
    EXPECT_EQ(ui.asked, 0u);
    EXPECT_EQ(record->colour, 0x0000FFu);
    EXPECT_EQ(record->kind, kKeyKind);
    EXPECT_EQ(record->pending, 0u);
    EXPECT_EQ(reply.presentation.Ops()[0].color, Rgb(255, 0, 0));
    // The layout rebuilds the key (its key changed) with the colour it read back.
    FillKeyRecord(*record, 3, 4, 4, record->colour);
    reply = server.Handle(Request(EmbedOp::Update, reply.storage));
    CZindrelDoc back;
    back.Load(reply.storage);
    EXPECT_EQ(back.Record().colour, 0x0000FFu);
    EXPECT_EQ(back.Record().key, 3);
    // Cancelled: nothing changes.
    ui.answer.reset();
    const EmbedReply cancelled = server.Handle(Request(EmbedOp::DoVerb, reply.storage));
    EXPECT_FALSE(cancelled.changed);
    EXPECT_EQ(cancelled.storage, reply.storage);
}

TEST_F(Server, AVerbOnATextOpensItForEditing) {
    CZindrelDoc own;
    const EmbedReply reply = server.Handle(Request(EmbedOp::DoVerb, own.Store()));
    EXPECT_TRUE(reply.changed);
    EXPECT_EQ(reply.presentation.Ops()[0].text, "edited");
}

TEST_F(Server, AnItemOfAnotherClassOrADamagedOneIsRefused) {
    EmbedRequest r = Request(EmbedOp::Update, {});
    r.classId = "{other}";
    EXPECT_THROW(server.Handle(r), std::runtime_error);
    EXPECT_THROW(server.Handle(Request(EmbedOp::Update, {1, 2, 3})), FormatError);
}

// The real program, as the container meets it.
class Program : public ::testing::Test {
protected:
    void SetUp() override {
        dir = std::filesystem::temp_directory_path() / ("zindrel-" + std::to_string(::getpid()));
        std::filesystem::create_directories(dir);
    }
    void TearDown() override { std::filesystem::remove_all(dir); }
    std::filesystem::path dir;
};

TEST_F(Program, APlainStartRegistersTheServerAndEnds) {
    const auto copy = dir / "zindrel";
    std::filesystem::copy_file(QK_ZINDREL, copy);
    // The copy finds the libraries of the build's application folder.
    ::setenv("LD_LIBRARY_PATH", std::filesystem::path(QK_ZINDREL).parent_path().c_str(), 1);
    const qktest::ProgramRun run = qktest::RunProgram({copy.string()});
    ::unsetenv("LD_LIBRARY_PATH");
    EXPECT_EQ(run.status, 0);
    EXPECT_EQ(ServerRegistry(dir).Find(kZindrelClassId), copy);
}

TEST_F(Program, TheServerDrawsATextFromTheSharedRecordWhichDrawsTheSameWithoutIt) {
    const std::string base = "QKTEST-ZINDRELPROG-" + std::to_string(::getpid());
    SharedMemory block = SharedMemory::Create(base, sizeof(TextItemRecord));
    auto* record = static_cast<TextItemRecord*>(block.Data());
    FillTextRecord(*record, "Evening Waltz\r\nwords and music", true, CZindrelDoc::DefaultGuiFont());

    ServerLink link(QK_ZINDREL, {"--block", base});
    EmbeddedItem item;
    item.classId = kZindrelClassId;
    bool changed = false;
    const Message m = UpdateItem(link, item, 96, 20s, &changed);
    ASSERT_FALSE(m) << m;
    EXPECT_TRUE(changed);
    EXPECT_EQ(record->pending, 0u);   // the server took the record
    ASSERT_EQ(item.presentation.Ops().size(), 2u);
    EXPECT_EQ(item.presentation.Ops()[0].text, "Evening Waltz");
    EXPECT_EQ(item.presentation.Ops()[1].text, "words and music");
    EXPECT_GT(item.extent.cx, 0);
    EXPECT_EQ(item.extent.cy, PixelsToHimetric(item.presentation.GetSize().cy, 96));
    link.Stop();

    // The server is gone; the cached drawing draws the two lines where the
    // server put them.
    RecordingCanvas page;
    const Size size = item.presentation.GetSize();
    item.Draw(page, {100, 50, 100 + size.cx, 50 + size.cy});
    ASSERT_EQ(page.Texts().size(), 2u);
    EXPECT_EQ(page.Texts()[0]->text, "Evening Waltz");
    EXPECT_EQ(page.Texts()[0]->points[0], (Point{100, 50}));
    EXPECT_EQ(page.Texts()[1]->points[0].y - 50, item.presentation.Ops()[1].points[0].y);
    EXPECT_EQ(page.Texts()[0]->font.height, item.presentation.Ops()[0].font.height);

    // Its storage is the server's document: the title in 36 points.
    CZindrelDoc stored;
    stored.Load(item.storage);
    EXPECT_EQ(stored.Record().kind, kTitleKind);
    EXPECT_EQ(stored.Record().font.height, 36);
}

}  // namespace
