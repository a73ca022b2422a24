/*
 * Keeps the recent-file menu entries labelled by qk::app::RecentFileLabels. Each override lets
 * wxFileHistory change the list or the menus first and then relabels. Labels passes the paths as
 * UTF-8 and converts the labels back to wxString.
 */
#include "app/recentfilemenu.h"

#include <wx/menu.h>

#include "app/core/recentfiles.h"

std::vector<wxString> CRecentFiles::Labels() const {
    std::vector<std::string> paths;
    for (size_t i = 0; i < GetCount(); ++i)
        paths.push_back(GetHistoryFile(i).utf8_string());
    std::vector<wxString> labels;
    for (const std::string& l : qk::app::RecentFileLabels(paths))
        labels.push_back(wxString::FromUTF8(l));
    return labels;
}

void CRecentFiles::Relabel() {
    const std::vector<wxString> labels = Labels();
    for (wxList::compatibility_iterator node = GetMenus().GetFirst(); node; node = node->GetNext()) {
        auto* menu = static_cast<wxMenu*>(node->GetData());
        // Entry i's item is found by the base id plus i in each menu; an index with no item is
        // skipped.
        for (size_t i = 0; i < labels.size(); ++i)
            if (wxMenuItem* item = menu->FindItem(GetBaseId() + static_cast<int>(i)))
                item->SetItemLabel(labels[i]);
    }
}

void CRecentFiles::AddFileToHistory(const wxString& file) {
    wxFileHistory::AddFileToHistory(file);
    Relabel();
}

void CRecentFiles::RemoveFileFromHistory(size_t i) {
    wxFileHistory::RemoveFileFromHistory(i);
    Relabel();
}

void CRecentFiles::AddFilesToMenu() {
    wxFileHistory::AddFilesToMenu();
    Relabel();
}

void CRecentFiles::AddFilesToMenu(wxMenu* menu) {
    wxFileHistory::AddFilesToMenu(menu);
    Relabel();
}
