// The program as its main frame and its song document see it: narrow
// interfaces that the application object (app/quintalarkapp.h) answers and
// hands over as it is made, so that the frame and the document ask it for what
// it holds without knowing its class. Without an application object (the tests
// of the frame and the document) the hosts are null and the calls through
// CallIntoModule run as they are.
#pragma once

#include <filesystem>
#include <functional>
#include <vector>

#include <wx/bitmap.h>
#include <wx/string.h>

#include "app/core/startup.h"

class CPlayMix;
class CQkFrame;
class wxDocument;

// A call into a module's point from the running program, through the
// program's guard (IModuleCallGuard); without one it runs as it is.
bool CallIntoModule(CQkFrame* point, const char* what, const std::function<void()>& call);

// Runs the calls into the modules' points once the program runs: a module
// whose call throws is turned off, the user is told which module and what
// failed, and the program and its song go on. False when the call did not run
// to its end (or the point's module is turned off already).
class IModuleCallGuard {
public:
    virtual bool GuardModuleCall(CQkFrame* point, const char* what, const std::function<void()>& call) = 0;

protected:
    ~IModuleCallGuard() = default;
};

// An item of the outlook bar: its folder, the point and frame object it opens,
// its caption and its icons.
struct QkOutlookEntry {
    int folder;
    CQkFrame* point;
    int index;
    wxString text;
    wxBitmap large, small;
};

// What the main frame asks of the program.
class IMainFrameHost {
public:
    virtual const std::filesystem::path& AppFolder() const = 0;
    // The bound view modules and plug-in folders.
    virtual const qk::app::Binding& GetBinding() const = 0;
    // The point of each slot, null where none is bound (the print point is the
    // program's own song view's when the print layout is not offered).
    virtual CQkFrame* StylePoint() const = 0;
    virtual CQkFrame* NotationPoint() const = 0;
    virtual CQkFrame* PianoRollPoint() const = 0;
    virtual CQkFrame* HtmlPoint() const = 0;
    virtual CQkFrame* PrintPoint() const = 0;
    // The points whose frames show views (the bound ones and the print point).
    virtual std::vector<CQkFrame*> ViewPoints() const = 0;
    // The outlook bar's items; a module that throws is refused before the list
    // is made.
    virtual std::vector<QkOutlookEntry> OutlookEntries() = 0;
    // Makes and shows every bound point's toolbars once (the frame's
    // constructor).
    virtual void CreateModuleBars() = 0;
    // Makes a frame object's toolbars the first time a frame of its view kind
    // shows; false when the module failed on the way.
    virtual bool EnsureModuleBars(CQkFrame* point, int index) = 0;
    // The modules' shutdown exports (the frame's end, before its bars go).
    virtual void ShutDownModules() = 0;
    // Opens a song (empty path: a new song) by the opening rules.
    virtual wxDocument* OpenDocumentFile(const wxString& path) = 0;
    virtual wxDocument* NewDocument() = 0;
    // Opens a file handed over by a later start or dropped on the window, once
    // no dialog is open and the song does not play.
    virtual void OpenHandedOverFile(const wxString& path) = 0;
    // Brings the main window to the front (a later start asked for it).
    virtual void RaiseMainWindow() = 0;
    // The start-up load of the styles and devices is over.
    virtual void DevicesReady(bool stylesLoaded) = 0;

protected:
    ~IMainFrameHost() = default;
};

// What the song document asks of the program.
class ISongDocumentHost {
public:
    // The bound frame points in binding order (the play hooks go to each).
    virtual const std::vector<CQkFrame*>& FramePoints() const = 0;
    // The main frame's play/mix panel (null without one): its buttons and
    // meters follow the transport.
    virtual CPlayMix* PlayMixPanel() const = 0;
    // A song was opened or took a new name: the main frame follows it.
    virtual void DocumentOpened(wxDocument* doc) = 0;
    // The song closed: the next open starts afresh.
    virtual void ForgetLastPath() = 0;

protected:
    ~ISongDocumentHost() = default;
};

// The running program's hosts; null without an application object.
IMainFrameHost* MainFrameHost();
ISongDocumentHost* SongDocumentHost();

// The application object hands itself over as it is made and takes itself
// back as it ends (all null).
struct ProgramHosts {
    IMainFrameHost* frame = nullptr;
    ISongDocumentHost* document = nullptr;
    IModuleCallGuard* guard = nullptr;
};
void SetProgramHosts(const ProgramHosts& hosts);
