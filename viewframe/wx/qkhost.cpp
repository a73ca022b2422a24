#include "viewframe/wx/qkhost.h"

#include <algorithm>

#include "viewframe/wx/qkchildwnd.h"

namespace {
CQkHostFrame* g_host = nullptr;

// The view by which the host holds a document open: no window, no drawing; it
// closes with the document and never closes the document itself.
class CQkDocumentHold : public wxView {
public:
    explicit CQkDocumentHold(wxWindow* host) { SetFrame(host); }
    void OnDraw(wxDC*) override {}
    bool OnClose(bool) override { return true; }
    // The host's title is the host's own business.
    void OnChangeFilename() override {}
};

bool IsWithin(wxObject* object, wxWindow* window) {
    auto* w = dynamic_cast<wxWindow*>(object);
    for (; w; w = w->GetParent())
        if (w == window)
            return true;
    return false;
}
}  // namespace

CQkHostFrame::CQkHostFrame(wxDocManager* manager, wxFrame* parent, wxWindowID id, const wxString& title,
                           const wxPoint& pos, const wxSize& size, long style)
    : wxDocParentFrame(manager, parent, id, title, pos, size, style) {
    aui_.SetManagedWindow(this);
    notebook_ = new wxAuiNotebook(this, wxID_ANY, wxDefaultPosition, wxDefaultSize,
                                  wxAUI_NB_TOP | wxAUI_NB_TAB_MOVE | wxAUI_NB_SCROLL_BUTTONS |
                                      wxAUI_NB_CLOSE_ON_ACTIVE_TAB);
    aui_.AddPane(notebook_, wxAuiPaneInfo().Name("notebook").CenterPane().PaneBorder(false));
    notebook_->Bind(wxEVT_AUINOTEBOOK_PAGE_CHANGED, &CQkHostFrame::OnPageChanged, this);
    notebook_->Bind(wxEVT_AUINOTEBOOK_PAGE_CLOSE, &CQkHostFrame::OnPageClose, this);
    Bind(wxEVT_CLOSE_WINDOW, &CQkHostFrame::OnClose, this);
    // Ctrl+F4 closes the active view, as its tab's close button does.
    const int closeChild = wxWindow::NewControlId();
    Bind(wxEVT_MENU, [this](wxCommandEvent&) { CloseActiveChild(); }, closeChild);
    wxAcceleratorEntry keys[] = {{wxACCEL_CTRL, WXK_F4, closeChild}};
    SetAcceleratorTable(wxAcceleratorTable(1, keys));
    if (!g_host)
        g_host = this;
}

CQkHostFrame::~CQkHostFrame() {
    if (g_host == this)
        g_host = nullptr;
    aui_.UnInit();
}

CQkHostFrame* CQkHostFrame::Get() { return g_host; }

void CQkHostFrame::HoldDocument(wxDocument* doc) {
    if (!doc || IsHeld(doc))
        return;
    auto* hold = new CQkDocumentHold(this);
    hold->SetDocument(doc);
}

bool CQkHostFrame::IsHeld(wxDocument* doc) {
    if (doc)
        for (wxView* v : doc->GetViewsVector())
            if (dynamic_cast<CQkDocumentHold*>(v))
                return true;
    return false;
}

void CQkHostFrame::ReleaseDocument(wxDocument* doc) {
    if (!doc)
        return;
    // Only while the document has another view: the hold never ends the document.
    for (wxView* v : doc->GetViewsVector())
        if (dynamic_cast<CQkDocumentHold*>(v) && doc->GetViewsVector().size() > 1)
            delete v;
}

void CQkHostFrame::AddChildFrame(CQkChildWnd* child, const wxString& title, bool select) {
    ReleaseDocument(child->GetDocument());
    notebook_->AddPage(child, title, select);
    if (select)
        OnChildActivated(child);
}

void CQkHostFrame::ActivateChild(CQkChildWnd* child) {
    const int page = notebook_->GetPageIndex(child);
    if (page == wxNOT_FOUND)
        return;
    if (notebook_->GetSelection() != page)
        notebook_->SetSelection(static_cast<size_t>(page));
    OnChildActivated(child);
}

CQkChildWnd* CQkHostFrame::GetActiveChild() const {
    const int page = notebook_ ? notebook_->GetSelection() : wxNOT_FOUND;
    // While a page goes (a child frame closing), the selection may still name
    // it: a control of a page that paints then sends its events through here.
    if (page == wxNOT_FOUND || static_cast<size_t>(page) >= notebook_->GetPageCount())
        return nullptr;
    return dynamic_cast<CQkChildWnd*>(notebook_->GetPage(static_cast<size_t>(page)));
}

std::vector<CQkChildWnd*> CQkHostFrame::Children() const {
    std::vector<CQkChildWnd*> out;
    for (size_t i = 0; i < notebook_->GetPageCount(); ++i)
        if (auto* c = dynamic_cast<CQkChildWnd*>(notebook_->GetPage(i)))
            out.push_back(c);
    return out;
}

void CQkHostFrame::ForgetChild(CQkChildWnd* child) {
    if (lastActive_ == child)
        lastActive_ = nullptr;
    if (!notebook_)
        return;
    const int page = notebook_->GetPageIndex(child);
    if (page != wxNOT_FOUND) {
        notebook_->RemovePage(static_cast<size_t>(page));
        OnChildActivated(GetActiveChild());
    }
}

void CQkHostFrame::SetChildTitle(CQkChildWnd* child, const wxString& title) {
    const int page = notebook_->GetPageIndex(child);
    if (page != wxNOT_FOUND)
        notebook_->SetPageText(static_cast<size_t>(page), title);
}

void CQkHostFrame::AddBar(CFrameObject* owner, wxWindow* bar, const wxAuiPaneInfo& info) {
    aui_.AddPane(bar, info);
    bars_.push_back({owner, bar});
}

void CQkHostFrame::ShowOwnedBars(CFrameObject* owner, bool show) {
    for (auto& b : bars_)
        if (b.owner == owner && b.window)
            aui_.GetPane(b.window.get()).Show(show);
}

void CQkHostFrame::HideBarsExcept(CFrameObject* owner) {
    for (auto& b : bars_)
        if (b.owner != owner && b.owner && b.window)
            aui_.GetPane(b.window.get()).Hide();
}

void CQkHostFrame::RemoveBar(wxWindow* bar) {
    bars_.erase(std::remove_if(bars_.begin(), bars_.end(),
                               [bar](const Bar& b) { return !b.window || b.window.get() == bar; }),
                bars_.end());
    if (bar && aui_.GetPane(bar).IsOk())
        aui_.DetachPane(bar);
}

bool CQkHostFrame::TryBefore(wxEvent& event) {
    // Commands go to the active child frame (and so its view and document)
    // before the frame's own handlers; events that come from inside the child
    // have been there already.
    if (routing_ != &event && (event.IsCommandEvent() || event.GetEventType() == wxEVT_UPDATE_UI)) {
        CQkChildWnd* child = GetActiveChild();
        if (child && !IsWithin(event.GetEventObject(), child)) {
            wxEvent* saved = routing_;
            routing_ = &event;
            const bool done = child->RouteEvent(event);
            routing_ = saved;
            if (done)
                return true;
        }
    }
    return wxDocParentFrame::TryBefore(event);
}

void CQkHostFrame::OnChildActivated(CQkChildWnd* child) {
    if (child == lastActive_)
        return;
    CQkChildWnd* was = lastActive_;
    lastActive_ = child;
    // The frame that was active hears that it no longer is (a frame that
    // goes away is forgotten first).
    if (was)
        was->OnDeactivateFrame();
    if (child)
        child->ActivateFrame();
}

void CQkHostFrame::OnPageChanged(wxAuiNotebookEvent& event) {
    OnChildActivated(GetActiveChild());
    event.Skip();
}

void CQkHostFrame::OnPageClose(wxAuiNotebookEvent& event) {
    // The child decides (its document refuses while the song plays); it takes
    // itself out of the notebook.
    event.Veto();
    const int page = event.GetSelection();
    if (page == wxNOT_FOUND)
        return;
    if (auto* child = dynamic_cast<CQkChildWnd*>(notebook_->GetPage(static_cast<size_t>(page))))
        child->Close();
}

void CQkHostFrame::CloseActiveChild() {
    const int page = notebook_->GetSelection();
    if (page == wxNOT_FOUND)
        return;
    wxAuiNotebookEvent close(wxEVT_AUINOTEBOOK_PAGE_CLOSE, notebook_->GetId());
    close.SetSelection(page);
    close.SetEventObject(notebook_);
    notebook_->GetEventHandler()->ProcessEvent(close);
    if (close.IsAllowed())  // nobody vetoed: the notebook's own way
        notebook_->DeletePage(static_cast<size_t>(page));
}

void CQkHostFrame::OnClose(wxCloseEvent& event) {
    if (IsBusy() && event.CanVeto()) {
        event.Veto();
        return;
    }
    event.Skip();
}
