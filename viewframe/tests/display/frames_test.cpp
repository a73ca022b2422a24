// The view-module framework on a display: fixture modules loaded through
// dlopen, frames opened on a document, bars made and destroyed in every
// teardown order (run under AddressSanitizer), the ruler's click, the split
// button's menu, the palette's columns.
#include <dlfcn.h>

#include <filesystem>
#include <fstream>
#include <memory>

#include <gtest/gtest.h>
#include <wx/aui/auibar.h>
#include <wx/menu.h>
#include <wx/uiaction.h>

#include "model/midifile.h"
#include "model/notes.h"
#include "notation-engine/measurewindow.h"
#include "platform/ui/resources.h"
#include "platform/tests/testfiles.h"
#include "platform/ui/testsupport/wxdisplaytest.h"
#include "viewframe/core/docdata.h"
#include "viewframe/tests/docfakes.h"
#include "viewframe/core/moduleloader.h"
#include "viewframe/wx/busyindicator.h"
#include "viewframe/wx/qkchildwnd.h"
#include "viewframe/wx/qkdoc.h"
#include "viewframe/wx/qkframe.h"
#include "viewframe/wx/qkcursors.h"
#include "viewframe/wx/qkhost.h"
#include "viewframe/wx/rulerbar.h"
#include "viewframe/wx/smallcontrols.h"

namespace fs = std::filesystem;
using namespace qk::testsupport;

// A song document that keeps its error reports instead of showing them.
class FramesTestDocument : public CQkDocument {
public:
    static inline std::vector<int> reported;

protected:
    void ReportError(int stringId, const wxString&) override { reported.push_back(stringId); }
    wxDECLARE_DYNAMIC_CLASS(FramesTestDocument);
};
wxIMPLEMENT_DYNAMIC_CLASS(FramesTestDocument, CQkDocument);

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
        CQkDocument::SetEngine(&engine_);
        host_ = new CQkHostFrame(gEnv->manager_, nullptr, wxID_ANY, "frames", wxDefaultPosition, wxSize(900, 600));
        host_->Show();
        SettleEvents(5);
    }
    void TearDown() override {
        if (!gEnv->started_)
            return;
        for (wxDocument* d : gEnv->manager_->GetDocumentsVector())
            if (auto* qd = dynamic_cast<CQkDocument*>(d))
                qd->SetBusy(false);
        gEnv->manager_->CloseDocuments(true);
        if (host_) {
            host_->Destroy();
            SettleEvents(5);
        }
        CQkDocument::SetEngine(nullptr);
    }
    // A new song document of the template, as a frame point's OpenDocument makes one.
    CQkDocument* NewSong(wxDocTemplate* t) {
        auto* doc = new CQkDocument;
        doc->SetDocumentTemplate(t);
        gEnv->manager_->AddDocument(doc);
        EXPECT_TRUE(doc->OnNewDocument());
        return doc;
    }
    qk::test::FakeEngine engine_;
    CQkHostFrame* host_ = nullptr;
};

// A song file with a title and a run of notes on the first melody track.
void WriteSong(const fs::path& file, const std::string& title, int notes) {
    qk::test::FakeEngine engine;
    qk::CQkDocumentData data(&engine);
    data.NewDocument();
    data.GetDocInfo().title = title;
    for (int i = 0; i < notes; ++i) {
        auto note = CNoteData::FromMidiKey(60 + i, 100, 110);
        note->SetTick(i * 120);
        data.GetSong()->GetNoteList(1)->InsertByTick(std::move(note));
    }
    data.SaveFile(file.string());
}

qk::SongSnapshot SnapshotOf(const fs::path& file) {
    qk::test::FakeEngine engine;
    qk::CQkDocumentData data(&engine);
    data.LoadFile(file.string());
    return data.TakeSongSnapshot();
}

std::string Bytes(const fs::path& file) {
    std::ifstream in(file, std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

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

// A frame object's current document is the one last opened through it, and
// nothing once that document has gone: what reads it afterwards (finding the
// frame, showing the bars of the active view) meets no freed document.
TEST_F(Frames, AFrameObjectForgetsADocumentThatWent) {
    Module notes = LoadFixture("FixtureNotes");
    ASSERT_NE(notes.point, nullptr);
    ASSERT_NE(notes.point->AddDocTemplate(wxCLASSINFO(CQkDocument)), nullptr);
    CFrameObject* object = notes.point->GetFrameObject(0);
    ASSERT_TRUE(notes.point->CreateToolBar(0, 0));
    CQkDocument* first = NewSong(object->GetTemplate());
    ASSERT_NE(notes.point->OpenView(first, true, 0), nullptr);
    EXPECT_EQ(object->GetCurrentDocument(), first);
    ASSERT_TRUE(gEnv->manager_->CloseDocument(first, true));
    SettleEvents(5);
    EXPECT_EQ(object->GetCurrentDocument(), nullptr);
    EXPECT_EQ(object->FindFrame(nullptr), nullptr);
    notes.point->ShowBarsIfActive(true, false, 0);
    notes.point->PrepareToPlay(nullptr);
    // The second song becomes the current document.
    CQkDocument* second = NewSong(object->GetTemplate());
    CQkChildWnd* frame = notes.point->OpenView(second, true, 0);
    ASSERT_NE(frame, nullptr);
    EXPECT_EQ(object->GetCurrentDocument(), second);
    EXPECT_EQ(object->FindFrame(nullptr), frame);
    notes.point->DestroyBars(0);
}

// A module's document is made from its file (not left empty under the file's
// name), and a file that cannot be read changes nothing: a held document keeps
// its song and its file name, a following save writes that song to its own
// file and leaves the unreadable one as it was.
TEST_F(Frames, ModuleDocumentOpensItsFileAndAFailedReloadKeepsTheSong) {
    Module notes = LoadFixture("FixtureNotes");
    ASSERT_NE(notes.point, nullptr);
    ASSERT_NE(notes.point->AddDocTemplate(wxCLASSINFO(FramesTestDocument)), nullptr);
    CFrameObject* object = notes.point->GetFrameObject(0);
    qktest::TempDir dir("frames-open");
    const fs::path good = dir.Path() / "Good.qkn", other = dir.Path() / "Other.qkn", bad = dir.Path() / "Bad.qkn";
    WriteSong(good, "Good", 5);
    WriteSong(other, "Other", 2);
    std::ofstream(bad, std::ios::binary) << "not a song, only some text";
    const std::string badBytes = Bytes(bad);
    FramesTestDocument::reported.clear();

    // An unreadable file with no document held: none is made.
    EXPECT_EQ(object->OpenDocumentFile(wxString::FromUTF8(bad.string()), nullptr, true), nullptr);
    EXPECT_TRUE(gEnv->manager_->GetDocumentsVector().empty());
    EXPECT_EQ(FramesTestDocument::reported.size(), 1u);
    EXPECT_EQ(host_->Notebook()->GetPageCount(), 0u);

    auto* doc = dynamic_cast<CQkDocument*>(object->OpenDocumentFile(wxString::FromUTF8(good.string()), nullptr, true));
    ASSERT_NE(doc, nullptr);
    EXPECT_EQ(doc->GetDocInfo().title, "Good");
    EXPECT_EQ(doc->GetFilename(), wxString::FromUTF8(good.string()));
    EXPECT_FALSE(doc->IsModified());
    const qk::SongSnapshot song = doc->Data().TakeSongSnapshot();
    EXPECT_EQ(song, SnapshotOf(good));
    EXPECT_EQ(object->GetCurrentDocument(), doc);

    EXPECT_EQ(object->OpenDocumentFile(wxString::FromUTF8(bad.string()), nullptr, true), nullptr);
    EXPECT_EQ(FramesTestDocument::reported.size(), 2u);
    EXPECT_EQ(gEnv->manager_->GetDocumentsVector().size(), 1u);
    EXPECT_EQ(doc->GetFilename(), wxString::FromUTF8(good.string()));
    EXPECT_EQ(doc->GetDocInfo().title, "Good");
    EXPECT_EQ(doc->Data().TakeSongSnapshot(), song);
    doc->Modify(true);
    ASSERT_TRUE(doc->Save());
    EXPECT_EQ(Bytes(bad), badBytes);
    EXPECT_EQ(SnapshotOf(good), song);

    // A readable file replaces the song in the same document.
    EXPECT_EQ(object->OpenDocumentFile(wxString::FromUTF8(other.string()), nullptr, true), doc);
    EXPECT_EQ(doc->GetDocInfo().title, "Other");
    EXPECT_EQ(doc->GetFilename(), wxString::FromUTF8(other.string()));
    EXPECT_EQ(doc->Data().TakeSongSnapshot(), SnapshotOf(other));
    EXPECT_NE(doc->Data().TakeSongSnapshot(), song);
}

// A view's tab does not close while its song plays (the document refuses);
// after Stop it closes.
TEST_F(Frames, AViewsTabStaysWhileItsSongPlays) {
    Module notes = LoadFixture("FixtureNotes");
    ASSERT_NE(notes.point, nullptr);
    ASSERT_NE(notes.point->AddDocTemplate(wxCLASSINFO(CQkDocument)), nullptr);
    CQkDocument* doc = NewSong(notes.point->GetFrameObject(0)->GetTemplate());
    CQkChildWnd* a = notes.point->OpenView(doc, true, 0);
    CQkChildWnd* b = notes.point->OpenView(doc, true, 1);
    ASSERT_NE(a, nullptr);
    ASSERT_NE(b, nullptr);
    SettleEvents(5);
    ASSERT_EQ(host_->GetActiveChild(), b);
    doc->SetBusy(true);
    host_->CloseActiveChild();  // what the tab's close button sends
    SettleEvents(5);
    EXPECT_EQ(host_->Notebook()->GetPageCount(), 2u);
    EXPECT_EQ(host_->GetActiveChild(), b);
    EXPECT_EQ(doc->GetViewsVector().size(), 2u);
    EXPECT_FALSE(b->Close());
    SettleEvents(5);
    EXPECT_EQ(host_->Notebook()->GetPageCount(), 2u);
    doc->SetBusy(false);
    host_->CloseActiveChild();
    SettleEvents(5);
    EXPECT_EQ(host_->Notebook()->GetPageCount(), 1u);
    EXPECT_EQ(host_->GetActiveChild(), a);
    EXPECT_EQ(doc->GetViewsVector().size(), 1u);
}

// The busy ring: nothing while stopped; while running, the leading dot opaque
// at its place on the circle and the others fading behind it, all in the ink.
TEST_F(Frames, BusyIndicatorPictureLeadingDotTurnsAndStoppedDrawsNothing) {
    const wxColour ink(10, 20, 30);
    auto opaque = [](const wxImage& img) {
        int n = 0;
        for (int y = 0; y < img.GetHeight(); ++y)
            for (int x = 0; x < img.GetWidth(); ++x)
                n += img.GetAlpha(x, y) > 0;
        return n;
    };
    const wxImage stopped = QkBusyIndicator::Picture(0, false, 32, ink);
    ASSERT_TRUE(stopped.HasAlpha());
    EXPECT_EQ(opaque(stopped), 0) << "a stopped ring shows nothing";
    // Where the leading dot sits for a step (clockwise from the top), and
    // the dot opposite it, which fades most but one.
    struct Case {
        int step;
        wxPoint lead, across;
    };
    const Case cases[] = {{0, {16, 4}, {16, 28}}, {2, {28, 16}, {4, 16}}, {4, {16, 28}, {16, 4}}, {6, {4, 16}, {28, 16}}};
    for (const Case& c : cases) {
        const wxImage img = QkBusyIndicator::Picture(c.step, true, 32, ink);
        ASSERT_TRUE(img.HasAlpha());
        EXPECT_GT(opaque(img), 40) << "step " << c.step;
        EXPECT_EQ(img.GetAlpha(c.lead.x, c.lead.y), 255) << "step " << c.step << ": the leading dot is opaque";
        const int faded = img.GetAlpha(c.across.x, c.across.y);
        EXPECT_GT(faded, 50) << "step " << c.step << ": the dot across is drawn";
        EXPECT_LT(faded, 200) << "step " << c.step << ": but faded";
        EXPECT_EQ(img.GetAlpha(16, 16), 0) << "the ring's middle is clear";
        EXPECT_EQ(wxColour(img.GetRed(c.lead.x, c.lead.y), img.GetGreen(c.lead.x, c.lead.y),
                           img.GetBlue(c.lead.x, c.lead.y)),
                  ink);
    }
}

// On its bar: one disabled tool, turning on its own timer while running, its
// picture the ring's; a stopped ring holds still and shows nothing; the ring
// goes with the bar.
TEST_F(Frames, BusyIndicatorTurnsOnItsBarWhileRunning) {
    auto* bar = new wxAuiToolBar(host_, wxID_ANY);
    wxWeakRef<QkBusyIndicator> busy = new QkBusyIndicator(bar, 7);
    bar->Realize();
    ASSERT_EQ(bar->GetToolCount(), 1u);
    wxAuiToolBarItem* tool = bar->FindTool(7);
    ASSERT_NE(tool, nullptr);
    EXPECT_FALSE(bar->GetToolEnabled(7)) << "the ring is no button";
    auto shownAlpha = [&] {
        const wxImage img = tool->GetDisabledBitmapBundle().GetBitmap(wxSize(16, 16)).ConvertToImage();
        int sum = 0;
        for (int y = 0; img.HasAlpha() && y < img.GetHeight(); ++y)
            for (int x = 0; x < img.GetWidth(); ++x)
                sum += img.GetAlpha(x, y);
        return sum;
    };
    EXPECT_EQ(shownAlpha(), 0) << "stopped: nothing shows";
    busy->Start();
    EXPECT_TRUE(busy->IsRunning());
    EXPECT_GT(shownAlpha(), 0) << "running: the ring shows";
    const int first = busy->Step();
    for (int i = 0; i < 300 && busy->Step() == first; ++i)
        SettleEvents(1);
    EXPECT_NE(busy->Step(), first) << "the ring moves on while running";
    busy->Stop();
    EXPECT_FALSE(busy->IsRunning());
    EXPECT_EQ(shownAlpha(), 0) << "stopped again: nothing shows";
    const int stopped = busy->Step();
    SettleEvents(4 * QkBusyIndicator::kStepMs / 10);
    EXPECT_EQ(busy->Step(), stopped) << "a stopped ring holds still";
    bar->Destroy();
    SettleEvents(2);
    EXPECT_FALSE(busy) << "the ring goes with its bar";
}

// A child frame that counts the times it heard it is no longer the active one.
class CountingChild : public CQkChildWnd {
public:
    void OnDeactivateFrame() override { ++deactivated; }
    int deactivated = 0;
};

// The frame that was active hears when another becomes the active one; a
// frame that goes away hears nothing.
TEST_F(Frames, TheFrameThatWasActiveHearsThatItNoLongerIs) {
    auto* a = new CountingChild;
    ASSERT_TRUE(a->Create(nullptr, nullptr, host_, 0, ""));
    EXPECT_EQ(host_->GetActiveChild(), a);
    auto* b = new CountingChild;
    ASSERT_TRUE(b->Create(nullptr, nullptr, host_, 0, ""));
    EXPECT_EQ(host_->GetActiveChild(), b);
    EXPECT_EQ(a->deactivated, 1);
    EXPECT_EQ(b->deactivated, 0);
    a->ActivateFrame();
    EXPECT_EQ(b->deactivated, 1);
    a->ActivateFrame();
    EXPECT_EQ(b->deactivated, 1) << "activating the active frame again deactivates nothing";
    EXPECT_EQ(a->deactivated, 1);
    a->Destroy();
    SettleEvents(5);
    EXPECT_EQ(b->deactivated, 1);
    b->Destroy();
    SettleEvents(5);
}

// The views take their cursors from the program's table; without one, the
// program's cursors are the arrow and the system's are the system's.
TEST_F(Frames, ViewsTakeTheProgramsCursors) {
    QkSetCursorTable({});
    EXPECT_TRUE(QkCursor(312).IsOk());
    EXPECT_TRUE(QkCursor(wxCURSOR_CROSS).IsOk());
    const wxCursor hand(wxCURSOR_HAND), arrow(wxCURSOR_ARROW);
    std::vector<int> asked;
    QkSetCursorTable([&](int id) {
        asked.push_back(id);
        return id == 312 ? hand : arrow;
    });
    EXPECT_TRUE(QkCursor(312).IsSameAs(hand));
    EXPECT_TRUE(QkCursor(wxCURSOR_CROSS).IsSameAs(arrow));
    EXPECT_EQ(asked, (std::vector<int>{312, wxCURSOR_CROSS}));
    QkSetCursorTable({});
    EXPECT_FALSE(QkCursor(312).IsSameAs(hand));
}

}  // namespace
