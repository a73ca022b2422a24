// The print layout's child frame: the rulers around the page window, and the
// commands of the view's menus and toolbar, forwarded to the view.
#include <wx/sizer.h>
#include <wx/utils.h>

#include "platform/ui/commandids.h"
#include "printview/wx/pageruler.h"
#include "printview/wx/staffprnview.h"
#include "viewframe/wx/qkdoc.h"

using orvedal::PrintController;
using orvedal::StaffPrnLogic;

// Returns the wx id of one of this module's commands. kSelectMelody is mapped without the module's
// scope, so it arrives as a shared id and is answered in the non-module branch of OnCommand and
// OnUpdateCommand; every other command is mapped in kOrvedalModule's scope.
int orvedal::WxId(int command) {
    if (command == kSelectMelody)
        return qk::CommandToWx(command);
    return qk::CommandToWx(kOrvedalModule, command);
}

// Registers the class with wx's type information, which the print point's wxCLASSINFO(CPrintFrame)
// needs in order to create this frame for the view.
wxIMPLEMENT_DYNAMIC_CLASS(CPrintFrame, CQkMidiChildWnd);

void CPrintFrame::OnCreateClient() {
    // The sizer fills row by row, so the order of the Add calls places a corner spacer top left,
    // the horizontal ruler top right, the vertical ruler bottom left and the page bottom right.
    auto* grid = new wxFlexGridSizer(2, 2, 0, 0);
    // Only column 1 and row 1 grow, so the rulers keep kRulerThickness across and the page window
    // takes all the extra space.
    grid->AddGrowableCol(1);
    grid->AddGrowableRow(1);
    grid->Add(orvedal::kRulerThickness, orvedal::kRulerThickness);
    hruler_ = new CPageRuler(this, this, true);
    grid->Add(hruler_, 0, wxEXPAND);
    vruler_ = new CPageRuler(this, this, false);
    grid->Add(vruler_, 0, wxEXPAND);
    page_ = new CPageWindow(this, this);
    grid->Add(page_, 1, wxEXPAND);
    SetSizer(grid);
    // Menu and update-UI events reach these handlers only after TryBefore has passed them on; the
    // three print ids it answers never get here while the view has logic.
    Bind(wxEVT_MENU, &CPrintFrame::OnCommand, this);
    Bind(wxEVT_UPDATE_UI, &CPrintFrame::OnUpdateCommand, this);
    Bind(wxEVT_SHOW, [this](wxShowEvent& e) {
        // Skip lets the base classes also see the show event; the melody is named only when the
        // frame becomes shown, not when it is hidden.
        e.Skip();
        if (e.IsShown())
            OnActivate();
    });
}

// Null when the frame has no view or its view is not a CStaffPrnView, so every caller checks the
// result.
CStaffPrnView* CPrintFrame::GetPrintView() const { return dynamic_cast<CStaffPrnView*>(GetView()); }

// The rulers exist only after OnCreateClient, hence the checks; Refresh(false) repaints them
// without erasing their background first.
void CPrintFrame::RedrawRulers() {
    if (hruler_)
        hruler_->Refresh(false);
    if (vruler_)
        vruler_->Refresh(false);
}

void CPrintFrame::PrepareToPlay(wxDocument*) {
    if (CStaffPrnView* view = GetPrintView())
        view->DoPlay();
}

// The melody is named only when the view already has its logic; otherwise nothing happens.
void CPrintFrame::OnActivate() {
    if (CStaffPrnView* view = GetPrintView(); view && view->Logic())
        view->NameShownMelody();
}

bool CPrintFrame::TryBefore(wxEvent& event) {
    // The print commands go to the view before the document manager, whose
    // own printing knows nothing of the pages.
    CStaffPrnView* view = GetPrintView();
    // An id that does not map gives 0 here. Ids in this module's scope are also set to 0, so a
    // module command that shares a number with a print id is not taken.
    const auto scoped = qk::CommandIds().FromWxScoped(event.GetId());
    const int id = scoped && scoped->scope != kOrvedalModule ? scoped->id : 0;
    if (view && view->Logic() && (id == 57606 || id == 57607 || id == 57609)) {
        if (event.GetEventType() == wxEVT_MENU) {
            // 57606 opens PrintSetup; 57607 calls Print(false), and 57609 calls Print(true).
            id == 57606 ? view->PrintSetup() : view->Print(id == 57609);
            return true;
        }
        if (event.GetEventType() == wxEVT_UPDATE_UI) {
            // No preview while the song plays.
            auto* doc = dynamic_cast<CQkDocument*>(view->GetDocument());
            // Only 57609 is ever disabled, and only while the document reports busy. Returning
            // true stops the base class from enabling the entry again.
            static_cast<wxUpdateUIEvent&>(event).Enable(!(id == 57609 && doc && doc->IsBusy()));
            return true;
        }
    }
    return CQkMidiChildWnd::TryBefore(event);
}

void CPrintFrame::OnCommand(wxCommandEvent& e) {
    using namespace orvedal;
    const auto scoped = qk::CommandIds().FromWxScoped(e.GetId());
    CStaffPrnView* view = GetPrintView();
    PrintController* c = view ? view->Controller() : nullptr;
    // Without a mapped id or a controller the event is skipped, so the base frame can still handle
    // it.
    if (!scoped || !c) {
        e.Skip();
        return;
    }
    StaffPrnLogic& logic = c->Logic();
    const int id = scoped->id;
    if (scoped->scope != kOrvedalModule) {
        // The shared commands this view answers (printing: see TryBefore).
        if (id == 57634)
            view->Copy();
        else if (id == 57635)
            view->CutSelected();
        else if (id == 57637)
            view->Paste();
        else if (id == kInsertNewObject)
            view->InsertNewObject();
        else if (id == kSelectMelody)  // the track box's body: the next choice
            view->ChooseMelody(logic.NextMelodyChoice(logic.MelodyChoice()));
        else
            e.Skip();
        return;
    }
    // The modifier keys are read when the command runs; OnUpdateCommand reads them in the same
    // way, so the line command that runs is the one that was enabled.
    const bool ctrl = wxGetKeyState(WXK_CONTROL), shift = wxGetKeyState(WXK_SHIFT);
    switch (id) {
    case kNextPage:
    case kPrevPage:
        // NextPage and PrevPage report whether the page changed; the view is redrawn only then.
        if (id == kNextPage ? logic.NextPage() : logic.PrevPage())
            view->UpdateView(false);
        break;
    case kEnlargeLines:
    case kReduceLines: view->ChangeLines(id == kEnlargeLines, StaffPrnLogic::LineKind(ctrl, shift)); break;
    case kMelody1:
    // The one-track choice shows melody 1, the same as kMelody1.
    case kMelodyOneTrack: view->ChooseMelody(StaffPrnLogic::kMelody1); break;
    case kMelody2: view->ChooseMelody(StaffPrnLogic::kMelody2); break;
    case kMelodyTwoTracks: view->ChooseMelody(StaffPrnLogic::kBothMelodies); break;
    case kExportPdf: view->ExportPdf(); break;
    case kPageNumber: view->EditPageNumber(); break;
    case kPageSide: view->EditPageSide(); break;
    case kNotePrint: view->EditNotePrint(); break;
    case kScoreColour: view->EditScoreColour(); break;
    case kSongTextFont: view->EditTrackSettings(); break;
    case kTitleObject: view->AddTitleObject(); break;
    case kKeyObject: view->AddKeyObject(); break;
    case kTextObject: view->AddTextObject(); break;
    case kApplyCurrentPage:
    case kApplyAllPages: view->ApplyToPages(id == kApplyAllPages); break;
    case kOrderForward:
    case kOrderBackward:
    case kOrderFront:
    // The command id itself goes to MoveInOrder, which tells the four moves apart.
    case kOrderGoBack: view->MoveInOrder(id); break;
    case kReduceFont:
    // The argument is true for reduce and false for enlarge.
    case kEnlargeFont: view->ChangeNoteScale(id == kReduceFont); break;
    case kExportItem: view->ExportItem(); break;
    case kImportItem: view->ImportItem(); break;
    default: e.Skip();
    }
}

void CPrintFrame::OnUpdateCommand(wxUpdateUIEvent& e) {
    using namespace orvedal;
    const auto scoped = qk::CommandIds().FromWxScoped(e.GetId());
    CStaffPrnView* view = GetPrintView();
    PrintController* c = view ? view->Controller() : nullptr;
    if (!scoped || !c) {
        e.Skip();
        return;
    }
    const StaffPrnLogic& logic = c->Logic();
    const int id = scoped->id;
    if (scoped->scope != kOrvedalModule) {
        if (id == 57634)
            e.Enable(view->CanCopy());
        else if (id == 57635)
            e.Enable(c->Selected() >= 0);
        else if (id == 57637 || id == kInsertNewObject)
            e.Enable(view->Objects() != nullptr);
        else if (id == kSelectMelody)
            e.Enable(true);
        else
            e.Skip();
        return;
    }
    // Read on each update, so the line entries' enabled state follows the modifier keys that are
    // held.
    const bool ctrl = wxGetKeyState(WXK_CONTROL), shift = wxGetKeyState(WXK_SHIFT);
    switch (id) {
    case kNextPage: e.Enable(logic.CanGoNext()); break;
    case kPrevPage: e.Enable(logic.CanGoPrev()); break;
    case kEnlargeLines: e.Enable(logic.CanEnlargeLines(StaffPrnLogic::LineKind(ctrl, shift))); break;
    case kReduceLines: e.Enable(logic.CanReduceLines(StaffPrnLogic::LineKind(ctrl, shift))); break;
    // Check marks where the entry can carry one: the Layout menu's entries;
    // the track box's popup holds plain ones.
    case kMelody1:
        if (e.IsCheckable())
            e.Check(logic.MelodyChoice() == StaffPrnLogic::kMelody1);
        break;
    case kMelody2:
        // Melody 1 and the one-track entry are never disabled; melody 2 and both melodies depend
        // on CanChooseMelody.
        e.Enable(logic.CanChooseMelody(StaffPrnLogic::kMelody2));
        if (e.IsCheckable())
            e.Check(logic.MelodyChoice() == StaffPrnLogic::kMelody2);
        break;
    case kMelodyTwoTracks:
        e.Enable(logic.CanChooseMelody(StaffPrnLogic::kBothMelodies));
        if (e.IsCheckable())
            e.Check(logic.MelodyChoice() == StaffPrnLogic::kBothMelodies);
        break;
    case kMelodyOneTrack:
        // Checked for any choice but both melodies, so it is checked together with either the
        // melody 1 entry or the melody 2 entry.
        if (e.IsCheckable())
            e.Check(logic.MelodyChoice() != StaffPrnLogic::kBothMelodies);
        break;
    case kExportPdf:
    case kPageNumber:
    case kPageSide:
    case kNotePrint:
    case kScoreColour:
    case kSongTextFont:
    case kTextObject: e.Enable(true); break;
    case kTitleObject:
    case kKeyObject: {
        qk::PageObjectList* list = view->Objects();
        // A title or key item can be added only while the list has no item of that role, so each
        // list holds at most one of each.
        e.Enable(list && !list->FindRole(id == kTitleObject ? qk::kRoleTitle : qk::kRoleKey));
        break;
    }
    case kApplyCurrentPage:
    case kApplyAllPages: {
        const qk::CQkCntrItem* object = c->Object(c->Selected());
        e.Enable(object != nullptr);
        // Page 0 when nothing is selected; the check below is still false, because it also tests
        // the object.
        const int page = object ? object->page : 0;
        // A page equal to kEveryPage checks the all-pages entry; a page of 0 or more checks the
        // current-page entry.
        e.Check(object && (id == kApplyAllPages ? page == qk::kEveryPage : page >= 0));
        break;
    }
    case kOrderForward:
    case kOrderBackward:
    case kOrderFront:
    case kOrderGoBack:
    // Ordering and export act on the selected item, so they need a selection.
    case kExportItem: e.Enable(c->Selected() >= 0); break;
    case kReduceFont: e.Enable(logic.CanReduceFont()); break;
    case kEnlargeFont: e.Enable(logic.CanEnlargeFont()); break;
    case kImportItem: e.Enable(view->Objects() != nullptr); break;
    default: e.Skip();
    }
}
