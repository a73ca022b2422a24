#include "textserver/core/zindreldoc.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <iterator>

#include "platform/archive.h"
#include "platform/canvas/musicfonts.h"
#include "platform/encoding.h"

namespace qk {

namespace {

// The largest font height a record may ask for, in points.
constexpr int32_t kMaxPoints = 1000;

// The character sets a text may be stored in: ANSI, default, symbol, GB2312, Big5.
constexpr uint8_t kTextCharSets[] = {0, 1, 2, 134, 136};

FontSpec ScreenFont(const LogFont& f, int dpiY) {
    FontSpec s;
    s.face = f.FaceName();
    s.height = MulDiv(f.height, dpiY, 72);   // a cell height
    s.width = f.width;
    s.escapement = f.escapement;
    s.weight = f.weight;
    s.italic = f.italic != 0;
    s.underline = f.underline != 0;
    s.strikeOut = f.strikeOut != 0;
    s.charSet = static_cast<CharSet>(f.charSet);
    return s;
}

// Lines of a text: split at LF, a CR just before the LF dropped, the last
// line the rest (empty after a trailing LF).
std::vector<std::string> Lines(const std::string& text) {
    std::vector<std::string> lines;
    std::size_t start = 0;
    for (;;) {
        const std::size_t lf = text.find('\n', start);
        if (lf == std::string::npos) {
            lines.push_back(text.substr(start));
            return lines;
        }
        std::size_t end = lf;
        if (end > start && text[end - 1] == '\r') --end;
        lines.push_back(text.substr(start, end - start));
        start = lf + 1;
    }
}

}  // namespace

LogFont CZindrelDoc::DefaultGuiFont() {
    LogFont f;
    f.height = 9;
    f.weight = 400;
    f.charSet = CharSetForCodePage(CodePage::Active().SystemCodePage());
    f.SetFaceName("DejaVu Sans");
    return f;
}

CodePage TextCodePage(uint8_t charSet) {
    if (charSet == static_cast<uint8_t>(CharSet::Gb2312)) return CodePage(CodePage::kSimplifiedChinese);
    if (charSet == static_cast<uint8_t>(CharSet::ChineseBig5)) return CodePage(CodePage::kTraditionalChinese);
    return CodePage::Active();
}

std::string CZindrelDoc::TextForUi() const { return SongTextToUi(RecordText(record_), TextCodePage(record_.font.charSet)); }

void CZindrelDoc::SetTextFromUi(std::string_view utf8) {
    // Lines in LF, as a text read back from the bytes has them.
    std::string wanted;
    for (std::size_t i = 0; i < utf8.size(); ++i) {
        if (utf8[i] != '\r') wanted += utf8[i];
        else if (i + 1 >= utf8.size() || utf8[i + 1] != '\n') wanted += '\n';
    }
    auto lost = [&](const CodePage& page) {
        const std::string back = SongTextToUi(UiTextToSong(wanted, page), page);
        std::size_t differ = back.size() > wanted.size() ? back.size() - wanted.size() : wanted.size() - back.size();
        for (std::size_t i = 0; i < std::min(back.size(), wanted.size()); ++i) differ += back[i] != wanted[i];
        return differ;
    };
    const CodePage candidates[] = {TextCodePage(record_.font.charSet), CodePage::Active(),
                                   CodePage(CodePage::kSimplifiedChinese), CodePage(CodePage::kTraditionalChinese)};
    const CodePage* best = &candidates[0];
    std::size_t bestLost = lost(*best);
    for (const CodePage& page : candidates) {
        if (bestLost == 0) break;
        const std::size_t l = lost(page);
        if (l < bestLost) {
            best = &page;
            bestLost = l;
        }
    }
    SetRecordText(record_, UiTextToSong(wanted, *best));
    // A page that is the interface's stays "the interface's" (ANSI) unless it is Chinese.
    if (best->SystemCodePage() != TextCodePage(record_.font.charSet).SystemCodePage())
        record_.font.charSet = CharSetForCodePage(best->SystemCodePage());
}

CZindrelDoc::CZindrelDoc(const LogFont& guiFont) : record_(EmptyTextItemRecord()) {
    SetRecordText(record_, " ");
    record_.font = guiFont;
}

std::vector<uint8_t> CZindrelDoc::Store() const {
    ArchiveWriter out;
    const LogFont& f = record_.font;
    out.WriteString(RecordText(record_));
    out.WriteU32(record_.colour);
    out.WriteString(f.FaceName());
    out.WriteU8(f.italic);
    out.WriteU8(f.outPrecision);
    out.WriteU8(f.pitchAndFamily);
    out.WriteU8(f.quality);
    out.WriteU8(f.strikeOut);
    out.WriteU8(f.underline);
    out.WriteI32(f.height);
    out.WriteI32(f.width);
    out.WriteI32(f.weight);
    out.WriteI32(f.escapement);
    out.WriteI32(f.orientation);
    out.WriteU32(record_.kind);
    out.WriteI8(record_.key);
    out.WriteU8(record_.beats);
    out.WriteU8(record_.unit);
    out.WriteU8(record_.font.charSet);
    return out.TakeBytes();
}

void CZindrelDoc::Load(const std::vector<uint8_t>& bytes) {
    ArchiveReader in(bytes);
    TextItemRecord r = record_;
    const std::string text = in.ReadString();
    if (text.size() > kTextItemTextSize - 1) throw FormatError("the text is longer than an item holds");
    if (text.find('\0') != std::string::npos) throw FormatError("the text holds a zero byte");
    SetRecordText(r, text);
    r.colour = in.ReadU32();
    if (r.colour > 0xFFFFFF) throw FormatError("the colour is out of range");
    const std::string face = in.ReadString();
    if (face.size() > LogFont::kFaceSize - 1 || face.find('\0') != std::string::npos)
        throw FormatError("the font name is too long");
    r.font.SetFaceName(face);
    r.font.italic = in.ReadU8();
    r.font.outPrecision = in.ReadU8();
    r.font.pitchAndFamily = in.ReadU8();
    r.font.quality = in.ReadU8();
    r.font.strikeOut = in.ReadU8();
    r.font.underline = in.ReadU8();
    r.font.height = in.ReadI32();
    r.font.width = in.ReadI32();
    r.font.weight = in.ReadI32();
    r.font.escapement = in.ReadI32();
    r.font.orientation = in.ReadI32();
    if (r.font.height < -kMaxPoints || r.font.height > kMaxPoints || r.font.width < 0 ||
        r.font.width > kMaxPoints * 10 || r.font.weight < 0 || r.font.weight > 1000 ||
        r.font.escapement < -3600 || r.font.escapement > 3600 || r.font.orientation < -3600 ||
        r.font.orientation > 3600)
        throw FormatError("the font is out of range");
    r.kind = in.ReadU32();
    if (r.kind > kKeyKind) throw FormatError("the item's kind is unknown");
    r.key = in.ReadI8();
    r.beats = in.ReadU8();
    r.unit = in.ReadU8();
    if (!in.AtEnd()) {
        const uint8_t charSet = in.ReadU8();
        if (std::find(std::begin(kTextCharSets), std::end(kTextCharSets), charSet) == std::end(kTextCharSets))
            throw FormatError("the text's character set is unknown");
        r.font.charSet = charSet;
    }
    if (!in.AtEnd()) throw FormatError("bytes follow the item");
    r.pending = 0;
    record_ = r;
}

bool CZindrelDoc::TakePending(TextItemRecord& block) {
    if (block.pending == 0) return false;
    const std::optional<TextItemRecord> r = CheckedRecord(block);
    if (!r) return false;
    if (r->kind == kKeyKind) {
        record_.colour = r->colour;
        record_.kind = r->kind;
    } else {
        record_.font = r->font;
        std::memcpy(record_.text, r->text, kTextItemTextSize);
        record_.kind = r->kind;
        record_.colour = r->colour;
    }
    record_.key = r->key;
    record_.beats = r->beats;
    record_.unit = r->unit;
    record_.pending = 0;
    block.pending = 0;
    modified_ = true;
    return true;
}

Size CZindrelDoc::DrawItem(Canvas& canvas) const {
    CanvasStateScope state(canvas);
    canvas.SetBkMode(BkMode::Transparent);
    canvas.SetTextAlign(TextAlign::Left | TextAlign::Top);
    canvas.SetTextColor(Color::FromColorref(record_.colour));
    Size size = record_.kind == kKeyKind ? DrawKey(canvas, false) : DrawText(canvas, false);
    if (size.cx <= 0) return canvas.GetTextExtent("A");
    record_.kind == kKeyKind ? DrawKey(canvas, true) : DrawText(canvas, true);
    return size;
}

Size CZindrelDoc::DrawText(Canvas& canvas, bool draw) const {
    const std::string text = RecordText(record_);
    if (!canvas.SelectFont(ScreenFont(record_.font, canvas.LogPixelsY()))) return {};
    const int lineHeight = canvas.GetTextExtent(text).cy;
    Size size;
    for (const std::string& line : Lines(text)) {
        size.cx = std::max(size.cx, canvas.GetTextExtent(line).cx);
        if (draw) canvas.TextOut(0, size.cy, line);
        size.cy += lineHeight;
    }
    return size;
}

std::string CZindrelDoc::KeySign(int key) {
    if (key >= 6 && key <= 7) return "#";
    if (key <= -2 && key >= -7) return "b";
    return "";
}

std::string CZindrelDoc::KeyLetter(int key) {
    static const char* const kSharps[] = {"C", "G", "D", "A", "E", "B", "F", "C"};
    static const char* const kFlats[] = {"C", "F", "B", "E", "A", "D", "G", "C"};
    if (key >= 0 && key <= 7) return kSharps[key];
    if (key < 0 && key >= -7) return kFlats[-key];
    return "";
}

Size CZindrelDoc::DrawKey(Canvas& canvas, bool draw) const {
    // Laid out on the music font's glyphs (musicfonts.h): digits and letters
    // stand on the baseline and are half an em high; an accidental is centred
    // on the music axis, a quarter em above the baseline. The time signature
    // is two rows of digits with the fraction line between them; "1=" and the
    // key's name stand on the middle of the two rows.
    const int dpi = canvas.LogPixelsY();
    const int em = MulDiv(12, dpi, 72);
    const int signEm = MulDiv(18, dpi, 72);
    const FontSpec text = MusicFont(kMusicFontFace, em);
    const FontSpec sign = MusicFont(kMusicFontFace, signEm);
    // The key's letter in the font's text range: in the symbol range some
    // letters are music glyphs ("E" is a note).
    const FontSpec letterFont = MusicFont(kMusicFontFace, em, CharSet::Ansi);
    if (!canvas.CanMakeFont(text) || !canvas.CanMakeFont(sign) || !canvas.CanMakeFont(letterFont)) return {};
    const int digit = std::max(1, int(std::lround(MusicGlyph::kDigitHeight * em)));
    // Two pixels of white at the least between the fraction line and the
    // digits above and below it, however small the canvas's resolution.
    const int gap = std::max(2, digit / 3);
    const int lineWidth = 2;
    const int beatsBase = digit;                                      // the beats' baseline
    const int lineY = beatsBase + gap + lineWidth / 2;                // the fraction line's middle
    const int unitBase = beatsBase + gap + lineWidth + gap + digit;   // the beat unit's baseline
    const int height = unitBase + gap;
    const int middleBase = (height + digit) / 2;   // a digit centred on the item
    CanvasStateScope scope(canvas);
    canvas.SetTextAlign(TextAlign::Left | TextAlign::Baseline);
    canvas.SelectFont(text);
    int x = 0;
    if (draw) canvas.TextOut(0, middleBase, "1=");
    x += canvas.GetTextExtent("1=").cx;
    const std::string s = KeySign(record_.key);
    const std::string letter = KeyLetter(record_.key);
    // What follows "1=" stands two pixels on: the "=" reaches the end of its
    // advance, and the sign's stem would touch it.
    if (!s.empty() || !letter.empty()) x += 2;
    if (!s.empty()) {
        // The larger sign raised so that its axis meets the middle of the digits.
        const int signBase =
            middleBase + int(std::lround(MusicGlyph::kAxis * signEm)) - int(std::lround(MusicGlyph::kAxis * em));
        canvas.SelectFont(sign);
        if (draw) canvas.TextOut(x, signBase, s);
        // A little white between the sign and the letter ("A" comes close).
        x += canvas.GetTextExtent(s).cx + std::max(1, em / 16);
        canvas.SelectFont(text);
    }
    if (!letter.empty()) {
        canvas.SelectFont(letterFont);
        if (draw) canvas.TextOut(x, middleBase, letter);
        x += canvas.GetTextExtent(letter).cx;
        canvas.SelectFont(text);
    }
    // The time signature, one and a half letter widths further on.
    x += canvas.GetTextExtent("C").cx * 3 / 2;
    const std::string beats = std::to_string(record_.beats);
    const std::string unit = std::to_string(record_.unit);
    const int wb = canvas.GetTextExtent(beats).cx;
    const int wu = canvas.GetTextExtent(unit).cx;
    const int w = std::max(wb, wu);
    if (draw) {
        canvas.TextOut(x + (w - wb) / 2, beatsBase, beats);
        canvas.TextOut(x + (w - wu) / 2, unitBase, unit);
        CanvasStateScope pen(canvas);
        canvas.SetPen(Pen::Solid(canvas.GetTextColor(), lineWidth));
        canvas.MoveTo(x, lineY);
        canvas.LineTo(x + w, lineY);
    }
    return {x + w, height};
}

}  // namespace qk
