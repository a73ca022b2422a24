// The lyric editor keeps every character the user types under each interface
// language: the song stores it (in a code page that holds it), the melody view
// draws it, each change is one step of the document's history, and a
// character no code page keeps is refused with its name while nothing of the
// song changes. Saved through the document and reopened under every language,
// the verse reads as typed.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <unistd.h>
#include <vector>

#include "model/measure.h"
#include "model/notes.h"
#include "model/songtexts.h"
#include "model/tests/songtexttable.h"
#include "model/versetext.h"
#include "notation-view/core/lyricedit.h"
#include "notation-view/core/numberedview.h"
#include "platform/canvas/recordingcanvas.h"
#include "platform/encoding.h"
#include "viewframe/core/doccommands.h"
#include "viewframe/tests/docfakes.h"

namespace qk::gallidor {
namespace {

using testing_support::kInterfaceLanguages;
using testing_support::LanguageName;
using testing_support::ReadsAsWritten;

std::string WithoutBlanks(std::string_view text) {
    std::string out;
    for (char c : text)
        if (c != ' ') out += c;
    return out;
}

// A document as the program makes one under the language in force (its real
// code tables, punctuation and font), with 32 eighth notes on track 1.
struct LyricDocument {
    LyricDocument() : doc(&engine, DocumentEnvironment::System()), commands(doc, site, &dialogs) {
        doc.NewDocument();
        CMidiFile& song = *doc.GetSong();
        for (int i = 0; i < 32; ++i) {
            auto note = CNoteData::FromMidiKey(60 + i % 8, 100, 60);
            note->SetTick(i * 60);
            song.GetNoteList(1)->InsertNewNote(std::move(note));
        }
        song.GetNoteList(1)->GetUndoList()->RemoveAll();
        song.UpdateMeasureCount();
    }
    CommitFn Commit() {
        return [this](std::unique_ptr<DocEdit> e, const DocChangeHint& h) {
            return commands.CommitEdit(std::move(e), h, nullptr);
        };
    }
    CMidiFile& Song() { return *doc.GetSong(); }
    std::string Lyric() { return ToUtf8(Song().GetLyric(1), SongTextCodePage(Song())); }

    test::FakeEngine engine;
    test::FakeDialogs dialogs;
    test::FakeSite site;
    CQkDocumentData doc;
    DocumentCommands commands;
};

using Param = testing_support::SongTextParam;

class LyricTexts : public ::testing::TestWithParam<Param> {};

// Typed word by word after an English verse: stored and drawn as typed, the
// whole typing undone and redone through the document's history; saved and
// reopened under every language it reads as typed.
TEST_P(LyricTexts, TypedStoredDrawnUndoneAndReopened) {
    const Param& p = GetParam();
    const std::filesystem::path file = std::filesystem::path(QK_TEST_OUTPUT) /
                                       ("lyrictexts-" + std::to_string(::getpid()) + "-" + p.text.name + ".qkn");
    {
        ScopedCodePage page(p.language);
        LyricDocument d;
        ASSERT_TRUE(ApplyLyricEdit(d.Song(), 1, "", "la la\n", d.Commit()).changed);
        const std::size_t steps = d.doc.GetHistory().GetPosition();
        const std::string before = d.Song().GetLyric(1);
        const uint16_t language = SongTextCodePage(d.Song()).SystemLanguage();
        // Typed a piece at a time, as the editor hands the changes over.
        std::string editor = "la la\n";
        const std::string text = p.text.text;
        LyricChange change;
        for (std::size_t at = 0; at < text.size();) {
            std::size_t next = std::min(text.size(), at + 6);
            while (next < text.size() && (static_cast<uint8_t>(text[next]) & 0xC0) == 0x80) ++next;
            const std::string now = editor + text.substr(at, next - at);
            change = ApplyLyricEdit(d.Song(), 1, editor, now, d.Commit());
            if (change.refused) break;
            ASSERT_TRUE(change.changed);
            editor = now;
            at = next;
        }
        if (p.text.fileLanguage == 0) {
            // Refused at the character, the song as it was before it.
            EXPECT_TRUE(change.refused);
            EXPECT_EQ(change.unfit, U'\U0001F3B5');
            EXPECT_NE(LyricRefusal(change.unfit).English().find("\"\xF0\x9F\x8E\xB5\" (U+1F3B5)"), std::string::npos);
            EXPECT_EQ(d.Lyric(), "la la\r\nla la ");
            EXPECT_EQ(SongTextCodePage(d.Song()).SystemLanguage(), language);
            return;
        }
        EXPECT_FALSE(change.refused);
        EXPECT_EQ(d.Lyric(), "la la\r\n" + text);
        EXPECT_EQ(EditorLyricText(d.Song(), 1), "la la\n" + text);

        // Drawn under the notes: verse 2's syllables are the text's, in the
        // character set of the song's texts.
        CNumberedViewLogic view(d.doc, nullptr);
        view.SetClientSize(2400, 500);
        RecordingCanvas rec;
        view.Paint(rec);
        const CodePage songPage = SongTextCodePage(d.Song());
        std::string drawn;
        const std::vector<const RecordedOp*> texts = rec.Texts();
        for (const CLyricLayout::Placed& placed : view.GetLyricLayout().GetPlaced()) {
            if (placed.verse != 1) continue;
            const auto op = std::find_if(texts.begin(), texts.end(), [&](const RecordedOp* o) {
                return o->rect.left == placed.x && o->rect.top == placed.y && o->text == placed.text;
            });
            ASSERT_NE(op, texts.end()) << "syllable not drawn: " << ToUtf8(placed.text, songPage);
            drawn += (*op)->utf8;
            if (songPage.IsDoubleByte())
                EXPECT_EQ((*op)->font.charSet, songPage.SystemLanguage() == CodePage::kSimplifiedChinese
                                                   ? CharSet::Gb2312
                                                   : CharSet::ChineseBig5);
        }
        EXPECT_EQ(WithoutBlanks(drawn), WithoutBlanks(text));

        // The typing is in the history: undone, the song is as before it;
        // redone, as typed.
        ASSERT_GT(d.doc.GetHistory().GetPosition(), steps);
        while (d.doc.GetHistory().GetPosition() > steps) d.commands.Undo();
        EXPECT_EQ(d.Song().GetLyric(1), before);
        EXPECT_EQ(SongTextCodePage(d.Song()).SystemLanguage(), language);
        while (d.doc.GetHistory().CanRedo()) d.commands.Redo();
        EXPECT_EQ(d.Lyric(), "la la\r\n" + text);
        d.doc.SaveFile(file.string());
    }
    for (uint16_t reader : kInterfaceLanguages) {
        SCOPED_TRACE(std::string("reopened under ") + LanguageName(reader));
        ScopedCodePage page(reader);
        LyricDocument again;
        again.doc.LoadFile(file.string());
        const std::string lyric = again.Lyric();
        ASSERT_EQ(lyric.rfind("la la\r\n", 0), 0u) << lyric;
        EXPECT_PRED2(ReadsAsWritten, p.text, lyric.substr(7));
        // The editor shows it so, and a change leaves the rest of it as it was.
        const std::string shown = EditorLyricText(again.Song(), 1);
        ASSERT_TRUE(ApplyLyricEdit(again.Song(), 1, shown, "la la la" + shown.substr(5)).changed);
        EXPECT_PRED2(ReadsAsWritten, p.text, again.Lyric().substr(10));
    }
    std::filesystem::remove(file);
}

INSTANTIATE_TEST_SUITE_P(Table, LyricTexts, ::testing::ValuesIn(testing_support::SongTextParams()),
                         [](const auto& info) { return testing_support::SongTextParamName(info.param); });

// Typing on adds to the last step of the history until a new word begins;
// deleting on does too; an undone step takes nothing more.
TEST(LyricHistory, TypingOnIsOneStepAWord) {
    ScopedCodePage page(CodePage::kEnglish);
    LyricDocument d;
    std::string editor;
    for (const char* now : {"h", "he", "hel", "hello", "hello ", "hello w", "hello wo"}) {
        ApplyLyricEdit(d.Song(), 1, editor, now, d.Commit());
        editor = now;
    }
    EXPECT_EQ(d.doc.GetHistory().GetPosition(), 2u);  // "hello " and "wo"
    for (const char* now : {"hello w", "hello "}) {    // backspace twice
        ApplyLyricEdit(d.Song(), 1, editor, now, d.Commit());
        editor = now;
    }
    EXPECT_EQ(d.doc.GetHistory().GetPosition(), 3u);
    d.commands.Undo();
    EXPECT_EQ(d.Song().GetLyric(1), "hello wo");
    d.commands.Undo();
    EXPECT_EQ(d.Song().GetLyric(1), "hello ");
    // Typed after an undo: a step of its own, the undone one is gone.
    ApplyLyricEdit(d.Song(), 1, "hello ", "hello x", d.Commit());
    EXPECT_EQ(d.doc.GetHistory().GetPosition(), 2u);
    EXPECT_FALSE(d.doc.GetHistory().CanRedo());
    d.commands.Undo();
    EXPECT_EQ(d.Song().GetLyric(1), "hello ");
    d.commands.Undo();
    EXPECT_EQ(d.Song().GetLyric(1), "");
}

// Bytes of the lyric that are no character of the song's code page are shown
// as replacement characters and kept as they are by a change elsewhere in the
// text; the change goes in as typed.
TEST(LyricHistory, BytesTheEditorCannotShowAreNeverWrittenBack) {
    ScopedCodePage page(CodePage::kSimplifiedChinese);
    LyricDocument d;
    const std::string odd = "\xB0\xA1\xFF\xFF la";  // a character, two bytes of none, a word
    d.Song().SetLyric(1, odd);
    const std::string shown = EditorLyricText(d.Song(), 1);
    EXPECT_EQ(shown, "啊\xEF\xBF\xBD\xEF\xBF\xBD la");
    const LyricChange change = ApplyLyricEdit(d.Song(), 1, shown, shown + " 月", d.Commit());
    ASSERT_TRUE(change.changed);
    EXPECT_EQ(d.Song().GetLyric(1), odd + " \xD4\xC2");
    d.commands.Undo();
    EXPECT_EQ(d.Song().GetLyric(1), odd);
}

}  // namespace
}  // namespace qk::gallidor
