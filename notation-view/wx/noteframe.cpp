#include "notation-view/wx/noteframe.h"

#include <wx/accel.h>
#include <wx/sizer.h>

#include "notation-view/core/numberedview.h"
#include "platform/ui/commandids.h"
#include "notation-view/wx/gallidorids.h"
#include "notation-view/wx/notationpane.h"
#include "viewframe/wx/qkdoc.h"
#include "viewframe/wx/qkframe.h"

using namespace gallidor;

wxIMPLEMENT_DYNAMIC_CLASS(CNoteFrame, CQkMidiChildWnd);
wxIMPLEMENT_DYNAMIC_CLASS(CSongTextFrame, CNoteFrame);

void CNoteFrame::OnCreateClient() {
    auto* doc = dynamic_cast<CQkDocument*>(GetDocument());
    if (!doc) return;
    auto* sizer = new wxBoxSizer(wxVERTICAL);
    window_ = CreateNotationPane(this, doc);
    sizer->Add(window_->Window(), 1, wxEXPAND);
    SetSizer(sizer);
    BindCommands();
}

void CNoteFrame::BindCommands() {
    auto on = [this](int id, auto fn) {
        Bind(wxEVT_MENU, [this, fn](wxCommandEvent&) {
            if (window_) {
                fn(window_->Logic());
                window_->Redraw();
            }
        }, qk::CommandToWx(kModule, id));
    };
    using Logic = qk::gallidor::CNumberedViewLogic;
    on(kStaffCommand, [](Logic& l) { l.SetNotation(Logic::Notation::kStaff); });
    on(kNumberedCommand, [](Logic& l) { l.SetNotation(Logic::Notation::kNumbered); });
    on(kSelectCommand, [](Logic& l) { l.SetTool(Logic::Tool::kSelect); });
    on(kWriteCommand, [](Logic& l) { l.SetTool(Logic::Tool::kWrite); });
    on(kDeleteCommand, [](Logic& l) { l.SetTool(Logic::Tool::kDelete); });
    auto updateCheck = [this](int id, auto test) {
        Bind(wxEVT_UPDATE_UI, [this, test](wxUpdateUIEvent& e) {
            if (window_) e.Check(test(window_->Logic()));
        }, qk::CommandToWx(kModule, id));
    };
    updateCheck(kStaffCommand, [](Logic& l) { return l.GetNotation() == Logic::Notation::kStaff; });
    updateCheck(kNumberedCommand, [](Logic& l) { return l.GetNotation() == Logic::Notation::kNumbered; });
    updateCheck(kSelectCommand, [](Logic& l) { return l.GetTool() == Logic::Tool::kSelect; });
    updateCheck(kWriteCommand, [](Logic& l) { return l.GetTool() == Logic::Tool::kWrite; });
    updateCheck(kDeleteCommand, [](Logic& l) { return l.GetTool() == Logic::Tool::kDelete; });
    // The menu's commands on keys too.
    wxAcceleratorEntry keys[] = {
        {wxACCEL_CTRL | wxACCEL_ALT, 'S', qk::CommandToWx(kModule, kStaffCommand)},
        {wxACCEL_CTRL | wxACCEL_ALT, 'N', qk::CommandToWx(kModule, kNumberedCommand)},
        {wxACCEL_CTRL | wxACCEL_ALT, 'E', qk::CommandToWx(kModule, kSelectCommand)},
        {wxACCEL_CTRL | wxACCEL_ALT, 'W', qk::CommandToWx(kModule, kWriteCommand)},
        {wxACCEL_CTRL | wxACCEL_ALT, 'D', qk::CommandToWx(kModule, kDeleteCommand)},
    };
    SetAcceleratorTable(wxAcceleratorTable(static_cast<int>(std::size(keys)), keys));
}
