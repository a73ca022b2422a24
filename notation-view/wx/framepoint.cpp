// The notation module's frame point: the notes (index 0) and the lyrics
// (index 1) view kinds with their bars and menus, and the exports the
// program binds.
#include <memory>

#include <wx/menu.h>

#include "platform/ui/commandids.h"
#include "platform/ui/resources.h"
#include "notation-view/wx/gallidorids.h"
#include "notation-view/wx/notationpane.h"
#include "notation-view/wx/noteframe.h"
#include "viewframe/core/framelogic.h"
#include "viewframe/wx/docmenu.h"
#include "viewframe/wx/qkframe.h"

using namespace gallidor;

namespace {

// A view kind's frame object: the track bar, then the notation bar.
class CNoteFrameObject : public CMidiFrameObject {
public:
    using CMidiFrameObject::CMidiFrameObject;
    bool CreateToolBars() override {
        if (!CMidiFrameObject::CreateToolBars()) return false;
        return AddToolBar(kNoteToolBar) != nullptr;
    }
    // The shared document menus with the view's "Notation" menu after Edit.
    wxMenuBar* CreateMenuBar() override {
        qk::ResourceScope scope(kModule);
        auto text = [](int id) { return wxString::FromUTF8(qk::frame::FirstLine(qk::LoadString(id))); };
        auto* menu = new wxMenu;
        menu->AppendCheckItem(qk::CommandToWx(kModule, kStaffCommand), text(kStaffCommand));
        menu->AppendCheckItem(qk::CommandToWx(kModule, kNumberedCommand), text(kNumberedCommand));
        menu->AppendSeparator();
        menu->AppendCheckItem(qk::CommandToWx(kModule, kSelectCommand), text(kSelectCommand));
        menu->AppendCheckItem(qk::CommandToWx(kModule, kWriteCommand), text(kWriteCommand));
        menu->AppendCheckItem(qk::CommandToWx(kModule, kDeleteCommand), text(kDeleteCommand));
        return QkBuildDocumentMenuBar({{menu, text(kNotationMenuTitle), QkMenuPlace::AfterEdit}});
    }
};

// The frame point: the notes (index 0) and the lyrics (index 1) view kinds.
class CQkNoteFrame : public CQkFrame {
public:
    CQkNoteFrame() {
        AddFrameObject(std::make_unique<CNoteFrameObject>(kNoteResource, kModule, nullptr, NumberedViewClassInfo(),
                                                          wxCLASSINFO(CNoteFrame)));
        AddFrameObject(std::make_unique<CNoteFrameObject>(kLyricResource, kModule, nullptr, NumberedViewClassInfo(),
                                                          wxCLASSINFO(CSongTextFrame)));
    }
    int GetFrameFlag() override { return qk::frame::kKindNotation; }
    int GetFrameCount() override { return 2; }
    // Adds both templates; the lyrics template is the one handed back.
    wxDocTemplate* AddDocTemplate(wxClassInfo* docClass) override {
        wxDocTemplate* last = nullptr;
        for (int i = 0; i < GetFrameObjectCount(); ++i)
            last = GetFrameObject(i)->AddDocTemplate(wxDocManager::GetDocumentManager(), docClass);
        return last;
    }
};

std::unique_ptr<CQkNoteFrame> g_point;

const qk::ModuleCommandId kCommandIds[] = {
    {kStaffCommand, "ID_NOTATION_STAFF"},
    {kNumberedCommand, "ID_NOTATION_NUMBERED"},
    {kSelectCommand, "ID_TOOL_SELECT"},
    {kWriteCommand, "ID_TOOL_WRITE"},
    {kDeleteCommand, "ID_TOOL_DELETE"},
    {kPlayCommand, "ID_PLAY_PLAY"},
};
const qk::ModuleCommandTable kCommandTable{kModule, kCommandIds, std::size(kCommandIds)};

}  // namespace

QK_FRAME_POINT_EXPORT CQkFrame* GetQkFramePoint() {
    if (!g_point) {
        RegisterQkToolBar(kModule, kNoteToolBar,
                          {{kSelectCommand, 0, kSelectCommand, QkToolButton::Check},
                           {kWriteCommand, 0, kWriteCommand, QkToolButton::Check},
                           {kDeleteCommand, 0, kDeleteCommand, QkToolButton::Check},
                           {0, 0, 0, QkToolButton::Separator},
                           {kStaffCommand, 0, kStaffCommand, QkToolButton::Check},
                           {kNumberedCommand, 0, kNumberedCommand, QkToolButton::Check},
                           {0, 0, 0, QkToolButton::Separator},
                           {kPlayCommand, 0, 0}});
        RegisterQkToolBar(kModule, CMidiFrameObject::kTrackToolBar,
                          {{CMidiFrameObject::kOutlookCommand, 0, 0},
                           {CMidiFrameObject::kSelectMelodyCommand, 0, 0}});
        g_point = std::make_unique<CQkNoteFrame>();
    }
    return g_point.get();
}

QK_FRAME_POINT_EXPORT const qk::ModuleCommandTable* QkModuleCommandIds() { return &kCommandTable; }

QK_FRAME_POINT_EXPORT void QkModuleShutdown() { g_point.reset(); }
