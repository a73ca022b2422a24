/*
 * Tests the patch chooser and the patch-name list against a three-group table parsed from profile
 * text, with an IMidiOut that records every message it is sent. The chooser opens on whichever
 * group and row match the current program and banks. Ok writes the chosen row's bytes only when a
 * row is selected. A row click sends bank select, program change and a note on, and the note is
 * ended once, either by EndPreview or when the presenter is destroyed.
 */
#include "dialogs/core/patchdialogs.h"
#include "dialogs/core/profilefile.h"

#include <gtest/gtest.h>

#include <tuple>
#include <vector>

using namespace drennic;

namespace {

using Message = std::tuple<int, uint32_t, int, int>;

// Keeps each message in arrival order as (track, status, data1, data2), so a test can compare the
// whole sequence sent at once.
class RecordingOut : public IMidiOut {
public:
    void MidiOut(int track, uint32_t status, uint8_t d1, uint8_t d2) override { sent.emplace_back(track, status, d1, d2); }
    std::vector<Message> sent;
};

// Entries read as name, program, bank A, bank B. Both drum entries carry bank A 127, and the third
// group has a count of 0, which gives a group with no rows.
PatchTable Table() {
    return PatchTable::FromProfile(ProfileFile::Parse(
        "[PatchSection]\nCount=3\n1=Keys\n2=Drums\n3=Empty\n"
        "[Keys]\nCount=2\n1=Piano,0,0,0\n2=Organ,16,0,0\n"
        "[Drums]\nCount=2\n1=Standard,0,127,0\n2=Brush,40,127,0\n"
        "[Empty]\nCount=0\n"));
}

}  // namespace

TEST(PatchDialog, OpensOnTheCurrentPatchInWhicheverGroupItIs) {
    const PatchTable table = Table();
    RecordingOut out;
    // Program 40, bank 1 (B) 0, bank 2 (A) 127: the second drum kit.
    CPatchPresenter p(table, out, 1, 40, 0, 127);
    EXPECT_EQ(p.GroupNames(), (std::vector<std::string>{"Keys", "Drums", "Empty"}));
    EXPECT_EQ(p.Group(), 1);
    EXPECT_EQ(p.Row(), 1);
    EXPECT_EQ(p.Rows(), (std::vector<std::string>{"0-Standard", "1-Brush"}));
    uint8_t program = 1, bank1 = 2, bank2 = 3;
    EXPECT_TRUE(p.Ok(&program, &bank1, &bank2));
    // Ok copies out the bytes of the row the dialog opened on; merely opening and confirming sends
    // no MIDI.
    EXPECT_EQ(std::make_tuple(program, bank1, bank2), std::make_tuple(40, 0, 127));
    EXPECT_TRUE(out.sent.empty());
}

TEST(PatchDialog, OkWithoutAChosenRowChangesNothing) {
    const PatchTable table = Table();
    RecordingOut out;
    // No entry has program 99 with these banks, so the first group is shown with no row selected
    // (-1).
    CPatchPresenter p(table, out, 2, 99, 5, 6);  // not in the table
    EXPECT_EQ(p.Group(), 0);
    EXPECT_EQ(p.Row(), -1);
    uint8_t program = 99, bank1 = 5, bank2 = 6;
    EXPECT_FALSE(p.Ok(&program, &bank1, &bank2));
    EXPECT_EQ(std::make_tuple(program, bank1, bank2), std::make_tuple(99, 5, 6));
    p.SelectGroup(2);  // an empty group
    EXPECT_TRUE(p.Rows().empty());
    EXPECT_FALSE(p.Ok(&program, &bank1, &bank2));

    // A default table has no groups at all, and Ok must still refuse and leave the caller's bytes
    // alone.
    const PatchTable none;
    CPatchPresenter empty(none, out, 1, 7, 0, 0);
    EXPECT_TRUE(empty.GroupNames().empty());
    EXPECT_FALSE(empty.Ok(&program, &bank1, &bank2));
    EXPECT_EQ(program, 99);
}

TEST(PatchDialog, ARowClickSoundsThePatchWithItsBankAndEndsTheKeyOnce) {
    const PatchTable table = Table();
    RecordingOut out;
    {
        CPatchPresenter p(table, out, 2, 0, 0, 0);
        p.SelectGroup(1);
        EXPECT_EQ(p.Row(), -1);
        p.ClickRow(1);
        // Row 1 of Drums is Brush: program 40, bank A 127, bank B 0. It is sent on the presenter's
        // track 2 as controller 0 with bank A, controller 32 with bank B, then the program change,
        // then a note on at key 60, velocity 120.
        EXPECT_EQ(out.sent, (std::vector<Message>{{2, 0xB0, 0, 127}, {2, 0xB0, 32, 0}, {2, 0xC0, 40, 0}, {2, 0x90, 60, 120}}));
        EXPECT_TRUE(p.PreviewSounding());
        out.sent.clear();
        // The second call sends nothing, because only one note off (a note on with velocity 0)
        // follows each preview that sounds.
        p.EndPreview();
        p.EndPreview();
        EXPECT_EQ(out.sent, (std::vector<Message>{{2, 0x90, 60, 0}}));
        out.sent.clear();
        // Row 0 sounds a new preview, and the click on row 5 is ignored, so the selection stays at
        // 0 and the key of row 0 is still sounding.
        p.ClickRow(0);
        p.ClickRow(5);  // no such row: nothing
        EXPECT_EQ(p.Row(), 0);
        // Cleared here so that the check after the block sees only the note off sent when the
        // presenter is destroyed.
        out.sent.clear();
    }
    // Closing ends the key that still sounds.
    EXPECT_EQ(out.sent, (std::vector<Message>{{2, 0x90, 60, 0}}));
}

TEST(PatchNames, RowsShowNameProgramAndBank) {
    const PatchTable table = Table();
    CPatchNamesPresenter p(table);
    // Rows of group 1 give each entry's name, its program as text and its banks as "bankA,bankB".
    // A group index past the end gives no rows. Column 0 is read-only and column 2 can be edited.
    const auto rows = p.Rows(1);
    ASSERT_EQ(rows.size(), 2u);
    EXPECT_EQ(rows[1].name, "Brush");
    EXPECT_EQ(rows[1].index, "40");
    EXPECT_EQ(rows[1].bank, "127,0");
    EXPECT_TRUE(p.Rows(7).empty());
    EXPECT_FALSE(CPatchNamesPresenter::IsEditableColumn(0));
    EXPECT_TRUE(CPatchNamesPresenter::IsEditableColumn(2));
}
