// The print-setting dialogs and the about box on wx, over their presenters
// (dialogs/core/printdialogs.h). The font and colour dialogs, and the message
// that refuses an input, go through replaceable functions so that tests can
// stand in for the user there.
#pragma once

#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include <wx/timer.h>

#include "dialogs/core/dib.h"
#include "dialogs/core/printdialogs.h"
#include "platform/ui/qkdialog.h"

class wxTextCtrl;
class wxKeyEvent;

namespace drennic {

struct ChosenFont {
    DrennicLogFont font;
    uint32_t colour;
};
using FontChooser = std::function<std::optional<ChosenFont>(wxWindow* parent, const DrennicLogFont&, uint32_t)>;
using ColourChooser = std::function<std::optional<uint32_t>(wxWindow* parent, uint32_t)>;
using ErrorSink = std::function<void(wxWindow* parent, const wxString& message)>;

// The standard ones: the font dialog (screen fonts, with effects and colour),
// the colour dialog, a message box.
std::optional<ChosenFont> ChooseFontWithDialog(wxWindow* parent, const DrennicLogFont& font, uint32_t colour);
std::optional<uint32_t> ChooseColourWithDialog(wxWindow* parent, uint32_t colour);
void ShowErrorBox(wxWindow* parent, const wxString& message);

// Choosing an image file in a file dialog: the path, or nothing when the user
// cancelled.
using ImagePathChooser = std::function<std::optional<std::filesystem::path>(wxWindow* parent, bool save)>;
std::optional<std::filesystem::path> ChooseImagePathWithDialog(wxWindow* parent, bool save);

// Loads an image chosen in an open-file dialog (bitmap files); a file that
// cannot be read is reported ("Failed to open file") and the image stays as
// it was. True when an image was loaded.
bool LoadDibWithDialog(CDIB& dib, wxWindow* parent, ImagePathChooser chooser = ChooseImagePathWithDialog,
                       ErrorSink errors = ShowErrorBox);
// Saves the image under a name chosen in a save-file dialog; failure is
// reported ("Failed to save file") and an existing file stays as it was.
bool SaveDibWithDialog(const CDIB& dib, wxWindow* parent, ImagePathChooser chooser = ChooseImagePathWithDialog,
                       ErrorSink errors = ShowErrorBox);

// A font record and a wx font, both ways (heights at 96 dots per inch).
wxFont ToWxFont(const DrennicLogFont& font);
DrennicLogFont FromWxFont(const wxFont& font);

class CPageNumberDlg : public qk::QkDialog {
public:
    CPageNumberDlg(wxWindow* parent, PageNumberPresenter& presenter, FontChooser chooser = ChooseFontWithDialog);
    void ShowFontSample();

private:
    PageNumberPresenter& p_;
    FontChooser chooser_;
};

class CNotePrintDlg : public qk::QkDialog {
public:
    CNotePrintDlg(wxWindow* parent, NotePrintPresenter& presenter, ColourChooser chooser = ChooseColourWithDialog,
                  ErrorSink errors = ShowErrorBox);

private:
    NotePrintPresenter& p_;
    ColourChooser chooser_;
    ErrorSink errors_;
};

class CPageSideDlg : public qk::QkDialog {
public:
    CPageSideDlg(wxWindow* parent, PageSidePresenter& presenter, ErrorSink errors = ShowErrorBox);
    wxTextCtrl* Edit(int side) const;
    // Moves a spin control as the user would.
    void Spin(int side, int position);

private:
    PageSidePresenter& p_;
    ErrorSink errors_;
};

class CAboutDlg : public qk::QkDialog {
public:
    explicit CAboutDlg(wxWindow* parent);
    ~CAboutDlg() override;

    const AboutPresenter& Presenter() const { return p_; }
    bool Expanded() const { return p_.Expanded(); }
    int CollapsedHeight() const { return collapsedHeight_; }
    int AnimationFrame() const { return frame_; }
    // A key as it reaches the box.
    void KeyDown(int wxKeyCode);

private:
    void OnCharHook(wxKeyEvent& event);
    void Expand();
    // Every child is enabled exactly when it meets the box's visible part.
    void EnableVisibleChildren(int height);

    AboutPresenter p_;
    CDIB picture_;
    wxTimer timer_;
    int frame_ = 0;
    int collapsedHeight_ = 0;
    int fullHeight_ = 0;
};

}  // namespace drennic
