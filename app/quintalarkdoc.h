// The composer document: the song document of the program, with the transport
// (go to start, previous/next/last measure, play/stop, stop, record). Playback
// is followed by a timer on the user-interface thread (no nested event loop):
// each tick reads the play position and runs the document's OnPlay step; Stop
// and the song's end end the timer.
#pragma once

#include <functional>

#include <wx/timer.h>

#include "engine/playcurrentinfo.h"
#include "viewframe/core/transportlogic.h"
#include "viewframe/wx/qkdoc.h"

class CQuintalarkDoc : public CQkDocument {
    wxDECLARE_DYNAMIC_CLASS(CQuintalarkDoc);

public:
    static constexpr int kFollowIntervalMs = 40;

    CQuintalarkDoc();
    ~CQuintalarkDoc() override;

    bool OnNewDocument() override;
    bool OnOpenDocument(const wxString& path) override;
    bool OnSaveDocument(const wxString& path) override;
    bool OnCloseDocument() override;
    void OnChangeFilename(bool notifyViews) override;

    // The transport commands 33342-33348.
    void Transport(int command);
    void StartPlay();
    void StopPlay();
    bool IsNewDocument() const { return newDocument_; }

    // The song position the transport last set or read (the document data's).
    const PlayCurrentInfo& Position() const { return GetPlayPosition(); }
    int MeasureCount() const;
    // Locates the engine to a position; the views and the position display
    // follow.
    void Locate(const qk::transport::Position& p);

    // Who shows the position (the play/mix panel's display) and the play state.
    static void SetPositionListener(std::function<void(const PlayCurrentInfo&, bool playing)> listener);

    // CQkDocument hooks.
    void OnPlay() override;
    void OnStop() override;
    void RefreshPlayViews() override;

    // One step of the follow loop (the timer calls it; tests may too).
    void FollowStep();

    // Every hint to the views also updates the position display.
    void UpdateViews(const qk::DocChangeHint& hint, const void* sender) override;

private:
    void OnFollowTimer(wxTimerEvent&);
    void OnTransportCommand(wxCommandEvent& e);
    void OnUpdateTransport(wxUpdateUIEvent& e);
    void Notify();

    wxTimer follow_;
    bool newDocument_ = false;
};
