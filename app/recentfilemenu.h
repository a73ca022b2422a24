// The program's document manager: its recent-file list labels the File menu's
// entries in one form (qk::app::RecentFileLabels: the bare name, the full path
// where two entries share a name).
#pragma once

#include <wx/docview.h>
#include <wx/filehistory.h>

class CRecentFiles : public wxFileHistory {
public:
    explicit CRecentFiles(size_t maxFiles = 4) : wxFileHistory(maxFiles) {}

    void AddFileToHistory(const wxString& file) override;
    void RemoveFileFromHistory(size_t i) override;
    void AddFilesToMenu() override;
    void AddFilesToMenu(wxMenu* menu) override;
    // The labels the entries have now.
    std::vector<wxString> Labels() const;

private:
    void Relabel();
};

class CQuintalarkDocManager : public wxDocManager {
public:
    CQuintalarkDocManager() : wxDocManager(0, false) { Initialize(); }
    wxFileHistory* OnCreateFileHistory() override { return new CRecentFiles(4); }
};
