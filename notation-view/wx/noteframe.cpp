/*
 * Runs the notes frame: CreateMelody builds a panel with the measure ruler over a splitter holding
 * one or two melody panes, and every pane shares the frame's single NoteFrameState through
 * AttachFrameState. window_ is the active pane, and SetActivePane moves the ruler, the text box
 * and a newly made SymbolPlacer over to whichever pane takes over. While symbols are being placed,
 * presses on a pane go to the placer, which starts spans under mouse capture, opens the text box
 * or queues the grace-notes dialog; each edit is committed through the document's CommitEdit.
 * Menu, palette and key commands run through RunStateCommand, RunMelodyCommand and the clipboard
 * methods, and most of them end in RefreshAll, which first brings every pane to the active pane's
 * first measure and then redraws.
 */
#include "notation-view/wx/noteframe.h"

#include <wx/accel.h>
#include <wx/msgdlg.h>
#include <wx/panel.h>
#include <wx/splitter.h>
#include <wx/sizer.h>
#include <wx/textctrl.h>

#include "model/midifile.h"
#include "notation-engine/measurewindow.h"
#include "notation-view/core/lyricedit.h"
#include "notation-view/core/melodypanes.h"
#include "notation-view/core/numberedview.h"
#include "notation-view/wx/gallidorids.h"
#include "notation-view/wx/gracedlg.h"
#include "notation-view/wx/notationpane.h"
#include "notation-view/wx/palettebar.h"
#include "notation-view/wx/rulerbar.h"
#include "platform/encoding.h"
#include "platform/ui/commandids.h"
#include "platform/ui/resources.h"
#include "platform/ui/uitext.h"
#include "viewframe/wx/qkdoc.h"
#include "viewframe/wx/qkframe.h"

using namespace gallidor;
using qk::gallidor::NoteFrameState;
using Logic = qk::gallidor::CNumberedViewLogic;
namespace cmd = qk::gallidor::cmd;

wxIMPLEMENT_DYNAMIC_CLASS(CNoteFrame, CQkMidiChildWnd);

namespace {
// The palette page, shared by every notes frame of the module.
int g_palettePage = 0;
// Id of the text the paste question box shows, looked up through UiTexts for this module.
constexpr int kPasteQuestion = 63504;
// Size of the symbol text box in pixels, used when it is made and again each time it is moved to a
// press.
constexpr int kTextBoxWidth = 100;
constexpr int kTextBoxHeight = 50;
}  // namespace

int CNoteFrame::GetPalettePage() { return g_palettePage; }

// Pages below zero or at kPages and above are ignored, so the shared page always indexes a real
// palette page.
void CNoteFrame::SetPalettePage(int page) {
    if (page >= 0 && page < NoteFrameState::kPages) g_palettePage = page;
}

// Copies the shared page into this frame's state on every call, so a page chosen in another frame
// or in the palette is already in place before any query; code that depends on the page should go
// through State() rather than state_.
NoteFrameState& CNoteFrame::State() {
    state_.SetPage(g_palettePage);
    return state_;
}

// With no CQkDocument the frame stays empty and no commands are bound; otherwise the melody panel
// fills the frame.
void CNoteFrame::OnCreateClient() {
    if (!dynamic_cast<CQkDocument*>(GetDocument())) return;
    auto* sizer = new wxBoxSizer(wxVERTICAL);
    sizer->Add(CreateMelody(this), 1, wxEXPAND);
    SetSizer(sizer);
    BindCommands();
}

// The first pane becomes both panes_[0] and the active window_, and the placer and the hidden text
// box are made for it; SetActivePane later rebuilds or reparents them when another pane takes
// over.
wxWindow* CNoteFrame::CreateMelody(wxWindow* parent) {
    auto* doc = dynamic_cast<CQkDocument*>(GetDocument());
    auto* panel = new wxPanel(parent);
    auto* sizer = new wxBoxSizer(wxVERTICAL);
    // The melody panes in a splitter of at most two rows.
    splitter_ = new wxSplitterWindow(panel, wxID_ANY, wxDefaultPosition, wxDefaultSize, wxSP_LIVE_UPDATE | wxSP_3D);
    // Keeps each row at least 10 pixels tall.
    splitter_->SetMinimumPaneSize(10);
    // Rows come and go through the frame's commands only.
    splitter_->Bind(wxEVT_SPLITTER_DOUBLECLICKED, [](wxSplitterEvent& e) { e.Veto(); });
    window_ = panes_[0] = CreateNotationPane(splitter_, doc);
    // The panes enter with the frame's one state; the view starts with the
    // tool it enters notes with.
    state_.SetTool(qk::EditTool::kWrite);
    window_->Logic().AttachFrameState(&state_);
    splitter_->Initialize(window_->Window());
    // The ruler's callback redraws every pane and the ruler when something the ruler changes must
    // show.
    ruler_ = new CMeasureRulerBar(panel, doc, window_, [this] { RefreshAll(); });
    sizer->Add(ruler_, 0, wxEXPAND);
    sizer->Add(splitter_, 1, wxEXPAND);
    panel->SetSizer(sizer);
    placer_ = MakePlacer(*window_, doc);
    // A child of the view's window, so its position is in the view's coordinates, the same ones
    // the press in OnPaneLeftDown hands to SetSize.
    textBox_ = new wxTextCtrl(window_->Window(), wxID_ANY, wxEmptyString, wxDefaultPosition,
                              wxSize(kTextBoxWidth, kTextBoxHeight), wxTE_MULTILINE);
    textBox_->Hide();
    BindPane(window_);
    // Attaches the state to every pane that exists so far, which here is only the first.
    ApplyState();
    return panel;
}

void CNoteFrame::BindPane(INotationPane* pane) {
    // Each handler captures the pane it was bound for, so its events name that pane even after the
    // active pane changed; the handlers that use window_ and placer_ act on the active pane.
    pane->SetExtraOverlay([this, pane](qk::Canvas& dc) {
        // Only the active pane draws the preview, since the placer works on that pane's logic.
        if (pane == window_ && placer_) placer_->PaintPreview(dc);
    });
    // The panes scroll together: one scrolled by the wheel or a key takes
    // the others along at once.
    pane->SetScrolled([this, pane] {
        // This pane leads: the others take its first measure before all of them are redrawn.
        AlignPanes(pane);
        RefreshAll();
    });
    // The ruler marks where the mouse is over the notes.
    pane->SetMouseMoved([this, pane] {
        if (!ruler_) return;
        const int x = pane->Logic().GetMouseX();
        // The ruler is repainted only when the marker's x really changes.
        if (ruler_->Logic().GetMouseMarker() == x) return;
        ruler_->Logic().SetMouseMarker(x);
        ruler_->Refresh(false);
    });
    // Placing symbols takes the view's mouse while the Write tool is on a
    // symbol page; anything else goes on to the view, which takes the focus
    // and with it becomes the active pane (after the press: a pane that was
    // not the active one showed no chord row to click).
    wxWindow* window = pane->Window();
    window->Bind(wxEVT_LEFT_DOWN, [this, pane](wxMouseEvent& e) {
        // During symbol placement the pressed pane becomes active first, so the placer's press
        // below lands on this pane.
        if (State().IsPlacingSymbols()) SetActivePane(pane);
        if (!OnPaneLeftDown(e)) e.Skip();
    });
    // The context menu's melody choice is the active pane's.
    window->Bind(wxEVT_RIGHT_DOWN, [this, pane](wxMouseEvent& e) {
        SetActivePane(pane);
        e.Skip();
    });
    window->Bind(wxEVT_SET_FOCUS, [this, pane](wxFocusEvent& e) {
        SetActivePane(pane);
        e.Skip();
    });
    window->Bind(wxEVT_MOTION, [this](wxMouseEvent& e) {
        // Moves and releases belong to the placer only while it drags a span; otherwise the view
        // gets them.
        if (!placer_->IsPlacingSpan()) return e.Skip();
        placer_->OnMouseMove({e.GetX(), e.GetY()});
        window_->Window()->Refresh(false);
    });
    window->Bind(wxEVT_LEFT_UP, [this](wxMouseEvent& e) {
        if (!placer_->IsPlacingSpan()) return e.Skip();
        // The capture taken when the span started is released before the placer finishes the span.
        if (window_->Window()->HasCapture()) window_->Window()->ReleaseMouse();
        placer_->OnLeftUp({e.GetX(), e.GetY()});
        RefreshAll();
    });
    window->Bind(wxEVT_MOUSE_CAPTURE_LOST, [this](wxMouseCaptureLostEvent& e) {
        // A lost capture drops the span in progress; Skip still lets the view see the event.
        placer_->Cancel();
        e.Skip();
    });
    // Whatever repaints the view repaints the ruler over it.
    window->Bind(wxEVT_PAINT, [this](wxPaintEvent& e) {
        // Skip lets the view paint; the ruler is only invalidated, and through the weak reference
        // it is null once the ruler is gone.
        e.Skip();
        if (ruler_) ruler_->Refresh(false);
    });
}

std::unique_ptr<qk::gallidor::SymbolPlacer> CNoteFrame::MakePlacer(INotationPane& pane, CQkDocument* doc) {
    // The placer edits through the given pane's logic and commits each edit through
    // doc->CommitEdit, handing back its result; it is tied to that one pane, so a new placer is
    // made whenever the active pane changes.
    return std::make_unique<qk::gallidor::SymbolPlacer>(
        pane.Logic(), [doc](std::unique_ptr<qk::DocEdit> edit, const qk::DocChangeHint& hint) {
            return doc->CommitEdit(std::move(edit), hint, nullptr);
        });
}

std::vector<INotationPane*> CNoteFrame::GetPanes() const {
    std::vector<INotationPane*> out;
    // Only filled slots are returned, so with one row the result holds one pane.
    for (INotationPane* pane : panes_)
        if (pane) out.push_back(pane);
    return out;
}

void CNoteFrame::SetActivePane(INotationPane* pane) {
    // Null and the pane that is already active are ignored.
    if (!pane || pane == window_) return;
    // Slot 1 is picked only on an exact match; any other pane is checked against slot 0, so a pane
    // that is in neither slot returns here.
    const int row = pane == panes_[1] ? 1 : 0;
    if (panes_[row] != pane) return;
    // What the old pane had under way ends there.
    if (textBox_ && textBox_->IsShown()) CommitTextBox();
    if (placer_) placer_->Cancel();
    // One pane is the active one: it shows the focus mark and the chord row.
    for (INotationPane* p : GetPanes()) p->Logic().SetActive(p == pane);
    window_ = pane;
    melody_.SetActive(row);
    // Replacing placer_ releases the old placer, which was bound to the old pane's logic.
    placer_ = MakePlacer(*pane, dynamic_cast<CQkDocument*>(GetDocument()));
    if (textBox_) textBox_->Reparent(pane->Window());
    if (ruler_) ruler_->SetPane(pane);
    RefreshAll();
}

int CNoteFrame::MelodyCount() const {
    // GetDocument is reached through a const_cast because this method is const; with no
    // CQkDocument the count is 0.
    auto* doc = dynamic_cast<CQkDocument*>(const_cast<CNoteFrame*>(this)->GetDocument());
    return doc ? qk::gallidor::MelodyPanes::MelodyCount(doc->Data().GetSong()->GetTrackCount()) : 0;
}

bool CNoteFrame::RunMelodyCommand(int id) {
    // Both melodies is refused here when this frame may not split (CanSplit can be overridden);
    // otherwise melody_ works out the change, and kNone means there is nothing to do, reported as
    // false.
    if (id == qk::gallidor::cmd::kBothMelodies && !CanSplit()) return false;
    const qk::gallidor::MelodyPanes::Change change = melody_.Execute(id, MelodyCount());
    if (change.kind == qk::gallidor::MelodyPanes::Change::Kind::kNone) return false;
    ApplyMelodyChange(change);
    return true;
}

void CNoteFrame::ApplyMelodyChange(const qk::gallidor::MelodyPanes::Change& change) {
    using Kind = qk::gallidor::MelodyPanes::Change::Kind;
    auto* doc = dynamic_cast<CQkDocument*>(GetDocument());
    if (!doc || !splitter_) return;
    switch (change.kind) {
        case Kind::kNone: return;
        case Kind::kTrack:
            // Only the named row's track changes, and an empty row is skipped.
            if (INotationPane* pane = panes_[change.row]) pane->Logic().SetTrack(change.track);
            break;
        case Kind::kSplit: {
            // The new lower row: a view of the same document on the second melody.
            INotationPane* lower = CreateNotationPane(splitter_, doc);
            // The lower pane shares state_ and starts inactive, so the upper pane keeps the focus
            // mark and the chord row.
            panes_[1] = lower;
            lower->Logic().AttachFrameState(&state_);
            lower->Logic().SetActive(false);
            BindPane(lower);
            lower->Logic().SetTrack(change.track);
            ApplyState(*lower);
            wxWindow* upper = panes_[0]->Window();
            // The sash starts at half the upper pane's current height, e.g. 400 pixels gives 200.
            splitter_->SplitHorizontally(upper, lower->Window(), upper->GetSize().y / 2);
            break;
        }
        case Kind::kUnsplit: {
            INotationPane* removed = panes_[change.row];
            INotationPane* kept = panes_[1 - change.row];
            if (!removed || !kept) return;
            // An active pane that is being removed hands the text box, the placer and the ruler to
            // the kept pane first.
            if (removed == window_) SetActivePane(kept);
            // Destroying a window also destroys its children, so the text box must leave the
            // removed window first.
            if (textBox_ && textBox_->GetParent() == removed->Window()) textBox_->Reparent(kept->Window());
            splitter_->Unsplit(removed->Window());
            // The kept pane always ends in slot 0: with row 0 removed, panes_[1] moves up to
            // panes_[0].
            panes_ = {kept, nullptr};
            kept->Logic().SetActive(true);
            // Destroyed last, once neither panes_ nor window_ still refers to it.
            removed->Window()->Destroy();
            break;
        }
    }
    // Each change that was applied ends here: a redraw, then the active pane names its track, then
    // the MelodyShown hook.
    RefreshAll();
    // The view object and the track button name the track shown.
    window_->TellTrack();
    MelodyShown();
}

void CNoteFrame::AlignPanes(INotationPane* leader) {
    // Falls back to the active pane; with no pane at all nothing happens.
    if (!leader) leader = window_;
    if (!leader) return;
    const int first = leader->Logic().GetFirstMeasure();
    // SetFirstMeasure runs only where the measure differs, e.g. a leader at measure 12 moves a
    // pane showing 9 to 12 and leaves one already at 12 as it is.
    for (INotationPane* pane : GetPanes())
        if (pane != leader && pane->Logic().GetFirstMeasure() != first) pane->Logic().SetFirstMeasure(first);
}

bool CNoteFrame::OnPaneLeftDown(wxMouseEvent& e) {
    // An open text box is committed by the next click in the view.
    if (textBox_ && textBox_->IsShown()) CommitTextBox();
    NoteFrameState& state = State();
    // Returns false, leaving the press to the view, unless symbols are being placed and the active
    // pane shows numbered notation; from here on it always returns true, even when the placer adds
    // nothing.
    if (!state.IsPlacingSymbols() || window_->Logic().GetNotation() != Logic::Notation::kNumbered) return false;
    // Gives the view the focus, so key presses reach it.
    window_->Window()->SetFocus();
    const qk::Point at{e.GetX(), e.GetY()};
    using Press = qk::gallidor::SymbolPlacer::Press;
    switch (placer_->OnLeftDown(state.GetPaletteIndex(), at, state.IsSnap())) {
        case Press::kSpan:
            // With the capture, moves and the release keep coming to this window while the span is
            // dragged, even outside it.
            if (!window_->Window()->HasCapture()) window_->Window()->CaptureMouse();
            break;
        case Press::kTextBox:
            // Saved so that CommitTextBox adds the text where the box was opened.
            textAt_ = at;
            textBox_->SetValue(wxEmptyString);
            textBox_->SetSize(at.x, at.y, kTextBoxWidth, kTextBoxHeight);
            textBox_->Show();
            textBox_->SetFocus();
            break;
        case Press::kGraceDialog:
            // After the press: the dialog must not run inside the mouse event.
            CallAfter([this, at] { RunGraceDialog(at); });
            break;
        case Press::kAdded:
            RefreshAll();
            break;
        case Press::kNothing:
            break;
    }
    return true;
}

void CNoteFrame::CommitTextBox() {
    auto* doc = dynamic_cast<CQkDocument*>(GetDocument());
    if (!doc) return;
    // Texts go into the song in its code page, as its lyrics do (which moves
    // to one that holds the text when it must).
    char32_t unfit = 0;
    const std::optional<std::string> text = qk::gallidor::SongBytesForNewText(
        *doc->Data().GetSong(), textBox_->GetValue().utf8_string(),
        [doc](std::unique_ptr<qk::DocEdit> edit, const qk::DocChangeHint& hint) {
            return doc->CommitEdit(std::move(edit), hint, nullptr);
        },
        unfit);
    // The box is emptied and hidden whether or not the text was accepted, so a refused text is not
    // kept.
    textBox_->SetValue(wxEmptyString);
    textBox_->Hide();
    if (!text) {
        // The message text is looked up while a ResourceScope for kModule is held.
        qk::ResourceScope scope(kModule);
        wxMessageBox(wxString::FromUTF8(qk::MessageText(qk::gallidor::LyricRefusal(unfit))), "Quintalark",
                     wxOK | wxICON_EXCLAMATION, this);
        return;
    }
    // The text goes to the saved press point, snapped when Snap is on; only a successful add
    // redraws.
    if (placer_->AddText(*text, textAt_, State().IsSnap())) RefreshAll();
}

void CNoteFrame::RunGraceDialog(qk::Point at) {
    // Runs after the mouse event has returned; Cancel gives no record, and then nothing is added.
    const std::optional<CGraceRecord> record = RunGraceNotesDialog(this);
    if (record && placer_->AddGrace(*record, at, State().IsSnap())) RefreshAll();
}

void CNoteFrame::RefreshAll() {
    // Aligns first, so that every pane is redrawn at the same measures.
    AlignPanes();
    for (INotationPane* pane : GetPanes()) pane->Redraw();
    if (ruler_) ruler_->Refresh(false);
}

void CNoteFrame::ApplyState() {
    for (INotationPane* pane : GetPanes()) ApplyState(*pane);
}

void CNoteFrame::ApplyState(INotationPane& pane) {
    // Every setting of the one state: tool, lengths, octave (both notations'
    // engines), grid, zoom, Snap, dynamic length, symbol placement.
    State();
    pane.Logic().AttachFrameState(&state_);
}

void CNoteFrame::ShowState() {
    // Every pane takes the state again, the frame point's palette (when it is bound and is a
    // CPaletteBar) repaints its buttons, and then everything redraws.
    ApplyState();
    // The palette's buttons show the state.
    if (CQkFrame* point = NotationFramePoint())
        if (auto* palette = dynamic_cast<CPaletteBar*>(point->GetNumberedBar())) palette->ShowState();
    RefreshAll();
}

void CNoteFrame::OnDeactivateFrame() {
    // When Select is already on nothing changes; otherwise the state's Deactivate runs, any span
    // in progress is cancelled and the result is shown.
    if (State().GetTool() == qk::EditTool::kSelect) return;
    state_.Deactivate();
    if (placer_) placer_->Cancel();
    ShowState();
}

void CNoteFrame::PrepareToPlay(wxDocument*) {
    bool scrolled = false;
    // The call stands before ||, so every pane follows the play position even after an earlier one
    // scrolled; one redraw covers them all.
    for (INotationPane* pane : GetPanes()) scrolled = pane->Logic().FollowPlayPosition() || scrolled;
    if (scrolled) RefreshAll();
}

bool CNoteFrame::RunStateCommand(int id) {
    // Page commands only store the page in the shared page, e.g. kFirstPage + 2 selects page 2,
    // and they report false when that page is already shown; any other id goes to the state, and
    // true from either path ends in ShowState.
    if (id >= cmd::kFirstPage && id < cmd::kFirstPage + NoteFrameState::kPages) {
        if (id - cmd::kFirstPage == g_palettePage) return false;
        g_palettePage = id - cmd::kFirstPage;
    } else if (!State().Execute(id)) {
        return false;
    }
    ShowState();
    return true;
}

void CNoteFrame::SetTrackView(int track, int, int) {
    if (!window_) return;
    // Mode and parameter are ignored; melody_ works out which change shows the track.
    ApplyMelodyChange(melody_.Show(track, MelodyCount()));
}

void CNoteFrame::Copy(bool cut) {
    auto* doc = dynamic_cast<CQkDocument*>(GetDocument());
    if (!doc || !window_) return;
    // The voice the active pane shows.
    Logic& logic = window_->Logic();
    // Copies the active pane's selection in its track and voice; a cut commits its edit through
    // the document, and the view redraws only when the clipboard reports success.
    if (clipboard_.Copy(logic.GetMeasureWindow(), *doc->Data().GetSong(), logic.GetTrack(), logic.GetVoice(), cut,
                        [doc](std::unique_ptr<qk::DocEdit> edit, const qk::DocChangeHint& hint) {
                            return doc->CommitEdit(std::move(edit), hint, nullptr);
                        }))
        RefreshAll();
}

void CNoteFrame::Paste() {
    auto* doc = dynamic_cast<CQkDocument*>(GetDocument());
    if (!doc || !window_) return;
    Logic& logic = window_->Logic();
    // Lets the clipboard ask the user for confirmation when it needs it; true only for OK.
    auto ask = [this] {
        return wxMessageBox(qk::UiTexts(kModule)(kPasteQuestion), "Quintalark",
                            wxOK | wxCANCEL | wxICON_QUESTION, this) == wxOK;
    };
    // Only a paste that reports kPasted redraws.
    if (clipboard_.PasteAt(logic.GetMeasureWindow(), *doc->Data().GetSong(), logic.GetTrack(), logic.GetVoice(), ask,
                           [doc](std::unique_ptr<qk::DocEdit> edit, const qk::DocChangeHint& hint) {
                               return doc->CommitEdit(std::move(edit), hint, nullptr);
                           }) == qk::gallidor::NoteClipboard::Paste::kPasted)
        RefreshAll();
}

void CNoteFrame::BindCommands() {
    // The input settings' commands, and the palette pages.
    std::vector<int> ids = {cmd::kDynamicNote, cmd::kFixedNote, cmd::kSelect, cmd::kWrite, cmd::kDelete,
                            cmd::kLine,        cmd::kSnap,      cmd::kZoomIn, cmd::kZoomOut};
    // Covers every id from the first octave through the last palette symbol, so these ids must be
    // contiguous among the commands.
    for (int id = cmd::kFirstOctave; id < cmd::kFirstPaletteSymbol + NoteFrameState::kPaletteSize; ++id)
        ids.push_back(id);
    for (int p = 0; p < NoteFrameState::kPages; ++p) ids.push_back(cmd::kFirstPage + p);
    for (int id : ids) {
        const int wxId = qk::CommandToWx(kModule, id);
        Bind(wxEVT_MENU, [this, id](wxCommandEvent&) { RunStateCommand(id); }, wxId);
        Bind(wxEVT_UPDATE_UI, [this, id](wxUpdateUIEvent& e) {
            // Page commands stay enabled whatever the state reports, so a page can be switched
            // with any tool.
            e.Enable(State().IsEnabled(id) || (id >= cmd::kFirstPage && id < cmd::kFirstPage + 8));
            e.Check(State().IsChecked(id));
        }, wxId);
    }
    // The notation.
    auto notation = [this](int id, Logic::Notation n) {
        // The notation changes for the active pane only; the state is then attached again to every
        // pane.
        Bind(wxEVT_MENU, [this, n](wxCommandEvent&) {
            if (!window_) return;
            window_->Logic().SetNotation(n);
            ApplyState();
            RefreshAll();
        }, qk::CommandToWx(kModule, id));
        Bind(wxEVT_UPDATE_UI, [this, n](wxUpdateUIEvent& e) {
            if (window_) e.Check(window_->Logic().GetNotation() == n);
        }, qk::CommandToWx(kModule, id));
    };
    notation(kStaffCommand, Logic::Notation::kStaff);
    notation(kNumberedCommand, Logic::Notation::kNumbered);
    // The melody tracks and panes.
    for (int melodyId : {cmd::kShowMelody1, cmd::kShowMelody2, cmd::kSwapMelody, cmd::kBothMelodies, cmd::kOneMelody}) {
        const int id = qk::CommandToWx(kModule, melodyId);
        Bind(wxEVT_MENU, [this, melodyId](wxCommandEvent&) { RunMelodyCommand(melodyId); }, id);
        Bind(wxEVT_UPDATE_UI, [this, melodyId](wxUpdateUIEvent& e) {
            // Both melodies needs melody_'s approval and CanSplit; check marks are set only on
            // checkable items.
            e.Enable(melody_.IsEnabled(melodyId, MelodyCount()) && (melodyId != cmd::kBothMelodies || CanSplit()));
            if (e.IsCheckable()) e.Check(melody_.IsChecked(melodyId));
        }, id);
    }
    // The note clipboard.
    auto hasNotes = [this] {
        auto* doc = dynamic_cast<CQkDocument*>(GetDocument());
        if (!doc || !window_) return false;
        Logic& logic = window_->Logic();
        CNoteList* list =
            qk::gallidor::NoteClipboard::VoiceList(*doc->Data().GetSong(), logic.GetTrack(), logic.GetVoice());
        return list && logic.GetMeasureWindow().SelectionHasNotes(*list) != 0;
    };
    Bind(wxEVT_MENU, [this](wxCommandEvent&) { Copy(false); }, wxID_COPY);
    Bind(wxEVT_MENU, [this](wxCommandEvent&) { Copy(true); }, wxID_CUT);
    Bind(wxEVT_MENU, [this](wxCommandEvent&) { Paste(); }, wxID_PASTE);
    Bind(wxEVT_UPDATE_UI, [hasNotes](wxUpdateUIEvent& e) { e.Enable(hasNotes()); }, wxID_COPY);
    Bind(wxEVT_UPDATE_UI, [hasNotes](wxUpdateUIEvent& e) { e.Enable(hasNotes()); }, wxID_CUT);
    Bind(wxEVT_UPDATE_UI, [this](wxUpdateUIEvent& e) { e.Enable(clipboard_.HasNotes()); }, wxID_PASTE);
    // The menu's commands on keys too.
    wxAcceleratorEntry keys[] = {
        {wxACCEL_CTRL | wxACCEL_ALT, 'S', qk::CommandToWx(kModule, kStaffCommand)},
        {wxACCEL_CTRL | wxACCEL_ALT, 'N', qk::CommandToWx(kModule, kNumberedCommand)},
        {wxACCEL_CTRL | wxACCEL_ALT, 'E', qk::CommandToWx(kModule, kSelectCommand)},
        {wxACCEL_CTRL | wxACCEL_ALT, 'W', qk::CommandToWx(kModule, kWriteCommand)},
        {wxACCEL_CTRL | wxACCEL_ALT, 'D', qk::CommandToWx(kModule, kDeleteCommand)},
        {wxACCEL_CTRL | wxACCEL_ALT, 'M', qk::CommandToWx(kModule, cmd::kSwapMelody)},
        {wxACCEL_CTRL | wxACCEL_ALT, 'B', qk::CommandToWx(kModule, cmd::kBothMelodies)},
        {wxACCEL_CTRL | wxACCEL_ALT, 'O', qk::CommandToWx(kModule, cmd::kOneMelody)},
        {wxACCEL_CTRL, 'C', wxID_COPY},
        {wxACCEL_CTRL, 'X', wxID_CUT},
        {wxACCEL_CTRL, 'V', wxID_PASTE},
    };
    // The entry count is taken from the array, so keys can be added above without any other
    // change.
    SetAcceleratorTable(wxAcceleratorTable(static_cast<int>(std::size(keys)), keys));
}
