// Span edits, whole-track edits and measure marks.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "model/midifile.h"

namespace {

constexpr int32_t kBar = 480;  // a 4/4 measure at 120 ticks per quarter

std::unique_ptr<CNoteData> Note(int32_t tick, uint8_t key = 60, uint32_t length = 120) {
    auto note = std::make_unique<CNoteData>(key, 100, length, 0);
    note->SetTick(tick);
    return note;
}

CNoteData* Insert(CMidiFile& song, int track, int32_t tick, uint8_t key = 60, uint32_t length = 120) {
    auto note = Note(tick, key, length);
    CNoteData* p = note.get();
    EXPECT_TRUE(song.GetNoteList(track)->InsertNote(note));
    return p;
}

CSymbolData* AddSymbol(CMidiFile& song, int track, int32_t start, int32_t end) {
    auto s = std::make_unique<CSymbolData>();
    s->startTick = start;
    s->endTick = end;
    s->type = 1;
    return song.GetSymbolList(track)->InsertSymbol(std::move(s));
}

// (tick, key) of the visible notes of a track, in walk order.
std::vector<std::pair<int32_t, int>> Visible(CMidiFile& song, int track) {
    std::vector<std::pair<int32_t, int>> out;
    song.GetNoteList(track)->ForEachVisibleNote(
        [&](const CNoteData* n, const CNoteData*) { out.emplace_back(n->GetTick(), n->key); });
    return out;
}

std::vector<std::pair<int32_t, int32_t>> VisibleSymbols(const CMidiFile& song, int track) {
    std::vector<std::pair<int32_t, int32_t>> out;
    for (const auto& s : *song.GetSymbolList(track))
        if (!s->IsDeleted()) out.emplace_back(s->startTick, s->endTick);
    return out;
}

std::vector<int32_t> EventTicks(const CMidiFile& song, int track) {
    std::vector<int32_t> out;
    for (const CEventData& e : *song.GetEventList(track)) out.push_back(e.GetTick());
    return out;
}

}  // namespace

TEST(NoteSpan, DeleteFreesTheSpanAndMovesOnlyWhatFollowsIt) {
    CMidiFile song;
    Insert(song, 1, 0, 60);
    Insert(song, 1, 1 * kBar + 240, 62, 2 * kBar);  // starts in measure 2, sounds into measure 4
    Insert(song, 1, 2 * kBar, 64);                   // measure 3: deleted
    Insert(song, 1, 3 * kBar + 470, 65);             // measure 4: deleted
    Insert(song, 1, 4 * kBar, 67);                   // measure 5: moves to measure 3
    Insert(song, 1, 6 * kBar + 10, 69);
    song.GetNoteList(1)->DeleteSpan(2 * kBar, 4 * kBar);
    EXPECT_EQ(Visible(song, 1), (std::vector<std::pair<int32_t, int>>{
                                    {0, 60}, {1 * kBar + 240, 62}, {2 * kBar, 67}, {4 * kBar + 10, 69}}));
    // Only the notes that remain are items (nothing marked deleted is left
    // behind in the span), in tick order.
    EXPECT_EQ(song.GetNoteList(1)->GetCount(), 4u);
}

TEST(NoteSpan, InsertMovesNotesAndGroupMembersOnce) {
    CMidiFile song;
    Insert(song, 1, 0, 60);
    // A tuplet in measure 2: its head and its three members move together.
    for (int i = 0; i < 3; ++i) {
        auto m = Note(kBar + 40 * i, static_cast<uint8_t>(60 + i), 40);
        m->flags = CNoteData::kGroupKind1;
        ASSERT_TRUE(song.GetNoteList(1)->InsertNote(m));
    }
    song.GetNoteList(1)->InsertSpan(kBar, 3 * kBar);
    EXPECT_EQ(Visible(song, 1), (std::vector<std::pair<int32_t, int>>{
                                    {0, 60}, {3 * kBar, 60}, {3 * kBar + 40, 61}, {3 * kBar + 80, 62}}));
    const CNoteData* head = song.GetNoteList(1)->FindHeadAt(3 * kBar);
    ASSERT_NE(head, nullptr);
    EXPECT_EQ(head->GetTick(), 3 * kBar);
}

// Edits recorded for undo, then a span edit, then undo and redo in every order
// of up to four steps. The span edit frees and moves notes and symbols that the
// records pointed at; under AddressSanitizer any record left behind shows up
// as a use after free, and any undo that still acts shows up as a changed song.
TEST(NoteSpan, UndoAndRedoAfterASpanEditNeverReachFreedOrMovedData) {
    struct Edit {
        const char* name;
        std::function<void(CMidiFile&)> run;
    };
    const std::vector<Edit> before = {
        {"insert in span", [](CMidiFile& s) { Insert(s, 1, 2 * kBar + 10, 71); }},
        {"delete in span", [](CMidiFile& s) { s.GetNoteList(1)->DeleteNote(s.GetNoteList(1)->FindNoteFrom(2 * kBar)); }},
        {"delete after span", [](CMidiFile& s) { s.GetNoteList(1)->DeleteNote(s.GetNoteList(1)->FindNoteFrom(5 * kBar)); }},
        {"undone insert", [](CMidiFile& s) { Insert(s, 1, 3 * kBar, 72); s.GetNoteList(1)->Undo(); }},
        {"symbol in span deleted", [](CMidiFile& s) {
             CSymbolData* sym = AddSymbol(s, 1, 2 * kBar + 5, 2 * kBar + 50);
             s.GetSymbolList(1)->DeleteSymbol(sym);
         }},
        {"pending", [](CMidiFile& s) {
             auto n = Note(3 * kBar + 5, 73);
             s.GetNoteList(1)->InsertNote(n, false);
         }},
    };
    struct Span {
        const char* name;
        std::function<void(CMidiFile&)> run;
    };
    const std::vector<Span> spans = {
        {"delete notes", [](CMidiFile& s) { s.GetNoteList(1)->DeleteSpan(2 * kBar, 4 * kBar); }},
        {"delete symbols", [](CMidiFile& s) { s.GetSymbolList(1)->DeleteSpan(2 * kBar, 4 * kBar); }},
        {"delete both", [](CMidiFile& s) {
             s.GetNoteList(1)->DeleteSpan(2 * kBar, 4 * kBar);
             s.GetSymbolList(1)->DeleteSpan(2 * kBar, 4 * kBar);
         }},
        {"insert notes", [](CMidiFile& s) { s.GetNoteList(1)->InsertSpan(2 * kBar, 4 * kBar); }},
        {"insert symbols", [](CMidiFile& s) { s.GetSymbolList(1)->InsertSpan(2 * kBar, 4 * kBar); }},
    };
    for (const Edit& edit : before) {
        for (const Span& span : spans) {
            for (int steps = 1; steps <= 4; ++steps) {
                for (int pattern = 0; pattern < (1 << steps); ++pattern) {
                    SCOPED_TRACE(std::string(edit.name) + " / " + span.name + " / pattern " + std::to_string(pattern) +
                                 " of " + std::to_string(steps));
                    CMidiFile song;
                    for (int m = 0; m < 7; ++m) Insert(song, 1, m * kBar, static_cast<uint8_t>(60 + m));
                    AddSymbol(song, 1, 2 * kBar, 5 * kBar);
                    AddSymbol(song, 1, 3 * kBar, 3 * kBar + 100);
                    edit.run(song);
                    span.run(song);
                    const auto notes = Visible(song, 1);
                    const auto symbols = VisibleSymbols(song, 1);
                    for (int i = 0; i < steps; ++i) {
                        if (pattern & (1 << i)) {
                            song.GetNoteList(1)->Undo();
                        } else {
                            song.GetNoteList(1)->Redo();
                        }
                        song.GetNoteList(1)->RevertPending();
                    }
                    EXPECT_EQ(Visible(song, 1), notes);
                    EXPECT_EQ(VisibleSymbols(song, 1), symbols);
                    EXPECT_FALSE(song.GetNoteList(1)->CanUndo());
                    // Editing goes on as usual after the span edit.
                    Insert(song, 1, 9 * kBar, 80);
                    song.GetNoteList(1)->Undo();
                    EXPECT_EQ(Visible(song, 1), notes);
                    song.GetNoteList(1)->Redo();
                    EXPECT_EQ(Visible(song, 1).back(), (std::pair<int32_t, int>{9 * kBar, 80}));
                }
            }
        }
    }
}

TEST(EventSpan, DeleteAndInsertMoveLaterEvents) {
    CMidiFile song;
    CEventList& events = *song.GetEventList(1);
    for (int32_t t : {0, 2 * kBar, 4 * kBar - 1, 4 * kBar, 5 * kBar}) events.SetController(7, t, 100, true);
    events.DeleteSpan(2 * kBar, 4 * kBar);
    EXPECT_EQ(EventTicks(song, 1), (std::vector<int32_t>{0, 2 * kBar, 3 * kBar}));
    events.InsertSpan(kBar, 2 * kBar);
    EXPECT_EQ(EventTicks(song, 1), (std::vector<int32_t>{0, 3 * kBar, 4 * kBar}));
}

TEST(SymbolSpan, DeleteKeepsSymbolsStartingBeforeTheSpan) {
    CMidiFile song;
    AddSymbol(song, 1, kBar + 10, 3 * kBar + 10);  // measure 2 into measure 4: kept as it is
    AddSymbol(song, 1, 2 * kBar, 2 * kBar + 50);   // in the span: removed
    AddSymbol(song, 1, 4 * kBar, 6 * kBar);        // after it: moves back
    song.GetSymbolList(1)->DeleteSpan(2 * kBar, 4 * kBar);
    EXPECT_EQ(VisibleSymbols(song, 1), (std::vector<std::pair<int32_t, int32_t>>{
                                           {kBar + 10, 3 * kBar + 10}, {2 * kBar, 4 * kBar}}));
    EXPECT_EQ(song.GetSymbolList(1)->GetCount(), 2u);
}

TEST(ChordSpan, DeleteAndInsertMoveValuesAndKeepEveryTypeAtTickZero) {
    CMidiFile song;
    CChordPtrArray& chords = *song.GetChordArray();
    chords.SetValueAt(ChordValue::kRoot, kBar, 7);       // G in measure 2
    chords.SetValueAt(ChordValue::kRoot, 2 * kBar, 9);   // A in measure 3: deleted
    chords.SetValueAt(ChordValue::kRoot, 4 * kBar, 5);   // F in measure 5
    chords.DeleteSpan(2 * kBar, 4 * kBar);
    EXPECT_EQ(chords.GetValuesAt(2 * kBar - 1)[ChordValue::kRoot], 7);
    EXPECT_EQ(chords.GetValuesAt(2 * kBar)[ChordValue::kRoot], 5);

    // From tick 0: what was in force just before the span's end holds at 0.
    CMidiFile song2;
    CChordPtrArray& c2 = *song2.GetChordArray();
    c2.SetValueAt(ChordValue::kRoot, kBar, 7);
    c2.SetValueAt(ChordValue::kStyleNumber, 3 * kBar, 2);
    c2.DeleteSpan(0, 2 * kBar);
    AccompState at0 = c2.GetValuesAt(0);
    EXPECT_EQ(at0[ChordValue::kRoot], 7);
    EXPECT_EQ(at0[ChordValue::kStyleNumber], ChordSeedValue(ChordValue::kStyleNumber));
    EXPECT_EQ(c2.GetValuesAt(kBar)[ChordValue::kStyleNumber], 2);
    for (int type = 0; type < ChordValue::kCount; ++type) {
        bool found = false;
        for (int i = 0; i < c2.GetCount(); ++i)
            found |= c2.GetAt(i)->GetTick() == 0 && c2.GetAt(i)->type == type;
        EXPECT_TRUE(found) << type;
    }

    // Insertion at 0: the start values fill the new measures, the old start
    // moves behind them.
    CMidiFile song3;
    CChordPtrArray& c3 = *song3.GetChordArray();
    c3.SetValueAt(ChordValue::kRoot, 0, 2);
    c3.InsertSpan(0, kBar);
    EXPECT_EQ(c3.GetValuesAt(0)[ChordValue::kRoot], 2);
    EXPECT_EQ(c3.GetValuesAt(kBar)[ChordValue::kRoot], 2);
    EXPECT_EQ(c3.GetValuesAt(kBar)[ChordValue::kChordType], ChordSeedValue(ChordValue::kChordType));
}

TEST(MeasureMarks, EndingMarkIsSetChangedAndDeletedInMeasureOrder) {
    CInformList marks;
    marks.Append(std::make_unique<CInformation>(2, 5));  // a jump mark
    marks.SetEndingMark(4, 0x03);
    marks.SetEndingMark(1, 0x01);
    marks.SetEndingMark(2, 0x02);
    std::vector<std::pair<int, int>> order;
    for (const CInformation& m : marks) order.emplace_back(m.GetMeasure(), m.kind);
    EXPECT_EQ(order, (std::vector<std::pair<int, int>>{{1, 15}, {2, 5}, {2, 15}, {4, 15}}));
    marks.SetEndingMark(4, 0x21);
    EXPECT_EQ(marks.FindMark(4, 15)->GetData(), (std::vector<uint8_t>{0x21, 0, 0, 0}));
    marks.SetEndingMark(2, 0);
    EXPECT_EQ(marks.FindMark(2, 15), nullptr);
    EXPECT_NE(marks.FindMark(2, 5), nullptr);
    marks.SetEndingMark(7, 0);  // nothing to delete
    EXPECT_EQ(marks.GetCount(), 3u);
}

TEST(MeasureMarks, RepeatMarksTouchOnlyRepeatMarks) {
    CInformList marks;
    marks.Append(std::make_unique<CInformation>(3, 15));  // an ending mark at measure 3
    marks.SetRepeatMark(3, CInformList::kRepeatEnd);
    EXPECT_NE(marks.FindMark(3, 15), nullptr);
    EXPECT_NE(marks.FindMark(3, 4), nullptr);
    // A repeat start where a repeat ends: both marks stand.
    marks.SetRepeatMark(3, CInformList::kRepeatStart);
    marks.SetRepeatMark(3, CInformList::kRepeatStart);  // set twice: one mark
    EXPECT_EQ(marks.GetCount(), 3u);
    // Reset of the end leaves the start and the ending.
    marks.SetRepeatMark(3, CInformList::kResetRepeat, CInformList::kRepeatEnd);
    EXPECT_EQ(marks.FindMark(3, 4), nullptr);
    EXPECT_NE(marks.FindMark(3, 3), nullptr);
    EXPECT_NE(marks.FindMark(3, 15), nullptr);
    // Reset where there is no repeat mark changes nothing.
    marks.SetRepeatMark(9, CInformList::kResetRepeat);
    EXPECT_EQ(marks.GetCount(), 2u);
    // A code above 15 goes into the kind of the repeat mark only.
    marks.SetRepeatMark(3, 0x30);
    EXPECT_NE(marks.FindMark(3, 0x33), nullptr);
    EXPECT_NE(marks.FindMark(3, 15), nullptr);
}

TEST(WholeTracks, RemoveTrackMovesEverythingOfTheLaterTracks) {
    CMidiFile song;
    song.SetTrackCount(4);
    for (int t = 1; t <= 3; ++t) {
        Insert(song, t, t * 10, static_cast<uint8_t>(50 + t));
        song.SetTrackName(t, "T" + std::to_string(t));
        song.SetLyric(t, "L" + std::to_string(t));
        song.SetTrackByte(t, static_cast<uint8_t>(t));
        song.SetTrackData(t, {static_cast<uint8_t>(t)});
        AddSymbol(song, t, t, t + 1);
        song.GetEventList(t)->SetController(7, t, t, true);
    }
    CNoteList* track3 = song.GetNoteList(3);
    ASSERT_TRUE(song.RemoveTrack(2));
    EXPECT_EQ(song.GetTrackCount(), 3);
    EXPECT_EQ(song.GetNoteList(2), track3);
    EXPECT_EQ(song.GetNoteList(2)->GetTrack(), 2);
    EXPECT_EQ(Visible(song, 2), (std::vector<std::pair<int32_t, int>>{{30, 53}}));
    EXPECT_EQ(song.GetTrackName(2), "T3");
    EXPECT_EQ(song.GetLyric(2), "L3");
    EXPECT_EQ(song.GetTrackByte(2), 3);
    EXPECT_EQ(song.GetTrackData(2), std::vector<uint8_t>{3});
    EXPECT_EQ(VisibleSymbols(song, 2), (std::vector<std::pair<int32_t, int32_t>>{{3, 4}}));
    EXPECT_EQ(song.GetSymbolList(2)->GetUndoList(), song.GetNoteList(2)->GetUndoList());
    EXPECT_EQ(EventTicks(song, 2), std::vector<int32_t>{3});
    // The freed slot and the one behind the moved track are empty.
    EXPECT_TRUE(song.GetNoteList(3)->IsEmpty());
    EXPECT_TRUE(song.GetNoteList(99)->IsEmpty());
    EXPECT_EQ(song.GetSymbolList(99)->GetUndoList(), song.GetNoteList(99)->GetUndoList());
    // Undo on the moved track still works on its own symbol and note.
    song.GetNoteList(2)->Undo();
    EXPECT_TRUE(VisibleSymbols(song, 2).empty());
    song.GetNoteList(2)->Undo();
    EXPECT_TRUE(Visible(song, 2).empty());
    EXPECT_FALSE(song.RemoveTrack(0));
    EXPECT_FALSE(song.RemoveTrack(3));
}

TEST(WholeTracks, TakeMelodyTracksKeepsListObjectsAndRescalesChords) {
    CMidiFile song;
    CNoteList* list1 = song.GetNoteList(1);
    Insert(song, 1, 0, 40);
    AddSymbol(song, 1, 0, 10);
    song.GetChordArray()->SetValueAt(ChordValue::kRoot, 240, 7);  // beat 3 at 120 per quarter
    song.GetInformList()->SetEndingMark(2, 1);

    CMidiFile imported;
    imported.SetTicksPerQuarter(480);
    imported.SetTrackCount(3);
    Insert(imported, 1, 960, 70);
    Insert(imported, 2, 480, 72);
    imported.SetTrackName(1, "Voice");
    imported.SetLyric(1, "la la");
    imported.SetTrackByte(1, 32);
    imported.SetTrackByte(2, 33);
    imported.GetMeasures()->SetTimeSignature(0, 3, 4);

    song.TakeMelodyTracks(imported);
    EXPECT_EQ(song.GetNoteList(1), list1);
    EXPECT_EQ(song.GetNoteList(1)->GetSong(), &song);
    EXPECT_EQ(Visible(song, 1), (std::vector<std::pair<int32_t, int>>{{960, 70}}));
    EXPECT_EQ(Visible(song, 2), (std::vector<std::pair<int32_t, int>>{{480, 72}}));
    EXPECT_TRUE(VisibleSymbols(song, 1).empty());
    EXPECT_FALSE(song.GetNoteList(1)->CanUndo());
    EXPECT_EQ(song.GetTicksPerQuarter(), 480);
    EXPECT_EQ(song.GetNoteList(1)->GetTicksPerQuarter(), 480);
    EXPECT_EQ(song.GetMeasures()->GetBeatsPerMeasure(0), 3);
    EXPECT_EQ(song.GetTrackName(1), "Voice");
    EXPECT_EQ(song.GetLyric(1), "la la");
    EXPECT_EQ(song.GetTrackByte(1), 32);
    EXPECT_EQ(song.GetTrackByte(2), 33);
    EXPECT_EQ(song.GetTrackCount(), 3);
    EXPECT_EQ(song.GetChordArray()->GetValuesAt(959)[ChordValue::kRoot], 0);
    EXPECT_EQ(song.GetChordArray()->GetValuesAt(960)[ChordValue::kRoot], 7);
    EXPECT_NE(song.GetInformList()->FindMark(2, 15), nullptr);
    // The old notes went to nobody: the imported song holds empty lists.
    EXPECT_TRUE(imported.GetNoteList(1)->IsEmpty());
}

// A measure holding a bar-line mark, an ending bracket and a jump; a bar style
// changes the bar-line mark only.
TEST(MeasureMarks, BarStyleTouchesOnlyTheBarLineMark) {
    constexpr uint8_t kJump = 7;
    struct Case {
        const char* what;
        int barKind;  // bar-line mark at measure 2 before (0: none)
        int style;
        int barKindAfter;  // 0: no bar-line mark after
        bool changed;
    };
    const Case cases[] = {
        {"plain bar deletes the repeat end", 4, 1, 0, true},
        {"plain bar where there is none", 0, 1, 0, false},
        {"repeat start replaces repeat end", 4, 3, 3, true},
        {"repeat both over a flagged end keeps the flag", 0x14, 5, 0x15, true},
        {"final bar is inserted", 0, 2, 2, true},
        {"repeat end on a repeat end", 4, 4, 4, false},
        {"the flag is set", 4, 16, 0x14, true},
        {"the flag is cleared", 0x14, 16, 4, true},
        {"a flag alone is inserted", 0, 16, 16, true},
        {"a flag alone toggled away goes", 16, 16, 0, true},
        {"a jump's kind is refused as a style", 4, kJump, 4, false},
        {"an ending's kind is refused as a style", 4, CInformList::kEnding, 4, false},
        {"zero is refused", 4, 0, 4, false},
    };
    for (const Case& c : cases) {
        CInformList marks;
        marks.Append(std::make_unique<CInformation>(1, 3));
        if (c.barKind != 0) marks.Append(std::make_unique<CInformation>(2, static_cast<uint8_t>(c.barKind)));
        auto endingMark = std::make_unique<CInformation>(2, CInformList::kEnding);
        endingMark->SetData(CInformList::kEnding, std::vector<uint8_t>{1, 0, 0, 0});
        CInformation* ending = endingMark.get();
        marks.Append(std::move(endingMark));
        marks.Append(std::make_unique<CInformation>(2, kJump));
        marks.Append(std::make_unique<CInformation>(5, 4));

        EXPECT_EQ(marks.SetBarStyle(2, c.style), c.changed) << c.what;
        CInformation* bar = marks.FindBarLineMark(2);
        if (c.barKindAfter == 0) {
            EXPECT_EQ(bar, nullptr) << c.what;
        } else {
            ASSERT_NE(bar, nullptr) << c.what;
            EXPECT_EQ(bar->kind, c.barKindAfter) << c.what;
        }
        // The ending bracket with its data, the jump and the other measures stay.
        EXPECT_EQ(marks.FindMark(2, CInformList::kEnding), ending) << c.what;
        EXPECT_EQ(ending->GetData(), (std::vector<uint8_t>{1, 0, 0, 0})) << c.what;
        EXPECT_NE(marks.FindMark(2, kJump), nullptr) << c.what;
        EXPECT_NE(marks.FindMark(1, 3), nullptr) << c.what;
        EXPECT_NE(marks.FindMark(5, 4), nullptr) << c.what;
        // Still in measure order.
        int last = -1;
        for (const CInformation& m : marks) {
            EXPECT_LE(last, m.GetMeasure()) << c.what;
            last = m.GetMeasure();
        }
    }
}

TEST(MeasureMarks, BarStyleFlagTwiceRestoresTheKind) {
    CInformList marks;
    marks.Append(std::make_unique<CInformation>(3, 5));
    ASSERT_TRUE(marks.SetBarStyle(3, 16));
    ASSERT_TRUE(marks.SetBarStyle(3, 16));
    ASSERT_NE(marks.FindBarLineMark(3), nullptr);
    EXPECT_EQ(marks.FindBarLineMark(3)->kind, 5);
    EXPECT_EQ(marks.GetCount(), 1u);
}
