// The frame point of a view module and its frame objects.
//
// A view module (a shared object "*.dle" in the program's System folder)
// exports one plain function, GetQkFramePoint, that hands the program its frame
// point: a CQkFrame subclass that the module owns. Through it the program
// learns the module's kind, lets it register its document templates, make and
// show its toolbars, open documents and frames, and fetch the caption and icon
// of each outlook-bar item. The point keeps one frame object per view kind;
// most operations take an index and forward to that object (an index past the
// end does nothing and answers 0 or null).
//
// Bars are AUI panes of the host frame owned by a frame object. They are held
// by weak references: whichever of the host frame, the frame object or the
// module goes first, each bar is destroyed exactly once.
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include <wx/bitmap.h>
#include <wx/docview.h>
#include <wx/weakref.h>

#include "viewframe/core/framelogic.h"
#include "viewframe/core/moduleloader.h"

class wxAuiToolBar;
class QkBusyIndicator;
class wxComboBox;
class wxMenuBar;
class wxWindow;
class CFrameObject;
class CQkChildWnd;
class QkDocTemplate;
class CTrackSplitButton;

// One button of a toolbar description.
struct QkToolButton {
    enum Kind { Normal, DropDown, Check, Separator };
    int command = 0;     // the program's command id (0 for a separator)
    int bitmapId = 0;    // bitmap resource of the module; 0: a stock image
    int tipStringId = 0; // tool tip (first line) and status text; 0: none
    Kind kind = Normal;
};

// The edit toolbar the note views share: the tools Select, Write, Delete and
// Line as check buttons, a separator, Snap as a check button, a separator,
// zoom in and zoom out. Each button's bitmap and tip have its command's id.
const std::vector<QkToolButton>& QkEditToolButtons();
// The MIDI views' track toolbar: the outlook button and the track box.
const std::vector<QkToolButton>& QkTrackToolButtons();

// A stock image, or a plain drawn square when the desktop's icon theme lacks it.
wxBitmap QkArtBitmap(const wxString& artId, const wxSize& size);

// Toolbar descriptions by (resource module, toolbar id), registered by the
// modules when they start (resources carry no toolbars).
void RegisterQkToolBar(const std::string& resourceModule, int toolbarId, std::vector<QkToolButton> buttons);
const std::vector<QkToolButton>* FindQkToolBar(const std::string& resourceModule, int toolbarId);

class CFrameObject {
public:
    // The resource id names the view kind's string (caption), icons and
    // toolbars in the module's resources.
    CFrameObject(int resourceId, std::string resourceModule, wxClassInfo* docClass, wxClassInfo* viewClass,
                 wxClassInfo* frameClass);
    virtual ~CFrameObject();
    CFrameObject(const CFrameObject&) = delete;
    CFrameObject& operator=(const CFrameObject&) = delete;

    virtual wxAuiToolBar* AddToolBar(int toolbarId);
    // A bar is made with the shared ids of its buttons' commands; a module whose
    // commands live in its own scope gives them the ids `idOf` makes (and the
    // bar is laid out again). Nothing for a null bar or one it did not register.
    void ApplyToolIds(wxAuiToolBar* bar, int toolbarId, const std::function<int(int)>& idOf);
    virtual bool IsAvailable() { return true; }
    virtual bool CreateToolBars() { return true; }
    virtual void SetMelodyTrack(int track) {}
    virtual void PrepareToPlay(wxDocument* doc) {}
    virtual void SetPlayButton(int state) {}
    virtual wxAuiToolBar* AddSubBar(int toolbarId, bool keep);
    virtual void DestroyBars();
    virtual CQkChildWnd* OpenFrame(wxDocument* doc, bool makeVisible);
    // Opens `path` (empty: a new document) in the template's document: a new
    // one made, loaded or started afresh, or the one the template holds,
    // reloaded. A file that cannot be read opens nothing: a new document is
    // not kept, a held one keeps its song and its file name.
    virtual wxDocument* OpenDocumentFile(const wxString& path, wxDocTemplate* tmpl, bool makeVisible);
    virtual wxDocTemplate* AddDocTemplate(wxDocManager* manager, wxClassInfo* docClass);
    virtual void ShowBars(bool show, bool delay);
    virtual wxString GetTitle();
    virtual wxBitmap GetIcon(bool large);
    virtual CQkChildWnd* FindFrame(wxDocument* doc);
    virtual bool CreateReBar();
    virtual bool CreateAnimation(int animationId);
    virtual bool CreateAddressBar();
    // The menu bar of this view kind (owned by the caller): an override makes
    // it with QkBuildDocumentMenuBar (viewframe/wx/docmenu.h), putting the
    // kind's own menus in. Null: the main frame's menu, made by the same builder.
    virtual wxMenuBar* CreateMenuBar() { return nullptr; }

    int GetResourceId() const { return resourceId_; }
    const std::string& GetResourceModule() const { return resourceModule_; }
    QkDocTemplate* GetTemplate() const { return template_; }
    // The document last opened through this object; null once it is gone.
    wxDocument* GetCurrentDocument() const { return currentDocument_.get(); }
    bool UsesBands() const { return usesBands_; }
    QkBusyIndicator* GetAnimation() const { return animation_.get(); }
    wxComboBox* GetAddressCombo() const { return address_.get(); }
    // Live bars (main row and second row).
    std::vector<wxWindow*> LiveBars() const;
    // Forgets the template (the document manager deleted it).
    void ForgetTemplate() { template_ = nullptr; }

    // The template string the document manager shows for the view kind
    // ("description" of the template): the caption.
    std::string docTypeName = "Quintalark.Document";
    wxString fileFilter = "*.qkn";
    wxString defaultExt = "qkn";

protected:
    wxWindow* MainWindow() const;
    wxAuiToolBar* MakeToolBar(int toolbarId, int paneRow);
    void StartAnimation();
    void StopAnimation();

    std::vector<wxWeakRef<wxWindow>> mainBars_;
    std::vector<wxWeakRef<wxWindow>> subBars_;
    wxWeakRef<QkBusyIndicator> animation_;
    wxWeakRef<wxComboBox> address_;
    wxWeakRef<wxWindow> animationBar_;
    wxWeakRef<wxWindow> addressBar_;
    bool firstShow_ = true;
    bool usesBands_ = true;
    int bandCount_ = 0;
    int addressBand_ = -1;
    QkDocTemplate* template_ = nullptr;
    // Held weakly: the document clears it as it is destroyed.
    wxWeakRef<wxDocument> currentDocument_;
    wxBitmap largeIcon_, smallIcon_;
    wxString caption_;
    int resourceId_;
    std::string resourceModule_;
    wxClassInfo* docClass_;
    wxClassInfo* viewClass_;
    wxClassInfo* frameClass_;
    bool makeVisible_ = true;
};

// The frame object of the MIDI views: the track toolbar (300) whose split button
// shows the melody track the view edits.
class CMidiFrameObject : public CFrameObject {
public:
    using CFrameObject::CFrameObject;
    static constexpr int kTrackToolBar = 300;
    static constexpr int kMelodyMenu = 318;
    static constexpr int kSelectMelodyCommand = 33021;
    static constexpr int kOutlookCommand = 33011;
    // The note views' edit commands: the tools (tool = command - kToolSelect;
    // 33018 is no tool), Snap, the zoom.
    static constexpr int kToolSelect = 33015;
    static constexpr int kToolLine = 33019;
    static constexpr int kSnapCommand = 33020;
    static constexpr int kZoomInCommand = 33225;
    static constexpr int kZoomOutCommand = 33226;
    // The melody choices of the track box and the views' menus.
    static constexpr int kMelody1Command = 33029;
    static constexpr int kMelody2Command = 33030;
    static constexpr int kMelodyTwoCommand = 33031;
    static constexpr int kMelodyOneCommand = 33231;

    bool CreateToolBars() override;
    void SetMelodyTrack(int track) override;
    void PrepareToPlay(wxDocument* doc) override;
    wxAuiToolBar* AddSubBar(int toolbarId, bool keep) override;
    void DestroyBars() override;
    bool CreateReBar() override;

    CTrackSplitButton* GetTrackButton() const;
    wxAuiToolBar* GetTrackBar() const;

private:
    wxWeakRef<wxWindow> trackBar_;
    wxWeakRef<wxWindow> trackButton_;
};

class CQkFrame : public wxObject {
public:
    CQkFrame() = default;
    ~CQkFrame() override;

    virtual bool IsFrameEnabled() { return true; }
    virtual wxComboBox* GetAddressCombo() { return nullptr; }
    virtual QkBusyIndicator* GetAnimateCtrl() { return nullptr; }
    virtual bool IsNumberBarVisible() { return false; }
    virtual wxWindow* GetNumberedBar() { return nullptr; }
    virtual void SetNumberBarVisible(bool) {}
    virtual int GetFrameFlag() { return qk::frame::kKindNone; }
    virtual int GetFrameCount() { return 1; }
    virtual void SetChordFlag(wxDocument*, unsigned, unsigned, int) {}
    virtual wxDocTemplate* AddDocTemplate(wxClassInfo* docClass) { return nullptr; }
    virtual wxDocument* OpenDocument(const wxString& path, wxDocTemplate* tmpl, int flag) { return nullptr; }
    virtual CQkChildWnd* OpenView(wxDocument* doc, bool makeVisible, int index);
    virtual void SetPlayButton(int state, int index);
    virtual void SetMelodyTrack(int track, int index);
    virtual void DestroyBars(int index);
    virtual void ShowBars(bool show, bool delay, int index);
    virtual void ShowBarsIfActive(bool show, bool delay, int index);
    virtual bool CreateToolBar(int animationId, int index);
    virtual wxBitmap GetItemIcon(bool large, int index);
    virtual wxString GetItemText(int index);
    virtual void PrepareToPlay(wxDocument* doc);

    CFrameObject* GetFrameObject(int index) const;
    int GetFrameObjectCount() const { return static_cast<int>(objects_.size()); }
    // Takes ownership.
    CFrameObject* AddFrameObject(std::unique_ptr<CFrameObject> object);
    // Every frame object's bars (used at the main frame's end).
    void DestroyAllBars();

protected:
    std::vector<std::unique_ptr<CFrameObject>> objects_;

private:
    wxDECLARE_DYNAMIC_CLASS(CQkFrame);
};

// The frame point of a module with one MIDI view kind (its frame object 0):
// the kind's template is the point's; a frame object's bars are the track
// toolbar and the kind's own toolbar `toolBarId`, then the animation and the
// rebar.
class CQkMidiViewFrame : public CQkFrame {
public:
    explicit CQkMidiViewFrame(int toolBarId) : toolBarId_(toolBarId) {}
    wxDocTemplate* AddDocTemplate(wxClassInfo* docClass) override;
    bool CreateToolBar(int animationId, int index) override;

private:
    int toolBarId_;
};

// --- the module contract --------------------------------------------------------
// Every view module defines (once):
//     QK_FRAME_POINT_EXPORT CQkFrame* GetQkFramePoint();
// and may define two more exports that the program calls if they are there:
//
//     QK_FRAME_POINT_EXPORT const qk::ModuleCommandTable* QkModuleCommandIds();
// The module's command ids with their names, under the module's name as their
// scope. The program registers them right after binding the point (a module
// never registers its ids itself): an id that the program or the framework
// holds under the same name is that shared command; one they hold under
// another name refuses the module. The module's other ids are its own: its
// views bind qk::CommandToWx(scope, id), and qk::CommandIds().FromWxScoped
// gives back (scope, id). For example:
//     const qk::ModuleCommandId kIds[] = {{32778, "ID_SHARP"}, {33344, "ID_PLAY_PLAY"}};
//     const qk::ModuleCommandTable kTable{"Gallidor", kIds, std::size(kIds)};
//     QK_FRAME_POINT_EXPORT const qk::ModuleCommandTable* QkModuleCommandIds() { return &kTable; }
//
//     QK_FRAME_POINT_EXPORT void QkModuleShutdown();
// Called once as the program ends, while its main frame, the wx application
// and the document manager still exist (documents are closed by then): the
// module frees its bars, bitmaps and frame point. The point is not called
// after it.
//
// Every call the program makes into a module while it starts (the exports,
// GetFrameFlag, AddDocTemplate, CreateToolBar, ShowBars, GetFrameCount,
// GetItemText, GetItemIcon) is guarded: a module that throws is refused and
// named in the start-up message; its templates leave the document manager, its
// bars are destroyed, its command ids are forgotten and its point is never
// called again. Its code stays loaded (objects it made may still refer to it).
#define QK_FRAME_POINT_EXPORT extern "C" __attribute__((visibility("default")))
using QkFramePointFn = CQkFrame* (*)();
using QkPrintPointFn = CQkFrame* (*)();
using QkModuleCommandIdsFn = qk::ModuleCommandIdsFn;
using QkModuleShutdownFn = qk::ModuleShutdownFn;
inline constexpr const char* kQkFramePointSymbol = qk::kFramePointSymbol;
inline constexpr const char* kQkPrintPointSymbol = "GetQkPrintPoint";
inline constexpr const char* kQkCommandIdsSymbol = qk::kCommandIdsSymbol;
inline constexpr const char* kQkModuleShutdownSymbol = qk::kShutdownSymbol;
