/*
 * Turns the engine's English message texts into texts from the engine's string table and shows
 * them through a wx message-box notifier. An exact match in kKnown, or a prefix-and-suffix match
 * in kPatterns, picks a string id. A pattern's middle part is fed to FormatResourceText. A text
 * with no match, or whose string does not load, is returned unchanged. The notifier queues each
 * message into the wx event loop, where it is localised and shown.
 */
#include "engine/enginemessages.h"

#include "engine/midioutport.h"
#include "engine/midirecorder.h"
#include "engine/playengine.h"
#include "platform/ui/resources.h"
#include "engine/sysexfile.h"

#include <wx/app.h>
#include <wx/msgdlg.h>
#include <wx/thread.h>

#include <cstdio>

namespace {

struct Known {
    const char* text;
    int id;
};
const Known kKnown[] = {
    {kTextNoMidiOut, IDS_NO_MIDI_OUT},
    {kTextCantOpenMidiOut, IDS_CANT_OPEN_MIDI_OUT},
    {kTextCantOpenMidiIn, IDS_CANT_OPEN_MIDI_IN},
    {"Error Style data file", IDS_ERROR_STYLE_FILE},
    {kTextErrorSysMsgFormat, IDS_ERROR_SYSMSG_FORMAT},
};

// "<prefix><argument><suffix>" texts and the format string that says them.
struct Pattern {
    std::string_view prefix, suffix;
    int id;
};
const Pattern kPatterns[] = {
    {"Can't find the ", " file!", IDS_CANT_FIND_FILE},
    {"Can't write the ", " file!", IDS_CANT_WRITE_FILE},
};

}  // namespace

std::string FormatResourceText(std::string_view format, std::initializer_list<std::string_view> args) {
    std::string out;
    auto arg = args.begin();
    for (std::size_t i = 0; i < format.size(); ++i) {
        // Both %s and %d take the next argument as text, and with no arguments left the
        // placeholder is dropped; "%d: %s" with {"2", "Synth"} gives "2: Synth".
        if (format[i] == '%' && i + 1 < format.size() && (format[i + 1] == 's' || format[i + 1] == 'd')) {
            if (arg != args.end()) out += *arg++;
            ++i;
        } else if (format[i] == '%' && i + 1 < format.size() && format[i + 1] == '%') {
            out += '%';
            ++i;
        } else {
            out += format[i];
        }
    }
    return out;
}

std::string LocalizeEngineMessage(std::string_view text) {
    for (const Known& k : kKnown)
        if (text == k.text) {
            // When the string is not in the resources, the English text is shown.
            if (auto s = qk::TryLoadString(k.id)) return *s;
            return std::string(text);
        }
    for (const Pattern& p : kPatterns) {
        // The size check keeps prefix and suffix from overlapping; "Can't write the song.mid
        // file!" gives the argument "song.mid", formatted with IDS_CANT_WRITE_FILE.
        if (text.size() >= p.prefix.size() + p.suffix.size() && text.starts_with(p.prefix) && text.ends_with(p.suffix)) {
            const std::string_view argument = text.substr(p.prefix.size(), text.size() - p.prefix.size() - p.suffix.size());
            if (auto s = qk::TryLoadString(p.id)) return FormatResourceText(*s, {argument});
            return std::string(text);
        }
    }
    return std::string(text);
}

std::string WxFileFilter(std::string_view filter) {
    while (!filter.empty() && filter.back() == '|') filter.remove_suffix(1);
    return std::string(filter);
}

namespace {

class WxEngineNotifier final : public IEngineNotifier {
public:
    void PostMessage(const std::string& message) override {
        wxAppConsole* app = wxAppConsole::GetInstance();
        // With no application object there is no event loop to post to, so the text goes straight
        // to standard error.
        if (!app || !wxTheApp) {
            std::fprintf(stderr, "Vantorel: %s\n", message.c_str());
            return;
        }
        // Queued into the application's event loop (safe from any thread); the
        // box appears once the caller has let go of the engine.
        app->CallAfter([text = message] {
            // The engine's resources are made current for the lookup and the box.
            qk::ResourceScope scope(kVantorelResources);
            const std::string shown = LocalizeEngineMessage(text);
            // With no top window the box has no parent.
            wxWindow* top = wxTheApp ? wxTheApp->GetTopWindow() : nullptr;
            wxMessageBox(wxString::FromUTF8(shown), wxTheApp ? wxTheApp->GetAppDisplayName() : wxString(),
                         wxOK | wxICON_INFORMATION, top);
        });
    }
    // At the end of a song the ports fall quiet and the position query says so;
    // playback stays on until the document stops it, as the user sees it.
    void PostSongEnded(CPlayData*) override {}
};

}  // namespace

IEngineNotifier& DefaultEngineNotifier() {
    // Kept until the program ends, so the reference handed out stays valid.
    static WxEngineNotifier notifier;
    return notifier;
}
