// The notation module's lyrics frame.
#pragma once

#include <string>

#include "notation-view/wx/noteframe.h"
#include "viewframe/core/changehint.h"

class wxStyledTextCtrl;

// The lyrics frame: the melody view above the lyric editor, in a splitter.
// Typing in the editor stores the track's lyric (LyricEdit's rules: each
// change a step of the document's history, a character no code page of the
// song can keep refused with a message) and scrolls the melody to the note of
// the first changed syllable; Space and Enter type there. The editor lays out
// only what it shows, so a long song's lyric opens at once.
class CSongTextFrame : public CNoteFrame {
public:
    ~CSongTextFrame() override;
    void OnCreateClient() override;
    // Shows the track's lyric as the song holds it.
    void BindLyric();
    wxStyledTextCtrl* GetLyricEditor() const { return editor_; }
    // A change of the document: a lyric that an undo, a redo or another view
    // changed shows in the editor.
    void OnDocumentChange(const qk::DocChangeHint& hint);

protected:
    // The lyric editor follows one melody pane.
    bool CanSplit() const override { return false; }
    void MelodyShown() override { BindLyric(); }

private:
    // The editor's text as UTF-8.
    std::string EditorText() const;
    // Puts a text into the editor without taking it as typed.
    void ShowText(const std::string& text);
    // Styles the lines not yet styled up to the one holding a position: the
    // words of the lyric by turns (lyricruns.h) or all alike.
    void StyleLines(int upTo);
    void OnLyricChanged();
    // Takes the change the last key made, when one waits.
    void TakePendingChange();

    wxStyledTextCtrl* editor_ = nullptr;
    std::string lastText_;
    bool opening_ = true;     // the frame is being put together
    bool wordPieces_ = false; // the words are measured one by one
    bool showing_ = false;  // the frame itself is changing the editor's text
    bool pending_ = false;  // a change waits to be taken (after the key that made it)
    bool applying_ = false; // the editor's change is being committed

    wxDECLARE_DYNAMIC_CLASS(CSongTextFrame);
};
