// The style players (styleplayer.h) as the sequencer's accompaniment
// (accompaniment.h): the play engine feeds them the song's accompaniment
// values and steps them, and they send through the engine's output.
//
// Threads: as the players, none of this locks; the play engine calls it under
// its lock.
#pragma once

#include "accompaniment.h"
#include "styleplayer.h"

class CStyleAccompaniment final : public IAccompaniment {
public:
    explicit CStyleAccompaniment(CStylePlayers& players);
    ~CStyleAccompaniment() override;

    void SetOutput(IAccompOutput* out) override;
    void SetPlaying(bool playing) override { players_.SetPlaying(playing); }
    void ResetAppliedState() override { players_.ResetAppliedState(); }
    int64_t StartAt(const IAccompSongSource& song, int32_t songTick, bool styleMode) override;
    void Apply(const AccompBytes& state, bool force) override;
    void Step(int32_t styleTicks) override { players_.Step(styleTicks); }
    int TicksPerQuarter() const override { return players_.TicksPerQuarter(); }
    void PrepareStyle(int style) override { players_.PrepareStyle(style); }
    void StopNotes() override { players_.StopNotes(); }

    static AccompState ToState(const AccompBytes& bytes);

private:
    // The engine's output in the players' terms.
    class Output final : public IStyleOutput {
    public:
        IAccompOutput* out = nullptr;
        void Send(uint8_t status, uint8_t data1, uint8_t data2) override {
            if (out) out->Send(status, data1, data2);
        }
        void SendSysEx(const uint8_t* bytes, size_t length) override {
            if (out) out->SendSysEx(bytes, length);
        }
        void SetLead(int perMille) override {
            if (out) out->SetLead(perMille);
        }
    };

    CStylePlayers& players_;
    IStyleOutput* previous_;
    Output output_;
};
