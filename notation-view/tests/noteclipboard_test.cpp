// The notes frame's note clipboard: copy, cut, and paste with its dry run and
// question.
#include "notation-view/core/noteclipboard.h"

#include "notation-engine/measurewindow.h"
#include "notation-view/tests/framefixture.h"

namespace qk::gallidor {
namespace {

std::vector<std::pair<int32_t, int>> Notes(CMidiFile& song, int track) {
    std::vector<std::pair<int32_t, int>> out;
    song.GetNoteList(track)->ForEachVisibleNote(
        [&](const CNoteData* n, const CNoteData*) { out.emplace_back(n->GetTick(), n->key); });
    return out;
}

class Clipboard : public test::FrameFixture {
protected:
    CMeasureWindow& Window() { return view.GetMeasureWindow(); }
    NoteClipboard::Paste Paste(int32_t at, bool answer = false) {
        Window().SetPastePoint(at);
        asked = 0;
        return clip.PasteAt(Window(), Song(), 1, 0, [this, answer] {
            ++asked;
            return answer;
        }, Commit());
    }
    NoteClipboard clip;
    int asked = 0;
};

TEST_F(Clipboard, ACopyWithoutNotesLeavesNoClipboard) {
    EXPECT_FALSE(clip.Copy(Window(), Song(), 1, 0, false, Commit()));  // no selection
    Window().SetSelection(1000, 1900);  // past the last note
    EXPECT_FALSE(clip.Copy(Window(), Song(), 1, 0, false, Commit()));
    EXPECT_FALSE(clip.HasNotes());
    EXPECT_EQ(Paste(0), NoteClipboard::Paste::kNothing);
    EXPECT_EQ(asked, 0);
}

TEST_F(Clipboard, CopyAndPasteIntoFreeRoom) {
    Window().SetSelection(0, 240);  // C and D
    ASSERT_TRUE(clip.Copy(Window(), Song(), 1, 0, false, Commit()));
    EXPECT_EQ(commits, 0);  // a copy changes nothing
    EXPECT_EQ(Paste(1920), NoteClipboard::Paste::kPasted);
    EXPECT_EQ(asked, 0);
    EXPECT_EQ(commits, 1);
    auto notes = Notes(Song(), 1);
    ASSERT_EQ(notes.size(), 10u);
    EXPECT_EQ(notes[8], std::make_pair(int32_t{1920}, 60));
    EXPECT_EQ(notes[9], std::make_pair(int32_t{2040}, 62));
    // One step: undo takes both pasted notes away.
    ASSERT_TRUE(commands.Undo());
    EXPECT_EQ(Notes(Song(), 1).size(), 8u);
}

TEST_F(Clipboard, CutIsOneUndoStep) {
    Window().SetSelection(240, 480);
    ASSERT_TRUE(clip.Copy(Window(), Song(), 1, 0, true, Commit()));
    EXPECT_EQ(Notes(Song(), 1).size(), 6u);
    ASSERT_TRUE(commands.Undo());
    EXPECT_EQ(Notes(Song(), 1).size(), 8u);
    EXPECT_TRUE(clip.HasNotes());
}

// A paste onto the notes it came from can't place them: the user is asked,
// and a "no" leaves the song byte-identical with nothing in the history.
TEST_F(Clipboard, ARefusedPasteLeavesTheSongByteIdentical) {
    Window().SetSelection(0, 480);
    ASSERT_TRUE(clip.Copy(Window(), Song(), 1, 0, false, Commit()));
    const std::vector<uint8_t> before = Stored();
    EXPECT_EQ(Paste(0, false), NoteClipboard::Paste::kDeclined);
    EXPECT_EQ(asked, 1);
    EXPECT_EQ(commits, 0);
    EXPECT_EQ(Stored(), before);
    EXPECT_FALSE(Song().GetNoteList(1)->GetUndoList()->HasPendingNotes());
    EXPECT_FALSE(doc.GetHistory().CanUndo());
}

// Triplet members pasted where their group head is missing: the dry run
// assumes the head and inserts nothing, so a declined paste leaves no orphan
// head behind.
TEST_F(Clipboard, TheDryRunOfAGroupLeavesNothingBehind) {
    CNoteList& list = *Song().GetNoteList(1);
    list.RemoveAll();
    auto head = std::make_unique<CNoteData>(uint8_t{0}, uint8_t{0}, 240u, int8_t{0});
    head->SetTick(0);
    head->flags = CNoteData::GroupFlags(1);
    for (int i = 0; i < 3; ++i) {
        auto m = std::make_unique<CNoteData>(static_cast<uint8_t>(60 + i), uint8_t{100}, 80u, int8_t{0});
        m->SetTick(i * 80);
        m->flags = CNoteData::GroupFlags(1);
        head->AppendMember(std::move(m));
    }
    list.InsertByTick(std::move(head));
    // A plain note where the second member lands makes it unplaceable.
    auto blocker = CNoteData::FromMidiKey(61, 100, 60);
    blocker->SetTick(480 + 80);
    list.InsertByTick(std::move(blocker));
    list.GetUndoList()->RemoveAll();
    Paint();
    Window().SetSelection(0, 240);
    ASSERT_TRUE(clip.Copy(Window(), Song(), 1, 0, false, Commit()));
    const std::vector<uint8_t> before = Stored();
    const std::size_t count = list.GetCount();
    EXPECT_EQ(Paste(480, false), NoteClipboard::Paste::kDeclined);
    EXPECT_EQ(asked, 1);
    EXPECT_EQ(list.GetCount(), count);
    EXPECT_EQ(Stored(), before);
}

TEST_F(Clipboard, ASaidYesPastesWhatFits) {
    Window().SetSelection(0, 480);  // C D E F
    ASSERT_TRUE(clip.Copy(Window(), Song(), 1, 0, false, Commit()));
    // At 240 the C and D fall on E and F (other keys: they fit), E and F
    // fall on G and A (other keys too): everything fits, no question.
    EXPECT_EQ(Paste(240, true), NoteClipboard::Paste::kPasted);
    EXPECT_EQ(asked, 0);
    // At 0 every note meets itself: asked, and a yes places nothing.
    EXPECT_EQ(Paste(0, true), NoteClipboard::Paste::kNothing);
    EXPECT_EQ(asked, 1);
    EXPECT_EQ(commits, 1);
}

// Copy, cut and paste work on the voice the pane shows: the second voice's
// notes are copied and cut (one step), and pasted back into that voice.
TEST_F(Clipboard, CopyCutAndPasteTakeTheVoiceShown) {
    CNoteList* second = Song().GetNoteList(1)->AddVoice();
    ASSERT_NE(second, nullptr);
    for (int i = 0; i < 2; ++i) {
        auto n = CNoteData::FromMidiKey(48 + 2 * i, 100, 240);
        n->SetTick(i * 240);
        second->InsertNewNote(std::move(n));
    }
    second->GetUndoList()->RemoveAll();
    Window().SetSelection(0, 480);
    ASSERT_TRUE(clip.Copy(Window(), Song(), 1, 1, true, Commit()));
    EXPECT_EQ(second->GetVisibleEnd(), 0) << "the second voice's notes were cut";
    EXPECT_EQ(Notes(Song(), 1).size(), 8u) << "the first voice kept its notes";
    ASSERT_TRUE(commands.Undo());
    EXPECT_EQ(second->GetVisibleEnd(), 480);
    ASSERT_TRUE(commands.Redo());
    EXPECT_EQ(second->GetVisibleEnd(), 0);
    // Pasted at the fifth measure, into the second voice.
    Window().SetPastePoint(1920);
    EXPECT_EQ(clip.PasteAt(Window(), Song(), 1, 1, nullptr, Commit()), NoteClipboard::Paste::kPasted);
    std::vector<std::pair<int32_t, int>> pasted;
    second->ForEachVisibleNote([&](const CNoteData* n, const CNoteData*) { pasted.emplace_back(n->GetTick(), n->key); });
    EXPECT_EQ(pasted, (std::vector<std::pair<int32_t, int>>{{1920, 48}, {2160, 50}}));
    EXPECT_EQ(Notes(Song(), 1).size(), 8u);
    ASSERT_TRUE(commands.Undo());
    EXPECT_EQ(second->GetVisibleEnd(), 0);
}

}  // namespace
}  // namespace qk::gallidor
