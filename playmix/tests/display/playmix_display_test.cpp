// The play/mix panel on a display (Xvfb under the test command) with the real
// playback engine on test devices: the panel follows a song that plays through
// the capture device, its buttons reach the owner and the engine, and a
// screenshot of it during playback is kept in each language.
#include <gtest/gtest.h>

#include <wx/bmpbuttn.h>
#include <wx/frame.h>
#include <wx/toolbar.h>

#include <cstdio>
#include <filesystem>
#include <set>
#include <string>

#include "engine/tests/testengine.h"
#include "engine/vantorel.h"
#include "model/midifile.h"
#include "platform/codepage.h"
#include "platform/midi/midicapture.h"
#include "platform/ui/commandids.h"
#include "platform/ui/resources.h"
#include "platform/ui/testsupport/wxdisplaytest.h"
#include "playmix/core/playmixmodel.h"
#include "playmix/harnoval.h"
#include "playmix/tests/fakemixengine.h"

namespace fs = std::filesystem;
namespace pm = qk::playmix;
using qk::UiLanguage;

namespace {

// Filled by the global environment before any test runs; Out() and the record test's keyboard
// reach the test devices through it.
qk::midi::TestMidiSystem* gSystem = nullptr;

class EngineEnvironment : public ::testing::Environment {
public:
    void SetUp() override { gSystem = enginetest::InstallTestEngine(1); }
};
// Registering during static initialisation puts the environment in place before the tests run.
// gtest owns the object, and the pointer is kept only so that the call happens.
const auto* const kEnvironment = ::testing::AddGlobalTestEnvironment(new EngineEnvironment);

// The owner the panel's buttons post to, acting as the main program does:
// mute buttons reach the panel through CHarnoval, Play and Record through
// PlayButton.
class OwnerFrame : public wxFrame {
public:
    OwnerFrame() : wxFrame(nullptr, wxID_ANY, "owner", wxPoint(0, 0), wxSize(200, 100)) {
        // The panel's toolbar and mute buttons reach their owner as menu events, so this handler
        // stands in for the main program's command routing.
        Bind(wxEVT_MENU, [this](wxCommandEvent& e) {
            // Ids outside the program's command table come back empty and are dropped without
            // being recorded.
            const auto id = qk::CommandFromWx(e.GetId());
            if (!id) return;
            commands.push_back(*id);
            // Melody buttons and the eight part buttons go through CHarnoval, while Play and
            // Record go straight to PlayButton. Every id is recorded first, so tests also see
            // commands the panel ignores.
            if (*id == 337 || *id == 338) CHarnoval::MuteMelody(panel, *id);
            else if (*id >= 339 && *id <= 346) CHarnoval::MuteChord(panel, *id);
            else if (*id == pm::kCmdPlay || *id == pm::kCmdRecord) panel->PlayButton(*id);
        });
    }
    CPlayMix* panel = nullptr;
    std::vector<int> commands;
};

// Four 4/4 measures at 120 ticks per quarter: quarter notes on track 1
// (melody 1, channel 0), velocity 100.
std::unique_ptr<CMidiFile> Song() {
    // Sixteen notes 120 ticks apart fill exactly the four measures: a 4/4 measure is 480 ticks,
    // and the last note starts at tick 1800.
    auto song = std::make_unique<CMidiFile>();
    song->GetMeasures()->SetMeasureCount(4);
    for (int i = 0; i < 16; ++i) {
        // Keys cycle through 60 to 67, so key 72, used by the record test, never occurs in the
        // song itself.
        auto note = CNoteData::FromMidiKey(60 + i % 8, 100, 100);
        note->SetTick(static_cast<uint32_t>(i * 120));
        // InsertNewNote may hand back null; only a note that was inserted gets its velocity set.
        if (CNoteData* n = song->GetNoteList(1)->InsertNewNote(std::move(note))) n->velocity = 100;
    }
    return song;
}

// Counts pixels of a colour (within a small tolerance) inside a window's part
// of a screenshot of the panel.
int PixelsOf(const wxImage& shot, const wxRect& r, int red, int green, int blue) {
    int n = 0;
    // Both loops clamp the rectangle to the image, and GetBottom and GetRight are inclusive, hence
    // the +1. The tolerance is the summed channel difference: a pixel of 60,200,5 counts as
    // 64,198,0, since 4+2+5 is 11.
    for (int y = std::max(0, r.y); y < std::min(shot.GetHeight(), r.GetBottom() + 1); ++y)
        for (int x = std::max(0, r.x); x < std::min(shot.GetWidth(), r.GetRight() + 1); ++x)
            if (std::abs(shot.GetRed(x, y) - red) + std::abs(shot.GetGreen(x, y) - green) +
                    std::abs(shot.GetBlue(x, y) - blue) < 40)
                ++n;
    return n;
}

class PlayMixDisplay : public qk::testsupport::WxDisplayTest {
protected:
    void SetUp() override {
        WxDisplayTest::SetUp();
        // With no display the rest of SetUp is skipped, and TearDown sees Started false.
        if (IsSkipped()) return;
        // The current resource root is kept so that TearDown can put it back after pointing at the
        // source tree's UI resources.
        savedRoot_ = qk::ResourceRoot();
        qk::SetResourceRoot(fs::path(QK_SOURCE_DIR) / "resources/ui");
        ASSERT_TRUE(qk::GetResourceModule("Harnoval").Problems().empty());
        ASSERT_EQ(ZnLoadStyleData(nullptr), 1);
        owner_ = new OwnerFrame;
        owner_->Show();
        panel_ = CHarnoval::CreatePlayMix(owner_);
        ASSERT_NE(panel_, nullptr);
        // Storing the panel in the owner lets the owner's event handler forward commands to it.
        owner_->panel = panel_;
        Settle();
    }
    void TearDown() override {
        if (!Started()) return;
        // The panel is released through the library before its owner is destroyed. Events are then
        // settled so that deferred destruction completes before the resource root is restored.
        CHarnoval::ReleasePlayMix(panel_);
        if (owner_) owner_->Destroy();
        Settle();
        qk::SetResourceRoot(savedRoot_);
    }
    static void Settle(int rounds = 10) { qk::testsupport::SettleEvents(rounds); }
    static qk::midi::CaptureDevice& Out() { return gSystem->Output(0); }

    wxImage Shoot(const std::string& name) {
        const wxImage shot = qk::testsupport::ShootWindow(*panel_, "harnoval_" + name + ".png");
        EXPECT_TRUE(shot.IsOk());
        return shot;
    }
    // Gives an item's rectangle relative to the panel's top-left corner, matching the coordinates
    // of a panel screenshot. A missing item fails the check and yields an empty rectangle, so
    // pixel counts come out 0.
    wxRect Where(int item) const {
        wxWindow* w = panel_->Item(item);
        EXPECT_NE(w, nullptr);
        if (!w) return {};
        wxRect r = w->GetScreenRect();
        r.Offset(-panel_->GetScreenPosition());
        return r;
    }

    fs::path savedRoot_;
    OwnerFrame* owner_ = nullptr;
    CPlayMix* panel_ = nullptr;
};

}  // namespace

TEST(HarnovalExports, OnlyThePanelClassesLeaveTheLibrary) {
    // nm -D lists dynamic symbols, -C demangles them and --defined-only keeps those the library
    // itself defines.
    const std::string command = std::string("nm -DC --defined-only '") + QK_HARNOVAL_LIBRARY + "'";
    std::FILE* nm = ::popen(command.c_str(), "r");
    ASSERT_NE(nm, nullptr);
    std::set<std::string> classes;
    char line[2048];
    int symbols = 0;
    while (std::fgets(line, sizeof line, nm)) {
        std::string s(line);
        // An nm line reads address, type letter, then name. The name starts after the second
        // space, and std::min keeps the offset within the line.
        const auto name = s.substr(std::min(s.size(), s.find(' ', s.find(' ') + 1) + 1));
        ++symbols;
        bool ours = false;
        for (const char* c : {"CPlayMix", "CVolumeCtrl", "CHarnoval"})
            if (name.find(c) != std::string::npos) {
                ours = true;
                classes.insert(c);
            }
        EXPECT_TRUE(ours) << name;
    }
    ASSERT_EQ(::pclose(nm), 0) << command;
    EXPECT_EQ(classes, (std::set<std::string>{"CPlayMix", "CVolumeCtrl", "CHarnoval"}));
    // A floor on the count stops an empty or truncated listing from passing the per-symbol check.
    EXPECT_GT(symbols, 20);
}

TEST_F(PlayMixDisplay, CreatedHiddenAndShownOnRequest) {
    EXPECT_FALSE(CHarnoval::IsPlayMixVisible(panel_));
    EXPECT_FALSE(CHarnoval::IsPlayMixVisible(nullptr));
    CHarnoval::ReleasePlayMix(nullptr);
    // Hidden: a playback step reads nothing.
    panel_->OnPlay(reinterpret_cast<CPlayData*>(0x10));
    EXPECT_EQ(panel_->Model().PositionText(), "001:01:000");
    CHarnoval::OnMixShow(panel_, owner_);
    EXPECT_TRUE(CHarnoval::IsPlayMixVisible(panel_));
    CHarnoval::OnMixShow(panel_, owner_);
    EXPECT_FALSE(CHarnoval::IsPlayMixVisible(panel_));
    // Closing hides it; the program destroys it.
    CHarnoval::OnMixShow(panel_, owner_);
    Settle();
    // Close returns false because the close event is vetoed. The panel stays alive and only hides,
    // and TearDown still releases it.
    EXPECT_FALSE(panel_->Close()) << "not closed";
    Settle();
    EXPECT_FALSE(panel_->IsShown());
}

TEST_F(PlayMixDisplay, FollowsASongThatPlaysThroughTheCaptureDevice) {
    struct Case {
        UiLanguage language;
        const char* title;
    };
    for (const Case c : {Case{UiLanguage::English, "Play/Mix"}, Case{UiLanguage::SimplifiedChinese, "演奏/混音"},
                         Case{UiLanguage::TraditionalChinese, "演奏/混音"}}) {
        SCOPED_TRACE(std::string(qk::LanguageCode(c.language)));
        // The code page holds for this pass only. A new panel is made inside the pass so that its
        // title is loaded under that language's code page.
        qk::ScopedCodePage page(qk::LanguageId(c.language));
        CHarnoval::ReleasePlayMix(panel_);
        // Both the fixture and the owner must point at the new panel, or the owner's handler would
        // forward to a released one.
        panel_ = owner_->panel = CHarnoval::CreatePlayMix(owner_);
        ASSERT_NE(panel_, nullptr);
        EXPECT_EQ(panel_->GetTitle().utf8_string(), c.title);
        CHarnoval::OnMixShow(panel_, owner_);
        Settle();

        auto song = Song();
        CPlayData* play = ZnPlayCreateData(song.get());
        ASSERT_NE(play, nullptr);
        // Play is forwarded before the engine starts, as the main program does, and the Play tool
        // then shows the Stop image.
        panel_->PlayButton(pm::kCmdPlay);
        EXPECT_EQ(panel_->ToolImage(pm::kCmdPlay), pm::kCmdStop);
        ASSERT_EQ(ZnPlayDataPlay(play, 1, 1), 1);
        std::set<std::string> shown;
        // Two measures and a half, a step every 40 ticks as the follow timer would.
        for (int64_t tick = 0; tick <= 1260; tick += 40) {
            Out().AdvanceToTick(tick);
            panel_->OnPlay(play);
            shown.insert(panel_->Model().PositionText());
        }
        Settle();
        PlayCurrentInfo info{};
        ASSERT_EQ(ZnPlayGetCurrentInfo(play, &info), 1);
        // The expected text is built from the engine's own current position, so the panel is
        // compared with what the engine reports, not with the tick the loop last set.
        const std::string expected = pm::PlayMixModel::FormatPosition({info.measure, info.beat, info.tickInBeat});
        EXPECT_EQ(panel_->Model().PositionText(), expected);
        EXPECT_EQ(info.measure, 2) << "tick 1260 is in the third measure";
        EXPECT_GT(shown.size(), 20u) << "the display moved with the song";
        int secondMeasure = 0, thirdMeasure = 0;
        for (const std::string& s : shown) {
            secondMeasure += s.starts_with("002:");
            thirdMeasure += s.starts_with("003:");
        }
        EXPECT_GE(secondMeasure, 10) << "every beat of the second measure went by";
        EXPECT_GE(thirdMeasure, 3);
        // Meter 0 follows channel 0, where the velocity-100 notes play; meter 2 follows channel
        // 11, on which the song has nothing.
        EXPECT_GT(panel_->Model().Meters()[0].ShownLevel(), 60) << "melody 1 is sounding";
        EXPECT_EQ(panel_->Model().Meters()[2].ShownLevel(), 0) << "C1 is silent";

        const wxImage shot = Shoot(std::string("playing_") + std::string(qk::LanguageCode(c.language)));
        // The colours are the display's green text and the meter's green, yellow and unlit segment
        // colours checked in the model and meter tests. Item 327 is the M1 meter and 329 the C1
        // meter.
        EXPECT_GT(PixelsOf(shot, Where(pm::kPositionDisplay), 0, 255, 0), 40) << "green digits on the display";
        EXPECT_GT(PixelsOf(shot, Where(327), 64, 198, 0), 30) << "M1's green segments";
        EXPECT_GT(PixelsOf(shot, Where(327), 198, 198, 0), 10) << "M1's yellow segments";
        EXPECT_EQ(PixelsOf(shot, Where(329), 64, 198, 0), 0) << "C1 lights nothing";
        EXPECT_GT(PixelsOf(shot, Where(329), 0, 96, 0), 30) << "C1's dark segments";

        ASSERT_EQ(ZnPlayDataPlay(play, 0, 1), 1);
        // OnStop follows the engine stop, as in the main program; the Play tool gets its own image
        // back and the meters go to 0.
        panel_->OnStop();
        EXPECT_EQ(panel_->ToolImage(pm::kCmdPlay), pm::kCmdPlay);
        EXPECT_EQ(panel_->Model().Meters()[0].Level(), 0);
        ZnPlayReleaseData(play);
        Out().Clear();
    }
}

TEST_F(PlayMixDisplay, ButtonsReachTheOwnerAndTheEngine) {
    CHarnoval::OnMixShow(panel_, owner_);
    Settle();
    // Presses a real mute button and settles a few rounds, so the posted menu event reaches the
    // owner and comes back into the panel.
    auto click = [&](int id) {
        auto* button = dynamic_cast<wxBitmapButton*>(panel_->Item(id));
        ASSERT_NE(button, nullptr) << id;
        qk::testsupport::PressButton(button);
        Settle(3);
    };
    click(344);  // the bass button
    EXPECT_EQ(owner_->commands, std::vector<int>{344});
    EXPECT_TRUE(panel_->Model().PartMuted(11));
    // The engine's bass mute is probed with the value the panel should already have set, so the
    // check does not change the state it reads.
    EXPECT_EQ(ZnPlaySetChordMute(11, 1), 1) << "the engine's bass part was muted";
    click(344);
    EXPECT_FALSE(panel_->Model().PartMuted(11));
    EXPECT_EQ(ZnPlaySetChordMute(11, 0), 0);

    // Melody 2 goes from play to muted to record in two presses, and taking the record track puts
    // melody 1 from record back to play.
    click(338);
    click(338);
    EXPECT_EQ(panel_->Model().Melody(1), pm::MelodyState::Record);
    EXPECT_EQ(panel_->Model().Melody(0), pm::MelodyState::Play);
    click(345);  // drums 1 muted for the picture
    EXPECT_TRUE(panel_->Model().PartMuted(9));
    Shoot("melody2_record");
    click(345);
    click(338);  // back to play; no record track, nothing muted
    EXPECT_EQ(panel_->Model().Melody(1), pm::MelodyState::Play);

    // A toolbar button posts its command to the owner.
    auto* toolbar = dynamic_cast<wxToolBar*>(panel_->Item(pm::kToolbarItem));
    ASSERT_NE(toolbar, nullptr);
    EXPECT_EQ(toolbar->GetToolsCount(), 6u);
    // A tool event with the Record command's wx id, processed by the toolbar's own handler, takes
    // the same path as a click: to the owner, then into PlayButton.
    wxCommandEvent tool(wxEVT_TOOL, qk::CommandToWx(pm::kCmdRecord));
    tool.SetEventObject(toolbar);
    toolbar->GetEventHandler()->ProcessEvent(tool);
    Settle(3);
    EXPECT_EQ(owner_->commands.back(), pm::kCmdRecord);
    EXPECT_TRUE(panel_->Model().Recording());
    EXPECT_EQ(panel_->ToolImage(pm::kCmdRecord), pm::kImageRecordArmed);
    panel_->OnStop();
    EXPECT_FALSE(panel_->Model().Recording());
}

TEST_F(PlayMixDisplay, ARecordPressDuringATakeChangesNothing) {
    CHarnoval::OnMixShow(panel_, owner_);
    auto song = Song();
    CPlayData* play = ZnPlayCreateData(song.get());
    ASSERT_NE(play, nullptr);
    // Enter: Record, then Play; melody 1 is the record track from the start.
    panel_->PlayButton(pm::kCmdRecord);
    panel_->PlayButton(pm::kCmdPlay);
    ASSERT_EQ(ZnPlayDataPlay(play, 1, 1), 1);
    auto& keyboard = gSystem->Input(0);
    // Short MIDI messages are packed as status, key and velocity from the low byte up. This is a
    // note-on for key 72 at velocity 90; its note-off follows during the take.
    ASSERT_TRUE(keyboard.Deliver(0x90 | 72 << 8 | 90 << 16, 300));
    panel_->PlayButton(pm::kCmdRecord);  // pressed again during the take
    EXPECT_TRUE(panel_->Model().Recording());
    EXPECT_EQ(panel_->ToolImage(pm::kCmdRecord), pm::kImageRecordArmed);
    ASSERT_TRUE(keyboard.Deliver(0x80 | 72 << 8, 500));
    Out().AdvanceToTick(600);
    panel_->OnPlay(play);
    Shoot("take");
    ASSERT_EQ(ZnPlayDataPlay(play, 0, 1), 1);
    panel_->OnStop();
    EXPECT_FALSE(panel_->Model().Recording());
    int taken = 0;
    // Track 1 may hold several note lists chained by GetNextList, and all of them are searched.
    // Key 72 can come only from the take, since the song uses keys 60 to 67.
    for (const CNoteList* list = song->GetNoteList(1); list; list = list->GetNextList())
        list->ForEachVisibleNote([&](const CNoteData* n, const CNoteData*) { taken += song->NoteToMidiKey(*n) == 72; });
    EXPECT_EQ(taken, 1) << "the take went on and landed in melody 1";
    ZnPlayReleaseData(play);
    Out().Clear();
}

TEST_F(PlayMixDisplay, AMeterOnItsOwnDrawsItsLevel) {
    playmixtest::FakeMixEngine engine;
    auto* frame = new wxFrame(nullptr, wxID_ANY, "meter", wxPoint(40, 40), wxSize(80, 140));
    // A meter on channel 5 of a fake engine, sized 16 by 96 pixels so that the segment colours are
    // large enough to count.
    auto* meter = new CVolumeCtrl(frame, 400, 5, &engine);
    meter->SetSize(20, 10, 16, 96);
    // Velocity 100 lights ten of the twelve segments, the tenth red. The single step reads the
    // engine once and shows 100 before the level falls.
    meter->SetVolicity(100);
    meter->OnTimer(10);
    EXPECT_EQ(meter->Meter().ShownLevel(), 100);
    EXPECT_EQ(engine.levelReads, 1);
    const wxImage shot = qk::testsupport::ShootWindow(*frame, "harnoval_meter.png");
    wxRect where = meter->GetScreenRect();
    where.Offset(-frame->GetScreenPosition());
    EXPECT_GT(PixelsOf(shot, where, 255, 0, 0), 10) << "the red segment";
    EXPECT_GT(PixelsOf(shot, where, 0, 96, 0), 10) << "two dark segments on top";
    meter->ClearVolume();
    EXPECT_EQ(meter->Meter().Level(), 0);
    frame->Destroy();
    Settle();
}
