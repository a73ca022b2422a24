// The logic of the track-settings dialog ("TrackInfo"): per track after the
// first its melody and lyric colours and its voices, the note font size of a
// voice, the lyric font and whether chords and lyrics show. The score keeps
// sizes for two voices only: a third or later voice shows and sets the second
// voice's size. Every size typed is checked (8 to 48) before it is kept, and
// nothing reaches the score before OK.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "score/core/printsettings.h"
#include "score/lucimber.h"

class CMidiFile;

namespace orvedal {

class TrackInfoPresenter {
public:
    static constexpr int kMinSize = 8;
    static constexpr int kMaxSize = 48;
    // "Track" and "Voice" in the language in force.
    TrackInfoPresenter(CPrintScore& score, CMidiFile& song, std::string trackWord = "Track",
                       std::string voiceWord = "Voice");

    // "Track-1", "Track-2", ... one per track after the first.
    std::vector<std::string> TrackRows() const;
    // "Voice-0", "Voice-1", ... one per voice of the selected track.
    std::vector<std::string> VoiceRows() const;
    int SelectedTrackRow() const { return trackRow_; }
    int SelectedVoice() const { return voice_; }
    // The size the field shows for the selected voice.
    std::string SizeText() const;

    // Selecting a track: its colours, its first voice.
    void SelectTrackRow(int row);
    // Selecting a voice: the field's text is first kept as the size of the
    // voice selected before. A text that is not a size of 8 to 48 refuses
    // the switch (false: the voice stays selected, nothing is kept).
    bool SelectVoice(int voice, std::string_view fieldText);

    uint32_t MelodyColour() const;
    uint32_t LyricColour() const;
    void SetMelodyColour(uint32_t colorref);
    void SetLyricColour(uint32_t colorref);

    bool ShowChords() const { return showChords_; }
    bool ShowLyric() const { return showLyric_; }
    void SetShowChords(bool on) { showChords_ = on; }
    void SetShowLyric(bool on) { showLyric_ = on; }
    const LyricLogFont& LyricFont() const { return lyricFont_; }
    void SetLyricFont(const LyricLogFont& font) { lyricFont_ = font; }

    // OK: the field's text becomes the selected voice's size (refused, false,
    // when it is not a size of 8 to 48: nothing reaches the score), then the
    // sizes, the fonts, the colours, the lyric font and the two flags go to
    // the score.
    bool Accept(std::string_view fieldText);

    // A size typed in the field (8 to 48), or -1.
    static int ParseSize(std::string_view text);

private:
    struct Track {
        int number;
        int voices;
        uint32_t melody;
        uint32_t lyric;
    };
    // The stored size a voice shows and sets (0 or 1).
    static int SizeSlot(int voice) { return voice <= 0 ? 0 : 1; }

    CPrintScore& score_;
    std::string trackWord_, voiceWord_;
    std::vector<Track> tracks_;
    int sizes_[2];
    int trackRow_ = 0;
    int voice_ = 0;
    bool showChords_;
    bool showLyric_;
    LyricLogFont lyricFont_;
};

}  // namespace orvedal
