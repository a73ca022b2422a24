// The document commands: each edit one undo step with the views told what
// changed; the dialogs' results; import and export while the transport runs.
#include "viewframe/core/doccommands.h"

#include <gtest/gtest.h>

#include "viewframe/core/doccommandids.h"
#include "viewframe/tests/docfakes.h"

namespace {

using qk::DocChangeHint;
using qk::test::FakeDialogs;
using qk::test::FakeEngine;
using qk::test::FakeSite;

// Members are built in declaration order, so the engine, dialogs and site exist before doc takes
// the engine's address and commands take doc, site and dialogs. Moving doc or commands above them
// would hand over objects not yet constructed.
class Commands : public ::testing::Test {
protected:
    // NewDocument runs before each test, so every test starts from a fresh song of 100 measures
    // with an empty undo list.
    Commands() : doc(&engine, qk::test::TestEnvironment()), commands(doc, site, &dialogs) { doc.NewDocument(); }
    FakeEngine engine;
    FakeDialogs dialogs;
    FakeSite site;
    qk::CQkDocumentData doc;
    qk::DocumentCommands commands;
};

TEST_F(Commands, AChordEditWritesRootAndTypeAtItsTickAsOneUndoStep) {
    // The root is the flat-spelling flag or'ed with 3 and the chord type is 5, both at tick 960.
    // The check at tick 959 shows the neighbouring tick keeps its seed value, so the write touches
    // only tick 960.
    commands.WriteChord({960, ChordValue::kFlatSpelling | 3, 5});
    CChordPtrArray& chords = *doc.GetSong()->GetChordArray();
    EXPECT_EQ(chords.GetValuesAt(960)[ChordValue::kRoot], ChordValue::kFlatSpelling | 3);
    EXPECT_EQ(chords.GetValuesAt(960)[ChordValue::kChordType], 5);
    EXPECT_EQ(chords.GetValuesAt(959)[ChordValue::kRoot], ChordSeedValue(ChordValue::kRoot));
    // One edit gives one invalidation of the active view and one kChords hint starting at tick
    // 960.
    EXPECT_EQ(site.invalidated, 1);
    ASSERT_EQ(site.hints.size(), 1u);
    EXPECT_EQ(site.hints[0].kind, DocChangeHint::Kind::kChords);
    EXPECT_EQ(site.hints[0].firstTick, 960);
    EXPECT_TRUE(site.modified);

    EXPECT_TRUE(commands.IsEnabled(57643));
    // Undo puts the seed values back at 960 and posts another kChords hint. Redo restores type 5,
    // and the second Redo fails because the single step has already been redone.
    ASSERT_TRUE(commands.Undo());
    EXPECT_EQ(chords.GetValuesAt(960)[ChordValue::kRoot], ChordSeedValue(ChordValue::kRoot));
    EXPECT_EQ(chords.GetValuesAt(960)[ChordValue::kChordType], ChordSeedValue(ChordValue::kChordType));
    EXPECT_EQ(site.hints.back().kind, DocChangeHint::Kind::kChords);
    ASSERT_TRUE(commands.Redo());
    EXPECT_EQ(chords.GetValuesAt(960)[ChordValue::kChordType], 5);
    EXPECT_FALSE(commands.Redo());
}

// Writing the seed values at tick 0 changes nothing, so no undo step is made and the document
// stays unmodified, yet the active view is still invalidated once.
TEST_F(Commands, TheSameChordAgainIsNoStep) {
    commands.WriteChord({0, static_cast<uint8_t>(ChordSeedValue(ChordValue::kRoot)),
                         static_cast<uint8_t>(ChordSeedValue(ChordValue::kChordType))});
    EXPECT_FALSE(doc.GetHistory().CanUndo());
    EXPECT_FALSE(site.modified);
    EXPECT_EQ(site.invalidated, 1);
}

TEST_F(Commands, DialogResultsDecideTheRefreshAndAChangedSongIsOneStep) {
    struct Case {
        int id;
        const char* dialog;
        int result;
        bool change;
        bool refreshed;
    };
    // Each action sets the measure count to 37 when change is true and then returns result;
    // refreshed means at least one hint reached the site. The end dialog refreshes on kIdCancel
    // but not on 0, and goto refreshes on OK without changing the song, so it makes no step.
    const Case cases[] = {
        {qk::ID_SET_FILE_MEASURES, "measure", qk::kIdOk, true, true},
        {qk::ID_SET_FILE_MEASURES, "measure", qk::kIdCancel, false, false},
        {qk::ID_SET_MEASURE_KEY, "key", qk::kIdOk, true, true},
        {qk::ID_SET_MEASURE_KEY, "key", qk::kIdCancel, false, false},
        {qk::ID_SET_MEASURE_END, "end", qk::kIdOk, true, true},
        {qk::ID_SET_MEASURE_END, "end", qk::kIdCancel, false, true},  // any non-zero result refreshes
        {qk::ID_SET_MEASURE_END, "end", 0, false, false},
        {qk::ID_SET_MEASURE_REPEAT, "repeat", qk::kIdOk, true, true},
        {qk::ID_SET_MEASURE_REPEAT, "repeat", qk::kIdCancel, false, false},
        {qk::ID_GOTO_MEASURE, "goto", qk::kIdOk, false, true},
        {qk::ID_GOTO_MEASURE, "goto", qk::kIdCancel, false, false},
    };
    for (const Case& c : cases) {
        // Each case starts from a new document and a fresh site, so the undo list, hints and
        // modified flag of the previous case cannot leak into this one.
        doc.NewDocument();
        site = FakeSite{};
        dialogs.actions[c.dialog] = [&c](CMidiFile& song) {
            if (c.change) song.GetMeasures()->SetMeasureCount(37);
            return c.result;
        };
        // Execute reports that the id belongs to the document, whatever the dialog returned.
        ASSERT_TRUE(commands.Execute(c.id));
        const std::string what = std::string(c.dialog) + " result " + std::to_string(c.result);
        EXPECT_EQ(!site.hints.empty(), c.refreshed) << what;
        EXPECT_EQ(site.modified, c.change) << what;
        EXPECT_EQ(doc.GetHistory().CanUndo(), c.change) << what;
        if (c.change) {
            ASSERT_TRUE(commands.Undo()) << what;
            // Undo brings back the new document's 100 measures, and Redo brings back the dialog's
            // 37.
            EXPECT_EQ(doc.GetSong()->GetMeasures()->GetMeasureCount(), 100u) << what;
            ASSERT_TRUE(commands.Redo()) << what;
            EXPECT_EQ(doc.GetSong()->GetMeasures()->GetMeasureCount(), 37u) << what;
        }
    }
}

TEST_F(Commands, MeasureEndAndRepeatOpenAtThePlayingMeasure) {
    // The dialogs are given the engine's current measure: 6 for the end dialog, then 2 for the
    // repeat dialog.
    engine.position.measure = 6;
    commands.Execute(qk::ID_SET_MEASURE_END);
    EXPECT_EQ(dialogs.lastMeasure, 6);
    engine.position.measure = 2;
    commands.Execute(qk::ID_SET_MEASURE_REPEAT);
    EXPECT_EQ(dialogs.lastMeasure, 2);
}

TEST_F(Commands, ACancelledImportStillMarksTheDocumentModified) {
    // No import action is set, so the fake dialog returns kIdCancel. The document is still marked
    // modified, but no hint is posted and no step is recorded.
    commands.Execute(qk::ID_MIDI_IMPORT);
    EXPECT_EQ(dialogs.calls, std::vector<std::string>{"import"});
    EXPECT_TRUE(site.modified);
    EXPECT_TRUE(site.hints.empty());
    EXPECT_FALSE(doc.GetHistory().CanUndo());
}

TEST_F(Commands, AnImportIsUndoneAsAWhole) {
    // The import adds key 67 at tick 480 on track 1 and also sets a lyric; a single Undo removes
    // both.
    dialogs.actions["import"] = [](CMidiFile& song) {
        auto note = CNoteData::FromMidiKey(67, 90, 240);
        note->SetTick(480);
        song.GetNoteList(1)->InsertNewNote(std::move(note));
        song.SetLyric(1, "imported");
        return qk::kIdOk;
    };
    commands.Execute(qk::ID_MIDI_IMPORT);
    EXPECT_EQ(doc.GetSong()->GetLyric(1), "imported");
    ASSERT_EQ(site.hints.size(), 1u);
    EXPECT_EQ(site.hints[0], DocChangeHint::All().Rebuilding()) << "the song's notes are new";
    // One live handle means the old play data was released before new play data was made for the
    // imported song.
    EXPECT_EQ(engine.live.size(), 1u) << "the play data was made again, not leaked";
    ASSERT_TRUE(commands.Undo());
    EXPECT_EQ(doc.GetSong()->GetLyric(1), "");
    EXPECT_EQ(doc.GetSong()->GetNoteList(1)->GetCount(), 0u);
}

TEST_F(Commands, ImportAndExportWaitForTheTransport) {
    // While busy, import and export are refused but the measure dialog stays enabled. The import
    // opens no dialog, and MidiExport returns 0 without reaching the engine.
    doc.SetBusy(true);
    EXPECT_FALSE(commands.IsEnabled(qk::ID_MIDI_IMPORT));
    EXPECT_FALSE(commands.IsEnabled(qk::ID_MIDI_EXPORT));
    EXPECT_TRUE(commands.IsEnabled(qk::ID_SET_FILE_MEASURES));
    site.exportPath = "/tmp/never.mid";
    commands.Execute(qk::ID_MIDI_IMPORT);
    EXPECT_EQ(commands.MidiExport(), 0);
    EXPECT_TRUE(dialogs.calls.empty());
    EXPECT_TRUE(engine.exported.empty());
    doc.SetBusy(false);
    EXPECT_TRUE(commands.IsEnabled(qk::ID_MIDI_IMPORT));
    EXPECT_EQ(commands.MidiExport(), 1);
    EXPECT_EQ(engine.exported, std::vector<std::string>{"/tmp/never.mid"});
    // An empty path from the site counts as cancelled: MidiExport returns 0 and the engine gets no
    // second export.
    site.exportPath.clear();
    EXPECT_EQ(commands.MidiExport(), 0) << "cancelled";
    EXPECT_EQ(engine.exported.size(), 1u);
}

TEST_F(Commands, AChangedSystemMessageTableMarksTheDocumentModified) {
    // Without an editMessages callback the fake engine returns 2, which leaves the document
    // unmodified. A callback that sets message 0 and returns 1 marks the document modified, and
    // the new name reads back from the document's table.
    commands.Execute(qk::ID_SYSTEM_EXCLUSIVE);
    EXPECT_FALSE(site.modified);
    engine.editMessages = [](CSystemMsgData& table) {
        table.SetMessage(0, "reset", {0xF0, 0x7E, 0x7F, 0x09, 0x01, 0xF7}, true);
        return 1;
    };
    commands.Execute(qk::ID_SYSTEM_EXCLUSIVE);
    EXPECT_TRUE(site.modified);
    EXPECT_EQ(doc.GetSystemMessages()->GetMessage(0).name, "reset");
}

TEST_F(Commands, ANewDocumentOrALoadEmptiesTheUndoList) {
    // NewDocument empties the undo list, so a later Undo returns false.
    commands.WriteChord({0, 4, 4});
    ASSERT_TRUE(doc.GetHistory().CanUndo());
    doc.NewDocument();
    EXPECT_FALSE(doc.GetHistory().CanUndo());
    EXPECT_FALSE(commands.Undo());
}

// Execute returns false for an id the commands do not handle.
TEST_F(Commands, UnknownIdsAreNotTheDocuments) { EXPECT_FALSE(commands.Execute(12345)); }

TEST(ChangeHint, TouchesTracksAndTickRanges) {
    // The range covers track 2, ticks 100 to 200, with both ends counted. An all-tracks query over
    // 0 to 100 touches it at tick 100, while 201 to 300 and 0 to 99 miss, as does track 3. All
    // touches any track and any ticks.
    const DocChangeHint notes = DocChangeHint::Range(DocChangeHint::Kind::kNotes, 2, 100, 200);
    EXPECT_TRUE(notes.Touches(2, 150, 400));
    EXPECT_TRUE(notes.Touches(DocChangeHint::kAllTracks, 0, 100));
    EXPECT_FALSE(notes.Touches(3, 0, 1000));
    EXPECT_FALSE(notes.Touches(2, 201, 300));
    EXPECT_FALSE(notes.Touches(2, 0, 99));
    EXPECT_TRUE(DocChangeHint::All().Touches(7, 5, 6));
}

}  // namespace
