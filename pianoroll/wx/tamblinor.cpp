// The piano-roll module: its frame point (kind 4) with one frame object, the
// piano roll's template, its toolbar and command ids, and the module's exports.
#include <iterator>
#include <memory>

#include <wx/aui/auibar.h>

#include "pianoroll/wx/pianoview.h"
#include "platform/ui/commandids.h"
#include "viewframe/core/framelogic.h"
#include "viewframe/wx/qkframe.h"

namespace {

using namespace tamblinor;

// The piano roll's frame object: its toolbar's buttons carry the module's own
// command ids.
class CPianoFrameObject : public CMidiFrameObject {
public:
    using CMidiFrameObject::CMidiFrameObject;

    wxAuiToolBar* AddToolBar(int toolbarId) override {
        wxAuiToolBar* bar = CMidiFrameObject::AddToolBar(toolbarId);
        const std::vector<QkToolButton>* spec = FindQkToolBar(GetResourceModule(), toolbarId);
        if (!bar || !spec)
            return bar;
        // The framework gives a button the shared id of its command; ours are scoped.
        size_t index = 0;
        for (const QkToolButton& b : *spec) {
            wxAuiToolBarItem* item = bar->FindToolByIndex(static_cast<int>(index++));
            if (item && b.command && b.kind != QkToolButton::Separator)
                item->SetId(WxId(b.command));
        }
        bar->Realize();
        return bar;
    }
};

class CQkPianoFrame : public CQkFrame {
public:
    CQkPianoFrame() {
        RegisterQkToolBar(kTamblinorModule, kToolBar,
                          {{33015, 33015, 33015, QkToolButton::Check},
                           {33016, 33016, 33016, QkToolButton::Check},
                           {33017, 33017, 33017, QkToolButton::Check},
                           {33019, 33019, 33019, QkToolButton::Check},
                           {0, 0, 0, QkToolButton::Separator},
                           {kSnap, kSnap, kSnap, QkToolButton::Check},
                           {0, 0, 0, QkToolButton::Separator},
                           {kZoomIn, kZoomIn, kZoomIn},
                           {kZoomOut, kZoomOut, kZoomOut}});
        RegisterQkToolBar(kTamblinorModule, CMidiFrameObject::kTrackToolBar,
                          {{CMidiFrameObject::kOutlookCommand, 0, 0}, {kSelectMelody, 0, 0}});
        AddFrameObject(std::make_unique<CPianoFrameObject>(kResourceId, kTamblinorModule, nullptr,
                                                           wxCLASSINFO(CPianoView), wxCLASSINFO(CPianoFrame)));
    }
    int GetFrameFlag() override { return qk::frame::kKindPianoRoll; }
    wxDocTemplate* AddDocTemplate(wxClassInfo* docClass) override {
        CFrameObject* o = GetFrameObject(0);
        return o ? o->AddDocTemplate(wxDocManager::GetDocumentManager(), docClass) : nullptr;
    }
    bool CreateToolBar(int animationId, int index) override {
        CFrameObject* o = GetFrameObject(index);
        if (!o || !o->CreateToolBars() || !o->AddToolBar(kToolBar))
            return false;
        o->CreateAnimation(animationId);
        o->CreateReBar();
        return true;
    }
};

std::unique_ptr<CQkPianoFrame> g_point;

const qk::ModuleCommandId kCommandIds[] = {
    {33015, "ID_PIANO_SELECT"},   {33016, "ID_PIANO_WRITE"},  {33017, "ID_PIANO_DELETE"},
    {33018, "ID_PIANO_TOOL3"},    {33019, "ID_PIANO_LINE"},   {kSnap, "ID_PIANO_SNAP"},
    {kSelectMelody, "ID_SELECT_MELODY"},                      {kMelody1, "ID_PIANO_MELODY1"},
    {kMelody2, "ID_PIANO_MELODY2"},                           {kMelodyTwoTracks, "ID_PIANO_MELODY_TWO_TRACKS"},
    {kMelodyOneTrack, "ID_PIANO_MELODY_ONE_TRACK"},           {kZoomIn, "ID_PIANO_ZOOM_IN"},
    {kZoomOut, "ID_PIANO_ZOOM_OUT"},
};
const qk::ModuleCommandTable kCommandTable{kTamblinorModule, kCommandIds, std::size(kCommandIds)};

}  // namespace

CQkFrame* TamblinorFramePoint() { return g_point.get(); }

QK_FRAME_POINT_EXPORT CQkFrame* GetQkFramePoint() {
    if (!g_point)
        g_point = std::make_unique<CQkPianoFrame>();
    return g_point.get();
}

QK_FRAME_POINT_EXPORT const qk::ModuleCommandTable* QkModuleCommandIds() { return &kCommandTable; }

QK_FRAME_POINT_EXPORT void QkModuleShutdown() { g_point.reset(); }
