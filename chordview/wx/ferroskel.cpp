// The chord and style module: its frame point (kind 1) with one frame object,
// the grid's template, its toolbar, menus and command ids, and the module's
// exports.
#include <iterator>
#include <memory>

#include <wx/aui/auibar.h>

#include "chordview/wx/chordframe.h"
#include "platform/ui/commandids.h"
#include "platform/ui/resources.h"
#include "platform/ui/uitext.h"
#include "viewframe/core/framelogic.h"
#include "viewframe/wx/docmenu.h"
#include "viewframe/wx/qkframe.h"

namespace {

using namespace ferroskel;

// Texts looked up by command or string id within the module, shared by the menu builder below.
constexpr qk::UiTexts Text{kModule};

// Frame object whose toolbar buttons and menu items carry the module's scoped wx ids from WxId
// instead of the framework's shared ones.
class CChordFrameObject : public CMidiFrameObject {
public:
    using CMidiFrameObject::CMidiFrameObject;

    // The framework gives a button the shared id of its command; ours are scoped.
    wxAuiToolBar* AddToolBar(int toolbarId) override {
        wxAuiToolBar* bar = CMidiFrameObject::AddToolBar(toolbarId);
        // Only the edit-tool toolbar is renumbered; the track toolbar, also registered by
        // CQkStyleFrame, keeps the ids the base class gave it.
        if (toolbarId == kToolBar) ApplyToolIds(bar, toolbarId, WxId);
        return bar;
    }

    // The shared document menu with the tools and the grid's display after Edit.
    wxMenuBar* CreateMenuBar() override {
        // Held for the whole build, so the texts below are read from this module's resources.
        qk::ResourceScope scope(kModule);
        auto* tools = new wxMenu;
        QkAppendEditTools(tools, WxId, false);
        auto* grid = new wxMenu;
        grid->AppendCheckItem(WxId(kShowSwitches), Text.CommandName(kShowSwitches));
        grid->AppendCheckItem(WxId(kShowTall), Text.CommandName(kShowTall));
        grid->AppendSeparator();
        // Nine curve items, kFirstCurve + 0 through kFirstCurve + 8, which the command table names
        // 34101 through 34109.
        for (int i = 0; i < 9; ++i) grid->AppendCheckItem(WxId(kFirstCurve + i), Text.CommandName(kFirstCurve + i));
        return QkBuildDocumentMenuBar({{tools, Text(kStrToolsMenu), QkMenuPlace::AfterEdit},
                                       {grid, Text(kStrGridMenu), QkMenuPlace::AfterEdit}});
    }
};

class CQkStyleFrame : public CQkMidiViewFrame {
public:
    // The base frame takes kToolBar as its main toolbar; both toolbars are registered under
    // kModule before the single frame object is added.
    CQkStyleFrame() : CQkMidiViewFrame(kToolBar) {
        RegisterQkToolBar(kModule, kToolBar, QkEditToolButtons());
        RegisterQkToolBar(kModule, CMidiFrameObject::kTrackToolBar, QkTrackToolButtons());
        // The one frame object ties CNChordView to CChordFrame under kResourceId.
        AddFrameObject(std::make_unique<CChordFrameObject>(kResourceId, kModule, nullptr, wxCLASSINFO(CNChordView),
                                                           wxCLASSINFO(CChordFrame)));
    }
    int GetFrameFlag() override { return qk::frame::kKindStyle; }
    // The document's chord grid shows the display mode; nothing without one.
    void SetChordFlag(wxDocument* doc, unsigned mode, unsigned part, int) override {
        if (!doc) return;
        // Only the first chord view among the document's views takes the mode; the trailing int
        // argument is not used.
        for (wxView* v : doc->GetViewsVector())
            if (auto* view = dynamic_cast<CNChordView*>(v)) {
                view->SetDisplayMode(static_cast<int>(mode), static_cast<int>(part));
                return;
            }
    }
};

// Created by the first GetQkFramePoint call and destroyed by QkModuleShutdown.
std::unique_ptr<CQkStyleFrame> g_point;

// Each command id of the module paired with its name, including the track views 33219..33224 and
// the curves 34101..34109.
const qk::ModuleCommandId kCommandIds[] = {
    {33015, "ID_CHORD_SELECT"},       {33016, "ID_CHORD_WRITE"},        {33017, "ID_CHORD_DELETE"},
    {33018, "ID_CHORD_TOOL3"},        {33019, "ID_CHORD_LINE"},         {kSnap, "ID_CHORD_SNAP"},
    {kMelody1, "ID_CHORD_MELODY1"},   {kMelody2, "ID_CHORD_MELODY2"},   {kMelodyTwoTracks, "ID_CHORD_MELODY_TWO_TRACKS"},
    {kMelodyOneTrack, "ID_CHORD_MELODY_ONE_TRACK"},
    {kZoomIn, "ID_CHORD_ZOOM_IN"},    {kZoomOut, "ID_CHORD_ZOOM_OUT"},  {33219, "ID_MELODY_NUMBERED"},
    {33220, "ID_MELODY_LYRICS"},      {33221, "ID_MELODY_PIANOROLL"},   {33222, "ID_MELODY_VELOCITY"},
    {33223, "ID_MELODY_PATCH"},       {33224, "ID_MELODY_VOLUME"},      {kShowSwitches, "ID_CHORD_SWITCHES"},
    {34101, "ID_CURVE_MASTER"},       {34102, "ID_CURVE_CHORD1"},       {34103, "ID_CURVE_CHORD2"},
    {34104, "ID_CURVE_CHORD3"},       {34105, "ID_CURVE_CHORD4"},       {34106, "ID_CURVE_CHORD5"},
    {34107, "ID_CURVE_DRUM1"},        {34108, "ID_CURVE_DRUM2"},        {34109, "ID_CURVE_BASS"},       {kShowTall, "ID_CHORD_TALL_MELODIES"},
};
// The count comes from std::size, so adding an entry above needs no other change.
const qk::ModuleCommandTable kCommandTable{kModule, kCommandIds, std::size(kCommandIds)};

}  // namespace

// Creates the frame point once and returns the same object on every later call until
// QkModuleShutdown resets it, after which a new one is made.
QK_FRAME_POINT_EXPORT CQkFrame* GetQkFramePoint() {
    if (!g_point) g_point = std::make_unique<CQkStyleFrame>();
    return g_point.get();
}

// Points at the namespace-scope table, which lives for the whole program.
QK_FRAME_POINT_EXPORT const qk::ModuleCommandTable* QkModuleCommandIds() { return &kCommandTable; }

// Destroys the frame point; a later GetQkFramePoint call builds a fresh one.
QK_FRAME_POINT_EXPORT void QkModuleShutdown() { g_point.reset(); }
