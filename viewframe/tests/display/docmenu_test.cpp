// The shared document menu: every shared command in its menu, a module's menus
// where it asks for them, the recent files registered once per live bar, and
// commands from a module's bar reaching the module's view, the document and
// the frame (child, view, document, manager, frame).
#include "viewframe/wx/docmenu.h"

#include <dlfcn.h>

#include <algorithm>
#include <filesystem>
#include <memory>

#include <gtest/gtest.h>
#include <wx/filehistory.h>
#include <wx/menu.h>

#include "model/measure.h"
#include "model/midifile.h"
#include "platform/ui/commandids.h"
#include "platform/ui/language.h"
#include "platform/ui/testsupport/wxdisplaytest.h"
#include "viewframe/core/doccommandids.h"
#include "viewframe/core/moduleloader.h"
#include "viewframe/tests/docfakes.h"
#include "viewframe/wx/qkchildwnd.h"
#include "viewframe/wx/qkdoc.h"
#include "viewframe/wx/qkframe.h"
#include "viewframe/wx/qkhost.h"

namespace fs = std::filesystem;
using namespace qk::testsupport;

namespace {

// Where each shared command must be: the menu's position in a bar without
// module menus and the program's command id.
struct Expected {
    int menu;
    int command;
};
const Expected kShared[] = {
    // File: New, Open, Save, Save As, Send mail, Properties, Exit
    {0, 57600}, {0, 57601}, {0, 57603}, {0, 57604}, {0, 57612}, {0, 62611}, {0, 57665},
    // Edit: Undo, Redo
    {1, 57643}, {1, 57644},
    // Song: measures, key and time, measure end, repeat, tempo, insert, delete, go to, import, export
    {2, 33050}, {2, 33051}, {2, 33052}, {2, 33053}, {2, 62602}, {2, 33217}, {2, 33218}, {2, 33349},
    {2, 33054}, {2, 33055},
    // Play: the transport and the beat ticks
    {3, 33342}, {3, 33343}, {3, 33344}, {3, 33345}, {3, 33346}, {3, 33347}, {3, 33348}, {3, 33230},
    // Setup: system messages, style data, MIDI driver, ticks, track driver
    {4, 33058}, {4, 33057}, {4, 33232}, {4, 62605}, {4, 62603},
    // Help: help, about
    {5, 33062}, {5, 57664},
};

int CountIn(const wxList& list, const void* item) {
    int n = 0;
    for (auto node = list.GetFirst(); node; node = node->GetNext())
        n += node->GetData() == item;
    return n;
}

// The labels of a menu's items (without mnemonics).
std::vector<wxString> Labels(wxMenu* menu) {
    std::vector<wxString> out;
    for (wxMenuItem* item : menu->GetMenuItems())
        out.push_back(item->GetItemLabelText());
    return out;
}

class DocMenu : public ::testing::Test {
protected:
    static void SetUpTestSuite() { started_ = StartWxApp("docmenu_test"); }
    static void TearDownTestSuite() { StopWxApp(started_); }
    void SetUp() override {
        if (!started_)
            GTEST_SKIP() << "no display";
        manager_ = std::make_unique<wxDocManager>();
    }
    void TearDown() override {
        if (manager_)
            manager_->CloseDocuments(true);
        manager_.reset();
    }
    static inline bool started_ = false;
    std::unique_ptr<wxDocManager> manager_;
};

TEST_F(DocMenu, EverySharedCommandIsInItsMenu) {
    std::unique_ptr<CQkDocMenuBar> bar(QkBuildDocumentMenuBar({}, manager_.get()));
    ASSERT_EQ(bar->GetMenuCount(), 6u);
    for (const Expected& e : kShared) {
        const int wxId = qk::CommandToWx(e.command);
        EXPECT_NE(bar->GetMenu(static_cast<size_t>(e.menu))->FindItem(wxId), nullptr)
            << e.command << " is not in menu " << e.menu;
        // Nowhere else.
        for (size_t m = 0; m < bar->GetMenuCount(); ++m) {
            if (static_cast<int>(m) != e.menu)
                EXPECT_EQ(bar->GetMenu(m)->FindItem(wxId), nullptr) << e.command << " also in menu " << m;
        }
    }
    // The framework's stock ids, so that wx's document manager answers them.
    EXPECT_EQ(qk::CommandToWx(57603), wxID_SAVE);
    EXPECT_EQ(qk::CommandToWx(57643), wxID_UNDO);
    // F5 and F6 play and stop, as on the toolbar.
    EXPECT_TRUE(bar->FindItem(qk::CommandToWx(33344))->GetItemLabel().EndsWith("\tF5"));
    EXPECT_TRUE(bar->FindItem(qk::CommandToWx(33345))->GetItemLabel().EndsWith("\tF6"));
    EXPECT_TRUE(bar->FindItem(qk::CommandToWx(33344))->IsCheckable());
    // The recent files are a submenu of File, before Exit.
    wxMenu* file = bar->GetMenu(0);
    ASSERT_NE(bar->GetRecentFilesMenu(), nullptr);
    int recentAt = -1, exitAt = -1;
    for (size_t i = 0; i < file->GetMenuItemCount(); ++i) {
        wxMenuItem* item = file->FindItemByPosition(i);
        if (item->GetSubMenu() == bar->GetRecentFilesMenu())
            recentAt = static_cast<int>(i);
        if (item->GetId() == wxID_EXIT)
            exitAt = static_cast<int>(i);
    }
    EXPECT_GE(recentAt, 0);
    EXPECT_LT(recentAt, exitAt);
}

TEST_F(DocMenu, TextsFollowTheLanguage) {
    const qk::UiLanguage saved = qk::ActiveLanguage();
    std::unique_ptr<CQkDocMenuBar> en(QkBuildDocumentMenuBar({}, manager_.get()));
    qk::SetActiveLanguage(qk::UiLanguage::SimplifiedChinese);
    std::unique_ptr<CQkDocMenuBar> cn(QkBuildDocumentMenuBar({}, manager_.get()));
    qk::SetActiveLanguage(qk::UiLanguage::TraditionalChinese);
    std::unique_ptr<CQkDocMenuBar> tw(QkBuildDocumentMenuBar({}, manager_.get()));
    qk::SetActiveLanguage(saved);
    const std::vector<wxString> titles = {en->GetMenuLabelText(0), en->GetMenuLabelText(1), en->GetMenuLabelText(2),
                                          en->GetMenuLabelText(3), en->GetMenuLabelText(4), en->GetMenuLabelText(5)};
    EXPECT_EQ(titles, (std::vector<wxString>{"File", "Edit", "Song", "Play", "Setup", "Help"}));
    EXPECT_EQ(cn->GetMenuLabelText(0), wxString::FromUTF8("文件"));
    EXPECT_EQ(tw->GetMenuLabelText(0), wxString::FromUTF8("檔案"));
    EXPECT_EQ(Labels(en->GetMenu(1)), (std::vector<wxString>{"Undo", "Redo"}));
    EXPECT_EQ(Labels(cn->GetMenu(1)), (std::vector<wxString>{wxString::FromUTF8("撤销"), wxString::FromUTF8("重做")}));
    // No shared command is without its text in any language.
    for (CQkDocMenuBar* bar : {en.get(), cn.get(), tw.get()})
        for (const Expected& e : kShared)
            EXPECT_FALSE(bar->FindItem(qk::CommandToWx(e.command))->GetItemLabelText().empty()) << e.command;
}

TEST_F(DocMenu, ModuleMenusGoWhereTheyAsk) {
    std::vector<wxMenu*> own;
    for (int i = 0; i < 6; ++i)
        own.push_back(new wxMenu);
    std::unique_ptr<CQkDocMenuBar> bar(QkBuildDocumentMenuBar({{own[0], "A", QkMenuPlace::AfterSetup},
                                                               {own[1], "B", QkMenuPlace::AfterFile},
                                                               {own[2], "C", QkMenuPlace::AfterEdit},
                                                               {own[3], "D", QkMenuPlace::AfterSong},
                                                               {own[4], "E", QkMenuPlace::AfterPlay},
                                                               {own[5], "F", QkMenuPlace::AfterSetup}},
                                                              manager_.get()));
    std::vector<wxString> titles;
    for (size_t i = 0; i < bar->GetMenuCount(); ++i)
        titles.push_back(bar->GetMenuLabelText(i));
    EXPECT_EQ(titles, (std::vector<wxString>{"File", "B", "Edit", "C", "Song", "D", "Play", "E", "Setup", "A", "F",
                                             "Help"}));
    EXPECT_EQ(bar->GetMenu(1), own[1]);
    EXPECT_EQ(bar->GetMenu(10), own[5]);
}

TEST_F(DocMenu, RecentFilesAreAttachedOncePerLiveBar) {
    wxFileHistory* history = manager_->GetFileHistory();
    ASSERT_NE(history, nullptr);
    const fs::path folder = fs::temp_directory_path();
    manager_->AddFileToHistory((folder / "first.qkn").string());
    auto* a = QkBuildDocumentMenuBar({}, manager_.get());
    auto* b = QkBuildDocumentMenuBar({}, manager_.get());
    EXPECT_EQ(history->GetMenus().GetCount(), 2u);
    EXPECT_EQ(CountIn(history->GetMenus(), a->GetRecentFilesMenu()), 1);
    EXPECT_EQ(CountIn(history->GetMenus(), b->GetRecentFilesMenu()), 1);
    // A bar made after a file was opened shows it already; one opened later
    // reaches every bar.
    EXPECT_NE(a->GetRecentFilesMenu()->FindItem(wxID_FILE1), nullptr);
    manager_->AddFileToHistory((folder / "second.qkn").string());
    EXPECT_NE(a->GetRecentFilesMenu()->FindItem(wxID_FILE2), nullptr);
    EXPECT_NE(b->GetRecentFilesMenu()->FindItem(wxID_FILE2), nullptr);
    EXPECT_TRUE(b->GetRecentFilesMenu()->FindItem(wxID_FILE1)->GetItemLabelText().EndsWith("second.qkn"));
    // A bar that goes takes its menu out of the history: later files touch
    // only the live bar (AddressSanitizer would see a freed menu).
    delete a;
    EXPECT_EQ(history->GetMenus().GetCount(), 1u);
    EXPECT_EQ(CountIn(history->GetMenus(), b->GetRecentFilesMenu()), 1);
    manager_->AddFileToHistory((folder / "third.qkn").string());
    EXPECT_NE(b->GetRecentFilesMenu()->FindItem(wxID_FILE3), nullptr);
    delete b;
    EXPECT_EQ(history->GetMenus().GetCount(), 0u);
    // A bar that outlives its manager leaves the freed history alone.
    auto* late = QkBuildDocumentMenuBar({}, manager_.get());
    manager_.reset();
    delete late;
}

// --- commands from a module's bar ----------------------------------------------

const fs::path kFixtures = fs::path(QK_APP_DIR).parent_path() / "test-fixtures";

CQkFrame* LoadFixturePoint(const char* name) {
    const fs::path file = kFixtures / "System" / (std::string(name) + ".dle");
    qk::DlopenModuleLoader loader;
    std::string error;
    void* handle = loader.Load(file, error);  // stays loaded (its classes are registered)
    if (!handle)
        return nullptr;
    auto get = reinterpret_cast<QkFramePointFn>(loader.Symbol(handle, kQkFramePointSymbol));
    return get ? get() : nullptr;
}

// The document with the export path answered.
class ExportingDocument : public CQkDocument {
public:
    std::string AskMidiExportPath() override { return "/tmp/exported.mid"; }
};

class ModuleBarRouting : public DocMenu {
protected:
    void SetUp() override {
        DocMenu::SetUp();
        if (!started_)
            return;
        CQkDocument::SetEngine(&engine_);
        CQkDocument::SetDialogs(&dialogs_);
        host_ = new CQkHostFrame(manager_.get(), nullptr, wxID_ANY, "routing", wxDefaultPosition, wxSize(900, 600));
        host_->Show();
        point_ = LoadFixturePoint("FixtureNotes");
        ASSERT_NE(point_, nullptr);
        tmpl_ = point_->AddDocTemplate(wxCLASSINFO(CQkDocument));
        ASSERT_NE(tmpl_, nullptr);
        doc_ = new ExportingDocument;
        doc_->SetDocumentTemplate(tmpl_);
        manager_->AddDocument(doc_);
        ASSERT_TRUE(doc_->OnNewDocument());
        // The MIDI view of the module, active, with its kind's bar on the frame.
        child_ = point_->OpenView(doc_, true, 0);
        ASSERT_NE(child_, nullptr);
        bar_ = point_->GetFrameObject(0)->CreateMenuBar();
        ASSERT_NE(bar_, nullptr);
        host_->SetMenuBar(bar_);
        SettleEvents(5);
    }
    void TearDown() override {
        if (host_) {
            if (doc_)
                doc_->Modify(false);  // nobody to ask whether to save
            manager_->CloseDocuments(true);
            host_->Destroy();
            SettleEvents(5);
            wxTheApp->ProcessIdle();  // deletes the frame (and its bar) before the manager
        }
        DocMenu::TearDown();
        CQkDocument::SetDialogs(nullptr);
        CQkDocument::SetEngine(nullptr);
    }
    // Chooses a command in the frame's bar as a click on it does.
    void Choose(int command) {
        const int wxId = qk::CommandToWx(command);
        wxMenu* menu = nullptr;
        ASSERT_NE(bar_->FindItem(wxId, &menu), nullptr) << command;
        menu->SendEvent(wxId);
    }
    qk::test::FakeEngine engine_;
    qk::test::FakeDialogs dialogs_;
    CQkHostFrame* host_ = nullptr;
    CQkFrame* point_ = nullptr;
    wxDocTemplate* tmpl_ = nullptr;
    CQkDocument* doc_ = nullptr;
    CQkChildWnd* child_ = nullptr;
    wxMenuBar* bar_ = nullptr;
};

TEST_F(ModuleBarRouting, CommandsReachViewDocumentAndFrame) {
    // The module's own menus are in its bar, at their places.
    EXPECT_EQ(bar_->GetMenuLabelText(2), "Tools");
    EXPECT_EQ(bar_->GetMenuLabelText(bar_->GetMenuCount() - 2), "Fixture");
    // The plain frame object of the module keeps the main frame's menu.
    EXPECT_EQ(point_->GetFrameObject(1)->CreateMenuBar(), nullptr);

    // The module's command reaches its view.
    int viewGot = 0;
    child_->GetView()->Bind(wxEVT_MENU, [&](wxCommandEvent&) { ++viewGot; }, qk::CommandToWx(33902));
    Choose(33902);
    EXPECT_EQ(viewGot, 1);

    // The song dialogs reach the document through the view of another kind.
    CMidiFile* song = doc_->GetMidiFile();
    const int measures = static_cast<int>(song->GetMeasures()->GetMeasureCount());
    dialogs_.actions["measure"] = [](CMidiFile& s) {
        s.GetMeasures()->SetMeasureCount(s.GetMeasures()->GetMeasureCount() + 7);
        return qk::kIdOk;
    };
    for (int command : {33050, 33051, 33052, 33053, 33349, 33054})
        Choose(command);
    EXPECT_EQ(dialogs_.calls, (std::vector<std::string>{"measure", "key", "end", "repeat", "goto", "import"}));
    Choose(33055);
    EXPECT_EQ(engine_.exported, std::vector<std::string>{"/tmp/exported.mid"});

    // Undo and Redo of the Edit menu run through the document's history.
    EXPECT_EQ(static_cast<int>(song->GetMeasures()->GetMeasureCount()), measures + 7);
    Choose(57643);
    EXPECT_EQ(static_cast<int>(song->GetMeasures()->GetMeasureCount()), measures);
    Choose(57644);
    EXPECT_EQ(static_cast<int>(song->GetMeasures()->GetMeasureCount()), measures + 7);

    // What neither the view nor the document answers reaches the frame.
    int frameGot = 0;
    host_->Bind(wxEVT_MENU, [&](wxCommandEvent&) { ++frameGot; }, qk::CommandToWx(33230));
    Choose(33230);
    EXPECT_EQ(frameGot, 1);
    // ... and what the document answers does not.
    host_->Bind(wxEVT_MENU, [&](wxCommandEvent&) { ++frameGot; }, qk::CommandToWx(33050));
    Choose(33050);
    EXPECT_EQ(frameGot, 1);
}

}  // namespace
