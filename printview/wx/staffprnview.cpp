// The print layout's document view: the controller on the document, the
// document's hints taken to it, and what needs the desktop around its edits
// (the dialogs, files, the clipboard, printing, the text objects' server).
#include "printview/wx/staffprnview.h"

#include <algorithm>
#include <cstring>

#include <wx/app.h>
#include <wx/choicdlg.h>
#include <wx/clipbrd.h>
#include <wx/colordlg.h>
#include <wx/dataobj.h>
#include <wx/dcscreen.h>
#include <wx/filedlg.h>
#include <wx/intl.h>
#include <wx/filename.h>
#include <wx/msgdlg.h>
#include <wx/utils.h>

#include "dialogs/drennic.h"
#include "model/midifile.h"
#include "platform/canvas/wx/wxcanvas.h"
#include "platform/ui/language.h"
#include "platform/ui/resources.h"
#include "platform/ui/uitext.h"
#include "printview/core/songitem.h"
#include "printview/objects/textobjects.h"
#include "printview/wx/printing.h"
#include "printview/wx/trackinfodlg.h"
#include "textserver/core/zindreldoc.h"
#include "viewframe/core/moduleloader.h"
#include "viewframe/wx/qkdoc.h"
#include "viewframe/wx/qkframe.h"

// The library's text-object service, reached through this function by each text-object call below
// and by InsertNewObject for its registry of object kinds.
qk::TextObjectService& OrvedalTextObjects();

using orvedal::PrintController;
using orvedal::StaffPrnLogic;

namespace {

// String ids of the view's messages.
constexpr int kStrExportFailed = 32850;
constexpr int kStrPdfFilter = 32851;
constexpr int kStrCreateFailed = 32856;
constexpr int kStrObjectFilter = 32857;
constexpr int kStrInsertObject = 32858;
constexpr int kStrObjectKind = 32859;
constexpr int kStrTextItemKind = 32860;
constexpr int kStrSongItemKind = 63541;   // the "Common" table

// Text(id) looks the ids below up in the module's own resources, which kOrvedalModule scopes; the
// song item's kind name comes from the "Common" table instead.
constexpr qk::UiTexts Text{kOrvedalModule};

// The system clipboard for page objects: their ".QkObject" bytes in a format
// of our own.
class WxObjectClipboard : public orvedal::ObjectClipboard {
public:
    // Put and Get use this one format, so Get only sees bytes that a Put of page objects left
    // there, never another program's clipboard contents.
    static wxDataFormat Format() { return wxDataFormat(qk::kPageObjectClipboardFormat); }
    bool Put(const std::vector<uint8_t>& bytes) override {
        // The locker opens the clipboard for this scope and closes it on return; if the clipboard
        // cannot be opened, nothing is written and false goes back.
        wxClipboardLocker lock;
        if (!lock)
            return false;
        // Made with new because the clipboard takes ownership of the data object on SetData; it
        // must not be deleted here.
        auto* data = new wxCustomDataObject(Format());
        data->SetData(bytes.size(), bytes.data());
        return wxTheClipboard->SetData(data);
    }
    std::optional<std::vector<uint8_t>> Get() override {
        wxClipboardLocker lock;
        // No value when the clipboard cannot be opened or holds no page-object data, so a paste of
        // plain text or a picture finds nothing.
        if (!lock || !wxTheClipboard->IsSupported(Format()))
            return std::nullopt;
        wxCustomDataObject data(Format());
        if (!wxTheClipboard->GetData(data))
            return std::nullopt;
        const auto* p = static_cast<const uint8_t*>(data.GetData());
        // The bytes are copied out of the data object before it goes at the end of the scope;
        // empty data gives an empty vector rather than no value.
        return std::vector<uint8_t>(p, p + data.GetSize());
    }
};

// The text objects through the library's text-item service (its server
// processes), at the screen's resolution.
class ServiceTextObjects : public orvedal::ITextObjects {
public:
    // The resolution and GUI font are fixed at construction and handed to every service call, so
    // objects made later keep the resolution of the time the view attached.
    ServiceTextObjects(int dpiX, int dpiY, qk::LogFont guiFont) : dpiX_(dpiX), dpiY_(dpiY), guiFont_(guiFont) {}

    std::unique_ptr<qk::CQkCntrItem> NewTextObject(std::string* why) override {
        // The active interface language picks which text-object file is loaded, so a new text
        // object starts in that language.
        const std::string language(qk::LanguageCode(qk::ActiveLanguage()));
        try {
            return qk::LoadQkObjectFile(qk::TextObjectFile(qk::ExecutableFolder(), language), dpiX_, dpiY_);
        } catch (const std::exception& e) {
            // A missing text-object file gives no object.
            std::fprintf(stderr, "quintalark: the text object: %s\n", e.what());
            // why is optional; with null the reason only goes to stderr.
            if (why)
                *why = e.what();
            return nullptr;
        }
    }
    qk::Message SetText(qk::CStaffPrnCntrItem& object, std::string_view text, bool title) override {
        // Each service answer passes through Said, which logs a failure without changing what the
        // caller gets.
        return Said(OrvedalTextObjects().SetItemText(object, text, title, guiFont_, dpiX_));
    }
    qk::Message SetKey(qk::CStaffPrnCntrItem& object, int key, int beats, int unit, uint32_t colour) override {
        return Said(OrvedalTextObjects().SetItemStaffKey(object, key, beats, unit, colour, dpiX_));
    }
    // A failed load gives 0; an object with empty storage is never loaded and gives the colour of
    // a fresh document's record.
    uint32_t KeyColour(const qk::CStaffPrnCntrItem& object) override {
        // The colour the server keeps in the object's own document.
        qk::CZindrelDoc doc;
        try {
            if (!object.item.storage.empty())
                doc.Load(object.item.storage);
        } catch (const std::exception&) {
            return 0;
        }
        return doc.Record().colour;
    }
    qk::Message Update(qk::CStaffPrnCntrItem& object) override {
        return OrvedalTextObjects().Update(object, dpiX_);
    }
    qk::Message DoVerb(qk::CStaffPrnCntrItem& object, int verb) override {
        return OrvedalTextObjects().DoVerb(object, verb, nullptr, dpiX_);
    }

private:
    // A message that tests true is a failure: its English text goes to stderr for diagnosis, while
    // the caller still receives the message to show in the interface language.
    static qk::Message Said(qk::Message m) {
        if (m)
            std::fprintf(stderr, "quintalark: a text object: %s\n", m.English().c_str());
        return m;
    }
    // dpiX_ goes to every service call; dpiY_ is used only when a new object file is loaded.
    int dpiX_, dpiY_;
    qk::LogFont guiFont_;
};

// The document's font record and the dialog library's, field by field.
template <typename From, typename To>
void CopyFont(const From& f, To& t) {
    t.height = f.height;
    t.width = f.width;
    t.escapement = f.escapement;
    t.orientation = f.orientation;
    t.weight = f.weight;
    t.italic = f.italic;
    t.underline = f.underline;
    t.strikeOut = f.strikeOut;
    t.charSet = f.charSet;
    t.outPrecision = f.outPrecision;
    t.clipPrecision = f.clipPrecision;
    t.quality = f.quality;
    t.pitchAndFamily = f.pitchAndFamily;
    // The two face-name buffers must match in size at compile time, so the whole buffer can be
    // copied in one step.
    static_assert(sizeof(f.faceName) == sizeof(t.faceName));
    std::memcpy(&t.faceName[0], &f.faceName[0], sizeof(t.faceName));
    // The last character is forced to NUL so the copy stays terminated even when the source buffer
    // is full to its end.
    t.faceName[sizeof(t.faceName) - 1] = '\0';
}

// The colour packs red in the low byte, then green, then blue: 0x00336699 gives red 0x99, green
// 0x66, blue 0x33. EditScoreColour packs the dialog's answer back the same way.
wxColour ToWx(uint32_t colorref) { return wxColour(colorref & 0xFF, (colorref >> 8) & 0xFF, (colorref >> 16) & 0xFF); }

}  // namespace

// Registers the class with wx's run-time type information, so the document template can create
// this view by class.
wxIMPLEMENT_DYNAMIC_CLASS(CStaffPrnView, CQkMidiView);

CStaffPrnView::CStaffPrnView() = default;

// The page window keeps a plain pointer to its view; clearing it here stops the window from
// calling a view that is gone.
CStaffPrnView::~CStaffPrnView() {
    if (CPrintFrame* frame = GetPrintFrame(); frame && frame->GetPageWindow())
        frame->GetPageWindow()->SetView(nullptr);
}

// Null when the child window is missing or is not a print frame; every caller checks it.
CPrintFrame* CStaffPrnView::GetPrintFrame() const { return dynamic_cast<CPrintFrame*>(GetChildWnd()); }

bool CStaffPrnView::OnCreate(wxDocument* doc, long flags) {
    if (!CQkMidiView::OnCreate(doc, flags))
        return false;
    // Attach may return early and leave controller_ null; OnUpdate then tries again.
    Attach();
    return true;
}

void CStaffPrnView::Attach() {
    auto* doc = dynamic_cast<CQkDocument*>(GetDocument());
    CPrintFrame* frame = GetPrintFrame();
    if (!doc || !frame)
        return;
    // The screen's resolution lays the pages out.
    const wxSize ppi = wxScreenDC().GetPPI();
    // A screen that reports no positive resolution falls back to 96 pixels per inch on that axis.
    const int dpiX = ppi.x > 0 ? ppi.x : 96, dpiY = ppi.y > 0 ? ppi.y : 96;
    // The reference canvas needs a bitmap to stand on; it is built with the screen's resolution,
    // and the controller lays the pages out against it.
    referenceBitmap_ = std::make_unique<qk::Bitmap>(8, 8);
    reference_ = qk::CairoCanvas::ForBitmap(*referenceBitmap_, dpiX, dpiY);
    text_ = std::make_unique<ServiceTextObjects>(dpiX, dpiY, doc->Data().GetEnvironment().guiFont);
    // A document that keeps no page objects gives the controller a null list, and the object
    // commands then find no Objects().
    auto* holder = dynamic_cast<qk::IPageObjectHolder*>(doc);
    controller_ = std::make_unique<PrintController>(*reference_, doc->Data(),
                                                    holder ? &holder->GetPageObjects() : nullptr, *this, text_.get());
    // The controller is attached to the printer's current page before the page window is given the
    // view and asked for its extent and a drawing.
    controller_->Attach(orvedal::CurrentPrinterPage());
    frame->GetPageWindow()->SetView(this);
    frame->GetPageWindow()->UpdateExtent();
    frame->GetPageWindow()->RedrawPage();
    NameShownMelody();
    // Deferred to a later event-loop turn so the document has finished opening and has its name
    // before new-song objects are considered.
    CallAfter([this] { GiveNewSongObjects(); });
}

void CStaffPrnView::GiveNewSongObjects() {
    // Once the document is open (or new) and named: a new song that was
    // never saved nor read gets its title and key (the song's state as it
    // was: they are what a new song has).
    auto* d = dynamic_cast<CQkDocument*>(GetDocument());
    CPrintFrame* f = GetPrintFrame();
    // A document that was ever saved is skipped, so only a song never saved nor read gets the
    // objects.
    if (!d || !f || !controller_ || d->GetDocumentSaved())
        return;
    // The modified flag is kept and put back after the objects are added, so a new untouched song
    // does not ask to be saved just because it gained its title and key.
    const bool modified = d->IsModified();
    if (controller_->MakeNewSongObjects(f->GetPageWindow()->NewObjectCorner())) {
        d->Modify(modified);
        UpdateView(false);
    }
}

bool CStaffPrnView::OnClose(bool deleteWindow) {
    // The settings go back into the document as the view goes.
    if (auto* doc = dynamic_cast<CQkDocument*>(GetDocument()); doc && controller_)
        doc->Data().SetPrintParam(controller_->Logic().StoreParam());
    if (CPrintFrame* frame = GetPrintFrame(); frame && frame->GetPageWindow())
        frame->GetPageWindow()->SetView(nullptr);
    // The page window is detached before the base class closes the view, for the same reason as in
    // the destructor.
    return CQkMidiView::OnClose(deleteWindow);
}

void CStaffPrnView::StoreParam(std::vector<uint8_t>& blob) {
    // Without a controller the blob is left as the caller passed it.
    if (controller_)
        blob = controller_->Logic().StoreParam();
}

bool CStaffPrnView::Commit(std::unique_ptr<qk::DocEdit> edit, const qk::DocChangeHint& hint) {
    auto* doc = dynamic_cast<CQkDocument*>(GetDocument());
    // False when the document is not a CQkDocument; the view passes itself as the edit's sender.
    return doc && doc->CommitEdit(std::move(edit), hint, this);
}

// A committed edit redraws the pages and rulers; otherwise only the shown page and its overlays
// are repainted, without drawing the page again.
void CStaffPrnView::Edited(bool committed) {
    if (committed)
        UpdateView(false);
    else if (CPrintFrame* frame = GetPrintFrame())
        frame->GetPageWindow()->RefreshPage();
}

void CStaffPrnView::OnUpdate(wxView*, wxObject* hint) {
    auto* doc = dynamic_cast<CQkDocument*>(GetDocument());
    CPrintFrame* frame = GetPrintFrame();
    if (!doc || !frame)
        return;
    // A view whose first Attach found no document or frame is attached on its first update
    // instead.
    if (!controller_)
        Attach();
    if (!controller_)
        return;
    const PrintController::Change c = controller_->OnDocChange(QkDocChangeHint::From(hint));
    // A play-position change only moves the play mark or turns the page; the full redraw and the
    // title update are skipped.
    if (c.play.kind != orvedal::PlayStep::kNone) {
        DoPlay();
        return;
    }
    // A new song scrolls to the top and gets its title and key on a later turn, as after opening.
    if (c.newSong) {
        frame->GetPageWindow()->Scroll(0, 0);
        CallAfter([this] { GiveNewSongObjects(); });
    }
    UpdateView(false);
    frame->UpdateTitle(false);
}

void CStaffPrnView::UpdateView(bool repaginate) {
    CPrintFrame* frame = GetPrintFrame();
    if (!controller_ || !frame)
        return;
    // Only a true argument lays the pages out again; every other change just redraws the current
    // page.
    if (repaginate)
        controller_->Logic().UpdatePages();
    frame->GetPageWindow()->UpdateExtent();
    frame->GetPageWindow()->RedrawPage();
    frame->RedrawRulers();
}

void CStaffPrnView::DoPlay() {
    auto* doc = dynamic_cast<CQkDocument*>(GetDocument());
    CPrintFrame* frame = GetPrintFrame();
    if (!doc || !frame || !controller_)
        return;
    orvedal::PlayStep step = controller_->Logic().DoPlay(doc->GetPlayPosition().tick);
    // The first step turned the page; the new page is drawn, then the same tick is asked again so
    // the mark is placed on the page now shown.
    if (step.kind == orvedal::PlayStep::kTurned) {
        // The new page drawn, then the mark on it (where the line is now
        // that the page shows): the view goes to the line.
        UpdateView(false);
        step = controller_->Logic().DoPlay(doc->GetPlayPosition().tick);
    }
    if (step.kind == orvedal::PlayStep::kMark)
        frame->GetPageWindow()->SetPlayMark(step.mark);
}

void CStaffPrnView::ChooseMelody(int choice) {
    // A refused choice leaves the view and the track box's name as they were.
    if (!controller_ || !controller_->Logic().SetMelodyChoice(choice))
        return;
    UpdateView(false);
    NameShownMelody();
}

int CStaffPrnView::ShownMelody() const {
    // Before attachment the base class answers.
    return controller_ ? controller_->Logic().MelodyChoice() : CQkMidiView::ShownMelody();
}

// ---- files and printing -------------------------------------------------------------

bool CStaffPrnView::ExportPdfTo(const wxString& path, wxString* error) {
    std::string why;
    // With no controller the export fails and the error is empty.
    if (controller_ && controller_->Logic().ExportPdf(path.utf8_string(), &why))
        return true;
    if (error)
        *error = wxString::FromUTF8(why);
    return false;
}

void CStaffPrnView::ExportPdf() {
    wxDocument* doc = GetDocument();
    if (!doc || !controller_)
        return;
    // The suggested name is the document's file, or its readable name when unsaved, with the
    // extension swapped: "Song.mid" in a folder becomes "Song.pdf" in that folder.
    wxFileName name(doc->GetFilename().empty() ? doc->GetUserReadableName() : doc->GetFilename());
    name.SetExt("pdf");
    wxFileDialog dialog(GetFrame(), _("Save As"), name.GetPath(), name.GetFullName(), Text(kStrPdfFilter),
                        wxFD_SAVE | wxFD_OVERWRITE_PROMPT);
    if (dialog.ShowModal() != wxID_OK)
        return;
    wxString error;
    if (!ExportPdfTo(dialog.GetPath(), &error))
        wxMessageBox(wxString::Format(Text(kStrExportFailed), dialog.GetPath()) + "\n" + error,
                     wxTheApp->GetAppDisplayName(), wxOK | wxICON_EXCLAMATION, GetFrame());
}

void CStaffPrnView::Print(bool preview) {
    if (!controller_)
        return;
    wxDocument* doc = GetDocument();
    // With no document the printout has an empty title.
    orvedal::PrintPages(controller_->Logic(), doc ? doc->GetUserReadableName() : wxString(), preview, GetFrame());
}

void CStaffPrnView::PrintSetup() {
    if (!controller_)
        return;
    // Only a confirmed page setup takes the new printer page; the view scrolls to the top and the
    // pages are laid out again, because the page size can change.
    if (orvedal::RunPageSetup(GetFrame())) {
        controller_->Logic().SetPrinterPage(orvedal::CurrentPrinterPage());
        if (CPrintFrame* frame = GetPrintFrame())
            frame->GetPageWindow()->Scroll(0, 0);
        UpdateView(true);
    }
}

// ---- the dialogs ------------------------------------------------------------------

void CStaffPrnView::EditPageNumber() {
    if (!controller_)
        return;
    const orvedal::PageNumberRecord was = controller_->GetPageNumber();
    DrennicPageNumber settings{};
    settings.position = was.shown;
    settings.alignment = was.placement;
    settings.colour = was.colour;
    CopyFont(was.font, settings.font);
    // Any answer other than 1 leaves the page number untouched.
    if (ZnDrennicSetPageNumber(&settings) != 1)
        return;
    // Starting from the old record keeps every field the dialog does not show.
    orvedal::PageNumberRecord now = was;
    now.shown = settings.position;
    now.placement = settings.alignment;
    now.colour = settings.colour;
    CopyFont(settings.font, now.font);
    Edited(controller_->SetPageNumber(now));
}

void CStaffPrnView::EditPageSide() {
    auto* doc = dynamic_cast<CQkDocument*>(GetDocument());
    if (!doc || !controller_)
        return;
    const qk::PageLayout& layout = doc->GetLayout();
    // The four layout margins fill the dialog's struct in its field order; SetMargins takes them
    // back by name.
    DrennicPageMargins m{layout.margins[0], layout.margins[1], layout.margins[2], layout.margins[3]};
    if (ZnDrennicSetPageSide(&m) != 1)
        return;
    Edited(controller_->SetMargins(m.left, m.right, m.top, m.bottom));
    // The whole frame is repainted, not only the page window.
    if (CPrintFrame* frame = GetPrintFrame())
        frame->Refresh();
}

void CStaffPrnView::EditNotePrint() {
    if (!controller_)
        return;
    const PrintController::NotePrint was = controller_->GetNotePrint();
    // The dialog takes the two flags as ints, 1 or 0; any non-zero answer reads back as true.
    DrennicNotePrint settings{was.scale, was.rowSplit, was.colour, was.printChords ? 1 : 0, was.printText ? 1 : 0};
    if (ZnDrennicSetNotePrintInfo(&settings) != 1)
        return;
    Edited(controller_->SetNotePrint(
        {settings.scale, settings.rowSplit, settings.colour, settings.printChord != 0, settings.printText != 0}));
}

void CStaffPrnView::EditScoreColour() {
    if (!controller_)
        return;
    wxColourData data;
    data.SetColour(ToWx(controller_->GetNotePrint().colour));
    wxColourDialog dialog(GetFrame(), &data);
    if (dialog.ShowModal() != wxID_OK)
        return;
    const wxColour c = dialog.GetColourData().GetColour();
    Edited(controller_->SetScoreColour(uint32_t(c.Red()) | uint32_t(c.Green()) << 8 | uint32_t(c.Blue()) << 16));
}

void CStaffPrnView::EditTrackSettings() {
    auto* doc = dynamic_cast<CQkDocument*>(GetDocument());
    // The track dialog needs the document's MIDI file; without one the command does nothing.
    if (!doc || !controller_ || !doc->GetMidiFile())
        return;
    Edited(controller_->Edit(
        [&] { return CTrackInfoDlg::Run(GetFrame(), controller_->Logic().Score(), *doc->GetMidiFile()); }));
}

// ---- the page objects ---------------------------------------------------------------

qk::PageObjectList* CStaffPrnView::Objects() { return controller_ ? controller_->Objects() : nullptr; }

void CStaffPrnView::ShowObjectError(const wxString& why) {
    // The reason goes on its own line only when there is one.
    wxMessageBox(Text(kStrCreateFailed) + (why.empty() ? wxString() : "\n" + why), wxTheApp->GetAppDisplayName(),
                 wxOK | wxICON_EXCLAMATION, GetFrame());
}

void CStaffPrnView::AddTitleObject() {
    if (CPrintFrame* frame = GetPrintFrame(); frame && controller_)
        Edited(controller_->AddTitleObject(frame->GetPageWindow()->NewObjectCorner()));
}

void CStaffPrnView::AddKeyObject() {
    if (CPrintFrame* frame = GetPrintFrame(); frame && controller_)
        Edited(controller_->AddKeyObject(frame->GetPageWindow()->NewObjectCorner()));
}

void CStaffPrnView::AddTextObject() {
    if (CPrintFrame* frame = GetPrintFrame(); frame && controller_)
        Edited(controller_->AddTextObject(frame->GetPageWindow()->NewObjectCorner()));
}

bool CStaffPrnView::CanCopy() const {
    // Copy is offered when an object or the score is selected.
    return controller_ && (controller_->Selected() >= 0 || controller_->ScoreSelected());
}

bool CStaffPrnView::Copy() {
    if (!controller_)
        return false;
    // A selected object wins over a selected score and goes to the clipboard as page-object bytes.
    if (controller_->Selected() >= 0) {
        WxObjectClipboard clipboard;
        return controller_->CopySelected(clipboard);
    }
    CPrintFrame* frame = GetPrintFrame();
    const qk::Bitmap* page = frame ? frame->GetPageWindow()->OffscreenPage() : nullptr;
    if (!controller_->ScoreSelected() || !page)
        return false;
    // The score of the page as the view shows it: a picture.
    const StaffPrnLogic& logic = controller_->Logic();
    // The score's rectangle is clipped to the off-screen page, so a score reaching below a
    // 1100-pixel-high page is cut at row 1100; nothing left means nothing copied.
    const qk::Rect r = logic.ScoreRect(logic.CurrentPage()).Intersect({0, 0, page->Width(), page->Height()});
    if (r.IsEmpty())
        return false;
    // The picture is the page as last drawn, cut to the score's area.
    const wxBitmap score = qk::ToWxBitmap(*page).GetSubBitmap(wxRect(r.left, r.top, r.Width(), r.Height()));
    wxClipboardLocker lock;
    // The bitmap object passes to the clipboard; false when the clipboard cannot be opened.
    return !!lock && wxTheClipboard->SetData(new wxBitmapDataObject(score));
}

void CStaffPrnView::CutSelected() {
    WxObjectClipboard clipboard;
    if (controller_)
        Edited(controller_->CutSelected(clipboard));
}

void CStaffPrnView::DeleteSelected() {
    if (controller_)
        Edited(controller_->DeleteSelected());
}

void CStaffPrnView::Paste() {
    // Pasting needs a document that keeps page objects.
    if (!controller_ || !Objects())
        return;
    WxObjectClipboard clipboard;
    std::string error;
    if (controller_->Paste(clipboard, &error)) {
        Edited(true);
        return;
    }
    // The paste's reason, possibly empty, goes to the user.
    ShowObjectError(wxString::FromUTF8(error));
}

void CStaffPrnView::ApplyToPages(bool all) {
    if (controller_)
        Edited(controller_->ApplyToPages(all));
}

void CStaffPrnView::MoveInOrder(int command) {
    if (!controller_)
        return;
    using orvedal::ObjectOrder;
    // Any command not matched here, kOrderGoBack among them, sends the object to the back.
    const ObjectOrder order = command == orvedal::kOrderFront      ? ObjectOrder::kToFront
                              : command == orvedal::kOrderBackward ? ObjectOrder::kBackward
                              : command == orvedal::kOrderForward  ? ObjectOrder::kForward
                                                                   : ObjectOrder::kToBack;
    Edited(controller_->MoveInOrder(order));
}

void CStaffPrnView::InsertNewObject() {
    if (!controller_ || !Objects())
        return;
    // One name per creatable kind, in the registry's order, so a selection index also indexes
    // kinds.
    const std::vector<orvedal::ObjectKind> kinds = orvedal::CreatableObjectKinds(OrvedalTextObjects().Registry());
    wxArrayString names;
    for (const orvedal::ObjectKind& k : kinds)
        names.Add(k.classId == qk::kZindrelClassId     ? Text(kStrTextItemKind)
                  : k.classId == orvedal::kSongItemClassId ? Text(kStrSongItemKind)
                                                           : wxString::FromUTF8(k.program));
    // With no kinds, the error is shown with no reason.
    if (kinds.empty()) {
        ShowObjectError({});
        return;
    }
    size_t chosen = 0;
    {
        // The dialog is gone before the server is asked: the wait for it runs
        // the event loop, and a key that closed the dialog may still have
        // events on their way to it.
        wxSingleChoiceDialog dialog(GetFrame(), Text(kStrObjectKind), Text(kStrInsertObject), names);
        // A negative selection means nothing was chosen, which cancels like the dialog's cancel.
        if (dialog.ShowModal() != wxID_OK || dialog.GetSelection() < 0)
            return;
        chosen = static_cast<size_t>(dialog.GetSelection());
    }
    // The busy cursor stays up while the server process makes the object.
    const wxBusyCursor wait;
    qk::Message error;
    if (controller_->InsertNewObject(*text_, kinds[chosen].classId, &error)) {
        Edited(true);
        return;
    }
    ShowObjectError(error ? wxString::FromUTF8(qk::MessageText(error)) : wxString());
}

void CStaffPrnView::ChangeNoteScale(bool reduce) {
    if (controller_)
        Edited(controller_->ChangeNoteScale(reduce));
}

void CStaffPrnView::ChangeLines(bool enlarge, unsigned kind) {
    if (controller_)
        Edited(controller_->ChangeLines(enlarge, kind));
}

void CStaffPrnView::RunVerb(int index, bool open) {
    if (!controller_)
        return;
    qk::Message error;
    const bool changed = controller_->RunVerb(index, open, &error);
    // When an error comes back it is shown and nothing is redrawn, whatever the verb reported as
    // changed.
    if (error) {
        wxMessageBox(wxString::FromUTF8(qk::MessageText(error)), wxTheApp->GetAppDisplayName(),
                     wxOK | wxICON_EXCLAMATION, GetFrame());
        return;
    }
    Edited(changed);
}

void CStaffPrnView::ExportItem() {
    const qk::CQkCntrItem* object = controller_ ? controller_->Object(controller_->Selected()) : nullptr;
    // Nothing happens when the controller gives no object for the selection.
    if (!object)
        return;
    // The dialog starts in the custom-object folder beside the program, where the text objects'
    // files are looked for.
    const wxString folder = wxString::FromUTF8((qk::ExecutableFolder() / qk::kCustomObjectFolder).string());
    wxFileDialog dialog(GetFrame(), _("Save As"), folder, "*.QkObject", Text(kStrObjectFilter),
                        wxFD_SAVE | wxFD_OVERWRITE_PROMPT);
    if (dialog.ShowModal() != wxID_OK)
        return;
    try {
        qk::SaveQkObjectFile(dialog.GetPath().utf8_string(), *object);
    } catch (const std::exception& e) {
        wxMessageBox(wxString::Format(Text(kStrExportFailed), dialog.GetPath()) + "\n" + wxString::FromUTF8(e.what()),
                     wxTheApp->GetAppDisplayName(), wxOK | wxICON_EXCLAMATION, GetFrame());
    }
}

void CStaffPrnView::ImportItem() {
    CPrintFrame* frame = GetPrintFrame();
    if (!Objects() || !frame || !controller_)
        return;
    const wxString folder = wxString::FromUTF8((qk::ExecutableFolder() / qk::kCustomObjectFolder).string());
    wxFileDialog dialog(GetFrame(), _("Open File"), folder, "*.QkObject", Text(kStrObjectFilter),
                        wxFD_OPEN | wxFD_FILE_MUST_EXIST);
    if (dialog.ShowModal() != wxID_OK)
        return;
    std::unique_ptr<qk::CQkCntrItem> object;
    try {
        // The object is loaded at the reference canvas's resolution, the same one Attach gave the
        // text objects.
        object = qk::LoadQkObjectFile(dialog.GetPath().utf8_string(), reference_->LogPixelsX(),
                                      reference_->LogPixelsY());
    } catch (const std::exception& e) {
        // A damaged file adds nothing and says why.
        ShowObjectError(wxString::FromUTF8(e.what()));
        return;
    }
    // The object goes where new objects go, into the part of the page now in view.
    Edited(controller_->AddObject(std::move(object), frame->GetPageWindow()->NewObjectCorner()));
}
