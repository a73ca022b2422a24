/*
 * Builds the server's wx windows: an item window that edits a copy of a document's text, font and
 * colour, and a colour dialog for the key object. WindowsUi::EditItem creates an EditWindow on the
 * document, and Run shows it and spins the window's own event loop until OK, Cancel or closing
 * calls Finish, which exits that loop. Only OK writes the edited copy back into the referenced
 * document, and Run then reports whether the stored form changed. Until then the font and colour
 * live in the window's own fields, so the font dialog and Copy as Item work on unsaved edits.
 */
#include "textserver/wx/zindrelwindows.h"

#include <wx/button.h>
#include <wx/clipbrd.h>
#include <wx/colordlg.h>
#include <wx/dataobj.h>
#include <wx/fontdlg.h>
#include <wx/menu.h>
#include <wx/msgdlg.h>
#include <wx/panel.h>
#include <wx/printdlg.h>
#include <wx/sizer.h>
#include <wx/textctrl.h>

#include "platform/ui/qkdialog.h"
#include "platform/ui/resources.h"
#include "printview/objects/textobjects.h"

namespace zindrel {

namespace {

wxString Text(int id) { return wxString::FromUTF8(qk::LoadString(id)); }

// Colours are packed with red in the low byte, then green, then blue; for example 0x0000FF is
// (255, 0, 0), and FromWx packs back the same way, dropping any alpha.
wxColour ToWx(uint32_t c) { return wxColour(c & 0xFF, (c >> 8) & 0xFF, (c >> 16) & 0xFF); }
uint32_t FromWx(const wxColour& c) { return uint32_t(c.Red()) | uint32_t(c.Green()) << 8 | uint32_t(c.Blue()) << 16; }

// A window of the server stays above the program that waits for it.
void KeepAbove(wxTopLevelWindow& window) { window.SetWindowStyleFlag(window.GetWindowStyleFlag() | wxSTAY_ON_TOP); }

}  // namespace

int MenuId(int command) {
    // The commands' ids are above wx's range of menu ids: wx's own ones stand in.
    switch (command) {
    case kCmdSetFont: return wxID_SELECT_FONT;
    case kCmdCopyAsItem: return wxID_COPY;
    case kCmdPrintSetup: return wxID_PRINT_SETUP;
    case kCmdAbout: return wxID_ABOUT;
    }
    // Any other command keeps its own id.
    return command;
}

bool CopyAsItem(const qk::CZindrelDoc& doc) {
    // The item is serialized before the clipboard is opened, and when the lock fails false is
    // returned before a data object is made.
    const std::vector<uint8_t> bytes = qk::WriteQkObject(qk::TextItemObject(doc));
    wxClipboardLocker lock;
    if (!lock) return false;
    auto* data = new wxCustomDataObject(wxDataFormat(qk::kPageObjectClipboardFormat));
    data->SetData(bytes.size(), bytes.data());
    return wxTheClipboard->SetData(data);
}

EditWindow::EditWindow(qk::CZindrelDoc& doc)
    : wxFrame(nullptr, wxID_ANY, kTitle, wxDefaultPosition, wxSize(460, 320), wxDEFAULT_FRAME_STYLE | wxSTAY_ON_TOP),
      doc_(doc), font_(doc.Record().font), colour_(doc.Record().colour) {
    auto* file = new wxMenu;
    file->Append(MenuId(kCmdPrintSetup), Text(kCmdPrintSetup));
    auto* edit = new wxMenu;
    edit->Append(MenuId(kCmdSetFont), Text(kCmdSetFont));
    edit->Append(MenuId(kCmdCopyAsItem), Text(kCmdCopyAsItem));
    auto* help = new wxMenu;
    help->Append(MenuId(kCmdAbout), Text(kCmdAbout));
    auto* bar = new wxMenuBar;
    bar->Append(file, Text(kStrFileMenu));
    bar->Append(edit, Text(kStrEditMenu));
    bar->Append(help, Text(kStrHelpMenu));
    SetMenuBar(bar);

    auto* panel = new wxPanel(this);
    auto* sizer = new wxBoxSizer(wxVERTICAL);
    text_ = new wxTextCtrl(panel, wxID_ANY, wxString::FromUTF8(doc.TextForUi()), wxDefaultPosition, wxDefaultSize,
                           wxTE_MULTILINE);
    sizer->Add(text_, 1, wxEXPAND | wxALL, 8);
    auto* buttons = new wxBoxSizer(wxHORIZONTAL);
    buttons->Add(new wxButton(panel, MenuId(kCmdSetFont), Text(kCmdSetFont)), 0, wxRIGHT, 8);
    buttons->AddStretchSpacer();
    auto* ok = new wxButton(panel, wxID_OK, Text(kStrOk));
    buttons->Add(ok, 0, wxRIGHT, 8);
    buttons->Add(new wxButton(panel, wxID_CANCEL, Text(kStrCancel)));
    sizer->Add(buttons, 0, wxEXPAND | wxALL, 8);
    panel->SetSizer(sizer);
    CreateStatusBar();

    // Set Font sits in the menu and as a button under one id, so both event types are bound to it.
    Bind(wxEVT_MENU, [this](wxCommandEvent&) { ChooseFont(); }, MenuId(kCmdSetFont));
    Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { ChooseFont(); }, MenuId(kCmdSetFont));
    Bind(wxEVT_MENU, [this](wxCommandEvent&) { CopyItem(); }, MenuId(kCmdCopyAsItem));
    Bind(wxEVT_MENU, [this](wxCommandEvent&) { PrintSetup(); }, MenuId(kCmdPrintSetup));
    Bind(wxEVT_MENU, [this](wxCommandEvent&) { About(); }, MenuId(kCmdAbout));
    Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { Finish(true); }, wxID_OK);
    Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { Finish(false); }, wxID_CANCEL);
    // Closing the window counts as Cancel; the frame is not destroyed here but hidden by Run, and
    // EditItem destroys it afterwards.
    Bind(wxEVT_CLOSE_WINDOW, [this](wxCloseEvent&) { Finish(false); });
    ShowFont();
}

bool EditWindow::Run() {
    Show();
    Raise();
    text_->SetFocus();
    // Blocks in the window's own loop until Finish exits it.
    loop_.Run();
    Hide();
    return changed_;
}

qk::CZindrelDoc EditWindow::Edited() const {
    // Built on a copy of doc_ so that fields the window does not edit keep their values; only the
    // text, the font fields set below and the colour are replaced.
    qk::CZindrelDoc edited = doc_;
    edited.SetTextFromUi(text_->GetValue().utf8_string());
    qk::LogFont& f = edited.Record().font;
    f.SetFaceName(font_.FaceName());
    f.height = font_.height;
    f.weight = font_.weight;
    f.italic = font_.italic;
    f.underline = font_.underline;
    f.strikeOut = font_.strikeOut;
    edited.Record().colour = colour_;
    return edited;
}

void EditWindow::Finish(bool keep) {
    if (keep) {
        const qk::CZindrelDoc edited = Edited();
        // The stored forms are compared, so OK without a real edit gives false, while doc_ is
        // still overwritten with the copy.
        changed_ = edited.Store() != doc_.Store();
        doc_ = edited;
    }
    if (loop_.IsRunning()) loop_.Exit();
}

wxFont EditWindow::Font() const {
    // The record's font: its height in points.
    return wxFont(wxFontInfo(font_.height > 0 ? font_.height : 12)
                      .FaceName(wxString::FromUTF8(font_.FaceName()))
                      .Bold(font_.weight >= 700)
                      .Italic(font_.italic != 0)
                      .Underlined(font_.underline != 0)
                      .Strikethrough(font_.strikeOut != 0));
}

void EditWindow::ShowFont() {
    // The text is edited in the item's own font and colour.
    text_->SetFont(Font());
    text_->SetForegroundColour(ToWx(colour_));
    text_->Refresh();
}

void EditWindow::ChooseFont() {
    wxFontData data;
    data.SetInitialFont(Font());
    data.SetColour(ToWx(colour_));
    data.EnableEffects(true);
    wxFontDialog dialog(this, data);
    KeepAbove(dialog);
    if (dialog.ShowModal() != wxID_OK) return;
    const wxFont chosen = dialog.GetFontData().GetChosenFont();
    font_.SetFaceName(chosen.GetFaceName().utf8_string());
    font_.height = chosen.GetPointSize();   // plain points
    // The weight is reduced to two values: a weight of bold or heavier becomes 700, anything
    // lighter, such as semibold, becomes 400.
    font_.weight = chosen.GetWeight() >= wxFONTWEIGHT_BOLD ? 700 : 400;
    font_.italic = chosen.GetStyle() == wxFONTSTYLE_ITALIC;
    font_.underline = chosen.GetUnderlined();
    font_.strikeOut = chosen.GetStrikethrough();
    colour_ = FromWx(dialog.GetFontData().GetColour());
    ShowFont();
}

void EditWindow::CopyItem() {
    if (CopyAsItem(Edited()))
        SetStatusText(Text(kStrCopied));
    else
        wxMessageBox(Text(kStrCopyFailed), kTitle, wxOK | wxICON_EXCLAMATION, this);
}

void EditWindow::PrintSetup() {
    wxPageSetupDialog dialog(this, &pageSetup_);
    dialog.ShowModal();
    // The dialog's data is kept even when the dialog is cancelled, so the next opening starts from
    // the last settings.
    pageSetup_ = dialog.GetPageSetupDialogData();
}

void EditWindow::About() {
    qk::QkDialog dialog(this, kAboutDialog);
    KeepAbove(dialog);
    dialog.DoModal();
}

std::optional<uint32_t> WindowsUi::ChooseColour(uint32_t current) {
    wxColourData data;
    data.SetColour(ToWx(current));
    // With no parent the dialog stands alone; Cancel yields an empty result instead of a colour.
    wxColourDialog dialog(nullptr, &data);
    dialog.SetTitle(Text(kStrKeyColour));
    KeepAbove(dialog);
    if (dialog.ShowModal() != wxID_OK) return std::nullopt;
    return FromWx(dialog.GetColourData().GetColour());
}

bool WindowsUi::EditItem(qk::CZindrelDoc& doc) {
    auto* window = new EditWindow(doc);
    const bool changed = window->Run();
    // The window is destroyed only after Run has returned its result.
    window->Destroy();
    return changed;
}

}  // namespace zindrel
