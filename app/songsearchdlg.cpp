/*
 * Runs the song search dialog. StartSearch reads the index file, builds a SongSearch and opens a
 * progress window, and a 1 ms timer then calls SearchStep. Each step reads kEntriesPerStep
 * entries, appends only the results not yet listed (tracked by shown_) and moves the gauge.
 * StopSearch ends the timer, the search and the progress window. Accept takes the selected row's
 * location and writes the history back to the settings.
 */
#include "app/songsearchdlg.h"

#include <wx/combobox.h>
#include <wx/gauge.h>
#include <wx/listctrl.h>
#include <wx/msgdlg.h>
#include <wx/sizer.h>

#include "htmlview/core/songindex.h"
#include "platform/readfile.h"
#include "platform/settings.h"
#include "platform/ui/resources.h"
#include "platform/ui/uitext.h"

namespace {

constexpr int kDialog = 135;
constexpr int kProgressDialog = 136;
constexpr int kHistoryBox = 1144;
constexpr int kSearchButton = 1146;
constexpr int kSongList = 1147;
constexpr int kProgressBar = 1148;
constexpr int kStrNotFound = 62612;

// Both the history read and the history write go through the app's settings store.
qk::SettingsStore& AppStore() { return qk::Settings(qk::kAppSettingsKey).Store(); }

}  // namespace

CSongSearchDialog::CSongSearchDialog(wxWindow* parent, std::filesystem::path indexFile)
    : qk::QkDialog(parent, kDialog), indexFile_(std::move(indexFile)), timer_(this) {
    // The history is read from the settings once, when the dialog is built.
    history_ = qk::html::ReadNumberedList(AppStore(), qk::html::kSearchHistorySection,
                                          qk::html::kSearchHistoryPrefix, 0, qk::html::kSearchHistorySize);
    ShowHistory();
    Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { StartSearch(); }, qk::ControlWxId(kSearchButton));
    // A history entry chosen from the list searches at once.
    Bind(wxEVT_COMBOBOX, [this](wxCommandEvent&) { StartSearch(); }, qk::ControlWxId(kHistoryBox));
    Bind(wxEVT_BUTTON, [this](wxCommandEvent&) {
        if (Accept())
            EndModal(wxID_OK);
    }, wxID_OK);
    // Activating a row ends the dialog only when it runs modally.
    Bind(wxEVT_LIST_ITEM_ACTIVATED, [this](wxListEvent&) {
        if (Accept() && IsModal())
            EndModal(wxID_OK);
    }, qk::ControlWxId(kSongList));
    // Skip lets the dialog's own Cancel handling go on after the search stops.
    Bind(wxEVT_BUTTON, [this](wxCommandEvent& e) {
        StopSearch();
        e.Skip();
    }, wxID_CANCEL);
    Bind(wxEVT_TIMER, [this](wxTimerEvent&) { SearchStep(); });
    // Enter in the text box searches.
    Bind(wxEVT_CHAR_HOOK, [this](wxKeyEvent& e) {
        const bool enter = e.GetKeyCode() == WXK_RETURN || e.GetKeyCode() == WXK_NUMPAD_ENTER;
        // Enter starts a search only when focus is in the history box or one of its children; any
        // other key, or Enter elsewhere, is passed on.
        for (wxWindow* w = wxWindow::FindFocus(); enter && w; w = w->GetParent())
            if (w == HistoryBox()) {
                StartSearch();
                return;
            }
        e.Skip();
    });
    if (wxListCtrl* list = SongList()) {
        // The second column takes the rest of the width.
        list->Bind(wxEVT_SIZE, [list](wxSizeEvent& e) {
            // For example, a 400-pixel list with a 150-pixel first column gives column 1 a width
            // of 250. A rest of 40 or less leaves the width alone.
            const int rest = list->GetClientSize().x - list->GetColumnWidth(0);
            if (rest > 40)
                list->SetColumnWidth(1, rest);
            e.Skip();
        });
    }
}

// The progress window is a child: it goes with the dialog.
CSongSearchDialog::~CSongSearchDialog() { timer_.Stop(); }

wxComboBox* CSongSearchDialog::HistoryBox() const { return Get<wxComboBox>(kHistoryBox); }
wxListCtrl* CSongSearchDialog::SongList() const { return Get<wxListCtrl>(kSongList); }

bool CSongSearchDialog::IsSearching() const { return search_ != nullptr; }

void CSongSearchDialog::ShowHistory() {
    wxComboBox* box = HistoryBox();
    if (!box)
        return;
    box->Clear();
    for (const std::string& h : history_)
        box->Append(wxString::FromUTF8(h));
}

void CSongSearchDialog::StartSearch() {
    wxComboBox* box = HistoryBox();
    wxListCtrl* list = SongList();
    if (IsSearching() || !box || !list)
        return;
    const int chosen = box->GetSelection();
    // A chosen list entry wins over the typed text.
    const wxString text = chosen != wxNOT_FOUND ? box->GetString(static_cast<unsigned>(chosen)) : box->GetValue();
    if (text.empty())
        return;
    list->DeleteAllItems();
    shown_ = 0;
    // The text is pushed onto the history, which gives back the needle; the box is then refilled
    // with its first entry selected.
    const std::string needle = qk::html::PushSearchHistory(history_, text.utf8_string());
    ShowHistory();
    box->SetSelection(0);
    // A file that cannot be read gives an empty index to search.
    qk::FileBytes file = qk::ReadRegularFile(indexFile_, qk::html::kMaxSongIndexBytes);
    search_ = std::make_unique<qk::html::SongSearch>(
        file ? std::string(file.bytes.begin(), file.bytes.end()) : std::string(), needle);
    // The progress window, with Cancel.
    auto* progress = new qk::QkDialog(this, kProgressDialog);
    // The gauge is made only if the progress dialog has its bar panel; otherwise gauge_ stays null
    // and SearchStep skips it.
    if (auto* panel = progress->Get<wxPanel>(kProgressBar)) {
        gauge_ = new wxGauge(panel, wxID_ANY, 1000);
        auto* sizer = new wxBoxSizer(wxVERTICAL);
        sizer->Add(gauge_, 1, wxEXPAND);
        panel->SetSizer(sizer);
        progress->Layout();
    }
    progress->Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { StopSearch(); }, wxID_CANCEL);
    progress->Bind(wxEVT_CLOSE_WINDOW, [this](wxCloseEvent&) { StopSearch(); });
    progress_ = progress;
    progress->Show();
    // A 1 ms interval makes the steps run back to back as the event loop allows.
    timer_.Start(1);
}

void CSongSearchDialog::SearchStep() {
    if (!search_) {
        timer_.Stop();
        return;
    }
    search_->Step(kEntriesPerStep);
    if (wxListCtrl* list = SongList()) {
        const auto& results = search_->Results();
        // shown_ counts the rows already listed, so each result is inserted once, with its
        // location in column 1.
        for (; shown_ < results.size(); ++shown_) {
            const long row = list->InsertItem(list->GetItemCount(), wxString::FromUTF8(results[shown_].name));
            list->SetItem(row, 1, wxString::FromUTF8(results[shown_].location));
        }
    }
    if (gauge_ && progress_)
        gauge_->SetValue(search_->Permille());
    if (search_->Done())
        FinishSearch();
}

void CSongSearchDialog::StopSearch() {
    timer_.Stop();
    search_.reset();
    gauge_ = nullptr;
    // progress_ is a weak reference, so a window that is already gone gives null here.
    if (wxDialog* p = progress_.get())
        p->Destroy();
    progress_ = nullptr;
}

void CSongSearchDialog::FinishSearch() {
    // The count is read before StopSearch, and no results means the not-found message instead of a
    // selection.
    const bool none = shown_ == 0;
    StopSearch();
    if (none) {
        ReportNotFound();
        return;
    }
    // The first song is chosen: Enter (or OK) opens it.
    if (wxListCtrl* list = SongList()) {
        list->SetItemState(0, wxLIST_STATE_SELECTED | wxLIST_STATE_FOCUSED,
                           wxLIST_STATE_SELECTED | wxLIST_STATE_FOCUSED);
        list->SetFocus();
    }
}

void CSongSearchDialog::ReportNotFound() {
    wxMessageBox(qk::UiTexts()(kStrNotFound), GetTitle(), wxOK | wxICON_INFORMATION, this);
}

bool CSongSearchDialog::Accept() {
    wxListCtrl* list = SongList();
    if (!list)
        return false;
    // Gives false when no row is selected; the search keeps running and the history is not
    // written.
    const long row = list->GetNextItem(-1, wxLIST_NEXT_ALL, wxLIST_STATE_SELECTED);
    if (row < 0)
        return false;
    result_ = list->GetItemText(row, 1).utf8_string();
    StopSearch();
    qk::html::WriteNumberedList(AppStore(), qk::html::kSearchHistorySection, qk::html::kSearchHistoryPrefix, 0,
                                history_);
    return true;
}
