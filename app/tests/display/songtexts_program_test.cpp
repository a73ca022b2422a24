// The song's texts in the program as built, under an English and a
// Traditional Chinese interface: a Chinese verse typed into the lyric editor
// under English is kept (saved, exported to MIDI, reopened); the welcome
// song, in GB2312, reads as Chinese under Traditional Chinese in the
// notation view, the lyrics frame, the print layout and the PDF, and a change
// of its English verse in the lyric editor leaves the Chinese verse whole.
// A character no code page holds is refused with a message that names it.
#include <chrono>
#include <optional>
#include <filesystem>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "model/midifile.h"
#include "model/notes.h"
#include "model/songtexts.h"
#include "model/tests/songtexttable.h"
#include "model/textcodeconverter.h"
#include "notation-view/core/numberedview.h"
#include "platform/codepage.h"
#include "platform/encoding.h"
#include "viewframe/core/docdata.h"
#include "viewframe/tests/docfakes.h"

// Last: the X headers define short macro names.
#include "app/tests/display/programharness.h"
#include "app/tests/display/notationscreen.h"
#include "app/tests/display/textreportreader.h"

namespace {

using namespace qk::programtest;
using qk::CodePage;

// The lyric of track 1 of a saved song read back under an interface
// language, as its code page reads it.
std::string SavedLyric(const fs::path& song, uint16_t language) {
    qk::ScopedCodePage page(language);
    qk::test::FakeEngine engine;
    qk::CQkDocumentData doc(&engine, qk::DocumentEnvironment::System());
    doc.LoadFile(song.string());
    return qk::ToUtf8(doc.GetSong()->GetLyric(1), qk::SongTextCodePage(*doc.GetSong()));
}

// The lyric events of an exported MIDI file imported again under a language.
std::string ImportedLyric(const fs::path& midi, uint16_t language) {
    qk::ScopedCodePage page(language);
    qk::test::FakeEngine engine;
    qk::CQkDocumentData doc(&engine, qk::DocumentEnvironment::System());
    CMidiFile& song = *doc.GetSong();
    if (song.OpenMidiFile(midi.c_str()) != 1) return {};
    return qk::ToUtf8(song.GetLyric(song.FindLyricTrack(1)), qk::SongTextCodePage(song));
}

using testing_support::Letters;

class SongTextsProgramTest : public NotationScreenTest {
protected:
    // The interface language of the program started next (LANG and LC_ALL).
    void UseLocale(const std::string& locale) {
        env_.push_back("LANG=" + locale);
        env_.push_back("LC_ALL=" + locale);
    }
    // Waits until the file was written after `before` (by default up to 20 s).
    static bool WaitWritten(const fs::path& file, fs::file_time_type before, int tenths = 200) {
        for (int i = 0; i < tenths; ++i) {
            std::error_code ec;
            if (fs::exists(file) && fs::last_write_time(file, ec) != before && !ec) return true;
            std::this_thread::sleep_for(100ms);
        }
        return false;
    }
    // Opens a view kind from its item of the outlook bar and waits (up to
    // 30 s) until its melody view shows: the lyrics frame's (the white lyric
    // editor below it) for LyricsItem, else one without an editor, so that a
    // view shown before it is never taken for it. Its box on the screen, the
    // last shot kept as <shot>.
    static wxRect OpenView(Program& p, std::optional<wxPoint> (*find)(const wxImage&), const std::string& shot) {
        const bool lyrics = find == LyricsItem;
        const auto shows = [lyrics](const wxImage& image) {
            const wxRect box = ViewBox(image);
            if (box.IsEmpty()) return wxRect();
            // The editor lies below the pane's scroll bar and the sash.
            bool editor = false;
            for (int below = box.GetBottom() + 1; below < std::min(image.GetHeight(), box.GetBottom() + 60); ++below)
                editor = editor || IsRgb(image, box.x + box.width / 2, below, 255, 255, 255);
            return editor == lyrics ? box : wxRect();
        };
        const wxImage main = ShotWhen(p, shot + "_main", [&](const wxImage& s) { return find(s).has_value(); }, 30s);
        const std::optional<wxPoint> item = main.IsOk() ? find(main) : std::nullopt;
        if (!item) return {};
        Shell("xdotool mousemove --window " + p.window + " " + std::to_string(item->x) + " " +
              std::to_string(item->y) + " click 1");
        const wxImage shown = ShotWhen(p, shot, [&](const wxImage& s) { return !shows(s).IsEmpty(); }, 30s);
        return shown.IsOk() ? shows(shown) : wxRect();
    }
    // Names a file in the file dialog that `open` brings up (keys, a menu
    // entry) and waits for the file; Return again while no file came (a
    // completion popup may take the first one).
    void NameFile(Program& p, const std::function<void()>& open, const fs::path& file) {
        // The dialog is the program's visible named window that was not there
        // before (its title is in the interface language, which xdotool's
        // name search does not match when it is Chinese).
        const std::string mine = "xdotool search --onlyvisible --pid " + std::to_string(p.pid) + " 2>/dev/null";
        const std::string before = Shell(mine + " | sort | tr '\\n' ' '");
        open();
        const std::string dialog = p.WaitFor(
            "for w in $(" + mine + "); do case ' " + before +
                " ' in *\" $w \"*) ;; *) [ -n \"$(xdotool getwindowname $w 2>/dev/null)\" ] && echo $w && break;; esac; done",
            30s);
        ASSERT_FALSE(dialog.empty()) << "no file dialog";
        Shell("xdotool windowfocus --sync " + dialog + " 2>/dev/null; xdotool key --clearmodifiers ctrl+a");
        Shell("xdotool type --delay 20 '" + file.string() + "'");
        const wxImage named = WindowImage(std::strtoul(dialog.c_str(), nullptr, 10));
        if (named.IsOk())
            named.SaveFile(std::string(QK_TEST_OUTPUT) + "/songtexts_dialog_" + file.filename().string() + ".png",
                           wxBITMAP_TYPE_PNG);
        for (int attempt = 0; attempt < 4 && !fs::exists(file); ++attempt) {
            Shell("xdotool windowfocus --sync " + dialog + " 2>/dev/null; xdotool key Return");
            WaitWritten(file, fs::file_time_type::min(), 50);
        }
        ASSERT_TRUE(fs::exists(file)) << "no " << file << "\n" << Log();
    }
    // Saves with Ctrl+S and waits for the file.
    void Save(Program& p, const fs::path& song) {
        const auto before = fs::last_write_time(song);
        p.Key("ctrl+s");
        ASSERT_TRUE(WaitWritten(song, before)) << "the song was not saved\n" << Log();
    }
    // Song, Export MIDI File, into `midi`.
    void ExportMidi(Program& p, const fs::path& midi) {
        NameFile(p, [&] { ChooseMenu(p, "o", "x"); }, midi);
    }
    // Types a text (its characters given keys of their own while the test runs).
    void TypeText(const std::string& utf8) { typist_.Type(utf8); }
    Typist typist_;
    // Clicks into the lyric editor below the melody of a lyrics frame.
    void ClickEditor(Program& p, const wxRect& view) { ClickIn(p, view, view.width / 2, view.height + 60); }
};

// Under English: an English verse, Return, a Chinese one. The song keeps the
// Chinese characters (its texts in GB2312 from then on); saved, exported and
// reopened, they read as typed; a character of no code page is refused with
// a message and the song stays as it was.
TEST_F(SongTextsProgramTest, ChineseTypedUnderEnglishIsKept) {
    // Sixteen notes: a syllable for each of both verses.
    const fs::path song = root_ / "songs" / "Tune.qkn";
    {
        qk::test::FakeEngine engine;
        qk::CQkDocumentData data(&engine);
        data.NewDocument();
        for (int i = 0; i < 16; ++i) {
            auto note = CNoteData::FromMidiKey(60 + (i * 2) % 12, 100, 110);
            note->SetTick(i * 120);
            data.GetSong()->GetNoteList(1)->InsertByTick(std::move(note));
        }
        data.SaveFile(song.string());
    }
    UseLocale("C.UTF-8");
    const std::string report = (root_ / "report.txt").string();
    env_.push_back("QK_TEXT_REPORT=" + report);
    const std::string chinese = "小小的歌，唱给月亮";
    {
        Program p;
        ASSERT_TRUE(StartOn(p, song));
        const wxRect view = OpenView(p, LyricsItem, "songtexts_c_opened");
        ASSERT_FALSE(view.IsEmpty()) << "the lyrics frame shows no melody";
        ClickEditor(p, view);
        Shell("xdotool type --delay 60 'Do re mi fa'");
        p.Key("Return");
        TypeText(chinese);
        Save(p, song);
        p.Shot("songtexts_c_typed");
        EXPECT_EQ(SavedLyric(song, CodePage::kEnglish), "Do re mi fa\r\n" + chinese);

        // A character no code page holds: the message names it, nothing
        // changes (the song is not even modified: it quits without asking).
        TypeText("\xF0\x9F\x8E\xB5");
        const auto names = [](const TextReport& r) {
            for (const ShownText& t : r.texts)
                if (t.kind == "message" && t.text.find("\xF0\x9F\x8E\xB5\" (U+1F3B5)") != std::string::npos)
                    return true;
            return false;
        };
        EXPECT_TRUE(names(WaitReport(report, names, 30s))) << "no message names the character";
        EXPECT_FALSE(p.CloseMessage("songtexts_c_refused").empty()) << "no message refuses the character";
        WaitReport(report, [](const TextReport& r) { return r.Idle(); }, 30s);

        const fs::path midi = root_ / "songs" / "Tune.mid";
        ExportMidi(p, midi);
        Quit(p);
        for (uint16_t language : {CodePage::kEnglish, CodePage::kSimplifiedChinese, CodePage::kTraditionalChinese}) {
            SCOPED_TRACE(language);
            // The words as typed (a syllable's punctuation ends a MIDI lyric line).
            const std::string imported = Letters(ImportedLyric(midi, language));
            EXPECT_TRUE(imported == "Doremifa" + Letters(chinese) || imported == "Doremifa" + Letters("小小的歌，唱給月亮"))
                << imported;
        }
    }
    // Reopened under English and under Traditional Chinese: the verse shows.
    for (const char* locale : {"C.UTF-8", "zh_TW.UTF-8"}) {
        env_.resize(env_.size() - 2);
        UseLocale(locale);
        Program again;
        ASSERT_TRUE(StartOn(again, song));
        EXPECT_FALSE(OpenView(again, NotesItem, std::string("songtexts_reopened_") + locale).IsEmpty());
        EXPECT_FALSE(OpenView(again, LyricsItem, std::string("songtexts_reopened_lyrics_") + locale).IsEmpty());
        Quit(again);
    }
    EXPECT_EQ(SavedLyric(song, CodePage::kEnglish), "Do re mi fa\r\n" + chinese);
    EXPECT_EQ(SavedLyric(song, CodePage::kTraditionalChinese), "Do re mi fa\r\n小小的歌，唱給月亮");
}

// Under Traditional Chinese the welcome song (GB2312) reads as Chinese in
// every view and on the printed page; " la" added to its English verse in the
// lyric editor and saved leaves the Chinese verse whole under every language.
TEST_F(SongTextsProgramTest, WelcomeUnderTraditionalChineseStaysChinese) {
    const fs::path built = fs::path(QK_PROGRAM).parent_path();
    const fs::path song = root_ / "songs" / "Welcome.qkn";
    fs::copy_file(built / "Samples" / "Welcome.qkn", song);
    const std::string sample = SavedLyric(song, CodePage::kSimplifiedChinese);
    const std::string english = sample.substr(0, sample.find("\r\n"));
    const std::string simplified = "欢迎你来唱新歌，大家一起玩。听这音乐多清亮，我们真高兴。";
    const std::string traditional = "歡迎你來唱新歌，大家一起玩。聽這音樂多清亮，我們真高興。";
    ASSERT_EQ(SavedLyric(song, CodePage::kSimplifiedChinese), english + "\r\n" + simplified);
    UseLocale("zh_TW.UTF-8");

    {
        // The print layout: its PDF holds the verse as characters.
        const fs::path program = MakePrintFolder();
        Program p;
        ASSERT_TRUE(p.StartProgram(program.string(), {song.string()}, env_, log_));
        ASSERT_TRUE(p.WaitWindow(song.filename().string())) << Log();
        const fs::path pdf = root_ / "songs" / "Welcome.pdf";
        p.Sync();
        EXPECT_GT(PagePixels(p.Shot("songtexts_tw_print")), 1000) << "no page shows";
        NameFile(p, [&] { p.Key("ctrl+e"); }, pdf);
        Quit(p);
        const std::string text = Shell("pdftotext '" + pdf.string() + "' - 2>&1");
        for (const char* c : {"歡", "迎", "唱", "新", "歌", "玩", "聽", "音", "樂", "們"})
            EXPECT_NE(text.find(c), std::string::npos) << c << " is not on the page:\n" << text;
    }
    Program p;
    ASSERT_TRUE(StartOn(p, song));
    EXPECT_FALSE(OpenView(p, NotesItem, "songtexts_tw_notes").IsEmpty()) << "the notation view does not show";
    const wxRect view = OpenView(p, LyricsItem, "songtexts_tw_lyrics");
    ASSERT_FALSE(view.IsEmpty()) << "the lyrics frame shows no melody";
    ClickEditor(p, view);
    p.Key("ctrl+Home");
    p.Key("End");
    Shell("xdotool type --delay 80 ' la'");
    p.Sync();
    p.Shot("songtexts_tw_typed");
    Save(p, song);
    p.Shot("songtexts_tw_edited");
    Quit(p);

    for (uint16_t language : {CodePage::kEnglish, CodePage::kSimplifiedChinese, CodePage::kTraditionalChinese}) {
        SCOPED_TRACE(language);
        const std::string lyric = SavedLyric(song, language);
        EXPECT_TRUE(lyric == english + " la\r\n" + simplified || lyric == english + " la\r\n" + traditional) << lyric;
    }
}

}  // namespace
