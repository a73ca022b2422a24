// The style builder program: the project window over ".sty" documents.
#include "platform/midi/midisystem.h"
#include "platform/settings.h"
#include "platform/ui/language.h"
#include "platform/ui/resources.h"
#include "platform/ui/settings.h"
#include "stylebuilder/buildermessages.h"
#include "stylebuilder/wx/bravmonwindows.h"

#include <wx/app.h>
#include <wx/cmdline.h>
#include <wx/image.h>

#include <memory>

namespace {

// Starts the style builder. Before OnInit goes past wxApp::OnInit, OnCmdLineParsed has already
// collected the project paths given on the command line. OnInit then installs a file-based
// settings provider, applies the language, sets the builder's resources, creates the document
// manager and the main frame, restores the saved device and recent files, and opens each collected
// project. OnExit undoes this: it stops the preview, deletes the manager, flushes the settings and
// puts back the provider that was there before.
class CBravmonApp : public wxApp {
public:
    bool OnInit() override {
        if (!wxApp::OnInit()) return false;
        // The provider that was in place is kept so that OnExit can reinstall it.
        previous_ = qk::InstallSettingsProvider(
            std::make_unique<qk::FileSettingsProvider>(qk::FileSettingsProvider::DefaultFolder()));
        qk::ApplyLanguageSetting();
        qk::SetApplicationResources(kBravmonResources);
        wxInitAllImageHandlers();
        bravmon::RegisterCommands();
        manager_ = bravmon::CreateDocManager();
        auto* frame = new bravmon::CBravmonFrame(manager_, "Bravmon");
        qk::Settings settings(bravmon::kSettingsKey);
        // The saved device entry, or -1 when none is stored, is handed to the frame's device.
        frame->Device().SetDevice(settings.GetProfileInt(bravmon::kDeviceSection, bravmon::kDeviceEntry, -1));
        bravmon::LoadRecentFiles(*manager_);
        frame->Show();
        SetTopWindow(frame);
        // Projects are opened only after the frame exists, since CBravmonView::OnCreate fails
        // without CBravmonFrame::Instance.
        for (const auto& file : files_) manager_->CreateDocument(file, wxDOC_SILENT);
        return true;
    }

    int OnExit() override {
        if (bravmon::CBravmonFrame* frame = bravmon::CBravmonFrame::Instance()) frame->StopPreview();
        delete manager_;
        manager_ = nullptr;
        qk::CurrentSettingsProvider().FlushAll();
        // InstallSettingsProvider hands back the provider it replaces (the file provider from
        // OnInit), and reset() destroys it.
        qk::InstallSettingsProvider(std::move(previous_)).reset();
        return wxApp::OnExit();
    }

    void OnInitCmdLine(wxCmdLineParser& parser) override {
        wxApp::OnInitCmdLine(parser);
        // Any number of project paths, none required; OnCmdLineParsed copies them into files_.
        parser.AddParam("project", wxCMD_LINE_VAL_STRING, wxCMD_LINE_PARAM_OPTIONAL | wxCMD_LINE_PARAM_MULTIPLE);
    }

    bool OnCmdLineParsed(wxCmdLineParser& parser) override {
        for (size_t i = 0; i < parser.GetParamCount(); ++i) files_.push_back(parser.GetParam(i));
        return wxApp::OnCmdLineParsed(parser);
    }

private:
    std::unique_ptr<qk::SettingsProvider> previous_;
    wxDocManager* manager_ = nullptr;
    std::vector<wxString> files_;
};

}  // namespace

wxIMPLEMENT_APP(CBravmonApp);
