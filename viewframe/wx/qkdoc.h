// CQkDocument: the one document class of the suite, over wxDocument. It owns
// one song with everything that travels with it (the data and logic are
// qk::CQkDocumentData in viewframe/core; this class gives them to wx's
// document/view framework under the names the views use) and answers the
// song document's commands.
//
// Every edit is committed through the document (CommitEdit, or one of its
// commands) as one step of its one undo history, and ends with UpdateAllViews
// and a QkDocChangeHint saying what changed; views read it with
// QkDocChangeHint::From(hint) (null hint: everything changed). Undo and Redo
// (wxID_UNDO, wxID_REDO) are the document's: views never bind them. What a
// view holding pointers into the song does on a hint: changehint.h.
//
// While the busy flag is set (playback or recording runs) the document cannot
// be closed and its frames refuse to close.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include <wx/docview.h>

#include "viewframe/core/changehint.h"
#include "viewframe/core/doccommands.h"
#include "viewframe/core/docdata.h"

class CMidiFile;
class CPlayData;
class CSystemMsgData;

namespace qk {
class IDocDialogs;
class IDocEngine;
class MailFolders;
class IProcessRunner;
}  // namespace qk

// The hint object handed to wxView::OnUpdate.
class QkDocChangeHint : public wxObject {
public:
    explicit QkDocChangeHint(const qk::DocChangeHint& hint = {}) : hint_(hint) {}
    const qk::DocChangeHint& Get() const { return hint_; }
    // The hint a view was given: everything for a null or foreign hint.
    static qk::DocChangeHint From(const wxObject* hint);

private:
    qk::DocChangeHint hint_;
};

class CQkDocument : public wxDocument, public qk::IDocumentSite {
    wxDECLARE_DYNAMIC_CLASS(CQkDocument);

public:
    CQkDocument();
    ~CQkDocument() override;

    // ---- process-wide -----------------------------------------------------
    // The engine every new document uses (the engine library unless set) and
    // the song dialogs (none until the dialog library is there).
    static void SetEngine(qk::IDocEngine* engine);
    static qk::IDocEngine* GetEngine();
    static void SetDialogs(qk::IDocDialogs* dialogs);
    // The program that sends mail (xdg-email through posix_spawn unless set).
    static void SetProcessRunner(qk::IProcessRunner* runner);
    // Removes the private folders of mailed copies (the program calls it when it ends).
    static void RemoveMailFolders();
    // When set, loading skips the notation-symbol stream.
    static void SetNoSymbols(bool noSymbols) { qk::CQkDocumentData::SetNoSymbols(noSymbols); }

    // ---- the parts (owned by the document) --------------------------------
    qk::CQkDocumentData& Data() { return *data_; }
    const qk::CQkDocumentData& Data() const { return *data_; }
    CMidiFile* GetMidiFile() const { return data_->GetSong(); }
    CPlayData* GetPlayData() const { return data_->GetPlayData(); }
    CSystemMsgData* GetSystemMsgData() const { return data_->GetSystemMessages(); }
    qk::DocInfoRecord& GetDocInfo() { return data_->GetDocInfo(); }
    qk::PageLayout& GetLayout() { return data_->GetLayout(); }
    uint64_t GetGeneration() const { return data_->GetGeneration(); }
    // The play position (the transport's; every module reads it here).
    const PlayCurrentInfo& GetPlayPosition() const { return data_->GetPosition(); }
    bool IsBusy() const { return data_->IsBusy(); }
    void SetBusy(bool busy) { data_->SetBusy(busy); }
    qk::DocumentCommands& Commands() { return *commands_; }

    // ---- hooks of the transport ------------------------------------------
    // At every step of the loop that follows playback; empty here.
    virtual void OnPlay() {}
    // Once when playback has ended; empty here.
    virtual void OnStop() {}
    // Once before playback starts: every view redraws.
    virtual void RefreshPlayViews() { wxDocument::UpdateAllViews(nullptr, nullptr); }

    // Every view learns what changed.
    void UpdateAllViewsHint(const qk::DocChangeHint& hint, wxView* sender = nullptr);
    // Records an edit a view has made (qk::MakeTrackStepEdit after committing
    // a step on a track's undo list, qk::MakeListEdit): one step of the
    // history, the document modified, every other view told with the hint.
    // False when the edit was refused (see qk::DocumentCommands::CommitEdit).
    bool CommitEdit(std::unique_ptr<qk::DocEdit> edit, const qk::DocChangeHint& hint, wxView* sender);
    // The first view whose run-time class name is exactly the name, or null.
    wxView* FindViewByClass(const wxString& className) const;

    // ---- the file ---------------------------------------------------------
    void SerializeSong(Archive& ar) { data_->SerializeSong(ar); }
    // Writes the document to a file without taking that file as its own path
    // and without touching its modified flag.
    bool SaveCopyAs(const wxString& path);
    // The last failed load or save ("" when none).
    const std::string& LastError() const { return lastError_; }

    // ---- wx document -----------------------------------------------------
    // Save and Save As. When the file cannot be written for a reason that
    // another file would not share (a write-protected file, a folder or disk
    // that can't be written, a full disk), the message gives the reason and
    // offers to save under another name.
    bool Save() override;
    bool SaveAs() override;
    bool OnNewDocument() override;
    bool OnCloseDocument() override;
    bool DeleteContents() override;
    bool Close() override;
    // False while the busy flag is set (the frame then stays open).
    virtual bool CanCloseFrame(wxWindow* frame);

    // qk::IDocumentSite: what the commands ask of the document.
    void UpdateViews(const qk::DocChangeHint& hint, const void* sender) override;
    int ActiveViewTrack() const override;
    void InvalidateActiveView() override;
    void SetModified(bool modified) override { Modify(modified); }
    bool IsModified() const override { return wxDocument::IsModified(); }
    std::string AskMidiExportPath() override;

    // The commands (also reachable through wx's command routing).
    // The chord the pickers chose, written at its tick (one undo step).
    void WriteChord(const qk::ChordEdit& edit) { commands_->WriteChord(edit); }
    void SendMail();

protected:
    bool DoOpenDocument(const wxString& file) override;
    bool DoSaveDocument(const wxString& file) override;
    // Tells the user that a file could not be read or written; a derived
    // document may show it its own way. Nothing is shown while the process
    // has no wx application.
    virtual void ReportError(int stringId, const wxString& argument);
    // Tells the user that the document could not be saved as `file`, with the
    // reason `error` (an errno; 0 when there is none), and when `offerSaveAs`
    // asks whether to save it under another name; true when the user wants to.
    virtual bool ReportSaveError(const wxString& file, int error, bool offerSaveAs);
    // Streams of a derived document (see qk::CQkDocumentData).
    virtual void StoreExtraStreams(qk::Storage& root) {}
    virtual void LoadExtraStreams(const qk::Storage& root) {}
    virtual void CommitExtraStreams() {}
    virtual void DiscardExtraStreams() {}


private:
    class StreamData;
    friend class StreamData;
    void OnCommand(wxCommandEvent& event);
    void OnUpdateCommand(wxUpdateUIEvent& event);
    // Runs Save or Save As; Save As again when a failed save's message was
    // answered with "under another name".
    bool SaveOfferingAnother(const std::function<bool()>& save);

    std::unique_ptr<qk::CQkDocumentData> data_;
    std::unique_ptr<qk::DocumentCommands> commands_;
    std::string lastError_;
    int offering_ = 0;             // Save or Save As runs: a failed save may offer another name
    bool saveElsewhere_ = false;   // the user chose to save under another name
};
