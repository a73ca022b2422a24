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
#include "notation-view/core/numberedview.h"
#include "notation-view/wx/gallidorids.h"
#include "notation-view/wx/gracedlg.h"
#include "notation-view/wx/notationpane.h"
#include "notation-view/wx/rulerbar.h"
#include "platform/encoding.h"
#include "platform/ui/commandids.h"
#include "platform/ui/resources.h"
#include "viewframe/wx/qkdoc.h"
#include "viewframe/wx/qkframe.h"

using namespace gallidor;
using qk::gallidor::NoteFrameState;
using Logic = qk::gallidor::CNumberedViewLogic;
namespace cmd = qk::gallidor::cmd;

wxIMPLEMENT_DYNAMIC_CLASS(CNoteFrame, CQkMidiChildWnd);
wxIMPLEMENT_DYNAMIC_CLASS(CSongTextFrame, CNoteFrame);

namespace {
// The palette page, shared by every notes frame of the module.
int g_palettePage = 0;
constexpr int kPasteQuestion = 63504;
constexpr int kTextBoxWidth = 100;
constexpr int kTextBoxHeight = 50;
}  // namespace

int CNoteFrame::GetPalettePage() { return g_palettePage; }

NoteFrameState& CNoteFrame::State() {
    state_.SetPage(g_palettePage);
    return state_;
}

void CNoteFrame::OnCreateClient() {
    if (!dynamic_cast<CQkDocument*>(GetDocument())) return;
    auto* sizer = new wxBoxSizer(wxVERTICAL);
    sizer->Add(CreateMelody(this), 1, wxEXPAND);
    SetSizer(sizer);
    BindCommands();
}

wxWindow* CNoteFrame::CreateMelody(wxWindow* parent) {
    auto* doc = dynamic_cast<CQkDocument*>(GetDocument());
    auto* panel = new wxPanel(parent);
    auto* sizer = new wxBoxSizer(wxVERTICAL);
    window_ = CreateNotationPane(panel, doc);
    ruler_ = new CMeasureRulerBar(panel, doc, window_, [this] { RefreshAll(); });
    sizer->Add(ruler_, 0, wxEXPAND);
    sizer->Add(window_->Window(), 1, wxEXPAND);
    panel->SetSizer(sizer);
    placer_ = std::make_unique<qk::gallidor::SymbolPlacer>(
        window_->Logic(), [doc](std::unique_ptr<qk::DocEdit> edit, const qk::DocChangeHint& hint) {
            return doc->CommitEdit(std::move(edit), hint, nullptr);
        });
    window_->SetExtraOverlay([this](qk::Canvas& dc) { placer_->PaintPreview(dc); });
    // The view starts with the tool it enters notes with.
    if (window_->Logic().GetTool() == Logic::Tool::kWrite) state_.Execute(cmd::kWrite);
    ApplyState();

    // Placing symbols takes the view's mouse while the Write tool is on a
    // symbol page; anything else goes on to the view.
    wxWindow* pane = window_->Window();
    pane->Bind(wxEVT_LEFT_DOWN, [this](wxMouseEvent& e) {
        if (!OnPaneLeftDown(e)) e.Skip();
    });
    pane->Bind(wxEVT_MOTION, [this](wxMouseEvent& e) {
        if (!placer_->IsPlacingSpan()) return e.Skip();
        placer_->OnMouseMove({e.GetX(), e.GetY()});
        window_->Window()->Refresh(false);
    });
    pane->Bind(wxEVT_LEFT_UP, [this](wxMouseEvent& e) {
        if (!placer_->IsPlacingSpan()) return e.Skip();
        if (window_->Window()->HasCapture()) window_->Window()->ReleaseMouse();
        placer_->OnLeftUp({e.GetX(), e.GetY()});
        RefreshAll();
    });
    pane->Bind(wxEVT_MOUSE_CAPTURE_LOST, [this](wxMouseCaptureLostEvent& e) {
        placer_->Cancel();
        e.Skip();
    });
    // Whatever repaints the view repaints the ruler over it.
    pane->Bind(wxEVT_PAINT, [this](wxPaintEvent& e) {
        e.Skip();
        if (ruler_) ruler_->Refresh(false);
    });
    textBox_ = new wxTextCtrl(pane, wxID_ANY, wxEmptyString, wxDefaultPosition,
                              wxSize(kTextBoxWidth, kTextBoxHeight), wxTE_MULTILINE);
    textBox_->Hide();
    return panel;
}

bool CNoteFrame::OnPaneLeftDown(wxMouseEvent& e) {
    // An open text box is committed by the next click in the view.
    if (textBox_ && textBox_->IsShown()) CommitTextBox();
    NoteFrameState& state = State();
    if (!state.IsPlacingSymbols() || window_->Logic().GetNotation() != Logic::Notation::kNumbered) return false;
    window_->Window()->SetFocus();
    const qk::Point at{e.GetX(), e.GetY()};
    using Press = qk::gallidor::SymbolPlacer::Press;
    switch (placer_->OnLeftDown(state.GetPaletteIndex(), at, state.IsSnap())) {
        case Press::kSpan:
            if (!window_->Window()->HasCapture()) window_->Window()->CaptureMouse();
            break;
        case Press::kTextBox:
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
    // Texts go into the song in its code page, as its lyrics do.
    const std::string text =
        qk::FromUtf8(textBox_->GetValue().utf8_string(), qk::gallidor::LyricCodePage(*doc->Data().GetSong()));
    textBox_->SetValue(wxEmptyString);
    textBox_->Hide();
    if (placer_->AddText(text, textAt_, State().IsSnap())) RefreshAll();
}

void CNoteFrame::RunGraceDialog(qk::Point at) {
    const std::optional<CGraceRecord> record = RunGraceNotesDialog(this);
    if (record && placer_->AddGrace(*record, at, State().IsSnap())) RefreshAll();
}

void CNoteFrame::RefreshAll() {
    if (window_) window_->Redraw();
    if (ruler_) ruler_->Refresh(false);
}

void CNoteFrame::ApplyState() {
    if (!window_) return;
    Logic& logic = window_->Logic();
    const NoteFrameState& s = State();
    switch (s.GetTool()) {
        case NoteFrameState::kWriteTool: logic.SetTool(Logic::Tool::kWrite); break;
        case NoteFrameState::kDeleteTool: logic.SetTool(Logic::Tool::kDelete); break;
        default: logic.SetTool(Logic::Tool::kSelect); break;
    }
    logic.SetNoteValue(s.GetLengthCode(), s.GetDots());
    logic.GetEngine().SetBaseKey(s.GetBaseKey());
    CMeasureWindow& window = logic.GetMeasureWindow();
    if (window.GetGridMode() != s.GetGridMode() || window.GetZoom() != s.GetZoom()) {
        window.SetGridMode(s.GetGridMode());
        window.SetZoom(s.GetZoom());
        // Laid out again at the new grid and zoom.
        logic.SetClientSize(logic.GetWidth(), logic.GetHeight());
    }
}

bool CNoteFrame::RunStateCommand(int id) {
    if (id >= cmd::kFirstPage && id < cmd::kFirstPage + NoteFrameState::kPages) {
        if (id - cmd::kFirstPage == g_palettePage) return false;
        g_palettePage = id - cmd::kFirstPage;
    } else if (!State().Execute(id)) {
        return false;
    }
    ApplyState();
    RefreshAll();
    return true;
}

void CNoteFrame::SetTrackView(int track, int, int) {
    if (!window_) return;
    const int shown = NoteFrameState::MelodyTrack(track);
    window_->Logic().SetTrack(shown);
    RefreshAll();
    // The view object and the track button name the track shown.
    window_->TellTrack();
}

void CSongTextFrame::SetTrackView(int track, int mode, int parameter) {
    CNoteFrame::SetTrackView(track, mode, parameter);
    BindLyric();
}

void CNoteFrame::Copy(bool cut) {
    auto* doc = dynamic_cast<CQkDocument*>(GetDocument());
    if (!doc || !window_) return;
    Logic& logic = window_->Logic();
    if (clipboard_.Copy(logic.GetMeasureWindow(), *doc->Data().GetSong(), logic.GetTrack(), cut,
                        [doc](std::unique_ptr<qk::DocEdit> edit, const qk::DocChangeHint& hint) {
                            return doc->CommitEdit(std::move(edit), hint, nullptr);
                        }))
        RefreshAll();
}

void CNoteFrame::Paste() {
    auto* doc = dynamic_cast<CQkDocument*>(GetDocument());
    if (!doc || !window_) return;
    Logic& logic = window_->Logic();
    auto ask = [this] {
        qk::ResourceScope scope(kModule);
        return wxMessageBox(wxString::FromUTF8(qk::LoadString(kPasteQuestion)), "Quintalark",
                            wxOK | wxCANCEL | wxICON_QUESTION, this) == wxOK;
    };
    if (clipboard_.PasteAt(logic.GetMeasureWindow(), *doc->Data().GetSong(), logic.GetTrack(), ask,
                           [doc](std::unique_ptr<qk::DocEdit> edit, const qk::DocChangeHint& hint) {
                               return doc->CommitEdit(std::move(edit), hint, nullptr);
                           }) == qk::gallidor::NoteClipboard::Paste::kPasted)
        RefreshAll();
}

void CNoteFrame::BindCommands() {
    // The input settings' commands, and the palette pages.
    std::vector<int> ids = {cmd::kDynamicNote, cmd::kFixedNote, cmd::kSelect, cmd::kWrite, cmd::kDelete,
                            cmd::kLine,        cmd::kSnap,      cmd::kZoomIn, cmd::kZoomOut};
    for (int id = cmd::kFirstOctave; id < cmd::kFirstPaletteSymbol + NoteFrameState::kPaletteSize; ++id)
        ids.push_back(id);
    for (int p = 0; p < NoteFrameState::kPages; ++p) ids.push_back(cmd::kFirstPage + p);
    for (int id : ids) {
        const int wxId = qk::CommandToWx(kModule, id);
        Bind(wxEVT_MENU, [this, id](wxCommandEvent&) { RunStateCommand(id); }, wxId);
        Bind(wxEVT_UPDATE_UI, [this, id](wxUpdateUIEvent& e) {
            e.Enable(State().IsEnabled(id) || (id >= cmd::kFirstPage && id < cmd::kFirstPage + 8));
            e.Check(State().IsChecked(id));
        }, wxId);
    }
    // The notation.
    auto notation = [this](int id, Logic::Notation n) {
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
    // The melody tracks.
    for (int melody : {1, 2}) {
        const int id = qk::CommandToWx(kModule, melody == 1 ? cmd::kShowMelody1 : cmd::kShowMelody2);
        Bind(wxEVT_MENU, [this, melody](wxCommandEvent&) { SetTrackView(melody, 0, 0); }, id);
        Bind(wxEVT_UPDATE_UI, [this, melody](wxUpdateUIEvent& e) {
            e.Check(window_ && window_->Logic().GetTrack() == melody);
        }, id);
    }
    // The note clipboard.
    auto hasNotes = [this] {
        auto* doc = dynamic_cast<CQkDocument*>(GetDocument());
        if (!doc || !window_) return false;
        Logic& logic = window_->Logic();
        CNoteList* list = doc->Data().GetSong()->GetNoteList(logic.GetTrack());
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
        {wxACCEL_CTRL, 'C', wxID_COPY},
        {wxACCEL_CTRL, 'X', wxID_CUT},
        {wxACCEL_CTRL, 'V', wxID_PASTE},
    };
    SetAcceleratorTable(wxAcceleratorTable(static_cast<int>(std::size(keys)), keys));
}

// ---- the lyrics frame ----------------------------------------------------------

void CSongTextFrame::OnCreateClient() {
    if (!dynamic_cast<CQkDocument*>(GetDocument())) return;
    auto* splitter = new wxSplitterWindow(this, wxID_ANY, wxDefaultPosition, wxDefaultSize, wxSP_LIVE_UPDATE | wxSP_3D);
    splitter->SetMinimumPaneSize(50);
    wxWindow* melody = CreateMelody(splitter);
    editor_ = new wxTextCtrl(splitter, wxID_ANY, wxEmptyString, wxDefaultPosition, wxDefaultSize,
                             wxTE_MULTILINE | wxVSCROLL);
    splitter->SplitHorizontally(melody, editor_, 240);
    auto* sizer = new wxBoxSizer(wxVERTICAL);
    sizer->Add(splitter, 1, wxEXPAND);
    SetSizer(sizer);
    BindLyric();
    editor_->Bind(wxEVT_TEXT, [this](wxCommandEvent&) { OnLyricChanged(); });
    // Back in the editor after the lyric changed elsewhere (another view, a
    // dialog, a reload): it shows what the song holds before anything is typed.
    editor_->Bind(wxEVT_SET_FOCUS, [this](wxFocusEvent& e) {
        auto* doc = dynamic_cast<CQkDocument*>(GetDocument());
        if (doc && window_ && qk::gallidor::LyricChangedElsewhere(*doc->Data().GetSong(), window_->Logic().GetTrack(),
                                                                  lastText_))
            BindLyric();
        e.Skip();
    });
    BindCommands();
}

void CSongTextFrame::BindLyric() {
    auto* doc = dynamic_cast<CQkDocument*>(GetDocument());
    if (!doc || !editor_ || !window_) return;
    lastText_ = qk::gallidor::EditorLyricText(*doc->Data().GetSong(), window_->Logic().GetTrack());
    editor_->ChangeValue(wxString::FromUTF8(lastText_));
}

void CSongTextFrame::OnLyricChanged() {
    auto* doc = dynamic_cast<CQkDocument*>(GetDocument());
    if (!doc || !window_) return;
    const std::string now = editor_->GetValue().utf8_string();
    if (now == lastText_) return;
    const int track = window_->Logic().GetTrack();
    const qk::gallidor::LyricChange change = qk::gallidor::ApplyLyricEdit(*doc->Data().GetSong(), track, lastText_, now);
    lastText_ = now;
    if (change.changed) {
        doc->Modify(true);
        doc->UpdateAllViewsHint(qk::DocChangeHint::Range(qk::DocChangeHint::Kind::kLyric, track, 0,
                                                         qk::DocChangeHint::kSongEnd));
    }
    qk::gallidor::ShowTickInView(window_->Logic(), change.tick);
    RefreshAll();
}
