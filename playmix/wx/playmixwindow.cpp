// The panel's windows: the meters and the position display painted through
// the canvas, the mute buttons and the transport toolbar, over PlayMixModel.
#include "playmix/harnoval.h"

#include <wx/bmpbuttn.h>
#include <wx/dcclient.h>
#include <wx/display.h>
#include <wx/frame.h>
#include <wx/panel.h>
#include <wx/sizer.h>
#include <wx/stattext.h>
#include <wx/toolbar.h>

#include <string>

#include "platform/canvas/wx/wxcanvas.h"
#include "platform/ui/commandids.h"
#include "platform/ui/resources.h"
#include "platform/ui/wxresources.h"
#include "playmix/core/playmixmodel.h"
#include "playmix/vantorelmixengine.h"

using qk::playmix::LevelMeter;
using qk::playmix::PlayMixModel;
namespace pm = qk::playmix;

namespace {

// The resource loads below run inside a ResourceScope opened with this name.
constexpr std::string_view kResources = "Harnoval";

// Maps a mute button's command id to the name it is registered under. An id missing from the table
// gives nullptr, which CommandWxId then passes on to Register.
const char* MuteButtonName(int id) {
    static const std::map<int, const char*> names = {
        {337, "IDC_MIX_MUTE_M1"}, {338, "IDC_MIX_MUTE_M2"}, {339, "IDC_MIX_MUTE_C1"}, {340, "IDC_MIX_MUTE_C2"},
        {341, "IDC_MIX_MUTE_C3"}, {342, "IDC_MIX_MUTE_C4"}, {343, "IDC_MIX_MUTE_C5"}, {344, "IDC_MIX_MUTE_B"},
        {345, "IDC_MIX_MUTE_D1"}, {346, "IDC_MIX_MUTE_D2"}};
    const auto it = names.find(id);
    return it == names.end() ? nullptr : it->second;
}

// The wx id of one of the panel's commands; the program's table may know it
// already (the main program registers the transport commands too).
int CommandWxId(int id, const char* name) {
    qk::CommandIdTable& table = qk::CommandIds();
    // An id that is already registered keeps its wx id, so the panel and the main program share
    // one wx id for each command.
    if (const auto known = table.ToWx(id))
        return *known;
    // Otherwise the id is registered now, and the returned wx id goes to the toolbar tool or the
    // button.
    return table.Register(id, name);
}

// Looks the id up among the transport command names. An id with no entry there yields wxID_ANY.
int TransportWxId(int id) {
    for (const pm::CommandName& c : pm::kTransportCommandNames)
        if (c.id == id)
            return CommandWxId(id, c.name);
    return wxID_ANY;
}

// A bitmap that fails to load is replaced by a blank 16 by 16 bitmap, so tools and buttons are
// never handed an invalid image.
wxBitmap Bitmap(int id) {
    qk::ResourceScope scope(kResources);
    wxBitmap bmp = qk::LoadResourceBitmap(id);
    if (!bmp.IsOk())
        bmp = wxBitmap(16, 16);
    return bmp;
}

}  // namespace

// ---------------------------------------------------------------------------
// CVolumeCtrl

CVolumeCtrl::CVolumeCtrl(wxWindow* parent, int id, int channel, pm::IMixEngine* engine)
    : wxWindow(parent, id, wxDefaultPosition, wxSize(16, 72), wxBORDER_NONE),
      own_(std::make_unique<LevelMeter>(channel)),
      meter_(own_.get()),
      engine_(engine ? engine : &pm::ProcessMixEngine()) {
    // With this background style the whole client area is drawn in OnPaint, so wx does not erase
    // it first. This constructor owns its LevelMeter through own_ and uses the process engine when
    // engine is null.
    SetBackgroundStyle(wxBG_STYLE_PAINT);
    Bind(wxEVT_PAINT, &CVolumeCtrl::OnPaint, this);
}

// Borrows a meter owned elsewhere (BuildControls passes the model's meter) and leaves own_ empty.
// The meter and the engine must outlive this control.
CVolumeCtrl::CVolumeCtrl(wxWindow* parent, int id, LevelMeter& meter, pm::IMixEngine& engine)
    : wxWindow(parent, id, wxDefaultPosition, wxSize(16, 72), wxBORDER_NONE), meter_(&meter), engine_(&engine) {
    SetBackgroundStyle(wxBG_STYLE_PAINT);
    Bind(wxEVT_PAINT, &CVolumeCtrl::OnPaint, this);
}

CVolumeCtrl::~CVolumeCtrl() = default;

void CVolumeCtrl::SetVolume(int volume) { meter_->SetVolume(volume); }
void CVolumeCtrl::SetVolicity(int velocity) { meter_->SetVolicity(velocity); }

// Called on each timer step; the meter reads its level through the engine. The control repaints
// only when the meter's OnTimer returns true.
void CVolumeCtrl::OnTimer(int step) {
    if (meter_->OnTimer(step, *engine_))
        Refresh(false);
}

// Clearing repaints at once instead of waiting for the next timer step.
void CVolumeCtrl::ClearVolume() {
    meter_->Clear();
    Refresh(false);
}

// Nothing is painted when no canvas can be made for the paint DC.
void CVolumeCtrl::OnPaint(wxPaintEvent&) {
    wxPaintDC dc(this);
    if (auto canvas = qk::CanvasForDC(dc)) {
        const wxSize size = GetClientSize();
        meter_->Draw(*canvas, {size.x, size.y}, true);
        // Flushes while the paint DC is still alive, so the drawing reaches the window before the
        // DC is destroyed.
        canvas->Flush();
    }
}

// ---------------------------------------------------------------------------
// The position display

class CPlayMix::PositionDisplay : public wxWindow {
public:
    // Holds the model by reference, so the model owned by CPlayMix must outlive this window.
    PositionDisplay(wxWindow* parent, const PlayMixModel& model)
        : wxWindow(parent, pm::kPositionDisplay, wxDefaultPosition, wxSize(132, 26), wxBORDER_SUNKEN), model_(model) {
        SetBackgroundStyle(wxBG_STYLE_PAINT);
        Bind(wxEVT_PAINT, [this](wxPaintEvent&) {
            wxPaintDC dc(this);
            if (auto canvas = qk::CanvasForDC(dc)) {
                const wxSize size = GetClientSize();
                // The text is read from the model at paint time, so callers that change the
                // position only need to trigger a refresh.
                PlayMixModel::DrawPosition(*canvas, {size.x, size.y}, model_.PositionText());
                canvas->Flush();
            }
        });
    }

private:
    const PlayMixModel& model_;
};

// ---------------------------------------------------------------------------
// CPlayMix

CPlayMix::CPlayMix(wxWindow* parent, pm::IMixEngine* engine)
    : wxMiniFrame(parent, pm::kPanelBarId, wxString(), wxDefaultPosition, wxDefaultSize,
                  wxCAPTION | wxCLOSE_BOX | wxFRAME_FLOAT_ON_PARENT | wxFRAME_TOOL_WINDOW | wxFRAME_NO_TASKBAR),
      engine_(engine ? engine : &pm::ProcessMixEngine()),
      model_(std::make_unique<PlayMixModel>(*engine_)) {
    // Only the frame and its title are made here. The controls come later, when InitPlayMix calls
    // BuildControls.
    qk::ResourceScope scope(kResources);
    SetTitle(qk::LoadWxString(pm::kPanelTemplate));
    // Closing the bar hides it; the main program destroys it.
    Bind(wxEVT_CLOSE_WINDOW, [this](wxCloseEvent& e) {
        // A vetoable close, such as the close box, only hides the frame. A forced close is skipped
        // on, so wx goes on to destroy the frame.
        if (e.CanVeto()) {
            Hide();
            e.Veto();
        } else {
            e.Skip();
        }
    });
}

CPlayMix::~CPlayMix() = default;

// Builds the toolbar, the position display and one strip per mix channel (label, meter and mute
// button) inside one panel. InitPlayMix calls it only while toolbar_ is still null.
void CPlayMix::BuildControls() {
    qk::ResourceScope scope(kResources);
    auto* panel = new wxPanel(this);
    auto* top = new wxBoxSizer(wxVERTICAL);

    auto* transport = new wxBoxSizer(wxHORIZONTAL);
    toolbar_ = new wxToolBar(panel, pm::kToolbarItem, wxDefaultPosition, wxDefaultSize,
                             wxTB_HORIZONTAL | wxTB_FLAT | wxTB_NODIVIDER);
    toolbar_->SetToolBitmapSize(wxSize(20, 20));
    // Each transport tool starts with its image id equal to its command id. SetPlayImage and
    // SetRecordImage later change the image recorded in toolImages_.
    for (int id : pm::kTransportButtons) {
        const int wxId = TransportWxId(id);
        toolbar_->AddTool(wxId, wxString(), Bitmap(id), qk::LoadWxString(id));
        toolImages_[id] = id;
    }
    toolbar_->Realize();
    transport->Add(toolbar_, 0, wxALIGN_CENTER_VERTICAL);
    // The display reads the model directly, so it needs the model_ that the constructor made.
    display_ = new PositionDisplay(panel, *model_);
    transport->Add(display_, 1, wxLEFT | wxALIGN_CENTER_VERTICAL, 6);
    top->Add(transport, 0, wxEXPAND | wxALL, 4);

    auto* strips = new wxBoxSizer(wxHORIZONTAL);
    for (size_t i = 0; i < pm::kMixChannels.size(); ++i) {
        const pm::MixChannel& c = pm::kMixChannels[i];
        auto* column = new wxBoxSizer(wxVERTICAL);
        column->Add(new wxStaticText(panel, wxID_ANY, wxString::FromUTF8(c.name.data(), c.name.size())), 0,
                    wxALIGN_CENTER_HORIZONTAL | wxBOTTOM, 2);
        // Meter i borrows the model's i-th meter, so kMixChannels and the model's meters must line
        // up index by index.
        meters_[i] = new CVolumeCtrl(panel, c.meterItem, model_->Meters()[i], *engine_);
        column->Add(meters_[i], 1, wxALIGN_CENTER_HORIZONTAL | wxBOTTOM, 3);
        // Mute buttons start with the play image; ApplyImages puts the model's images on them
        // after Init.
        auto* button = new wxBitmapButton(panel, CommandWxId(c.muteButton, MuteButtonName(c.muteButton)),
                                          Bitmap(pm::kBitmapPlay), wxDefaultPosition, wxDefaultSize, wxBU_EXACTFIT);
        button->SetToolTip(qk::LoadWxString(c.muteButton));
        muteButtons_[c.muteButton] = button;
        const int buttonId = c.muteButton;
        // A click is not handled here; it is forwarded to the owner as the button's own command
        // id.
        button->Bind(wxEVT_BUTTON, [this, buttonId](wxCommandEvent&) { SendToOwner(buttonId); });
        column->Add(button, 0, wxALIGN_CENTER_HORIZONTAL);
        strips->Add(column, 1, wxEXPAND | wxLEFT | wxRIGHT, 3);
    }
    top->Add(strips, 1, wxEXPAND | wxLEFT | wxRIGHT | wxBOTTOM, 4);
    panel->SetSizer(top);
    auto* frameSizer = new wxBoxSizer(wxVERTICAL);
    frameSizer->Add(panel, 1, wxEXPAND);
    // Sizes the frame to the sizers' minimum.
    SetSizerAndFit(frameSizer);

    // The toolbar's commands go to the owner, which acts on them (and hands
    // Play and Record back to PlayButton first).
    Bind(wxEVT_TOOL, [this](wxCommandEvent& e) {
        // Maps the tool's wx id back to the program's command id. Ids the table does not know are
        // dropped.
        const auto id = qk::CommandFromWx(e.GetId());
        if (id)
            SendToOwner(*id);
    });
}

// Posts the command as a menu event rather than sending it, so the owner handles it after this
// handler returns. With no owner_ set it goes to the parent, and with neither it is dropped.
void CPlayMix::SendToOwner(int commandId) {
    wxWindow* owner = owner_ ? owner_ : GetParent();
    if (!owner)
        return;
    wxCommandEvent command(wxEVT_MENU, qk::CommandToWx(commandId));
    command.SetEventObject(this);
    wxPostEvent(owner->GetEventHandler(), command);
}

// Calling this again builds nothing new; it only reinitialises the model and resets the images and
// meters.
void CPlayMix::InitPlayMix(wxWindow* owner) {
    owner_ = owner;
    if (!toolbar_)
        BuildControls();
    model_->Init();
    ApplyImages();
    SetPlayImage(model_->Playing());
    SetRecordImage(model_->Recording());
    RefreshMeters(true);
}

void CPlayMix::ApplyImages() {
    for (const auto& [id, button] : muteButtons_)
        button->SetBitmap(Bitmap(model_->MuteImage(id)));
}

// An id that is not a mute button is ignored.
void CPlayMix::SetMuteBitmap(int id, int state) {
    const auto it = muteButtons_.find(id);
    if (it == muteButtons_.end())
        return;
    // state indexes this table: 0 is play, 1 muted and 2 record. Any other value falls back to 0,
    // which keeps the index in range.
    static constexpr int kImages[] = {pm::kBitmapPlay, pm::kBitmapMuted, pm::kBitmapRecord};
    it->second->SetBitmap(Bitmap(kImages[state >= 0 && state <= 2 ? state : 0]));
}

void CPlayMix::SetPlayImage(bool playing) {
    if (!toolbar_)
        return;
    // While playing, the Play tool shows the Stop image: playing true loads kCmdStop's bitmap.
    // toolImages_ records which image is on the tool.
    const int image = playing ? pm::kCmdStop : pm::kCmdPlay;
    toolImages_[pm::kCmdPlay] = image;
    toolbar_->SetToolNormalBitmap(TransportWxId(pm::kCmdPlay), Bitmap(image));
}

void CPlayMix::SetRecordImage(bool armed) {
    if (!toolbar_)
        return;
    const int image = armed ? pm::kImageRecordArmed : pm::kCmdRecord;
    toolImages_[pm::kCmdRecord] = image;
    toolbar_->SetToolNormalBitmap(TransportWxId(pm::kCmdRecord), Bitmap(image));
}

// Returns 0 for a command that has no tool.
int CPlayMix::ToolImage(int commandId) const {
    const auto it = toolImages_.find(commandId);
    return it == toolImages_.end() ? 0 : it->second;
}

// all repaints every meter; otherwise only the meters the model marks in MetersToDraw are
// repainted. Null meters, before BuildControls, are passed over.
void CPlayMix::RefreshMeters(bool all) {
    const auto& draw = model_->MetersToDraw();
    for (size_t i = 0; i < meters_.size(); ++i)
        if (meters_[i] && (all || draw[i]))
            meters_[i]->Refresh(false);
}

// Passes whether the panel is shown. When the model's OnPlay returns false, nothing is repainted.
void CPlayMix::OnPlay(CPlayData* play) {
    if (!model_->OnPlay(play, IsShown()))
        return;
    RefreshMeters(false);
    if (display_)
        display_->Refresh(false);
}

void CPlayMix::OnStop() {
    // Visibility is read once, so the model and the repaint agree. The tool images are reset even
    // when the panel is hidden, but the meters are repainted only when it is shown.
    const bool visible = IsShown();
    model_->Stop(visible);
    SetPlayImage(false);
    SetRecordImage(false);
    if (visible)
        RefreshMeters(true);
}

void CPlayMix::ShowPosition(int measure, int beat, int tick) {
    // The display repaints only when the model reports that the position changed.
    if (model_->SetPosition({measure, beat, tick}) && display_)
        display_->Refresh(false);
}

void CPlayMix::PlayButton(int id) {
    // The model applies the Play or Record press and reports which tool images changed; only those
    // are reset.
    const pm::PanelChange change = model_->PlayButton(id);
    if (change.playImage)
        SetPlayImage(model_->Playing());
    if (change.recordImage)
        SetRecordImage(model_->Recording());
}

void CPlayMix::MuteMelody(int id) {
    // Each reported button gets its melody's state cast to an index into SetMuteBitmap's image
    // table. MelodyOfButton is dereferenced, so every reported button must belong to a melody.
    for (int button : model_->MuteMelody(id).muteButtons)
        SetMuteBitmap(button, static_cast<int>(model_->Melody(*pm::MelodyOfButton(button))));
}

void CPlayMix::MuteChord(int id) {
    // A muted part shows image 1 and an unmuted one image 0. PartOfButton is dereferenced without
    // a check.
    for (int button : model_->MuteChord(id).muteButtons)
        SetMuteBitmap(button, model_->PartMuted(*pm::PartOfButton(button)) ? 1 : 0);
}

// Searches in order: the position display, the toolbar, the meters by channel item id, then the
// mute buttons. Returns nullptr when nothing matches.
wxWindow* CPlayMix::Item(int id) const {
    if (id == pm::kPositionDisplay)
        return display_;
    if (id == pm::kToolbarItem)
        return toolbar_;
    for (size_t i = 0; i < pm::kMixChannels.size(); ++i)
        if (pm::kMixChannels[i].meterItem == id)
            return meters_[i];
    const auto it = muteButtons_.find(id);
    return it == muteButtons_.end() ? nullptr : it->second;
}

// ---------------------------------------------------------------------------
// CHarnoval

CPlayMix* CHarnoval::CreatePlayMix(wxFrame* frame) {
    qk::ResourceScope scope(kResources);
    CPlayMix* panel = nullptr;
    // A std::exception thrown by the constructor or by InitPlayMix returns nullptr. A panel that
    // was already made is destroyed first.
    try {
        panel = new CPlayMix(frame);
        panel->InitPlayMix(frame);
    } catch (const std::exception&) {
        if (panel)
            panel->Destroy();
        return nullptr;
    }
    // The panel starts hidden and is placed on the frame's display, or on display 0 when the frame
    // has none. For example, a 1920 by 1080 display at 0,0 puts its top-left corner at 960,360.
    panel->Hide();
    int display = frame ? wxDisplay::GetFromWindow(frame) : wxNOT_FOUND;
    if (display == wxNOT_FOUND)
        display = 0;
    const wxRect screen = wxDisplay(static_cast<unsigned>(display)).GetGeometry();
    panel->Move(screen.x + screen.width / 2, screen.y + screen.height / 3);
    return panel;
}

void CHarnoval::ReleasePlayMix(CPlayMix* panel) {
    // Destroy, not delete, so wx frees the frame once pending events are handled.
    if (panel)
        panel->Destroy();
}

void CHarnoval::OnMixShow(CPlayMix* panel, wxFrame*) {
    if (!panel)
        return;
    qk::ResourceScope scope(kResources);
    // Toggles visibility: a shown panel is hidden and a hidden one shown.
    panel->Show(!panel->IsShown());
}

bool CHarnoval::IsPlayMixVisible(CPlayMix* panel) { return panel && panel->IsShown(); }

void CHarnoval::MuteMelody(CPlayMix* panel, int id) {
    if (!panel)
        return;
    qk::ResourceScope scope(kResources);
    panel->MuteMelody(id);
}

void CHarnoval::MuteChord(CPlayMix* panel, int id) {
    if (!panel)
        return;
    qk::ResourceScope scope(kResources);
    panel->MuteChord(id);
}
