/*
 * Builds the track-settings dialog on top of a presenter that holds all the state being edited.
 * The constructor fills the track and voice choices, colour buttons, check boxes and font button
 * from the presenter, then binds handlers that write each user choice straight back to it. A track
 * change makes the voices and colours be re-read; a voice change or the OK button passes the size
 * field's text to the presenter, and a false answer keeps the dialog open through Refuse. Run
 * creates the presenter inside a resource scope, shows the dialog modally and reports whether it
 * ended with OK.
 */
#include "printview/wx/trackinfodlg.h"

#include <cstring>

#include <wx/button.h>
#include <wx/checkbox.h>
#include <wx/choice.h>
#include <wx/colordlg.h>
#include <wx/fontdlg.h>
#include <wx/msgdlg.h>
#include <wx/textctrl.h>

#include "platform/ui/resources.h"
#include "platform/ui/uitext.h"

namespace {

constexpr int kDialog = 134;
constexpr int kTrackList = 140, kVoiceList = 135, kSize = 136, kMelodyColour = 137, kLyricColour = 141,
              kShowChords = 138, kShowLyric = 139, kLyricFont = 124;
constexpr int kStrTrack = 32852, kStrVoice = 32853, kStrBadSize = 32854;

using qk::Wx;
// Colours are packed as 0x00BBGGRR, red in the low byte, then green, then blue; for example
// 0x0000FF00 is pure green, and Colorref below is the exact inverse, so every 24-bit value
// round-trips.
wxColour Colour(uint32_t c) { return wxColour(c & 0xFF, (c >> 8) & 0xFF, (c >> 16) & 0xFF); }
uint32_t Colorref(const wxColour& c) { return uint32_t(c.Red()) | (uint32_t(c.Green()) << 8) | (uint32_t(c.Blue()) << 16); }

// A negative height is used by its magnitude and a positive one is clamped to at least 1, then
// taken as the pixel height; any weight of 600 or more shows as bold.
wxFont FontOf(const LyricLogFont& f) {
    wxFontInfo info(wxSize(0, f.height < 0 ? -f.height : std::max(1, f.height)));
    info.FaceName(wxString::FromUTF8(f.faceName.data())).Italic(f.italic != 0).Underlined(f.underline != 0);
    if (f.weight >= 600)
        info.Bold();
    return wxFont(info);
}

// Starts from the existing record, so fields not set here keep their values. The face is cleared
// and then copied with room for a terminating zero, so a long name is cut. Height is stored
// negative: the pixel size when known, else points times 96/72, so 12 points gives -16. Weight
// collapses to 700 or 400.
LyricLogFont LogFontOf(const wxFont& font, LyricLogFont f) {
    const std::string face = font.GetFaceName().utf8_string();
    f.faceName.fill('\0');
    std::strncpy(f.faceName.data(), face.c_str(), f.faceName.size() - 1);
    f.height = -std::max(1, font.GetPixelSize().y > 0 ? font.GetPixelSize().y : font.GetPointSize() * 96 / 72);
    f.weight = font.GetWeight() >= wxFONTWEIGHT_BOLD ? 700 : 400;
    f.italic = font.GetStyle() == wxFONTSTYLE_ITALIC ? 1 : 0;
    f.underline = font.GetUnderlined() ? 1 : 0;
    return f;
}

}  // namespace

CTrackInfoDlg::CTrackInfoDlg(wxWindow* parent, orvedal::TrackInfoPresenter& presenter)
    : qk::QkDialog(parent, kDialog), presenter_(presenter) {
    // The first row is only shown as selected; the presenter is told the row when the user picks
    // one, and voices and colours are then refilled for that track, in that order because
    // FillVoices reads the newly selected track.
    if (auto* tracks = Get<wxChoice>(kTrackList)) {
        for (const std::string& row : presenter_.TrackRows())
            tracks->Append(Wx(row));
        if (tracks->GetCount())
            tracks->SetSelection(0);
        tracks->Bind(wxEVT_CHOICE, [this](wxCommandEvent& e) {
            presenter_.SelectTrackRow(e.GetSelection());
            FillVoices();
            ShowColours();
        });
    }
    if (auto* voices = Get<wxChoice>(kVoiceList))
        voices->Bind(wxEVT_CHOICE, [this, voices](wxCommandEvent& e) {
            // The pending size text goes to the presenter together with the new voice; on refusal
            // the choice goes back to the voice the presenter still holds, and the field keeps the
            // user's text.
            if (!presenter_.SelectVoice(e.GetSelection(), FieldText().utf8_string())) {
                voices->SetSelection(presenter_.SelectedVoice());
                Refuse();
                return;
            }
            // On success the field shows the new voice's size; ChangeValue sends no text event.
            if (auto* size = Get<wxTextCtrl>(kSize))
                size->ChangeValue(Wx(presenter_.SizeText()));
        });
    FillVoices();
    ShowColours();
    if (auto* chords = Get<wxCheckBox>(kShowChords))
        chords->SetValue(presenter_.ShowChords());
    if (auto* lyric = Get<wxCheckBox>(kShowLyric))
        lyric->SetValue(presenter_.ShowLyric());
    if (auto* font = Get<wxButton>(kLyricFont))
        font->SetFont(FontOf(presenter_.LyricFont()));
    // Shared by both colour buttons: the dialog opens on the current colour, Cancel leaves the
    // presenter untouched, and OK stores the colour in packed form and repaints the buttons.
    const auto pickColour = [this](bool melody) {
        wxColourData data;
        data.SetColour(Colour(melody ? presenter_.MelodyColour() : presenter_.LyricColour()));
        wxColourDialog dialog(this, &data);
        if (dialog.ShowModal() != wxID_OK)
            return;
        const uint32_t c = Colorref(dialog.GetColourData().GetColour());
        melody ? presenter_.SetMelodyColour(c) : presenter_.SetLyricColour(c);
        ShowColours();
    };
    Bind(wxEVT_BUTTON, [pickColour](wxCommandEvent&) { pickColour(true); }, kMelodyColour);
    Bind(wxEVT_BUTTON, [pickColour](wxCommandEvent&) { pickColour(false); }, kLyricColour);
    Bind(wxEVT_BUTTON, [this](wxCommandEvent&) {
        wxFontData data;
        data.SetInitialFont(FontOf(presenter_.LyricFont()));
        data.EnableEffects(true);
        wxFontDialog dialog(this, data);
        if (dialog.ShowModal() != wxID_OK)
            return;
        // The chosen font is merged into the presenter's current record so fields LogFontOf does
        // not set survive; the button then shows the font and Layout lets the dialog fit it.
        presenter_.SetLyricFont(LogFontOf(dialog.GetFontData().GetChosenFont(), presenter_.LyricFont()));
        if (auto* font = Get<wxButton>(kLyricFont))
            font->SetFont(FontOf(presenter_.LyricFont()));
        Layout();
    }, kLyricFont);
    // Check boxes reach the presenter only here, so closing any other way discards them; the size
    // text is handed over last and a refusal keeps the dialog open.
    Bind(wxEVT_BUTTON, [this](wxCommandEvent&) {
        if (auto* chords = Get<wxCheckBox>(kShowChords))
            presenter_.SetShowChords(chords->GetValue());
        if (auto* lyric = Get<wxCheckBox>(kShowLyric))
            presenter_.SetShowLyric(lyric->GetValue());
        if (!presenter_.Accept(FieldText().utf8_string())) {
            Refuse();
            return;
        }
        EndModal(wxID_OK);
    }, wxID_OK);
}

// Without the size control the presenter gets its own size text back.
wxString CTrackInfoDlg::FieldText() const {
    auto* size = Get<wxTextCtrl>(kSize);
    return size ? size->GetValue() : wxString(presenter_.SizeText());
}

// Rebuilds the voice list for the presenter's current track, selects the first row when there is
// one, and resets the size field to the presenter's size text.
void CTrackInfoDlg::FillVoices() {
    if (auto* voices = Get<wxChoice>(kVoiceList)) {
        voices->Clear();
        for (const std::string& row : presenter_.VoiceRows())
            voices->Append(Wx(row));
        if (voices->GetCount())
            voices->SetSelection(0);
    }
    if (auto* size = Get<wxTextCtrl>(kSize))
        size->ChangeValue(Wx(presenter_.SizeText()));
}

// Each colour button shows its colour as background; Refresh makes the new background visible at
// once.
void CTrackInfoDlg::ShowColours() {
    for (const auto& [id, colour] : {std::pair{kMelodyColour, presenter_.MelodyColour()},
                                     std::pair{kLyricColour, presenter_.LyricColour()}})
        if (auto* button = Get<wxButton>(id)) {
            button->SetBackgroundColour(Colour(colour));
            button->Refresh();
        }
}

// Uses showMessage when it is set, otherwise a modal warning box with the dialog's title.
void CTrackInfoDlg::Refuse() {
    const wxString text = Wx(qk::LoadString(kStrBadSize));
    if (showMessage)
        showMessage(text);
    else
        wxMessageBox(text, GetTitle(), wxOK | wxICON_EXCLAMATION, this);
}

// The resource scope is held for the whole call, covering the string loads, the dialog's
// construction and its modal run; the presenter is declared first, so it outlives the dialog that
// refers to it.
bool CTrackInfoDlg::Run(wxWindow* parent, CPrintScore& score, CMidiFile& song) {
    qk::ResourceScope scope("Orvedal");
    orvedal::TrackInfoPresenter presenter(score, song, qk::LoadString(kStrTrack), qk::LoadString(kStrVoice));
    CTrackInfoDlg dialog(parent, presenter);
    return dialog.DoModal() == qk::IDOK;
}
