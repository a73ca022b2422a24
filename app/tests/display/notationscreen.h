// Where the notation module's windows show on the screen, found in a
// screenshot of the program: the melody view and the outlook bar's items of
// the notation module; the steps the module's program tests share (start on
// a song, open a view kind, save and quit). Shared by the program tests of
// the module.
#pragma once

#include <algorithm>
#include <chrono>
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

// Whether most of a row of the image (within [x0, x1)) is one colour.
inline bool RowMostly(const wxImage& image, int y, int x0, int x1, unsigned char r, unsigned char g, unsigned char b) {
    int n = 0;
    for (int x = x0; x < x1; ++x) n += IsRgb(image, x, y, r, g, b);
    return x1 > x0 && n * 10 >= (x1 - x0) * 9;
}

// The chord row's colour: the active pane shows it along its top.
inline constexpr unsigned char kChordRowGrey = 224;

// The melody view on the screen: its background's box (left, top of the
// chord row, width, height); empty when no view shows. Of two panes, the box
// around both.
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
    if (top < 0) return {};
    // The chord row above, when the pane is the active one.
    if (top >= CNumberedViewLogic::kChordRowHeight &&
        RowMostly(image, top - 1, left, right + 1, kChordRowGrey, kChordRowGrey, kChordRowGrey))
        top -= CNumberedViewLogic::kChordRowHeight;
    return wxRect(left, top, right - left + 1, bottom - top + 1);
}

// The melody panes on the screen, top first: the views' box cut where rows
// hold none of the background across the view (the splitter's sash); a pane
// that is the active one starts with its chord row. One box when there is no
// such cut.
inline std::vector<wxRect> PaneBoxes(const wxImage& image) {
    const wxRect all = ViewBox(image);
    if (all.IsEmpty()) return {};
    const auto hasBackground = [&](int y) {
        for (int x = all.x; x <= all.GetRight(); ++x)
            if (IsRgb(image, x, y, 192, 192, 192)) return true;
        return false;
    };
    // The first run of rows without background below the first pane's start.
    int y = all.y + CNumberedViewLogic::kChordRowHeight + 1;
    while (y <= all.GetBottom() && hasBackground(y)) ++y;
    if (y > all.GetBottom()) return {all};
    const int cut = y;
    while (y <= all.GetBottom() && !hasBackground(y)) ++y;
    if (y > all.GetBottom()) return {all};
    int lowerTop = y;
    for (int r = cut; r < y; ++r)
        if (RowMostly(image, r, all.x, all.GetRight() + 1, kChordRowGrey, kChordRowGrey, kChordRowGrey)) {
            lowerTop = r;
            break;
        }
    return {wxRect(all.x, all.y, all.width, cut - all.y), wxRect(all.x, lowerTop, all.width, all.GetBottom() - lowerTop + 1)};
}

// The x (in the view) of the play cursor: a white column beside a black one
// down the view's notation; nullopt when none shows.
inline std::optional<int> CursorX(const wxImage& image, const wxRect& view) {
    const int y0 = view.y + CNumberedViewLogic::kChordRowHeight + 2;
    const int y1 = view.GetBottom() - 2;
    for (int x = view.x; x + 1 < view.GetRight(); ++x) {
        int rows = 0;
        for (int y = y0; y < y1; ++y)
            if (IsRgb(image, x, y, 255, 255, 255) && IsRgb(image, x + 1, y, 0, 0, 0)) ++rows;
        if (rows > (y1 - y0) * 3 / 4) return x - view.x;
    }
    return std::nullopt;
}

// Shots until two in a row, 300 ms apart, are the same within `area` (the
// whole window when empty: the program has done what it was doing there):
// the last, saved as <name>.
inline wxImage ShotWhenSettled(Program& p, const std::string& name, const wxRect& area = wxRect(),
                               std::chrono::milliseconds limit = 20s) {
    wxImage last;
    const auto until = std::chrono::steady_clock::now() + limit;
    const auto part = [&](const wxImage& image) {
        const wxRect in = area.IsEmpty() ? wxRect(image.GetSize()) : area.Intersect(wxRect(image.GetSize()));
        return image.GetSubImage(in);
    };
    while (std::chrono::steady_clock::now() < until) {
        wxImage shot = p.Shot(name);
        if (last.IsOk() && shot.IsOk() && last.GetSize() == shot.GetSize() && SameImage(part(last), part(shot)))
            return shot;
        last = shot;
        std::this_thread::sleep_for(300ms);
    }
    return last;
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
    p.BeforeClick();
    Shell("xdotool mousemove --window " + p.window + " " + std::to_string(view.x + x) + " " +
          std::to_string(view.y + y) + " click " + std::to_string(button));
    p.Sync();
}

inline void DragIn(Program& p, const wxRect& view, int x0, int y0, int x1, int y1) {
    const std::string w = " --window " + p.window + " ";
    Shell("xdotool mousemove" + w + std::to_string(view.x + x0) + " " + std::to_string(view.y + y0) +
          " mousedown 1");
    p.Sync();
    Shell("xdotool mousemove" + w + std::to_string(view.x + (x0 + x1) / 2) + " " + std::to_string(view.y + y1));
    p.Sync();
    Shell("xdotool mousemove" + w + std::to_string(view.x + x1) + " " + std::to_string(view.y + y1));
    p.Sync();
    Shell("xdotool mouseup 1");
    p.Sync();
}

// Typing texts into the program: characters outside the keyboard map get
// spare keys of their own for as long as the typist lives (xdotool would map
// a key for each character just while typing it, and a busy program may read
// the key after it is gone), and the X server's key repeat is off meanwhile
// (keys typed into a busy program must not repeat).
class Typist {
public:
    Typist() : repeated_(KeyRepeat()) { SetKeyRepeat(false); }
    ~Typist() {
        SetKeyRepeat(repeated_);  // as the display had it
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
    static bool KeyRepeat() {
        bool on = false;
        if (Display* d = HasDisplay() ? XOpenDisplay(nullptr) : nullptr) {
            XKeyboardState state;
            XGetKeyboardControl(d, &state);
            on = state.global_auto_repeat == AutoRepeatModeOn;
            XCloseDisplay(d);
        }
        return on;
    }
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
    bool repeated_ = false;  // the display's key repeat before
    std::vector<int> mapped_;
};

// Opens a view kind from its item of the outlook bar, found by `find` in a
// shot of the program (<shot>_main); the melody view's box on the screen
// after (shot <shot>), empty when none shows.
inline wxRect OpenFromOutlook(Program& p, std::optional<wxPoint> (*find)(const wxImage&), const std::string& shot) {
    const wxImage main = ShotWhen(p, shot + "_main", [&](const wxImage& s) { return find(s).has_value(); }, 30s);
    const std::optional<wxPoint> item = main.IsOk() ? find(main) : std::nullopt;
    if (!item) {
        ADD_FAILURE() << "no item of the view kind in the outlook bar";
        return {};
    }
    Shell("xdotool mousemove --window " + p.window + " " + std::to_string(item->x) + " " +
          std::to_string(item->y) + " click 1");
    // The views' place right of the outlook bar (its tabs with it) shows
    // something else, with a melody view that stays where it is.
    const wxRect place = wxRect(125, 80, main.GetWidth() - 125, main.GetHeight() - 160).Intersect(wxRect(main.GetSize()));
    wxRect last;
    const wxImage shown = ShotWhen(p, shot, [&](const wxImage& s) {
        const wxRect box = ViewBox(s);
        const bool stands = !box.IsEmpty() && box == last && s.GetSize() == main.GetSize() &&
                            !SameImage(s.GetSubImage(place), main.GetSubImage(place));
        last = box;
        return stands;
    }, 30s);
    return shown.IsOk() ? ViewBox(shown) : wxRect();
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

// A window's box on the screen (its X window id).
inline wxRect WindowBox(const std::string& id) {
    const std::string geometry = Shell("xdotool getwindowgeometry --shell " + id);
    auto value = [&](const std::string& key) {
        const auto at = geometry.find("\n" + key + "=");
        return at == std::string::npos ? -1 : std::atoi(geometry.c_str() + at + key.size() + 2);
    };
    return wxRect(value("X"), value("Y"), value("WIDTH"), value("HEIGHT"));
}

// A press of a mouse button at a point of a box on the screen; no wait.
inline void PressIn(Program& p, const wxRect& box, int x, int y, int button = 1) {
    Shell("xdotool mousemove --window " + p.window + " " + std::to_string(box.x + x) + " " +
          std::to_string(box.y + y) + " click " + std::to_string(button));
}

// A drag with the left button from one point of a box to another, in steps.
inline void DragWithin(Program& p, const wxRect& box, wxPoint from, wxPoint to) {
    const std::string w = " --window " + p.window + " ";
    auto at = [&](wxPoint q) { return std::to_string(box.x + q.x) + " " + std::to_string(box.y + q.y); };
    std::string steps;
    for (int i = 1; i <= 4; ++i)
        steps += " mousemove" + w + at(from + wxPoint((to.x - from.x) * i / 4, (to.y - from.y) * i / 4));
    Shell("xdotool mousemove" + w + at(from) + " mousedown 1" + steps + " mouseup 1");
}

// Once the screen stands still (two looks 200 ms apart agree, at most 5 s),
// runs `act` and waits (up to 10 s) until the screen shows something else: a
// menu opened, a dialog came.
template <class Act>
bool UntilScreenChanges(Act&& act) {
    wxImage before = ScreenImage();
    for (const auto still = std::chrono::steady_clock::now() + 5s; std::chrono::steady_clock::now() < still;) {
        std::this_thread::sleep_for(200ms);
        wxImage now = ScreenImage();
        const bool same = SameImage(before, now);
        before = now;
        if (same) break;
    }
    act();
    const auto until = std::chrono::steady_clock::now() + 10s;
    while (std::chrono::steady_clock::now() < until) {
        if (!SameImage(before, ScreenImage())) return true;
        std::this_thread::sleep_for(100ms);
    }
    return false;
}

// An item of the Play menu by its place (the first is selected when the
// menu opens): 0 Go to Start, 6 Last Measure.
inline void PlayMenu(Program& p, int item) {
    UntilScreenChanges([&] { p.Key("alt+p"); });
    std::string downs;
    for (int i = 0; i < item; ++i) downs += " Down";
    Shell("xdotool key --clearmodifiers" + downs + " Return");
}

// Song > Go to Measure (its dialog, titled "Goto"): the measure typed, OK;
// false when the dialog did not come or go.
inline bool GoToMeasure(Program& p, int measure) {
    p.Key("ctrl+g");
    const std::string dialog = p.WaitFor("xdotool search --onlyvisible --name '^Goto$' 2>/dev/null | head -1", 20s);
    if (dialog.empty()) return false;
    Shell("xdotool windowfocus --sync " + dialog + " 2>/dev/null; xdotool key --clearmodifiers ctrl+a; xdotool type '" +
          std::to_string(measure) + "'; xdotool key Return");
    return p.WaitFor("xdotool search --onlyvisible --name '^Goto$' >/dev/null 2>&1 || echo gone", 20s) == "gone";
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
        p.Sync();
        Quit(p);
    }
};

}  // namespace qk::programtest
