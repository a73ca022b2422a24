// The notation module (Gallidor): the melody view's window over the
// controller, and the view.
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
#include "notation-view/wx/notationpane.h"
#include "notation-view/wx/noteframe.h"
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
class CNotationWindow : public wxWindow, public INotationPane {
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

    wxWindow* Window() override { return this; }
    qk::gallidor::CNumberedViewLogic& Logic() override { return logic_; }
    void SetExtraOverlay(std::function<void(qk::Canvas&)> paint) override { extraOverlay_ = std::move(paint); }

    // The whole picture is made again and shown at once, so the hit areas
    // answer for what the song holds now.
    void Redraw() override {
        dirty_ = true;
        Refresh(false);
        Update();
    }

    void OnDocumentChange(const qk::DocChangeHint& hint) override {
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
        if (auto canvas = qk::CanvasForDC(dc)) {
            logic_.PaintOverlays(*canvas);
            if (extraOverlay_) extraOverlay_(*canvas);
        }
    }

    CQkDocument* doc_;
    EngineSounder sounder_;
    MainFramePoster poster_;
    qk::gallidor::CNumberedViewLogic logic_;
    wxBitmap buffer_;
    bool dirty_ = true;
    bool bufferReported_ = false;
    std::function<void(qk::Canvas&)> extraOverlay_;
};

// The melody view (staff or numbered notation).
class CNumberedView : public CQkMidiView {
public:
    void OnUpdate(wxView* sender, wxObject* hint) override;
    bool OnClose(bool deleteWindow) override;

private:
    wxDECLARE_DYNAMIC_CLASS(CNumberedView);
};

wxIMPLEMENT_DYNAMIC_CLASS(CNumberedView, CQkMidiView);

void CNumberedView::OnUpdate(wxView*, wxObject* hint) {
    auto* frame = dynamic_cast<CNoteFrame*>(GetChildWnd());
    if (frame && frame->GetNotationWindow()) frame->GetNotationWindow()->OnDocumentChange(QkDocChangeHint::From(hint));
}

bool CNumberedView::OnClose(bool deleteWindow) {
    auto* frame = dynamic_cast<CNoteFrame*>(GetChildWnd());
    if (frame && frame->GetNotationWindow()) frame->GetNotationWindow()->Logic().OnClose();
    return CQkMidiView::OnClose(deleteWindow);
}

INotationPane* CreateNotationPane(wxWindow* parent, CQkDocument* doc) { return new CNotationWindow(parent, doc); }

wxClassInfo* NumberedViewClassInfo() { return wxCLASSINFO(CNumberedView); }
