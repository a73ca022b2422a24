// The print layout's object and font commands in the running program under
// Xvfb, started from the application folder as the build makes it: Welcome
// opens, the print layout from the outlook bar; a title and a text come from the
// Item menu, a text item from Insert New Object (the kinds dialog, then the
// text server's own window); the order commands move the new object among
// the others; Reduce the font shrinks the score. The saved song holds the
// objects in their new order and the note scale, and a reopened song goes on
// from that scale.
#include "app/tests/display/printlayout.h"
#include "printview/objects/pageobjectlist.h"
#include "textserver/core/zindreldoc.h"

namespace {

using namespace qk::programtest;

// The texts of the saved song's page objects in drawing order, and their
// roles ("title", "text"): what each object's server stored.
std::vector<std::string> ObjectTexts(const qk::CQkDocumentData& data) {
    qk::PageObjectList objects;
    objects.LoadItems(data.GetPrintDataBytes());
    std::vector<std::string> texts;
    for (const auto& o : objects.Items()) {
        qk::CZindrelDoc doc;
        doc.Load(o->item.storage);
        std::string text = qk::RecordText(doc.Record());
        texts.push_back((o->role == qk::kRoleTitle ? "title:" : "text:") + text);
    }
    return texts;
}

// Waits until no visible window has the name; true when it went.
bool WaitGone(const std::string& name, std::chrono::seconds limit) {
    return PollUntil([&] { return Shell("xdotool search --onlyvisible --name '^" + name + "$' 2>/dev/null | head -1"); },
                     [](const std::string& w) { return w.empty(); }, limit)
        .empty();
}

void KeepShot(const std::string& window, const std::string& name) {
    const wxImage image = WindowImage(std::strtoul(window.c_str(), nullptr, 10));
    if (image.IsOk())
        image.SaveFile(std::string(QK_TEST_OUTPUT) + "/" + name + ".png", wxBITMAP_TYPE_PNG);
}

// Waits (20 s at most) until another process's window is drawn and stands
// still: two looks in a row alike, not of one colour, and (when given) not
// what `before` shows. The last look.
wxImage DrawnShot(const std::string& window, const wxImage& before = wxImage()) {
    wxImage last;
    return PollUntil(
               [&] {
                   const wxImage now = WindowImage(std::strtoul(window.c_str(), nullptr, 10));
                   const bool drawn = now.IsOk() && SameImage(now, last) && !OneColour(now) &&
                                      !(before.IsOk() && SameImage(now, before));
                   last = now;
                   return std::make_pair(drawn, now);
               },
               [](const auto& v) { return v.first; }, std::chrono::seconds(20))
        .second;
}

class PrintCommandsProgram : public ProgramTest {};

TEST_F(PrintCommandsProgram, NewObjectOrderAndNoteScaleSurviveSaveAndReopen) {
    const fs::path built = fs::path(QK_PROGRAM).parent_path();
    const fs::path in = root_ / "songs" / "Welcome.qkn";
    const fs::path out = root_ / "songs" / "Welcome objects.qkn";
    const fs::path again = root_ / "songs" / "Welcome again.qkn";
    fs::copy_file(built / "Samples" / "Welcome.qkn", in);
    {
        Program p;
        ASSERT_TRUE(StartInPrintLayout(p, in, env_, log_, "printcmd_layout").IsOk()) << Log();
        ChooseMenu(p, "i", "l");  // the title
        ChooseMenu(p, "i", "x");  // a text
        // Insert New Object: the kinds the system makes, the text item first.
        ChooseMenu(p, "i", "n");
        const std::string kinds =
            p.WaitFor("xdotool search --onlyvisible --name '^Insert Object$' 2>/dev/null | head -1", 20s);
        ASSERT_FALSE(kinds.empty()) << "no kinds dialog\n" << Log();
        p.Sync();
        KeepShot(kinds, "printcmd_kinds");
        Shell("xdotool windowfocus --sync " + kinds + " 2>/dev/null; xdotool key --clearmodifiers Return");
        // The new object is shown in its server's window: a text typed, OK.
        const std::string editor =
            p.WaitFor("xdotool search --onlyvisible --name '^Zindrel$' 2>/dev/null | head -1", 40s);
        ASSERT_FALSE(editor.empty()) << "the server did not show the new object\n" << Log();
        // The server's window (another process): keys once it is drawn, the
        // shot once it shows the text typed.
        const wxImage blank = DrawnShot(editor);
        ASSERT_TRUE(blank.IsOk()) << "the server's window was not drawn\n" << Log();
        Shell("xdotool windowfocus --sync " + editor + " 2>/dev/null; xdotool key --clearmodifiers ctrl+a");
        Shell("xdotool type --delay 30 'Hello page'");
        const wxImage typed = DrawnShot(editor, blank);
        if (typed.IsOk())
            typed.SaveFile(std::string(QK_TEST_OUTPUT) + "/printcmd_server_window.png", wxBITMAP_TYPE_PNG);
        Shell("xdotool key --clearmodifiers alt+o");
        ASSERT_TRUE(WaitGone("Zindrel", 20s)) << Log();
        const wxImage inserted = p.ShotWhenStill("printcmd_inserted");
        ASSERT_TRUE(inserted.IsOk());
        // The new object (selected, drawn last): Go Back twice passes the text
        // and the title, Forward brings it over the title again.
        ChooseMenu(p, "i", "b");
        ChooseMenu(p, "i", "b");
        ChooseMenu(p, "i", "f");
        // The score two steps smaller.
        ChooseMenu(p, "y", "r");
        ChooseMenu(p, "y", "r");
        const wxImage reduced = p.ShotWhenStill("printcmd_reduced");
        ASSERT_TRUE(reduced.IsOk());
        EXPECT_FALSE(SameImage(inserted, reduced)) << "the score did not change";
        // The print preview shows the printer's pages and closes again.
        ChooseMenu(p, "g", "v");
        const std::string preview =
            p.WaitFor("xdotool search --onlyvisible --name '^Welcome.qkn$' 2>/dev/null | head -1", 30s);
        ASSERT_FALSE(preview.empty()) << "no print preview\n" << Log();
        p.Sync();
        KeepShot(preview, "printcmd_preview");
        Shell("xdotool windowfocus --sync " + preview + " 2>/dev/null; xdotool key --clearmodifiers alt+c");
        ASSERT_TRUE(WaitGone("Welcome.qkn", 20s)) << Log();
        SaveAs(p, out);
        ASSERT_TRUE(fs::exists(out)) << Log();
        ASSERT_TRUE(p.WaitWindow("Welcome objects.qkn", 10s));
        p.Key("ctrl+q");
        EXPECT_EQ(p.WaitExit(), 0) << Log();
    }
    qk::test::FakeEngine engine;
    qk::CQkDocumentData original(&engine), saved(&engine);
    original.LoadFile(in.string());
    saved.LoadFile(out.string());
    EXPECT_EQ(original.TakeSongSnapshot(), saved.TakeSongSnapshot());
    EXPECT_NEAR(saved.GetLayout().staffFactor, 1.0f - 2.0f / 24.0f, 1e-4f);
    const std::vector<std::string> texts = ObjectTexts(saved);
    ASSERT_EQ(texts.size(), 3u);
    EXPECT_EQ(texts[0], "title:UnTitle");
    EXPECT_EQ(texts[1], "text:Hello page");
    EXPECT_EQ(texts[2].rfind("text:", 0), 0u);
    EXPECT_NE(texts[2], texts[1]);

    // Reopened: the scale is there to go on from (one step more).
    {
        Program p;
        ASSERT_TRUE(StartInPrintLayout(p, out, env_, log_, "printcmd_reopened").IsOk()) << Log();
        ChooseMenu(p, "y", "r");
        SaveAs(p, again);
        ASSERT_TRUE(fs::exists(again)) << Log();
        ASSERT_TRUE(p.WaitWindow("Welcome again.qkn", 10s));
        p.Key("ctrl+q");
        EXPECT_EQ(p.WaitExit(), 0) << Log();
    }
    qk::CQkDocumentData reopened(&engine);
    reopened.LoadFile(again.string());
    EXPECT_NEAR(reopened.GetLayout().staffFactor, 1.0f - 3.0f / 24.0f, 1e-4f);
    EXPECT_EQ(ObjectTexts(reopened), texts);
    EXPECT_EQ(Log().find("ERROR: AddressSanitizer"), std::string::npos) << Log();
}

}  // namespace
