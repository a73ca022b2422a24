// The main window that view modules live in: a document parent frame whose
// client area is managed by AUI. Toolbars and side bars are AUI panes; the
// views' child frames (CQkChildWnd, panels) are pages of the notebook in the
// centre. Commands reach the active child first, then its view, its document,
// the document manager and last the frame itself.
//
// One host exists per process (the program's main frame); CQkHostFrame::Get()
// finds it for the frame objects of the modules.
#pragma once

#include <vector>

#include <wx/aui/aui.h>
#include <wx/aui/auibook.h>
#include <wx/docview.h>

#include "viewframe/core/chordedit.h"

class CQkChildWnd;
class CFrameObject;

class CQkHostFrame : public wxDocParentFrame {
public:
    CQkHostFrame(wxDocManager* manager, wxFrame* parent, wxWindowID id, const wxString& title,
                 const wxPoint& pos = wxDefaultPosition, const wxSize& size = wxDefaultSize,
                 long style = wxDEFAULT_FRAME_STYLE);
    ~CQkHostFrame() override;

    // The host of the process, or null.
    static CQkHostFrame* Get();

    wxAuiManager& Aui() { return aui_; }
    wxAuiNotebook* Notebook() const { return notebook_; }

    // Child frames (notebook pages).
    void AddChildFrame(CQkChildWnd* child, const wxString& title, bool select);
    void ActivateChild(CQkChildWnd* child);
    CQkChildWnd* GetActiveChild() const;
    std::vector<CQkChildWnd*> Children() const;
    // Takes the page out of the notebook (the child is being destroyed).
    void ForgetChild(CQkChildWnd* child);
    void SetChildTitle(CQkChildWnd* child, const wxString& title);

    // Toolbars and other bars: panes owned by a frame object. Showing one
    // object's bars hides every other object's (the status bar and panes
    // without an owner stay).
    void AddBar(CFrameObject* owner, wxWindow* bar, const wxAuiPaneInfo& info);
    void ShowOwnedBars(CFrameObject* owner, bool show);
    void HideBarsExcept(CFrameObject* owner);
    // Detaches a bar before it is destroyed; unknown bars are ignored.
    void RemoveBar(wxWindow* bar);
    void UpdateLayout() { aui_.Update(); }

    // Whether the main frame may not close now (the song plays).
    virtual bool IsBusy() const { return false; }

    // A view asks to edit the chord at a tick (the edit holds the chord in
    // force there): the main frame's chord pickers open at the mouse once the
    // view's event is over, and the chord chosen in them is written at that
    // tick. Nothing here.
    virtual void EditChord(const qk::ChordEdit& edit) {}

    // Whether a document stays open when its last view closes (the host then
    // holds it until a new view opens on it or the document is closed).
    virtual bool KeepsDocument(wxDocument* doc) const { return false; }
    // Holds the document open without a view of its own; a view that opens
    // on it ends the hold. Closing the document ends it too.
    void HoldDocument(wxDocument* doc);
    static bool IsHeld(wxDocument* doc);
    // Closes the active child frame the way its tab's close button does.
    void CloseActiveChild();

protected:
    bool TryBefore(wxEvent& event) override;
    // A child became active (or none: nullptr); the menu bar follows.
    virtual void OnChildActivated(CQkChildWnd* child);

private:
    void OnPageChanged(wxAuiNotebookEvent& event);
    void OnPageClose(wxAuiNotebookEvent& event);
    void ReleaseDocument(wxDocument* doc);
    void OnClose(wxCloseEvent& event);

    wxAuiManager aui_;
    wxAuiNotebook* notebook_ = nullptr;
    struct Bar {
        CFrameObject* owner;
        wxWeakRef<wxWindow> window;
    };
    std::vector<Bar> bars_;
    wxEvent* routing_ = nullptr;
    CQkChildWnd* lastActive_ = nullptr;
};
