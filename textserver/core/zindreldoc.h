// The text-item server's document: one text-item record (a plain text, a
// title, or the song's key and time signature), its ".rtxt" file, and its
// drawing on any canvas.
//
// ".rtxt", in order: the text (archive string), colour u32, the face name
// (archive string), six bytes (italic, output precision, pitch and family,
// quality, strike-out, underline), five i32 (height in points, width, weight,
// escapement, orientation), kind u32, key i8, beats u8, beat unit u8, and
// last the font's character set u8, which says the code page of the text's
// bytes (GB2312: GBK, Big5, else the interface's). A file that ends before
// the character set (written before it was kept) leaves the record's own; the
// clip precision is not stored. Reading checks every value and is all or
// nothing.
//
// The text's bytes are in the code page of the font's character set, so
// that a text keeps every character typed whatever the interface language:
// a text the interface's code page can't hold is kept in one that can
// (SetTextFromUi).
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "platform/canvas/canvas.h"
#include "platform/codepage.h"
#include "textserver/core/textitemrecord.h"

namespace qk {

// The class id the server is registered under.
inline constexpr const char* kZindrelClassId = "{2A640FA3-F70A-11D2-A3D7-0080C867570E}";
// What the server item says its extent is before it has drawn (HIMETRIC).
inline constexpr int kZindrelDefaultExtent = 3000;

// The code page in which the bytes of a text in a font of the character set
// are read (as the canvas reads them).
CodePage TextCodePage(uint8_t charSet);

class CZindrelDoc {
public:
    // A new document: text " ", the given font (the system's GUI font), colour
    // 0, kind text, key bytes 0.
    explicit CZindrelDoc(const LogFont& guiFont = DefaultGuiFont());

    static LogFont DefaultGuiFont();

    TextItemRecord& Record() { return record_; }
    const TextItemRecord& Record() const { return record_; }
    bool IsModified() const { return modified_; }
    void SetModified(bool m) { modified_ = m; }

    // The ".rtxt" bytes, and back (FormatError; the record unchanged then).
    std::vector<uint8_t> Store() const;
    void Load(const std::vector<uint8_t>& bytes);

    // Takes a pending record of the block into the document: for a text or a
    // title the font, face, text, kind, key bytes and colour; for a key the
    // colour, kind and key bytes only. Clears the block's pending flag. A
    // record that is not pending, or that fails the checks, is left alone
    // (false).
    bool TakePending(TextItemRecord& block);

    // Draws the item with its top-left corner at the canvas's origin and
    // returns its size in the canvas's units: text lines (split at LF, a CR
    // before the LF dropped) one under the other, or the key and time
    // signature in the music font. Nothing drawn: the extent of "A".
    Size DrawItem(Canvas& canvas) const;
    Size DrawText(Canvas& canvas, bool draw) const;
    Size DrawKey(Canvas& canvas, bool draw) const;

    // The text for a window (UTF-8, lines in LF), read in the code page of
    // the font's character set.
    std::string TextForUi() const;
    // A window's text (UTF-8, any line ends) as the record's text: in the
    // code page the text is in now if that holds every character, else the
    // interface's, else GBK, else Big5 (else the one that loses least); the
    // font's character set follows the code page chosen.
    void SetTextFromUi(std::string_view utf8);

    // The key's name as drawn (the sign, if any, then the letter); empty for
    // a key outside -7..+7.
    static std::string KeySign(int key);
    static std::string KeyLetter(int key);

private:
    TextItemRecord record_;
    bool modified_ = false;
};

}  // namespace qk
