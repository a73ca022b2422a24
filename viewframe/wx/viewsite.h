// The program's side of every view's controller: qk::IViewSite over the
// view's document and window. Edits go to the document's history, the play
// position and the chord edit to the main frame, notes to the engine's MIDI
// output. A module adds only the dialogs of its own library (a subclass).
#pragma once

#include <functional>
#include <memory>

#include "viewframe/core/viewsite.h"

class CQkDocument;
class wxView;
class wxWindow;

class CQkViewSite : public qk::IViewSite {
public:
    // `window`: the view's window (its frame gets Cut, message boxes sit over
    // it); `module`: the module whose strings ShowMessage reads; `sender`: the
    // view not told of its own edits (null: every view is, this one too).
    CQkViewSite(CQkDocument* doc, wxWindow* window, const char* module, wxView* sender = nullptr);

    // Called after every edit the view recorded (a view that repaints more
    // than the hint tells it).
    void SetAfterCommit(std::function<void()> afterCommit) { afterCommit_ = std::move(afterCommit); }

    bool CommitEdit(std::unique_ptr<qk::DocEdit> edit, const qk::DocChangeHint& hint) override;
    void MarkModified() override;
    void AnnouncePosition(const qk::DocChangeHint& hint) override;
    void EditChord(const qk::ChordEdit& edit) override;
    void OpenTrackView(int kind, int track) override;
    void PostCut() override;
    void ShowMessage(int stringId) override;
    void NoteOn(int track, int key, int velocity) override;
    void NoteOff(int track, int key) override;

protected:
    CQkDocument* Document() const { return doc_; }

private:
    CQkDocument* doc_;
    wxWindow* window_;
    const char* module_;
    wxView* sender_;
    std::function<void()> afterCommit_;
};
