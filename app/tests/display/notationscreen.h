// Where the notation module's windows show on the screen, found in a
// screenshot of the program: the melody view and the outlook bar's items of
// the notation module; the steps the module's program tests share (start on
// a song, open a view kind, save and quit). Shared by the program tests of
// the module.
#pragma once

#include <algorithm>
#include <optional>
#include <string>
#include <string_view>
#include <thread>
#include <utility>
#include <vector>

#include <wx/image.h>

#include "model/midifile.h"
#include "model/notes.h"
#include "notation-view/core/numberedview.h"
#include "platform/canvas/recordingcanvas.h"
#include "platform/encoding.h"

namespace qk::programtest {

using qk::gallidor::CNumberedViewLogic;

inline bool IsRgb(const wxImage& image, int x, int y, unsigned char r, unsigned char g, unsigned char b) {
    return image.GetRed(x, y) == r && image.GetGreen(x, y) == g && image.GetBlue(x, y) == b;
}

// The melody view on the screen: its background's box (left, top of the
// chord row, width, height); empty when no view shows.
inline wxRect ViewBox(const wxImage& image) {
    if (!image.IsOk()) return {};
    int top = -1, bottom = -1, left = image.GetWidth(), right = -1;
    for (int y = 0; y < image.GetHeight(); ++y) {
        int count = 0, first = -1, last = -1;
        for (int x = 0; x < image.GetWidth(); ++x)
            if (IsRgb(image, x, y, 192, 192, 192)) {
                ++count;
                if (first < 0) first = x;
                last = x;
            }
        if (count < 300) continue;
        if (top < 0) top = y;
        bottom = y;
        left = std::min(left, first);
        right = std::max(right, last);
    }
    if (top < CNumberedViewLogic::kChordRowHeight) return {};
    return wxRect(left, top - CNumberedViewLogic::kChordRowHeight, right - left + 1,
                  bottom - top + 1 + CNumberedViewLogic::kChordRowHeight);
}

// The first item of the outlook bar that shows the notation module's notes
// icon (its ink colour, and no lyric line): its centre.
inline std::optional<wxPoint> NotesItem(const wxImage& image) {
    for (int y = 0; y < image.GetHeight(); ++y)
        for (int x = 0; x < std::min(160, image.GetWidth()); ++x)
            if (IsRgb(image, x, y, 20, 20, 60)) {
                // The lyrics icon has its red line below the notes.
                bool red = false;
                for (int yy = y; yy < std::min(image.GetHeight(), y + 34) && !red; ++yy)
                    for (int xx = std::max(0, x - 30); xx < std::min(image.GetWidth(), x + 30); ++xx)
                        red = red || IsRgb(image, xx, yy, 190, 30, 30);
                if (!red) return wxPoint(x, y + 8);
                y += 34;
                break;
            }
    return std::nullopt;
}

// The lyrics item of the outlook bar: its icon's red lyric line.
inline std::optional<wxPoint> LyricsItem(const wxImage& image) {
    for (int y = 0; y < image.GetHeight(); ++y)
        for (int x = 0; x < std::min(160, image.GetWidth()); ++x)
            if (IsRgb(image, x, y, 190, 30, 30)) return wxPoint(x + 8, y - 8);
    return std::nullopt;
}

// The visible notes of a track: tick and key.
inline std::vector<std::pair<int32_t, int>> Notes(CMidiFile& song, int track) {
    std::vector<std::pair<int32_t, int>> out;
    song.GetNoteList(track)->ForEachVisibleNote(
        [&](const CNoteData* n, const CNoteData*) { out.emplace_back(n->GetTick(), n->key); });
    return out;
}

// Mouse in a box on the screen (the view), at points relative to it; the
// button 1 (left) or 3 (right).
inline void ClickIn(Program& p, const wxRect& view, int x, int y, int button = 1) {
    Shell("xdotool mousemove --window " + p.window + " " + std::to_string(view.x + x) + " " +
          std::to_string(view.y + y) + " click " + std::to_string(button));
    std::this_thread::sleep_for(700ms);
}

inline void DragIn(Program& p, const wxRect& view, int x0, int y0, int x1, int y1) {
    const std::string w = " --window " + p.window + " ";
    Shell("xdotool mousemove" + w + std::to_string(view.x + x0) + " " + std::to_string(view.y + y0) +
          " mousedown 1");
    std::this_thread::sleep_for(300ms);
    Shell("xdotool mousemove" + w + std::to_string(view.x + (x0 + x1) / 2) + " " + std::to_string(view.y + y1));
    std::this_thread::sleep_for(200ms);
    Shell("xdotool mousemove" + w + std::to_string(view.x + x1) + " " + std::to_string(view.y + y1));
    std::this_thread::sleep_for(300ms);
    Shell("xdotool mouseup 1");
    std::this_thread::sleep_for(700ms);
}

// Typing texts into the program: characters outside the keyboard map get
// spare keys of their own for as long as the typist lives (xdotool would map
// a key for each character just while typing it, and a busy program may read
// the key after it is gone), and the X server's key repeat is off meanwhile
// (keys typed into a busy program must not repeat).
class Typist {
public:
    Typist() { SetKeyRepeat(false); }
    ~Typist() {
        SetKeyRepeat(true);
        if (mapped_.empty() || !HasDisplay()) return;
        if (Display* d = XOpenDisplay(nullptr)) {
            int first = 0, last = 0, perCode = 0;
            XDisplayKeycodes(d, &first, &last);
            XFree(XGetKeyboardMapping(d, static_cast<KeyCode>(first), last - first + 1, &perCode));
            std::vector<KeySym> none(static_cast<std::size_t>(perCode), NoSymbol);
            for (int code : mapped_) XChangeKeyboardMapping(d, code, perCode, none.data(), 1);
            XCloseDisplay(d);
        }
    }
    Typist(const Typist&) = delete;
    Typist& operator=(const Typist&) = delete;

    // Types a UTF-8 text into the window that has the focus.
    void Type(const std::string& utf8, int delayMs = 120) {
        std::vector<unsigned long> keysyms;
        for (std::size_t i = 0; i < utf8.size();) {
            char32_t c = 0;
            const int n = std::max(1, qk::DecodeUtf8Char(std::string_view(utf8).substr(i), c));
            if (c >= 0x80) keysyms.push_back(0x01000000ul + c);
            i += static_cast<std::size_t>(n);
        }
        MapKeys(keysyms);
        Shell("xdotool type --delay " + std::to_string(delayMs) + " '" + utf8 + "'");
    }

private:
    static void SetKeyRepeat(bool on) {
        if (!HasDisplay()) return;
        if (Display* d = XOpenDisplay(nullptr)) {
            if (on) XAutoRepeatOn(d);
            else XAutoRepeatOff(d);
            XCloseDisplay(d);
        }
    }
    // Gives each keysym a spare key code of its own; keysyms the map holds
    // already keep theirs.
    void MapKeys(const std::vector<unsigned long>& keysyms) {
        if (keysyms.empty() || !HasDisplay()) return;
        Display* d = XOpenDisplay(nullptr);
        if (!d) return;
        int first = 0, last = 0, perCode = 0;
        XDisplayKeycodes(d, &first, &last);
        KeySym* map = XGetKeyboardMapping(d, static_cast<KeyCode>(first), last - first + 1, &perCode);
        for (unsigned long sym : keysyms) {
            if (XKeysymToKeycode(d, sym) != 0) continue;
            for (int code = last; code >= first; --code) {
                KeySym* row = map + (code - first) * perCode;
                bool spare = true;
                for (int k = 0; k < perCode; ++k) spare = spare && row[k] == NoSymbol;
                if (!spare) continue;
                for (int k = 0; k < perCode; ++k) row[k] = k < 2 ? sym : NoSymbol;
                XChangeKeyboardMapping(d, code, perCode, row, 1);
                mapped_.push_back(code);
                break;
            }
        }
        XFree(map);
        XSync(d, False);
        XCloseDisplay(d);
    }
    std::vector<int> mapped_;
};

// Opens a view kind from its item of the outlook bar, found by `find` in a
// shot of the program (<shot>_main); the melody view's box on the screen
// after (shot <shot>), empty when none shows.
inline wxRect OpenFromOutlook(Program& p, std::optional<wxPoint> (*find)(const wxImage&), const std::string& shot) {
    std::this_thread::sleep_for(1500ms);
    const std::optional<wxPoint> item = find(p.Shot(shot + "_main"));
    if (!item) {
        ADD_FAILURE() << "no item of the view kind in the outlook bar";
        return {};
    }
    Shell("xdotool mousemove --window " + p.window + " " + std::to_string(item->x) + " " +
          std::to_string(item->y) + " click 1");
    std::this_thread::sleep_for(2s);
    return ViewBox(p.Shot(shot));
}

// The notes view kind, the lyrics view kind (the melody over the editor).
inline wxRect OpenNotesView(Program& p, const std::string& shot) { return OpenFromOutlook(p, NotesItem, shot); }
inline wxRect OpenLyricsView(Program& p, const std::string& shot) { return OpenFromOutlook(p, LyricsItem, shot); }

// The controller laid out over the view's size: where things show on screen.
inline void LayOut(CNumberedViewLogic& layout, const wxRect& view) {
    layout.SetClientSize(view.width, view.height);
    qk::RecordingCanvas rec;
    layout.Paint(rec);
}

// The notation module's program tests.
class NotationScreenTest : public ProgramTest {
protected:
    // Starts the program on the song; false (said) when its window does not show.
    bool StartOn(Program& p, const fs::path& song) {
        if (!p.Start({song.string()}, env_, log_)) {
            ADD_FAILURE() << "the program did not start";
            return false;
        }
        if (!p.WaitWindow(song.filename().string())) {
            ADD_FAILURE() << "no window of " << song.filename() << "\n" << Log();
            return false;
        }
        return true;
    }
    // The scale song (WriteScale) under songs/; its path, empty (said) when
    // the module is not built.
    fs::path ScaleSong() {
        if (!fs::exists(fs::path(QK_PROGRAM).parent_path() / "System" / "Gallidor.dle")) {
            ADD_FAILURE() << "the notation module is not built";
            return {};
        }
        const fs::path song = root_ / "songs" / "Scale.qkn";
        WriteScale(song);
        return song;
    }
    // Quits; the program ends cleanly.
    void Quit(Program& p) {
        p.Key("ctrl+q");
        EXPECT_EQ(p.WaitExit(), 0) << Log();
        EXPECT_EQ(Log().find("ERROR: AddressSanitizer"), std::string::npos) << Log();
        EXPECT_EQ(Log().find("runtime error"), std::string::npos) << Log();
    }
    // Saves the song and quits.
    void SaveAndQuit(Program& p) {
        p.Key("ctrl+s");
        std::this_thread::sleep_for(1500ms);
        Quit(p);
    }
};

}  // namespace qk::programtest
