// The composer document: the song document of the program, with the transport
// (go to start, previous/next/last measure, play/stop, stop, record). Playback
// is followed by a timer on the user-interface thread (no nested event loop):
// each tick reads the play position and runs the document's OnPlay step; Stop
// and the song's end end the timer.
//
// Its file adds two streams to the song document's: the summary information
// (title, subject, author, ... through the summary library, shown by the
// document properties command) and the print-layout view's parameters, carried
// as raw bytes. Both are read with the rest of the file and taken only when the
// whole file has been read.
#pragma once

#include <functional>
#include <optional>
#include <vector>

#include <wx/timer.h>

#include "engine/playcurrentinfo.h"
#include "printview/objects/pageobjectlist.h"
#include "viewframe/core/transportlogic.h"
#include "viewframe/wx/qkdoc.h"

class CDocSummary;

// The document file's streams of the summary information and of the
// print-layout view's parameters.
inline constexpr const char* kSummaryStream = "\005SummaryInformation";
using qk::kPrintParamStream;
// The run-time class name of the print-layout view (it stores its parameters
// before every save, through qk::IPrintParamStore).
inline constexpr const char* kPrintLayoutViewClass = "CStaffPrnView";

class CQuintalarkDoc : public CQkDocument, public qk::IPageObjectHolder {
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

    // The page objects of the printed pages: held by the document for its
    // whole life (a print view shows and edits them; they outlast it) and
    // stored in its print-data stream.
    qk::PageObjectList& GetPageObjects() override { return pageObjects_; }

    // The summary information (never null once the document is new or loaded).
    CDocSummary* GetSummary() const { return summary_; }
    // The document properties sheet (62611); a change marks the document modified.
    void ShowProperties();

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

protected:
    // The summary and the print parameters in the file.
    void StoreExtraStreams(qk::Storage& root) override;
    void LoadExtraStreams(const qk::Storage& root) override;
    void CommitExtraStreams() override;
    void DiscardExtraStreams() override;
    // Before a save: the open print-layout view puts its parameters into the blob.
    virtual void StorePrintViewParam();

private:
    void OnFollowTimer(wxTimerEvent&);
    void OnTransportCommand(wxCommandEvent& e);
    void OnUpdateTransport(wxUpdateUIEvent& e);
    void Notify();
    // Every point's play button shows the state (1 playing, 0 stopped).
    void SetPlayButtons(int state);

    void OnProperties(wxCommandEvent& e);
    void OnUpdateProperties(wxUpdateUIEvent& e);

    wxTimer follow_;
    bool newDocument_ = false;
    CDocSummary* summary_ = nullptr;  // owned (ZnSummRelease)
    // Read from a file and taken when the whole file has been read: the
    // summary, and the parameters (none: the blob stays as it was).
    CDocSummary* loadedSummary_ = nullptr;
    std::optional<std::vector<uint8_t>> loadedParam_;
    qk::PageObjectList pageObjects_;
};
