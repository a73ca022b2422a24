// A main frame on a display for the tests of its windows: the wx application
// once per test program, the fake engine, a document manager and (when the
// test makes one) the frame, destroyed after each test.
#pragma once

#include <gtest/gtest.h>

#include <wx/docview.h>

#include "app/mainframe.h"
#include "app/quintalarkdoc.h"
#include "platform/ui/resources.h"
#include "platform/ui/testsupport/wxdisplaytest.h"
#include "viewframe/tests/docfakes.h"
#include "viewframe/wx/qkdoc.h"
#include "viewframe/wx/qkframe.h"

class MainFrameTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        qk::SetApplicationResources("Quintalark");
        started_ = qk::testsupport::StartWxApp("mainframe_test");
        wxInitAllImageHandlers();
    }
    static void TearDownTestSuite() { qk::testsupport::StopWxApp(started_); }
    void SetUp() override {
        if (!started_)
            GTEST_SKIP() << "no display";
        qk::SetApplicationResources("Quintalark");
        CQkDocument::SetEngine(&engine_);
        manager_ = new wxDocManager;
    }
    void TearDown() override {
        if (!started_)
            return;
        if (frame_) {
            frame_->Destroy();
            qk::testsupport::SettleEvents(5);
        }
        delete manager_;
        CQkDocument::SetEngine(nullptr);
        qk::SetApplicationResources("Quintalark");
    }
    // The main frame, shown.
    CMainFrame* MakeFrame() {
        frame_ = new CMainFrame(manager_);
        frame_->Show();
        qk::testsupport::SettleEvents(10);
        return frame_;
    }
    // A new song of the point's view kind, held by the document manager (null
    // when it could not be made).
    CQuintalarkDoc* NewSongDocument(CQkFrame& point) {
        wxDocTemplate* t = point.AddDocTemplate(wxCLASSINFO(CQuintalarkDoc));
        if (!t)
            return nullptr;
        auto* doc = new CQuintalarkDoc;
        doc->SetDocumentTemplate(t);
        manager_->AddDocument(doc);
        return doc->OnNewDocument() ? doc : nullptr;
    }
    static inline bool started_ = false;
    qk::test::FakeEngine engine_;
    wxDocManager* manager_ = nullptr;
    CMainFrame* frame_ = nullptr;
};
