// Songs and views of the engine tests: a song with notes entered on track 1,
// a measure window laid out over a view, and the engines bound to both.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "model/midifile.h"
#include "model/notes.h"
#include "notation-engine/measurewindow.h"
#include "notation-engine/numberedengine.h"
#include "notation-engine/staffengine.h"
#include "platform/canvas/musicfonts.h"
#include "platform/canvas/recordingcanvas.h"

namespace qk::test {

struct EngineSong {
    CMidiFile song;
    int track = 1;

    explicit EngineSong(int key = 0, int beats = 4, int unit = 4, uint16_t tpq = 120) {
        song.SetTicksPerQuarter(tpq);
        song.GetMeasures()->SetTimeSignature(0, beats, unit);
        song.GetMeasures()->SetKeySignature(0, key);
    }
    CNoteList& List() { return *song.GetNoteList(track); }
    int Tpq() const { return song.GetTicksPerQuarter(); }
    // A plain note (stored key relative to the tonic unless the song is absolute).
    CNoteData* Note(int32_t tick, int key, uint32_t length, int accidental = 0) {
        auto n = std::make_unique<CNoteData>(uint8_t(key), 100, length, int8_t(accidental));
        n->SetTick(tick);
        return List().InsertNewNote(std::move(n));
    }
    // A tuplet member (a head is found or made for it).
    CNoteData* Member(int32_t tick, int key, uint32_t length, int accidental = 0) {
        auto n = std::make_unique<CNoteData>(uint8_t(key), 100, length, int8_t(accidental));
        n->SetTick(tick);
        n->flags = CNoteData::kGroupKind1;
        CNoteData* raw = n.get();
        return List().InsertNote(n, true) ? raw : nullptr;
    }
    // Notes one after the other from a tick: {key, length} (key 0: a gap).
    int32_t Run(int32_t tick, const std::vector<std::pair<int, int>>& notes) {
        for (auto [key, len] : notes) {
            if (key > 0) Note(tick, key, uint32_t(len));
            tick += len;
        }
        return tick;
    }
};

// A view of the song: the measure window over a client width and one engine.
template <class Engine>
struct EngineView {
    CMeasureWindow window;
    Engine engine;
    RecordingCanvas dc;

    EngineView(CMidiFile& song, int width, int keyMode, int topY = 80)
        : window(&song, 96), dc(DeviceInfo{96, 96, width, 400, false}) {
        window.LayoutInWindow(0, width, keyMode);
        engine.Init(&song, &window, false);
        engine.SetTopY(topY);
    }
    void Paint(int track = 1, int voice = 0) {
        dc.Clear();
        engine.PrepareLayout(dc, track, voice);
    }
    // Texts drawn in a font face, in drawing order.
    std::vector<const RecordedOp*> TextsIn(const std::string& face, CharSet cs = CharSet::Symbol) const {
        std::vector<const RecordedOp*> out;
        for (const RecordedOp* op : dc.Texts())
            if (op->font.face == face && op->font.charSet == cs) out.push_back(op);
        return out;
    }
    // Texts whose bytes are exactly the given ones.
    std::vector<const RecordedOp*> TextsOf(const std::string& bytes) const {
        std::vector<const RecordedOp*> out;
        for (const RecordedOp* op : dc.Texts())
            if (op->text == bytes) out.push_back(op);
        return out;
    }
};

inline std::string Byte(int b) { return std::string(1, char(b)); }

}  // namespace qk::test
