// Binds a view module of the application folder in a test as the program
// does: the file dlopen'ed, its command ids registered under its scope, its
// frame point taken; and the fixture of a module's tests on a display.
#pragma once

#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <wx/docview.h>

#include "platform/ui/commandids.h"
#include "viewframe/core/moduleloader.h"
#include "platform/ui/testsupport/wxdisplaytest.h"
#include "viewframe/tests/docfakes.h"
#include "viewframe/wx/qkdoc.h"
#include "viewframe/wx/qkframe.h"
#include "viewframe/wx/qkhost.h"
#include "viewframe/wx/rulerbar.h"

namespace qk::test {

// The frame point of System/<file> (such as "Ferroskel.dle"); null, with the
// running test failed, when the module does not bind.
inline CQkFrame* BindViewModule(const std::string& file) {
    const std::filesystem::path path = std::filesystem::path(QK_APP_DIR) / "System" / file;
    qk::DlopenModuleLoader loader;
    std::string error;
    void* handle = loader.Load(path, error);
    EXPECT_NE(handle, nullptr) << error;
    if (!handle)
        return nullptr;
    auto ids = reinterpret_cast<QkModuleCommandIdsFn>(loader.Symbol(handle, kQkCommandIdsSymbol));
    auto get = reinterpret_cast<QkFramePointFn>(loader.Symbol(handle, kQkFramePointSymbol));
    EXPECT_NE(ids, nullptr);
    EXPECT_NE(get, nullptr);
    if (!ids || !get)
        return nullptr;
    const qk::ModuleCommandTable* table = ids();
    std::vector<qk::CommandIdEntry> entries;
    for (size_t i = 0; i < table->count; ++i)
        entries.push_back({table->ids[i].id, table->ids[i].name});
    qk::CommandIds().RegisterScope(table->scope, entries);
    return get();
}

// The tests of one view module on a display: once for the test program, the
// wx application, a document manager, the module bound and its first
// template added (BindSuite from the fixture's SetUpTestSuite); for each test
// the fake engine and a host frame.
class ViewModuleTest : public ::testing::Test {
protected:
    static void BindSuite(const char* program, const std::string& file) {
        started_ = qk::testsupport::StartWxApp(program);
        if (!started_)
            return;
        manager_ = new wxDocManager;
        point_ = BindViewModule(file);
        if (point_)
            template_ = point_->AddDocTemplate(wxCLASSINFO(CQkDocument));
    }
    static void TearDownTestSuite() {
        if (started_ && point_)
            point_->DestroyBars(0);
        delete manager_;
        manager_ = nullptr;
        qk::testsupport::StopWxApp(started_);
        started_ = false;
    }
    void SetUp() override {
        if (!started_)
            GTEST_SKIP() << "no display";
        ASSERT_NE(point_, nullptr);
        ASSERT_NE(template_, nullptr);
        CQkDocument::SetEngine(&engine_);
        host_ = new CQkHostFrame(manager_, nullptr, wxID_ANY, "module", wxDefaultPosition, wxSize(1000, 700));
        host_->Show();
        qk::testsupport::SettleEvents(5);
    }
    void TearDown() override {
        if (!started_)
            return;
        manager_->CloseDocuments(true);
        if (host_)
            host_->Destroy();
        qk::testsupport::SettleEvents(5);
        CQkDocument::SetEngine(nullptr);
    }
    // A new song of the module's template.
    CQkDocument* NewSong() {
        auto* doc = new CQkDocument;
        doc->SetDocumentTemplate(template_);
        manager_->AddDocument(doc);
        EXPECT_TRUE(doc->OnNewDocument());
        return doc;
    }
    static CMidiRulerBar* RulerOf(wxWindow* frame) {
        for (wxWindow* child : frame->GetChildren())
            if (auto* ruler = dynamic_cast<CMidiRulerBar*>(child))
                return ruler;
        return nullptr;
    }
    // Wheel notches over a window (positive: down, or right), with shift or
    // not, on a sideways wheel or not.
    static void Wheel(wxWindow* window, int notches, bool shift, bool sideways = false) {
        for (int i = 0; i < std::abs(notches); ++i) {
            wxMouseEvent e(wxEVT_MOUSEWHEEL);
            e.SetPosition(wxPoint(200, 40));
            // A vertical wheel turned down, or a sideways one turned right, is the next.
            e.m_wheelRotation = (notches > 0) == sideways ? 120 : -120;
            e.m_wheelDelta = 120;
            e.m_wheelAxis = sideways ? wxMOUSE_WHEEL_HORIZONTAL : wxMOUSE_WHEEL_VERTICAL;
            e.m_shiftDown = shift;
            e.SetEventObject(window);
            window->GetEventHandler()->ProcessEvent(e);
        }
        qk::testsupport::SettleEvents(3);
    }

    static inline bool started_ = false;
    static inline wxDocManager* manager_ = nullptr;
    static inline CQkFrame* point_ = nullptr;
    static inline wxDocTemplate* template_ = nullptr;
    qk::test::FakeEngine engine_;
    CQkHostFrame* host_ = nullptr;
};

}  // namespace qk::test
