// A take recorded from the MIDI input through the real engine, played and
// stopped by the document: one step of the document's history that undo takes
// away and redo brings back. The devices are the test machine this program's
// environment installs (midiexport_test.cpp): capture output "out 0" on a
// virtual clock and the input "keyboard".
#include <gtest/gtest.h>

#include <utility>
#include <vector>

#include "engine/vantorel.h"
#include "model/midifile.h"
#include "model/notes.h"
#include "platform/midi/midicapture.h"
#include "viewframe/core/doccommands.h"
#include "viewframe/core/docdata.h"
#include "viewframe/tests/docfakes.h"
#include "viewframe/wx/qkdocengine.h"

namespace {

using qk::DocChangeHint;

std::vector<int> VisibleKeys(CMidiFile& song, int track) {
    std::vector<int> keys;
    song.GetNoteList(track)->ForEachVisibleNote(
        [&](const CNoteData* n, const CNoteData*) { keys.push_back(song.NoteToMidiKey(*n)); });
    return keys;
}

TEST(RecordedTake, ATakeFromTheKeyboardIsOneStepOfTheDocumentsHistory) {
    auto* system = dynamic_cast<qk::midi::TestMidiSystem*>(&qk::midi::MidiSystem::Active());
    ASSERT_NE(system, nullptr) << "the test devices";
    ASSERT_EQ(ZnLoadStyleData(nullptr), 1) << "the style library, and the devices open";

    qk::test::FakeSite site;
    qk::CQkDocumentData doc(&qk::VantorelDocEngine::Instance(), qk::test::TestEnvironment());
    qk::DocumentCommands commands(doc, site, nullptr);
    doc.NewDocument();
    CMidiFile& song = *doc.GetSong();
    qk::test::FakeNoteView view{1};
    view.EnterNote(doc, commands, 0, 60);
    ASSERT_EQ(VisibleKeys(song, 1), std::vector<int>{60});
    site.hints.clear();
    site.modified = false;

    ZnPlaySetRecordTrack(0);  // melody 1: song track 1
    ZnSetRecordFlag(1);
    ASSERT_EQ(qk::VantorelDocEngine::Instance().PlayDataPlay(doc.GetPlayData(), 1), 1);
    doc.SetBusy(true);
    qk::midi::FakeInputDevice& keyboard = system->Input(0);
    ASSERT_TRUE(keyboard.Deliver(0x90 | 64 << 8 | 90 << 16, 500));
    ASSERT_TRUE(keyboard.Deliver(0x80 | 64 << 8, 750));
    for (int64_t t = 0; t <= 600; t += 10) system->Output(0).AdvanceToTick(t);
    doc.StopPlayback();
    ZnPlaySetRecordTrack(-1);

    // The take played over the note at 0 and put the played one in its place.
    EXPECT_EQ(VisibleKeys(song, 1), std::vector<int>{64});
    EXPECT_EQ(doc.GetHistory().GetCount(), 2u) << "the view's note, then the take";
    EXPECT_TRUE(site.modified);
    ASSERT_FALSE(site.hints.empty());
    EXPECT_EQ(site.hints.front(), DocChangeHint::Range(DocChangeHint::Kind::kNotes, 1, 0, DocChangeHint::kSongEnd));

    ASSERT_TRUE(commands.Undo());
    EXPECT_EQ(VisibleKeys(song, 1), std::vector<int>{60}) << "undo takes the take away";
    ASSERT_TRUE(commands.Redo());
    EXPECT_EQ(VisibleKeys(song, 1), std::vector<int>{64}) << "redo brings it back";
    ASSERT_TRUE(commands.Undo());
    ASSERT_TRUE(commands.Undo());
    EXPECT_TRUE(VisibleKeys(song, 1).empty());
    EXPECT_FALSE(commands.Undo());
    system->Output(0).Clear();
}

}  // namespace
