// The melody view's controller under test: a document with four quarter
// notes on track 1 (C D E F from tick 0), the document's one history, and
// fakes that record what the view sounds and posts.
#pragma once

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "model/midifile.h"
#include "model/notes.h"
#include "notation-view/core/numberedview.h"
#include "platform/canvas/recordingcanvas.h"
#include "viewframe/core/doccommands.h"
#include "viewframe/tests/docfakes.h"

namespace viewtest {

using qk::DocChangeHint;
using qk::gallidor::CNumberedViewLogic;
using Notation = CNumberedViewLogic::Notation;
using Tool = qk::EditTool;

// FakeSounder keeps the keys it is asked to start and stop. `sounding` is a running balance of
// starts minus stops, so it returns to zero after matched pairs. A stop with no start before it
// drives the balance below zero; it is not ignored.
struct FakeSounder {
    // Only the key is recorded; the track and the velocity are dropped.
    void NoteOn(int, int key, int) { on.push_back(key); ++sounding; }
    void NoteOff(int, int key) {
        off.push_back(key);
        --sounding;
    }
    std::vector<int> on, off;
    int sounding = 0;
};

// The view's site: edits through a commit function, notes to the sounder,
// the rest recorded.
struct FakePoster : qk::test::CommitSite {
    // The commit function goes to CommitSite. The sounder is not owned, so it must outlive the
    // poster.
    FakePoster(qk::test::CommitSite::CommitFn commit, FakeSounder* sounder)
        : CommitSite(std::move(commit)), sounder(sounder) {}
    void NoteOn(int track, int key, int velocity) override { sounder->NoteOn(track, key, velocity); }
    void NoteOff(int track, int key) override { sounder->NoteOff(track, key); }
    void EditChord(const qk::ChordEdit& edit) override { posts.push_back(edit); }
    void AnnouncePosition(const qk::DocChangeHint& hint) override { positions.push_back(hint.newTick); }
    void PostCut() override { ++cuts; }
    void MarkModified() override { ++modified; }
    void ShowMessage(int stringId) override { messages.push_back(stringId); }
    // When no dialog behaviour has been set, the poster answers 2 without asking anything.
    int EditNoteInfo(CMidiFile& song, CNoteData& note, int track) override {
        return noteInfo ? noteInfo(song, note, track) : 2;
    }
    int EditMeasureEnd(CMidiFile& song, int measure) override { return measureEnd ? measureEnd(song, measure) : 2; }
    // What the dialogs do (unset: Cancel).
    std::function<int(CMidiFile&, CNoteData&, int)> noteInfo;
    std::function<int(CMidiFile&, int)> measureEnd;
    std::vector<int32_t> positions;
    int cuts = 0;
    int modified = 0;
    std::vector<int> messages;
    std::vector<qk::ChordEdit> posts;
    FakeSounder* sounder;
};

// Notes lists (tick, key) pairs in the order ForEachVisibleNote visits them; the callback's second
// argument is ignored. Right after fixture setup, track 1 gives ticks 0, 120, 240 and 360 with
// keys 60, 62, 64 and 66.
inline std::vector<std::pair<int32_t, int>> Notes(CMidiFile& song, int track) {
    std::vector<std::pair<int32_t, int>> out;
    song.GetNoteList(track)->ForEachVisibleNote(
        [&](const CNoteData* n, const CNoteData*) { out.emplace_back(n->GetTick(), n->key); });
    return out;
}

class View : public ::testing::Test {
protected:
    // Members initialise in declaration order: engine, dialogs, site, doc, commands, sounder,
    // poster, view. That order lets doc come before commands, and commands and sounder come before
    // poster. The poster's lambda captures this, so every edit the view commits goes through
    // commands.CommitEdit with the view attached and lands in the document's history.
    View()
        : doc(&engine, qk::test::TestEnvironment()),
          commands(doc, site, &dialogs),
          poster([this](std::unique_ptr<qk::DocEdit> e,
                        const DocChangeHint& h) { return commands.CommitEdit(std::move(e), h, &view); },
                 &sounder),
          view(doc, &poster) {
        doc.NewDocument();
        CMidiFile& song = *doc.GetSong();
        for (int i = 0; i < 4; ++i) {
            // Key 60 + 2i at tick i * 120, so i = 2 gives key 64 at tick 240.
            auto note = CNoteData::FromMidiKey(60 + 2 * i, 100, 120);
            note->SetTick(i * 120);
            song.GetNoteList(1)->InsertNewNote(std::move(note));
        }
        // The setup inserts are wiped from the track's undo list so that no test can undo them.
        song.GetNoteList(1)->GetUndoList()->RemoveAll();
        // The view needs its size before the first Paint, because the layout that tests query
        // comes from painting.
        view.SetClientSize(1200, 400);
    }

    void Paint() {
        // The recording is cleared first, so after each Paint `rec` holds only that paint's
        // operations.
        rec.Clear();
        view.Paint(rec);
    }
    // The x of the first tick of a shown measure.
    int MeasureX(int i) { return view.GetMeasureWindow().GetLaidFirstTickX(i); }
    // NoteArea finds the kind-0 hit area whose item starts at `tick`. Hit areas come from the last
    // paint, so call Paint first. On a miss it records a non-fatal failure and returns one shared,
    // default-constructed area, so the test can go on.
    const CHitArea& NoteArea(int32_t tick) {
        for (const CHitArea& a : view.GetEngine().GetHitAreas())
            if (a.kind == 0 && a.item && a.item->GetTick() == tick) return a;
        ADD_FAILURE() << "no hit area at " << tick;
        static CHitArea none;
        return none;
    }

    qk::test::FakeEngine engine;
    qk::test::FakeDialogs dialogs;
    qk::test::FakeSite site;
    qk::CQkDocumentData doc;
    qk::DocumentCommands commands;
    FakeSounder sounder;
    FakePoster poster;
    CNumberedViewLogic view;
    qk::RecordingCanvas rec;
};

}  // namespace viewtest
