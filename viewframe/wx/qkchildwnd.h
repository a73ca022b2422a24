// Child frames, views and templates of the view modules.
//
// A child frame is a panel in the main frame's notebook (CQkHostFrame); it is
// tied to one view and one document like a document child frame: closing it
// closes the view, deleting the view destroys it. QkDocTemplate adds the frame
// class and the resource id of a view kind to the document template, and every
// CQkView makes its child frame through its template when it is created.
#pragma once

#include <string>

#include <wx/docview.h>
#include <wx/panel.h>

class CQkHostFrame;
class CQkView;
class CFrameObject;

class CQkChildWnd : public wxPanel, public wxDocChildFrameAnyBase {
public:
    CQkChildWnd() = default;
    ~CQkChildWnd() override;

    // Makes the panel a page of the host's notebook for the document's view.
    bool Create(wxDocument* doc, wxView* view, CQkHostFrame* host, int resourceId,
                const std::string& resourceModule);

    // Called once the frame is a page: a module's frame makes its windows here.
    virtual void OnCreateClient() {}

    // Shows a track in a lane mode (piano roll lanes, controller lanes).
    virtual void SetTrackView(int track, int mode, int parameter) {}

    int GetResourceId() const { return resourceId_; }
    const std::string& GetResourceModule() const { return resourceModule_; }
    // The view kind: the first line of the frame's resource string.
    wxString GetViewKind() const;
    // The view kind, or "document:kind" when the frame fills the window.
    void UpdateTitle(bool maximised);

    // Activates the view (the document manager's current view) and the page.
    void ActivateFrame();
    // Another frame (or none) became the active one; nothing here.
    virtual void OnDeactivateFrame() {}
    bool Destroy() override;

    // The view this frame's events go to first (as a document child frame does).
    bool RouteEvent(wxEvent& event);

protected:
    bool TryBefore(wxEvent& event) override;

private:
    void OnCloseWindow(wxCloseEvent& event);

    CQkHostFrame* host_ = nullptr;
    int resourceId_ = 0;
    std::string resourceModule_;

    wxDECLARE_DYNAMIC_CLASS(CQkChildWnd);
};

// The child frame of the MIDI views: the transport key flags, and readying the
// view for playback.
class CQkMidiChildWnd : public CQkChildWnd {
public:
    virtual void PrepareToPlay(wxDocument* doc) {}
    bool spaceHeld = false;
    bool enterHeld = false;

private:
    wxDECLARE_DYNAMIC_CLASS(CQkMidiChildWnd);
};

class QkDocTemplate;

// The base of every view of the modules: it makes its child frame through its
// template when it is created.
class CQkView : public wxView {
public:
    bool OnCreate(wxDocument* doc, long flags) override;
    bool OnClose(bool deleteWindow) override;
    void OnDraw(wxDC*) override {}
    QkDocTemplate* GetQkTemplate() const { return template_; }
    void SetQkTemplate(QkDocTemplate* t) { template_ = t; }
    CQkChildWnd* GetChildWnd() const;

private:
    QkDocTemplate* template_ = nullptr;
    wxDECLARE_DYNAMIC_CLASS(CQkView);
};

// The view base of the MIDI views.
class CQkMidiView : public CQkView {
public:
    int GetTrack() const { return track_; }
    void SetTrack(int track) { track_ = track; }
    virtual void OnHook() {}
    // Whether Space and Enter drive the transport while this view is active.
    virtual bool AcceptsTransportKeys() const { return true; }
    // The melody the view shows, as its kind's track box names it: 1 or 2, 0
    // both melodies.
    virtual int ShownMelody() const { return track_; }
    // Names ShownMelody() on the track box of the view's kind (through the
    // frame object that made its template). The view calls it when what it
    // shows changes; activation calls it, so the box names the active view's
    // melody from its first showing on.
    void NameShownMelody();
    void OnActivateView(bool activate, wxView* activeView, wxView* deactiveView) override;

protected:
    int track_ = 1;
    int second_ = 0;

private:
    wxDECLARE_DYNAMIC_CLASS(CQkMidiView);
};

// A document template that knows its view kind's child-frame class, its
// resource id and resource module, and the frame object that made it.
class QkDocTemplate : public wxDocTemplate {
public:
    QkDocTemplate(wxDocManager* manager, const wxString& description, const wxString& filter,
                  const wxString& dir, const wxString& ext, const wxString& docTypeName,
                  const wxString& viewTypeName, wxClassInfo* docClass, wxClassInfo* viewClass,
                  wxClassInfo* frameClass, int resourceId, std::string resourceModule,
                  CFrameObject* owner = nullptr, long flags = wxTEMPLATE_VISIBLE);
    ~QkDocTemplate() override;

    wxClassInfo* GetFrameClassInfo() const { return frameClass_; }
    int GetResourceId() const { return resourceId_; }
    const std::string& GetResourceModule() const { return resourceModule_; }
    CFrameObject* GetOwner() const { return owner_; }
    void ForgetOwner() { owner_ = nullptr; }

    // Makes the child frame for a view of this template; null on failure.
    CQkChildWnd* CreateChildFrame(wxDocument* doc, wxView* view);

protected:
    wxView* DoCreateView() override;

private:
    wxClassInfo* frameClass_;
    int resourceId_;
    std::string resourceModule_;
    CFrameObject* owner_;
};

// The first document view whose class name is `className` (exact), or null.
wxView* FindViewByClassName(wxDocument* doc, const wxString& className);
