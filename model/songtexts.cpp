#include "model/songtexts.h"

#include <array>
#include <cstdio>
#include <functional>
#include <memory>

#include "model/midifile.h"
#include "model/symbols.h"
#include "model/textcodeconverter.h"
#include "model/versetext.h"
#include "platform/encoding.h"

namespace qk {

namespace {

constexpr std::array<uint16_t, 2> kChinese = {CodePage::kSimplifiedChinese, CodePage::kTraditionalChinese};
constexpr std::array<uint16_t, 3> kInterfaces = {CodePage::kEnglish, CodePage::kSimplifiedChinese,
                                                 CodePage::kTraditionalChinese};

// Calls `f` with every text of the song, in the order CaptureSongTexts keeps
// them; `f` may change the text.
// Texts are told whether they are lyrics.
enum class Kind { kLyric, kOther };

void ForEachText(CMidiFile& song, const std::function<void(std::string&, Kind)>& visit) {
    auto f = [&](std::string& t) { visit(t, Kind::kOther); };
    std::string text;
    for (int t = 0; t < CMidiFile::kMaxTracks; ++t) {
        text = song.GetLyric(t);
        visit(text, Kind::kLyric);
        song.SetLyric(t, text);
        text = song.GetTrackName(t);
        f(text);
        song.SetTrackName(t, text);
    }
    if (CSongInfo* info = song.GetSongInfo()) {
        std::array<std::string, 4> parts;
        for (int i = 0; i < 4; ++i) parts[static_cast<std::size_t>(i)] = info->GetPart(i);
        text = info->GetTitle();
        f(text);
        info->SetTitle(text);  // splits the title again: the parts come next
        for (int i = 0; i < 4; ++i) {
            f(parts[static_cast<std::size_t>(i)]);
            info->SetPart(i, parts[static_cast<std::size_t>(i)]);
        }
        text = info->GetSecondName();
        f(text);
        info->SetSecondName(text);
        text = info->GetNotice();
        f(text);
        info->SetNotice(text);
        text = info->GetText();
        f(text);
        info->AppendText(text, false);
    }
    for (int t = 0; t < CMidiFile::kMaxTracks; ++t) {
        CSymbolList* symbols = song.GetSymbolList(t);
        if (!symbols) continue;
        // Deleted symbols too: an undo brings them back.
        for (CSymbolList::Position pos = symbols->GetHeadPosition(); CSymbolData* s = symbols->GetNext(pos);)
            if (s->type == CSymbolData::kText) f(s->text);
    }
}

// The same over the texts as they stand (nothing is written back).
void ForEachText(const CMidiFile& song, const std::function<void(const std::string&, Kind)>& visit) {
    auto f = [&](const std::string& t) { visit(t, Kind::kOther); };
    for (int t = 0; t < CMidiFile::kMaxTracks; ++t) {
        visit(song.GetLyric(t), Kind::kLyric);
        f(song.GetTrackName(t));
    }
    if (const CSongInfo* info = song.GetSongInfo()) {
        f(info->GetTitle());
        for (int i = 0; i < 4; ++i) f(info->GetPart(i));
        f(info->GetSecondName());
        f(info->GetNotice());
        f(info->GetText());
    }
    for (int t = 0; t < CMidiFile::kMaxTracks; ++t) {
        const CSymbolList* symbols = song.GetSymbolList(t);
        if (!symbols) continue;
        for (const auto& s : *symbols)
            if (s->type == CSymbolData::kText) f(s->text);
    }
}

CTextCodeConverter& ConverterOf(CMidiFile& song) {
    if (!song.GetTextConverter())
        song.SetTextConverter(
            std::make_unique<CTextCodeConverter>(song.GetBig5ToGbTable(), song.GetGbToBig5Table()));
    return *song.GetTextConverter();
}

bool HasHighBytes(std::string_view text) {
    for (char c : text)
        if (static_cast<uint8_t>(c) >= 0x80) return true;
    return false;
}

struct Text {
    std::string_view bytes;
    Kind kind;
};

// The texts the new one joins, in the song's code page; `newKind` says what
// the new text is (a lyric when it replaces one).
std::vector<Text> OtherTexts(const CMidiFile& song, const KeptTexts& others, Kind& newKind) {
    std::vector<Text> texts;
    newKind = Kind::kOther;
    // The song's texts are its own objects: `replaced` is found by address.
    ForEachText(song, [&](const std::string& t, Kind kind) {
        if (&t == others.replaced) newKind = kind;
        else if (!t.empty()) texts.push_back({t, kind});
    });
    for (std::string_view k : others.kept)
        if (!k.empty()) texts.push_back({k, newKind});
    return texts;
}

// What the loader detects the language of: the lyrics when they hold more
// than ASCII, else every text.
std::string_view DetectionText(const std::string& lyrics, const std::string& all) {
    return HasHighBytes(lyrics) ? std::string_view(lyrics) : std::string_view(all);
}

// The bytes of a text moved from one code page to another; nothing when a
// character would be lost.
std::optional<std::string> MoveText(std::string_view bytes, const CodePage& from, const CodePage& to) {
    if (!HasHighBytes(bytes)) return std::string(bytes);
    if (!IsCleanText(bytes, from)) return std::nullopt;
    return FromUtf8BaseSet(ToUtf8(bytes, from), to);
}

}  // namespace

CodePage SongTextCodePage(const CMidiFile& song) {
    if (const CTextCodeConverter* converter = song.GetTextConverter()) {
        const uint16_t language = converter->DetectedLanguage();
        if (language == CodePage::kSimplifiedChinese || language == CodePage::kTraditionalChinese)
            return CodePage(language);
    }
    return CodePage::Active();
}

std::string SongTextSeparators(const CMidiFile& song) {
    std::string separators = song.GetPunctuation();
    const CodePage page = SongTextCodePage(song);
    if (!page.IsDoubleByte()) return separators;
    const std::string own = PunctuationText(page.SystemCodePage());
    if (separators.find(own) == std::string::npos) separators += own;
    return separators;
}

SongTextState CaptureSongTexts(const CMidiFile& song) {
    SongTextState state;
    state.language = SongTextCodePage(song).SystemLanguage();
    ForEachText(song, [&](const std::string& t, Kind) { state.texts.push_back(t); });
    return state;
}

void RestoreSongTexts(CMidiFile& song, const SongTextState& state) {
    std::size_t i = 0;
    ForEachText(song, [&](std::string& t, Kind) {
        if (i < state.texts.size()) t = state.texts[i];
        ++i;
    });
    ConverterOf(song).SetDetectedLanguage(state.language);
}

bool SongTextFit::Moves(const CMidiFile& song) const {
    return fits && language != SongTextCodePage(song).SystemLanguage();
}

SongTextFit FitSongText(const CMidiFile& song, std::string_view utf8, const KeptTexts& others) {
    SongTextFit fit;
    const CodePage page = SongTextCodePage(song);
    if (std::optional<std::string> bytes = UiTextToSongExact(utf8, page)) {
        fit.fits = true;
        fit.language = page.SystemLanguage();
        fit.bytes = std::move(*bytes);
        return fit;
    }
    Kind newKind = Kind::kOther;
    const std::vector<Text> texts = OtherTexts(song, others, newKind);
    const std::string lines = LineEndsToCrLf(utf8);

    // The code pages that hold the other texts, the song's own first.
    std::vector<uint16_t> holding = {page.SystemLanguage()};
    struct Candidate {
        uint16_t language;
        std::string bytes;
        int readsBack;  // 2 under every interface language, 1 under the one in force, 0 not
    };
    std::vector<Candidate> candidates;
    for (uint16_t language : kChinese) {
        if (language == page.SystemLanguage()) continue;
        const CodePage target(language);
        std::string lyrics, all;  // the texts as the loader finds them
        bool holdsAll = true;
        for (const Text& t : texts) {
            std::optional<std::string> moved = MoveText(t.bytes, page, target);
            if (!moved) {
                holdsAll = false;
                break;
            }
            if (t.kind == Kind::kLyric) lyrics += *moved;
            all += *moved;
        }
        if (!holdsAll) continue;
        holding.push_back(language);
        std::optional<std::string> bytes = FromUtf8BaseSet(lines, target);
        if (!bytes) continue;
        if (newKind == Kind::kLyric) lyrics += *bytes;
        all += *bytes;
        int under = 0;
        bool inForce = false;
        for (uint16_t system : kInterfaces) {
            CTextCodeConverter reader(song.GetBig5ToGbTable(), song.GetGbToBig5Table(), system);
            if (reader.DetectTextLanguage(DetectionText(lyrics, all)) != language) continue;
            ++under;
            inForce = inForce || system == CodePage::Active().SystemLanguage();
        }
        candidates.push_back({language, std::move(*bytes), under == 3 ? 2 : inForce ? 1 : 0});
    }
    const Candidate* best = nullptr;
    for (const Candidate& c : candidates)
        if (!best || c.readsBack > best->readsBack) best = &c;
    if (best) {
        fit.fits = true;
        fit.language = best->language;
        fit.bytes = best->bytes;
        return fit;
    }
    // The character where the longest run that one code page could keep ends.
    std::size_t furthest = 0;
    for (uint16_t language : holding) {
        std::size_t at = 0;
        char32_t unfit = 0;
        const bool own = language == page.SystemLanguage();
        const std::optional<std::string> held = own ? FromUtf8Exact(lines, page, &unfit, &at)
                                                    : FromUtf8BaseSet(lines, CodePage(language), &unfit, &at);
        if (!held && (at > furthest || fit.unfit == 0)) {
            furthest = at;
            fit.unfit = unfit;
        }
    }
    if (fit.unfit == 0) {
        // Every code page holds the new text alone: what it can't be kept
        // with are the song's other texts; its first character the song's own
        // code page lacks is named.
        FromUtf8Exact(lines, page, &fit.unfit);
    }
    return fit;
}

bool MoveSongTexts(CMidiFile& song, uint16_t language) {
    const CodePage from = SongTextCodePage(song);
    const CodePage to(language);
    std::vector<std::string> moved;
    bool lossless = true;
    ForEachText(static_cast<const CMidiFile&>(song), [&](const std::string& t, Kind) {
        if (!lossless) return;
        std::optional<std::string> m = MoveText(t, from, to);
        if (!m) lossless = false;
        else moved.push_back(std::move(*m));
    });
    if (!lossless) return false;
    std::size_t i = 0;
    ForEachText(song, [&](std::string& t, Kind) { t = moved[i++]; });
    ConverterOf(song).SetDetectedLanguage(language);
    return true;
}

bool SettleSongTexts(CMidiFile& song) {
    std::vector<std::string> texts;
    std::string lyrics, all;
    ForEachText(static_cast<const CMidiFile&>(song), [&](const std::string& t, Kind kind) {
        texts.push_back(t);
        if (kind == Kind::kLyric) lyrics += t;
        all += t;
    });
    std::vector<std::string*> pointers;
    for (std::string& t : texts) pointers.push_back(&t);
    CTextCodeConverter& converter = ConverterOf(song);
    if (!converter.SettleTexts(DetectionText(lyrics, all), pointers)) return false;
    std::size_t i = 0;
    ForEachText(song, [&](std::string& t, Kind) { t = texts[i++]; });
    return true;
}

std::string CodePointName(char32_t c) {
    char buffer[16];
    std::snprintf(buffer, sizeof buffer, "U+%04X", static_cast<unsigned>(c));
    return buffer;
}

}  // namespace qk
