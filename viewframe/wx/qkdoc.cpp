/*
 * Gives the song document data and its command set to wx's document/view framework. The
 * constructor registers the document command names and builds the data, a StreamData that hands
 * the extra-stream hooks back to this document. It then builds the command set over that data and
 * binds menu and update-UI events to it. Loads and saves go through the data, and a DocumentError
 * becomes a message and lastError_. Save and Save As can run Save As again when the user takes the
 * offer to save elsewhere. The engine, dialogs and process runner are globals shared by every
 * document.
 */
#include "viewframe/wx/qkdoc.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <functional>
#include <utility>

#include <wx/app.h>
#include <wx/filedlg.h>
#include <wx/filefn.h>
#include <wx/intl.h>
#include <wx/msgdlg.h>
#include <wx/settings.h>
#include <wx/utils.h>

#include "platform/encoding.h"
#include "platform/frameworkcommands.h"
#include "platform/ui/commandids.h"
#include "platform/ui/filenames.h"
#include "platform/ui/resources.h"
#include "platform/ui/uitext.h"
#include "viewframe/core/doccommandids.h"
#include "viewframe/core/mailsend.h"
#include "viewframe/core/pendingedits.h"
#include "viewframe/wx/qkchildwnd.h"
#include "viewframe/wx/qkdocengine.h"
#include "viewframe/wx/qkhost.h"

wxIMPLEMENT_DYNAMIC_CLASS(CQkDocument, wxDocument);

namespace {

// Once gEngineSet is true, a null gEngine is a real setting: after SetEngine(nullptr), GetEngine
// returns null rather than the default engine.
qk::IDocEngine* gEngine = nullptr;
bool gEngineSet = false;
qk::IDocDialogs* gDialogs = nullptr;
qk::IProcessRunner* gRunner = nullptr;

// The private folders of mailed copies: made on the user-interface thread,
// removed by RemoveMailFolders when the program ends.
qk::MailFolders& MailFolderList() {
    // Allocated once and never deleted, so the list is still reachable for RemoveMailFolders
    // whenever the program ends.
    static auto* folders = new qk::MailFolders;
    return *folders;
}

int WxId(int id) { return qk::CommandIds().WxId(id); }

void RegisterDocumentIds() {
    // The lambda runs on the first call only; later documents find the names already registered.
    static const bool done = [] {
        for (const qk::DocCommandName& entry : qk::kDocCommandNames) qk::CommandIds().Register(entry.id, entry.name);
        return true;
    }();
    (void)done;
}

// The system's values, with the desktop's default font for the text styles.
qk::DocumentEnvironment DocumentEnvironmentWithGuiFont() {
    qk::DocumentEnvironment env = qk::DocumentEnvironment::System();
    if (wxTheApp == nullptr) return env;
    const wxFont font = wxSystemSettings::GetFont(wxSYS_DEFAULT_GUI_FONT);
    if (!font.IsOk()) return env;
    qk::LogFont& f = env.guiFont;
    // The pixel height is stored negated, e.g. a 13-pixel font gives -13; a non-positive height
    // keeps the system value.
    const int pixels = font.GetPixelSize().GetHeight();
    if (pixels > 0) f.height = -pixels;
    f.weight = font.GetNumericWeight();
    // Any style other than normal, italic or slant, counts as italic.
    f.italic = font.GetStyle() != wxFONTSTYLE_NORMAL ? 1 : 0;
    f.underline = font.GetUnderlined() ? 1 : 0;
    f.strikeOut = font.GetStrikethrough() ? 1 : 0;
    f.SetFaceName(qk::FromUtf8(font.GetFaceName().utf8_string()));
    return env;
}

}  // namespace

qk::DocChangeHint QkDocChangeHint::From(const wxObject* hint) {
    // dynamic_cast yields null both for a null hint and for any other wxObject, so both read as
    // everything changed.
    if (const auto* h = dynamic_cast<const QkDocChangeHint*>(hint)) return h->Get();
    return qk::DocChangeHint::All();
}

// The document data with the derived document's streams.
class CQkDocument::StreamData : public qk::CQkDocumentData {
public:
    StreamData(CQkDocument& owner, qk::IDocEngine* engine)
        : qk::CQkDocumentData(engine, DocumentEnvironmentWithGuiFont()), owner_(owner) {}

protected:
    // Each hook calls the owner's virtual, so overrides in a class derived from CQkDocument take
    // part in the data's storing, loading, committing and discarding.
    void StoreExtraStreams(qk::Storage& root) override { owner_.StoreExtraStreams(root); }
    void LoadExtraStreams(const qk::Storage& root) override { owner_.LoadExtraStreams(root); }
    void CommitExtraStreams() override { owner_.CommitExtraStreams(); }
    void DiscardExtraStreams() override { owner_.DiscardExtraStreams(); }

private:
    CQkDocument& owner_;
};

void CQkDocument::SetEngine(qk::IDocEngine* engine) {
    gEngine = engine;
    gEngineSet = true;
}

qk::IDocEngine* CQkDocument::GetEngine() { return gEngineSet ? gEngine : &qk::VantorelDocEngine::Instance(); }

void CQkDocument::SetDialogs(qk::IDocDialogs* dialogs) { gDialogs = dialogs; }

void CQkDocument::SetProcessRunner(qk::IProcessRunner* runner) { gRunner = runner; }

void CQkDocument::RemoveMailFolders() { MailFolderList().RemoveAll(); }

CQkDocument::CQkDocument() {
    // Runs before the WxId calls below, so the ids being bound have their names registered.
    RegisterDocumentIds();
    // The data must exist before the command set, which is given *data_; the engine is fetched
    // once here for this document.
    data_ = std::make_unique<StreamData>(*this, GetEngine());
    commands_ = std::make_unique<qk::DocumentCommands>(*data_, *this, gDialogs);
    const int ids[] = {qk::ID_SET_FILE_MEASURES, qk::ID_SET_MEASURE_KEY,
                       qk::ID_SET_MEASURE_END,  qk::ID_SET_MEASURE_REPEAT, qk::ID_MIDI_IMPORT,
                       qk::ID_MIDI_EXPORT,      qk::ID_SYSTEM_EXCLUSIVE,   qk::ID_GOTO_MEASURE,
                       qk::ID_SET_TEMPO,        qk::ID_INSERT_MEASURES,    qk::ID_DELETE_MEASURES,
                       qk::ID_FILE_SEND_MAIL};
    for (int id : ids) {
        Bind(wxEVT_MENU, &CQkDocument::OnCommand, this, WxId(id));
        Bind(wxEVT_UPDATE_UI, &CQkDocument::OnUpdateCommand, this, WxId(id));
    }
    // Undo and Redo are wx stock ids, bound directly rather than through the command-id table.
    Bind(wxEVT_MENU, &CQkDocument::OnCommand, this, wxID_UNDO);
    Bind(wxEVT_MENU, &CQkDocument::OnCommand, this, wxID_REDO);
    Bind(wxEVT_UPDATE_UI, &CQkDocument::OnUpdateCommand, this, wxID_UNDO);
    Bind(wxEVT_UPDATE_UI, &CQkDocument::OnUpdateCommand, this, wxID_REDO);
}

CQkDocument::~CQkDocument() {
    // The data stops playback and releases the play data before the song goes.
    commands_.reset();
    data_.reset();
}

void CQkDocument::UpdateAllViewsHint(const qk::DocChangeHint& hint, wxView* sender) {
    QkDocChangeHint object(hint);
    wxDocument::UpdateAllViews(sender, &object);
}

void CQkDocument::UpdateViews(const qk::DocChangeHint& hint, const void* sender) {
    wxView* senderView = nullptr;
    // If sender is null or not one of this document's views, senderView stays null and every view
    // is updated.
    for (wxList::compatibility_iterator node = m_documentViews.GetFirst(); node; node = node->GetNext()) {
        if (node->GetData() == sender) senderView = static_cast<wxView*>(node->GetData());
    }
    UpdateAllViewsHint(hint, senderView);
}

int CQkDocument::ActiveViewTrack() const {
    CQkHostFrame* host = CQkHostFrame::Get();
    // The result is -1 when there is no host, when the active child is not a MIDI child frame, or
    // when its view is not a MIDI view.
    auto* child = host != nullptr ? dynamic_cast<CQkMidiChildWnd*>(host->GetActiveChild()) : nullptr;
    auto* view = child != nullptr ? dynamic_cast<CQkMidiView*>(child->GetView()) : nullptr;
    return view != nullptr ? view->GetTrack() : -1;
}

bool CQkDocument::CommitEdit(std::unique_ptr<qk::DocEdit> edit, const qk::DocChangeHint& hint, wxView* sender) {
    return commands_->CommitEdit(std::move(edit), hint, sender);
}

wxView* CQkDocument::FindViewByClass(const wxString& className) const {
    for (wxList::compatibility_iterator node = m_documentViews.GetFirst(); node; node = node->GetNext()) {
        auto* view = static_cast<wxView*>(node->GetData());
        const wxClassInfo* info = view->GetClassInfo();
        if (info != nullptr && className == info->GetClassName()) return view;
    }
    return nullptr;
}

bool CQkDocument::OnNewDocument() {
    // When the base refuses, the data is left as it was and no view is told.
    if (!wxDocument::OnNewDocument()) return false;
    data_->NewDocument();
    UpdateAllViewsHint(qk::DocChangeHint::All().Rebuilding());
    return true;
}

bool CQkDocument::DoOpenDocument(const wxString& file) {
    try {
        data_->LoadFile(qk::FileNameFromWx(file));
        lastError_.clear();
        // A freshly loaded file counts as unmodified, and views get an everything hint marked
        // Rebuilding.
        Modify(false);
        UpdateAllViewsHint(qk::DocChangeHint::All().Rebuilding());
        return true;
    } catch (const qk::DocumentError& e) {
        lastError_ = e.what();
        ReportError(e.StringId(), file);
        return false;
    }
}

bool CQkDocument::DoSaveDocument(const wxString& file) {
    try {
        data_->SaveFile(qk::FileNameFromWx(file));
        lastError_.clear();
        return true;
    } catch (const qk::DocumentError& e) {
        lastError_ = e.what();
        // The Save As offer needs a Save or Save As in progress (offering_ > 0) and an errno. For
        // example, Save failing with ENOSPC offers it, but the same failure through SaveCopyAs
        // does not.
        if (e.StringId() == qk::IDS_SAVE_FAILED)
            saveElsewhere_ = ReportSaveError(file, e.Errno(), offering_ > 0 && e.Errno() != 0);
        else
            ReportError(e.StringId(), file);
        return false;
    }
}

bool CQkDocument::Save() {
    return SaveOfferingAnother([this] { return wxDocument::Save(); });
}

bool CQkDocument::SaveAs() {
    return SaveOfferingAnother([this] { return wxDocument::SaveAs(); });
}

bool CQkDocument::SaveOfferingAnother(const std::function<bool()>& save) {
    // What the views still hold back belongs in what is saved.
    qk::PendingEdits::CommitAll();
    // This is a counter, not a flag, because wxDocument::Save can call SaveAs, which enters here
    // again. The outer run must still count once the inner one ends.
    ++offering_;
    saveElsewhere_ = false;
    const bool saved = save();
    --offering_;
    // std::exchange clears the choice before the retry, so the Save As run starts fresh and may
    // offer another name again.
    if (!saved && std::exchange(saveElsewhere_, false))
        return SaveAs();
    return saved;
}

bool CQkDocument::ReportSaveError(const wxString& file, int error, bool offerSaveAs) {
    if (wxTheApp == nullptr) return false;
    if (error == 0) {
        ReportError(qk::IDS_SAVE_FAILED, file);
        return false;
    }
    // The reason in the user's words where we have them, else the system's.
    wxString reason;
    const std::string path = qk::FileNameFromWx(file);
    // If the file exists but the effective ids cannot write it, the file itself is
    // write-protected; any other EACCES or EPERM is put down to the folder.
    if ((error == EACCES || error == EPERM) && ::access(path.c_str(), F_OK) == 0 &&
        ::faccessat(AT_FDCWD, path.c_str(), W_OK, AT_EACCESS) != 0 && errno == EACCES) {
        reason = qk::Wx(qk::LoadString(qk::IDS_FILE_WRITE_PROTECTED));
    } else if (error == EACCES || error == EPERM) {
        reason = qk::Wx(qk::LoadString(qk::IDS_FOLDER_WRITE_PROTECTED));
    } else if (error == EROFS) {
        reason = qk::Wx(qk::LoadString(qk::IDS_DISK_READ_ONLY));
    } else if (error == ENOSPC || error == EDQUOT) {
        reason = qk::Wx(qk::LoadString(qk::IDS_DISK_FULL));
    } else {
        reason = wxString(std::strerror(error), wxConvLibc);
    }
    wxString text = qk::Wx(qk::LoadString(qk::IDS_SAVE_FAILED_BECAUSE));
    // Each Replace swaps only the first %s, so the string's first placeholder receives the file
    // and the second the reason.
    text.Replace("%s", file, false);
    text.Replace("%s", reason, false);
    if (!offerSaveAs) {
        wxMessageBox(text, wxTheApp->GetAppDisplayName(), wxOK | wxICON_STOP);
        return false;
    }
    text += "\n\n" + qk::Wx(qk::LoadString(qk::IDS_SAVE_ELSEWHERE));
    // True only on Yes; SaveOfferingAnother then runs Save As.
    return wxMessageBox(text, wxTheApp->GetAppDisplayName(), wxYES_NO | wxICON_EXCLAMATION) == wxYES;
}

bool CQkDocument::SaveCopyAs(const wxString& path) {
    // Calling DoSaveDocument directly skips wxDocument's save path, so the document's file name
    // and modified flag stay as they were.
    qk::PendingEdits::CommitAll();
    return DoSaveDocument(path);
}

void CQkDocument::ReportError(int stringId, const wxString& argument) {
    if (wxTheApp == nullptr) return;
    wxString text = qk::Wx(qk::LoadString(stringId));
    // Every %s is replaced by the argument; an empty argument simply removes them.
    text.Replace("%s", argument);
    wxMessageBox(text, wxTheApp->GetAppDisplayName(), wxOK | wxICON_STOP);
}

bool CQkDocument::OnCloseDocument() {
    // Refused while busy, before the base can ask about saving or remove views.
    if (IsBusy()) return false;
    return wxDocument::OnCloseDocument();
}

bool CQkDocument::DeleteContents() {
    data_->DeleteContents();
    return wxDocument::DeleteContents();
}

bool CQkDocument::Close() {
    if (IsBusy()) return false;
    // Asked whether to save the changes, the user means all that was typed.
    qk::PendingEdits::CommitAll();
    return wxDocument::Close();
}

bool CQkDocument::CanCloseFrame(wxWindow* frame) { return !IsBusy(); }

void CQkDocument::InvalidateActiveView() {
    wxDocManager* manager = GetDocumentManager();
    // Only the current view, and only if it belongs to this document; Refresh(false) repaints
    // without erasing the background.
    wxView* view = manager != nullptr ? manager->GetCurrentView() : nullptr;
    if (view == nullptr || view->GetDocument() != this) return;
    if (wxWindow* frame = view->GetFrame()) frame->Refresh(false);
}

std::string CQkDocument::AskMidiExportPath() {
    // The filter in the "text|pattern||" form of the string table; the title
    // the toolkit's, in the interface language.
    std::string filter = qk::LoadString(qk::IDS_MIDI_EXPORT_FILTER);
    while (!filter.empty() && filter.back() == '|') filter.pop_back();
    // Stripping the trailing '|' characters turns "text|pattern||" into "text|pattern" as the
    // dialog takes it.
    wxFileDialog dialog(wxTheApp != nullptr ? wxTheApp->GetTopWindow() : nullptr, _("Save As"), wxEmptyString, "*.mid",
                        wxString::FromUTF8(filter), wxFD_SAVE | wxFD_OVERWRITE_PROMPT);
    if (dialog.ShowModal() != wxID_OK) return {};
    wxString path = dialog.GetPath();
    // The check ignores case, so "Song.MID" stays as typed, while "song" becomes "song.mid" and is
    // confirmed again if that file exists.
    if (!path.Lower().EndsWith(".mid")) {
        // The dialog asked about the name as typed: ask again for the name
        // with the extension when that file exists.
        path += ".mid";
        if (wxFileExists(path) &&
            wxMessageBox(wxString::Format(_("File \"%s\" already exists.\nDo you want to replace it?"), path),
                         wxTheApp->GetAppDisplayName(), wxYES_NO | wxICON_EXCLAMATION) != wxYES) {
            return {};
        }
    }
    // An empty result means the user cancelled at either question.
    return path.utf8_string();
}

void CQkDocument::SendMail() {
    wxBusyCursor wait;
    qk::MailRequest request = qk::MailRequestFor(GetDocInfo());
    // Only a document saved to disk passes its path; otherwise the path is empty.
    request.path = GetDocumentSaved() ? qk::FileNameFromWx(GetFilename()) : std::string();
    request.modified = IsModified();
    request.title = GetUserReadableName().utf8_string();
    wxDocTemplate* tmpl = GetDocumentTemplate();
    // Without a template the extension is qkn; a dot is added when missing, so "qkn" becomes
    // ".qkn".
    wxString ext = tmpl != nullptr ? tmpl->GetDefaultExtension() : wxString("qkn");
    if (!ext.empty() && !ext.StartsWith(".")) ext = "." + ext;
    request.extension = ext.utf8_string();
    qk::SpawnProcessRunner spawn;
    // The default runner is a local object that lives only for this call.
    qk::IProcessRunner& runner = gRunner != nullptr ? *gRunner : static_cast<qk::IProcessRunner&>(spawn);
    // The callback writes the song through the data to whatever path it is given, not through wx's
    // save, and reports its own failures.
    const qk::MailResult result = qk::SendDocumentByMail(request, runner, MailFolderList(), [this](const std::string& path) {
        try {
            data_->SaveFile(path);
            return true;
        } catch (const qk::DocumentError& e) {
            lastError_ = e.what();
            ReportError(e.StringId(), qk::Wx(path));
            return false;
        }
    });
    // Results other than no client and failure show nothing.
    switch (result) {
        case qk::MailResult::kNoClient: ReportError(qk::IDS_MAIL_NO_CLIENT, {}); break;
        case qk::MailResult::kFailed: ReportError(qk::IDS_MAIL_FAILED, {}); break;
        default: break;
    }
}

void CQkDocument::OnCommand(wxCommandEvent& event) {
    const int wxId = event.GetId();
    // Stock undo and redo ids are checked before the table lookup, since the table does not hold
    // them.
    if (wxId == wxID_UNDO) {
        commands_->Undo();
        return;
    }
    if (wxId == wxID_REDO) {
        commands_->Redo();
        return;
    }
    const std::optional<int> id = qk::CommandIds().FromWx(wxId);
    // Unregistered ids, and commands Execute declines, are skipped so that wx keeps routing the
    // event.
    if (!id) {
        event.Skip();
        return;
    }
    if (*id == qk::ID_FILE_SEND_MAIL) {
        SendMail();
    } else if (!commands_->Execute(*id)) {
        event.Skip();
    }
}

void CQkDocument::OnUpdateCommand(wxUpdateUIEvent& event) {
    const int wxId = event.GetId();
    if (wxId == wxID_UNDO || wxId == wxID_REDO) {
        // Undo and Redo take their enabled state from the table's ID_EDIT_UNDO and ID_EDIT_REDO.
        event.Enable(commands_->IsEnabled(wxId == wxID_UNDO ? qk::ID_EDIT_UNDO : qk::ID_EDIT_REDO));
        return;
    }
    const std::optional<int> id = qk::CommandIds().FromWx(wxId);
    // An id missing from the table disables the item.
    event.Enable(id && commands_->IsEnabled(*id));
}
