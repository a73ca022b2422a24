#include "notation-view/wx/songtextframe.h"

#include <wx/sizer.h>
#include <wx/splitter.h>
#include <wx/textctrl.h>

#include "model/midifile.h"
#include "notation-view/core/lyricedit.h"
#include "notation-view/core/numberedview.h"
#include "notation-view/wx/notationpane.h"
#include "viewframe/wx/qkdoc.h"

wxIMPLEMENT_DYNAMIC_CLASS(CSongTextFrame, CNoteFrame);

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
