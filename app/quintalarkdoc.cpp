/*
 * Runs the song document: it turns transport commands into locate, play or stop steps, follows
 * playback with a timer, and reads and writes the summary and print-parameter streams of the file.
 * StartPlay starts the follow_ timer once the engine accepts the play data. On each tick
 * FollowStep reads the engine position, runs OnPlay and sends the move to the views, until Stop or
 * the song's end stops the timer. Every UpdateViews also calls the shared position listener with
 * the position and the busy state. On load, the extra streams are first staged in loadedSummary_
 * and loadedParam_, and only CommitExtraStreams moves them into the live summary and print
 * parameters.
 */
#include "app/quintalarkdoc.h"

#include <wx/app.h>
#include <wx/msgdlg.h>
#include <wx/utils.h>

#include "engine/vantorel.h"
#include "platform/storage/storage.h"
#include "summary/muskarel.h"
#include "viewframe/core/doccommandids.h"
#include "viewframe/core/docengine.h"
#include "model/measure.h"
#include "model/midifile.h"
#include "platform/ui/commandids.h"
#include "platform/ui/resources.h"
#include "viewframe/wx/qkframe.h"
#include "app/mainframe.h"
#include "app/quintalarkapp.h"
#include "playmix/harnoval.h"

wxIMPLEMENT_DYNAMIC_CLASS(CQuintalarkDoc, CQkDocument);

namespace {
// The message of objects brought back within reach as the song opened.
constexpr int kStrObjectsClamped = 62468;

// A function-local static, so one listener serves every document and exists before any document is
// made; it stays empty until SetPositionListener is called.
std::function<void(const PlayCurrentInfo&, bool)>& Listener() {
    static std::function<void(const PlayCurrentInfo&, bool)> listener;
    return listener;
}
}  // namespace

void CQuintalarkDoc::SetPositionListener(std::function<void(const PlayCurrentInfo&, bool)> listener) {
    Listener() = std::move(listener);
}

CQuintalarkDoc::CQuintalarkDoc() {
    // The owner makes the timer's events reach this document; the Bind below filters them by this
    // timer's id.
    follow_.SetOwner(this);
    // Its own timer's ticks only: the timers of the frame and the views pass
    // through the song on their way.
    Bind(wxEVT_TIMER, &CQuintalarkDoc::OnFollowTimer, this, follow_.GetId());
    // The range runs from kGoStart to kEnd inclusive. Each command id is mapped to its wx id once
    // and gets both a menu handler and an update-UI handler.
    for (int id = qk::transport::kGoStart; id <= qk::transport::kEnd; ++id) {
        const int wx = qk::CommandToWx(id);
        Bind(wxEVT_MENU, &CQuintalarkDoc::OnTransportCommand, this, wx);
        Bind(wxEVT_UPDATE_UI, &CQuintalarkDoc::OnUpdateTransport, this, wx);
    }
    Bind(wxEVT_MENU, &CQuintalarkDoc::OnProperties, this, qk::CommandToWx(qk::ID_FILE_PROPERTIES));
    Bind(wxEVT_UPDATE_UI, &CQuintalarkDoc::OnUpdateProperties, this, qk::CommandToWx(qk::ID_FILE_PROPERTIES));
    // The document data keeps a pointer to this member list. The destructor clears that pointer
    // first, so the data never points at a list that is being destroyed.
    Data().SetPrintItems(&pageObjects_);
}

CQuintalarkDoc::~CQuintalarkDoc() {
    Data().SetPrintItems(nullptr);
    follow_.Stop();
    if (IsBusy())
        StopPlay();
    // Both owned summaries are released: the live one and any staged one that a load left behind.
    ZnSummRelease(loadedSummary_);
    ZnSummRelease(summary_);
}

bool CQuintalarkDoc::OnNewDocument() {
    // The flag is set before the base call, so it stays true even if the base call refuses.
    newDocument_ = true;
    if (!CQkDocument::OnNewDocument())
        return false;
    ZnSummRelease(summary_);
    // The earlier summary is released before a fresh one is read with no storage, so GetSummary
    // has a summary after a new document.
    summary_ = ZnSummReadSummInfo(nullptr);
    Notify();
    return true;
}

bool CQuintalarkDoc::OnOpenDocument(const wxString& path) {
    wxBusyCursor wait;
    if (!CQkDocument::OnOpenDocument(path))
        return false;
    newDocument_ = false;
    Notify();
    // Objects that lay out of reach opened where they can be reached: said
    // once the song shows.
    if (const size_t clamped = pageObjects_.ClampedOnLoad())
        CallAfter([clamped] {
            // CallAfter defers the box until the open has returned and the song shows. The count
            // is captured by value and cast to int to match the format.
            wxMessageBox(wxString::Format(wxString::FromUTF8(qk::LoadString(kStrObjectsClamped)), int(clamped)),
                         wxTheApp->GetAppDisplayName(), wxOK | wxICON_INFORMATION, wxTheApp->GetTopWindow());
        });
    return true;
}

bool CQuintalarkDoc::OnSaveDocument(const wxString& path) {
    wxBusyCursor wait;
    return CQkDocument::OnSaveDocument(path);
}

bool CQuintalarkDoc::OnCloseDocument() {
    // A playing document refuses to close; returning false keeps it open.
    if (IsBusy())
        return false;
    if (!CQkDocument::OnCloseDocument())
        return false;
    // The app's last path is forgotten only after the base close has succeeded.
    if (auto* app = CQuintalarkApp::Get())
        app->ForgetLastPath();
    return true;
}

void CQuintalarkDoc::OnChangeFilename(bool notifyViews) {
    CQkDocument::OnChangeFilename(notifyViews);
    // The main frame is told about the document after the base has taken the new name.
    if (auto* app = CQuintalarkApp::Get(); app && app->MainFrame())
        app->MainFrame()->OnDocumentOpened(this);
}

// --- the file's own streams ------------------------------------------------------

void CQuintalarkDoc::StorePrintViewParam() {
    // This runs only when a print-layout view is open and implements the parameter interface. The
    // blob is copied out, the view writes into it, and it is moved back. With no such view, the
    // blob keeps its last loaded or set bytes.
    if (auto* view = dynamic_cast<qk::IPrintParamStore*>(FindViewByClass(kPrintLayoutViewClass))) {
        std::vector<uint8_t> blob = Data().GetPrintParam();
        view->StoreParam(blob);
        Data().SetPrintParam(std::move(blob));
    }
}

void CQuintalarkDoc::StoreExtraStreams(qk::Storage& root) {
    // With no summary yet, a default one is made, so the summary stream is always written.
    if (!summary_)
        summary_ = ZnSummReadSummInfo(nullptr);
    // A summary that cannot be written fails the save (the old file stays).
    if (!ZnSummWriteSummInfo(&root, summary_))
        throw std::runtime_error("the summary information could not be written");
    // The open view's parameters go into the blob first, so the stream holds the current ones.
    StorePrintViewParam();
    root.SetStream(kPrintParamStream, Data().GetPrintParam());
}

void CQuintalarkDoc::LoadExtraStreams(const qk::Storage& root) {
    // Anything still staged from an earlier read is released first, so a second load does not leak
    // it.
    DiscardExtraStreams();
    // A missing or unreadable summary stream gives the defaults.
    loadedSummary_ = ZnSummReadSummInfo(&root);
    // No parameter stream: no parameters; an empty one keeps those we have.
    const std::vector<uint8_t>* param = root.Stream(kPrintParamStream);
    // There are three cases. An absent stream stages an empty vector, which clears the parameters
    // on commit. An empty stream leaves the optional disengaged, which keeps the current
    // parameters. Any other stream stages a copy of its bytes.
    if (!param)
        loadedParam_ = std::vector<uint8_t>();
    else if (!param->empty())
        loadedParam_ = *param;
}

void CQuintalarkDoc::CommitExtraStreams() {
    // Ownership passes to summary_, and the staged pointer is nulled, so neither the destructor
    // nor a later discard releases it a second time.
    if (loadedSummary_) {
        ZnSummRelease(summary_);
        summary_ = loadedSummary_;
        loadedSummary_ = nullptr;
    }
    if (loadedParam_)
        Data().SetPrintParam(std::move(*loadedParam_));
    loadedParam_.reset();
}

void CQuintalarkDoc::DiscardExtraStreams() {
    // This drops the staged values and leaves the live summary and parameters untouched.
    ZnSummRelease(loadedSummary_);
    loadedSummary_ = nullptr;
    loadedParam_.reset();
}

void CQuintalarkDoc::ShowProperties() {
    if (!summary_)
        return;
    // The sheet edits the summary in place: compare its stored form before and after.
    qk::Storage before, after;
    // The summary is written to a scratch storage before and after the sheet, and the bytes are
    // compared. If either stream is missing, the summary counts as changed.
    ZnSummWriteSummInfo(&before, summary_);
    ZnSummShowMuskarel(summary_);
    ZnSummWriteSummInfo(&after, summary_);
    const std::vector<uint8_t>* a = before.Stream(kSummaryStream);
    const std::vector<uint8_t>* b = after.Stream(kSummaryStream);
    if (!a || !b || *a != *b)
        Modify(true);
}

void CQuintalarkDoc::OnProperties(wxCommandEvent&) { ShowProperties(); }

void CQuintalarkDoc::OnUpdateProperties(wxUpdateUIEvent& e) { e.Enable(summary_ != nullptr); }

int CQuintalarkDoc::MeasureCount() const {
    CMidiFile* song = GetMidiFile();
    // Gives 0 when there is no song or it has no measure list.
    return song && song->GetMeasures() ? static_cast<int>(song->GetMeasures()->GetMeasureCount()) : 0;
}

void CQuintalarkDoc::Notify() {
    // An empty listener is skipped.
    if (Listener())
        Listener()(Position(), IsBusy());
}

void CQuintalarkDoc::UpdateViews(const qk::DocChangeHint& hint, const void* sender) {
    CQkDocument::UpdateViews(hint, sender);
    Notify();
}

void CQuintalarkDoc::Locate(const qk::transport::Position& p) {
    UpdateViews(Data().Locate(p.measure, p.beat, p.tick), nullptr);
}


namespace {
// Gives null when there is no app or main frame, so every caller checks the result.
CPlayMix* Panel() {
    auto* app = CQuintalarkApp::Get();
    return app && app->MainFrame() ? app->MainFrame()->GetPlayMix() : nullptr;
}
}  // namespace

void CQuintalarkDoc::Transport(int command) {
    // The panel's play button takes the command before the step is decided.
    if (CPlayMix* panel = Panel())
        panel->PlayButton(command);
    const qk::transport::Position cur{Position().measure, Position().beat, Position().tickInBeat};
    // Decide chooses the step from the command, whether the song is playing, the current position
    // and the measure count.
    const qk::transport::Step step = qk::transport::Decide(command, IsBusy(), cur, MeasureCount());
    switch (step.action) {
    case qk::transport::Action::None:
        break;
    case qk::transport::Action::Locate:
        Locate(step.to);
        break;
    case qk::transport::Action::StartPlay:
        StartPlay();
        break;
    case qk::transport::Action::StopPlay:
        StopPlay();
        break;
    }
}

void CQuintalarkDoc::StartPlay() {
    CPlayData* play = GetPlayData();
    // Does nothing while already playing or when there is no play data.
    if (IsBusy() || !play)
        return;
    // The song is marked busy and the play buttons show playing before the engine call. A refusal
    // undoes both: the buttons go back to 0 and the panel is stopped.
    SetBusy(true);
    RefreshPlayViews();
    if (!Data().GetEngine()->PlayDataPlay(play, 1)) {
        // Play is refused (no output device: the engine says why): nothing
        // plays and the position stays where it is.
        SetBusy(false);
        SetPlayButtons(0);
        if (CPlayMix* panel = Panel())
            panel->OnStop();
        Notify();
        return;
    }
    Notify();
    // The timer starts only after the engine has accepted the play data.
    follow_.Start(kFollowIntervalMs);
}

void CQuintalarkDoc::StopPlay() {
    // The timer is stopped even when not busy; the engine is stopped only when busy.
    follow_.Stop();
    if (!IsBusy())
        return;
    Data().StopPlayback();
    OnStop();
}

void CQuintalarkDoc::FollowStep() {
    // Playback that has already ended, or has lost its play data, just stops the timer.
    if (!IsBusy() || !GetPlayData()) {
        follow_.Stop();
        return;
    }
    qk::DocChangeHint moved;
    if (!Data().ReadEnginePosition(moved)) {
        // The song has ended: the position rests one past the last measure.
        StopPlay();
        // The song-end hint comes after StopPlay, so it overrides the position that OnStop read
        // from the engine.
        UpdateViews(Data().RestAtSongEnd(), nullptr);
        return;
    }
    OnPlay();
    UpdateViews(moved, nullptr);
}

void CQuintalarkDoc::OnFollowTimer(wxTimerEvent&) { FollowStep(); }

void CQuintalarkDoc::OnPlay() {
    // The panel's meters take their step (the position follows the document's).
    if (CPlayMix* panel = Panel())
        panel->OnPlay(GetPlayData());
    // Frames are prepared only while the position is before the measure count. The loop walks a
    // copy of the app's frame list.
    if (Position().measure < MeasureCount())
        if (auto* app = CQuintalarkApp::Get())
            for (CQkFrame* p : std::vector<CQkFrame*>(app->FramePoints()))
                CallIntoModule(p, "PrepareToPlay", [&] { p->PrepareToPlay(this); });
}

void CQuintalarkDoc::SetPlayButtons(int state) {
    if (auto* app = CQuintalarkApp::Get())
        for (CQkFrame* p : std::vector<CQkFrame*>(app->FramePoints()))
            CallIntoModule(p, "SetPlayButton", [&] { p->SetPlayButton(state, 0); });
}

void CQuintalarkDoc::OnStop() {
    SetPlayButtons(0);
    if (CPlayMix* panel = Panel())
        panel->OnStop();
    // Where the engine stopped: the views move the play mark there.
    qk::DocChangeHint moved;
    // The result is ignored; the hint carries whatever position the engine reports.
    Data().ReadEnginePosition(moved);
    UpdateViews(moved, nullptr);
}

void CQuintalarkDoc::RefreshPlayViews() {
    SetPlayButtons(1);
    CQkDocument::RefreshPlayViews();
}

void CQuintalarkDoc::OnTransportCommand(wxCommandEvent& e) {
    // Ids that do not map back to a transport command are ignored.
    if (auto id = qk::CommandFromWx(e.GetId()))
        Transport(*id);
}

void CQuintalarkDoc::OnUpdateTransport(wxUpdateUIEvent& e) {
    const auto id = qk::CommandFromWx(e.GetId());
    if (!id)
        return;
    // Play/Stop and Stop stay enabled while playing, whenever there is play data. Every other
    // transport command is disabled while playing. Play/Stop is checked while playing.
    if (*id == qk::transport::kPlayStop || *id == qk::transport::kStop)
        e.Enable(GetPlayData() != nullptr);
    else
        e.Enable(!IsBusy());
    if (*id == qk::transport::kPlayStop)
        e.Check(IsBusy());
}
