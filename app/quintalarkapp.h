// The program's application object: single instance, start-up in order (fonts,
// settings, styles, view modules, templates, main frame), the opening rules of
// documents (one song at a time), and the end.
#pragma once

#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include <wx/app.h>
#include <wx/docview.h>
#include <wx/modalhook.h>

#include "app/core/singleinstance.h"
#include "app/core/songfilecheck.h"
#include "app/core/startup.h"
#include "viewframe/core/devicegate.h"
#include "viewframe/wx/qkframe.h"

class CMainFrame;
class QkDocTemplate;

// A call into a module's point from the running program, through the
// program's GuardModuleCall (without a program object it runs as it is).
bool CallIntoModule(CQkFrame* point, const char* what, const std::function<void()>& call);

class CQuintalarkApp : public wxApp {
public:
    static CQuintalarkApp* Get();

    // The print-layout library's exports, which give the main template (the
    // program's entry hands them over before the application starts). Without
    // them the program's own song view stands in for the print layout.
    struct PrintPointExports {
        QkPrintPointFn point = nullptr;
        QkModuleCommandIdsFn commandIds = nullptr;
        QkModuleShutdownFn shutdown = nullptr;
    };
    static void SetPrintPointExports(const PrintPointExports& exports);
    // The program's arguments as the system gave them (bytes: a file name
    // need not be UTF-8), set by the entry before the application starts.
    static void SetArguments(std::vector<std::string> arguments);

    bool OnInit() override;
    int OnExit() override;
    int FilterEvent(wxEvent& event) override;
    void OnInitCmdLine(wxCmdLineParser&) override {}
    bool OnCmdLineParsed(wxCmdLineParser&) override { return true; }

    const std::filesystem::path& AppFolder() const { return appFolder_; }
    // Bound frame points in binding order (the print point last when offered).
    const std::vector<CQkFrame*>& FramePoints() const { return points_; }
    CQkFrame* StylePoint() const { return static_cast<CQkFrame*>(binding_.stylePoint); }
    CQkFrame* NotationPoint() const { return static_cast<CQkFrame*>(binding_.notationPoint); }
    CQkFrame* PianoRollPoint() const { return static_cast<CQkFrame*>(binding_.pianoRollPoint); }
    CQkFrame* HtmlPoint() const { return static_cast<CQkFrame*>(binding_.htmlPoint); }
    CQkFrame* PrintPoint() const { return printPoint_; }
    // The points whose frames show views: the bound ones and the print point,
    // whose view (the main template's) is open whenever a song is, offered or
    // not.
    std::vector<CQkFrame*> ViewPoints() const;
    const qk::app::Binding& GetBinding() const { return binding_; }
    wxDocTemplate* MainTemplate() const { return mainTemplate_; }
    CMainFrame* MainFrame() const { return mainFrame_; }

    // Opens a song (empty path: a new song) by the opening rules.
    wxDocument* OpenDocumentFile(const wxString& path);
    wxDocument* NewDocument() { return OpenDocumentFile(wxString()); }
    void ForgetLastPath() { lastPath_.clear(); }
    // Brings the main window to the front (a second start asked for it).
    void RaiseMainWindow();
    // The start-up load of the styles and devices is over (the main frame's
    // message from the driver worker): play and the song's messages go through.
    void DevicesReady(bool stylesLoaded);
    // What that load returned (false until it ran).
    bool StylesLoaded() const { return stylesLoaded_; }
    // Opens a file that a later start handed over, by the opening rules; while
    // a dialog is open or the song plays it waits, then opens (playback is
    // stopped for it).
    void OpenHandedOverFile(const wxString& path);

    // Makes and shows every bound point's toolbars once (the main frame's
    // constructor); a module that throws is refused.
    void CreateModuleBars();
    // Makes the toolbars of a point's frame object the first time a frame of
    // its view kind is shown (the first object's are made at start-up);
    // false when the module failed on the way.
    bool EnsureModuleBars(CQkFrame* point, int index);
    // The outlook bar's items with their captions and icons, each asked of its
    // point; a module that throws is refused before the list is made.
    struct OutlookEntry {
        int folder;
        CQkFrame* point;
        int index;
        wxString text;
        wxBitmap large, small;
    };
    std::vector<OutlookEntry> OutlookEntries();
    // Calls the shutdown export of every bound module (the main frame's end,
    // before its bars go); their points are not called after it.
    void ShutDownModules();

    // Runs a call into a point once the program runs (a view opened, bars
    // shown on activation, the play hooks): a module whose call throws is
    // turned off as at start-up, the user is told which module and what
    // failed, and the program and its song go on. False when the call did not
    // run to its end (or the point's module is turned off already).
    bool GuardModuleCall(CQkFrame* point, const char* what, const std::function<void()>& call);

private:
    void BindModules();
    // Runs a call into a point. A module's call that throws refuses the module
    // (false); a refused module's point is not called (false); the program's
    // own point is called as it is.
    bool CallModule(CQkFrame* point, const char* what, const std::function<void()>& call);
    void RefuseModule(CQkFrame* point, qk::ModuleRefusal reason, const std::string& detail);
    // Closes a refused module's views and frees its templates, bars and
    // command ids. Never while one of its calls is still on the stack.
    void ReleaseModule(CQkFrame* point, const std::string& commandScope);
    // Tells the user of a module turned off while the program runs.
    void ReportFailedModule(const qk::app::RefusedModule& refused);
    void UpdatePoints();
    wxString RefusedModulesText() const;
    wxDocument* OpenWithMainTemplate(const wxString& path);
    // One message naming the file and why it cannot be opened (a MIDI file is
    // offered for import).
    void RefuseOpen(const wxString& path, const qk::app::SongFileCheck& check);
    void SaveRecentFiles();
    void OpenHandedOverFiles();
    // Starts the folder's text-item server so that it registers itself
    // (qk::app::TextServerStart).
    void StartTextServer();

    // Counts the modal dialogs that are open.
    class ModalCount : public wxModalDialogHook {
    public:
        int Open() const { return open_; }

    protected:
        int Enter(wxDialog*) override {
            ++open_;
            return wxID_NONE;
        }
        void Exit(wxDialog*) override { --open_; }

    private:
        int open_ = 0;
    };
    ModalCount modalCount_;
    std::vector<wxString> handedOver_;

    std::filesystem::path appFolder_;
    qk::app::CommandLine commandLine_;
    qk::app::Binding binding_;
    std::unique_ptr<qk::ModuleLoader> loader_;
    std::vector<CQkFrame*> points_;
    std::map<CQkFrame*, std::vector<wxDocTemplate*>> moduleTemplates_;  // what each module added
    std::set<std::pair<CQkFrame*, int>> barsMade_;  // the frame objects whose toolbars exist
    int moduleCalls_ = 0;  // calls into modules under way (nested ones count)
    CQkFrame* printPoint_ = nullptr;
    std::unique_ptr<CQkFrame> ownPrintPoint_;
    bool printPointShutDown_ = false;
    wxDocTemplate* styleTemplate_ = nullptr;
    wxDocTemplate* mainTemplate_ = nullptr;
    CMainFrame* mainFrame_ = nullptr;
    bool started_ = false;  // OnInit has run: a failing module is reported at once
    // In front of the engine until the devices are open; outlives the documents.
    std::unique_ptr<qk::DeviceGateEngine> deviceGate_;
    bool firstPaint_ = false;
    bool textServerStarted_ = false;
    bool stylesLoaded_ = false;
    wxString lastPath_;
    std::unique_ptr<wxDocManager> docManager_;
};
