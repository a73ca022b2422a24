#include "notation-view/wx/palettebar.h"

#include <wx/choice.h>
#include <wx/dcmemory.h>
#include <wx/sizer.h>
#include <wx/tglbtn.h>

#include "notation-view/core/noteframestate.h"
#include "notation-view/core/palettepicture.h"
#include "notation-view/wx/gallidorids.h"
#include "notation-view/wx/noteframe.h"
#include "platform/canvas/wx/wxcanvas.h"
#include "platform/ui/commandids.h"
#include "platform/ui/resources.h"
#include "viewframe/core/framelogic.h"
#include "viewframe/wx/qkhost.h"

using qk::gallidor::NoteFrameState;
namespace cmd = qk::gallidor::cmd;

namespace {

constexpr int kButtonSize = 30;
// The page names ("Numbered", "Symbol1".."Symbol7") are the pages' command texts.
wxString PageName(int page) {
    qk::ResourceScope scope(gallidor::kModule);
    return wxString::FromUTF8(qk::frame::FirstLine(qk::LoadString(cmd::kFirstPage + page)));
}

wxBitmap ButtonBitmap(int page, int button) {
    wxBitmap bitmap(kButtonSize - 6, kButtonSize - 6, 24);
    wxMemoryDC dc(bitmap);
    dc.SetBackground(*wxWHITE_BRUSH);
    dc.Clear();
    if (auto canvas = qk::CanvasForDC(dc))
        qk::gallidor::DrawPaletteButton(*canvas, page, button, {0, 0, bitmap.GetWidth(), bitmap.GetHeight()});
    dc.SelectObject(wxNullBitmap);
    return bitmap;
}

}  // namespace

CPaletteBar::CPaletteBar(wxWindow* parent)
    : wxMiniFrame(parent, wxID_ANY, PageName(0), wxDefaultPosition, wxDefaultSize,
                  wxCAPTION | wxCLOSE_BOX | wxFRAME_FLOAT_ON_PARENT | wxFRAME_TOOL_WINDOW) {
    auto* sizer = new wxBoxSizer(wxVERTICAL);
    pages_ = new wxChoice(this, wxID_ANY);
    for (int p = 0; p < NoteFrameState::kPages; ++p) pages_->Append(PageName(p));
    sizer->Add(pages_, 0, wxEXPAND | wxALL, 2);
    auto* grid = new wxGridSizer(2, 0, 0);
    for (int i = 0; i < NoteFrameState::kButtonsPerPage; ++i) {
        auto* b = new wxBitmapToggleButton(this, wxID_ANY, wxBitmap(kButtonSize - 6, kButtonSize - 6, 24),
                                           wxDefaultPosition, wxSize(kButtonSize, kButtonSize));
        b->Bind(wxEVT_TOGGLEBUTTON, [this, i](wxCommandEvent&) {
            Run(NoteFrameState::ButtonCommand(page_, i));
        });
        buttons_.push_back(b);
        grid->Add(b, 0);
    }
    sizer->Add(grid, 0, wxALL, 2);
    SetSizerAndFit(sizer);
    pages_->Bind(wxEVT_CHOICE, [this](wxCommandEvent& e) { Run(cmd::kFirstPage + e.GetSelection()); });
    // The buttons follow the active frame's settings and the shared page.
    Bind(wxEVT_UPDATE_UI, [this](wxUpdateUIEvent&) {
        const int page = CNoteFrame::GetPalettePage();
        if (page != page_) BuildPage(page);
        CNoteFrame* frame = ActiveNoteFrame();
        for (int i = 0; i < NoteFrameState::kButtonsPerPage; ++i) {
            const int id = NoteFrameState::ButtonCommand(page_, i);
            const bool real = NoteFrameState::IsButtonCommand(id);
            buttons_[i]->Enable(frame != nullptr && real && frame->State().IsEnabled(id));
            buttons_[i]->SetValue(frame != nullptr && real && frame->State().IsChecked(id));
        }
    });
    Bind(wxEVT_CLOSE_WINDOW, [this](wxCloseEvent& e) {
        if (e.CanVeto()) {
            Hide();
            e.Veto();
        } else {
            e.Skip();
        }
    });
    BuildPage(0);
}

void CPaletteBar::BuildPage(int page) {
    page_ = page;
    pages_->SetSelection(page);
    SetTitle(PageName(page));
    for (int i = 0; i < NoteFrameState::kButtonsPerPage; ++i) {
        buttons_[i]->SetBitmap(ButtonBitmap(page, i));
        const int id = NoteFrameState::ButtonCommand(page, i);
        qk::ResourceScope scope(gallidor::kModule);
        const std::string tip = qk::frame::FirstLine(qk::LoadString(id));
        buttons_[i]->SetToolTip(wxString::FromUTF8(tip));
    }
}

void CPaletteBar::Run(int command) {
    if (CNoteFrame* frame = ActiveNoteFrame()) frame->RunStateCommand(command);
}

CNoteFrame* CPaletteBar::ActiveNoteFrame() {
    CQkHostFrame* host = CQkHostFrame::Get();
    return host ? dynamic_cast<CNoteFrame*>(host->GetActiveChild()) : nullptr;
}
