/*
 * Keeps the bar's folders and items in a vector and redraws from it: Rebuild lays the header
 * buttons out in order, with the single list under the current folder's header, and refills that
 * list and its image lists. Choices reach the parent only as posted WM_OUTBAR_NOTIFY messages.
 */
#include "app/outbar.h"

#include <wx/button.h>
#include <wx/image.h>
#include <wx/listctrl.h>
#include <wx/sizer.h>

#include "platform/ui/qkmessage.h"

namespace {
// A bitmap of exactly size x size pixels (an image list takes no other).
wxBitmap FitIcon(const wxBitmap& bitmap, int size) {
    // Always a fresh bitmap of scale 1 (a bundle's may carry another scale).
    wxImage image = bitmap.IsOk() ? bitmap.ConvertToImage() : wxImage(size, size);
    // An invalid bitmap gives a blank size x size image; only another size is rescaled, e.g. 48x48
    // to 32x32.
    if (image.GetWidth() != size || image.GetHeight() != size)
        image.Rescale(size, size, wxIMAGE_QUALITY_HIGH);
    return wxBitmap(image);
}
}  // namespace

// The list is made once and moved between folders by Rebuild; folder 0 is inserted here, so the
// bar starts with one folder.
COutBarCtrl::COutBarCtrl(wxWindow* parent) : wxPanel(parent, wxID_ANY) {
    sizer_ = new wxBoxSizer(wxVERTICAL);
    list_ = new wxListCtrl(this, wxID_ANY, wxDefaultPosition, wxDefaultSize,
                           wxLC_ICON | wxLC_SINGLE_SEL | wxLC_AUTOARRANGE | wxBORDER_NONE);
    list_->SetBackgroundColour(wxColour(96, 112, 140));
    list_->SetForegroundColour(*wxWHITE);
    list_->Bind(wxEVT_LIST_ITEM_SELECTED, &COutBarCtrl::OnActivated, this);
    SetSizer(sizer_);
    InsertFolder(0, "Quintalark", 0);
}

// The data argument is not kept. The index is clamped, so 7 with two folders appends as folder 2;
// Rebuild then makes its header.
void COutBarCtrl::InsertFolder(int index, const wxString& caption, uintptr_t) {
    Folder f;
    f.caption = caption;
    index = std::clamp(index, 0, static_cast<int>(folders_.size()));
    folders_.insert(folders_.begin() + index, std::move(f));
    Rebuild();
}

void COutBarCtrl::InsertItem(int folder, int index, const wxString& text, const wxBitmap& large,
                             const wxBitmap& small, uintptr_t data) {
    // An unknown folder is ignored; items of a folder that is not current stay unseen until it
    // becomes current.
    if (folder < 0 || folder >= GetFolderCount())
        return;
    auto& items = folders_[static_cast<size_t>(folder)].items;
    index = std::clamp(index, 0, static_cast<int>(items.size()));
    items.insert(items.begin() + index, Item{text, large, small, data});
    if (folder == current_)
        Rebuild();
}

void COutBarCtrl::RemoveItems(const std::function<bool(uintptr_t data)>& gone) {
    for (Folder& f : folders_)
        std::erase_if(f.items, [&](const Item& it) { return gone(it.data); });
    // Rebuilds even when nothing matched, as the current folder may have lost items.
    Rebuild();
}

int COutBarCtrl::GetItemCount(int folder) const {
    if (folder < 0 || folder >= GetFolderCount())
        return 0;
    return static_cast<int>(folders_[static_cast<size_t>(folder)].items.size());
}

bool COutBarCtrl::IsSmallIconView(int folder) const {
    return folder >= 0 && folder < GetFolderCount() && folders_[static_cast<size_t>(folder)].small;
}

void COutBarCtrl::SetIconSize(int folder, bool small) {
    if (folder < 0 || folder >= GetFolderCount())
        return;
    folders_[static_cast<size_t>(folder)].small = small;
    if (folder == current_)
        Rebuild();
}

bool COutBarCtrl::IsControlVisible() const { return IsShown(); }

void COutBarCtrl::ShowOutbar(bool show) {
    Show(show);
    // The parent lays itself out again so its other windows take or give back the bar's space.
    if (GetParent())
        GetParent()->Layout();
}

void COutBarCtrl::SetCurrentFolder(int folder) {
    // Choosing the current folder again neither rebuilds nor notifies; a new one is shown first,
    // then reported with wParam 5.
    if (folder < 0 || folder >= GetFolderCount() || folder == current_)
        return;
    current_ = folder;
    Rebuild();
    qk::PostToWindow(GetParent(), qk::WM_OUTBAR_NOTIFY, 5, folder);
}

void COutBarCtrl::Rebuild() {
    // Detaches without destroying: the headers and the list are reused.
    sizer_->Clear(false);
    for (size_t i = 0; i < folders_.size(); ++i) {
        Folder& f = folders_[i];
        if (!f.header) {
            f.header = new wxButton(this, wxID_ANY, f.caption);
            // The button finds its folder by pointer at click time, because inserting a folder
            // shifts the indices.
            f.header->Bind(wxEVT_BUTTON, [this, btn = f.header](wxCommandEvent&) {
                for (size_t k = 0; k < folders_.size(); ++k)
                    if (folders_[k].header == btn)
                        SetCurrentFolder(static_cast<int>(k));
            });
        }
        sizer_->Add(f.header, 0, wxEXPAND);
        if (static_cast<int>(i) == current_)
            sizer_->Add(list_, 1, wxEXPAND);
    }
    if (folders_.empty())
        return;
    const Folder& cur = folders_[static_cast<size_t>(current_)];
    list_->ClearAll();
    largeImages_.RemoveAll();
    smallImages_.RemoveAll();
    std::vector<int> images;
    for (const Item& it : cur.items) {
        // Both image lists grow by one image per item, so an item's large and small images share
        // an index; a failed or uneven Add leaves the item without an icon (-1).
        const int large = largeImages_.Add(FitIcon(it.large, 32));
        const int small = smallImages_.Add(FitIcon(it.small, 16));
        images.push_back(large >= 0 && large == small ? large : -1);
    }
    list_->SetWindowStyleFlag((cur.small ? wxLC_SMALL_ICON : wxLC_ICON) | wxLC_SINGLE_SEL | wxLC_AUTOARRANGE |
                              wxBORDER_NONE);
    list_->SetImageList(&largeImages_, wxIMAGE_LIST_NORMAL);
    list_->SetImageList(&smallImages_, wxIMAGE_LIST_SMALL);
    for (size_t k = 0; k < cur.items.size(); ++k) {
        const long row = list_->InsertItem(static_cast<long>(k), cur.items[k].text, images[k]);
        list_->SetItemPtrData(row, static_cast<wxUIntPtr>(cur.items[k].data));
    }
    Layout();
}

void COutBarCtrl::ChooseItem(int index) {
    // An index outside the current folder sends nothing.
    if (current_ < 0 || current_ >= GetFolderCount())
        return;
    const auto& items = folders_[static_cast<size_t>(current_)].items;
    if (index < 0 || index >= static_cast<int>(items.size()))
        return;
    qk::PostToWindow(GetParent(), qk::WM_OUTBAR_NOTIFY, 1, static_cast<intptr_t>(items[static_cast<size_t>(index)].data));
}

void COutBarCtrl::OnActivated(wxListEvent& e) {
    ChooseItem(static_cast<int>(e.GetIndex()));
    // Deselecting at once lets the next click on the same item select it again and send once more.
    list_->SetItemState(e.GetIndex(), 0, wxLIST_STATE_SELECTED);
}
