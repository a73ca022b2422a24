/*
 * Builds each view kind's toolbars from descriptions that modules register in a shared,
 * mutex-guarded registry keyed by (resource module, toolbar id), and puts them as hidden AUI panes
 * in the host frame. Frame objects hold those bars by weak references, so destroying a bar from
 * any side leaves a null reference rather than a dangling one. CQkFrame forwards its index-taking
 * calls to the frame object at that index. CreateToolBar runs CreateToolBars, then the animation,
 * then CreateReBar, and CreateReBar only lays out main-row bars that already exist. Bars stay
 * hidden until ShowBars, which hides every other kind's bars first.
 */
#include "viewframe/wx/qkframe.h"

#include <map>
#include <mutex>

#include <wx/artprov.h>
#include <wx/aui/auibar.h>
#include <wx/combobox.h>
#include <wx/dcmemory.h>

#include "platform/ui/commandids.h"
#include "platform/ui/resources.h"
#include "platform/ui/uitext.h"
#include "platform/ui/settings.h"
#include "platform/ui/wxresources.h"
#include "viewframe/wx/busyindicator.h"
#include "viewframe/wx/qkchildwnd.h"
#include "viewframe/wx/qkhost.h"
#include "viewframe/wx/smallcontrols.h"

wxIMPLEMENT_DYNAMIC_CLASS(CQkFrame, wxObject);

namespace {

// Guards every insert into and lookup of the toolbar registry, since modules may register their
// descriptions while others are read.
std::mutex g_toolbarsMutex;
// A function-local static, so the map is built on first use no matter when the first registration
// happens.
std::map<std::pair<std::string, int>, std::vector<QkToolButton>>& ToolBars() {
    static std::map<std::pair<std::string, int>, std::vector<QkToolButton>> bars;
    return bars;
}

// The texts in the module's scope: a button's tip is its prompt's first line.
constexpr qk::UiTexts Text;

// String id 0 yields an empty string, so the button gets no tooltip at all.
wxString TipText(int stringId) { return stringId ? Text.FirstLine(stringId) : wxString(); }

// Falls back to the stock executable-file picture when the button has no bitmap id or its resource
// fails to load; QkArtBitmap in turn draws a square if the theme lacks that picture.
wxBitmap ButtonBitmap(const QkToolButton& b) {
    if (b.bitmapId) {
        wxBitmap bmp = qk::LoadResourceBitmap(b.bitmapId);
        if (bmp.IsOk())
            return bmp;
    }
    return QkArtBitmap(wxART_EXECUTABLE_FILE, wxSize(16, 16));
}

// A command with no wx mapping gives its tool wxID_ANY.
int WxCommand(int command) {
    auto id = qk::CommandIds().ToWx(command);
    return id ? *id : wxID_ANY;
}

// Removes the pane from the host before destroying the window, so the AUI manager drops it first.
// A bar that is already gone is only cleared, so a second call on the same reference does nothing.
void DestroyBar(wxWeakRef<wxWindow>& ref) {
    if (wxWindow* w = ref.get()) {
        if (CQkHostFrame* host = CQkHostFrame::Get())
            host->RemoveBar(w);
        w->Destroy();
    }
    ref = nullptr;
}

}  // namespace

// Without a stock image, draws a 24-bit light grey bitmap with an outlined rectangle inset 2
// pixels; for 16x16 that is a 12x12 rectangle at (2,2). The bitmap is deselected from the DC
// before it is returned.
wxBitmap QkArtBitmap(const wxString& artId, const wxSize& size) {
    wxBitmap bmp = wxArtProvider::GetBitmap(artId, wxART_TOOLBAR, size);
    if (bmp.IsOk())
        return bmp;
    bmp.Create(size, 24);
    wxMemoryDC dc(bmp);
    dc.SetBackground(wxBrush(wxColour(240, 240, 240)));
    dc.Clear();
    dc.SetPen(wxPen(wxColour(60, 80, 120)));
    dc.SetBrush(wxBrush(wxColour(170, 185, 215)));
    dc.DrawRectangle(2, 2, size.x - 4, size.y - 4);
    dc.SelectObject(wxNullBitmap);
    return bmp;
}

// The three entries after kToolSelect use the next three command ids, and each button's bitmap and
// tip ids equal its command id.
const std::vector<QkToolButton>& QkEditToolButtons() {
    using M = CMidiFrameObject;
    static const std::vector<QkToolButton> buttons = {
        {M::kToolSelect, M::kToolSelect, M::kToolSelect, QkToolButton::Check},
        {M::kToolSelect + 1, M::kToolSelect + 1, M::kToolSelect + 1, QkToolButton::Check},
        {M::kToolSelect + 2, M::kToolSelect + 2, M::kToolSelect + 2, QkToolButton::Check},
        {M::kToolLine, M::kToolLine, M::kToolLine, QkToolButton::Check},
        {0, 0, 0, QkToolButton::Separator},
        {M::kSnapCommand, M::kSnapCommand, M::kSnapCommand, QkToolButton::Check},
        {0, 0, 0, QkToolButton::Separator},
        {M::kZoomInCommand, M::kZoomInCommand, M::kZoomInCommand},
        {M::kZoomOutCommand, M::kZoomOutCommand, M::kZoomOutCommand}};
    return buttons;
}

// Both entries have no bitmap or tip: they get the stock picture and no tooltip. CreateToolBars
// turns the select-melody entry into the split button.
const std::vector<QkToolButton>& QkTrackToolButtons() {
    static const std::vector<QkToolButton> buttons = {{CMidiFrameObject::kOutlookCommand, 0, 0},
                                                      {CMidiFrameObject::kSelectMelodyCommand, 0, 0}};
    return buttons;
}

// A second registration under the same key replaces the earlier description.
void RegisterQkToolBar(const std::string& resourceModule, int toolbarId, std::vector<QkToolButton> buttons) {
    std::lock_guard lock(g_toolbarsMutex);
    ToolBars()[{resourceModule, toolbarId}] = std::move(buttons);
}

// The pointer leads to the map entry itself; a later registration under the same key changes what
// it points to.
const std::vector<QkToolButton>* FindQkToolBar(const std::string& resourceModule, int toolbarId) {
    std::lock_guard lock(g_toolbarsMutex);
    auto it = ToolBars().find({resourceModule, toolbarId});
    return it == ToolBars().end() ? nullptr : &it->second;
}

// --- CFrameObject ------------------------------------------------------------------

CFrameObject::CFrameObject(int resourceId, std::string resourceModule, wxClassInfo* docClass,
                           wxClassInfo* viewClass, wxClassInfo* frameClass)
    : resourceId_(resourceId),
      resourceModule_(std::move(resourceModule)),
      docClass_(docClass),
      viewClass_(viewClass),
      frameClass_(frameClass) {}

CFrameObject::~CFrameObject() {
    DestroyBars();
    if (template_)
        template_->ForgetOwner();
}

wxWindow* CFrameObject::MainWindow() const { return CQkHostFrame::Get(); }

// paneRow is the dock row (1 main, 2 second). The resource scope makes bitmaps and tips load from
// this kind's module. The pane name joins this object's address, the toolbar id and the row, so
// two kinds never share one. The bar is not listed here: each caller decides where to keep it.
wxAuiToolBar* CFrameObject::MakeToolBar(int toolbarId, int paneRow) {
    CQkHostFrame* host = CQkHostFrame::Get();
    if (!host)
        return nullptr;
    qk::ResourceScope scope(resourceModule_);
    const std::vector<QkToolButton>* spec = FindQkToolBar(resourceModule_, toolbarId);
    if (!spec)
        return nullptr;
    auto* bar = new wxAuiToolBar(host, wxID_ANY, wxDefaultPosition, wxDefaultSize,
                                 wxAUI_TB_DEFAULT_STYLE | wxAUI_TB_HORZ_LAYOUT);
    for (const QkToolButton& b : *spec) {
        if (b.kind == QkToolButton::Separator) {
            bar->AddSeparator();
            continue;
        }
        const wxString tip = TipText(b.tipStringId);
        // A DropDown button is a normal item with a drop-down arrow added below.
        const wxItemKind kind = b.kind == QkToolButton::Check ? wxITEM_CHECK : wxITEM_NORMAL;
        wxAuiToolBarItem* item = bar->AddTool(WxCommand(b.command), tip, ButtonBitmap(b), tip, kind);
        if (b.kind == QkToolButton::DropDown && item)
            item->SetHasDropDown(true);
    }
    bar->Realize();
    const wxString name = wxString::Format("bar-%p-%d-%d", static_cast<void*>(this), toolbarId, paneRow);
    host->AddBar(this, bar, wxAuiPaneInfo().Name(name).ToolbarPane().Top().Row(paneRow).Hide());
    return bar;
}

// Listing the bar in mainBars_ is what lets DestroyBars, LiveBars and CreateReBar reach it.
wxAuiToolBar* CFrameObject::AddToolBar(int toolbarId) {
    wxAuiToolBar* bar = MakeToolBar(toolbarId, 1);
    if (bar)
        mainBars_.emplace_back(bar);
    return bar;
}

// Matches description entries to bar items by position, so the bar must have been built from the
// same description; separators are items too, which keeps the two counts aligned. Separators and
// entries with command 0 keep their ids.
void CFrameObject::ApplyToolIds(wxAuiToolBar* bar, int toolbarId, const std::function<int(int)>& idOf) {
    const std::vector<QkToolButton>* spec = FindQkToolBar(GetResourceModule(), toolbarId);
    if (!bar || !spec)
        return;
    int index = 0;
    for (const QkToolButton& b : *spec) {
        wxAuiToolBarItem* item = bar->FindToolByIndex(index++);
        if (item && b.command && b.kind != QkToolButton::Separator)
            item->SetId(idOf(b.command));
    }
    bar->Realize();
}

// With keep false the bar is not listed, so neither DestroyBars nor LiveBars reaches it.
wxAuiToolBar* CFrameObject::AddSubBar(int toolbarId, bool keep) {
    wxAuiToolBar* bar = MakeToolBar(toolbarId, 2);
    if (bar && keep)
        subBars_.emplace_back(bar);
    return bar;
}

// The indicator and combo box are children of the animation and address bars, so destroying those
// bars ends them too; the weak references are still cleared explicitly.
void CFrameObject::DestroyBars() {
    for (auto& b : mainBars_)
        DestroyBar(b);
    for (auto& b : subBars_)
        DestroyBar(b);
    mainBars_.clear();
    subBars_.clear();
    DestroyBar(animationBar_);
    DestroyBar(addressBar_);
    animation_ = nullptr;
    address_ = nullptr;
}

std::vector<wxWindow*> CFrameObject::LiveBars() const {
    std::vector<wxWindow*> out;
    for (const auto* list : {&mainBars_, &subBars_})
        for (const auto& b : *list)
            if (b)
                out.push_back(b.get());
    for (const auto* b : {&animationBar_, &addressBar_})
        if (*b)
            out.push_back(b->get());
    return out;
}

void CFrameObject::StartAnimation() {
    if (animation_)
        animation_->Start();
}

void CFrameObject::StopAnimation() {
    if (animation_)
        animation_->Stop();
}

// Compares class names, not class-info pointers, and answers the first view whose child frame has
// this kind's frame class.
CQkChildWnd* CFrameObject::FindFrame(wxDocument* doc) {
    if (!doc)
        doc = currentDocument_.get();
    if (!doc || !frameClass_)
        return nullptr;
    for (wxView* v : doc->GetViewsVector()) {
        auto* qv = dynamic_cast<CQkView*>(v);
        CQkChildWnd* child = qv ? qv->GetChildWnd() : nullptr;
        if (child && child->GetClassInfo() &&
            wxString(child->GetClassInfo()->GetClassName()) == frameClass_->GetClassName())
            return child;
    }
    return nullptr;
}

// The busy animation runs while the frame is found or made. makeVisible false creates the view
// with wxDOC_SILENT. The current document changes only when a frame results.
CQkChildWnd* CFrameObject::OpenFrame(wxDocument* doc, bool makeVisible) {
    if (!doc || !template_)
        return nullptr;
    StartAnimation();
    CQkChildWnd* frame = FindFrame(doc);
    if (frame) {
        frame->ActivateFrame();
    } else {
        wxView* view = template_->CreateView(doc, makeVisible ? 0 : wxDOC_SILENT);
        auto* qv = dynamic_cast<CQkView*>(view);
        frame = qv ? qv->GetChildWnd() : nullptr;
        if (frame && makeVisible) {
            view->OnUpdate(nullptr, nullptr);
            frame->ActivateFrame();
        }
    }
    if (frame)
        currentDocument_ = doc;
    StopAnimation();
    return frame;
}

// The guard stops the animation on every return path. A template other than this object's own is
// refused.
wxDocument* CFrameObject::OpenDocumentFile(const wxString& path, wxDocTemplate* tmpl, bool makeVisible) {
    StartAnimation();
    struct StopOnExit {
        CFrameObject* o;
        ~StopOnExit() { o->StopAnimation(); }
    } stop{this};
    if ((tmpl && tmpl != template_) || !template_)
        return nullptr;
    wxDocManager* manager = template_->GetDocumentManager();
    wxDocument* held = nullptr;
    // Prefers the current document, else the first document of this template. For example, with
    // documents A and B and current B, held is B; with no current document, held is A.
    for (wxDocument* d : manager->GetDocumentsVector())
        if (d->GetDocumentTemplate() == template_ && (d == currentDocument_ || !held))
            held = d;
    if (!held) {
        // Made, then loaded or started afresh, as the document manager does;
        // a file that cannot be read leaves no document behind.
        wxDocument* doc = template_->CreateDocument(path, path.empty() ? wxDOC_NEW : 0);
        if (!doc)
            return nullptr;
        if (!(path.empty() ? doc->OnNewDocument() : doc->OnOpenDocument(path))) {
            doc->Modify(false);
            doc->DeleteAllViews();
            return nullptr;
        }
        doc->UpdateAllViews();
        currentDocument_ = doc;
    } else {
        if (!path.empty()) {
            // False here means the user cancelled saving, so nothing is loaded.
            if (!held->OnSaveModified())
                return nullptr;
            // The load replaces the contents only once the file has been read:
            // a file that cannot be read leaves the song and its name as they were.
            if (!held->OnOpenDocument(path))
                return nullptr;
            held->UpdateAllViews();
        }
        currentDocument_ = held;
        if (CQkChildWnd* f = FindFrame(held))
            f->ActivateFrame();
    }
    makeVisible_ = makeVisible;
    return currentDocument_.get();
}

// Uses the class from construction when docClass is null. The template is hidden from file dialogs
// only when the default extension is "qkn".
wxDocTemplate* CFrameObject::AddDocTemplate(wxDocManager* manager, wxClassInfo* docClass) {
    if (docClass)
        docClass_ = docClass;
    if (!manager || !docClass_ || !viewClass_)
        return nullptr;
    const wxString caption = GetTitle();
    template_ = new QkDocTemplate(manager, caption, fileFilter, wxEmptyString, defaultExt,
                                  wxString::FromUTF8(docTypeName), caption, docClass_, viewClass_, frameClass_,
                                  resourceId_, resourceModule_, this,
                                  defaultExt == "qkn" ? wxTEMPLATE_INVISIBLE : wxTEMPLATE_VISIBLE);
    return template_;
}

// Hides every other kind's bars before showing these, so only one kind's bars show at a time.
void CFrameObject::ShowBars(bool show, bool delay) {
    CQkHostFrame* host = CQkHostFrame::Get();
    if (!host)
        return;
    if (show)
        host->HideBarsExcept(this);
    host->ShowOwnedBars(this, show);
    firstShow_ = false;
    host->UpdateLayout();
}

// The caption is cached. If there is neither a resource string nor a view class, it stays empty
// and the next call tries again.
wxString CFrameObject::GetTitle() {
    if (caption_.empty()) {
        qk::ResourceScope scope(resourceModule_);
        caption_ = Text.FirstLine(resourceId_);
        if (caption_.empty() && viewClass_)
            caption_ = viewClass_->GetClassName();  // a module without its string
    }
    return caption_;
}

// Keeps a separate cache for each size. If the bundle's bitmap is not valid, the stock picture is
// used.
wxBitmap CFrameObject::GetIcon(bool large) {
    wxBitmap& icon = large ? largeIcon_ : smallIcon_;
    if (!icon.IsOk()) {
        const int size = large ? 32 : 16;
        qk::ResourceScope scope(resourceModule_);
        wxBitmapBundle bundle = qk::LoadResourceIcon(resourceId_);
        icon = bundle.IsOk() ? bundle.GetBitmap(wxSize(size, size))
                             : QkArtBitmap(wxART_NORMAL_FILE, wxSize(size, size));
        if (!icon.IsOk())
            icon = QkArtBitmap(wxART_NORMAL_FILE, wxSize(size, size));
    }
    return icon;
}

// Numbers the live main-row bars 0, 1, 2 … in row 1; the address bar (position 98) and the
// animation (99) sort after them. With two main bars and an address box, addressBand_ becomes 3;
// with no address box it is -1.
bool CFrameObject::CreateReBar() {
    // The bars of one object share one dock row, as bands of one bar.
    CQkHostFrame* host = CQkHostFrame::Get();
    if (!usesBands_ || !host)
        return false;
    bandCount_ = 0;
    for (auto& b : mainBars_)
        if (b) {
            host->Aui().GetPane(b.get()).Row(1).Position(bandCount_++);
        }
    addressBand_ = address_ ? static_cast<int>(mainBars_.size()) + 1 : -1;
    return true;
}

// animationId is not used. An existing animation bar answers true without being made again; no
// bands or no host answers false.
bool CFrameObject::CreateAnimation(int animationId) {
    CQkHostFrame* host = CQkHostFrame::Get();
    if (!usesBands_ || !host || animationBar_)
        return animationBar_;
    auto* bar = new wxAuiToolBar(host, wxID_ANY);
    auto* indicator = new QkBusyIndicator(bar, 1);  // the bar's one tool
    bar->Realize();
    animation_ = indicator;
    animationBar_ = bar;
    const wxString name = wxString::Format("anim-%p", static_cast<void*>(this));
    host->AddBar(this, bar, wxAuiPaneInfo().Name(name).ToolbarPane().Top().Row(1).Position(99).Hide());
    return true;
}

bool CFrameObject::CreateAddressBar() {
    CQkHostFrame* host = CQkHostFrame::Get();
    if (!usesBands_ || !host || addressBar_)
        return addressBar_;
    auto* bar = new wxAuiToolBar(host, wxID_ANY);
    auto* combo = new wxComboBox(bar, wxID_ANY, wxEmptyString, wxDefaultPosition, wxSize(200, -1));
    // The typed-address history is our own settings section.
    qk::Settings settings(qk::kAppSettingsKey);
    // Reads url1 up to url25 and stops at the first empty entry; if url1 and url2 are set and url3
    // is empty, the box gets two entries.
    for (int i = 1; i <= 25; ++i) {
        const std::string url = settings.GetProfileString("TypedURLs", "url" + std::to_string(i));
        if (url.empty())
            break;
        combo->Append(wxString::FromUTF8(url));
    }
    bar->AddControl(combo);
    bar->Realize();
    address_ = combo;
    addressBar_ = bar;
    const wxString name = wxString::Format("address-%p", static_cast<void*>(this));
    host->AddBar(this, bar, wxAuiPaneInfo().Name(name).ToolbarPane().Top().Row(1).Position(98).Hide());
    return true;
}

// --- CMidiFrameObject --------------------------------------------------------------

bool CMidiFrameObject::CreateToolBars() {
    // Builds the track bar from the kTrackToolBar description: the select-melody entry becomes the
    // split button, and the outlook button gets a drop-down arrow.
    CQkHostFrame* host = CQkHostFrame::Get();
    if (!host)
        return false;
    qk::ResourceScope scope(GetResourceModule());
    auto* bar = new CTrackToolBar(host);
    if (const auto* spec = FindQkToolBar(GetResourceModule(), kTrackToolBar)) {
        for (const QkToolButton& b : *spec) {
            if (b.kind == QkToolButton::Separator) {
                bar->AddSeparator();
                continue;
            }
            if (b.command == kSelectMelodyCommand) {
                auto* button = new CTrackSplitButton(bar, "Track1", kSelectMelodyCommand, {}, host, GetResourceModule());
                bar->AddControl(button);
                trackButton_ = button;
                continue;
            }
            const wxString tip = TipText(b.tipStringId);
            wxAuiToolBarItem* item = bar->AddTool(WxCommand(b.command), tip, ButtonBitmap(b), tip);
            if (item && (b.command == kOutlookCommand || b.kind == QkToolButton::DropDown))
                item->SetHasDropDown(true);
        }
    }
    // Without a description or without that entry, the split button is still appended, so
    // trackButton_ is set once the bar exists.
    if (!trackButton_) {
        auto* button = new CTrackSplitButton(bar, "Track1", kSelectMelodyCommand, {}, host, GetResourceModule());
        bar->AddControl(button);
        trackButton_ = button;
    }
    bar->Realize();
    trackBar_ = bar;
    mainBars_.emplace_back(bar);
    const wxString name = wxString::Format("track-%p", static_cast<void*>(this));
    host->AddBar(this, bar, wxAuiPaneInfo().Name(name).ToolbarPane().Top().Row(1).Hide());
    return true;
}

// Answers null once the button's window is gone.
CTrackSplitButton* CMidiFrameObject::GetTrackButton() const {
    return dynamic_cast<CTrackSplitButton*>(trackButton_.get());
}

wxAuiToolBar* CMidiFrameObject::GetTrackBar() const { return dynamic_cast<wxAuiToolBar*>(trackBar_.get()); }

// A track with no string id, or no button, leaves the text as it is; the scope makes the string
// load from this kind's module.
void CMidiFrameObject::SetMelodyTrack(int track) {
    const auto id = qk::frame::MelodyTrackStringId(track);
    CTrackSplitButton* button = GetTrackButton();
    if (!id || !button)
        return;
    qk::ResourceScope scope(GetResourceModule());
    button->SetTextById(*id);
}

// Acts only for this object's current document, and only when its frame is the active child, which
// keeps each step of the play loop cheap.
void CMidiFrameObject::PrepareToPlay(wxDocument* doc) {
    if (!doc || doc != currentDocument_)
        return;
    CQkHostFrame* host = CQkHostFrame::Get();
    CQkChildWnd* frame = FindFrame(doc);
    if (!host || !frame || host->GetActiveChild() != frame)
        return;
    if (auto* midi = dynamic_cast<CQkMidiChildWnd*>(frame))
        midi->PrepareToPlay(doc);
}

// The palette docks on the left with the kind's caption. Its answer is always null; with keep it
// is listed in subBars_.
wxAuiToolBar* CMidiFrameObject::AddSubBar(int toolbarId, bool keep) {
    // The palette of the MIDI views wraps its buttons into columns.
    CQkHostFrame* host = CQkHostFrame::Get();
    const std::vector<QkToolButton>* spec = FindQkToolBar(GetResourceModule(), toolbarId);
    if (!host || !spec)
        return nullptr;
    qk::ResourceScope scope(GetResourceModule());
    auto* palette = new CPaletteBar(host, *spec, GetResourceModule());
    const wxString name = wxString::Format("palette-%p-%d", static_cast<void*>(this), toolbarId);
    host->AddBar(this, palette, wxAuiPaneInfo().Name(name).Left().Caption(GetTitle()).Hide());
    if (keep)
        subBars_.emplace_back(palette);
    return nullptr;  // not a toolbar; reach it through LiveBars()
}

// The track bar is in mainBars_, so the base destroys it; only the weak references are cleared
// here.
void CMidiFrameObject::DestroyBars() {
    CFrameObject::DestroyBars();
    trackBar_ = nullptr;
    trackButton_ = nullptr;
}

bool CMidiFrameObject::CreateReBar() { return CFrameObject::CreateReBar(); }

// --- CQkFrame ----------------------------------------------------------------------

CQkFrame::~CQkFrame() = default;

// A negative or too-large index answers null, which is why every index-taking call below does
// nothing for it.
CFrameObject* CQkFrame::GetFrameObject(int index) const {
    if (index < 0 || index >= static_cast<int>(objects_.size()))
        return nullptr;
    return objects_[static_cast<size_t>(index)].get();
}

// objects_ owns the object; the returned pointer lives as long as the point does.
CFrameObject* CQkFrame::AddFrameObject(std::unique_ptr<CFrameObject> object) {
    objects_.push_back(std::move(object));
    return objects_.back().get();
}

CQkChildWnd* CQkFrame::OpenView(wxDocument* doc, bool makeVisible, int index) {
    CFrameObject* o = GetFrameObject(index);
    return o ? o->OpenFrame(doc, makeVisible) : nullptr;
}

void CQkFrame::SetPlayButton(int state, int index) {
    if (CFrameObject* o = GetFrameObject(index))
        o->SetPlayButton(state);
}

void CQkFrame::SetMelodyTrack(int track, int index) {
    if (CFrameObject* o = GetFrameObject(index))
        o->SetMelodyTrack(track);
}

void CQkFrame::DestroyBars(int index) {
    if (CFrameObject* o = GetFrameObject(index))
        o->DestroyBars();
}

void CQkFrame::DestroyAllBars() {
    for (auto& o : objects_)
        o->DestroyBars();
}

void CQkFrame::ShowBars(bool show, bool delay, int index) {
    if (CFrameObject* o = GetFrameObject(index))
        o->ShowBars(show, delay);
}

// Checks the frame on the object's current document, not on any document.
void CQkFrame::ShowBarsIfActive(bool show, bool delay, int index) {
    CFrameObject* o = GetFrameObject(index);
    CQkHostFrame* host = CQkHostFrame::Get();
    if (!o || !host)
        return;
    CQkChildWnd* frame = o->FindFrame(o->GetCurrentDocument());
    if (frame && host->GetActiveChild() == frame)
        o->ShowBars(show, delay);
}

// False from CreateToolBars stops here. Animation id 0 skips the animation, and the CreateReBar
// result is ignored.
bool CQkFrame::CreateToolBar(int animationId, int index) {
    CFrameObject* o = GetFrameObject(index);
    if (!o || !o->CreateToolBars())
        return false;
    if (animationId)
        o->CreateAnimation(animationId);
    o->CreateReBar();
    return true;
}

wxBitmap CQkFrame::GetItemIcon(bool large, int index) {
    CFrameObject* o = GetFrameObject(index);
    return o ? o->GetIcon(large) : wxBitmap();
}

wxString CQkFrame::GetItemText(int index) {
    CFrameObject* o = GetFrameObject(index);
    return o ? o->GetTitle() : wxString();
}

wxDocTemplate* CQkMidiViewFrame::AddDocTemplate(wxClassInfo* docClass) {
    CFrameObject* o = GetFrameObject(0);
    return o ? o->AddDocTemplate(wxDocManager::GetDocumentManager(), docClass) : nullptr;
}

// Unlike the base, the kind's own toolbar toolBarId_ must also be made, and the animation is
// attempted even when animationId is 0.
bool CQkMidiViewFrame::CreateToolBar(int animationId, int index) {
    CFrameObject* o = GetFrameObject(index);
    if (!o || !o->CreateToolBars() || !o->AddToolBar(toolBarId_))
        return false;
    o->CreateAnimation(animationId);
    o->CreateReBar();
    return true;
}

// Passes the call to every frame object, whatever the index.
void CQkFrame::PrepareToPlay(wxDocument* doc) {
    for (auto& o : objects_)
        o->PrepareToPlay(doc);
}
