// The lyric editor of the lyrics frame, without its windows. The editor shows
// one track's lyric text (a verse a line) and the song keeps it in its code
// page with CR LF between verses. The text crosses between them at one
// boundary (StoredText / EditorText). An asterisk typed in the editor stands
// for a blank: the editor keeps showing the asterisk while the song stores a
// blank, and an editor bound again shows what the song holds.
//
// On each change the melody scrolls to the note that carries the first
// changed syllable. Syllables are counted by one rule for the editor and for
// the song: on the stored form, where "a*b" is the two syllables "a " and "b"
// as the song sings them. The note is found by walking the track's syllable
// slots by the rule of the lyric rows under the notes (CSyllableSlotWalk).
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "platform/codepage.h"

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
};

// Stores the editor's new text as the track's lyric and says where the melody
// scrolls to. oldEditorText is the editor's text before the change.
LyricChange ApplyLyricEdit(CMidiFile& song, int track, std::string_view oldEditorText,
                           std::string_view newEditorText);

}  // namespace qk::gallidor

namespace qk::gallidor {

class CNumberedViewLogic;

// Scrolls the melody view so that the measure holding the tick is shown
// (the first shown measure when it was not); true when it scrolled.
bool ShowTickInView(CNumberedViewLogic& view, int32_t tick);

}  // namespace qk::gallidor
