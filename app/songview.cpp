/*
 * Shows a song as a ruler above a painted overview. SongOverview draws the title, counts and one
 * lane per track with its notes placed on the ruler's measure window. CSongView keeps the melody
 * choice, redraws the overview when the choice changes, and on document updates moves the ruler's
 * play mark. On a full update it also redraws the ruler and title. CSongOverviewPoint registers
 * the view and frame pair and opens documents through it.
 */
#include "app/songview.h"

#include <algorithm>

#include <wx/dcbuffer.h>
#include <wx/settings.h>
#include <wx/sizer.h>

#include "app/core/melodychoice.h"
#include "app/quintalarkdoc.h"
#include "model/midifile.h"
#include "model/notes.h"
#include "notation-engine/measurewindow.h"
#include "platform/canvas/wx/wxcanvas.h"
#include "platform/ui/commandids.h"
#include "viewframe/core/framelogic.h"
#include "viewframe/wx/qkdoc.h"
#include "viewframe/wx/rulerbar.h"

wxIMPLEMENT_DYNAMIC_CLASS(CSongChildWnd, CQkMidiChildWnd);
wxIMPLEMENT_DYNAMIC_CLASS(CSongView, CQkMidiView);

namespace {

// The overview below the ruler, painted from the song through the Canvas.
class SongOverview : public wxWindow {
public:
    // The paint style together with the buffered DC avoids flicker. Every resize repaints the
    // whole window.
    SongOverview(wxWindow* parent, CSongChildWnd* frame) : wxWindow(parent, wxID_ANY), frame_(frame) {
        SetBackgroundStyle(wxBG_STYLE_PAINT);
        Bind(wxEVT_PAINT, &SongOverview::OnPaint, this);
        Bind(wxEVT_SIZE, [this](wxSizeEvent& e) { Refresh(false); e.Skip(); });
    }

private:
    void OnPaint(wxPaintEvent&) {
        wxAutoBufferedPaintDC dc(this);
        dc.SetBackground(*wxWHITE_BRUSH);
        dc.Clear();
        auto* doc = dynamic_cast<CQkDocument*>(frame_->GetDocument());
        // Without a song or a canvas for the DC, only the white background is painted.
        CMidiFile* song = doc ? doc->GetMidiFile() : nullptr;
        std::unique_ptr<qk::CairoCanvas> canvas = qk::CanvasForDC(dc);
        if (!song || !canvas)
            return;
        const wxSize size = GetClientSize();
        canvas->SetBkMode(qk::BkMode::Transparent);
        canvas->SelectFont(qk::FontSpec{"Sans", -20, 0, 0, 700});
        canvas->SetTextColor(qk::Color{40, 40, 90});
        const std::string title = doc->GetUserReadableName().utf8_string();
        canvas->TextOut(12, 8, title);
        canvas->SelectFont(qk::FontSpec{"Sans", -12});
        canvas->SetTextColor(qk::kBlack);
        // Note bars need the ruler's measure window, because their x comes from its TickToX.
        CMeasureWindow* mw = frame_->GetRuler() ? frame_->GetRuler()->GetMeasureWindow() : nullptr;
        const int measures = song->GetMeasures() ? static_cast<int>(song->GetMeasures()->GetMeasureCount()) : 0;
        char line[160];
        std::snprintf(line, sizeof line, "%d measures, %d tracks, %d ticks per quarter", measures,
                      song->GetTrackCount(), song->GetTicksPerQuarter());
        canvas->TextOut(12, 36, line);
        // One lane per track: its notes as bars under the ruler's measures.
        const int laneTop = 60, laneHeight = 44;
        auto* view = dynamic_cast<CSongView*>(frame_->GetView());
        const int choice = view ? view->GetMelodyChoice() : 0;
        // Lanes stop at the first one whose top lies below the window.
        for (int t = 0; t < song->GetTrackCount() && laneTop + t * laneHeight < size.y; ++t) {
            const int y = laneTop + t * laneHeight;
            // A melody the choice leaves out is a grey lane without its notes.
            const bool shown = qk::app::melody::Shows(choice, t);
            canvas->FillSolidRect(qk::Rect{0, y, size.x, y + laneHeight - 2},
                                  !shown ? qk::Color{214, 214, 214}
                                         : t % 2 ? qk::Color{246, 246, 250} : qk::Color{236, 238, 246});
            std::snprintf(line, sizeof line, "%d %s", t + 1, song->GetTrackName(t).c_str());
            canvas->TextOut(4, y + 6, line);
            CNoteList* notes = song->GetNoteList(t);
            if (!shown || !notes || !mw || mw->GetVisibleCount() == 0)
                continue;
            // The lane spans the track's own key range.
            int low = 255, high = 0;
            for (auto pos = notes->GetHeadPosition(); pos != notes->End();)
                if (auto* n = dynamic_cast<CNoteData*>(notes->GetNextObject(pos)); n && n->IsVisible()) {
                    low = std::min<int>(low, n->key);
                    high = std::max<int>(high, n->key);
                }
            const int span = std::max(1, high - low);
            for (auto pos = notes->GetHeadPosition(); pos != notes->End();) {
                auto* n = dynamic_cast<CNoteData*>(notes->GetNextObject(pos));
                if (!n || !n->IsVisible())
                    continue;
                const int x0 = mw->TickToX(n->GetTick());
                // The end is clamped to INT32_MAX before it is narrowed to the 32-bit tick TickToX
                // takes.
                const int x1 = mw->TickToX(static_cast<int32_t>(std::min<int64_t>(n->GetEnd(), INT32_MAX)));
                // A note whose start gives a negative x is skipped; a negative end draws to the
                // window's right edge.
                if (x0 < 0)
                    continue;
                const int right = x1 < 0 ? size.x : x1;
                // The highest key sits 8 pixels below the lane top and the lowest 38. With low 60,
                // high 72 and y 60, key 72 gives 98 - 12*30/12 = 68 and key 60 gives 98.
                const int ny = y + laneHeight - 6 - (n->key - low) * (laneHeight - 14) / span;
                canvas->FillSolidRect(qk::Rect{x0, ny - 2, std::max(x0 + 2, right - 1), ny + 1},
                                      qk::Color{30, 90, 200});
            }
        }
    }
    CSongChildWnd* frame_;
};

}  // namespace

void CSongChildWnd::OnCreateClient() {
    auto* sizer = new wxBoxSizer(wxVERTICAL);
    ruler_ = new CMidiRulerBar(this, true);
    overview_ = new SongOverview(this, this);
    sizer->Add(ruler_, 0, wxEXPAND);
    sizer->Add(overview_, 1, wxEXPAND);
    SetSizer(sizer);
    // The ruler is attached to the document's song and play data when one is there; OnUpdate
    // attaches them again on every update.
    if (auto* doc = dynamic_cast<CQkDocument*>(GetDocument()))
        ruler_->Attach(doc->GetMidiFile(), doc->GetPlayData());
    // A seek on the ruler locates the document, which then updates the views.
    ruler_->onSeek = [this](const PlayCurrentInfo& info) {
        if (auto* doc = dynamic_cast<CQuintalarkDoc*>(GetDocument()))
            doc->Locate({info.measure, info.beat, info.tickInBeat});
    };
}

namespace {
// The melody commands of the track box, the song view's own (the program's
// scope, as the modules keep theirs).
constexpr const char* kSongViewScope = "Quintalark";
void RegisterSongViewCommandIds() {
    using namespace qk::app::melody;
    static const qk::CommandIdEntry ids[] = {{kMelody1, "ID_MELODY1"},
                                             {kMelody2, "ID_MELODY2"},
                                             {kMelodyTwo, "ID_MELODY_TWO_TRACKS"},
                                             {kMelodyOne, "ID_MELODY_ONE_TRACK"}};
    // The scope is registered once, by the first view made.
    if (!qk::CommandIds().HasScope(kSongViewScope))
        qk::CommandIds().RegisterScope(kSongViewScope, ids);
}
}  // namespace

CSongView::CSongView() {
    using namespace qk::app::melody;
    RegisterSongViewCommandIds();
    // kCycle is not in the registered table, so it is bound only if ToWx finds an id for it.
    for (int id : {kMelody1, kMelody2, kMelodyTwo, kMelodyOne, kCycle}) {
        // The body's command is the main frame's (registered with it).
        const std::optional<int> wx = qk::CommandIds().ToWx(kSongViewScope, id);
        if (!wx)
            continue;
        Bind(wxEVT_MENU, &CSongView::OnMelodyCommand, this, *wx);
        Bind(wxEVT_UPDATE_UI, &CSongView::OnUpdateMelody, this, *wx);
    }
}

bool CSongView::OnCreate(wxDocument* doc, long flags) { return CQkMidiView::OnCreate(doc, flags); }

void CSongView::OnMelodyCommand(wxCommandEvent& e) {
    const auto id = qk::CommandFromWx(e.GetId());
    if (!id)
        return;
    const int next = qk::app::melody::Next(*id, melodyChoice_);
    // A command that leaves the choice unchanged is ignored, except the two-tracks and one-track
    // commands, which still repaint and name the melody.
    if (next == melodyChoice_ && *id != qk::app::melody::kMelodyTwo && *id != qk::app::melody::kMelodyOne)
        return;
    melodyChoice_ = next;
    if (CSongChildWnd* frame = GetSongFrame(); frame && frame->GetOverview())
        frame->GetOverview()->Refresh(false);
    NameShownMelody();
}

void CSongView::OnUpdateMelody(wxUpdateUIEvent& e) {
    const auto id = qk::CommandFromWx(e.GetId());
    e.Enable(true);
    // Check marks where the entry can carry one (a view menu's entries; the
    // track box's popup holds plain ones).
    if (id && *id != qk::app::melody::kCycle && e.IsCheckable())
        e.Check(qk::app::melody::Checked(*id, melodyChoice_));
}

CSongChildWnd* CSongView::GetSongFrame() const { return dynamic_cast<CSongChildWnd*>(GetChildWnd()); }

void CSongView::OnUpdate(wxView*, wxObject* hint) {
    CSongChildWnd* frame = GetSongFrame();
    auto* doc = dynamic_cast<CQuintalarkDoc*>(GetDocument());
    if (!frame || !doc || !frame->GetRuler())
        return;
    CMidiRulerBar* ruler = frame->GetRuler();
    ruler->Attach(doc->GetMidiFile(), doc->GetPlayData());
    // A play-position hint only moves the ruler's mark, and the overview repaints only when the
    // ruler reports a change. Any other hint redraws the ruler, the title and the overview.
    const qk::DocChangeHint h = QkDocChangeHint::From(hint);
    const PlayCurrentInfo& pos = doc->Position();
    if (h.kind == qk::DocChangeHint::Kind::kPlayPosition) {
        if (ruler->UpdatePlayPosition(pos.measure, pos.beat, pos.tickInBeat))
            frame->GetOverview()->Refresh(false);
        return;
    }
    ruler->DrawRuler();
    ruler->UpdatePlayPosition(pos.measure, pos.beat, pos.tickInBeat);
    frame->UpdateTitle(false);
    frame->GetOverview()->Refresh(false);
}

namespace {
class CSongOverviewPoint : public CQkFrame {
public:
    CSongOverviewPoint() {
        AddFrameObject(std::make_unique<CMidiFrameObject>(kSongViewResource, "Quintalark", nullptr,
                                                          wxCLASSINFO(CSongView), wxCLASSINFO(CSongChildWnd)));
    }
    // AddDocTemplate and OpenDocument both go through the point's single frame object at index 0.
    int GetFrameFlag() override { return qk::frame::kKindPrint; }
    wxDocTemplate* AddDocTemplate(wxClassInfo* docClass) override {
        // The main template: the one the file dialogs offer.
        wxDocTemplate* t = GetFrameObject(0)->AddDocTemplate(wxDocManager::GetDocumentManager(), docClass);
        if (t)
            t->SetFlags(wxTEMPLATE_VISIBLE);
        return t;
    }
    wxDocument* OpenDocument(const wxString& path, wxDocTemplate* tmpl, int flag) override {
        return GetFrameObject(0)->OpenDocumentFile(path, tmpl, flag != 0);
    }
};
}  // namespace

std::unique_ptr<CQkFrame> MakeSongOverviewPoint() { return std::make_unique<CSongOverviewPoint>(); }
