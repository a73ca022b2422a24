// The notation module (Gallidor): the melody view's window over the
// controller, and the view.
//
// The window paints the controller's picture through a back buffer
// (notation-view/core/backbuffer.h), with the frame's extra overlay on top,
// and forwards mouse, keys, the context menu and the view's commands to the
// controller.
#include <algorithm>
#include <cstdio>
#include <memory>
#include <vector>

#include <wx/accel.h>
#include <wx/app.h>
#include <wx/menu.h>
#include <wx/msgdlg.h>
#include <wx/dcbuffer.h>
#include <wx/dcmemory.h>
#include <wx/log.h>
#include <wx/sizer.h>

#include "dialogs/drennic.h"
#include "engine/vantorel.h"
#include "notation-view/core/backbuffer.h"
#include "notation-view/core/numberedview.h"
#include "notation-view/wx/gallidorids.h"
#include "notation-view/wx/notationpane.h"
#include "notation-view/wx/noteframe.h"
#include "notation-view/wx/songtextframe.h"
#include "platform/canvas/wx/wxcanvas.h"
#include "platform/ui/commandids.h"
#include "platform/ui/resources.h"
#include "platform/ui/uitext.h"
#include "viewframe/core/framelogic.h"
#include "viewframe/wx/qkchildwnd.h"
#include "viewframe/wx/docmenu.h"
#include "viewframe/wx/picturemenu.h"
#include "viewframe/wx/qkdoc.h"
#include "viewframe/wx/qkcursors.h"
#include "viewframe/wx/qkframe.h"
#include "viewframe/wx/qkhost.h"
#include "viewframe/wx/scrollbars.h"
#include "viewframe/wx/viewsite.h"

using gallidor::kModule;

namespace {

// The child frame a window of the view is in.
CQkChildWnd* FrameOf(wxWindow* window) {
    for (wxWindow* w = window; w; w = w->GetParent())
        if (auto* frame = dynamic_cast<CQkChildWnd*>(w)) return frame;
    return nullptr;
}

// The program's site with the note-information and measure-end dialogs of
// the dialog library.
class GallidorSite final : public CQkViewSite {
public:
    using CQkViewSite::CQkViewSite;
    int EditNoteInfo(CMidiFile& song, CNoteData& note, int track) override {
        return ZnDrennicSetNoteInfo(&song, &note, track);
    }
    int EditMeasureEnd(CMidiFile& song, int measure) override { return ZnDrennicSetMeasureEnd(&song, measure); }
};

// The view's commands with their names in the module's id scope.
struct ViewCommand {
    int id;
    const char* name;
};
const ViewCommand kViewCommands[] = {
    {qk::gallidor::cmd::kBarNormal, "ID_MELODY_BAR_NORMAL"},
    {qk::gallidor::cmd::kBarStart, "ID_MELODY_BAR_START"},
    {qk::gallidor::cmd::kBarEnd, "ID_MELODY_BAR_END"},
    {qk::gallidor::cmd::kBarStartEnd, "ID_MELODY_BAR_START_END"},
    {qk::gallidor::cmd::kBarStyle5, "ID_MELODY_BAR_STYLE5"},
    {qk::gallidor::cmd::kMeasureEnd, "ID_MELODY_MEASURE_END"},
    {qk::gallidor::cmd::kNoteInfo, "ID_MELODY_NOTE_INFO"},
    {qk::gallidor::cmd::kDoubleSharp, "ID_MELODY_DOUBLE_SHARP"},
    {qk::gallidor::cmd::kSharp, "ID_MELODY_SHARP"},
    {qk::gallidor::cmd::kNatural, "ID_MELODY_NATURAL"},
    {qk::gallidor::cmd::kFlat, "ID_MELODY_FLAT"},
    {qk::gallidor::cmd::kDoubleFlat, "ID_MELODY_DOUBLE_FLAT"},
    {qk::gallidor::cmd::kDeleteNote, "ID_MELODY_DELETE"},
    {qk::gallidor::cmd::kMelody1, "ID_MELODY_TRACK1"},
    {qk::gallidor::cmd::kMelody2, "ID_MELODY_TRACK2"},
    {qk::gallidor::cmd::kTreble, "ID_MELODY_TREBLE"},
    {qk::gallidor::cmd::kBass, "ID_MELODY_BASS"},
    {qk::gallidor::cmd::kGrandStaff, "ID_MELODY_TREBLE_BASS"},
    {qk::gallidor::cmd::kAddVoice, "ID_MELODY_ADD_VOICE"},
    {qk::gallidor::cmd::kShowAsX, "ID_MELODY_SHOW_AS_X"},
    {qk::gallidor::cmd::kVoice0, "ID_MELODY_VOICE0"},
    {qk::gallidor::cmd::kVoice0 + 1, "ID_MELODY_VOICE1"},
    {qk::gallidor::cmd::kPitchStep1, "ID_MELODY_PITCH_STEP1"},
    {qk::gallidor::cmd::kPitchStep1 + 1, "ID_MELODY_PITCH_STEP2"},
    {qk::gallidor::cmd::kPitchStep1 + 2, "ID_MELODY_PITCH_STEP4"},
    {qk::gallidor::cmd::kPitchStep8, "ID_MELODY_PITCH_STEP8"},
};

// The submenus' titles.
constexpr int kVoiceMenuTitle = 63010;
constexpr int kPitchStepMenuTitle = 63011;

// A context menu's text in the interface language: a command's short name
// (its string is "prompt\nname"), a voice's "Voice-n", a title whole.
wxString ViewCommandText(int id) {
    namespace cmd = qk::gallidor::cmd;
    qk::ResourceScope scope(kModule);
    if (id >= cmd::kVoice0 && id <= cmd::kVoice0 + 20) {
        char text[64];
        std::snprintf(text, sizeof text, qk::LoadString(cmd::kVoiceText).c_str(), id - cmd::kVoice0);
        return wxString::FromUTF8(text);
    }
    return wxString::FromUTF8(qk::CommandName(qk::LoadString(id)));
}

// The view's pointer shape (qk::gallidor::cursor) from the program's table.
wxCursor ViewCursor(int shape) {
    namespace cursor = qk::gallidor::cursor;
    if (shape == cursor::kArrow) return QkCursor(wxCURSOR_ARROW);
    if (shape == cursor::kCross) return QkCursor(wxCURSOR_CROSS);
    return QkCursor(shape);
}

// The picture of a bar-line style for the bar-line menu (styles 1, 3, 4, 5,
// 16, then the ending), drawn as the notation draws them.
wxBitmap BarStyleBitmap(int index) {
    wxBitmap bitmap(28, 18, 24);
    wxMemoryDC dc(bitmap);
    dc.SetBackground(*wxWHITE_BRUSH);
    dc.Clear();
    dc.SetPen(*wxBLACK_PEN);
    dc.SetBrush(*wxBLACK_BRUSH);
    auto thin = [&](int x) { dc.DrawLine(x, 2, x, 16); };
    auto thick = [&](int x) { dc.DrawRectangle(x, 2, 3, 14); };
    auto dots = [&](int x) {
        dc.DrawCircle(x, 7, 1);
        dc.DrawCircle(x, 11, 1);
    };
    switch (index) {
        case 0: thin(14); break;
        case 1: thick(8); thin(13); dots(17); break;
        case 2: dots(10); thin(14); thick(17); break;
        case 3: dots(6); thin(10); thick(13); thin(18); dots(22); break;
        case 4: thin(12); thin(15); break;
        default:
            dc.DrawLine(6, 16, 6, 3);
            dc.DrawLine(6, 3, 24, 3);
            dc.SetFont(wxFont(wxFontInfo(7)));
            dc.SetTextForeground(*wxBLACK);
            dc.DrawText("1.", 8, 4);
            break;
    }
    dc.SelectObject(wxNullBitmap);
    return bitmap;
}

// The view's key for a key event: 0 for a key the view does not take.
int ViewKeyOf(const wxKeyEvent& e) {
    const int code = e.GetKeyCode();
    switch (code) {
        case WXK_LEFT: case WXK_NUMPAD_LEFT: return qk::gallidor::kKeyLeft;
        case WXK_RIGHT: case WXK_NUMPAD_RIGHT: return qk::gallidor::kKeyRight;
        case WXK_BACK: return qk::gallidor::kKeyBack;
        case WXK_DELETE: case WXK_NUMPAD_DELETE: return qk::gallidor::kKeyDelete;
        case WXK_NUMPAD_DECIMAL: return '.';
        default: break;
    }
    if (code >= WXK_NUMPAD0 && code <= WXK_NUMPAD9) return '0' + (code - WXK_NUMPAD0);
    if ((code >= 'A' && code <= 'Z') || (code >= '0' && code <= '9') || code == '.') return code;
    if (code >= 'a' && code <= 'z') return code - 'a' + 'A';
    return 0;
}

}  // namespace

// The melody view's window: forwards events to the controller.
class CNotationWindow : public wxWindow, public INotationPane, private qk::gallidor::IPaintSurface {
public:
    CNotationWindow(wxWindow* parent, CQkDocument* doc)
        : wxWindow(parent, wxID_ANY, wxDefaultPosition, wxDefaultSize,
                   wxWANTS_CHARS | wxFULL_REPAINT_ON_RESIZE | wxHSCROLL | wxVSCROLL | wxALWAYS_SHOW_SB),
          doc_(doc),
          site_(doc, this, kModule),
          logic_(doc->Data(), &site_),
          buffer_([this](int w, int h) { return MakeBuffer(w, h); },
                  [](int w, int h) {
                      wxLogWarning("The notation view could not make its %d x %d drawing buffer; it draws straight to the screen.", w, h);
                  }) {
        SetBackgroundStyle(wxBG_STYLE_PAINT);
        // Bars the user reaches for, as the other views have them.
        QkSolidScrollBars(this);
        Bind(wxEVT_PAINT, &CNotationWindow::OnPaint, this);
        Bind(wxEVT_SIZE, [this](wxSizeEvent& e) {
            const wxSize s = GetClientSize();
            logic_.SetClientSize(s.x, s.y);
            buffer_.Invalidate();
            // The scroll bars take their room before the first picture.
            ShowScrollBars();
            Refresh(false);
            e.Skip();
        });
        Bind(wxEVT_LEFT_DOWN, [this](wxMouseEvent& e) {
            if (!HasCapture()) CaptureMouse();
            // The press goes to the pane as it was shown (a pane that was not
            // the active one shows no chord row to click), then the pane
            // takes the focus and with it the frame's keys.
            logic_.OnLeftDown(e.GetX(), e.GetY());
            SetFocus();
            Refresh(false);
        });
        Bind(wxEVT_MOTION, [this](wxMouseEvent& e) {
            if (logic_.OnMouseMove(e.GetX(), e.GetY())) Refresh(false);
            ShowCursorAt(e.GetX(), e.GetY());
            if (mouseMoved_) mouseMoved_();
            e.Skip();
        });
        // The pointer that came in shows the view's shape at once.
        Bind(wxEVT_ENTER_WINDOW, [this](wxMouseEvent& e) {
            ShowCursorAt(e.GetX(), e.GetY());
            e.Skip();
        });
        Bind(wxEVT_LEAVE_WINDOW, [this](wxMouseEvent& e) {
            const bool hover = logic_.HoverPoint().has_value();
            logic_.OnMouseLeave();
            if (hover) Refresh(false);
            if (mouseMoved_) mouseMoved_();
            e.Skip();
        });
        for (const auto& type : {wxEVT_SCROLLWIN_TOP, wxEVT_SCROLLWIN_BOTTOM, wxEVT_SCROLLWIN_LINEUP,
                                       wxEVT_SCROLLWIN_LINEDOWN, wxEVT_SCROLLWIN_PAGEUP, wxEVT_SCROLLWIN_PAGEDOWN,
                                       wxEVT_SCROLLWIN_THUMBTRACK, wxEVT_SCROLLWIN_THUMBRELEASE})
            Bind(type, &CNotationWindow::OnScroll, this);
        Bind(wxEVT_LEFT_UP, [this](wxMouseEvent& e) {
            if (HasCapture()) ReleaseMouse();
            logic_.OnLeftUp(e.GetX(), e.GetY());
            Redraw();
        });
        Bind(wxEVT_MOUSE_CAPTURE_LOST, [this](wxMouseCaptureLostEvent&) {
            logic_.OnCaptureLost();
            Refresh(false);
        });
        Bind(wxEVT_SET_FOCUS, [this](wxFocusEvent& e) {
            TellTrack();
            e.Skip();
        });
        Bind(wxEVT_KILL_FOCUS, [this](wxFocusEvent& e) {
            logic_.OnKillFocus();
            Refresh(false);
            e.Skip();
        });
        Bind(wxEVT_MOUSEWHEEL, [this](wxMouseEvent& e) {
            const int first = logic_.GetFirstMeasure();
            logic_.SetFirstMeasure(first + (e.GetWheelRotation() < 0 ? 1 : -1));
            RedrawAfterInput(first);
        });
        Bind(wxEVT_KEY_DOWN, [this](wxKeyEvent& e) {
            // Keys with Ctrl or Alt are the menus' and the frame's.
            const int key = e.HasModifiers() ? 0 : ViewKeyOf(e);
            const int first = logic_.GetFirstMeasure();
            const qk::gallidor::NoteFrameState& state = logic_.GetFrameState();
            const int settings[] = {state.GetLengthIndex(), state.GetDots(), state.GetOctave()};
            if (key != 0 && logic_.OnKeyDown(key)) {
                // A length, dot or octave key changed the frame's settings:
                // the other pane and the palette show them too.
                const int now[] = {state.GetLengthIndex(), state.GetDots(), state.GetOctave()};
                if (!std::equal(std::begin(settings), std::end(settings), std::begin(now)))
                    if (auto* notes = dynamic_cast<CNoteFrame*>(Frame())) notes->ShowState();
                RedrawAfterInput(first);
                return;
            }
            e.Skip();
        });
        Bind(wxEVT_KEY_UP, [this](wxKeyEvent& e) {
            if (const int key = ViewKeyOf(e)) logic_.OnKeyUp(key);
            e.Skip();
        });
        Bind(wxEVT_CONTEXT_MENU, &CNotationWindow::OnContextMenu, this);
        for (const ViewCommand& c : kViewCommands) {
            Bind(wxEVT_MENU, [this, id = c.id](wxCommandEvent&) { RunCommand(id); }, qk::CommandToWx(kModule, c.id));
        }
    }
    ~CNotationWindow() override { logic_.OnClose(); }

    wxWindow* Window() override { return this; }
    qk::gallidor::CNumberedViewLogic& Logic() override { return logic_; }
    void SetExtraOverlay(std::function<void(qk::Canvas&)> paint) override { extraOverlay_ = std::move(paint); }
    void SetScrolled(std::function<void()> scrolled) override { scrolled_ = std::move(scrolled); }
    void SetMouseMoved(std::function<void()> moved) override { mouseMoved_ = std::move(moved); }

    // The whole picture is made again and shown at once, so the hit areas
    // answer for what the song holds now.
    void Redraw() override {
        buffer_.Invalidate();
        Refresh(false);
        Update();
    }

    void RunCommand(int id) {
        logic_.OnCommand(id);
        // The frame shows the chosen melody (the lyrics frame's editor with it).
        if (id == qk::gallidor::cmd::kMelody1 || id == qk::gallidor::cmd::kMelody2)
            if (CQkChildWnd* frame = Frame()) frame->SetTrackView(logic_.GetTrack(), 0, 0);
        Redraw();
    }

    // The view's melody track to its view object (the document's active
    // track) and to the frame point's track button.
    // With two melody panes the button names both (track 0).
    void TellTrack() override {
        CQkChildWnd* frame = Frame();
        if (frame)
            if (auto* view = dynamic_cast<CQkMidiView*>(frame->GetView())) view->SetTrack(logic_.GetTrack());
        auto* notes = dynamic_cast<CNoteFrame*>(frame);
        if (CQkFrame* point = NotationFramePoint())
            point->SetMelodyTrack(notes ? notes->FramePointTrack() : logic_.GetTrack(), 0);
    }

    void OnDocumentChange(const qk::DocChangeHint& hint) override {
        if (logic_.OnUpdate(hint)) {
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
    CQkChildWnd* Frame() { return FrameOf(this); }

    // The pointer the view shows at a point: the default one while a text
    // box of the view is open.
    void ShowCursorAt(int x, int y) {
        int shape = logic_.CursorAt(x, y);
        for (wxWindow* child : GetChildren())
            if (child->IsShown()) shape = qk::gallidor::cursor::kArrow;
        if (shape == cursorShape_) return;
        cursorShape_ = shape;
        SetCursor(ViewCursor(shape));
    }

    // The scroll bars: the first shown measure across, the notation's height
    // down.
    void OnScroll(wxScrollWinEvent& e) {
        const bool across = e.GetOrientation() == wxHORIZONTAL;
        const int pos = across ? logic_.GetFirstMeasure() : logic_.GetVerticalScroll();
        const int line = across ? 1 : 10;
        const int page = across ? std::max(1, logic_.GetVisibleCount() - 1) : std::max(10, logic_.GetHeight() - 40);
        const wxEventType type = e.GetEventType();
        int to = pos;
        if (type == wxEVT_SCROLLWIN_TOP) to = 0;
        else if (type == wxEVT_SCROLLWIN_BOTTOM) to = across ? logic_.GetScrollRange() : logic_.GetVerticalRange();
        else if (type == wxEVT_SCROLLWIN_LINEUP) to = pos - line;
        else if (type == wxEVT_SCROLLWIN_LINEDOWN) to = pos + line;
        else if (type == wxEVT_SCROLLWIN_PAGEUP) to = pos - page;
        else if (type == wxEVT_SCROLLWIN_PAGEDOWN) to = pos + page;
        else to = e.GetPosition();
        if (across) {
            const int first = logic_.GetFirstMeasure();
            logic_.SetFirstMeasure(std::max(0, to));
            RedrawAfterInput(first);
        } else {
            logic_.SetVerticalScroll(to);
            Redraw();
        }
    }

    void ShowScrollBars() {
        const int bars[] = {logic_.GetFirstMeasure(), std::max(1, logic_.GetVisibleCount()), logic_.GetScrollRange(),
                            logic_.GetVerticalScroll(), std::max(1, logic_.GetHeight()),
                            logic_.GetVerticalRange() + std::max(1, logic_.GetHeight())};
        if (std::equal(std::begin(bars), std::end(bars), std::begin(shownBars_))) return;
        std::copy(std::begin(bars), std::end(bars), std::begin(shownBars_));
        SetScrollbar(wxHORIZONTAL, bars[0], bars[1], bars[2] + 0);
        SetScrollbar(wxVERTICAL, bars[3], bars[4], bars[5]);
    }

    // After the user's input: a view that now starts at another measure
    // than `first` tells the frame, which redraws every pane together.
    void RedrawAfterInput(int first) {
        if (scrolled_ && logic_.GetFirstMeasure() != first)
            scrolled_();
        else
            Redraw();
    }

    bool MakeBuffer(int w, int h) {
        wxBitmap made;
        if (w <= 32767 && h <= 32767) made.Create(w, h, 24);
        bitmap_ = made.IsOk() ? made : wxBitmap();
        return bitmap_.IsOk();
    }

    // ---- the paint surface: the buffer and the screen of this paint ----
    qk::Canvas* BufferCanvas() override {
        if (!bitmap_.IsOk()) return nullptr;
        memory_ = std::make_unique<wxMemoryDC>(bitmap_);
        memoryCanvas_ = qk::CanvasForDC(*memory_);
        return memoryCanvas_.get();
    }
    void CopyBufferToScreen(int w, int h) override {
        memoryCanvas_.reset();
        if (!memory_) memory_ = std::make_unique<wxMemoryDC>(bitmap_);
        paintDC_->Blit(0, 0, w, h, memory_.get(), 0, 0);
    }
    qk::Canvas* ScreenCanvas() override {
        if (!screenCanvas_) screenCanvas_ = qk::CanvasForDC(*paintDC_);
        return screenCanvas_.get();
    }

    void OnPaint(wxPaintEvent&) {
        wxPaintDC dc(this);
        const wxSize size = GetClientSize();
        paintDC_ = &dc;
        qk::gallidor::PaintThroughBuffer(logic_, buffer_, *this, size.x, size.y);
        if (extraOverlay_)
            if (qk::Canvas* screen = size.x > 0 && size.y > 0 ? ScreenCanvas() : nullptr) extraOverlay_(*screen);
        screenCanvas_.reset();
        memoryCanvas_.reset();
        memory_.reset();
        paintDC_ = nullptr;
        // The picture's height is known once it is painted.
        CallAfter([this] { ShowScrollBars(); });
    }

    void OnContextMenu(wxContextMenuEvent& e) {
        using Menu = qk::gallidor::CNumberedViewLogic::ContextMenu;
        namespace cmd = qk::gallidor::cmd;
        wxPoint at = e.GetPosition() == wxDefaultPosition ? wxPoint(5, 5) : ScreenToClient(e.GetPosition());
        const Menu kind = logic_.OnContextMenu(at.x, at.y);
        wxMenu menu;
        // An item with its state; an item with a picture is a normal one.
        auto item = [&](wxMenu& m, int id, wxItemKind itemKind = wxITEM_CHECK, const wxBitmap& picture = wxNullBitmap) {
            const auto state = logic_.QueryCommand(id);
            const int wxId = qk::CommandToWx(kModule, id);
            wxMenuItem* it = picture.IsOk() ? QkAppendPictureItem(m, wxId, ViewCommandText(id), picture)
                                            : m.Append(new wxMenuItem(&m, wxId, ViewCommandText(id), wxString(), itemKind));
            it->Enable(state.enabled);
            if (it->IsCheckable()) it->Check(state.checked);
            return it;
        };
        if (kind == Menu::kMeasureSplit) {
            int index = 0;
            for (int id = cmd::kBarNormal; id <= cmd::kMeasureEnd; ++id, ++index)
                item(menu, id, wxITEM_NORMAL, BarStyleBitmap(index));
        } else if (kind == Menu::kNoteFlag) {
            item(menu, cmd::kNoteInfo, wxITEM_NORMAL);
            menu.AppendSeparator();
            for (int id = cmd::kDoubleSharp; id <= cmd::kDoubleFlat; ++id) item(menu, id);
            menu.AppendSeparator();
            item(menu, cmd::kDeleteNote, wxITEM_NORMAL);
        } else {
            // The notation items go on to the frame, which switches the
            // notation with its input settings.
            item(menu, cmd::kNumbered, wxITEM_RADIO);
            item(menu, cmd::kStaff, wxITEM_RADIO);
            menu.AppendSeparator();
            item(menu, cmd::kMelody1, wxITEM_RADIO);
            item(menu, cmd::kMelody2, wxITEM_RADIO);
            menu.AppendSeparator();
            for (int id = cmd::kTreble; id <= cmd::kGrandStaff; ++id) item(menu, id, wxITEM_RADIO);
            menu.AppendSeparator();
            auto* voices = new wxMenu;
            for (int n = 0; n < logic_.CountVoices(); ++n) item(*voices, cmd::kVoice0 + n);
            menu.AppendSubMenu(voices, ViewCommandText(kVoiceMenuTitle));
            item(menu, cmd::kAddVoice, wxITEM_NORMAL);
            auto* steps = new wxMenu;
            for (int id = cmd::kPitchStep1; id <= cmd::kPitchStep8; ++id) item(*steps, id, wxITEM_RADIO);
            menu.AppendSubMenu(steps, ViewCommandText(kPitchStepMenuTitle));
            item(menu, cmd::kShowAsX, wxITEM_NORMAL);
        }
        PopupMenu(&menu, at);
    }

    CQkDocument* doc_;
    GallidorSite site_;
    qk::gallidor::CNumberedViewLogic logic_;
    qk::gallidor::BackBuffer buffer_;
    wxBitmap bitmap_;
    // The devices of the paint under way.
    wxPaintDC* paintDC_ = nullptr;
    std::unique_ptr<wxMemoryDC> memory_;
    std::unique_ptr<qk::Canvas> memoryCanvas_;
    std::unique_ptr<qk::Canvas> screenCanvas_;
    std::function<void(qk::Canvas&)> extraOverlay_;
    std::function<void()> scrolled_;
    std::function<void()> mouseMoved_;
    int cursorShape_ = -1;
    int shownBars_[6] = {-1, -1, -1, -1, -1, -1};
};

// The melody view (staff or numbered notation).
class CNumberedView : public CQkMidiView {
public:
    CNumberedView() {
        // The frame's menus and bars reach the view's commands here (the
        // notation switch stays the frame's).
        for (const ViewCommand& c : kViewCommands)
            Bind(wxEVT_MENU, [this, id = c.id](wxCommandEvent& e) {
                if (CNotationWindow* w = Window()) w->RunCommand(id);
                else e.Skip();
            }, qk::CommandToWx(kModule, c.id));
        for (const ViewCommand& c : kViewCommands)
            Bind(wxEVT_UPDATE_UI, [this, id = c.id](wxUpdateUIEvent& e) {
                CNotationWindow* w = Window();
                if (!w) return e.Skip();
                const auto state = w->Logic().QueryCommand(id);
                e.Enable(state.enabled);
                // The bar-line items carry pictures and no check mark.
                if (e.IsCheckable()) e.Check(state.checked);
            }, qk::CommandToWx(kModule, c.id));
    }
    void OnUpdate(wxView* sender, wxObject* hint) override;
    bool OnClose(bool deleteWindow) override;

private:
    CNotationWindow* Window() const;
    wxDECLARE_DYNAMIC_CLASS(CNumberedView);
};

wxIMPLEMENT_DYNAMIC_CLASS(CNumberedView, CQkMidiView);

// Every melody pane of the frame is a view of the document.
void CNumberedView::OnUpdate(wxView*, wxObject* hint) {
    if (auto* frame = dynamic_cast<CNoteFrame*>(GetChildWnd()))
        for (INotationPane* pane : frame->GetPanes()) pane->OnDocumentChange(QkDocChangeHint::From(hint));
    if (auto* lyrics = dynamic_cast<CSongTextFrame*>(GetChildWnd())) lyrics->OnDocumentChange(QkDocChangeHint::From(hint));
}

CNotationWindow* CNumberedView::Window() const {
    auto* frame = dynamic_cast<CNoteFrame*>(GetChildWnd());
    return frame ? dynamic_cast<CNotationWindow*>(frame->GetNotationWindow()) : nullptr;
}

bool CNumberedView::OnClose(bool deleteWindow) {
    if (auto* frame = dynamic_cast<CNoteFrame*>(GetChildWnd()))
        for (INotationPane* pane : frame->GetPanes()) pane->Logic().OnClose();
    return CQkMidiView::OnClose(deleteWindow);
}

INotationPane* CreateNotationPane(wxWindow* parent, CQkDocument* doc) { return new CNotationWindow(parent, doc); }

wxClassInfo* NumberedViewClassInfo() { return wxCLASSINFO(CNumberedView); }

std::vector<qk::ModuleCommandId> ViewCommandIds() {
    std::vector<qk::ModuleCommandId> ids;
    for (const ViewCommand& c : kViewCommands) ids.push_back({c.id, c.name});
    return ids;
}
