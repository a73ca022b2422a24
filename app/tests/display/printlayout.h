// The print layout as a user reaches it in the program as the build makes it
// (every module in System/): the song opens in the chord grid, and the
// outlook bar's print item (its icon: a white page with a grey edge) opens
// the print layout. Waits are on conditions: the item drawn, the page shown.
#pragma once

#include <chrono>
#include <optional>
#include <string>

#include "app/tests/display/programharness.h"

namespace qk::programtest {

// A song of many measures with lyrics, titled "Long Road".
inline void WriteLongSong(const fs::path& file, int measures) {
    qk::test::FakeEngine engine;
    qk::CQkDocumentData data(&engine);
    data.NewDocument();
    data.GetDocInfo().title = "Long Road";
    CMidiFile* song = data.GetSong();
    song->GetMeasures()->SetMeasureCount(static_cast<uint32_t>(measures));
    const int keys[] = {60, 62, 64, 65, 67, 69, 71, 72};
    std::string lyric;
    for (int i = 0; i < measures * 4; ++i) {
        auto note = CNoteData::FromMidiKey(keys[i % 8], 100, 120);
        note->SetTick(i * 120);
        song->GetNoteList(1)->InsertByTick(std::move(note));
        lyric += i % 4 == 0 ? "road " : "la ";
    }
    song->SetLyric(1, lyric);
    data.SaveFile(file.string());
}

// The page: the rows with a long stretch of white, and within them the
// columns that are mostly white (notes and texts leave most of the page white).
inline wxRect PageBox(const wxImage& image) {
    if (!image.IsOk())
        return {};
    const int w = image.GetWidth(), h = image.GetHeight();
    const auto white = [&](int x, int y) {
        return image.GetRed(x, y) == 255 && image.GetGreen(x, y) == 255 && image.GetBlue(x, y) == 255;
    };
    // The longest run of such rows (the menu bar's rows are white too).
    int top = -1, bottom = -1, runStart = -1;
    for (int y = 0; y <= h; ++y) {
        int n = 0;
        for (int x = 0; y < h && x < w; ++x)
            n += white(x, y);
        if (n > 250) {
            runStart = runStart < 0 ? y : runStart;
        } else if (runStart >= 0) {
            if (y - 1 - runStart > bottom - top) {
                top = runStart;
                bottom = y - 1;
            }
            runStart = -1;
        }
    }
    if (top < 0)
        return {};
    int left = -1, right = -1;
    for (int x = 0; x < w; ++x) {
        int n = 0;
        for (int y = top; y <= bottom; ++y)
            n += white(x, y);
        if (n > (bottom - top + 1) * 3 / 4) {
            left = left < 0 ? x : left;
            right = x;
        }
    }
    if (left < 0)
        return {};
    return wxRect(left, top, right - left + 1, bottom - top + 1);
}

// Polls `get` until `done` holds for its value or the time is up; the last
// value.
template <class Get, class Done>
auto PollUntil(Get get, Done done, std::chrono::milliseconds limit = std::chrono::seconds(30)) {
    const auto until = std::chrono::steady_clock::now() + limit;
    auto value = get();
    while (!done(value) && std::chrono::steady_clock::now() < until) {
        std::this_thread::sleep_for(std::chrono::milliseconds(150));
        value = get();
    }
    return value;
}

// The print item of the outlook bar: the 32-pixel page icon (a grey edge two
// pixels wide around a white page) in the bar's strip at the window's left;
// the point to click on it.
inline std::optional<wxPoint> PrintItem(const wxImage& image) {
    if (!image.IsOk())
        return std::nullopt;
    const auto is = [&](int x, int y, int r, int g, int b) {
        return x >= 0 && y >= 0 && x < image.GetWidth() && y < image.GetHeight() && image.GetRed(x, y) == r &&
               image.GetGreen(x, y) == g && image.GetBlue(x, y) == b;
    };
    const auto grey = [&](int x, int y) { return is(x, y, 128, 128, 128); };
    const auto white = [&](int x, int y) { return is(x, y, 255, 255, 255); };
    for (int y = 0; y + 32 < image.GetHeight(); ++y)
        for (int x = 0; x < std::min(160, image.GetWidth()); ++x) {
            if (!grey(x, y) || !grey(x + 1, y) || grey(x - 1, y))
                continue;
            bool edge = true;
            for (int k = 0; k < 32 && edge; ++k)
                edge = grey(x, y + k) && grey(x + 1, y + k);
            bool page = edge;
            for (int k = 2; k < 22 && page; ++k)
                page = white(x + k, y + 2) && white(x + k, y + 29);
            if (page)
                return wxPoint(x + 12, y + 16);
        }
    return std::nullopt;
}

// An item of the outlook bar by a colour only its icon has (the piano roll's
// orange note bars: 240 140 30): a point on the icon.
inline std::optional<wxPoint> OutlookIconOf(const wxImage& image, unsigned char r, unsigned char g, unsigned char b) {
    const wxRect box = ColourBox(image, wxRect(0, 0, std::min(160, image.GetWidth()), image.GetHeight()), r, g, b);
    if (box.IsEmpty())
        return std::nullopt;
    return wxPoint(box.GetLeft() + 2, box.GetTop() + 2);
}

// Clicks the outlook bar's print item and waits for the page; the shot of
// the print layout (shot <shot>), or an empty image (a failure added) when
// no item or no page showed.
inline wxImage OpenPrintLayout(Program& p, const std::string& shot) {
    const std::optional<wxPoint> item =
        PollUntil([&] { return PrintItem(p.Shot(shot + "_outlook")); }, [](const auto& v) { return v.has_value(); });
    if (!item) {
        ADD_FAILURE() << "no print item in the outlook bar";
        return {};
    }
    // The page is shown when the middle of the window is mostly white; then
    // it stands still. A click the program was too busy to see (it is still
    // laying out its first view) is given again.
    wxImage page;
    for (int attempt = 0; attempt < 3 && (!page.IsOk() || PagePixels(page) <= 1000); ++attempt) {
        p.Sync();
        p.ClickAt(*item);
        page = PollUntil([&] { return p.Shot(shot); }, [](const wxImage& i) { return PagePixels(i) > 1000; },
                         std::chrono::seconds(15));
    }
    if (!page.IsOk() || PagePixels(page) <= 1000) {
        ADD_FAILURE() << "the print layout did not show";
        return {};
    }
    wxImage last = page;
    return PollUntil(
        [&] {
            const wxImage now = p.Shot(shot);
            const bool still = SameImage(now, last);
            last = now;
            return std::make_pair(still, now);
        },
        [](const auto& v) { return v.first; }, std::chrono::seconds(15))
        .second;
}

// Prints the pages through the print dialog to a PDF file: the desktop's
// "Print to File" printer (the first of the list), its file chosen, Print.
// True once the file is written and the dialog has gone.
inline bool PrintToFile(Program& p, const fs::path& pdf) {
    const auto visible = [](const std::string& title) {
        return Shell("xdotool search --onlyvisible --name '^" + title + "$' 2>/dev/null | head -1");
    };
    const auto waitFor = [&](const std::string& title) {
        return PollUntil([&] { return visible(title); }, [](const std::string& w) { return !w.empty(); });
    };
    p.Key("ctrl+p");
    const std::string dialog = waitFor("Print");
    if (dialog.empty())
        return false;
    p.Sync();
    Shell("xdotool windowfocus --sync " + dialog + " 2>/dev/null; xdotool key --clearmodifiers Down Tab Return");
    const std::string chooser = waitFor("Select a filename");
    if (chooser.empty())
        return false;
    p.Sync();
    Shell("xdotool windowfocus --sync " + chooser + " 2>/dev/null; xdotool key --clearmodifiers ctrl+a; xdotool type "
          "--delay 20 '" + pdf.string() + "'; xdotool key Return");
    PollUntil([&] { return visible("Select a filename"); }, [](const std::string& w) { return w.empty(); });
    Shell("xdotool windowfocus --sync " + dialog + " 2>/dev/null; xdotool key --clearmodifiers alt+p");
    PollUntil([&] { return visible("Print"); }, [](const std::string& w) { return w.empty(); });
    // Written whole: the file ends as a PDF ends.
    return PollUntil([&] { return PdfComplete(pdf); }, [](bool done) { return done; });
}

// Starts the program of the folder as built on a song and opens the print
// layout from the outlook bar; the shot of the layout (empty on failure).
inline wxImage StartInPrintLayout(Program& p, const fs::path& song, const std::vector<std::string>& env,
                                  const fs::path& log, const std::string& shot) {
    if (!p.Start(song.empty() ? std::vector<std::string>{} : std::vector<std::string>{song.string()}, env, log)) {
        ADD_FAILURE() << "the program did not start";
        return {};
    }
    if (!p.WaitWindow(song.empty() ? "unnamed" : song.filename().string())) {
        ADD_FAILURE() << "no main window";
        return {};
    }
    return OpenPrintLayout(p, shot);
}

}  // namespace qk::programtest
