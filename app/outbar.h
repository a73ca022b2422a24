// The outlook bar on the main frame's left: folders (header buttons) and the
// view items of the current folder with their icons. A chosen item reaches the
// main frame as WM_OUTBAR_NOTIFY with wParam 1 and the item's data, a chosen
// folder with wParam 5 and the folder index.
#pragma once

#include <functional>
#include <vector>

#include <wx/bitmap.h>
#include <wx/imaglist.h>
#include <wx/panel.h>

class wxListCtrl;
class wxListEvent;
class wxButton;
class wxBoxSizer;

class COutBarCtrl : public wxPanel {
public:
    explicit COutBarCtrl(wxWindow* parent);

    // Folder 0 exists from the start.
    void InsertFolder(int index, const wxString& caption, uintptr_t data);
    void InsertItem(int folder, int index, const wxString& text, const wxBitmap& large, const wxBitmap& small,
                    uintptr_t data);
    // Takes out every item whose data `gone` names (of every folder).
    void RemoveItems(const std::function<bool(uintptr_t data)>& gone);
    bool IsSmallIconView(int folder) const;
    void SetIconSize(int folder, bool small);
    bool IsControlVisible() const;
    void ShowOutbar(bool show);

    int GetFolderCount() const { return static_cast<int>(folders_.size()); }
    int GetItemCount(int folder) const;
    int GetCurrentFolder() const { return current_; }
    void SetCurrentFolder(int folder);
    // What a click on item `index` of the current folder sends (tests and keys).
    void ChooseItem(int index);
    wxListCtrl* GetList() const { return list_; }

private:
    struct Item {
        wxString text;
        wxBitmap large, small;
        uintptr_t data;
    };
    struct Folder {
        wxString caption;
        bool small = false;
        std::vector<Item> items;
        wxButton* header = nullptr;
    };
    void Rebuild();
    void OnActivated(wxListEvent& e);

    std::vector<Folder> folders_;
    int current_ = 0;
    wxListCtrl* list_ = nullptr;
    wxBoxSizer* sizer_ = nullptr;
    wxImageList largeImages_{32, 32, false, 0};
    wxImageList smallImages_{16, 16, false, 0};
};
