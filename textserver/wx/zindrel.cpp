// The text-item server program. Started without arguments it registers itself
// in the application folder's server registry and ends without a window;
// started with "--embedding <fd>" it answers its container on that
// descriptor until the container closes it, showing its windows (the colour
// of a key object, the editing of a text) only when a verb asks for them.
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

#include <wx/app.h>
#include <wx/button.h>
#include <wx/colordlg.h>
#include <wx/dialog.h>
#include <wx/fontdlg.h>
#include <wx/init.h>
#include <wx/sizer.h>
#include <wx/textctrl.h>

#include "platform/canvas/musicfonts.h"
#include "platform/embed/serverlink.h"
#include "platform/encoding.h"
#include "platform/safesave.h"
#include "textserver/core/zindrelserver.h"

// The desktop libraries keep data for the life of the process that the leak
// checker of sanitizer builds would report when the server ends.
extern "C" const char* __lsan_default_suppressions() {
    return "leak:libfontconfig.so\nleak:libdbus-1.so\nleak:libglib-2.0.so\nleak:libgobject-2.0.so\n"
           "leak:libgio-2.0.so\nleak:libgtk-3.so\nleak:libgdk-3.so\nleak:libpango-1.0.so\n"
           "leak:libpangocairo-1.0.so\nleak:libpangoft2-1.0.so\nleak:libcairo.so\nleak:libharfbuzz.so\n"
           "leak:libatk-1.0.so\nleak:libatk-bridge-2.0.so\nleak:libatspi.so\n";
}

namespace {

std::filesystem::path ProgramPath() {
    std::error_code ec;
    return std::filesystem::read_symlink("/proc/self/exe", ec);
}

// The item's font and text edited in a small window of the server's own.
class EditDialog : public wxDialog {
public:
    explicit EditDialog(qk::CZindrelDoc& doc)
        : wxDialog(nullptr, wxID_ANY, "Zindrel", wxDefaultPosition, wxSize(420, 300),
                   wxDEFAULT_DIALOG_STYLE | wxRESIZE_BORDER | wxSTAY_ON_TOP),
          doc_(doc), font_(doc.Record().font), colour_(doc.Record().colour) {
        auto* sizer = new wxBoxSizer(wxVERTICAL);
        text_ = new wxTextCtrl(this, wxID_ANY, wxString::FromUTF8(qk::SongTextToUi(qk::RecordText(doc.Record()))),
                               wxDefaultPosition, wxDefaultSize, wxTE_MULTILINE);
        sizer->Add(text_, 1, wxEXPAND | wxALL, 8);
        auto* buttons = new wxBoxSizer(wxHORIZONTAL);
        auto* fontButton = new wxButton(this, wxID_ANY, "SetFont");
        buttons->Add(fontButton, 0, wxRIGHT, 8);
        buttons->AddStretchSpacer();
        buttons->Add(new wxButton(this, wxID_OK), 0, wxRIGHT, 8);
        buttons->Add(new wxButton(this, wxID_CANCEL));
        sizer->Add(buttons, 0, wxEXPAND | wxALL, 8);
        SetSizer(sizer);
        fontButton->Bind(wxEVT_BUTTON, &EditDialog::OnFont, this);
        ShowFont();
    }

    bool Apply() {
        const std::string text = qk::UiTextToSong(text_->GetValue().utf8_string());
        const bool changed = text != qk::RecordText(doc_.Record()) || !(font_ == doc_.Record().font) ||
                             colour_ != doc_.Record().colour;
        qk::SetRecordText(doc_.Record(), text);
        doc_.Record().font = font_;
        doc_.Record().colour = colour_;
        return changed;
    }

private:
    // The record's font (its height in points) as a wx font.
    wxFont Font() const {
        return wxFont(wxFontInfo(font_.height > 0 ? font_.height : 12)
                          .FaceName(wxString::FromUTF8(font_.FaceName()))
                          .Bold(font_.weight >= 700)
                          .Italic(font_.italic != 0)
                          .Underlined(font_.underline != 0)
                          .Strikethrough(font_.strikeOut != 0));
    }

    // The text is edited in the item's own font and colour.
    void ShowFont() {
        text_->SetFont(Font());
        text_->SetForegroundColour(wxColour(colour_ & 0xFF, (colour_ >> 8) & 0xFF, (colour_ >> 16) & 0xFF));
        text_->Refresh();
    }

    void OnFont(wxCommandEvent&) {
        wxFontData data;
        data.SetInitialFont(Font());
        data.SetColour(wxColour(colour_ & 0xFF, (colour_ >> 8) & 0xFF, (colour_ >> 16) & 0xFF));
        data.EnableEffects(true);
        wxFontDialog dialog(this, data);
        if (dialog.ShowModal() != wxID_OK) return;
        const wxFont chosen = dialog.GetFontData().GetChosenFont();
        const wxColour c = dialog.GetFontData().GetColour();
        font_.SetFaceName(chosen.GetFaceName().utf8_string());
        font_.height = chosen.GetPointSize();   // plain points
        font_.weight = chosen.GetWeight() >= wxFONTWEIGHT_BOLD ? 700 : 400;
        font_.italic = chosen.GetStyle() == wxFONTSTYLE_ITALIC;
        font_.underline = chosen.GetUnderlined();
        font_.strikeOut = chosen.GetStrikethrough();
        colour_ = uint32_t(c.Red()) | uint32_t(c.Green()) << 8 | uint32_t(c.Blue()) << 16;
        ShowFont();
    }

    qk::CZindrelDoc& doc_;
    wxTextCtrl* text_;
    qk::LogFont font_;
    uint32_t colour_;
};

class WindowsUi : public qk::IZindrelUi {
public:
    std::optional<uint32_t> ChooseColour(uint32_t current) override {
        wxColourData data;
        data.SetColour(wxColour(current & 0xFF, (current >> 8) & 0xFF, (current >> 16) & 0xFF));
        wxColourDialog dialog(nullptr, &data);
        dialog.SetTitle("Zindrel - Key Colour");
        if (dialog.ShowModal() != wxID_OK) return std::nullopt;
        const wxColour c = dialog.GetColourData().GetColour();
        return uint32_t(c.Red()) | uint32_t(c.Green()) << 8 | uint32_t(c.Blue()) << 16;
    }
    bool EditItem(qk::CZindrelDoc& doc) override {
        EditDialog dialog(doc);
        if (dialog.ShowModal() != wxID_OK) return false;
        return dialog.Apply();
    }
};

int Register(const std::filesystem::path& program) {
    try {
        qk::ServerRegistry(program.parent_path()).Register(qk::kZindrelClassId, program.filename().string());
    } catch (const std::exception& e) {
        std::fprintf(stderr, "zindrel: cannot register: %s\n", e.what());
        return 1;
    }
    return 0;
}

int Serve(const std::filesystem::path& program, int fd, const std::string& blockName, int argc, char** argv) {
    std::string fontError;
    if (!qk::RegisterAppFonts(program.parent_path().string(), &fontError))
        std::fprintf(stderr, "zindrel: %s\n", fontError.c_str());
    // Windows for the verbs when there is a display; without one the server
    // still draws.
    int wxArgc = 1;
    char* wxArgv[] = {argv[0], nullptr};
    wxApp::SetInstance(new wxApp);
    const bool windows = wxEntryStart(wxArgc, wxArgv) && wxTheApp->CallOnInit();
    WindowsUi ui;
    qk::ZindrelServer server(windows ? &ui : nullptr, qk::CZindrelDoc::DefaultGuiFont(), blockName);
    qk::ServeEmbedding(fd, [&](const qk::EmbedRequest& r) { return server.Handle(r); });
    if (windows) {
        wxTheApp->OnExit();
        wxEntryCleanup();
    }
    (void)argc;
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    const std::filesystem::path program = ProgramPath();
    if (argc == 1) return Register(program);
    if ((argc == 3 || argc == 5) && std::string(argv[1]) == qk::kEmbeddingSwitch) {
        char* end = nullptr;
        const long fd = std::strtol(argv[2], &end, 10);
        if (end == argv[2] || *end != 0 || fd < 0 || fd > 1024) return 2;
        std::string blockName = qk::kTextItemBlockName;
        if (argc == 5) {
            if (std::string(argv[3]) != "--block") return 2;
            blockName = argv[4];
        }
        return Serve(program, int(fd), blockName, argc, argv);
    }
    std::fprintf(stderr, "usage: zindrel [--embedding <descriptor> [--block <name>]]\n");
    return 2;
}
