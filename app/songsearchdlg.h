// The song search (dialog 135): the searched texts of earlier searches, the
// songs of the library's index "Introduce/Songs.hhk" whose names hold the
// text, and a progress window (dialog 136) while a search runs.
//
// A search runs in steps on a timer of the dialog: no nested event loop, so
// Cancel (of the progress window or of the dialog) only stops the timer and
// drops the search; nothing runs on after the dialog has gone.
#pragma once

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include <wx/timer.h>
#include <wx/weakref.h>

#include "platform/ui/qkdialog.h"

class wxComboBox;
class wxGauge;
class wxListCtrl;

namespace qk::html {
class SongSearch;
}

class CSongSearchDialog : public qk::QkDialog {
public:
    // The index file is read when a search starts (a file that cannot be read
    // finds nothing).
    CSongSearchDialog(wxWindow* parent, std::filesystem::path indexFile);
    ~CSongSearchDialog() override;

    // Starts a search for the combo box's text (the chosen history entry, else
    // the typed text); nothing while one runs or when the text is empty.
    void StartSearch();
    // Runs one step of the running search (the timer calls it).
    void SearchStep();
    // Stops a running search (Cancel of the progress window); what was found stays.
    void StopSearch();
    bool IsSearching() const;
    // The progress window while a search runs.
    wxDialog* ProgressWindow() const { return progress_.get(); }
    // Takes the chosen song: its location, the history written back. False
    // (and nothing done) when no song is chosen.
    bool Accept();

    // The location of the chosen song, relative to the index's folder.
    const std::string& Result() const { return result_; }
    const std::vector<std::string>& History() const { return history_; }
    wxComboBox* HistoryBox() const;
    wxListCtrl* SongList() const;

    // Steps of a search: entries read a step.
    static constexpr size_t kEntriesPerStep = 400;

protected:
    // Says that the search found nothing (a message box).
    virtual void ReportNotFound();

private:
    void FinishSearch();
    void ShowHistory();

    std::filesystem::path indexFile_;
    std::vector<std::string> history_;
    std::unique_ptr<qk::html::SongSearch> search_;
    size_t shown_ = 0;  // results already in the list
    wxTimer timer_;
    wxWeakRef<wxDialog> progress_;
    wxGauge* gauge_ = nullptr;
    std::string result_;
};
