#include "notation-view/wx/songtextframe.h"

#include <algorithm>
#include <string_view>

#include <wx/dcclient.h>
#include <wx/msgdlg.h>
#include <wx/settings.h>
#include <wx/sizer.h>
#include <wx/splitter.h>
#include <wx/stc/stc.h>

#include "model/midifile.h"
#include "notation-view/core/lyricedit.h"
#include "notation-view/core/lyricruns.h"
#include "notation-view/core/numberedview.h"
#include "notation-view/wx/gallidorids.h"
#include "notation-view/wx/notationpane.h"
#include "platform/ui/resources.h"
#include "viewframe/core/pendingedits.h"
#include "viewframe/wx/qkdoc.h"

wxIMPLEMENT_DYNAMIC_CLASS(CSongTextFrame, CNoteFrame);

namespace {
// The word widths the editor keeps.
constexpr int kKeptWidths = 8192;
}  // namespace

void CSongTextFrame::OnCreateClient() {
    if (!dynamic_cast<CQkDocument*>(GetDocument())) return;
    auto* splitter = new wxSplitterWindow(this, wxID_ANY, wxDefaultPosition, wxDefaultSize, wxSP_LIVE_UPDATE | wxSP_3D);
    splitter->SetMinimumPaneSize(50);
    wxWindow* melody = CreateMelody(splitter);
    editor_ = new wxStyledTextCtrl(splitter, wxID_ANY);
    // A verse a line, wrapped at word ends in the editor's width; no margins.
    editor_->SetWrapMode(wxSTC_WRAP_WORD);
    for (int margin = 0; margin < 5; ++margin) editor_->SetMarginWidth(margin, 0);
    editor_->SetEOLMode(wxSTC_EOL_LF);
    editor_->SetPasteConvertEndings(true);
    // A verse is one long line, measured whole to wrap it: its layout is
    // kept for the lines shown instead of measured again for the paint, and
    // the words are measured one by one (see lyricruns.h) where they repeat.
    editor_->SetLayoutCache(wxSTC_CACHE_PAGE);
    editor_->SetPositionCacheSize(kKeptWidths);
    editor_->SetLexer(wxSTC_LEX_CONTAINER);
    editor_->StyleSetFont(wxSTC_STYLE_DEFAULT, wxSystemSettings::GetFont(wxSYS_DEFAULT_GUI_FONT));
    editor_->StyleClearAll();
    editor_->Bind(wxEVT_STC_STYLENEEDED, [this](wxStyledTextEvent& e) { StyleLines(e.GetPosition()); });
    // Undo and redo are the document's (its Edit menu): the editor keeps no
    // history of its own and leaves their keys to the menu.
    editor_->SetUndoCollection(false);
    for (int key : {'Z', 'Y'}) editor_->CmdKeyClear(key, wxSTC_KEYMOD_CTRL);
    editor_->CmdKeyClear('Z', wxSTC_KEYMOD_CTRL | wxSTC_KEYMOD_SHIFT);
    splitter->SplitHorizontally(melody, editor_, 240);
    auto* sizer = new wxBoxSizer(wxVERTICAL);
    sizer->Add(splitter, 1, wxEXPAND);
    SetSizer(sizer);
    BindLyric();
    // While the frame is put together (its tool bars shown one by one, each
    // a new size) the editor is painted blank: it would wrap and draw the
    // lyric for every size it passes through. It is painted once the frame
    // stands.
    editor_->Bind(wxEVT_PAINT, [this](wxPaintEvent& e) {
        if (!opening_) return e.Skip();
        wxPaintDC dc(editor_);
        dc.SetBackground(wxBrush(editor_->StyleGetBackground(wxSTC_STYLE_DEFAULT)));
        dc.Clear();
    });
    CallAfter([this] {
        opening_ = false;
        editor_->Refresh(false);
    });
    // A key may change the text twice (a selection typed over: taken out,
    // then the new text in): the change is taken once the key is done.
    editor_->SetModEventMask(wxSTC_MOD_INSERTTEXT | wxSTC_MOD_DELETETEXT);
    editor_->Bind(wxEVT_STC_MODIFIED, [this](wxStyledTextEvent& e) {
        if (showing_ || !(e.GetModificationType() & (wxSTC_MOD_INSERTTEXT | wxSTC_MOD_DELETETEXT)) || pending_)
            return;
        pending_ = true;
        // Taken once the key is done, or sooner when the song is saved or
        // closed first (a save queued right behind the typing).
        qk::PendingEdits::Hold(this, [this] { TakePendingChange(); });
        CallAfter([this] { TakePendingChange(); });
    });
    // Back in the editor after the lyric changed elsewhere (a reload): it
    // shows what the song holds before anything is typed.
    editor_->Bind(wxEVT_SET_FOCUS, [this](wxFocusEvent& e) {
        auto* doc = dynamic_cast<CQkDocument*>(GetDocument());
        if (doc && window_ && !pending_ &&
            qk::gallidor::LyricChangedElsewhere(*doc->Data().GetSong(), window_->Logic().GetTrack(), lastText_))
            BindLyric();
        e.Skip();
    });
    BindCommands();
}

std::string CSongTextFrame::EditorText() const {
    const wxCharBuffer text = editor_->GetTextRaw();
    return std::string(text.data(), text.length());
}

void CSongTextFrame::StyleLines(int upTo) {
    // Whole lines with their line ends, from the first not styled to the one
    // holding `upTo`.
    const int from = editor_->PositionFromLine(editor_->LineFromPosition(editor_->GetEndStyled()));
    const int last = editor_->LineFromPosition(std::min(upTo, editor_->GetLength()));
    const int to = last + 1 < editor_->GetLineCount() ? editor_->PositionFromLine(last + 1) : editor_->GetLength();
    if (to <= from) return;
    std::string styles;
    if (wordPieces_) {
        const wxCharBuffer text = editor_->GetTextRangeRaw(from, to);
        styles = qk::gallidor::LyricWordStyles(std::string_view(text.data(), text.length()));
    }
    styles.resize(static_cast<std::size_t>(to - from), '\0');
    editor_->StartStyling(from);
    editor_->SetStyleBytes(to - from, styles.data());
}

void CSongTextFrame::ShowText(const std::string& text) {
    showing_ = true;
    wordPieces_ = qk::gallidor::LyricWordsRepeat(text, kKeptWidths);
    const int caret = editor_->GetCurrentPos();
    const int firstLine = editor_->GetFirstVisibleLine();
    editor_->SetTextRaw(text.c_str());
    editor_->EmptyUndoBuffer();
    const int at = std::min(caret, editor_->GetLength());
    editor_->SetEmptySelection(at);
    editor_->SetFirstVisibleLine(firstLine);
    showing_ = false;
}

void CSongTextFrame::BindLyric() {
    auto* doc = dynamic_cast<CQkDocument*>(GetDocument());
    if (!doc || !editor_ || !window_) return;
    std::string text = qk::gallidor::EditorLyricText(*doc->Data().GetSong(), window_->Logic().GetTrack());
    // Already shown (the frame binds again once its melody shows): the
    // editor keeps its layout, caret and scrolling.
    if (text == lastText_ && EditorText() == text) return;
    lastText_ = std::move(text);
    ShowText(lastText_);
}

void CSongTextFrame::OnDocumentChange(const qk::DocChangeHint& hint) {
    using Kind = qk::DocChangeHint::Kind;
    if (hint.kind != Kind::kLyric && hint.kind != Kind::kAll) return;
    auto* doc = dynamic_cast<CQkDocument*>(GetDocument());
    if (!doc || !editor_ || !window_ || pending_ || applying_) return;
    if (qk::gallidor::LyricChangedElsewhere(*doc->Data().GetSong(), window_->Logic().GetTrack(), lastText_))
        BindLyric();
}

CSongTextFrame::~CSongTextFrame() { qk::PendingEdits::Release(this); }

void CSongTextFrame::TakePendingChange() {
    if (!pending_) return;
    pending_ = false;
    qk::PendingEdits::Release(this);
    OnLyricChanged();
}

void CSongTextFrame::OnLyricChanged() {
    auto* doc = dynamic_cast<CQkDocument*>(GetDocument());
    if (!doc || !window_ || !editor_) return;
    const std::string now = EditorText();
    if (now == lastText_) return;
    const int track = window_->Logic().GetTrack();
    // The views hear of the change while it is committed: the editor already
    // shows it.
    applying_ = true;
    const qk::gallidor::LyricChange change = qk::gallidor::ApplyLyricEdit(
        *doc->Data().GetSong(), track, lastText_, now,
        [doc](std::unique_ptr<qk::DocEdit> edit, const qk::DocChangeHint& hint) {
            return doc->CommitEdit(std::move(edit), hint, nullptr);
        });
    applying_ = false;
    if (change.stale) {
        BindLyric();
        return;
    }
    if (change.refused) {
        // Nothing changed: the editor shows what it showed before the key.
        ShowText(lastText_);
        qk::ResourceScope scope(gallidor::kModule);
        wxMessageBox(wxString::FromUTF8(qk::MessageText(qk::gallidor::LyricRefusal(change.unfit))), "Quintalark",
                     wxOK | wxICON_EXCLAMATION, this);
        return;
    }
    lastText_ = now;
    qk::gallidor::ShowTickInView(window_->Logic(), change.tick);
    RefreshAll();
}
