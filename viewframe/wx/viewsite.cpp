/*
 * Carries out a view's requests for it. Edits and the modified flag go to the document, the play
 * position goes through the document's UpdateViews, and a chord edit goes to the host frame. Track
 * views are posted to the main frame, Cut is queued to the enclosing child frame, and notes go
 * straight to the MIDI output.
 */
#include "viewframe/wx/viewsite.h"

#include <wx/app.h>
#include <wx/msgdlg.h>

#include "engine/vantorel.h"
#include "platform/ui/qkmessage.h"
#include "platform/ui/uitext.h"
#include "viewframe/wx/qkchildwnd.h"
#include "viewframe/wx/qkdoc.h"
#include "viewframe/wx/qkhost.h"

CQkViewSite::CQkViewSite(CQkDocument* doc, wxWindow* window, const char* module, wxView* sender)
    : doc_(doc), window_(window), module_(module), sender_(sender) {}

bool CQkViewSite::CommitEdit(std::unique_ptr<qk::DocEdit> edit, const qk::DocChangeHint& hint) {
    // afterCommit_ runs whether or not the document recorded the edit.
    const bool recorded = doc_->CommitEdit(std::move(edit), hint, sender_);
    if (afterCommit_) afterCommit_();
    return recorded;
}

void CQkViewSite::MarkModified() { doc_->Modify(true); }

// Through the document: every view and the main frame's position display.
void CQkViewSite::AnnouncePosition(const qk::DocChangeHint& hint) { doc_->UpdateViews(hint, nullptr); }

void CQkViewSite::EditChord(const qk::ChordEdit& edit) {
    if (CQkHostFrame* host = CQkHostFrame::Get()) host->EditChord(edit);
}

void CQkViewSite::OpenTrackView(int kind, int track) {
    qk::PostToMainFrame(qk::WM_OPEN_TRACK_VIEW, static_cast<uintptr_t>(kind), track);
}

void CQkViewSite::PostCut() {
    // Walks up the parents to the nearest CQkChildWnd; if there is none, nothing is sent.
    for (wxWindow* w = window_; w; w = w->GetParent()) {
        if (auto* frame = dynamic_cast<CQkChildWnd*>(w)) {
            auto* cut = new wxCommandEvent(wxEVT_MENU, wxID_CUT);
            cut->SetEventObject(frame);
            wxQueueEvent(frame, cut);
            return;
        }
    }
}

void CQkViewSite::ShowMessage(int stringId) {
    wxMessageBox(qk::UiTexts(module_)(stringId), wxTheApp->GetAppDisplayName(), wxOK | wxICON_INFORMATION, window_);
}

void CQkViewSite::NoteOn(int track, int key, int velocity) {
    // Status 0x90 is note-on and 0x80 is note-off with velocity 0. Key and velocity are cut to 8
    // bits.
    ZnMidiDataOut(track, 0x90, static_cast<uint8_t>(key), static_cast<uint8_t>(velocity));
}

void CQkViewSite::NoteOff(int track, int key) { ZnMidiDataOut(track, 0x80, static_cast<uint8_t>(key), 0); }
