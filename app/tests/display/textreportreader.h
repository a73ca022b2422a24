// Reading the running program's text report (its QK_TEXT_REPORT test hook,
// app/textreport.h): what it shows, where, and whether its last command is
// done; waits on what it reports.
#pragma once

#include <chrono>
#include <fstream>
#include <functional>
#include <optional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include <wx/gdicmn.h>

namespace qk::programtest {

struct ShownText {
    std::string kind;  // title, label, tip, item, page, selected, tool, status, column, cell, menu, menuitem, message,
                       // button, value
    wxRect rect;       // on the screen; empty when it has no place of its own
    bool enabled = true;
    std::string text;
    std::string window;  // in the ".seen" file: the title of its window
    int command = 0;     // a menu item's program id (-1 when it has none)
};

struct TextReport {
    int modal = 0;
    int modified = 0;  // open documents with changes not saved
    int commandWx = 0;
    int command = -1;  // the program's id of the last command
    bool done = true;
    long commands = 0;
    std::vector<ShownText> texts;

    // The first text of a kind that reads `text` (and has a place when `placed`).
    std::optional<ShownText> Find(const std::string& kind, const std::string& text, bool placed = true) const {
        for (const ShownText& t : texts)
            if (t.kind == kind && t.text == text && (!placed || !t.rect.IsEmpty()))
                return t;
        return std::nullopt;
    }
    bool Has(const std::string& kind, const std::string& text) const { return Find(kind, text, false).has_value(); }
    // At rest: no modal dialog, the last command done.
    bool Idle() const { return modal == 0 && done; }
};

namespace detail {
inline std::vector<std::string> SplitTabs(const std::string& line) {
    std::vector<std::string> parts;
    std::string part;
    std::istringstream in(line);
    while (std::getline(in, part, '\t'))
        parts.push_back(part);
    if (!line.empty() && line.back() == '\t')
        parts.emplace_back();
    return parts;
}
inline std::string Unescape(const std::string& s) {
    std::string out;
    for (size_t i = 0; i < s.size(); ++i) {
        if (s[i] == '\\' && i + 1 < s.size() && (s[i + 1] == 'n' || s[i + 1] == 't')) {
            out += s[i + 1] == 'n' ? '\n' : '\t';
            ++i;
        } else {
            out += s[i];
        }
    }
    return out;
}
// One text line "<kind>\t<x>\t<y>\t<w>\t<h>\t<enabled>\t<text>" from `first` on.
inline std::optional<ShownText> ParseText(const std::vector<std::string>& p, size_t first) {
    if (p.size() < first + 7)
        return std::nullopt;
    ShownText t;
    t.kind = p[first];
    t.rect = wxRect(std::stoi(p[first + 1]), std::stoi(p[first + 2]), std::stoi(p[first + 3]),
                    std::stoi(p[first + 4]));
    t.enabled = p[first + 5] == "1";
    t.text = Unescape(p[first + 6]);
    if (p.size() > first + 7)
        t.command = std::stoi(p[first + 7]);
    return t;
}
}  // namespace detail

inline TextReport ReadTextReport(const std::string& file) {
    TextReport r;
    std::ifstream in(file);
    std::string line;
    while (std::getline(in, line)) {
        if (line.rfind("modal ", 0) == 0) {
            r.modal = std::stoi(line.substr(6));
        } else if (line.rfind("modified ", 0) == 0) {
            r.modified = std::stoi(line.substr(9));
        } else if (line.rfind("command ", 0) == 0) {
            std::istringstream words(line.substr(8));
            std::string state;
            words >> r.commandWx >> r.command >> state >> r.commands;
            r.done = state == "done";
        } else if (auto t = detail::ParseText(detail::SplitTabs(line), 0)) {
            r.texts.push_back(*t);
        }
    }
    return r;
}

// Every text the program showed in the run ("<file>.seen").
inline std::vector<ShownText> ReadSeenTexts(const std::string& file) {
    std::vector<ShownText> out;
    std::ifstream in(file + ".seen");
    std::string line;
    while (std::getline(in, line)) {
        const auto p = detail::SplitTabs(line);
        if (auto t = detail::ParseText(p, 1)) {
            t->window = detail::Unescape(p[0]);
            out.push_back(*t);
        }
    }
    return out;
}

// Waits (at most `limit`) until the report passes `test`; the last report read.
inline TextReport WaitReport(const std::string& file, const std::function<bool(const TextReport&)>& test,
                             std::chrono::milliseconds limit = std::chrono::seconds(30)) {
    const auto until = std::chrono::steady_clock::now() + limit;
    TextReport r = ReadTextReport(file);
    while (!test(r) && std::chrono::steady_clock::now() < until) {
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
        r = ReadTextReport(file);
    }
    return r;
}

}  // namespace qk::programtest
