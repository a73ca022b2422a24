/*
 * Builds wx dialogs and panels from a resource module's dialog layout. Builder walks the layout
 * tree of boxes, grids, groups, button rows and controls recursively. It creates each wx control
 * on the right parent, picks sizer flags from the enclosing box's kind and the item's options, and
 * records controls with a positive layout id in the caller's map. Standard button ids 1..9 become
 * wx stock ids on the way in and turn back into layout ids when a modal result comes out. QkDialog
 * and QkPanel share BuildLayout; the dialog also sets its title and centres itself, while the
 * panel keeps its title as text.
 */
#include "platform/ui/qkdialog.h"

#include <algorithm>

#include <wx/button.h>
#include <wx/checkbox.h>
#include <wx/choice.h>
#include <wx/combobox.h>
#include <wx/listbox.h>
#include <wx/listctrl.h>
#include <wx/panel.h>
#include <wx/radiobut.h>
#include <wx/sizer.h>
#include <wx/slider.h>
#include <wx/spinctrl.h>
#include <wx/statbmp.h>
#include <wx/statbox.h>
#include <wx/statline.h>
#include <wx/stockitem.h>
#include <wx/stattext.h>
#include <wx/textctrl.h>

#include "platform/ui/resources.h"
#include "platform/ui/uitext.h"
#include "platform/ui/wxresources.h"

namespace qk {

namespace {

// Ties a layout's standard button id to a wx stock id. option is the flag a Buttons item names to
// ask for the button; a null option means no layout can request it, though ControlWxId still
// converts the id.
struct StandardButton {
    int controlId;
    int wxId;
    const char* option;
};

// The entries' order is the order ButtonRow adds requested buttons; the row sizer arranges them
// when Realize is called.
const StandardButton kStandardButtons[] = {
    {IDOK, wxID_OK, "ok"},         {IDCANCEL, wxID_CANCEL, "cancel"}, {IDABORT, wxID_ABORT, nullptr},
    {IDRETRY, wxID_RETRY, nullptr}, {IDIGNORE, wxID_IGNORE, nullptr}, {IDYES, wxID_YES, "yes"},
    {IDNO, wxID_NO, "no"},         {IDCLOSE, wxID_CLOSE, "close"},    {IDHELP, wxID_HELP, "help"},
};

// The label of a standard button: string <id> of "Common" in the language, else
// wx's own label.
wxString StandardLabel(const StandardButton& b, UiLanguage language) {
    if (const std::string* s = GetResourceModule(kCommonResources).String(b.controlId, language))
        return Wx(*s);
    return wxGetStockLabel(b.wxId);
}

// Holds references to the window, the module and the caller's controls map, so it is only valid
// during one BuildLayout call. It fills that map but owns nothing; the created windows belong to
// their wx parents.
class Builder {
public:
    Builder(wxWindow& dialog, const ResourceModule& module, UiLanguage language, std::map<int, wxWindow*>& controls)
        : dialog_(dialog), module_(module), language_(language), controls_(controls) {}

    // Adds each child of box to sizer, and every child gets a 4 DIP border. In a grid, cells are
    // centred vertically and only grow items and nested boxes expand. In a horizontal box, a grow
    // item takes proportion 1 and other leaf controls are centred vertically. In a vertical box,
    // grow items take proportion 1, while nested boxes and lines stretch across the width.
    void AddChildren(wxWindow* parent, wxSizer* sizer, const DialogItem& box) {
        const bool horizontal =
            box.kind == DialogItemKind::HBox;
        const bool grid = box.kind == DialogItemKind::Grid;
        for (const DialogItem& item : box.children) {
            wxSizerFlags flags;
            flags.Border(wxALL, dialog_.FromDIP(4));
            const bool grow = item.Has("grow");
            const bool isBox = item.kind == DialogItemKind::HBox || item.kind == DialogItemKind::VBox ||
                               item.kind == DialogItemKind::Grid || item.kind == DialogItemKind::Group;
            if (grid) {
                flags.Align(wxALIGN_CENTER_VERTICAL);
                if (grow || isBox)
                    flags.Expand();
            } else if (horizontal) {
                if (grow)
                    flags.Proportion(1).Expand();
                else if (!isBox)
                    flags.Align(wxALIGN_CENTER_VERTICAL);
            } else {
                if (grow)
                    flags.Proportion(1).Expand();
                else if (isBox || item.kind == DialogItemKind::Line)
                    flags.Expand();
            }
            // A button row always expands across its box, whatever flags were chosen above.
            if (item.kind == DialogItemKind::Buttons) {
                wxStdDialogButtonSizer* row = ButtonRow(parent, item);
                flags.Expand();
                sizer->Add(row, flags);
                continue;
            }
            if (item.kind == DialogItemKind::Space) {
                // An empty spacer of w by h DIPs, 8 by 8 when absent; w=20 at 200% scale reserves
                // 40 pixels.
                const wxSize size = dialog_.FromDIP(wxSize(item.IntOption("w", 8), item.IntOption("h", 8)));
                sizer->Add(size.x, size.y, flags);
                continue;
            }
            if (isBox) {
                sizer->Add(Box(parent, item), flags);
                continue;
            }
            wxWindow* w = Control(parent, item);
            // Kinds that Control does not build give null and are skipped, so their ids are never
            // recorded.
            if (!w)
                continue;
            const int width = item.IntOption("w", -1), height = item.IntOption("h", -1);
            // Only the dimension that is given overrides the best size: w=120 with no h gives a
            // minimum of 120 DIPs by the control's natural height.
            if (width > 0 || height > 0) {
                wxSize best = w->GetBestSize();
                w->SetMinSize(wxSize(width > 0 ? dialog_.FromDIP(width) : best.x,
                                     height > 0 ? dialog_.FromDIP(height) : best.y));
            }
            if (item.Has("disabled"))
                w->Disable();
            if (item.Has("hidden"))
                w->Hide();
            // Ids of 0 or below, -1 included, are not recorded, so Control() returns null for
            // them. A later item with the same id replaces the earlier one in the map.
            if (item.id > 0)
                controls_[item.id] = w;
            sizer->Add(w, flags);
        }
    }

private:
    wxString Text(const LocalText& text) const { return Wx(module_.Text(text, language_)); }

    // Creates the nested sizer for a box item and recurses into its children. A Group's children
    // are parented to its static box; other boxes keep the current parent.
    wxSizer* Box(wxWindow* parent, const DialogItem& item) {
        wxSizer* sizer = nullptr;
        wxWindow* childParent = parent;
        switch (item.kind) {
        case DialogItemKind::HBox:
            sizer = new wxBoxSizer(wxHORIZONTAL);
            break;
        case DialogItemKind::Grid: {
            auto* g = new wxFlexGridSizer(item.IntOption("cols", 1), dialog_.FromDIP(2), dialog_.FromDIP(4));
            const int growCol = item.IntOption("growcol", -1);
            // A growcol outside 0..cols-1 is ignored: with cols=2 and growcol=2, no column grows.
            if (growCol >= 0 && growCol < item.IntOption("cols", 1))
                g->AddGrowableCol(growCol, 1);
            sizer = g;
            break;
        }
        case DialogItemKind::Group: {
            auto* s = new wxStaticBoxSizer(wxVERTICAL, parent, Text(item.text));
            if (item.id > 0) {
                // A Group with an id is recorded as its static box, and its window id goes through
                // ControlWxId like any control.
                s->GetStaticBox()->SetId(ControlWxId(item.id));
                controls_[item.id] = s->GetStaticBox();
            }
            childParent = s->GetStaticBox();
            sizer = s;
            break;
        }
        default:
            sizer = new wxBoxSizer(wxVERTICAL);
            break;
        }
        AddChildren(childParent, sizer, item);
        return sizer;
    }

    // Creates only the buttons whose option the item names, in table order, and makes OK and Yes
    // default buttons. Each button carries its wx stock id, so wx's standard dialog handling
    // applies, and it is recorded under its layout id (IDOK, IDCANCEL, ...).
    wxStdDialogButtonSizer* ButtonRow(wxWindow* parent, const DialogItem& item) {
        auto* row = new wxStdDialogButtonSizer();
        for (const StandardButton& b : kStandardButtons) {
            if (!b.option || !item.Has(b.option))
                continue;
            auto* button = new wxButton(parent, b.wxId, StandardLabel(b, language_));
            if (b.controlId == IDOK || b.controlId == IDYES)
                button->SetDefault();
            controls_[b.controlId] = button;
            row->AddButton(button);
        }
        row->Realize();
        return row;
    }

    // The child items' texts in order, used as the entries of a combo box, choice or list box.
    wxArrayString Items(const DialogItem& item) const {
        wxArrayString items;
        for (const auto& c : item.children)
            items.Add(Text(c.text));
        return items;
    }

    wxWindow* Control(wxWindow* parent, const DialogItem& item) {
        // Converts the layout id: 1..9 become stock ids, -1 becomes wxID_ANY, and any other id is
        // kept.
        const int id = ControlWxId(item.id);
        switch (item.kind) {
        case DialogItemKind::Label: {
            // When both options are given, "right" wins over "center".
            long style = item.Has("right") ? wxALIGN_RIGHT : item.Has("center") ? wxALIGN_CENTRE_HORIZONTAL : 0;
            return new wxStaticText(parent, id, Text(item.text), wxDefaultPosition, wxDefaultSize, style);
        }
        case DialogItemKind::Edit: {
            long style = 0;
            if (item.Has("multiline"))
                style |= wxTE_MULTILINE;
            if (item.Has("readonly"))
                style |= wxTE_READONLY;
            if (item.Has("password"))
                style |= wxTE_PASSWORD;
            return new wxTextCtrl(parent, id, Text(item.text), wxDefaultPosition, wxDefaultSize, style);
        }
        case DialogItemKind::Combo: {
            const wxArrayString items = Items(item);
            return new wxComboBox(parent, id, wxEmptyString, wxDefaultPosition, wxDefaultSize, items,
                                  item.Has("sorted") ? wxCB_SORT : 0);
        }
        case DialogItemKind::Choice: {
            auto* c = new wxChoice(parent, id, wxDefaultPosition, wxDefaultSize, Items(item));
            // A choice starts on its first entry, while a combo box starts with empty text.
            if (c->GetCount() > 0)
                c->SetSelection(0);
            return c;
        }
        case DialogItemKind::List: {
            long style = item.Has("multi") ? wxLB_EXTENDED : wxLB_SINGLE;
            if (item.Has("sorted"))
                style |= wxLB_SORT;
            return new wxListBox(parent, id, wxDefaultPosition, wxDefaultSize, Items(item), style);
        }
        case DialogItemKind::Report: {
            long style = wxLC_REPORT;
            if (item.Has("single"))
                style |= wxLC_SINGLE_SEL;
            if (item.Has("noheader"))
                style |= wxLC_NO_HEADER;
            auto* list = new wxListCtrl(parent, id, wxDefaultPosition, wxDefaultSize, style);
            for (const auto& c : item.children) {
                // A report's children define its columns, not rows; each column is 80 DIPs wide
                // unless it gives w.
                const int format = c.Has("right") ? wxLIST_FORMAT_RIGHT
                                   : c.Has("center") ? wxLIST_FORMAT_CENTRE
                                                     : wxLIST_FORMAT_LEFT;
                list->AppendColumn(Text(c.text), static_cast<wxListColumnFormat>(format),
                                   dialog_.FromDIP(c.IntOption("w", 80)));
            }
            return list;
        }
        case DialogItemKind::Check: {
            auto* c = new wxCheckBox(parent, id, Text(item.text));
            c->SetValue(item.Has("checked"));
            return c;
        }
        case DialogItemKind::Radio: {
            auto* r = new wxRadioButton(parent, id, Text(item.text), wxDefaultPosition, wxDefaultSize,
                                        item.Has("first") ? wxRB_GROUP : 0);
            if (item.Has("checked"))
                r->SetValue(true);
            return r;
        }
        case DialogItemKind::Button: {
            auto* b = new wxButton(parent, id, Text(item.text));
            if (item.Has("default"))
                b->SetDefault();
            return b;
        }
        case DialogItemKind::Slider: {
            const int lo = item.IntOption("min", 0), hi = item.IntOption("max", 100);
            // The initial value is clamped to min..max: min=0, max=10, value=15 starts at 10. With
            // no value, the control starts at min.
            return new wxSlider(parent, id, std::clamp(item.IntOption("value", lo), lo, hi), lo, hi,
                                wxDefaultPosition, wxDefaultSize,
                                item.Has("vertical") ? wxSL_VERTICAL : wxSL_HORIZONTAL);
        }
        case DialogItemKind::Spin: {
            const int lo = item.IntOption("min", 0), hi = item.IntOption("max", 100);
            return new wxSpinCtrl(parent, id, wxEmptyString, wxDefaultPosition, wxDefaultSize, wxSP_ARROW_KEYS, lo,
                                  hi, std::clamp(item.IntOption("value", lo), lo, hi));
        }
        case DialogItemKind::Bitmap: {
            // The bitmap id is 0 when the option is absent, and its file is resolved in the
            // dialog's language.
            const wxBitmap bitmap = LoadBitmapFile(module_.BitmapFile(item.IntOption("bitmap", 0), language_));
            return new wxStaticBitmap(parent, id, bitmap);
        }
        case DialogItemKind::Line:
            // A line always gets wxID_ANY whatever its layout id, though a positive id is still
            // recorded in the controls map.
            return new wxStaticLine(parent, wxID_ANY, wxDefaultPosition, wxDefaultSize,
                                    item.Has("vertical") ? wxLI_VERTICAL : wxLI_HORIZONTAL);
        case DialogItemKind::Custom:
            // An empty panel that the dialog's own code fills after construction.
            return new wxPanel(parent, id);
        default:
            return nullptr;
        }
    }

    wxWindow& dialog_;  // the dialog or panel being built (for its pixel scale)
    const ResourceModule& module_;
    UiLanguage language_;
    std::map<int, wxWindow*>& controls_;
};

}  // namespace

// Standard ids map through kStandardButtons; for example, 1 gives wxID_OK and 1001 stays 1001.
int ControlWxId(int controlId) {
    if (controlId == -1)
        return wxID_ANY;
    for (const auto& b : kStandardButtons)
        if (b.controlId == controlId)
            return b.wxId;
    return controlId;
}

// The inverse of ControlWxId for stock ids; any other wx id passes through unchanged, so a modal
// result of 1001 gives 1001.
int ControlIdFromWx(int wxId) {
    for (const auto& b : kStandardButtons)
        if (b.wxId == wxId)
            return b.controlId;
    return wxId;
}

namespace {
// Looks the layout up through the current resources and turns a missing one into ResourceError.
FoundDialog FindOrThrow(int dialogId) {
    FoundDialog found = FindDialog(dialogId);
    if (!found.layout)
        throw ResourceError("no dialog layout " + std::to_string(dialogId) + " in the current resources");
    return found;
}
}  // namespace

QkDialog::QkDialog(wxWindow* parent, int dialogId) : dialogId_(dialogId) {
    // The layout is looked up before Create, so a missing one throws before any window exists.
    const FoundDialog found = FindOrThrow(dialogId);
    Create(parent, wxID_ANY, wxEmptyString);
    Build(*found.module, *found.layout, ActiveLanguage());
}

QkDialog::QkDialog(wxWindow* parent, const ResourceModule& module, int dialogId, UiLanguage language)
    : dialogId_(dialogId) {
    const DialogLayout* layout = module.FindDialog(dialogId);
    if (!layout)
        throw ResourceError("no dialog layout " + std::to_string(dialogId) + " in " + module.Name());
    Create(parent, wxID_ANY, wxEmptyString);
    Build(module, *layout, language);
}

namespace {
// The layout's controls on `window`, laid out by a sizer that `window` gets.
void BuildLayout(wxWindow& window, const ResourceModule& module, const DialogLayout& layout, UiLanguage language,
                 std::map<int, wxWindow*>& controls) {
    // The body is laid out as a vertical box inside an outer sizer that adds a 6 DIP margin. The
    // body's w and h set a minimum size, and SetSizerAndFit then sizes the window to its content.
    auto* top = new wxBoxSizer(wxVERTICAL);
    Builder builder(window, module, language, controls);
    builder.AddChildren(&window, top, layout.body);
    auto* outer = new wxBoxSizer(wxVERTICAL);
    outer->Add(top, wxSizerFlags(1).Expand().Border(wxALL, window.FromDIP(6)));
    const int w = layout.body.IntOption("w", -1), h = layout.body.IntOption("h", -1);
    if (w > 0 || h > 0)
        outer->SetMinSize(window.FromDIP(wxSize(w, h)));
    window.SetSizerAndFit(outer);
}
}  // namespace

void QkDialog::Build(const ResourceModule& module, const DialogLayout& layout, UiLanguage language) {
    SetTitle(Wx(module.Text(layout.title, language)));
    BuildLayout(*this, module, layout, language, controls_);
    // Centring comes after BuildLayout has fitted the dialog, so it uses the final size.
    CentreOnParent();
}

QkPanel::QkPanel(wxWindow* parent, int dialogId) : dialogId_(dialogId) {
    const FoundDialog found = FindOrThrow(dialogId);
    Create(parent, wxID_ANY);
    // The title is only kept as UTF-8 text for the page caption; the panel itself shows no title.
    title_ = found.module->Text(found.layout->title, ActiveLanguage());
    BuildLayout(*this, *found.module, *found.layout, ActiveLanguage(), controls_);
}

wxWindow* QkPanel::Control(int controlId) const {
    auto it = controls_.find(controlId);
    return it == controls_.end() ? nullptr : it->second;
}

wxWindow* QkDialog::Control(int controlId) const {
    auto it = controls_.find(controlId);
    return it == controls_.end() ? nullptr : it->second;
}

// ShowModal's wx id is mapped back to a layout id: wxID_OK gives IDOK (1), wxID_CANCEL gives
// IDCANCEL (2).
int QkDialog::DoModal() { return ControlIdFromWx(ShowModal()); }

}  // namespace qk
