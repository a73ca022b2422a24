#include "styleaccompaniment.h"

#include <algorithm>

namespace {

// The song as the players read it when they start at a position.
class SongSource final : public IStyleSongSource {
public:
    explicit SongSource(const IAccompSongSource& song) : song_(song) {}
    int SongTicksPerQuarter() const override { return song_.SongTicksPerQuarter(); }
    int MeasureAt(int32_t tick) const override { return song_.MeasureAt(tick); }
    int32_t MeasureStartTick(int measure) const override { return song_.MeasureStartTick(measure); }
    void MeasureMeter(int measure, int& beats, int& unit) const override { song_.MeasureMeter(measure, beats, unit); }
    AccompState StateAt(int32_t tick) const override { return CStyleAccompaniment::ToState(song_.StateAt(tick)); }

private:
    const IAccompSongSource& song_;
};

}  // namespace

CStyleAccompaniment::CStyleAccompaniment(CStylePlayers& players)
    : players_(players), previous_(players.Output()) {}

CStyleAccompaniment::~CStyleAccompaniment() { players_.SetOutput(previous_); }

AccompState CStyleAccompaniment::ToState(const AccompBytes& bytes) {
    AccompState state;
    std::copy(bytes.begin(), bytes.end(), state.bytes.begin());
    return state;
}

void CStyleAccompaniment::SetOutput(IAccompOutput* out) {
    output_.out = out;
    // Without the engine's output the players keep the one they had.
    players_.SetOutput(out ? &output_ : previous_);
}

int64_t CStyleAccompaniment::StartAt(const IAccompSongSource& song, int32_t songTick, bool styleMode) {
    // The play engine sets the ports' start lead itself.
    return players_.StartAt(SongSource(song), songTick, styleMode, false);
}

void CStyleAccompaniment::Apply(const AccompBytes& state, bool force) { players_.Apply(ToState(state), force); }
