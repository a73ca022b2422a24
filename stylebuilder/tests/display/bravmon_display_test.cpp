// The style builder's project window on a display: our style files dropped on
// it, the list driven with the mouse and keys, a preview on the capture device,
// the export, and the engine playing an accompaniment from what was exported.
#include "engine/core/tests/stylefixture.h"
#include "engine/core/tests/styleports.h"
#include "platform/midi/midicapture.h"
#include "platform/ui/commandids.h"
#include "platform/ui/qkdialog.h"
#include "platform/ui/resources.h"
#include "platform/tests/runprogram.h"
#include "platform/ui/testsupport/dialogdisplaytest.h"
#include "stylebuilder/buildermessages.h"
#include "stylebuilder/styleproject.h"
#include "stylebuilder/wx/bravmonwindows.h"

#include <wx/choice.h>
#include <wx/dnd.h>
#include <wx/hyperlink.h>
#include <wx/generic/hyperlink.h>
#include <wx/listctrl.h>
#include <wx/statusbr.h>
#include <wx/uiaction.h>

#include <algorithm>
#include <chrono>
#include <fstream>
#include <map>
#include <sstream>
#include <thread>

#include <csignal>
#include <spawn.h>
#include <sys/wait.h>

namespace fs = std::filesystem;

namespace {

std::vector<fs::path> OurStyleFiles() {
    std::vector<fs::path> files;
    for (const auto& entry : fs::directory_iterator(QK_STYLE_MIDI_DIR))
        if (entry.path().extension() == ".mid") files.push_back(entry.path());
    std::sort(files.begin(), files.end());
    return files;
}

wxGenericHyperlinkCtrl* FindLink(wxWindow* w) {
    if (auto* link = dynamic_cast<wxGenericHyperlinkCtrl*>(w)) return link;
    for (wxWindow* c : w->GetChildren())
        if (wxGenericHyperlinkCtrl* link = FindLink(c)) return link;
    return nullptr;
}

bool IsNoteOn(const std::vector<uint8_t>& b) { return b.size() == 3 && (b[0] & 0xF0) == 0x90 && b[2] > 0; }

class BravmonWindow : public qk::testsupport::DialogDisplayTest {
protected:
    void SetUp() override {
        DialogDisplayTest::SetUp();
        if (IsSkipped()) return;
        qk::SetApplicationResources(kBravmonResources);
        bravmon::RegisterCommands();
        saved_ = bravmon::CurrentPrompts();
        auto& p = bravmon::CurrentPrompts();
        p.message = [this](wxWindow*, const std::string& text) { messages_.push_back(text); };
        p.openUrl = [this](const std::string& url) { urls_.push_back(url); };
        p.exportFile = [this](wxWindow*) { return std::optional<fs::path>(dir_ / "StyleRes"); };
        // A folder of this test's own: the window tests run side by side.
        dir_ = fs::path(QK_TEST_OUTPUT) /
               (std::string("bravmon-") + ::testing::UnitTest::GetInstance()->current_test_info()->name());
        fs::remove_all(dir_);
        fs::create_directories(dir_);
        capture_ = &system_.AddOutput("capture");
        manager_ = bravmon::CreateDocManager();
        frame_ = new bravmon::CBravmonFrame(manager_, "Bravmon");
        frame_->Device().SetDevice(0);
        frame_->SetSize(frame_->FromDIP(wxSize(900, 560)));
        frame_->Show();
        Settle();
    }
    void TearDown() override {
        if (frame_) {
            frame_->StopPreview();
            for (wxDocument* doc : manager_->GetDocumentsVector()) doc->Modify(false);
            manager_->Clear(true);
            frame_->Destroy();
            Settle();
            delete manager_;
            bravmon::CurrentPrompts() = saved_;
        }
        DialogDisplayTest::TearDown();
    }

    bravmon::CBravmonView& View() {
        bravmon::CBravmonView* view = frame_->ActiveView();
        EXPECT_NE(view, nullptr);
        return *view;
    }
    void Command(int id) {
        wxCommandEvent e(wxEVT_MENU, qk::CommandToWx(id));
        e.SetEventObject(frame_);
        frame_->GetEventHandler()->ProcessEvent(e);
        Settle();
    }
    // Clicks the middle of a row of the list.
    void ClickRow(int row) {
        wxListCtrl* list = View().List();
        wxRect r;
        ASSERT_TRUE(list->GetItemRect(row, r));
        wxUIActionSimulator sim;
        sim.MouseMove(list->ClientToScreen(wxPoint(r.x + 30, r.y + r.height / 2)));
        Settle();
        sim.MouseClick();
        Settle();
    }
    void Key(int key, int modifiers = wxMOD_NONE) {
        wxUIActionSimulator sim;
        sim.Char(key, modifiers);
        Settle();
    }
    // Waits (letting events run) until `done` holds, at most a few seconds.
    template <class F>
    bool WaitFor(F done) {
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
        while (!done()) {
            if (std::chrono::steady_clock::now() > deadline) return false;
            qk::testsupport::SettleEvents(2);
        }
        return true;
    }
    // Drops files on the window, as a file manager does.
    void Drop(const std::vector<fs::path>& files) {
        wxArrayString names;
        for (const auto& f : files) names.Add(wxString::FromUTF8(f.string()));
        auto* drop = dynamic_cast<wxFileDropTarget*>(frame_->GetDropTarget());
        ASSERT_NE(drop, nullptr);
        EXPECT_TRUE(drop->OnDropFiles(10, 10, names));
        Settle();
    }
    std::vector<std::string> Names() {
        std::vector<std::string> names;
        const CStyleList& list = View().Doc()->List();
        for (int i = 0; i < list.Count(); ++i) names.push_back(list.At(i).source->Name());
        return names;
    }

    qk::midi::TestMidiSystem system_;
    qk::midi::ScopedMidiSystem scoped_{system_};
    qk::midi::CaptureDevice* capture_ = nullptr;
    wxDocManager* manager_ = nullptr;
    bravmon::CBravmonFrame* frame_ = nullptr;
    bravmon::Prompts saved_;
    std::vector<std::string> messages_, urls_;
    fs::path dir_;
};

}  // namespace

TEST_F(BravmonWindow, ImportsOurStylesPreviewsExportsAndTheEnginePlaysTheExport) {
    const auto files = OurStyleFiles();
    ASSERT_EQ(files.size(), 4u);

    // The files are dropped on the window: a project opens with them.
    ASSERT_NO_FATAL_FAILURE(Drop(files));
    ASSERT_NE(frame_->ActiveView(), nullptr);
    wxListCtrl* list = View().List();
    const std::vector<std::string> imported = Names();
    ASSERT_EQ(imported.size(), 4u);
    ASSERT_EQ(list->GetItemCount(), 4);
    for (int i = 0; i < 4; ++i) {
        EXPECT_EQ(list->GetItemText(i, 0), wxString::Format("%d", i + 1));
        EXPECT_EQ(list->GetItemText(i, 1).utf8_string(), imported[static_cast<std::size_t>(i)]);
        EXPECT_EQ(list->GetItemText(i, 2).utf8_string(), files[static_cast<std::size_t>(i)].string());
    }
    EXPECT_TRUE(messages_.empty());

    // A click selects the second entry; Ctrl+Up moves it to the top.
    ClickRow(1);
    EXPECT_EQ(View().Selected(), 1);
    Key(WXK_UP, wxMOD_CONTROL);
    EXPECT_EQ(Names(), (std::vector<std::string>{imported[1], imported[0], imported[2], imported[3]}));
    EXPECT_EQ(View().Selected(), 0);
    Key(WXK_DOWN, wxMOD_CONTROL);
    EXPECT_EQ(Names(), imported);

    // Space plays the selected style: its marker and position reach the status bar.
    capture_->Take();
    ClickRow(0);
    Key(WXK_SPACE);
    EXPECT_TRUE(frame_->IsPlaying());
    wxStatusBar* status = frame_->GetStatusBar();
    ASSERT_TRUE(WaitFor([&] { return !status->GetStatusText(2).empty() && !status->GetStatusText(1).empty(); }));
    EXPECT_GE(MatchSectionMarker(status->GetStatusText(1).utf8_string()), 0) << status->GetStatusText(1);
    EXPECT_TRUE(status->GetStatusText(2).StartsWith(" 001:"));
    ASSERT_TRUE(WaitFor([&] {
        const auto events = capture_->Events();
        return std::any_of(events.begin(), events.end(), [](const auto& e) { return IsNoteOn(e.bytes); });
    }));
    SaveScreenshot(*frame_, "bravmon_project", list);
    // Space again stops it: every note released, every channel reset.
    Key(WXK_SPACE);
    EXPECT_FALSE(frame_->IsPlaying());
    std::map<std::pair<int, int>, int> sounding;
    int resets = 0;
    for (const auto& e : capture_->Take()) {
        const auto& b = e.bytes;
        if (IsNoteOn(b)) ++sounding[{b[0] & 15, b[1]}];
        else if (b.size() == 3 && ((b[0] & 0xF0) == 0x80 || (b[0] & 0xF0) == 0x90)) --sounding[{b[0] & 15, b[1]}];
        else if (b.size() == 3 && (b[0] & 0xF0) == 0xB0 && (b[1] == 120 || b[1] == 121) && b[2] == 0) ++resets;
    }
    for (const auto& [key, n] : sounding) EXPECT_EQ(n, 0) << "channel " << key.first << " key " << key.second;
    EXPECT_EQ(resets, 32);

    // Export: the name chosen has no extension, so ".dat" is added.
    Command(bravmon::ID_EXPORT_STYLEDATA);
    EXPECT_TRUE(messages_.empty());
    const fs::path exported = dir_ / "StyleRes.dat";
    ASSERT_TRUE(fs::exists(exported));

    // The engine plays an accompaniment from the exported file: the first
    // style's MainA on C major seventh, two bars, drums and bass sounding.
    qk::Message message;
    const auto data = CStyleData::ReadFile(exported, message);
    ASSERT_TRUE(data) << message;
    ASSERT_EQ(data->Count(), 4);
    const StyleResRecord& rec = *data->Style(1);
    EXPECT_EQ(rec.name, imported[0]);
    StyleSectionImage image;
    ASSERT_TRUE(ParseStyleSectionImage(rec.sections[1].data, image));
    stylefix::PortRun run(image.ticksPerQuarter);
    ASSERT_TRUE(run.streaming);
    ASSERT_TRUE(run.players.Load(exported, message)) << message;
    stylefix::FakeSong song(image.ticksPerQuarter, rec.beatsPerBar, rec.beatUnit);
    song.Change(0, stylefix::State(0, 0, 1, 1));
    run.players.SetPlaying(true);
    run.players.StartAt(song, 0, true, false);
    for (int32_t x = 0; x < 2 * song.MeasureLength(); ++x) run.StepTick();
    run.Finish();
    std::map<int, int> onsByChannel;
    for (const auto& e : run.device->Events())
        if (IsNoteOn(e.bytes)) ++onsByChannel[e.bytes[0] & 15];
    EXPECT_GT(onsByChannel[9], 0) << "drums";
    EXPECT_GT(onsByChannel[10], 0) << "bass";
    EXPECT_EQ(run.tee.balance.Hanging(), 0);
    EXPECT_TRUE(run.messages.empty());
}

// The window's export of our four style files is the build's "StyleRes.dat",
// byte for byte: the same import, cut and minor-sections flag (1 for a style
// with minor sections, so that the player sounds them for minor chords).
TEST_F(BravmonWindow, ExportingOurStylesGivesTheBuildsStyleFile) {
    const auto files = OurStyleFiles();
    ASSERT_EQ(files.size(), 4u);
    ASSERT_NO_FATAL_FAILURE(Drop(files));
    ASSERT_EQ(Names().size(), 4u);
    Command(bravmon::ID_EXPORT_STYLEDATA);
    EXPECT_TRUE(messages_.empty());
    const fs::path exported = dir_ / "StyleRes.dat";
    const fs::path built = fs::path(QK_APP_DIR) / "StyleRes.dat";
    const auto bytes = [](const fs::path& p) {
        std::ifstream in(p, std::ios::binary);
        return std::vector<char>(std::istreambuf_iterator<char>(in), {});
    };
    const std::vector<char> ours = bytes(exported), theirs = bytes(built);
    ASSERT_FALSE(ours.empty());
    ASSERT_EQ(ours.size(), theirs.size());
    EXPECT_TRUE(ours == theirs) << "the window's export differs from the build's file";
    // Every one of our styles has its minor sections, and says so.
    qk::Message message;
    const auto data = CStyleData::ReadFile(exported, message);
    ASSERT_TRUE(data) << message;
    ASSERT_EQ(data->Count(), 4);
    for (int n = 1; n <= 4; ++n) EXPECT_EQ(data->Style(n)->minorFlag, 1) << data->Style(n)->name;
}

// A project whose style file has gone: the user is told, the entry stays in the
// list, and saving the project keeps it.
TEST_F(BravmonWindow, AProjectEntryWhoseFileHasGoneIsReportedKeptAndSaved) {
    const auto files = OurStyleFiles();
    ASSERT_GE(files.size(), 2u);
    const fs::path gone = dir_ / "Gone.mid";
    fs::copy_file(files[0], gone);
    const fs::path project = dir_ / "project.sty";
    {
        const auto bytes = EncodeStyleProject({{gone.string(), "Gone Style"}, {files[1].string(), "Second"}});
        std::ofstream(project, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()),
                                                       static_cast<std::streamsize>(bytes.size()));
    }
    fs::remove(gone);

    ASSERT_NE(manager_->CreateDocument(wxString::FromUTF8(project.string()), wxDOC_SILENT), nullptr);
    Settle();
    ASSERT_EQ(messages_.size(), 1u);
    EXPECT_NE(messages_[0].find(gone.string()), std::string::npos) << messages_[0];
    wxListCtrl* list = View().List();
    ASSERT_EQ(list->GetItemCount(), 2);
    EXPECT_EQ(list->GetItemText(0, 1), "Gone Style");
    EXPECT_EQ(list->GetItemText(0, 2).utf8_string(), gone.string());
    EXPECT_FALSE(View().Doc()->List().At(0).source->IsLoaded());
    SaveScreenshot(*frame_, "bravmon_missing_entry", list);

    // Saved again (through the safe save), the entry is still there.
    const fs::path resaved = dir_ / "resaved.sty";
    ASSERT_TRUE(View().Doc()->OnSaveDocument(wxString::FromUTF8(resaved.string())));
    std::ifstream in(resaved, std::ios::binary);
    const std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    std::vector<StyleProjectEntry> entries;
    qk::Message message;
    ASSERT_TRUE(DecodeStyleProject(bytes, entries, message)) << message;
    ASSERT_EQ(entries.size(), 2u);
    EXPECT_EQ(entries[0], (StyleProjectEntry{gone.string(), "Gone Style"}));
    EXPECT_EQ(entries[1].path, files[1].string());

    // Playing or exporting the entry that has no file: nothing sounds, the
    // export names it and writes nothing.
    ClickRow(0);
    Key(WXK_SPACE);
    EXPECT_FALSE(frame_->IsPlaying());
    messages_.clear();
    Command(bravmon::ID_EXPORT_STYLEDATA);
    ASSERT_EQ(messages_.size(), 1u);
    EXPECT_EQ(messages_[0], "the Gone.mid file is not loaded!");
    EXPECT_FALSE(fs::exists(dir_ / "StyleRes.dat"));
}

// Delete renumbers; a double click replaces an entry, which keeps its number.
TEST_F(BravmonWindow, DeleteRenumbersAndDoubleClickReplaces) {
    const auto files = OurStyleFiles();
    frame_->ImportDropped(files);
    Settle();
    const auto imported = Names();
    ASSERT_EQ(imported.size(), 4u);
    ClickRow(1);
    Key(WXK_DELETE);
    EXPECT_EQ(Names(), (std::vector<std::string>{imported[0], imported[2], imported[3]}));
    wxListCtrl* list = View().List();
    for (int i = 0; i < 3; ++i) EXPECT_EQ(list->GetItemText(i, 0), wxString::Format("%d", i + 1));

    bravmon::CurrentPrompts().replaceFile = [&](wxWindow*) { return std::optional<fs::path>(files[1]); };
    wxRect r;
    ASSERT_TRUE(list->GetItemRect(2, r));
    wxUIActionSimulator sim;
    sim.MouseMove(list->ClientToScreen(wxPoint(r.x + 30, r.y + r.height / 2)));
    Settle();
    sim.MouseDblClick();
    Settle();
    EXPECT_EQ(Names(), (std::vector<std::string>{imported[0], imported[2], imported[1]}));
    EXPECT_EQ(View().Doc()->List().At(2).index, 3);
    EXPECT_TRUE(View().Doc()->IsModified());

    // A double click below the entries imports one file.
    sim.MouseMove(list->ClientToScreen(wxPoint(r.x + 30, r.GetBottom() + 3 * r.height)));
    Settle();
    sim.MouseDblClick();
    Settle();
    EXPECT_EQ(Names(), (std::vector<std::string>{imported[0], imported[2], imported[1], imported[1]}));
    View().Doc()->List().Delete(3);
    View().Doc()->ListChanged();

    // A file that is no style file is refused with a message and adds nothing.
    const fs::path junk = dir_ / "junk.mid";
    std::ofstream(junk) << "not a MIDI file at all";
    frame_->ImportDropped({junk});
    Settle();
    EXPECT_EQ(Names().size(), 3u);
    ASSERT_EQ(messages_.size(), 1u);
    EXPECT_NE(messages_[0].find("junk.mid"), std::string::npos);
}

// Deleting the entry that plays stops the preview first and silences it; a
// device that does not open is reported and nothing plays.
TEST_F(BravmonWindow, DeletingWhatPlaysStopsItAndADeviceThatFailsIsReported) {
    frame_->ImportDropped(OurStyleFiles());
    Settle();
    ASSERT_EQ(Names().size(), 4u);
    ClickRow(2);
    Key(WXK_SPACE);
    ASSERT_TRUE(frame_->IsPlaying());
    ASSERT_TRUE(WaitFor([&] {
        const auto events = capture_->Events();
        return std::any_of(events.begin(), events.end(), [](const auto& e) { return IsNoteOn(e.bytes); });
    }));
    Key(WXK_DELETE);
    EXPECT_FALSE(frame_->IsPlaying());
    EXPECT_EQ(Names().size(), 3u);
    const auto sent = capture_->Take();
    const auto resets = std::count_if(sent.begin(), sent.end(), [](const auto& e) {
        return e.bytes.size() == 3 && (e.bytes[0] & 0xF0) == 0xB0 && e.bytes[1] == 120;
    });
    EXPECT_EQ(resets, 16);

    // Another device that cannot be opened.
    frame_->Device().SetDevice(0);
    capture_->SetFailOpen(true);
    ClickRow(0);
    Key(WXK_SPACE);
    EXPECT_FALSE(frame_->IsPlaying());
    EXPECT_EQ(messages_, (std::vector<std::string>{"Error to open MidiOut Driver"}));
}

TEST_F(BravmonWindow, DeviceDialogListsTheOutputsAndAboutLinksToTheHelp) {
    system_.AddOutput("second capture");
    // The About box: its link opens the help page and closes the box.
    wxTheApp->CallAfter([this] {
        for (wxWindow* w : wxTopLevelWindows)
            if (auto* dlg = dynamic_cast<qk::QkDialog*>(w); dlg && dlg->IsModal()) {
                SaveScreenshot(*dlg, "bravmon_about", dlg->Control(1001));
                wxGenericHyperlinkCtrl* link = FindLink(dlg);
                ASSERT_NE(link, nullptr);
                EXPECT_EQ(link->GetHoverColour().GetRGB(), wxColour(0, 64, 255).GetRGB());
                wxHyperlinkEvent e(link, link->GetId(), link->GetURL());
                link->GetEventHandler()->ProcessEvent(e);
            }
    });
    frame_->ShowAbout();
    ASSERT_EQ(urls_.size(), 1u);
    EXPECT_TRUE(wxString::FromUTF8(urls_[0]).EndsWith("Help/Bravmon.html")) << urls_[0];
    EXPECT_TRUE(fs::exists(fs::path(QK_APP_DIR) / "Help" / "Bravmon.html"));

    // The device dialog: choosing the second output and OK opens it.
    wxTheApp->CallAfter([this] {
        for (wxWindow* w : wxTopLevelWindows)
            if (auto* dlg = dynamic_cast<qk::QkDialog*>(w); dlg && dlg->IsModal()) {
                auto* choice = dlg->Get<wxChoice>(1001);
                EXPECT_EQ(choice->GetCount(), 2u);
                EXPECT_EQ(choice->GetSelection(), 0);
                choice->SetSelection(1);
                SaveScreenshot(*dlg, "bravmon_device", choice);
                dlg->EndModal(wxID_OK);
            }
    });
    frame_->ShowDeviceDialog();
    EXPECT_EQ(frame_->Device().Device(), 1);
    EXPECT_TRUE(system_.Output(1).IsOpen());
    EXPECT_FALSE(system_.Output(0).IsOpen());
}

// The program itself: started with a project of our style files, its window
// comes up showing them, and File, Exit ends it cleanly.
class BravmonProgram : public qk::testsupport::DialogDisplayTest {};

TEST_F(BravmonProgram, StartsWithAProjectAndExitsFromItsMenu) {
    const fs::path dir = fs::path(QK_TEST_OUTPUT) / "bravmon-program";
    fs::remove_all(dir);
    fs::create_directories(dir / "config");
    std::vector<StyleProjectEntry> entries;
    for (const auto& f : OurStyleFiles()) entries.push_back({f.string(), ""});
    const fs::path project = dir / "ours.sty";
    qk::Message message;
    ASSERT_TRUE(WriteFileReplacing(project, EncodeStyleProject(entries), message)) << message;

    std::vector<std::string> env{"XDG_CONFIG_HOME=" + (dir / "config").string()};
    for (char** e = environ; *e; ++e)
        if (std::string(*e).rfind("XDG_CONFIG_HOME=", 0) != 0) env.emplace_back(*e);
    std::vector<char*> envp;
    for (auto& e : env) envp.push_back(e.data());
    envp.push_back(nullptr);
    std::string program = QK_BRAVMON_PROGRAM, arg = project.string();
    char* argv[] = {program.data(), arg.data(), nullptr};
    pid_t pid = 0;
    ASSERT_EQ(::posix_spawn(&pid, argv[0], nullptr, nullptr, argv, envp.data()), 0);
    // However the test ends, the program does not outlive it.
    struct Reaper {
        pid_t pid;
        bool reaped = false;
        ~Reaper() {
            if (!reaped) {
                ::kill(pid, SIGKILL);
                ::waitpid(pid, nullptr, 0);
            }
        }
    } reaper{pid};

    // Its window, looked for while the program lives: a program that ended is
    // not waited for.
    std::string id;
    for (int i = 0; i < 150 && id.empty() && !reaper.reaped; ++i) {
        const auto window = qktest::RunProgram({"/usr/bin/xdotool", "search", "--onlyvisible", "--pid",
                                                std::to_string(pid), "--name", "^Bravmon$"});
        id = window.out.substr(0, window.out.find('\n'));
        int status = 0;
        reaper.reaped = ::waitpid(pid, &status, WNOHANG) == pid;
        if (id.empty() && !reaper.reaped) std::this_thread::sleep_for(std::chrono::milliseconds(200));
    }
    ASSERT_FALSE(reaper.reaped) << "the program ended before it showed its window";
    ASSERT_FALSE(id.empty()) << "no window of the program";
    {
        // What the X server shows where the window is.
        const auto geometry = qktest::RunProgram({"/usr/bin/xdotool", "getwindowgeometry", "--shell", id});
        std::map<std::string, int> g;
        std::istringstream lines(geometry.out);
        for (std::string line; std::getline(lines, line);)
            if (const size_t eq = line.find('='); eq != std::string::npos)
                g[line.substr(0, eq)] = std::atoi(line.c_str() + eq + 1);
        ASSERT_GT(g["WIDTH"], 0) << geometry.out;
        const wxRect onScreen =
            wxRect(g["X"], g["Y"], g["WIDTH"], g["HEIGHT"]).Intersect(wxRect(wxPoint(0, 0), wxGetDisplaySize()));
        ASSERT_FALSE(onScreen.IsEmpty()) << geometry.out;
        const auto listInk = [](const wxImage& image) {
            return qk::testsupport::InkPixels(image, wxRect(0, image.GetHeight() / 4, image.GetWidth() / 2,
                                                            image.GetHeight() / 4));
        };
        // Once the program has opened the project and drawn its list: the
        // list's ink shows and stands still (two shots 150 ms apart the
        // same), at most 20 s.
        wxImage image;
        for (const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(20);
             std::chrono::steady_clock::now() < until;) {
            const wxImage last = image;
            image = qk::testsupport::ScreenshotRect(onScreen);
            if (image.IsOk() && listInk(image) > 200 && last.IsOk() && last.GetSize() == image.GetSize() &&
                std::equal(image.GetData(), image.GetData() + image.GetWidth() * image.GetHeight() * 3,
                           last.GetData()))
                break;
            std::this_thread::sleep_for(std::chrono::milliseconds(150));
        }
        ASSERT_TRUE(image.IsOk());
        const fs::path shot = fs::path(QK_TEST_OUTPUT) / "bravmon_program.png";
        image.SaveFile(wxString::FromUTF8(shot.string()), wxBITMAP_TYPE_PNG);
        EXPECT_GT(listInk(image), 200) << "the list of the project is not drawn in " << shot;
        // File, then Exit once the menu shows: a window of the program's more.
        const auto windows = [&] {
            return qktest::RunProgram({"/usr/bin/xdotool", "search", "--onlyvisible", "--pid", std::to_string(pid)})
                .out;
        };
        const std::string before = windows();
        qktest::RunProgram({"/usr/bin/xdotool", "windowfocus", "--sync", id});
        qktest::RunProgram({"/usr/bin/xdotool", "key", "--window", id, "alt+f"});
        bool menu = false;
        for (const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(10);
             !menu && std::chrono::steady_clock::now() < until;) {
            menu = windows() != before;
            if (!menu) std::this_thread::sleep_for(std::chrono::milliseconds(100));
        }
        EXPECT_TRUE(menu) << "the File menu did not open";
        qktest::RunProgram({"/usr/bin/xdotool", "key", "x"});
    }
    int status = -1;
    for (int i = 0; i < 300 && !reaper.reaped; ++i) {
        reaper.reaped = ::waitpid(pid, &status, WNOHANG) == pid;
        if (!reaper.reaped) std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    ASSERT_TRUE(reaper.reaped) << "the program did not end from File, Exit";
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
    // The device number and the recent project are kept for the next start.
    const fs::path ini = dir / "config" / "quintalark" / (std::string(bravmon::kSettingsKey) + ".ini");
    ASSERT_TRUE(fs::exists(ini));
    std::ifstream in(ini);
    const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    EXPECT_NE(text.find("MidiOutDriver0=-1"), std::string::npos) << text;
    EXPECT_NE(text.find("File1=" + project.string()), std::string::npos) << text;
}
