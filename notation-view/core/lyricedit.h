// The lyric editor of the lyrics frame, without its windows. The editor shows
// one track's lyric text (a verse a line) and the song keeps it in its code
// page with CR LF between verses. The text crosses between them at one
// boundary (StoredLyricText / EditorLyricText). An asterisk typed in the
// editor stands for a blank: the editor keeps showing the asterisk while the
// song stores a blank, and an editor bound again shows what the song holds.
//
// A change goes into the song as the bytes of what changed: the rest of the
// lyric stays byte for byte as it was, also where its bytes are no character
// of the code page (the editor shows those as replacement characters and
// never writes them back). What the song's code page can't hold moves the
// song's texts to one that can (qk::FitSongText); what no code page can keep
// with the song's texts is refused, naming the character, and nothing
// changes. Each change is a step of the document's history; typing on at the
// end of the last step, and deleting on from it, add to that step while it
// is the last one and has not been undone, until a new word begins.
//
// On each change the melody scrolls to the note that carries the first
// changed syllable. Syllables are counted by one rule for the editor and for
// the song: on the stored form, where "a*b" is the two syllables "a " and "b"
// as the song sings them. The note is found by walking the track's syllable
// slots by the rule of the lyric rows under the notes (CSyllableSlotWalk).
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "notation-view/core/baredit.h"
#include "platform/codepage.h"
#include "platform/message.h"

class CMidiFile;

namespace qk::gallidor {

// The code page of the song's texts: the Chinese one its texts were found to
// be in, else the active one.
CodePage LyricCodePage(const CMidiFile& song);
// The song's bytes for the editor's text (UTF-8, any line ends): '*' becomes
// a blank, line ends become CR LF, the characters the code page's bytes.
std::string StoredLyricText(std::string_view editorText, const CodePage& page = CodePage::Active());
// The editor's text (UTF-8, LF line ends) for a track's lyric as the song holds it.
std::string EditorLyricText(const CMidiFile& song, int track);

// The tick of the note opening syllable slot n of the track (the slots of
// CSyllableSlotWalk); past the last slot, the last slot's tick; 0 for a track
// without notes. The walk moves the track's walk cursor.
int32_t SyllableSlotTick(CMidiFile& song, int track, int slot);

// Whether the song's lyric of the track is no longer what the editor's text
// stores (another view or a dialog changed it): the editor must be bound again.
bool LyricChangedElsewhere(const CMidiFile& song, int track, std::string_view editorText);

struct LyricChange {
    bool changed = false;  // the song's text changed
    int syllable = 0;      // the first changed syllable of the changed verse
    int32_t tick = 0;      // where the melody scrolls to
    // Refused: the new text holds `unfit`, which no code page keeps with the
    // song's texts; nothing changed and the editor must show its old text.
    bool refused = false;
    char32_t unfit = 0;
    // The editor's old text was not what the song holds (the lyric changed
    // elsewhere): nothing changed, the editor must be bound again.
    bool stale = false;
    // The song's texts moved to another code page for the change.
    bool moved = false;
};

// Stores the change from oldEditorText (the editor's text before it) to
// newEditorText in the track's lyric, commits it as a step of the document's
// history (when `commit` is given) and says where the melody scrolls to.
LyricChange ApplyLyricEdit(CMidiFile& song, int track, std::string_view oldEditorText,
                           std::string_view newEditorText, const CommitFn& commit = {});

// A new text of the song typed in the user interface (a text symbol's): its
// bytes in the song's code page. When that can't hold it the song's texts
// move to one that can first, as a step of the document's history of its
// own. Nothing (and `unfit` the character) when no code page keeps it with
// the song's texts.
std::optional<std::string> SongBytesForNewText(CMidiFile& song, std::string_view utf8, const CommitFn& commit,
                                               char32_t& unfit);

// The message that refuses a character: the character and its code point.
inline constexpr MessageId kLyricRefusal = {
    "Gallidor", 64590, "The lyric can't take \"%s\" (%s): no code page keeps it together with the song's texts. "
                       "Nothing was changed."};
Message LyricRefusal(char32_t unfit);

}  // namespace qk::gallidor

namespace qk::gallidor {

class CNumberedViewLogic;

// Scrolls the melody view so that the measure holding the tick is shown
// (the first shown measure when it was not); true when it scrolled.
bool ShowTickInView(CNumberedViewLogic& view, int32_t tick);

}  // namespace qk::gallidor
