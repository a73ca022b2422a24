// The piano-roll module: its frame point (kind 4) with one frame object, the
// piano roll's template, its toolbar and command ids, and the module's exports.
#include <iterator>
#include <memory>

#include <wx/aui/auibar.h>

#include "pianoroll/wx/pianoview.h"
#include "platform/ui/commandids.h"
#include "platform/ui/resources.h"
#include "platform/ui/uitext.h"
#include "viewframe/core/framelogic.h"
#include "viewframe/wx/docmenu.h"
#include "viewframe/wx/qkframe.h"

namespace {

using namespace tamblinor;

constexpr qk::UiTexts Text{kTamblinorModule};

// String ids of the menus' titles.
constexpr int kStrToolsMenu = 319;
constexpr int kStrTrackMenu = 318;
constexpr int kStrLaneMenu = 320;
constexpr int kStrControllerMenu = 321;

// The piano roll's frame object: its toolbar's buttons carry the module's own
// command ids.
class CPianoFrameObject : public CMidiFrameObject {
public:
    using CMidiFrameObject::CMidiFrameObject;

    wxAuiToolBar* AddToolBar(int toolbarId) override {
        wxAuiToolBar* bar = CMidiFrameObject::AddToolBar(toolbarId);
        ApplyToolIds(bar, toolbarId, WxId);
        return bar;
    }

    // The shared document menu with the tools after Edit and the track menu after Song.
    wxMenuBar* CreateMenuBar() override {
        qk::ResourceScope scope(kTamblinorModule);
        auto* tools = new wxMenu;
        QkAppendEditTools(tools, WxId, true);
        auto* lanes = new wxMenu;
        for (int id = kLaneFirst; id <= kLaneLast; ++id)
            lanes->AppendCheckItem(WxId(id), Text.CommandName(id));
        auto* controllers = new wxMenu;
        for (int id = kControllerFirst; id <= kControllerLast; ++id)
            controllers->AppendCheckItem(WxId(id), Text.CommandName(id));
        lanes->AppendSubMenu(controllers, Text(kStrControllerMenu));
        auto* track = new wxMenu;
        QkAppendMelodyItems(track, WxId);
        return QkBuildDocumentMenuBar({{tools, Text(kStrToolsMenu), QkMenuPlace::AfterEdit},
                                       {track, Text(kStrTrackMenu), QkMenuPlace::AfterSong},
                                       {lanes, Text(kStrLaneMenu), QkMenuPlace::AfterSong}});
    }
};

class CQkPianoFrame : public CQkMidiViewFrame {
public:
    CQkPianoFrame() : CQkMidiViewFrame(kToolBar) {
        RegisterQkToolBar(kTamblinorModule, kToolBar, QkEditToolButtons());
        RegisterQkToolBar(kTamblinorModule, CMidiFrameObject::kTrackToolBar, QkTrackToolButtons());
        AddFrameObject(std::make_unique<CPianoFrameObject>(kResourceId, kTamblinorModule, nullptr,
                                                           wxCLASSINFO(CPianoView), wxCLASSINFO(CPianoFrame)));
    }
    int GetFrameFlag() override { return qk::frame::kKindPianoRoll; }
};

std::unique_ptr<CQkPianoFrame> g_point;

const qk::ModuleCommandId kCommandIds[] = {
    {33015, "ID_PIANO_SELECT"},   {33016, "ID_PIANO_WRITE"},  {33017, "ID_PIANO_DELETE"},
    {33018, "ID_PIANO_TOOL3"},    {33019, "ID_PIANO_LINE"},   {kSnap, "ID_PIANO_SNAP"},
    {kSelectMelody, "ID_SELECT_MELODY"},                      {kMelody1, "ID_PIANO_MELODY1"},
    {kMelody2, "ID_PIANO_MELODY2"},                           {kMelodyTwoTracks, "ID_PIANO_MELODY_TWO_TRACKS"},
    {kMelodyOneTrack, "ID_PIANO_MELODY_ONE_TRACK"},           {kZoomIn, "ID_PIANO_ZOOM_IN"},
    {kZoomOut, "ID_PIANO_ZOOM_OUT"},
    {33600, "ID_LANE_VELOCITY"},  {33601, "ID_LANE_PATCH"},  {33602, "ID_LANE_TEMPO"},
    {33603, "ID_LANE_PITCH_BEND"}, {33604, "ID_LANE_PRESSURE"},
    {33610, "ID_LANE_CONTROLLER_1"},  {33611, "ID_LANE_CONTROLLER_5"},  {33612, "ID_LANE_CONTROLLER_7"},
    {33613, "ID_LANE_CONTROLLER_10"}, {33614, "ID_LANE_CONTROLLER_11"}, {33615, "ID_LANE_CONTROLLER_64"},
    {33616, "ID_LANE_CONTROLLER_65"}, {33617, "ID_LANE_CONTROLLER_66"}, {33618, "ID_LANE_CONTROLLER_67"},
    {33619, "ID_LANE_CONTROLLER_71"}, {33620, "ID_LANE_CONTROLLER_72"}, {33621, "ID_LANE_CONTROLLER_91"},
    {33622, "ID_LANE_CONTROLLER_93"}, {33623, "ID_LANE_CONTROLLER_94"},
};
const qk::ModuleCommandTable kCommandTable{kTamblinorModule, kCommandIds, std::size(kCommandIds)};

}  // namespace

QK_FRAME_POINT_EXPORT CQkFrame* GetQkFramePoint() {
    if (!g_point)
        g_point = std::make_unique<CQkPianoFrame>();
    return g_point.get();
}

QK_FRAME_POINT_EXPORT const qk::ModuleCommandTable* QkModuleCommandIds() { return &kCommandTable; }

QK_FRAME_POINT_EXPORT void QkModuleShutdown() { g_point.reset(); }
