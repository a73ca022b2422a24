// The notation module (Gallidor): its frame point with the notes and lyrics
// view kinds, the melody view's window over the controller, and the exports
// the program binds.
//
// The window paints the controller's picture into a back buffer that grows
// with the window (never smaller than what it shows, so panes on a wider
// second screen are not clipped), copies it to the screen and draws the
// overlays (play cursor, ghost) on top. A buffer that cannot be made is
// reported once and the window paints straight to the screen instead.
#include <algorithm>
#include <memory>

#include <wx/accel.h>
#include <wx/dcbuffer.h>
#include <wx/dcmemory.h>
#include <wx/log.h>
#include <wx/sizer.h>

#include "engine/vantorel.h"
#include "notation-view/core/numberedview.h"
#include "platform/canvas/wx/wxcanvas.h"
#include "platform/ui/commandids.h"
#include "platform/ui/qkmessage.h"
#include "platform/ui/resources.h"
#include "viewframe/core/framelogic.h"
#include "viewframe/wx/qkchildwnd.h"
#include "viewframe/wx/docmenu.h"
#include "viewframe/wx/qkdoc.h"
#include "viewframe/wx/qkframe.h"

namespace {

const char* const kModule = "Gallidor";
constexpr int kNoteResource = 120;
constexpr int kLyricResource = 128;
constexpr int kNoteToolBar = 120;

// The module's commands.
constexpr int kStaffCommand = 32784;
constexpr int kNumberedCommand = 32785;
constexpr int kSelectCommand = 33015;
constexpr int kWriteCommand = 33016;
constexpr int kDeleteCommand = 33017;
constexpr int kPlayCommand = 33344;
// The title of the view's menu.
constexpr int kNotationMenuTitle = 63000;

class EngineSounder : public qk::gallidor::INoteSounder {
public:
    void NoteOn(int track, int key, int velocity) override {
        ZnMidiDataOut(track, 0x90, static_cast<uint8_t>(key), static_cast<uint8_t>(velocity));
    }
    void NoteOff(int track, int key) override { ZnMidiDataOut(track, 0x80, static_cast<uint8_t>(key), 0); }
};

class MainFramePoster : public qk::gallidor::IFramePoster {
public:
    void PostEditChord(int root, int chordType, int32_t tick) override {
        qk::PostToMainFrame(qk::WM_EDIT_CHORD, static_cast<uintptr_t>((root & 0xFFFF) | (chordType << 16)), tick);
    }
};

}  // namespace

// The melody view's window: forwards events to the controller.
class CNotationWindow : public wxWindow {
public:
    CNotationWindow(wxWindow* parent, CQkDocument* doc)
        : wxWindow(parent, wxID_ANY, wxDefaultPosition, wxDefaultSize, wxWANTS_CHARS | wxFULL_REPAINT_ON_RESIZE),
          doc_(doc),
          logic_(doc->Data(),
                 [this](std::unique_ptr<qk::DocEdit> edit, const qk::DocChangeHint& hint) {
                     return doc_->CommitEdit(std::move(edit), hint, nullptr);
                 },
                 &sounder_, &poster_) {
        SetBackgroundStyle(wxBG_STYLE_PAINT);
        Bind(wxEVT_PAINT, &CNotationWindow::OnPaint, this);
        Bind(wxEVT_SIZE, [this](wxSizeEvent& e) {
            const wxSize s = GetClientSize();
            logic_.SetClientSize(s.x, s.y);
            dirty_ = true;
            Refresh(false);
            e.Skip();
        });
        Bind(wxEVT_LEFT_DOWN, [this](wxMouseEvent& e) {
            SetFocus();
            if (!HasCapture()) CaptureMouse();
            logic_.OnLeftDown(e.GetX(), e.GetY());
            Refresh(false);
        });
        Bind(wxEVT_MOTION, [this](wxMouseEvent& e) {
            if (logic_.IsDragging()) {
                logic_.OnMouseMove(e.GetX(), e.GetY());
                Refresh(false);
            }
        });
        Bind(wxEVT_LEFT_UP, [this](wxMouseEvent& e) {
            if (HasCapture()) ReleaseMouse();
            logic_.OnLeftUp(e.GetX(), e.GetY());
            Redraw();
        });
        Bind(wxEVT_MOUSE_CAPTURE_LOST, [this](wxMouseCaptureLostEvent&) {
            logic_.OnCaptureLost();
            Refresh(false);
        });
        Bind(wxEVT_KILL_FOCUS, [this](wxFocusEvent& e) {
            logic_.OnKillFocus();
            Refresh(false);
            e.Skip();
        });
        Bind(wxEVT_MOUSEWHEEL, [this](wxMouseEvent& e) {
            logic_.SetFirstMeasure(logic_.GetFirstMeasure() + (e.GetWheelRotation() < 0 ? 1 : -1));
            Redraw();
        });
    }
    ~CNotationWindow() override { logic_.OnClose(); }

    qk::gallidor::CNumberedViewLogic& Logic() { return logic_; }

    // The whole picture is made again and shown at once, so the hit areas
    // answer for what the song holds now.
    void Redraw() {
        dirty_ = true;
        Refresh(false);
        Update();
    }

    void OnDocumentChange(const qk::DocChangeHint& hint) {
        if (logic_.OnChange(hint)) {
            Redraw();
            return;
        }
        // A play-position step: the strips of the old and the new cursor.
        for (int32_t tick : {hint.oldTick, hint.newTick}) {
            const qk::Rect r = logic_.PlayCursorStrip(tick);
            if (r.right > r.left) RefreshRect(wxRect(r.left, r.top, r.right - r.left, r.bottom - r.top), false);
        }
    }

private:
    bool GrowBuffer(const wxSize& need) {
        if (buffer_.IsOk() && buffer_.GetWidth() >= need.x && buffer_.GetHeight() >= need.y) return true;
        const wxSize size(std::max(need.x, buffer_.IsOk() ? buffer_.GetWidth() : 0),
                          std::max(need.y, buffer_.IsOk() ? buffer_.GetHeight() : 0));
        wxBitmap made;
        if (size.x > 0 && size.y > 0 && size.x <= 32767 && size.y <= 32767) made.Create(size, 24);
        if (!made.IsOk()) {
            if (!bufferReported_) wxLogWarning("The notation view could not make its %d x %d drawing buffer; it draws straight to the screen.", size.x, size.y);
            bufferReported_ = true;
            buffer_ = wxBitmap();
            return false;
        }
        buffer_ = made;
        dirty_ = true;
        return true;
    }

    void OnPaint(wxPaintEvent&) {
        wxPaintDC dc(this);
        const wxSize size = GetClientSize();
        if (size.x <= 0 || size.y <= 0) return;
        if (logic_.GetWidth() != size.x || logic_.GetHeight() != size.y) logic_.SetClientSize(size.x, size.y);
        if (GrowBuffer(size)) {
            wxMemoryDC mem(buffer_);
            if (dirty_) {
                if (auto canvas = qk::CanvasForDC(mem)) logic_.Paint(*canvas);
                dirty_ = false;
            }
            dc.Blit(0, 0, size.x, size.y, &mem, 0, 0);
        } else if (auto canvas = qk::CanvasForDC(dc)) {
            logic_.Paint(*canvas);
        }
        if (auto canvas = qk::CanvasForDC(dc)) logic_.PaintOverlays(*canvas);
    }

    CQkDocument* doc_;
    EngineSounder sounder_;
    MainFramePoster poster_;
    qk::gallidor::CNumberedViewLogic logic_;
    wxBitmap buffer_;
    bool dirty_ = true;
    bool bufferReported_ = false;
};

// The melody view (staff or numbered notation).
class CNumberedView : public CQkMidiView {
public:
    void OnUpdate(wxView* sender, wxObject* hint) override;
    bool OnClose(bool deleteWindow) override;

private:
    wxDECLARE_DYNAMIC_CLASS(CNumberedView);
};

// The notes frame: the melody view filling the page.
class CNoteFrame : public CQkMidiChildWnd {
public:
    void OnCreateClient() override {
        auto* doc = dynamic_cast<CQkDocument*>(GetDocument());
        if (!doc) return;
        auto* sizer = new wxBoxSizer(wxVERTICAL);
        window_ = new CNotationWindow(this, doc);
        sizer->Add(window_, 1, wxEXPAND);
        SetSizer(sizer);
        BindCommands();
    }
    CNotationWindow* GetNotationWindow() const { return window_; }

protected:
    void BindCommands() {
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

    CNotationWindow* window_ = nullptr;

private:
    wxDECLARE_DYNAMIC_CLASS(CNoteFrame);
};

// The lyrics frame: the melody view above (the lyric editor joins it below).
class CSongTextFrame : public CNoteFrame {
    wxDECLARE_DYNAMIC_CLASS(CSongTextFrame);
};

wxIMPLEMENT_DYNAMIC_CLASS(CNumberedView, CQkMidiView);
wxIMPLEMENT_DYNAMIC_CLASS(CNoteFrame, CQkMidiChildWnd);
wxIMPLEMENT_DYNAMIC_CLASS(CSongTextFrame, CNoteFrame);

void CNumberedView::OnUpdate(wxView*, wxObject* hint) {
    auto* frame = dynamic_cast<CNoteFrame*>(GetChildWnd());
    if (frame && frame->GetNotationWindow()) frame->GetNotationWindow()->OnDocumentChange(QkDocChangeHint::From(hint));
}

bool CNumberedView::OnClose(bool deleteWindow) {
    auto* frame = dynamic_cast<CNoteFrame*>(GetChildWnd());
    if (frame && frame->GetNotationWindow()) frame->GetNotationWindow()->Logic().OnClose();
    return CQkMidiView::OnClose(deleteWindow);
}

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
        AddFrameObject(std::make_unique<CNoteFrameObject>(kNoteResource, kModule, nullptr, wxCLASSINFO(CNumberedView),
                                                          wxCLASSINFO(CNoteFrame)));
        AddFrameObject(std::make_unique<CNoteFrameObject>(kLyricResource, kModule, nullptr,
                                                          wxCLASSINFO(CNumberedView), wxCLASSINFO(CSongTextFrame)));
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
