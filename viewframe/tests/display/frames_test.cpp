// The view-module framework on a display: fixture modules loaded through
// dlopen, frames opened on a document, bars made and destroyed in every
// teardown order (run under AddressSanitizer), the ruler's click, the split
// button's menu, the palette's columns.
#include <dlfcn.h>

#include <filesystem>
#include <memory>

#include <gtest/gtest.h>
#include <wx/aui/auibar.h>
#include <wx/menu.h>
#include <wx/uiaction.h>

#include "model/midifile.h"
#include "notation-engine/measurewindow.h"
#include "platform/ui/resources.h"
#include "platform/ui/testsupport/wxdisplaytest.h"
#include "viewframe/core/moduleloader.h"
#include "viewframe/wx/qkchildwnd.h"
#include "viewframe/wx/qkdoc.h"
#include "viewframe/wx/qkframe.h"
#include "viewframe/wx/qkhost.h"
#include "viewframe/wx/rulerbar.h"
#include "viewframe/wx/smallcontrols.h"

namespace fs = std::filesystem;
using namespace qk::testsupport;

namespace {

const fs::path kFixtures = fs::path(QK_APP_DIR).parent_path() / "test-fixtures";

struct Module {
    void* handle = nullptr;
    CQkFrame* point = nullptr;
    template <class F>
    F Fn(const char* name) const {
        return reinterpret_cast<F>(dlsym(handle, name));
    }
};

// The wx application and document manager of the suite.
struct WxState {
    bool started_ = false;
    wxDocManager* manager_ = nullptr;
};
WxState gState;
WxState* gEnv = &gState;

Module LoadFixture(const char* name) {
    Module m;
    const fs::path file = kFixtures / "System" / (std::string(name) + ".dle");
    EXPECT_EQ(qk::CheckModuleFile(file, kFixtures), qk::ModuleRefusal::Accepted) << file;
    qk::DlopenModuleLoader loader;
    std::string error;
    m.handle = loader.Load(file, error);
    EXPECT_NE(m.handle, nullptr) << error;
    if (!m.handle)
        return m;
    auto get = m.Fn<QkFramePointFn>(kQkFramePointSymbol);
    if (get)
        m.point = get();
    return m;
}

class Frames : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        gState.started_ = StartWxApp("viewframe_display_tests");
        if (gState.started_)
            gState.manager_ = new wxDocManager;
    }
    static void TearDownTestSuite() {
        delete gState.manager_;
        gState.manager_ = nullptr;
        StopWxApp(gState.started_);
        gState.started_ = false;
    }
    void SetUp() override {
        if (!gEnv->started_)
            GTEST_SKIP() << "no display";
        host_ = new CQkHostFrame(gEnv->manager_, nullptr, wxID_ANY, "frames", wxDefaultPosition, wxSize(900, 600));
        host_->Show();
        SettleEvents(5);
    }
    void TearDown() override {
        if (host_) {
            gEnv->manager_->CloseDocuments(true);
            host_->Destroy();
            SettleEvents(5);
        }
    }
    CQkHostFrame* host_ = nullptr;
};

TEST_F(Frames, ModulesShareTheFrameworkAndRegisterTheirOwnClasses) {
    Module notes = LoadFixture("FixtureNotes");
    Module style = LoadFixture("FixtureStyle");
    ASSERT_NE(notes.point, nullptr);
    ASSERT_NE(style.point, nullptr);
    EXPECT_EQ(notes.point->GetFrameFlag(), 3);
    EXPECT_EQ(style.point->GetFrameFlag(), 1);
    // One copy of the framework: the module's class record is ours, and the
    // class table finds exactly that one.
    EXPECT_EQ(notes.Fn<const void* (*)()>("QkFixtureFrameClassInfo")(), wxCLASSINFO(CQkFrame));
    EXPECT_EQ(notes.Fn<const void* (*)()>("QkFixtureFindFrameClass")(), wxCLASSINFO(CQkFrame));
    EXPECT_NE(dynamic_cast<CQkFrame*>(static_cast<wxObject*>(notes.point)), nullptr);
    EXPECT_NE(wxClassInfo::FindClass("FixtureView_FixtureNotes"), nullptr);
    EXPECT_NE(wxClassInfo::FindClass("FixtureView_FixtureStyle"), nullptr);
    EXPECT_TRUE(wxClassInfo::FindClass("FixtureView_FixtureNotes")->IsKindOf(wxCLASSINFO(CQkMidiView)));
}

TEST_F(Frames, ModuleWithoutEntryPointOrPointIsRecognised) {
    qk::DlopenModuleLoader loader;
    std::string error;
    void* h = loader.Load(kFixtures / "System" / "FixtureNoExport.dle", error);
    ASSERT_NE(h, nullptr) << error;
    EXPECT_EQ(loader.Symbol(h, kQkFramePointSymbol), nullptr);
    loader.Free(h);
    Module null = LoadFixture("FixtureNullPoint");
    EXPECT_EQ(null.point, nullptr);
    EXPECT_EQ(loader.Load("System/FixtureNotes.dle", error), nullptr);  // never a relative path
}

TEST_F(Frames, BadIndexIsANoOp) {
    Module notes = LoadFixture("FixtureNotes");
    ASSERT_NE(notes.point, nullptr);
    EXPECT_EQ(notes.point->GetFrameCount(), 2);
    EXPECT_EQ(notes.point->GetFrameObject(2), nullptr);
    EXPECT_EQ(notes.point->OpenView(nullptr, true, 5), nullptr);
    EXPECT_FALSE(notes.point->CreateToolBar(0, 7));
    EXPECT_FALSE(notes.point->GetItemIcon(true, 9).IsOk());
    EXPECT_TRUE(notes.point->GetItemText(-1).empty());
    notes.point->DestroyBars(3);
    notes.point->ShowBars(true, false, 3);
    CQkFrame plain;
    EXPECT_EQ(plain.GetFrameCount(), 1);
    EXPECT_EQ(plain.GetFrameFlag(), 0);
}

TEST_F(Frames, SameDocumentOpenedTwiceActivatesItsFrame) {
    Module notes = LoadFixture("FixtureNotes");
    ASSERT_NE(notes.point, nullptr);
    wxDocTemplate* t = notes.point->AddDocTemplate(wxCLASSINFO(CQkDocument));
    ASSERT_NE(t, nullptr);
    auto* doc = new CQkDocument;
    doc->SetDocumentTemplate(t);
    gEnv->manager_->AddDocument(doc);
    ASSERT_TRUE(doc->OnNewDocument());
    CQkChildWnd* a = notes.point->OpenView(doc, true, 0);
    ASSERT_NE(a, nullptr);
    CQkChildWnd* b = notes.point->OpenView(doc, true, 1);
    ASSERT_NE(b, nullptr);
    EXPECT_NE(a, b);
    EXPECT_EQ(host_->Notebook()->GetPageCount(), 2u);
    EXPECT_EQ(host_->GetActiveChild(), b);
    EXPECT_EQ(notes.point->OpenView(doc, true, 0), a);
    SettleEvents(5);
    EXPECT_EQ(host_->Notebook()->GetPageCount(), 2u);
    EXPECT_EQ(host_->GetActiveChild(), a);
    EXPECT_EQ(gEnv->manager_->GetCurrentView(), a->GetView());
    const wxImage shot = Screenshot(*host_);
    shot.SaveFile(QK_TEST_OUTPUT "/frames_two_views.png", wxBITMAP_TYPE_PNG);
    // Closing a frame takes its page away.
    b->Close();
    SettleEvents(5);
    EXPECT_EQ(host_->Notebook()->GetPageCount(), 1u);
}

// Makes bars for both frame objects of the fixture's point.
void MakeBars(CQkFrame* point) {
    ASSERT_TRUE(point->CreateToolBar(0, 0));
    ASSERT_TRUE(point->CreateToolBar(0, 1));
    point->ShowBars(true, false, 0);
    point->GetFrameObject(1)->CreateAddressBar();
    EXPECT_FALSE(point->GetFrameObject(0)->LiveBars().empty());
    EXPECT_FALSE(point->GetFrameObject(1)->LiveBars().empty());
}

TEST_F(Frames, BarsGoOnceWhenThePointGoesFirst) {
    Module notes = LoadFixture("FixtureNotes");
    ASSERT_NE(notes.point, nullptr);
    MakeBars(notes.point);
    SettleEvents(3);
    notes.point->DestroyBars(0);
    notes.point->DestroyBars(0);  // twice is harmless
    EXPECT_TRUE(notes.point->GetFrameObject(0)->LiveBars().empty());
    SettleEvents(3);
    notes.Fn<void (*)()>("QkFixtureDeletePoint")();  // frame objects end with their bars
    SettleEvents(3);
    notes.Fn<void (*)()>("QkFixtureMakePoint")();
}

TEST_F(Frames, BarsGoOnceWhenTheMainFrameGoesFirst) {
    Module notes = LoadFixture("FixtureNotes");
    ASSERT_NE(notes.point, nullptr);
    MakeBars(notes.point);
    SettleEvents(3);
    host_->Destroy();
    host_ = nullptr;
    SettleEvents(5);
    EXPECT_TRUE(notes.point->GetFrameObject(0)->LiveBars().empty());
    EXPECT_TRUE(notes.point->GetFrameObject(1)->LiveBars().empty());
    notes.point->DestroyAllBars();
    notes.Fn<void (*)()>("QkFixtureDeletePoint")();
    notes.Fn<void (*)()>("QkFixtureMakePoint")();
}

TEST_F(Frames, MelodyTrackButtonAndItsMenu) {
    Module notes = LoadFixture("FixtureNotes");
    ASSERT_NE(notes.point, nullptr);
    ASSERT_TRUE(notes.point->CreateToolBar(0, 0));
    auto* midi = dynamic_cast<CMidiFrameObject*>(notes.point->GetFrameObject(0));
    ASSERT_NE(midi, nullptr);
    CTrackSplitButton* button = midi->GetTrackButton();
    ASSERT_NE(button, nullptr);
    EXPECT_EQ(button->GetText(), "Track1");
    notes.point->SetMelodyTrack(3, 0);
    EXPECT_EQ(button->GetText(), "Track1");
    notes.point->SetMelodyTrack(0, 0);
    EXPECT_EQ(button->GetText(), "Both Melody");
    notes.point->SetMelodyTrack(2, 0);
    EXPECT_EQ(button->GetText(), "Melody2");
    for (int round = 0; round < 3; ++round) {
        std::unique_ptr<wxMenu> menu(button->BuildPopup());
        ASSERT_EQ(menu->GetMenuItemCount(), 5u);
        EXPECT_EQ(menu->FindItemByPosition(0)->GetItemLabelText(), "Melody1");
        EXPECT_TRUE(menu->FindItemByPosition(2)->IsSeparator());
        EXPECT_EQ(menu->FindItemByPosition(4)->GetItemLabelText(), "Melody(two)");
    }
    notes.point->DestroyBars(0);
}

TEST_F(Frames, MelodyMenuKeepsItsItemsOverRepeatedOpenings) {
    Module notes = LoadFixture("FixtureNotes");
    ASSERT_NE(notes.point, nullptr);
    ASSERT_TRUE(notes.point->CreateToolBar(0, 0));
    notes.point->ShowBars(true, false, 0);
    auto* midi = dynamic_cast<CMidiFrameObject*>(notes.point->GetFrameObject(0));
    ASSERT_NE(midi, nullptr);
    CTrackSplitButton* button = midi->GetTrackButton();
    ASSERT_NE(button, nullptr);
    SettleEvents(5);
    std::vector<int> counts;
    button->Bind(wxEVT_MENU_OPEN, [&](wxMenuEvent& e) {
        if (e.GetMenu())
            counts.push_back(static_cast<int>(e.GetMenu()->GetMenuItemCount()));
        // Close the menu again as a user would.
        button->CallAfter([] {
            wxUIActionSimulator sim;
            sim.Char(WXK_ESCAPE);
        });
        e.Skip();
    });
    for (int round = 0; round < 3; ++round) {
        // A click on the arrow part opens the melody menu.
        const wxSize size = button->GetClientSize();
        wxUIActionSimulator sim;
        sim.MouseMove(button->ClientToScreen(wxPoint(size.x - CTrackSplitButton::kArrowWidth / 2, size.y / 2)));
        SettleEvents(3);
        sim.MouseClick();
        // Until the menu has opened and closed again.
        for (int wait = 0; wait < 100 && static_cast<int>(counts.size()) <= round; ++wait)
            SettleEvents(1);
        SettleEvents(30);
    }
    EXPECT_EQ(counts, (std::vector<int>{5, 5, 5}));
    notes.point->DestroyBars(0);
}

TEST_F(Frames, RulerClickSeeksToTheClickedBeat) {
    CMidiFile song;
    auto* ruler = new CMidiRulerBar(host_, true);
    host_->Aui().AddPane(ruler, wxAuiPaneInfo().Name("ruler").Top().Row(3).MinSize(600, 24).CaptionVisible(false));
    host_->UpdateLayout();
    ruler->Attach(&song, nullptr);
    SettleEvents(5);
    ruler->DrawRuler();
    CMeasureWindow* mw = ruler->GetMeasureWindow();
    ASSERT_NE(mw, nullptr);
    ASSERT_GT(mw->GetVisibleCount(), 2);
    EXPECT_FALSE(ruler->BeatXs().empty());
    EXPECT_EQ(ruler->PartValue(0, 8), 127);
    PlayCurrentInfo seen{};
    int seeks = 0;
    ruler->onSeek = [&](const PlayCurrentInfo& info) {
        seen = info;
        ++seeks;
    };
    const int x = mw->MeasureBeatToX(2, 1, 0) + 1;
    wxUIActionSimulator sim;
    sim.MouseMove(ruler->ClientToScreen(wxPoint(x, 6)));
    SettleEvents(3);
    sim.MouseClick();
    SettleEvents(10);
    ASSERT_EQ(seeks, 1);
    EXPECT_EQ(seen.measure, 2);
    EXPECT_EQ(seen.beat, 1);
    EXPECT_EQ(ruler->GetPlayMark(), x);
    // A play position outside the visible measures scrolls; inside it moves the mark.
    EXPECT_TRUE(ruler->UpdatePlayPosition(40, 0, 0));
    EXPECT_EQ(mw->GetFirstVisibleMeasure(), 40);
    EXPECT_FALSE(ruler->UpdatePlayPosition(41, 0, 0));
    EXPECT_EQ(ruler->GetPlayMark(), mw->MeasureBeatToX(41, 0, 0) - 2);
    SettleEvents(5);
    const wxImage shot = Screenshot(*ruler);
    shot.SaveFile(QK_TEST_OUTPUT "/ruler.png", wxBITMAP_TYPE_PNG);
    // The red play mark is on the screen (painted over the back buffer).
    const int markX = ruler->GetPlayMark();
    ASSERT_GT(shot.GetWidth(), markX);
    EXPECT_EQ(shot.GetRed(markX - 1, 10), 255);
    EXPECT_EQ(shot.GetGreen(markX - 1, 10), 0);
    host_->Aui().DetachPane(ruler);
    ruler->Destroy();
}

TEST_F(Frames, PaletteWrapsIntoColumns) {
    std::vector<QkToolButton> buttons;
    for (int i = 0; i < 5; ++i)
        buttons.push_back({33400 + i, 0, 0});
    auto* palette = new CPaletteBar(host_, buttons, "Common");
    EXPECT_EQ(palette->ButtonCount(), 5);
    palette->SetColumns(3);
    EXPECT_EQ(palette->Wraps(), (std::vector<bool>{false, false, true, false, false}));
    palette->OnDockChanged(qk::frame::Dock::Left);
    EXPECT_EQ(palette->GetColumns(), 1);
    palette->OnDockChanged(qk::frame::Dock::Top);
    EXPECT_EQ(palette->GetColumns(), 5);
    palette->OnDockChanged(qk::frame::Dock::Floating);
    EXPECT_EQ(palette->GetColumns(), 3);
    palette->Destroy();
}

}  // namespace
