/*
 * Reads the two resource formats, numbered string tables and nested dialog layouts, from UTF-8
 * text into StringEntry and DialogLayout values, reporting problems rather than stopping.
 * LineReader is shared by both: it checks the encoding once, drops a byte-order mark, skips blank
 * and '#' lines, and splits each remaining line into tokens. ParseStringTable expects one id and
 * one text per line. DialogParser reads a "dialog" header, then ReadChildren recurses through
 * brace blocks, ParseItem checks each line against the KindRule table, and CheckIds looks for
 * duplicate ids across the finished tree.
 */
#include "platform/ui/resourcefile.h"

#include "platform/encoding.h"

#include <charconv>
#include <functional>
#include <set>

namespace qk {

std::string ResourceProblem::ToString() const {
    // A line of 0 leaves the number out, so {"a.txt", 0, "x"} gives "a.txt: x".
    std::string s = file;
    if (line > 0)
        s += ":" + std::to_string(line);
    return s + ": " + message;
}

bool IsValidUtf8(std::string_view content) {
    // An empty view is valid; the loop stops at the first sequence the decoder rejects, which it
    // signals with a length of 0.
    while (!content.empty()) {
        char32_t cp = 0;
        const int len = DecodeUtf8Char(content, cp);
        if (len == 0)
            return false;
        content.remove_prefix(static_cast<size_t>(len));
    }
    return true;
}

namespace {

// ---------------------------------------------------------------------------
// Lines and tokens

enum class TokenKind { Word, Number, Text, StringRef, Open, Close };

// number is set only for Number and StringRef tokens; a StringRef's value keeps the whole word
// with its '@'.
struct Token {
    TokenKind kind;
    std::string value;  // word, unescaped text, or the digits
    int number = 0;
};

// Holds a view of the content and references to the file name and problem list, so all three must
// outlive the reader.
class LineReader {
public:
    LineReader(std::string_view content, const std::string& file, ResourceProblems& problems)
        : content_(content), file_(file), problems_(problems) {
        if (!IsValidUtf8(content_)) {
            Problem(0, "not valid UTF-8");
            valid_ = false;
        }
        // The mark is removed only after the check, since it is itself valid UTF-8.
        if (content_.substr(0, 3) == "\xEF\xBB\xBF")
            content_.remove_prefix(3);
    }

    bool Valid() const { return valid_; }

    // The next line that is neither blank nor a comment, split into tokens.
    // False at the end of the content. A line with a bad token gives no tokens.
    bool Next(std::vector<Token>& tokens, int& lineNumber) {
        while (pos_ < content_.size()) {
            size_t end = content_.find('\n', pos_);
            if (end == std::string_view::npos)
                end = content_.size();
            std::string_view line = content_.substr(pos_, end - pos_);
            // On a last line without a newline this steps one past the size, which still ends the
            // loop; a trailing newline leaves pos_ at the size, so no empty line is counted.
            pos_ = end + 1;
            ++line_;
            // Accepts CRLF line ends.
            if (!line.empty() && line.back() == '\r')
                line.remove_suffix(1);
            tokens.clear();
            lineNumber = line_;
            const size_t first = line.find_first_not_of(" \t");
            // A '#' counts as a comment only as the first non-blank character; later on a line it
            // is part of a word.
            if (first == std::string_view::npos || line[first] == '#')
                continue;
            if (Tokenize(line, tokens))
                return true;
            // A line with a bad token still returns true, with no tokens, so callers skip it
            // without taking it for the end of the content; the tokenizer has already reported it.
            tokens.clear();
            return true;
        }
        return false;
    }

    void Problem(int line, std::string message) { problems_.push_back({file_, line, std::move(message)}); }

private:
    bool Tokenize(std::string_view line, std::vector<Token>& tokens) {
        size_t i = 0;
        while (i < line.size()) {
            const char c = line[i];
            if (c == ' ' || c == '\t') {
                ++i;
                continue;
            }
            if (c == '"') {
                std::string text;
                ++i;
                bool closed = false;
                while (i < line.size()) {
                    const char d = line[i++];
                    if (d == '"') {
                        closed = true;
                        break;
                    }
                    if (d != '\\') {
                        text += d;
                        continue;
                    }
                    // A backslash at the very end leaves closed false, so it is reported as a
                    // missing closing quote.
                    if (i >= line.size())
                        break;
                    const char e = line[i++];
                    switch (e) {
                    case 'n': text += '\n'; break;
                    case 't': text += '\t'; break;
                    case 'r': text += '\r'; break;
                    case '\\': text += '\\'; break;
                    case '"': text += '"'; break;
                    default:
                        Problem(line_, std::string("unknown escape \\") + e);
                        return false;
                    }
                }
                if (!closed) {
                    Problem(line_, "text without its closing quote");
                    return false;
                }
                // Rejects text glued to what follows, such as "a"b or "a""b".
                if (i < line.size() && line[i] != ' ' && line[i] != '\t') {
                    Problem(line_, "a text must be followed by a blank");
                    return false;
                }
                tokens.push_back({TokenKind::Text, std::move(text)});
                continue;
            }
            // Because words end only at a blank, braces must stand apart: "x{" is one word, not a
            // word and an Open.
            size_t end = line.find_first_of(" \t", i);
            if (end == std::string_view::npos)
                end = line.size();
            std::string_view word = line.substr(i, end - i);
            i = end;
            if (word.find('"') != std::string_view::npos) {
                Problem(line_, "a quote inside a word: " + std::string(word));
                return false;
            }
            if (word == "{") {
                tokens.push_back({TokenKind::Open, "{"});
            } else if (word == "}") {
                tokens.push_back({TokenKind::Close, "}"});
            } else if (word[0] == '@') {
                int id = 0;
                // "@", "@0" and "@70000" are all rejected.
                if (!ParseInt(word.substr(1), id) || id < 1 || id > kMaxResourceId) {
                    Problem(line_, "bad string reference: " + std::string(word));
                    return false;
                }
                tokens.push_back({TokenKind::StringRef, std::string(word), id});
            } else if (word[0] == '-' || (word[0] >= '0' && word[0] <= '9')) {
                int n = 0;
                if (!ParseInt(word, n)) {
                    Problem(line_, "bad number: " + std::string(word));
                    return false;
                }
                tokens.push_back({TokenKind::Number, std::string(word), n});
            } else {
                tokens.push_back({TokenKind::Word, std::string(word)});
            }
        }
        return true;
    }

public:
    // The whole string must be consumed; a leading '+' or blank fails, and a value too large for
    // int fails through the error code.
    static bool ParseInt(std::string_view s, int& value) {
        if (s.empty())
            return false;
        const auto [end, ec] = std::from_chars(s.data(), s.data() + s.size(), value);
        return ec == std::errc() && end == s.data() + s.size();
    }

private:
    std::string_view content_;
    const std::string& file_;
    ResourceProblems& problems_;
    size_t pos_ = 0;
    // Counts every physical line, blank and comment lines too, so reported numbers match the file.
    int line_ = 0;
    bool valid_ = true;
};

}  // namespace

// ---------------------------------------------------------------------------
// String tables

std::vector<StringEntry> ParseStringTable(std::string_view content, const std::string& fileName,
                                          ResourceProblems& problems) {
    std::vector<StringEntry> entries;
    LineReader reader(content, fileName, problems);
    // Invalid encoding gives an empty table; the problem is already recorded.
    if (!reader.Valid())
        return entries;
    std::set<int> seen;
    std::vector<Token> tokens;
    int line = 0;
    while (reader.Next(tokens, line)) {
        if (tokens.empty())
            continue;  // the tokenizer reported it
        // Exactly an id and a literal text; a string reference or a third token is rejected.
        if (tokens.size() != 2 || tokens[0].kind != TokenKind::Number || tokens[1].kind != TokenKind::Text) {
            reader.Problem(line, "expected: <id> \"<text>\"");
            continue;
        }
        const int id = tokens[0].number;
        // Number tokens may be 0, negative or above the limit, so the range is checked here.
        if (id < 1 || id > kMaxResourceId) {
            reader.Problem(line, "string id out of range 1..65535: " + tokens[0].value);
            continue;
        }
        // The first line with an id is kept; a later one with the same id is reported and dropped.
        if (!seen.insert(id).second) {
            reader.Problem(line, "string " + std::to_string(id) + " appears twice");
            continue;
        }
        entries.push_back({id, std::move(tokens[1].value), line});
    }
    return entries;
}

// ---------------------------------------------------------------------------
// Dialog layouts

namespace {

// What one kind of dialog line allows: whether it takes a control id, a text, a brace block, which
// options beyond the common ones, and for a block what its lines must be.
struct KindRule {
    DialogItemKind kind;
    const char* name;
    enum IdRule { NoId, OptionalId, NeedsId } id;
    enum TextRule { NoText, OptionalText, NeedsText } text;
    enum BlockRule { NoBlock, OptionalBlock, NeedsBlock } block;
    std::set<std::string, std::less<>> options;  // beyond the common ones
    DialogItemKind childKind;                     // for blocks of parts (Column, Item); else Label = any control
};

const std::vector<KindRule>& Rules() {
    using K = DialogItemKind;
    using R = KindRule;
    // Built once; every DialogItemKind has a row, and FindRule and RuleOf search it in order.
    static const std::vector<KindRule> rules = {
        {K::HBox, "hbox", R::NoId, R::NoText, R::NeedsBlock, {}, K::Label},
        {K::VBox, "vbox", R::NoId, R::NoText, R::NeedsBlock, {}, K::Label},
        {K::Grid, "grid", R::NoId, R::NoText, R::NeedsBlock, {"cols", "growcol"}, K::Label},
        {K::Group, "group", R::OptionalId, R::NeedsText, R::NeedsBlock, {}, K::Label},
        {K::Label, "label", R::OptionalId, R::NeedsText, R::NoBlock, {"right", "center"}, K::Label},
        {K::Edit, "edit", R::NeedsId, R::OptionalText, R::NoBlock, {"multiline", "readonly", "password"}, K::Label},
        {K::Combo, "combo", R::NeedsId, R::NoText, R::OptionalBlock, {"sorted"}, K::Item},
        {K::Choice, "choice", R::NeedsId, R::NoText, R::OptionalBlock, {}, K::Item},
        {K::List, "list", R::NeedsId, R::NoText, R::OptionalBlock, {"multi", "sorted"}, K::Item},
        {K::Report, "report", R::NeedsId, R::NoText, R::OptionalBlock, {"single", "noheader"}, K::Column},
        {K::Check, "check", R::NeedsId, R::NeedsText, R::NoBlock, {"checked"}, K::Label},
        {K::Radio, "radio", R::NeedsId, R::NeedsText, R::NoBlock, {"first", "checked"}, K::Label},
        {K::Button, "button", R::NeedsId, R::NeedsText, R::NoBlock, {"default"}, K::Label},
        {K::Slider, "slider", R::NeedsId, R::NoText, R::NoBlock, {"min", "max", "value", "vertical"}, K::Label},
        {K::Spin, "spin", R::NeedsId, R::NoText, R::NoBlock, {"min", "max", "value"}, K::Label},
        {K::Bitmap, "bitmap", R::OptionalId, R::NoText, R::NoBlock, {"bitmap"}, K::Label},
        {K::Line, "line", R::NoId, R::NoText, R::NoBlock, {"vertical"}, K::Label},
        {K::Space, "space", R::NoId, R::NoText, R::NoBlock, {}, K::Label},
        {K::Custom, "custom", R::NeedsId, R::NoText, R::NoBlock, {}, K::Label},
        {K::Column, "column", R::NoId, R::NeedsText, R::NoBlock, {"right", "center"}, K::Label},
        {K::Item, "item", R::NoId, R::NeedsText, R::NoBlock, {}, K::Label},
        {K::Buttons, "buttons", R::NoId, R::NoText, R::NoBlock,
         {"ok", "cancel", "yes", "no", "close", "help"}, K::Label},
    };
    return rules;
}

const std::set<std::string, std::less<>>& CommonOptions() {
    // Common options are added for every kind except column, item and buttons.
    static const std::set<std::string, std::less<>> common = {"w", "h", "grow", "disabled", "hidden"};
    return common;
}

// Options whose value must be an integer.
bool IsNumericOption(std::string_view name) {
    // Only decides the value's form; whether the option is allowed at all comes from the kind's
    // rule.
    return name == "w" || name == "h" || name == "cols" || name == "growcol" || name == "min" || name == "max" ||
           name == "value" || name == "bitmap";
}

const KindRule* FindRule(std::string_view name) {
    for (const auto& r : Rules())
        if (name == r.name)
            return &r;
    return nullptr;
}

// Falls back to the first row (hbox) for a value with no row.
const KindRule& RuleOf(DialogItemKind kind) {
    for (const auto& r : Rules())
        if (r.kind == kind)
            return r;
    return Rules().front();
}

// A container's lines may be any control, whatever its rule's childKind says.
bool IsContainer(DialogItemKind kind) {
    return kind == DialogItemKind::HBox || kind == DialogItemKind::VBox || kind == DialogItemKind::Grid ||
           kind == DialogItemKind::Group;
}

// Reads texts (none, one, three or a string reference) from tokens[pos...].
bool ReadText(const std::vector<Token>& tokens, size_t& pos, LocalText& text, std::string& error) {
    // A reference takes the place of texts: any text after "@5" is left for the caller, which
    // reports it as unexpected.
    if (pos < tokens.size() && tokens[pos].kind == TokenKind::StringRef) {
        text.stringId = tokens[pos].number;
        ++pos;
        return true;
    }
    int count = 0;
    // Counts beyond three so the error can give the real number, e.g. two texts give "not 2".
    while (pos < tokens.size() && tokens[pos].kind == TokenKind::Text) {
        if (count < 3)
            text.text[count] = tokens[pos].value;
        ++count;
        ++pos;
    }
    if (count == 2 || count > 3) {
        error = "give one text or three (English, Simplified Chinese, Traditional Chinese), not " +
                std::to_string(count);
        return false;
    }
    // All three empty is accepted; a non-empty English with an empty translation is not.
    if (count == 3 && !text.text[0].empty() && (text.text[1].empty() || text.text[2].empty())) {
        error = "a translation is empty";
        return false;
    }
    // One text fills all three languages: "OK" becomes {"OK", "OK", "OK"} with count 1.
    if (count == 1)
        text.text[1] = text.text[2] = text.text[0];
    text.count = count;
    return true;
}

// Owns its LineReader, so every nested call reads from the same position in the content; file_
// refers to the caller's name.
class DialogParser {
public:
    DialogParser(std::string_view content, const std::string& file, ResourceProblems& problems)
        : reader_(content, file, problems), file_(file) {}

    std::vector<DialogLayout> Parse() {
        std::vector<DialogLayout> dialogs;
        if (!reader_.Valid())
            return dialogs;
        std::vector<Token> tokens;
        int line = 0;
        while (reader_.Next(tokens, line)) {
            if (tokens.empty())
                continue;
            // A stray line that opens a block has the whole block skipped, so its lines are not
            // met again as top-level lines.
            if (tokens[0].kind != TokenKind::Word || tokens[0].value != "dialog") {
                reader_.Problem(line, "expected a dialog: dialog <id> <title> {");
                SkipBlockIfOpened(tokens);
                continue;
            }
            DialogLayout dialog;
            dialog.file = file_;
            dialog.line = line;
            dialog.body.kind = DialogItemKind::VBox;
            dialog.body.line = line;
            size_t pos = 1;
            std::string error;
            // A dialog id uses the wider range 1..65535, not the control id range.
            if (pos >= tokens.size() || tokens[pos].kind != TokenKind::Number || tokens[pos].number < 1 ||
                tokens[pos].number > kMaxResourceId) {
                reader_.Problem(line, "a dialog needs an id 1..65535");
                SkipBlockIfOpened(tokens);
                continue;
            }
            dialog.id = tokens[pos++].number;
            // A bad or missing title is reported, but the dialog is still read.
            if (!ReadText(tokens, pos, dialog.title, error)) {
                reader_.Problem(line, error);
            } else if (!dialog.title.Present()) {
                reader_.Problem(line, "a dialog needs a title");
            }
            // The only dialog options are w and h, stored on the body; problems with them are
            // reported without dropping the dialog.
            ReadOptions(tokens, pos, dialog.body, line, {"w", "h"}, "dialog");
            // The '{' must be the last token; without it the dialog is dropped and its item lines
            // then reach the top level, each reported as not a dialog.
            if (pos >= tokens.size() || tokens[pos].kind != TokenKind::Open || pos + 1 != tokens.size()) {
                reader_.Problem(line, "a dialog line ends with {");
                continue;
            }
            // An unterminated block has consumed the rest of the content, so parsing ends with the
            // dialogs read so far; this one is not added.
            if (!ReadChildren(dialog.body, DialogItemKind::Label, line))
                return dialogs;  // unterminated: reported
            // Runs on what was kept; items dropped as bad take no part in the check.
            CheckIds(dialog);
            dialogs.push_back(std::move(dialog));
        }
        return dialogs;
    }

private:
    // Reads and discards up to the matching brace, nested blocks included, reporting nothing, not
    // even a missing brace.
    void SkipBlockIfOpened(const std::vector<Token>& tokens) {
        if (tokens.empty() || tokens.back().kind != TokenKind::Open)
            return;
        DialogItem sink;
        ReadChildren(sink, DialogItemKind::Label, 0, /*quiet=*/true);
    }

    // Consumes Word tokens from pos, splitting each at its first '=': "w=200" gives w and 200,
    // "grow" gives grow and "". It stops at the first non-word, leaving pos there, and returns
    // false if any option had a problem.
    bool ReadOptions(const std::vector<Token>& tokens, size_t& pos, DialogItem& item, int line,
                     const std::set<std::string, std::less<>>& allowed, std::string_view what) {
        bool ok = true;
        while (pos < tokens.size() && tokens[pos].kind == TokenKind::Word) {
            const std::string& word = tokens[pos].value;
            const size_t eq = word.find('=');
            std::string name = word.substr(0, eq);
            std::string value = eq == std::string::npos ? std::string() : word.substr(eq + 1);
            ++pos;
            if (!allowed.count(name)) {
                reader_.Problem(line, "unknown option for " + std::string(what) + ": " + name);
                ok = false;
                continue;
            }
            int n = 0;
            // "w=" fails here because an empty value is no number.
            if (IsNumericOption(name) && !LineReader::ParseInt(value, n)) {
                reader_.Problem(line, "option " + name + " needs a number");
                ok = false;
                continue;
            }
            // "grow=" is refused even with nothing after the '=', since the '=' itself gives a
            // value.
            if (!IsNumericOption(name) && eq != std::string::npos) {
                reader_.Problem(line, "option " + name + " takes no value");
                ok = false;
                continue;
            }
            // The first value given is kept.
            if (!item.options.emplace(name, value).second) {
                reader_.Problem(line, "option " + name + " given twice");
                ok = false;
            }
        }
        return ok;
    }

    // Reads the children of `parent` up to its closing brace. False at the end of
    // the content without one.
    bool ReadChildren(DialogItem& parent, DialogItemKind partKind, int openLine, bool quiet = false) {
        // partKind Label means any control except column and item; any other value admits only
        // lines of that kind.
        std::vector<Token> tokens;
        int line = 0;
        while (reader_.Next(tokens, line)) {
            if (tokens.empty())
                continue;
            if (tokens[0].kind == TokenKind::Close) {
                // A '}' always closes the block; tokens after it are reported but the block still
                // ends.
                if (tokens.size() != 1 && !quiet)
                    reader_.Problem(line, "nothing may follow }");
                return true;
            }
            if (quiet) {
                // When skipping, a nested block is skipped as a whole so its '}' does not end this
                // one.
                if (tokens.back().kind == TokenKind::Open) {
                    DialogItem sink;
                    if (!ReadChildren(sink, DialogItemKind::Label, line, true))
                        return false;
                }
                continue;
            }
            DialogItem item;
            // The item is parsed even when bad, and its block read anyway, so braces stay in step.
            const bool opened = ParseItem(tokens, line, item);
            const KindRule& rule = RuleOf(item.kind);
            bool placeOk = true;
            if (partKind == DialogItemKind::Label) {
                if (item.kind == DialogItemKind::Column || item.kind == DialogItemKind::Item) {
                    reader_.Problem(line, std::string(rule.name) + " belongs inside a " +
                                              (item.kind == DialogItemKind::Column ? "report" : "combo, choice or list"));
                    placeOk = false;
                }
            } else if (item.kind != partKind) {
                // E.g. inside "list 101 {" only item lines belong, so a label there is reported.
                reader_.Problem(line, "only " + std::string(DialogItemKindName(partKind)) + " lines belong here");
                placeOk = false;
            }
            if (opened) {
                // A container admits any control; a control with a block uses its rule's part, so
                // a report reads columns. A line of unknown kind keeps the Label rule, so its
                // block is read as controls.
                const DialogItemKind childPart = IsContainer(item.kind) ? DialogItemKind::Label : rule.childKind;
                // Only the innermost unterminated block reports; outer levels return false
                // silently.
                if (!ReadChildren(item, childPart, line))
                    return false;
            }
            // A misplaced or bad item is dropped together with all its children.
            if (placeOk && item.line > 0)
                parent.children.push_back(std::move(item));
        }
        if (!quiet)
            reader_.Problem(openLine, "{ without its closing }");
        return false;
    }

    // Parses one item line. Returns true when the line opens a block (whose
    // children the caller reads, even when the line itself was bad). A bad line
    // leaves item.line at 0.
    bool ParseItem(const std::vector<Token>& tokens, int line, DialogItem& item) {
        // Callers never pass an empty token list. Whether the line opens a block is decided first,
        // so the block is read even when the line is bad.
        const bool opens = tokens.back().kind == TokenKind::Open;
        if (tokens[0].kind != TokenKind::Word) {
            reader_.Problem(line, "a line starts with the kind of item");
            return opens;
        }
        const KindRule* rule = FindRule(tokens[0].value);
        if (!rule) {
            reader_.Problem(line, "unknown kind of item: " + tokens[0].value);
            return opens;
        }
        item.kind = rule->kind;
        bool ok = true;
        size_t pos = 1;
        // The id is optional as a token; a kind that needs one is checked below. A number placed
        // after a text is not taken as an id.
        if (pos < tokens.size() && tokens[pos].kind == TokenKind::Number) {
            item.id = tokens[pos].number;
            ++pos;
            if (rule->id == KindRule::NoId) {
                reader_.Problem(line, std::string(rule->name) + " takes no id");
                ok = false;
            } else if (!IsValidControlId(item.id)) {
                reader_.Problem(line, "control id must be -1 or 1..32767 outside 4999..5999: " +
                                          std::to_string(item.id));
                ok = false;
            }
        }
        // item.id starts at -1, so both a missing id and an explicit -1 fail here.
        if (rule->id == KindRule::NeedsId && item.id <= 0) {
            reader_.Problem(line, std::string(rule->name) + " needs a control id");
            ok = false;
        }
        std::string error;
        if (!ReadText(tokens, pos, item.text, error)) {
            reader_.Problem(line, error);
            ok = false;
        } else if (rule->text == KindRule::NeedsText && !item.text.Present()) {
            reader_.Problem(line, std::string(rule->name) + " needs a text");
            ok = false;
        } else if (rule->text == KindRule::NoText && item.text.Present()) {
            reader_.Problem(line, std::string(rule->name) + " takes no text");
            ok = false;
        }
        // Column, item and buttons get no common options; column gets only w, e.g. "column "Name"
        // w=80 right".
        std::set<std::string, std::less<>> allowed = rule->options;
        if (rule->kind != DialogItemKind::Column && rule->kind != DialogItemKind::Item &&
            rule->kind != DialogItemKind::Buttons)
            allowed.insert(CommonOptions().begin(), CommonOptions().end());
        if (rule->kind == DialogItemKind::Column)
            allowed.insert("w");
        if (!ReadOptions(tokens, pos, item, line, allowed, rule->name))
            ok = false;
        const size_t end = opens ? tokens.size() - 1 : tokens.size();
        // E.g. "label "x" 5" leaves pos at the number, reported as "unexpected 5".
        if (pos < end) {
            reader_.Problem(line, "unexpected " + tokens[pos].value);
            ok = false;
        }
        if (opens && rule->block == KindRule::NoBlock) {
            reader_.Problem(line, std::string(rule->name) + " takes no block");
            ok = false;
        }
        if (!opens && rule->block == KindRule::NeedsBlock) {
            reader_.Problem(line, std::string(rule->name) + " needs a block: end the line with {");
            ok = false;
        }
        // An absent cols reads as the default 0, so it fails the same as cols=0.
        if (rule->kind == DialogItemKind::Grid && item.IntOption("cols", 0) < 1) {
            reader_.Problem(line, "grid needs cols=<n> of at least 1");
            ok = false;
        }
        if (rule->kind == DialogItemKind::Bitmap && item.IntOption("bitmap", 0) < 1) {
            reader_.Problem(line, "bitmap needs bitmap=<bitmap id>");
            ok = false;
        }
        // The defaults are 0 and 100, so "slider 1001 min=150" with no max is reported.
        if ((rule->kind == DialogItemKind::Slider || rule->kind == DialogItemKind::Spin) &&
            item.IntOption("min", 0) > item.IntOption("max", 100)) {
            reader_.Problem(line, "min is above max");
            ok = false;
        }
        // An unknown name is already refused by the allowed set; this catches a bare "buttons".
        if (rule->kind == DialogItemKind::Buttons && item.options.empty()) {
            reader_.Problem(line, "buttons names at least one of ok cancel yes no close help");
            ok = false;
        }
        if (ok)
            item.line = line;
        return opens;
    }

    // Walks the tree depth first in file order, so a duplicate is reported at its later line,
    // naming the earlier one. Standard button names count as ids: "button 1 "Go"" next to "buttons
    // ok" uses id 1 twice.
    void CheckIds(const DialogLayout& dialog) {
        std::map<int, int> seen;  // id -> line
        static const std::pair<const char*, int> kStandard[] = {{"ok", 1},    {"cancel", 2}, {"yes", 6},
                                                                {"no", 7},    {"close", 8},  {"help", 9}};
        std::function<void(const DialogItem&)> walk = [&](const DialogItem& item) {
            std::vector<int> ids;
            if (item.id > 0)
                ids.push_back(item.id);
            if (item.kind == DialogItemKind::Buttons)
                for (const auto& [name, id] : kStandard)
                    if (item.Has(name))
                        ids.push_back(id);
            for (int id : ids) {
                auto [it, fresh] = seen.emplace(id, item.line);
                if (!fresh)
                    reader_.Problem(item.line, "control id " + std::to_string(id) + " is used twice (line " +
                                                   std::to_string(it->second) + ")");
            }
            for (const auto& c : item.children)
                walk(c);
        };
        walk(dialog.body);
    }

    LineReader reader_;
    const std::string& file_;
};

}  // namespace

// E.g. DialogItemKind::Item gives "item".
std::string_view DialogItemKindName(DialogItemKind kind) { return RuleOf(kind).name; }

// E.g. 0 and 5000 are refused; 4998, 6000 and -1 are accepted.
bool IsValidControlId(int id) { return id == -1 || (id >= 1 && id <= 32767 && !(id >= 4999 && id <= 5999)); }

// An absent option, or a value that is no integer such as the "" of a flag, gives the default.
int DialogItem::IntOption(std::string_view option, int defaultValue) const {
    auto it = options.find(option);
    int value = 0;
    if (it == options.end() || !LineReader::ParseInt(it->second, value))
        return defaultValue;
    return value;
}

// Only items with an id above 0, so a buttons row's standard ids are not listed. The pointers
// point into body and hold only while the layout lives unchanged.
std::vector<const DialogItem*> DialogLayout::Controls() const {
    std::vector<const DialogItem*> out;
    std::function<void(const DialogItem&)> walk = [&](const DialogItem& item) {
        if (item.id > 0)
            out.push_back(&item);
        for (const auto& c : item.children)
            walk(c);
    };
    walk(body);
    return out;
}

std::vector<DialogLayout> ParseDialogFile(std::string_view content, const std::string& fileName,
                                          ResourceProblems& problems) {
    DialogParser parser(content, fileName, problems);
    return parser.Parse();
}

}  // namespace qk
