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

#include "viewframe/core/edittool.h"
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

// One view kind of a module: its document template, its bars (AUI panes of
// the host frame), its caption and icons, its menu bar. The frame point owns
// it; the program reaches it through the point's index-taking calls, and the
// main frame also directly (FindFrame, CreateMenuBar). Every call comes on the
// user-interface thread. An override may call the base and add to it; one that
// throws from a call the program guards refuses its module.
class CFrameObject {
public:
    // The resource id names the view kind's string (caption), icons and
    // toolbars in the module's resources.
    CFrameObject(int resourceId, std::string resourceModule, wxClassInfo* docClass, wxClassInfo* viewClass,
                 wxClassInfo* frameClass);
    // Destroys the bars still alive and tells the template its owner is gone.
    virtual ~CFrameObject();
    CFrameObject(const CFrameObject&) = delete;
    CFrameObject& operator=(const CFrameObject&) = delete;

    // Makes the registered toolbar `toolbarId` (RegisterQkToolBar) as a hidden
    // pane in the main row and keeps it among this kind's bars. Called from the
    // kind's CreateToolBars / the point's CreateToolBar. Overrides give the
    // buttons the module's own ids (ApplyToolIds) or keep the bar to change its
    // pictures later. Default: null when there is no host frame or no such
    // registered toolbar.
    virtual wxAuiToolBar* AddToolBar(int toolbarId);
    // A bar is made with the shared ids of its buttons' commands; a module whose
    // commands live in its own scope gives them the ids `idOf` makes (and the
    // bar is laid out again). Nothing for a null bar or one it did not register.
    void ApplyToolIds(wxAuiToolBar* bar, int toolbarId, const std::function<int(int)>& idOf);
    // Whether the kind can be offered at all. Nothing calls it today (a point
    // says how many kinds it offers through GetFrameCount). Default: true.
    virtual bool IsAvailable() { return true; }
    // Makes the kind's standing bars before any other (CQkFrame::CreateToolBar
    // calls it first; false there means no bars). CMidiFrameObject makes the
    // track toolbar; the notation kinds add their palette and note bar.
    // Default: true, no bars.
    virtual bool CreateToolBars() { return true; }
    // The melody track (0-based) that the kind's frame now shows, for its track
    // button. Called by CQkFrame::SetMelodyTrack and by a child frame whose shown
    // melody changed. Only updates bars. Default: nothing.
    virtual void SetMelodyTrack(int track) {}
    // One step of the play follow loop on `doc` (CQkFrame::PrepareToPlay, from
    // the document's OnPlay while the song plays). Must be quick and must not
    // edit the song. Default: nothing; CMidiFrameObject hands it to the
    // kind's frame when that is the active child.
    virtual void PrepareToPlay(wxDocument* doc) {}
    // Whether the song plays (1) or not (0), for a play button on the kind's
    // bars. Called by CQkFrame::SetPlayButton when playing starts and stops.
    // Only changes pictures. Default: nothing.
    virtual void SetPlayButton(int state) {}
    // Makes the registered toolbar `toolbarId` as a hidden pane in the second
    // row; `keep` adds it to the kind's bars (shown and destroyed with them).
    // Nothing in the program calls it. Default: the bar, or null as AddToolBar;
    // CMidiFrameObject makes a palette pane instead and answers null.
    virtual wxAuiToolBar* AddSubBar(int toolbarId, bool keep);
    // Destroys every bar of the kind, each once (CQkFrame::DestroyBars and
    // DestroyAllBars at the main frame's end, the destructor). An override
    // drops what it holds of its bars and calls the base. Safe to call again.
    virtual void DestroyBars();
    // Opens (or activates) the kind's frame on `doc`: an existing one is
    // activated, else the template makes a view and frame, and with
    // `makeVisible` the view is updated and the frame activated. Called by
    // CQkFrame::OpenView. Default: the frame, or null without a template or doc.
    virtual CQkChildWnd* OpenFrame(wxDocument* doc, bool makeVisible);
    // Opens `path` (empty: a new document) in the template's document: a new
    // one made, loaded or started afresh, or the one the template holds,
    // reloaded. A file that cannot be read opens nothing: a new document is
    // not kept, a held one keeps its song and its file name. Called by the
    // points' OpenDocument (the print point's for the main template, the
    // browser's for its pages).
    virtual wxDocument* OpenDocumentFile(const wxString& path, wxDocTemplate* tmpl, bool makeVisible);
    // Makes the kind's document template in `manager` with `docClass` (the
    // program's song document; null keeps the class given at construction),
    // the kind's caption and the file filter; invisible in the file dialogs for
    // ".qkn". Called by the point's AddDocTemplate while the program starts.
    // Default: the template, or null without a document or view class.
    virtual wxDocTemplate* AddDocTemplate(wxDocManager* manager, wxClassInfo* docClass);
    // Shows (hiding every other kind's bars first) or hides the kind's bars
    // and lays out the host frame. Called by CQkFrame::ShowBars: at start-up
    // and whenever one of the kind's frames becomes the active child. An
    // override may show more (the notation palette). `delay` is unused.
    virtual void ShowBars(bool show, bool delay);
    // The kind's caption: the first line of its resource string (the class name
    // of its view without one); read once. Used for the template, the outlook
    // item (CQkFrame::GetItemText) and the palette's caption.
    virtual wxString GetTitle();
    // The kind's icon, 32 (large) or 16 pixels, from its resources, else a
    // stock picture; made once. Used for the outlook item (GetItemIcon).
    virtual wxBitmap GetIcon(bool large);
    // The kind's frame on `doc` (null: the document last opened through this
    // object), or null. Called by OpenFrame, and by the main frame to learn
    // which kind an activated child is. Must not change anything.
    virtual CQkChildWnd* FindFrame(wxDocument* doc);
    // Puts the kind's main-row bars side by side as bands of one row. Called
    // by CQkFrame::CreateToolBar after the bars are made. Default: false when
    // the kind uses no bands or there is no host frame.
    virtual bool CreateReBar();
    // Makes the busy animation at the end of the kind's main row (once).
    // Called by CQkFrame::CreateToolBar with a nonzero animation id. Default:
    // whether the animation bar exists.
    virtual bool CreateAnimation(int animationId);
    // Makes the address bar, a combo box filled from the typed-address history
    // of the settings (once). Called by the browser's CreateToolBar; the
    // browser's override fills and binds it. Default: whether the bar exists.
    virtual bool CreateAddressBar();
    // The menu bar of this view kind (owned by the caller): an override makes
    // it with QkBuildDocumentMenuBar (viewframe/wx/docmenu.h), putting the
    // kind's own menus in. Called once by the main frame (guarded) the first
    // time one of the kind's frames becomes active; the frame keeps it.
    // Null (the default): the main frame's menu, made by the same builder.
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
    // The note views' edit commands: the tools (EditToolOfCommand; 33018 is
    // no tool), Snap, the zoom.
    static constexpr int kToolSelect = qk::kFirstEditToolCommand;
    static constexpr int kToolLine = qk::kLastEditToolCommand;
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

// A module's frame point (see the module contract below): the one object
// the program holds of a module. The program calls it on the user-interface
// thread only, always through its guard (a point that throws is refused and
// never called again). Calls taking `index` name a frame object (a view
// kind); an index past the end does nothing and answers 0 or null.
class CQkFrame : public wxObject {
public:
    CQkFrame() = default;
    ~CQkFrame() override;

    // Whether the point's views may be used now. The program does not ask it
    // today. Default: true.
    virtual bool IsFrameEnabled() { return true; }
    // The browser's address box and busy animation, for the module's own
    // frames and its tests; the program never asks. Default: null.
    virtual wxComboBox* GetAddressCombo() { return nullptr; }
    virtual QkBusyIndicator* GetAnimateCtrl() { return nullptr; }
    // The notation palette ("number bar"): whether it is shown, the window,
    // and showing or hiding it. Only the notation point answers; the program
    // does not call them. Defaults: false, null, nothing.
    virtual bool IsNumberBarVisible() { return false; }
    virtual wxWindow* GetNumberedBar() { return nullptr; }
    virtual void SetNumberBarVisible(bool) {}
    // The point's kind (qk::frame::kKind*), asked once as the program binds the
    // module; it decides the point's slot (style, notation, piano roll,
    // browser, print) and its outlook items; a print kind in System/ only
    // offers the print layout and is freed again. Must only answer. Default:
    // none (bound, but in no slot).
    virtual int GetFrameFlag() { return qk::frame::kKindNone; }
    // How many view kinds the point offers in the outlook bar (its first
    // frame objects), asked as the outlook bar is filled. Default: 1.
    virtual int GetFrameCount() { return 1; }
    // Shows the style point's chord grid of `doc` in display `mode` (0 the
    // parts' switches, 1 tall melodies, 2 the level curve `part`), when the
    // main frame opens a style part view (right after OpenView). Only the style
    // point answers. Default: nothing.
    virtual void SetChordFlag(wxDocument*, unsigned, unsigned, int) {}
    // Adds the point's document templates to the document manager with the
    // program's document class `docClass`, once as the program starts (the
    // print point's is the main template). Answers the template the program
    // keeps for it (the style point's opens songs). Default: null, no template.
    virtual wxDocTemplate* AddDocTemplate(wxClassInfo* docClass) { return nullptr; }
    // Opens `path` (empty: new) in a document of the point's own template
    // `tmpl`: files that a module's template claims, outlook items of a kind
    // with no frame on the song, help pages in the browser. `flag` is the
    // frame object index for outlook items, nonzero "make visible" otherwise.
    // Answers the document, or null (nothing opened). Default: null.
    virtual wxDocument* OpenDocument(const wxString& path, wxDocTemplate* tmpl, int flag) { return nullptr; }
    // Opens or activates kind `index`'s frame on the song `doc` (outlook items,
    // the views' "open view" messages, the style view as a song opens).
    // Answers the frame, or null when the kind shows no song. Default:
    // that frame object's OpenFrame.
    virtual CQkChildWnd* OpenView(wxDocument* doc, bool makeVisible, int index);
    // Playing started (1) or stopped (0): the document calls it on every point
    // with index 0. Default: frame object `index`'s SetPlayButton.
    virtual void SetPlayButton(int state, int index);
    // The melody track shown by kind `index`, for its track button. Default:
    // that frame object's SetMelodyTrack.
    virtual void SetMelodyTrack(int track, int index);
    // Destroys kind `index`'s bars. Default: that frame object's DestroyBars.
    virtual void DestroyBars(int index);
    // Shows or hides kind `index`'s bars: the program calls it at start-up for
    // kind 0 and whenever a frame of the kind becomes the active child.
    // Default: that frame object's ShowBars.
    virtual void ShowBars(bool show, bool delay, int index);
    // ShowBars only while kind `index`'s frame on its current document is the
    // active child. Nothing in the program calls it. Default: as said.
    virtual void ShowBarsIfActive(bool show, bool delay, int index);
    // Makes kind `index`'s bars, once per kind: at start-up for kind 0 of every
    // point, for another kind the first time one of its frames is activated.
    // `animationId` nonzero adds the busy animation. False: the kind has no
    // bars. Default: CreateToolBars, the animation, CreateReBar.
    virtual bool CreateToolBar(int animationId, int index);
    // The outlook item's icon and caption of kind `index`, asked as the outlook
    // bar is filled. Defaults: that frame object's GetIcon and GetTitle.
    virtual wxBitmap GetItemIcon(bool large, int index);
    virtual wxString GetItemText(int index);
    // One step of the play follow loop: the document calls it on every point
    // on each timer step while the song plays and the position lies within the
    // song. Must be quick. Default: every frame object's PrepareToPlay.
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
