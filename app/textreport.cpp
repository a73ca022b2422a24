/*
 * Writes a text description of what the program's windows, modal dialogs and open menus show to
 * the file named by QK_TEXT_REPORT. A TextReport sees every wx event as a filter, so it can track
 * which menus are open, the last menu command and whether the main loop went idle after it; as a
 * modal hook it also records each dialog as it enters and leaves. A GLib timeout calls Notify
 * every 100 ms. Notify walks the windows, dialogs and menus through a Snapshot, puts a header of
 * counts and command state in front, and replaces the file only when the text changed. It also
 * appends each never-before-seen line, prefixed by its context, to a ".seen" file. MenuPlaces
 * resolves GTK functions at run time to give menu items their screen rectangles.
 */
#include "app/textreport.h"

#include <dlfcn.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <optional>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include <wx/app.h>
#include <wx/aui/auibar.h>
#include <wx/bookctrl.h>
#include <wx/checkbox.h>
#include <wx/colordlg.h>
#include <wx/control.h>
#include <wx/ctrlsub.h>
#include <wx/dirdlg.h>
#include <wx/docview.h>
#include <wx/eventfilter.h>
#include <wx/evtloop.h>
#include <wx/filedlg.h>
#include <wx/frame.h>
#include <wx/listctrl.h>
#include <wx/menu.h>
#include <wx/modalhook.h>
#include <wx/msgdlg.h>
#include <wx/radiobox.h>
#include <wx/statusbr.h>
#include <wx/textctrl.h>
#include <wx/toolbar.h>
#include <wx/tooltip.h>

#include "platform/ui/commandids.h"

namespace qk::app {

namespace {

// Where a menu item is on the screen: GTK's widgets of the menus, read
// through the few functions of the toolkit that wx has loaded already.
class MenuPlaces {
public:
    // Each function is looked up by dlsym in the code already loaded into the process. A missing
    // one stays null: Of then returns an empty rectangle, and Shown returns its text unchanged.
    MenuPlaces() {
        stockLookup_ = reinterpret_cast<StockLookup>(::dlsym(RTLD_DEFAULT, "gtk_stock_lookup"));
        getWindow_ = reinterpret_cast<GetWindow>(::dlsym(RTLD_DEFAULT, "gtk_widget_get_window"));
        getAllocation_ = reinterpret_cast<GetAllocation>(::dlsym(RTLD_DEFAULT, "gtk_widget_get_allocation"));
        getOrigin_ = reinterpret_cast<GetOrigin>(::dlsym(RTLD_DEFAULT, "gdk_window_get_origin"));
        isMapped_ = reinterpret_cast<IsMapped>(::dlsym(RTLD_DEFAULT, "gtk_widget_get_mapped"));
    }
    // The item's rectangle on the screen; empty when it is not shown.
    wxRect Of(void* widget) const {
        // Any missing function, or a widget that is not mapped, yields a default wxRect of 0, 0, 0
        // x 0.
        if (!widget || !getWindow_ || !getAllocation_ || !getOrigin_ || !isMapped_ || !isMapped_(widget))
            return {};
        void* window = getWindow_(widget);
        int x = 0, y = 0;
        // A zero return from gdk_window_get_origin means the window's screen position is not
        // known.
        if (!window || !getOrigin_(window, &x, &y))
            return {};
        Allocation a{};
        getAllocation_(widget, &a);
        // A widget not laid out yet has GTK's allocation of -1, -1, 1 x 1.
        if (a.width <= 1 || a.height <= 1)
            return {};
        // The allocation is relative to the widget's GdkWindow, so the origin is added. For
        // example, origin 100, 50 and allocation 10, 20, 80 x 24 give 110, 70, 80 x 24.
        return wxRect(x + a.x, y + a.y, a.width, a.height);
    }

    // What a button of GTK's stock ("gtk-ok") shows: GTK's own label in the
    // language of its messages; other texts as they are.
    wxString Shown(const wxString& text) const {
        // Only texts starting with "gtk-" are looked up as stock ids.
        if (!text.StartsWith("gtk-") || !stockLookup_)
            return text;
        StockItem item{};
        if (!stockLookup_(text.utf8_str().data(), &item) || !item.label)
            return text;
        wxString label = wxString::FromUTF8(item.label);
        // GTK marks a mnemonic with an underscore and wx with an ampersand, so wxStripMenuCodes in
        // Snapshot::Add can then remove it.
        label.Replace("_", "&");
        return label;
    }

private:
    // The layout must match the struct that gtk_stock_lookup fills, since the function writes into
    // it directly.
    struct StockItem {
        char* id;
        char* label;
        unsigned modifier, keyval;
        char* domain;
    };
    using StockLookup = int (*)(const char*, StockItem*);
    StockLookup stockLookup_ = nullptr;
    // Filled by gtk_widget_get_allocation, so it must be laid out as four ints in this order.
    struct Allocation {
        int x, y, width, height;
    };
    using GetWindow = void* (*)(void*);
    using GetAllocation = void (*)(void*, Allocation*);
    using GetOrigin = int (*)(void*, int*, int*);
    using IsMapped = int (*)(void*);
    GetWindow getWindow_ = nullptr;
    GetAllocation getAllocation_ = nullptr;
    GetOrigin getOrigin_ = nullptr;
    IsMapped isMapped_ = nullptr;
};

// On ports other than GTK this is null, which makes MenuPlaces::Of return an empty rectangle.
void* GtkOf(const wxMenuItem* item) {
#ifdef __WXGTK__
    return item->GetMenuItem();
#else
    (void)item;
    return nullptr;
#endif
}

// The widget kept in the menu's m_owner is used to place the menu's title in the bar.
void* GtkOwnerOf(const wxMenu* menu) {
#ifdef __WXGTK__
    return menu->m_owner;
#else
    (void)menu;
    return nullptr;
#endif
}

// Tabs separate fields and newlines separate lines in the report, so both are written as backslash
// escapes and carriage returns are dropped. For example, "a\tb\r\n" becomes a, backslash, t, b,
// backslash, n.
std::string Escape(const wxString& text) {
    std::string out;
    for (char c : text.utf8_string()) {
        if (c == '\n')
            out += "\\n";
        else if (c == '\t')
            out += "\\t";
        else if (c != '\r')
            out += c;
    }
    return out;
}

// Collects one pass of Notify as lines of kind, x, y, width, height, enabled flag (1 or 0) and
// escaped text, plus an optional command, separated by tabs. lines_ feeds Text(); seen_ holds the
// same lines prefixed by the current context.
class Snapshot {
public:
    explicit Snapshot(const MenuPlaces& places) : places_(places) {}

    // One text as it shows: without the marks of its mnemonic and its keys.
    void Add(const char* kind, const wxRect& r, bool enabled, const wxString& raw, int command = 0) {
        // Stock ids are mapped to their labels first, so the mnemonic that the label carries is
        // stripped as well.
        wxString text = wxStripMenuCodes(places_.Shown(raw), wxStrip_Mnemonics);
        // wx marks an empty status text that a menu's help replaced with a NUL: it shows nothing.
        text.Replace(wxString(wxUniChar(0)), wxString());
        // An empty text gives no line at all, so an empty value, tip or message leaves no trace in
        // the report.
        if (text.empty())
            return;
        std::ostringstream line;
        line << kind << '\t' << r.x << '\t' << r.y << '\t' << r.width << '\t' << r.height << '\t' << (enabled ? 1 : 0)
             << '\t' << Escape(text);
        // A command of 0 adds no field. Menu passes -1 for ids that are not in the table, so those
        // lines still end in -1.
        if (command)
            line << '\t' << command;
        lines_.push_back(line.str());
        seen_.push_back(context_ + '\t' + line.str());
    }
    void SetContext(const wxString& title) { context_ = Escape(title); }

    // `shown`: the window is shown, or about to be (a modal dialog on its way).
    void Window(wxWindow* w, bool shown = false) {
        // A hidden window is skipped together with all its children.
        if (!w || !(shown || w->IsShown()))
            return;
        const wxRect r = w->GetScreenRect();
        const bool enabled = w->IsEnabled();
        if (const wxToolTip* tip = w->GetToolTip())
            Add("tip", r, enabled, tip->GetTip());
        // wxTextCtrl is tested before wxControl so that a text field reports its value, not its
        // label.
        if (auto* top = dynamic_cast<wxTopLevelWindow*>(w)) {
            // A window without a caption shows no title: its name only.
            Add(top->HasFlag(wxCAPTION) ? "title" : "name", r, enabled, top->GetTitle());
        } else if (auto* text = dynamic_cast<wxTextCtrl*>(w)) {
            Add("value", r, enabled, text->GetValue());
        } else if (auto* control = dynamic_cast<wxControl*>(w)) {
            Add("label", r, enabled, control->GetLabelText());
        }
        // Choices and list boxes give one "item" line per string, each with the control's
        // rectangle.
        if (auto* items = dynamic_cast<wxItemContainerImmutable*>(w))
            for (unsigned i = 0; i < items->GetCount(); ++i)
                Add("item", r, enabled, items->GetString(i));
        if (auto* radio = dynamic_cast<wxRadioBox*>(w))
            for (unsigned i = 0; i < radio->GetCount(); ++i)
                Add("item", r, enabled, radio->GetString(i));
        // Each page title is listed, then the selected page's title again as "selected".
        if (auto* book = dynamic_cast<wxBookCtrlBase*>(w)) {
            for (size_t i = 0; i < book->GetPageCount(); ++i)
                Add("page", r, enabled, book->GetPageText(i));
            if (const int shown = book->GetSelection(); shown != wxNOT_FOUND)
                Add("selected", r, enabled, book->GetPageText(static_cast<size_t>(shown)));
        }
        if (auto* bar = dynamic_cast<wxAuiToolBar*>(w))
            AuiTools(bar);
        if (auto* bar = dynamic_cast<wxToolBar*>(w))
            Tools(bar);
        if (auto* status = dynamic_cast<wxStatusBar*>(w))
            for (int i = 0; i < status->GetFieldsCount(); ++i)
                Add("status", r, enabled, status->GetStatusText(i));
        if (auto* list = dynamic_cast<wxListCtrl*>(w))
            List(list);
        // The menu bar's menus are listed whether they are open or not; MenuPlaces gives closed
        // ones empty rectangles.
        if (auto* frame = dynamic_cast<wxFrame*>(w); frame && frame->GetMenuBar())
            MenuBar(frame->GetMenuBar());
        // Top-level children are skipped here; Notify reaches them through wxTopLevelWindows.
        for (wxWindow* child : w->GetChildren())
            if (!child->IsTopLevel())
                Window(child);
    }

    // Message, file and directory dialogs are described from the texts they were given, not from
    // their child windows. Every line uses the whole dialog's rectangle and is marked enabled.
    void Dialog(wxDialog* d) {
        if (!d)
            return;
        const wxRect r = d->GetScreenRect();
        if (auto* box = dynamic_cast<wxMessageDialogBase*>(d)) {
            SetContext(box->GetTitle());
            Add("title", r, true, box->GetTitle());
            Add("message", r, true, box->GetMessage());
            Add("message", r, true, box->GetExtendedMessage());
            const long style = box->GetMessageDialogStyle();
            // Yes and No replace OK. For example, wxYES_NO | wxCANCEL lists Yes, No, Cancel.
            if (style & wxYES_NO) {
                Add("button", r, true, box->GetYesLabel());
                Add("button", r, true, box->GetNoLabel());
            } else {
                Add("button", r, true, box->GetOKLabel());
            }
            if (style & wxCANCEL)
                Add("button", r, true, box->GetCancelLabel());
            if (style & wxHELP)
                Add("button", r, true, box->GetHelpLabel());
            return;
        }
        // All of the dialog's lines are prefixed by its title in the ".seen" file.
        SetContext(d->GetTitle());
        if (auto* file = dynamic_cast<wxFileDialog*>(d)) {
            Add("title", r, true, d->GetTitle());
            Add("message", r, true, file->GetMessage());
            // The whole wildcard string becomes a single item line, with its "|" separators as
            // they are.
            Add("item", r, true, file->GetWildcard());
            return;
        }
        if (auto* dir = dynamic_cast<wxDirDialog*>(d)) {
            Add("title", r, true, d->GetTitle());
            Add("message", r, true, dir->GetMessage());
            return;
        }
        // Its texts from the moment it is modal, before the toolkit shows it.
        Window(d, true);
    }

    // Lists each item, then recurses into its submenu, so a submenu's items directly follow their
    // parent item.
    void Menu(wxMenu* menu, const wxString& path) {
        for (wxMenuItem* item : menu->GetMenuItems()) {
            if (item->IsSeparator())
                continue;
            // Maps the wx id to the program's command; ids that are not in the table give -1.
            const std::optional<qk::CommandIdTable::ScopedId> command = qk::CommandIds().FromWxScoped(item->GetId());
            Add("menuitem", places_.Of(GtkOf(item)), item->IsEnabled(), item->GetItemLabelText(),
                command ? command->id : -1);
            if (wxMenu* sub = item->GetSubMenu())
                Menu(sub, path + "/" + item->GetItemLabelText());
        }
    }

    // Each line ends in a newline, so an empty snapshot gives an empty string.
    std::string Text() const {
        std::string out;
        for (const std::string& l : lines_)
            out += l + '\n';
        return out;
    }
    const std::vector<std::string>& Seen() const { return seen_; }

private:
    // Each top-level menu gives a "menu" line for its title, followed by all its items.
    void MenuBar(wxMenuBar* bar) {
        for (size_t m = 0; m < bar->GetMenuCount(); ++m) {
            wxMenu* menu = bar->GetMenu(m);
            Add("menu", places_.Of(GtkOwnerOf(menu)), bar->IsEnabledTop(m), bar->GetMenuLabelText(m));
            Menu(menu, bar->GetMenuLabelText(m));
        }
    }
    // Separators and tools that hold a window are skipped. Each tool's rectangle is converted from
    // the bar's client coordinates to the screen.
    void AuiTools(wxAuiToolBar* bar) {
        for (int i = 0; i < static_cast<int>(bar->GetToolCount()); ++i) {
            wxAuiToolBarItem* item = bar->FindToolByIndex(i);
            if (!item || item->GetKind() == wxITEM_SEPARATOR || item->GetWindow())
                continue;
            wxRect r = bar->GetToolRect(item->GetId());
            r.SetPosition(bar->ClientToScreen(r.GetPosition()));
            const bool enabled = bar->GetToolEnabled(item->GetId());
            // The short help is preferred; the label is added as a second line only when it
            // differs from the short help.
            Add("tool", r, enabled, item->GetShortHelp().empty() ? item->GetLabel() : item->GetShortHelp());
            if (!item->GetShortHelp().empty() && item->GetShortHelp() != item->GetLabel())
                Add("tool", r, enabled, item->GetLabel());
        }
    }
    // Every tool of a plain wxToolBar is given the whole bar's screen rectangle.
    void Tools(wxToolBar* bar) {
        for (size_t i = 0; i < bar->GetToolsCount(); ++i) {
            const wxToolBarToolBase* tool = bar->GetToolByPos(static_cast<int>(i));
            if (!tool || tool->IsSeparator() || tool->IsControl())
                continue;
            const wxRect r = bar->GetScreenRect();
            // An empty short help gives no line here, because Add drops empty texts.
            Add("tool", r, tool->IsEnabled(), tool->GetShortHelp());
            if (tool->GetLabel() != tool->GetShortHelp())
                Add("tool", r, tool->IsEnabled(), tool->GetLabel());
        }
    }
    // In report view, each column header is listed, then one "cell" line per row and column. Other
    // views count as a single column.
    void List(wxListCtrl* list) {
        const bool report = list->InReportView();
        const int columns = report ? list->GetColumnCount() : 1;
        if (report)
            for (int c = 0; c < columns; ++c) {
                wxListItem column;
                column.SetMask(wxLIST_MASK_TEXT);
                if (list->GetColumn(c, column))
                    Add("column", list->GetScreenRect(), list->IsEnabled(), column.GetText());
            }
        for (long row = 0; row < list->GetItemCount(); ++row) {
            wxRect r;
            // If GetItemRect fails, r stays 0, 0, 0 x 0 and is not converted to the screen.
            if (list->GetItemRect(row, r))
                r.SetPosition(list->ClientToScreen(r.GetPosition()));
            for (int c = 0; c < columns; ++c)
                Add("cell", r, list->IsEnabled(), list->GetItemText(row, c));
        }
    }

    // A reference, so the MenuPlaces must outlive the Snapshot; Notify passes its own member.
    const MenuPlaces& places_;
    std::vector<std::string> lines_;
    std::vector<std::string> seen_;
    std::string context_;
};

// The report is written from a plain GLib timeout, not a wx timer: a wx
// timer wakes wx's idle processing each time it fires, and the report must
// not change when the program updates its windows.
class TextReport final : public wxEventFilter, public wxModalDialogHook {
public:
    // Until g_timeout_add is found, no timeout runs, Notify is never called and source_ stays 0.
    explicit TextReport(std::filesystem::path file) : file_(std::move(file)) {
        wxEvtHandler::AddFilter(this);
        wxModalDialogHook::Register();
        using AddTimeout = unsigned (*)(unsigned, int (*)(void*), void*);
        if (auto add = reinterpret_cast<AddTimeout>(::dlsym(RTLD_DEFAULT, "g_timeout_add")))
            source_ = add(100, &TextReport::OnTimeout, this);
    }
    // The GLib source holds this pointer, so it is removed before the object goes, keeping
    // OnTimeout from running on a destroyed report.
    ~TextReport() override {
        using RemoveSource = int (*)(unsigned);
        if (auto remove = reinterpret_cast<RemoveSource>(::dlsym(RTLD_DEFAULT, "g_source_remove")); remove && source_)
            remove(source_);
        wxEvtHandler::RemoveFilter(this);
    }

    // menus_ keeps open menus in the order they opened, without duplicates. A wxEVT_MENU counts as
    // a new command when its id differs from the last one or the last one was already done: the
    // same id twice before idle counts once, and twice with idle in between counts twice. Every
    // event goes on to normal processing via Event_Skip.
    int FilterEvent(wxEvent& event) override {
        const wxEventType type = event.GetEventType();
        if (type == wxEVT_MENU_OPEN) {
            if (wxMenu* menu = static_cast<wxMenuEvent&>(event).GetMenu())
                if (std::find(menus_.begin(), menus_.end(), menu) == menus_.end())
                    menus_.push_back(menu);
        } else if (type == wxEVT_MENU_CLOSE) {
            wxMenu* menu = static_cast<wxMenuEvent&>(event).GetMenu();
            menus_.erase(std::remove(menus_.begin(), menus_.end(), menu), menus_.end());
        } else if (type == wxEVT_MENU) {
            if (event.GetId() != commandId_ || done_) {
                commandId_ = event.GetId();
                ++commands_;
            }
            done_ = false;
            // A menu's command closes it.
            menus_.clear();
        } else if (type == wxEVT_IDLE && !done_ && dialogs_.empty() && wxTheApp &&
                   wxEventLoopBase::GetActive() == wxTheApp->GetMainLoop() && !wxTheApp->HasPendingEvents()) {
            done_ = true;
        }
        return Event_Skip;
    }

    // Returning wxID_NONE lets the dialog show as usual. Recording it here lets Notify describe it
    // before the toolkit shows it.
    int Enter(wxDialog* dialog) override {
        dialogs_.push_back(dialog);
        return wxID_NONE;
    }
    void Exit(wxDialog* dialog) override {
        dialogs_.erase(std::remove(dialogs_.begin(), dialogs_.end(), dialog), dialogs_.end());
    }

    // A nonzero return keeps the GLib timeout running.
    static int OnTimeout(void* self) {
        static_cast<TextReport*>(self)->Notify();
        return 1;  // again
    }

    void Notify() {
        Snapshot shot(places_);
        // Dialogs recorded by Enter are skipped here and described by Dialog below.
        for (wxWindow* w : wxTopLevelWindows) {
            if (!w->IsShown() || std::find(dialogs_.begin(), dialogs_.end(), w) != dialogs_.end())
                continue;
            if (auto* top = dynamic_cast<wxTopLevelWindow*>(w))
                shot.SetContext(top->GetTitle());
            shot.Window(w);
        }
        for (wxDialog* d : dialogs_)
            shot.Dialog(d);
        // Lines of open menus are prefixed by "menu" in the ".seen" file.
        for (wxMenu* menu : menus_) {
            shot.SetContext("menu");
            shot.Menu(menu, wxString());
        }
        // The program's own command for the last wx id, or -1 when it has none.
        const std::optional<int> program = qk::CommandFromWx(commandId_);
        std::ostringstream head;
        int modified = 0;
        if (wxDocManager* manager = wxDocManager::GetDocumentManager())
            for (const wxDocument* doc : manager->GetDocumentsVector())
                modified += doc->IsModified() ? 1 : 0;
        // For example, "command 5001 12 done 3" means wx id 5001 maps to program command 12, the
        // main loop went idle after it, and 3 commands have been counted.
        head << "modal " << dialogs_.size() << '\n'
             << "modified " << modified << '\n'
             << "command " << commandId_ << ' ' << program.value_or(-1) << ' ' << (done_ ? "done" : "running") << ' '
             << commands_ << '\n';
        const std::string text = head.str() + shot.Text();
        // When nothing changed, neither the report nor the ".seen" file is written.
        if (text == last_)
            return;
        last_ = text;
        // Writing to ".part" and renaming lets a reader see either the old or the new whole file;
        // rename errors are ignored.
        const std::filesystem::path partial = file_.string() + ".part";
        {
            std::ofstream out(partial, std::ios::trunc);
            out << text;
        }
        std::error_code ec;
        std::filesystem::rename(partial, file_, ec);
        // seenLines_ keeps each context-prefixed line from being appended more than once in this
        // report's lifetime.
        std::ofstream seen(file_.string() + ".seen", std::ios::app);
        for (const std::string& line : shot.Seen())
            if (seenLines_.insert(line).second)
                seen << line << '\n';
    }

private:
    std::filesystem::path file_;
    // 0 when g_timeout_add was not found; the destructor then removes no source.
    unsigned source_ = 0;
    MenuPlaces places_;
    std::vector<wxMenu*> menus_;
    std::vector<wxDialog*> dialogs_;
    // The wx id of the last menu command; 0 before any command.
    int commandId_ = 0;
    long commands_ = 0;
    // Starts as true, so the header says "done" until the first menu command arrives.
    bool done_ = true;
    // The last text written, compared on each Notify to skip unchanged writes.
    std::string last_;
    std::set<std::string> seenLines_;
};

// Holds the only report. It is created by StartTextReport and destroyed by StopTextReport or at
// program exit.
std::unique_ptr<TextReport>& TheReport() {
    static std::unique_ptr<TextReport> report;
    return report;
}

}  // namespace

// Starts only when the variable is set and not empty. A second call while a report runs does
// nothing.
void StartTextReport() {
    const char* path = std::getenv("QK_TEXT_REPORT");
    if (path && *path && !TheReport())
        TheReport() = std::make_unique<TextReport>(path);
}

// Resetting runs the destructor, which removes the timeout and the event filter.
void StopTextReport() { TheReport().reset(); }

}  // namespace qk::app
