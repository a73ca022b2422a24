// The File menu's recent-file entries through the program's document manager:
// one form (the bare name), the full path only where two share a name, as the
// list changes.
#include <wx/menu.h>

#include "app/recentfilemenu.h"
// Last: it brings the X headers, which define short macro names.
#include "app/tests/display/mainframefixture.h"

namespace {

using RecentFileMenu = MainFrameTest;

std::vector<wxString> MenuLabels(wxMenu& menu, size_t count) {
    std::vector<wxString> labels;
    for (size_t i = 0; i < count; ++i) {
        wxMenuItem* item = menu.FindItem(wxID_FILE1 + static_cast<int>(i));
        labels.push_back(item ? item->GetItemLabel() : wxString("(none)"));
    }
    return labels;
}

TEST_F(RecentFileMenu, EntriesShowOneFormAndTheFullPathWhereTwoShareAName) {
    CQuintalarkDocManager manager;
    auto* history = dynamic_cast<CRecentFiles*>(manager.GetFileHistory());
    ASSERT_NE(history, nullptr) << "the manager does not make the program's list";
    EXPECT_EQ(history->GetMaxFiles(), 4);
    wxMenu menu;
    manager.FileHistoryUseMenu(&menu);
    manager.AddFileToHistory("/home/u/songs/Scale.qkn");
    manager.AddFileToHistory("/tmp/elsewhere/deep/folder/Other.qkn");
    EXPECT_EQ(MenuLabels(menu, 2), (std::vector<wxString>{"&1 Other.qkn", "&2 Scale.qkn"}));
    // A second "Scale.qkn" from another folder: both are told apart by path.
    manager.AddFileToHistory("/home/u/b/Scale.qkn");
    EXPECT_EQ(MenuLabels(menu, 3),
              (std::vector<wxString>{"&1 /home/u/b/Scale.qkn", "&2 Other.qkn", "&3 /home/u/songs/Scale.qkn"}));
    // One of them leaves the list: the other is a bare name again.
    history->RemoveFileFromHistory(0);
    EXPECT_EQ(MenuLabels(menu, 2), (std::vector<wxString>{"&1 Other.qkn", "&2 Scale.qkn"}));
    // A menu made afresh (a view's menu bar) gets the same labels.
    wxMenu fresh;
    manager.FileHistoryUseMenu(&fresh);
    manager.FileHistoryAddFilesToMenu(&fresh);
    EXPECT_EQ(MenuLabels(fresh, 2), (std::vector<wxString>{"&1 Other.qkn", "&2 Scale.qkn"}));
    manager.FileHistoryRemoveMenu(&fresh);
    manager.FileHistoryRemoveMenu(&menu);
}

}  // namespace
