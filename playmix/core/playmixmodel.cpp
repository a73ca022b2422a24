/*
 * Holds the panel's state and turns button presses and playback steps into engine calls, plus a
 * PanelChange naming the images the window must redraw. Init sets the start state; MuteMelody,
 * MuteChord and PlayButton handle presses; OnPlay advances the meters and reads the position on
 * each step; Stop resets the transport. Button ids are mapped to melodies and parts only through
 * the kMixChannels table.
 */
#include "playmix/core/playmixmodel.h"

#include <algorithm>
#include <cstdio>

namespace qk::playmix {

PlayMixModel::PlayMixModel(IMixEngine& engine) : engine_(engine) {
    // Meter i shows the engine channel of column i, so meters_ keeps the order of kMixChannels.
    for (size_t i = 0; i < kMixChannels.size(); ++i)
        meters_[i] = LevelMeter(kMixChannels[i].channel);
}

void PlayMixModel::Init() {
    melody_ = {MelodyState::Record, MelodyState::Play};
    partMuted_.fill(false);
    engine_.SetRecordTrack(0);
    for (LevelMeter& m : meters_)
        m.Clear();
    toDraw_.fill(true);
}

PanelChange PlayMixModel::MuteMelody(int buttonId) {
    PanelChange change;
    const auto melody = MelodyOfButton(buttonId);
    if (!melody)
        return change;
    const int m = *melody;
    const int other = 1 - m;
    // Relies on the enum values Play 0, Muted 1, Record 2: the cycle goes 0 -> 1 -> 2 -> 0.
    melody_[m] = static_cast<MelodyState>((static_cast<int>(melody_[m]) + 1) % 3);
    change.muteButtons.push_back(buttonId);
    // The engine mutes the melody only in Muted; moving on to Record or Play unmutes it.
    engine_.SetMelodyMute(m, melody_[m] == MelodyState::Muted);
    if (melody_[m] == MelodyState::Record) {
        // At most one melody records. The other melody's button is added to the change so the
        // window redraws its image as well.
        if (melody_[other] == MelodyState::Record) {
            melody_[other] = MelodyState::Play;
            change.muteButtons.push_back(MelodyButton(other));
        }
        engine_.SetRecordTrack(m);
    } else if (melody_[m] == MelodyState::Play) {
        engine_.SetRecordTrack(-1);
    }
    return change;
}

PanelChange PlayMixModel::MuteChord(int buttonId) {
    PanelChange change;
    const auto part = PartOfButton(buttonId);
    if (!part)
        return change;
    // Parts 4-11 map to indexes 0-7; for example the bass button 344 mutes part 11, index 7.
    bool& muted = partMuted_[*part - kFirstPart];
    muted = !muted;
    change.muteButtons.push_back(buttonId);
    engine_.SetChordMute(*part, muted);
    return change;
}

void PlayMixModel::SetRecordImage(bool armed, PanelChange& change) {
    // The flag is set on every call, even when the arming does not change, so the window always
    // refreshes the Record image.
    change.recordImage = true;
    engine_.SetRecordFlag(armed);
}

PanelChange PlayMixModel::PlayButton(int commandId) {
    PanelChange change;
    if (commandId == kCmdPlay) {
        playing_ = !playing_;
        change.playImage = true;
        if (!playing_) {
            recording_ = false;
            SetRecordImage(false, change);
        }
    } else if (commandId == kCmdRecord) {
        // Example: playing and armed, a Record press returns an empty change and the engine keeps
        // recording.
        if (playing_ && recording_)
            return change;  // a take is running
        recording_ = !recording_;
        SetRecordImage(recording_, change);
    }
    return change;
}

PanelChange PlayMixModel::Stop(bool visible) {
    PanelChange change;
    playing_ = false;
    recording_ = false;
    change.playImage = true;
    SetRecordImage(false, change);
    // Meters are cleared only while the panel is shown; a hidden panel keeps its levels.
    if (visible) {
        for (LevelMeter& m : meters_)
            m.Clear();
        toDraw_.fill(true);
    }
    return change;
}

bool PlayMixModel::OnPlay(CPlayData* play, bool visible) {
    if (!visible || !play)
        return false;
    for (size_t i = 0; i < meters_.size(); ++i)
        toDraw_[i] = meters_[i].OnTimer(kPlayStep, engine_);
    position_ = engine_.Position(play);
    return true;
}

bool PlayMixModel::SetPosition(const MixPosition& p) {
    // Compares the texts shown, so the result says whether the display must be repainted.
    const bool changed = FormatPosition(p) != FormatPosition(position_);
    position_ = p;
    return changed;
}

bool PlayMixModel::PartMuted(int part) const {
    // Ids outside the parts 4-11 read as not muted.
    if (part < kFirstPart || part >= kFirstPart + kPartCount)
        return false;
    return partMuted_[part - kFirstPart];
}

int PlayMixModel::MuteImage(int buttonId) const {
    if (const auto m = MelodyOfButton(buttonId)) {
        switch (melody_[*m]) {
        case MelodyState::Play: return kBitmapPlay;
        case MelodyState::Muted: return kBitmapMuted;
        case MelodyState::Record: return kBitmapRecord;
        }
    }
    if (const auto p = PartOfButton(buttonId))
        return PartMuted(*p) ? kBitmapMuted : kBitmapPlay;
    // Any other id shows the play image.
    return kBitmapPlay;
}

std::string PlayMixModel::FormatPosition(const MixPosition& p) {
    char text[48];
    // Example: measure 0, beat 2, tick 5 gives "001:03:005".
    std::snprintf(text, sizeof text, "%03d:%02d:%03d", p.measure + 1, p.beat + 1, p.tick);
    return text;
}

void PlayMixModel::DrawPosition(Canvas& canvas, Size client, const std::string& text) {
    canvas.FillSolidRect({0, 0, client.cx, client.cy}, kBlack);
    FontSpec font;
    font.face = "Monospace";
    // The font height is two thirds of the control's height and at least 10: a 30-pixel display
    // gives -20.
    font.height = -std::max(10, client.cy * 2 / 3);
    font.weight = 700;
    font.charSet = CharSet::Ansi;
    canvas.SelectFont(font);
    canvas.SetTextColor(kPositionColor);
    canvas.SetBkMode(BkMode::Transparent);
    canvas.SetTextAlign(TextAlign::Center | TextAlign::Top);
    const Size extent = canvas.GetTextExtent(text);
    // The text is centred horizontally by the alignment and vertically by half of the height left
    // over.
    canvas.TextOut(client.cx / 2, (client.cy - extent.cy) / 2, text);
}

}  // namespace qk::playmix
