/*
 * Keeps a copy of the score's font sizes, track colours, lyric font and show flags for editing,
 * and writes them back to the score only in Accept. The constructor builds one Track per song
 * track from 1 up to 99, with its voice count. SelectTrackRow and SelectVoice move the selection
 * that SizeText and the colour getters and setters read. Every size entered passes ParseSize
 * first. With no tracks the selection stays at row 0, the colour getters give 0 and the setters do
 * nothing.
 */
#include "printview/core/trackinfo.h"

#include <algorithm>
#include <cctype>

#include "model/midifile.h"
#include "score/core/printsettings.h"

namespace orvedal {

TrackInfoPresenter::TrackInfoPresenter(CPrintScore& score, CMidiFile& song, std::string trackWord,
                                       std::string voiceWord)
    : score_(score),
      trackWord_(std::move(trackWord)),
      voiceWord_(std::move(voiceWord)),
      showChords_(score.IsShowRoot() != 0),
      showLyric_(score.IsShowLyric() != 0),
      lyricFont_(score.GetLyricFont()) {
    // A stored size out of range shows as the nearest size the dialog takes.
    for (int v = 0; v < 2; ++v)
        sizes_[v] = std::clamp(score.GetFontSize(v), kMinSize, kMaxSize);
    // Track 0 is skipped, and at most tracks 1 to 99 get a row. A missing note list or an empty
    // chain still counts as one voice.
    for (int t = 1; t < std::min(song.GetTrackCount(), 100); ++t) {
        CNoteList* list = song.GetNoteList(t);
        tracks_.push_back({t, list ? std::max(1, list->GetChainLength()) : 1, score.GetTrackColor(t),
                           score.GetLyricColor(t)});
    }
}

std::vector<std::string> TrackInfoPresenter::TrackRows() const {
    std::vector<std::string> rows;
    for (const Track& t : tracks_)
        rows.push_back(trackWord_ + "-" + std::to_string(t.number));
    return rows;
}

std::vector<std::string> TrackInfoPresenter::VoiceRows() const {
    std::vector<std::string> rows;
    // An out-of-range row, as when the song has no tracks, gives no voice rows.
    if (trackRow_ < 0 || trackRow_ >= static_cast<int>(tracks_.size()))
        return rows;
    for (int v = 0; v < tracks_[static_cast<size_t>(trackRow_)].voices; ++v)
        rows.push_back(voiceWord_ + "-" + std::to_string(v));
    return rows;
}

std::string TrackInfoPresenter::SizeText() const { return std::to_string(sizes_[SizeSlot(voice_)]); }

void TrackInfoPresenter::SelectTrackRow(int row) {
    if (row < 0 || row >= static_cast<int>(tracks_.size()))
        return;
    trackRow_ = row;
    voice_ = 0;
}

int TrackInfoPresenter::ParseSize(std::string_view text) {
    while (!text.empty() && std::isspace(static_cast<unsigned char>(text.front())))
        text.remove_prefix(1);
    while (!text.empty() && std::isspace(static_cast<unsigned char>(text.back())))
        text.remove_suffix(1);
    // Trimmed text longer than three characters is refused before the loop, so the value cannot
    // overflow. For example, " 12 " gives 12, "049" gives 49 and is refused as above 48, and "+8"
    // is refused at the sign.
    if (text.empty() || text.size() > 3)
        return -1;
    int value = 0;
    for (char c : text) {
        if (c < '0' || c > '9')
            return -1;
        value = value * 10 + (c - '0');
    }
    return value >= kMinSize && value <= kMaxSize ? value : -1;
}

bool TrackInfoPresenter::SelectVoice(int voice, std::string_view fieldText) {
    const int size = ParseSize(fieldText);
    if (size < 0)
        return false;
    // The size goes to the slot of the voice selected before the switch. The new voice is then
    // clamped into the track's voices: asking for voice 3 on a two-voice track selects voice 1.
    sizes_[SizeSlot(voice_)] = size;
    const int voices = trackRow_ >= 0 && trackRow_ < static_cast<int>(tracks_.size())
                           ? tracks_[static_cast<size_t>(trackRow_)].voices
                           : 1;
    voice_ = std::clamp(voice, 0, std::max(0, voices - 1));
    return true;
}

uint32_t TrackInfoPresenter::MelodyColour() const {
    return trackRow_ < static_cast<int>(tracks_.size()) ? tracks_[static_cast<size_t>(trackRow_)].melody : 0;
}

uint32_t TrackInfoPresenter::LyricColour() const {
    return trackRow_ < static_cast<int>(tracks_.size()) ? tracks_[static_cast<size_t>(trackRow_)].lyric : 0;
}

void TrackInfoPresenter::SetMelodyColour(uint32_t colorref) {
    // Only the low 24 bits are kept, so 0x02FF0000 becomes 0xFF0000.
    if (trackRow_ < static_cast<int>(tracks_.size()))
        tracks_[static_cast<size_t>(trackRow_)].melody = colorref & 0xFFFFFF;
}

void TrackInfoPresenter::SetLyricColour(uint32_t colorref) {
    if (trackRow_ < static_cast<int>(tracks_.size()))
        tracks_[static_cast<size_t>(trackRow_)].lyric = colorref & 0xFFFFFF;
}

bool TrackInfoPresenter::Accept(std::string_view fieldText) {
    const int size = ParseSize(fieldText);
    if (size < 0)
        return false;
    sizes_[SizeSlot(voice_)] = size;
    score_.SetFontSize(0, sizes_[0]);
    score_.SetFontSize(1, sizes_[1]);
    score_.ResetFont();
    for (const Track& t : tracks_) {
        score_.SetTrackColor(t.number, t.melody);
        score_.SetLyricColor(t.number, t.lyric);
    }
    score_.SetLyricFont(lyricFont_);
    score_.SetShowLyric(showLyric_ ? 1 : 0);
    score_.SetShowRoot(showChords_ ? 1 : 0);
    return true;
}

}  // namespace orvedal
