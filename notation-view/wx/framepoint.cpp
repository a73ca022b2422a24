// The notation module's frame point: the notes (index 0) and the lyrics
// (index 1) view kinds with their bars, the floating palette and the menus,
// and the exports the program binds.
#include <algorithm>
#include <deque>
#include <memory>
#include <string>
#include <vector>

#include <wx/aui/auibar.h>
#include <wx/display.h>
#include <wx/menu.h>
#include <wx/sizer.h>

#include "notation-view/core/melodypanes.h"
#include "notation-view/core/noteframestate.h"
#include "notation-view/wx/gallidorids.h"
#include "notation-view/wx/notationpane.h"
#include "notation-view/wx/noteframe.h"
#include "notation-view/wx/palettebar.h"
#include "notation-view/wx/songtextframe.h"
#include "notation-view/wx/toolbitmaps.h"
#include "platform/ui/commandids.h"
#include "platform/ui/resources.h"
#include "viewframe/core/framelogic.h"
#include "viewframe/wx/docmenu.h"
#include "viewframe/wx/picturemenu.h"
#include "viewframe/wx/qkframe.h"
#include "viewframe/wx/qkhost.h"

using namespace gallidor;
using qk::gallidor::NoteFrameState;
namespace cmd = qk::gallidor::cmd;

namespace {

// The floating palette, shared by the module's view kinds.
wxWeakRef<CPaletteBar> g_palette;

// Command id of the floating palette's show/hide item. It is named in CommandIds, and only
// CreateMenuBar's own bindings handle it.
constexpr int kNumberedBarCommand = 33003;
// Menu titles and texts of the module.
constexpr int kLengthMenuTitle = 63001;
constexpr int kOctaveMenuTitle = 63002;
constexpr int kPaletteMenuTitle = 63003;
// String ids for the Copy, Cut and Paste menu texts; the items themselves use wx's standard ids.
constexpr int kCopyText = 57634, kCutText = 57635, kPasteText = 57637;

// A menu's text: a command's short name (its string is "prompt\nname"; the
// prompt goes to the status bar and the tool tips), a one-line string whole.
wxString Text(int id) {
    // The scope is held across the load so that LoadString reads the module's strings. CommandName
    // then cuts a "prompt\nname" string down to its name.
    qk::ResourceScope scope(kModule);
    return wxString::FromUTF8(qk::frame::CommandName(qk::LoadString(id)));
}

// A view kind's frame object: the track bar, the notation bar and the
// floating palette (shown while its kind's frames are active).
class CNoteFrameObject : public CMidiFrameObject {
public:
    using CMidiFrameObject::CMidiFrameObject;
    bool CreateToolBars() override {
        // The base class's bars come first; if they fail, no note bar is added.
        if (!CMidiFrameObject::CreateToolBars()) return false;
        // One palette for both view kinds.
        if (!g_palette && MainWindow()) g_palette = new CPaletteBar(MainWindow());
        // Shown or hidden as the program last left it.
        if (g_palette) paletteVisible_ = g_palette->WasWantedBefore();
        // If the note bar cannot be added, this returns false, but the shared palette may already
        // have been created above.
        wxAuiToolBar* bar = AddToolBar(kNoteToolBar);
        if (!bar) return false;
        // The module's commands on its own ids; our pictures on the buttons.
        ApplyToolIds(bar, kNoteToolBar, [](int c) { return qk::CommandToWx(kModule, c); });
        // A button gets a picture only when ToolBitmap returns a valid one; the others keep what
        // ApplyToolIds gave them.
        if (const auto* spec = FindQkToolBar(kModule, kNoteToolBar))
            for (const QkToolButton& b : *spec)
                if (const wxBitmap picture = ToolBitmap(b.command); picture.IsOk())
                    bar->SetToolBitmap(qk::CommandToWx(kModule, b.command), picture);
        // Realize runs after every bitmap change so that the bar is laid out with the final
        // pictures.
        bar->Realize();
        // toolBar_ is a weak reference. It becomes null when the bar is destroyed, and then
        // SetPlayButton returns at once.
        toolBar_ = bar;
        return true;
    }
    // The play button shows whether the song plays.
    void SetPlayButton(int state) override {
        if (!toolBar_) return;
        const bool playing = state != 0;
        // Any nonzero state counts as playing. If states 1 and then 2 arrive, the second call
        // stops here and nothing is redrawn.
        if (playing == playing_) return;
        playing_ = playing;
        toolBar_->SetToolBitmap(qk::CommandToWx(kModule, kPlayCommand), ToolBitmap(kPlayCommand, playing));
        toolBar_->Refresh(false);
    }
    void ShowBars(bool show, bool delay) override {
        CMidiFrameObject::ShowBars(show, delay);
        // Only showing touches the palette; it reapplies this kind's remembered wish. Hiding
        // leaves paletteVisible_ as it is.
        if (show && g_palette) g_palette->SetWanted(paletteVisible_);
    }
    void DestroyBars() override {
        // The palette is shared. Whichever frame object destroys its bars first takes the palette
        // from both kinds and clears g_palette; a later CreateToolBars builds a new one.
        if (g_palette) g_palette->Destroy();
        g_palette = nullptr;
        CMidiFrameObject::DestroyBars();
    }
    wxWindow* GetPalette() const { return g_palette.get(); }
    // All three conditions must hold: this kind wants the palette, a palette exists, and the
    // palette itself reports it is wanted.
    bool IsPaletteVisible() const { return paletteVisible_ && g_palette && g_palette->IsWanted(); }
    void SetPaletteVisible(bool visible) {
        paletteVisible_ = visible;
        // The wish is remembered even when no palette exists, and ShowBars applies it later.
        if (g_palette) g_palette->SetWanted(visible);
    }

    // The shared document menus with the view's "Notation" menu after Edit.
    wxMenuBar* CreateMenuBar() override {
        // Maps a module command to its wx id, as the tool bar does.
        auto id = [](int command) { return qk::CommandToWx(kModule, command); };
        auto* menu = new wxMenu;
        menu->AppendCheckItem(id(kStaffCommand), Text(kStaffCommand));
        menu->AppendCheckItem(id(kNumberedCommand), Text(kNumberedCommand));
        menu->AppendSeparator();
        menu->AppendCheckItem(id(cmd::kShowMelody1), Text(cmd::kShowMelody1));
        menu->AppendCheckItem(id(cmd::kShowMelody2), Text(cmd::kShowMelody2));
        QkAppendPictureItem(*menu, id(cmd::kSwapMelody), Text(cmd::kSwapMelody) + "\tCtrl+Alt+M",
                            ToolBitmap(cmd::kSwapMelody));
        menu->AppendCheckItem(id(cmd::kBothMelodies), Text(cmd::kBothMelodies) + "\tCtrl+Alt+B");
        menu->AppendCheckItem(id(cmd::kOneMelody), Text(cmd::kOneMelody) + "\tCtrl+Alt+O");
        menu->AppendSeparator();
        for (int c : {cmd::kSelect, cmd::kWrite, cmd::kDelete}) menu->AppendCheckItem(id(c), Text(c));
        menu->AppendCheckItem(id(cmd::kSnap), Text(cmd::kSnap));
        menu->AppendSeparator();
        auto* lengths = new wxMenu;
        lengths->AppendRadioItem(id(cmd::kFixedNote), Text(cmd::kFixedNote));
        lengths->AppendRadioItem(id(cmd::kDynamicNote), Text(cmd::kDynamicNote));
        lengths->AppendSeparator();
        // Six length items, numbered on from kFirstLength.
        for (int i = 0; i < 6; ++i) lengths->AppendCheckItem(id(cmd::kFirstLength + i), Text(cmd::kFirstLength + i));
        lengths->AppendCheckItem(id(cmd::kDot), Text(cmd::kDot));
        lengths->AppendCheckItem(id(cmd::kDoubleDot), Text(cmd::kDoubleDot));
        lengths->AppendSeparator();
        lengths->AppendCheckItem(id(cmd::kTriplet), Text(cmd::kTriplet));
        lengths->AppendCheckItem(id(cmd::kFineGrid), Text(cmd::kFineGrid));
        lengths->AppendCheckItem(id(cmd::kNormalGrid), Text(cmd::kNormalGrid));
        menu->AppendSubMenu(lengths, Text(kLengthMenuTitle));
        auto* octaves = new wxMenu;
        // Seven octave items. In the tests, kFirstOctave + 2 sets octave -1 and kFirstOctave + 4
        // sets octave +1, so item i sets octave i - 3.
        for (int i = 0; i < 7; ++i) octaves->AppendCheckItem(id(cmd::kFirstOctave + i), Text(cmd::kFirstOctave + i));
        menu->AppendSubMenu(octaves, Text(kOctaveMenuTitle));
        auto* pages = new wxMenu;
        pages->AppendCheckItem(id(kNumberedBarCommand), Text(kNumberedBarCommand));
        pages->AppendSeparator();
        // One item for each of the palette's pages.
        for (int p = 0; p < NoteFrameState::kPages; ++p)
            pages->AppendCheckItem(id(cmd::kFirstPage + p), Text(cmd::kFirstPage + p));
        menu->AppendSubMenu(pages, Text(kPaletteMenuTitle));
        menu->AppendSeparator();
        menu->Append(id(cmd::kZoomIn), Text(cmd::kZoomIn));
        menu->Append(id(cmd::kZoomOut), Text(cmd::kZoomOut));
        menu->AppendSeparator();
        menu->Append(wxID_COPY, Text(kCopyText) + "\tCtrl+C");
        menu->Append(wxID_CUT, Text(kCutText) + "\tCtrl+X");
        menu->Append(wxID_PASTE, Text(kPasteText) + "\tCtrl+V");
        // The palette toggle is bound on the menu itself and flips the combined visibility that
        // IsPaletteVisible reports.
        menu->Bind(wxEVT_MENU, [this](wxCommandEvent&) { SetPaletteVisible(!IsPaletteVisible()); },
                   id(kNumberedBarCommand));
        // On each UI update the check mark is taken from IsPaletteVisible.
        menu->Bind(wxEVT_UPDATE_UI, [this](wxUpdateUIEvent& e) { e.Check(IsPaletteVisible()); },
                   id(kNumberedBarCommand));
        // The view's menu is placed right after Edit among the shared document menus.
        return QkBuildDocumentMenuBar({{menu, Text(kNotationMenuTitle), QkMenuPlace::AfterEdit}});
    }

private:
    // The starting value is overwritten in CreateToolBars by the palette's WasWantedBefore,
    // whenever a palette exists.
    bool paletteVisible_ = true;
    // The play state last drawn on the button; SetPlayButton compares against it to skip redraws.
    bool playing_ = false;
    wxWeakRef<wxAuiToolBar> toolBar_;
};

// The frame point: the notes (index 0) and the lyrics (index 1) view kinds.
class CQkNoteFrame : public CQkFrame {
public:
    CQkNoteFrame() {
        // Both objects use the same view class; they differ in resource and frame class. Order
        // matters: PaletteOwner falls back to index 0, and AddDocTemplate returns the template of
        // the last object.
        AddFrameObject(std::make_unique<CNoteFrameObject>(kNoteResource, kModule, nullptr, NumberedViewClassInfo(),
                                                          wxCLASSINFO(CNoteFrame)));
        AddFrameObject(std::make_unique<CNoteFrameObject>(kLyricResource, kModule, nullptr, NumberedViewClassInfo(),
                                                          wxCLASSINFO(CSongTextFrame)));
    }
    int GetFrameFlag() override { return qk::frame::kKindNotation; }
    // Matches the two frame objects added in the constructor.
    int GetFrameCount() override { return 2; }
    // Adds both templates; the lyrics template is the one handed back.
    wxDocTemplate* AddDocTemplate(wxClassInfo* docClass) override {
        wxDocTemplate* last = nullptr;
        for (int i = 0; i < GetFrameObjectCount(); ++i)
            last = GetFrameObject(i)->AddDocTemplate(wxDocManager::GetDocumentManager(), docClass);
        return last;
    }
    // The palette of the kind whose frame is active (the notes kind's else).
    CNoteFrameObject* PaletteOwner() {
        // Returns the first object whose palette counts as visible. Since both kinds share
        // g_palette, the difference comes from each kind's own paletteVisible_.
        for (int i = 0; i < GetFrameObjectCount(); ++i)
            if (auto* o = dynamic_cast<CNoteFrameObject*>(GetFrameObject(i)); o && o->IsPaletteVisible()) return o;
        // The cast yields null if object 0 is not a CNoteFrameObject; each caller checks for that.
        return dynamic_cast<CNoteFrameObject*>(GetFrameObject(0));
    }
    bool IsNumberBarVisible() override { return PaletteOwner() && PaletteOwner()->IsPaletteVisible(); }
    wxWindow* GetNumberedBar() override { return PaletteOwner() ? PaletteOwner()->GetPalette() : nullptr; }
    void SetNumberBarVisible(bool visible) override {
        if (PaletteOwner()) PaletteOwner()->SetPaletteVisible(visible);
    }
    // Both view kinds show the play state on their tool bars.
    void SetPlayButton(int state, int) override {
        // Every frame object gets the state; each one skips the update if it has no tool bar or
        // nothing changed.
        for (int i = 0; i < GetFrameObjectCount(); ++i) GetFrameObject(i)->SetPlayButton(state);
    }
};

// g_point owns the frame point. GetQkFramePoint creates it on first use, and QkModuleShutdown
// releases it.
std::unique_ptr<CQkNoteFrame> g_point;

// The module's commands: the frame's, the input settings, the palette's
// symbols and pages, and the melody view's own (its context menus).
const std::vector<qk::ModuleCommandId>& CommandIds() {
    // The generated names live in a deque because push_back on a deque never moves existing
    // elements. The c_str pointers stored in `ids` therefore stay valid; a vector could reallocate
    // and leave them dangling.
    static std::deque<std::string> names;
    // The list is built once, on the first call, and kept for the program's lifetime; the table in
    // QkModuleCommandIds points into it.
    static const std::vector<qk::ModuleCommandId> ids = [] {
        std::vector<qk::ModuleCommandId> out = {
            {kStaffCommand, "ID_NOTATION_STAFF"},
            {kNumberedCommand, "ID_NOTATION_NUMBERED"},
            {cmd::kSelect, "ID_TOOL_SELECT"},
            {cmd::kWrite, "ID_TOOL_WRITE"},
            {cmd::kDelete, "ID_TOOL_DELETE"},
            {cmd::kLine, "ID_TOOL_LINE"},
            {cmd::kSnap, "ID_TOOL_SNAP"},
            {cmd::kDynamicNote, "ID_NOTE_DYNAMIC"},
            {cmd::kFixedNote, "ID_NOTE_FIXED"},
            {cmd::kShowMelody1, "ID_VIEW_MELODY1"},
            {cmd::kShowMelody2, "ID_VIEW_MELODY2"},
            {cmd::kSwapMelody, "ID_SELECT_MELODY"},
            {cmd::kBothMelodies, "ID_VIEW_BOTH_MELODY"},
            {cmd::kOneMelody, "ID_VIEW_ONE_MELODY"},
            {cmd::kZoomIn, "ID_VIEW_ZOOM_IN"},
            {cmd::kZoomOut, "ID_VIEW_ZOOM_OUT"},
            {kNumberedBarCommand, "ID_VIEW_NUMBERED_BAR"},
            {kPlayCommand, "ID_PLAY_PLAY"},
        };
        auto add = [&out](int id, std::string name) {
            names.push_back(std::move(name));
            out.push_back({id, names.back().c_str()});
        };
        // Every id from kFirstOctave up to, but not including, kFirstPaletteSymbol gets a name
        // numbered by its offset, so kFirstOctave + 3 becomes ID_NUMBERED_ENTRY_3.
        for (int id = cmd::kFirstOctave; id < cmd::kFirstPaletteSymbol; ++id)
            add(id, "ID_NUMBERED_ENTRY_" + std::to_string(id - cmd::kFirstOctave));
        for (int i = 0; i < NoteFrameState::kPaletteSize; ++i) add(cmd::kFirstPaletteSymbol + i, "ID_SYMBOL_" + std::to_string(i));
        for (int p = 0; p < NoteFrameState::kPages; ++p) add(cmd::kFirstPage + p, "ID_PALETTE_PAGE_" + std::to_string(p));
        // The view's own command ids go last, with their names passed through as ViewCommandIds
        // gives them.
        for (const qk::ModuleCommandId& c : ViewCommandIds()) out.push_back(c);
        return out;
    }();
    return ids;
}

}  // namespace

// Returns null before the first GetQkFramePoint and again after QkModuleShutdown.
CQkFrame* NotationFramePoint() { return g_point.get(); }

QK_FRAME_POINT_EXPORT CQkFrame* GetQkFramePoint() {
    // The tool bar specs are registered before the frame point is built, because CreateToolBars
    // looks them up with FindQkToolBar. This happens only while g_point is empty.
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

QK_FRAME_POINT_EXPORT const qk::ModuleCommandTable* QkModuleCommandIds() {
    // The pointer and count refer to the static command list, which outlives the table; the table
    // is built once.
    static const qk::ModuleCommandTable table{kModule, CommandIds().data(), CommandIds().size()};
    return &table;
}

QK_FRAME_POINT_EXPORT void QkModuleShutdown() {
    // Bars, the shared palette among them, are destroyed while the frame point still exists; only
    // then is it released.
    if (g_point) g_point->DestroyAllBars();
    g_point.reset();
}
