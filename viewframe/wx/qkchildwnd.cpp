/*
 * Puts each document view into a tab of the host frame through a chain of template, view and child
 * window. A template tags every view it creates with itself, and a view's OnCreate asks that
 * template for a child window. The template makes the window from its class info, and Create
 * places it as a panel in the host's notebook and adds it to the host as the active child. The
 * child window lets the document veto a close and keeps the document alive through the host when
 * its last view closes. It also tells the host to forget it on Destroy or destruction. Its tab
 * title joins the document name with a view kind taken from the module's string resource.
 */
#include "viewframe/wx/qkchildwnd.h"

#include "platform/message.h"
#include "platform/ui/resources.h"
#include "platform/ui/uitext.h"
#include "viewframe/core/framelogic.h"
#include "viewframe/wx/qkdoc.h"
#include "viewframe/wx/qkframe.h"
#include "viewframe/wx/qkhost.h"

wxIMPLEMENT_DYNAMIC_CLASS(CQkChildWnd, wxPanel);
wxIMPLEMENT_DYNAMIC_CLASS(CQkMidiChildWnd, CQkChildWnd);
wxIMPLEMENT_DYNAMIC_CLASS(CQkView, wxView);
wxIMPLEMENT_DYNAMIC_CLASS(CQkMidiView, CQkView);

// Covers a child deleted without Destroy; Destroy clears `host_`, so the host is told only once.
CQkChildWnd::~CQkChildWnd() {
    if (host_)
        host_->ForgetChild(this);
}

// The host and resource fields are set before the panel exists. The panel's parent is the host's
// notebook, and the doc-child base then links document, view and window. The close handler is
// bound before the client is created and the child is handed to the host. It returns false without
// a host or when the panel cannot be made.
bool CQkChildWnd::Create(wxDocument* doc, wxView* view, CQkHostFrame* host, int resourceId,
                         const std::string& resourceModule) {
    if (!host)
        return false;
    host_ = host;
    resourceId_ = resourceId;
    resourceModule_ = resourceModule;
    if (!wxPanel::Create(host->Notebook(), wxID_ANY))
        return false;
    wxDocChildFrameAnyBase::Create(doc, view, this);
    Bind(wxEVT_CLOSE_WINDOW, &CQkChildWnd::OnCloseWindow, this);
    OnCreateClient();
    host->AddChildFrame(this, GetViewKind(), true);
    return true;
}

// An empty module name reads the string from the default resource module; only the first line of
// the string is used. An empty string falls back to the template's description when the view is a
// CQkView with a template, and otherwise gives an empty kind.
wxString CQkChildWnd::GetViewKind() const {
    std::string text;
    {
        qk::ResourceScope scope(resourceModule_.empty() ? std::string_view("Quintalark") : resourceModule_);
        text = qk::LoadString(resourceId_);
    }
    if (text.empty())
        if (auto* view = dynamic_cast<CQkView*>(m_childView); view && view->GetQkTemplate())
            return view->GetQkTemplate()->GetDescription();  // a module without its string
    return qk::Wx(qk::FirstLine(text));
}

void CQkChildWnd::UpdateTitle(bool maximised) {
    if (!host_)
        return;
    const wxString docTitle = m_childDocument ? m_childDocument->GetUserReadableName() : wxString();
    const std::string title =
        qk::frame::ChildTitle(docTitle.utf8_string(), GetViewKind().utf8_string(), maximised);
    host_->SetChildTitle(this, wxString::FromUTF8(title));
}

void CQkChildWnd::ActivateFrame() {
    if (host_ && host_->GetActiveChild() != this)
        host_->ActivateChild(this);
    if (m_childView)
        m_childView->Activate(true);
}

// `host_` is cleared so the destructor does not forget the child a second time; the panel is
// hidden before wx destroys it.
bool CQkChildWnd::Destroy() {
    if (host_) {
        host_->ForgetChild(this);
        host_ = nullptr;
    }
    Hide();
    return wxPanel::Destroy();
}

bool CQkChildWnd::RouteEvent(wxEvent& event) { return ProcessWindowEventLocally(event); }

// After the panel's own handling, the doc-child base offers the event to the view and document
// before it goes up to the parents.
bool CQkChildWnd::TryBefore(wxEvent& event) {
    if (wxPanel::TryBefore(event))
        return true;
    return TryProcessEvent(event);
}

// Only a close that can be vetoed is refused. When this is the document's last view, the host is
// asked to hold the document before CloseView, so closing the view need not end the document. The
// window is destroyed only if CloseView succeeds.
void CQkChildWnd::OnCloseWindow(wxCloseEvent& event) {
    wxDocument* doc = GetDocument();
    // The document may refuse (its song plays).
    if (auto* qd = dynamic_cast<CQkDocument*>(doc); qd && event.CanVeto() && !qd->CanCloseFrame(this)) {
        event.Veto();
        return;
    }
    // The document's last view: the host may keep the document open without it.
    if (doc && host_ && doc->GetViewsVector().size() == 1 && host_->KeepsDocument(doc))
        host_->HoldDocument(doc);
    if (CloseView(event))
        Destroy();
}

// --- views -----------------------------------------------------------------------

bool CQkView::OnCreate(wxDocument* doc, long flags) {
    // Without a template, creation succeeds with no child frame.
    if (!template_)
        return true;  // a view without a child frame (tests, hidden views)
    return template_->CreateChildFrame(doc, this) != nullptr;
}

bool CQkView::OnClose(bool deleteWindow) {
    // Closing one view closes only its frame; the document manager ends the
    // document with its last view (after asking to save it).
    return true;
}

CQkChildWnd* CQkView::GetChildWnd() const {
    if (auto* f = GetDocChildFrame())
        return dynamic_cast<CQkChildWnd*>(f->GetWindow());
    return nullptr;
}

// On activation, the template's owner is told which melody track this view shows; nothing happens
// without a template or an owner.
void CQkMidiView::NameShownMelody() {
    QkDocTemplate* t = GetQkTemplate();
    if (t && t->GetOwner())
        t->GetOwner()->SetMelodyTrack(ShownMelody());
}

void CQkMidiView::OnActivateView(bool activate, wxView* activeView, wxView* deactiveView) {
    CQkView::OnActivateView(activate, activeView, deactiveView);
    if (activate)
        NameShownMelody();
}

// --- templates -------------------------------------------------------------------

QkDocTemplate::QkDocTemplate(wxDocManager* manager, const wxString& description, const wxString& filter,
                             const wxString& dir, const wxString& ext, const wxString& docTypeName,
                             const wxString& viewTypeName, wxClassInfo* docClass, wxClassInfo* viewClass,
                             wxClassInfo* frameClass, int resourceId, std::string resourceModule,
                             CFrameObject* owner, long flags)
    : wxDocTemplate(manager, description, filter, dir, ext, docTypeName, viewTypeName, docClass, viewClass,
                    flags),
      frameClass_(frameClass),
      resourceId_(resourceId),
      resourceModule_(std::move(resourceModule)),
      owner_(owner) {}

QkDocTemplate::~QkDocTemplate() {
    if (owner_)
        owner_->ForgetTemplate();
}

// Each CQkView made here is tagged with this template, which OnCreate later needs to build its
// child frame.
wxView* QkDocTemplate::DoCreateView() {
    wxView* view = wxDocTemplate::DoCreateView();
    if (auto* qv = dynamic_cast<CQkView*>(view))
        qv->SetQkTemplate(this);
    return view;
}

// Returns null when there is no host, no frame class, a created object that is not a CQkChildWnd,
// or a failed Create, in which case the child is deleted.
CQkChildWnd* QkDocTemplate::CreateChildFrame(wxDocument* doc, wxView* view) {
    CQkHostFrame* host = CQkHostFrame::Get();
    if (!host || !frameClass_)
        return nullptr;
    auto* child = dynamic_cast<CQkChildWnd*>(frameClass_->CreateObject());
    if (!child)
        return nullptr;
    if (!child->Create(doc, view, host, resourceId_, resourceModule_)) {
        delete child;
        return nullptr;
    }
    return child;
}

// Returns the first view whose class name matches exactly, or null for a null document or no
// match.
wxView* FindViewByClassName(wxDocument* doc, const wxString& className) {
    if (!doc)
        return nullptr;
    for (wxView* v : doc->GetViewsVector())
        if (v && v->GetClassInfo() && className == v->GetClassInfo()->GetClassName())
            return v;
    return nullptr;
}
