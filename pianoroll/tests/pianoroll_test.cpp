// The piano roll's note pane without a display: its rows and keys, what it
// paints, hit testing, writing, deleting and the drags (each one change of the
// song as one step of the document's history, or no change at all), the keys
// it sounds and silences, and the note pointers it drops.
#include <algorithm>
#include <functional>
#include <memory>
#include <ostream>
#include <string>
#include <tuple>
#include <vector>

#include <gtest/gtest.h>

#include "model/measure.h"
#include "model/midifile.h"
#include "model/notes.h"
#include "notation-engine/measurewindow.h"
#include "pianoroll/core/pianoroll.h"
#include "platform/canvas/recordingcanvas.h"
#include "viewframe/core/docdata.h"
#include "viewframe/core/doccommands.h"
#include "viewframe/tests/docfakes.h"

namespace {

using qk::DocChangeHint;
using qk::Point;
using qk::piano::NotePart;
using qk::piano::PianoRollController;
using Tool = qk::EditTool;

// Commits through the document's commands, as the wx view does; keeps what sounds.
class Site : public qk::IViewSite {
public:
    explicit Site(qk::DocumentCommands& commands) : commands_(commands) {}
    bool CommitEdit(std::unique_ptr<qk::DocEdit> edit, const DocChangeHint& hint) override {
        committed.push_back(commands_.CommitEdit(std::move(edit), hint, this));
        return committed.back();
    }
    void NoteOn(int, int key, int) override {
        sounding.push_back(key);
        ++soundCalls;
    }
    void NoteOff(int, int key) override {
        std::erase(sounding, key);
        ++soundCalls;
    }
    std::vector<bool> committed;
    std::vector<int> sounding;
    int soundCalls = 0;

private:
    qk::DocumentCommands& commands_;
};

using NoteTuple = std::tuple<int32_t, int, uint32_t>;  // tick, sounding key, length

class PianoRoll : public ::testing::Test {
protected:
    void SetUp() override {
        doc_.NewDocument();
        song()->GetMeasures()->SetMeasureCount(16);
        measures_ = std::make_unique<CMeasureWindow>(song(), 96);
        pane_ = std::make_unique<PianoRollController>(song(), measures_.get(), site_);
        pane_->SetClientSize(900, 600);
        tpq_ = song()->GetTicksPerQuarter();
    }
    CMidiFile* song() { return doc_.GetSong(); }
    CNoteList* list(int track = 1) { return song()->GetNoteList(track); }

    CNoteData* AddNote(int32_t tick, int key, uint32_t length) {
        auto note = CNoteData::FromMidiKey(key, 100, length);
        note->SetTick(tick);
        return list()->InsertNewNote(std::move(note));
    }
    // A tuplet over a quarter from the tick: a member of a third for each key.
    void AddTuplet(int32_t tick, std::vector<int> keys) {
        auto head = std::make_unique<CNoteData>(0, 0, static_cast<uint32_t>(tpq_), 0);
        head->flags = CNoteData::kGroupKind1;
        head->SetTick(tick);
        for (size_t i = 0; i < keys.size(); ++i) {
            auto member = CNoteData::FromMidiKey(keys[i], 100, static_cast<uint32_t>(tpq_ / 3));
            member->flags = CNoteData::kGroupKind1;
            member->SetTick(tick + static_cast<int32_t>(i) * tpq_ / 3);
            head->AppendMember(std::move(member));
        }
        list()->InsertByTick(std::move(head));
    }
    std::vector<NoteTuple> Notes(int track = 1) {
        std::vector<NoteTuple> out;
        list(track)->ForEachVisibleNote([&](const CNoteData* n, const CNoteData*) {
            out.emplace_back(n->GetTick(), song()->NoteToMidiKey(*n), n->length);
        });
        return out;
    }
    // Paints what the pane has laid out.
    void Paint() {
        canvas_.Clear();
        pane_->Paint(canvas_);
    }
    // The middle of a row and the x of a tick.
    int Y(int key) { return pane_->RowOfKey(key) * PianoRollController::kRowHeight + 7; }
    int X(int32_t tick) {
        const auto x = pane_->XOfTick(tick);
        EXPECT_TRUE(x.has_value()) << tick;
        return x.value_or(0);
    }
    // A point in the given part of the painted bar of the note.
    Point PointIn(const CNoteData* note, NotePart part) {
        for (const auto& h : pane_->GetHitAreas())
            if (h.note == note) {
                const int w = h.rect.Width();
                const int y = (h.rect.top + h.rect.bottom) / 2;
                switch (part) {
                case NotePart::kStart: return {h.rect.left + 1, y};
                case NotePart::kLength: return {h.rect.right - 2, y};
                default: return {h.rect.left + w / 2, y};
                }
            }
        ADD_FAILURE() << "the note is not painted";
        return {};
    }

    qk::test::FakeEngine engine_;
    qk::CQkDocumentData doc_{&engine_, qk::test::TestEnvironment()};
    qk::test::FakeSite docSite_;
    qk::DocumentCommands commands_{doc_, docSite_, nullptr};
    Site site_{commands_};
    std::unique_ptr<CMeasureWindow> measures_;
    std::unique_ptr<PianoRollController> pane_;
    qk::RecordingCanvas canvas_{qk::DeviceInfo{96, 96, 900, 600, false}};
    int tpq_ = 120;
};

TEST_F(PianoRoll, RowsShowKeysFromTheFirstRowAndScrollWithinTheRange) {
    EXPECT_EQ(pane_->GetFirstRow(), 60);
    EXPECT_EQ(pane_->KeyOfRow(0), 68);
    EXPECT_EQ(pane_->KeyAtY(14), 68);
    EXPECT_EQ(pane_->KeyAtY(15), 67);
    EXPECT_EQ(pane_->GetRowRange(), 128 - 600 / 15);
    pane_->SetFirstRow(500);
    EXPECT_EQ(pane_->GetFirstRow(), pane_->GetRowRange());
    pane_->SetFirstRow(-3);
    EXPECT_EQ(pane_->GetFirstRow(), 0);
    // A taller pane has a smaller range; the first row is pulled back below it.
    pane_->SetFirstRow(88);
    pane_->SetClientSize(900, 1200);
    EXPECT_EQ(pane_->GetRowRange(), 48);
    EXPECT_EQ(pane_->GetFirstRow(), 47);
}

TEST_F(PianoRoll, PaintsTheGridTheNotesAndTheKeyboard) {
    CNoteData* plain = AddNote(0, 64, tpq_);
    AddNote(tpq_ * 4, 66, tpq_ * 2);
    AddNote(tpq_, 20, tpq_);  // below the rows shown: not painted
    Paint();
    ASSERT_EQ(pane_->GetHitAreas().size(), 2u);
    EXPECT_EQ(pane_->GetHitAreas()[0].note, plain);

    // Note bars: orange, on the row of their key, as long as their length.
    std::vector<const qk::RecordedOp*> bars;
    for (const qk::RecordedOp* op : canvas_.OpsOf(qk::OpKind::FillSolidRect))
        if (op->color == PianoRollController::kNoteColour)
            bars.push_back(op);
    ASSERT_EQ(bars.size(), 2u);
    EXPECT_EQ(bars[0]->rect.top, pane_->RowOfKey(64) * 15 + 1);
    EXPECT_EQ(bars[0]->rect.left, X(0));
    EXPECT_EQ(bars[0]->rect.Width(), pane_->LengthWidth(tpq_));
    EXPECT_EQ(bars[1]->rect.Width(), 2 * pane_->LengthWidth(tpq_));
    EXPECT_EQ(bars[1]->rect.top, pane_->RowOfKey(66) * 15 + 1);

    // Beat lines: blue at a measure's first beat, green at the others, one
    // pixel left of the beat's first tick.
    int blue = 0, green = 0;
    bool firstBeatLine = false;
    for (const qk::RecordedOp* op : canvas_.OpsOf(qk::OpKind::Line)) {
        if (op->points[0].x != op->points[1].x)
            continue;
        blue += op->pen.color == PianoRollController::kMeasureLine;
        green += op->pen.color == PianoRollController::kBeatLine;
        firstBeatLine = firstBeatLine || (op->points[0].x == X(0) - 1 && op->pen.color == PianoRollController::kMeasureLine);
    }
    EXPECT_EQ(blue, measures_->GetVisibleCount());
    EXPECT_EQ(green, 3 * measures_->GetVisibleCount());
    EXPECT_TRUE(firstBeatLine);

    // The keyboard: labels at every C shown (rows of keys 68 down to 29).
    std::vector<std::string> labels;
    for (const qk::RecordedOp* op : canvas_.Texts())
        labels.push_back(op->text);
    EXPECT_EQ(labels, (std::vector<std::string>{"C5 ", "C4 ", "C3 "}));
}

TEST_F(PianoRoll, HoverPartsAreTheQuartersOfABar) {
    CNoteData* n = AddNote(tpq_, 60, tpq_ * 2);
    Paint();
    NotePart part = NotePart::kNone;
    const auto& h = pane_->GetHitAreas().at(0);
    const int y = (h.rect.top + h.rect.bottom) / 2;
    EXPECT_EQ(pane_->HitTest({h.rect.left, y}, &part)->note, n);
    EXPECT_EQ(part, NotePart::kStart);
    pane_->HitTest({h.rect.right - 1, y}, &part);
    EXPECT_EQ(part, NotePart::kLength);
    pane_->HitTest({h.rect.left + h.rect.Width() / 2, y}, &part);
    EXPECT_EQ(part, NotePart::kKey);
    EXPECT_EQ(pane_->HitTest({h.rect.right, y}), nullptr);
    EXPECT_EQ(pane_->HitTest({h.rect.left + 3, h.rect.top - 2}), nullptr);
}

// Writing by row: the stored key sounds with the row's key, in any key
// signature and with the absolute-key flag either way.
struct WriteCase {
    int keySignature;
    bool absolute;
    int row;
    int storedKey;
    int accidental;
};
class WriteByRow : public PianoRoll, public ::testing::WithParamInterface<WriteCase> {};

TEST_P(WriteByRow, StoresTheKeyTheRowSounds) {
    const WriteCase c = GetParam();
    song()->GetMeasures()->SetKeySignature(0, c.keySignature);
    song()->SetAbsoluteKey(c.absolute);
    Paint();
    const int rowKey = pane_->KeyOfRow(c.row);
    ASSERT_TRUE(pane_->OnLeftDown({X(tpq_ * 2) + 2, c.row * 15 + 5}));
    pane_->OnLeftUp({X(tpq_ * 2) + 2, c.row * 15 + 5});
    ASSERT_EQ(Notes().size(), 1u);
    const CNoteData* n = pane_->GetHoveredNote();
    ASSERT_NE(n, nullptr);
    EXPECT_EQ(n->key, c.storedKey);
    EXPECT_EQ(n->accidental, c.accidental);
    EXPECT_EQ(song()->NoteToMidiKey(*n), rowKey);
    // Drawn again on the row it was written on.
    Paint();
    ASSERT_EQ(pane_->GetHitAreas().size(), 1u);
    EXPECT_EQ(pane_->GetHitAreas()[0].rect.top, c.row * 15 + 1);
    EXPECT_EQ(site_.committed, std::vector<bool>{true});
    EXPECT_EQ(doc_.GetHistory().GetCount(), 1u);
}

INSTANTIATE_TEST_SUITE_P(Keys, WriteByRow,
                         ::testing::Values(WriteCase{0, false, 1, 67, 0},   // C major, key 67
                                           WriteCase{2, false, 1, 65, 0},   // D major: 67 - 2
                                           WriteCase{0, false, 0, 67, 1},   // key 68: G sharp
                                           WriteCase{0, false, 2, 65, 1},   // key 66: F sharp
                                           WriteCase{2, true, 1, 67, 0},    // absolute: as it sounds
                                           WriteCase{-3, false, 4, 60, 1}));  // E flat major: 64 - 3, a black key

TEST_F(PianoRoll, AWriteRefusedInATupletAndAWriteInTrackTwoRaisesTheTrackCount) {
    // A tuplet over the second beat.
    AddTuplet(tpq_, {62, 63, 64});
    Paint();
    EXPECT_EQ(pane_->GetHitAreas().size(), 3u);
    EXPECT_TRUE(pane_->GetHitAreas()[0].member);
    const auto before = Notes();
    EXPECT_FALSE(pane_->OnLeftDown({X(tpq_) + 2 * pane_->LengthWidth(tpq_ / 3) + 3, Y(50)}));
    pane_->OnLeftUp({X(tpq_) + 3, Y(50)});
    EXPECT_EQ(Notes(), before);
    EXPECT_TRUE(doc_.GetHistory().GetCount() == 0);

    ASSERT_TRUE(song()->SetTrackCount(2));  // track 0 and melody 1
    pane_->SetTrack(2);
    ASSERT_TRUE(pane_->OnLeftDown({X(0) + 2, Y(60)}));
    pane_->OnLeftUp({X(0) + 2, Y(60)});
    EXPECT_EQ(Notes(2).size(), 1u);
    EXPECT_EQ(song()->GetTrackCount(), 3);
}

TEST_F(PianoRoll, TheDeleteToolDeletesOneNoteAsOneStep) {
    AddNote(0, 60, tpq_);
    CNoteData* b = AddNote(tpq_ * 2, 62, tpq_);
    Paint();
    pane_->SetTool(Tool::kDelete);
    const Point onB = PointIn(b, NotePart::kKey);
    EXPECT_TRUE(pane_->OnLeftDown(onB));
    pane_->OnLeftUp(onB);
    EXPECT_EQ(Notes(), (std::vector<NoteTuple>{{0, 60, tpq_}}));
    EXPECT_EQ(doc_.GetHistory().GetCount(), 1u);
    ASSERT_TRUE(commands_.Undo());
    EXPECT_EQ(Notes().size(), 2u);
    // Off a note the tool deletes nothing.
    Paint();
    EXPECT_FALSE(pane_->OnLeftDown({X(tpq_ * 8), Y(40)}));
    pane_->OnLeftUp({X(tpq_ * 8), Y(40)});
    EXPECT_EQ(Notes().size(), 2u);
}

// A drag: press in a part of a note, move, and end it one way or another. A
// release outside the note area applies what the ghost showed last inside it.
enum class End { kRelease, kReleaseOutside, kEscape, kCaptureLost };
struct DragCase {
    const char* name;
    NotePart part;
    int moveTicks;   // pointer moved by the width of these ticks
    int moveRows;    // and by these rows (down positive)
    End end;
    bool changes;
    int32_t tick;    // the note afterwards
    int key;
    int lengthUnits;  // in grid units, 0: unchanged (4 units: a quarter)
};
class Drags : public PianoRoll, public ::testing::WithParamInterface<DragCase> {};

TEST_P(Drags, LeaveTheSongUnchangedOrChangedByOneStep) {
    const DragCase c = GetParam();
    AddNote(0, 55, tpq_);
    CNoteData* n = AddNote(tpq_ * 2, 60, tpq_);
    AddNote(tpq_ * 8, 67, tpq_);
    // A tuplet in the fourth measure.
    AddTuplet(tpq_ * 12, {64});
    const auto before = Notes();
    const qk::SongSnapshot snapshot = qk::TakeSongSnapshot(*song());
    pane_->SetSnap(true);
    Paint();

    const Point press = PointIn(n, c.part);
    pane_->OnMouseMove(press, false);
    EXPECT_EQ(pane_->GetHoverPart(), c.part);
    pane_->OnLeftDown(press);
    ASSERT_TRUE(pane_->IsDragging());
    const Point to{press.x + pane_->LengthWidth(c.moveTicks), press.y + c.moveRows * 15};
    // In steps, as a pointer moves.
    pane_->OnMouseMove({(press.x + to.x) / 2, (press.y + to.y) / 2}, true);
    pane_->OnMouseMove(to, true);
    // The song is untouched while the ghost moves.
    EXPECT_EQ(Notes(), before);
    EXPECT_EQ(doc_.GetHistory().GetCount(), 0u);
    switch (c.end) {
    case End::kRelease: pane_->OnLeftUp(to); break;
    case End::kReleaseOutside:
        pane_->OnMouseMove({5000, to.y}, true);
        pane_->OnLeftUp({5000, to.y});
        break;
    case End::kEscape:
    case End::kCaptureLost:
        pane_->CancelDrag();
        pane_->OnLeftUp(to);
        break;
    }
    EXPECT_FALSE(pane_->IsDragging());
    EXPECT_TRUE(site_.sounding.empty()) << "a key still sounds";
    const uint32_t unit = pane_->UnitTicks();
    for (const auto& [tick, key, length] : Notes())
        EXPECT_GE(length, unit);
    if (!c.changes) {
        EXPECT_EQ(Notes(), before);
        EXPECT_EQ(doc_.GetHistory().GetCount(), 0u);
        EXPECT_EQ(qk::TakeSongSnapshot(*song()), snapshot);
        return;
    }
    EXPECT_EQ(doc_.GetHistory().GetCount(), 1u);
    EXPECT_EQ(site_.committed, std::vector<bool>{true});
    const uint32_t length = c.lengthUnits ? c.lengthUnits * unit : tpq_;
    auto after = Notes();
    EXPECT_NE(std::find(after.begin(), after.end(), NoteTuple{c.tick, c.key, length}), after.end())
        << "no note at " << c.tick << " key " << c.key << " length " << length;
    EXPECT_EQ(after.size(), before.size());
    // The one step undoes the drag whole.
    ASSERT_TRUE(commands_.Undo());
    EXPECT_EQ(Notes(), before);
    EXPECT_FALSE(commands_.Undo());
}

const int kQ = 120;  // ticks per quarter of a new song
INSTANTIATE_TEST_SUITE_P(
    Table, Drags,
    ::testing::Values(
        DragCase{"MoveRight", NotePart::kStart, kQ * 3, 0, End::kRelease, true, kQ * 5, 60, 0},
        DragCase{"MoveLeft", NotePart::kStart, -kQ, 0, End::kRelease, true, kQ, 60, 0},
        DragCase{"MoveReleasedOutside", NotePart::kStart, kQ, 0, End::kReleaseOutside, true, kQ * 3, 60, 0},
        DragCase{"MoveBackOntoItsTick", NotePart::kStart, 0, 0, End::kRelease, false, 0, 0, 0},
        DragCase{"MoveIntoATuplet", NotePart::kStart, kQ * 10, 0, End::kRelease, false, 0, 0, 0},
        DragCase{"MoveEscaped", NotePart::kStart, kQ * 2, 0, End::kEscape, false, 0, 0, 0},
        DragCase{"MoveCaptureLost", NotePart::kStart, kQ, 0, End::kCaptureLost, false, 0, 0, 0},
        DragCase{"Longer", NotePart::kLength, kQ, 0, End::kRelease, true, kQ * 2, 60, 8},
        DragCase{"ShorterThanAUnit", NotePart::kLength, -kQ * 3, 0, End::kRelease, true, kQ * 2, 60, 1},
        DragCase{"LengthReleasedOutside", NotePart::kLength, kQ, 0, End::kReleaseOutside, true, kQ * 2, 60, 8},
        DragCase{"LengthEscaped", NotePart::kLength, kQ, 0, End::kEscape, false, 0, 0, 0},
        DragCase{"PitchUp", NotePart::kKey, 0, -2, End::kRelease, true, kQ * 2, 62, 0},
        DragCase{"PitchDownToABlackKey", NotePart::kKey, 0, 3, End::kRelease, true, kQ * 2, 57, 0},
        DragCase{"PitchBackToItsKey", NotePart::kKey, 0, 0, End::kRelease, false, 0, 0, 0},
        DragCase{"PitchCaptureLost", NotePart::kKey, 0, -4, End::kCaptureLost, false, 0, 0, 0}),
    [](const ::testing::TestParamInfo<DragCase>& info) { return std::string(info.param.name); });

TEST_F(PianoRoll, AGroupMembersKeyIsDraggedButNotItsStart) {
    AddTuplet(tpq_, {62, 62, 62});
    const auto before = Notes();
    Paint();
    const auto& h = pane_->GetHitAreas().at(1);
    CNoteData* member = h.note;
    const Point press{h.rect.left + 1, (h.rect.top + h.rect.bottom) / 2};
    pane_->OnMouseMove(press, false);
    EXPECT_EQ(pane_->GetHoverPart(), NotePart::kKey);
    pane_->OnLeftDown(press);
    pane_->OnMouseMove({press.x + 200, press.y - 15}, true);
    pane_->OnLeftUp({press.x + 200, press.y - 15});
    auto after = Notes();
    ASSERT_EQ(after.size(), 3u);
    EXPECT_EQ(after[1], (NoteTuple{member->GetTick(), 63, static_cast<uint32_t>(tpq_ / 3)}));
    EXPECT_EQ(std::get<1>(after[0]), 62);
    EXPECT_EQ(doc_.GetHistory().GetCount(), 1u);
    ASSERT_TRUE(commands_.Undo());
    EXPECT_EQ(Notes(), before);
}

TEST_F(PianoRoll, KeysSoundedWhileWritingOrOnTheKeyboardAreSilenced) {
    Paint();
    // The keyboard strip sounds its row's key until the button comes up.
    pane_->OnLeftDown({10, Y(64)});
    EXPECT_EQ(site_.sounding, std::vector<int>{64});
    pane_->OnLeftUp({10, Y(64)});
    EXPECT_TRUE(site_.sounding.empty());
    // A written note sounds until the release, even one far away.
    pane_->OnLeftDown({X(0) + 2, Y(61)});
    EXPECT_EQ(site_.sounding, std::vector<int>{61});
    pane_->OnLeftUp({4000, 4000});
    EXPECT_TRUE(site_.sounding.empty());
    // A key drag sounds each new key once, the last silenced by a lost capture.
    Paint();
    CNoteData* n = pane_->GetHitAreas().at(0).note;
    const Point press = PointIn(n, NotePart::kKey);
    pane_->OnLeftDown(press);
    pane_->OnMouseMove({press.x, press.y - 15}, true);
    pane_->OnMouseMove({press.x, press.y - 30}, true);
    EXPECT_EQ(site_.sounding, std::vector<int>{63});
    pane_->CancelDrag();
    EXPECT_TRUE(site_.sounding.empty());
    // And by the song's contents being rebuilt.
    pane_->OnLeftDown({10, Y(70 - 10)});
    EXPECT_FALSE(site_.sounding.empty());
    pane_->DropNotePointers();
    EXPECT_TRUE(site_.sounding.empty());
}

// The document's hints reach the pane through OnUpdate: a rebuilt song drops
// every pointer to its notes (and silences what sounds), the play position
// alone asks for no repaint, an edit keeps the measures where they are.
TEST_F(PianoRoll, TheDocumentsHintsReachThePaneThroughOnUpdate) {
    AddNote(0, 60, tpq_);
    Paint();
    CNoteData* n = pane_->GetHitAreas().at(0).note;
    const Point press = PointIn(n, NotePart::kKey);
    pane_->OnLeftDown(press);
    pane_->OnMouseMove({press.x, press.y - 15}, true);
    ASSERT_FALSE(site_.sounding.empty());
    EXPECT_FALSE(pane_->OnUpdate(DocChangeHint::PlayPosition(0, tpq_)));
    EXPECT_FALSE(site_.sounding.empty()) << "the play position leaves the drag";
    EXPECT_TRUE(pane_->OnUpdate(DocChangeHint::Range(DocChangeHint::Kind::kChords, -1, 0, tpq_)));
    EXPECT_FALSE(site_.sounding.empty()) << "so does another view's edit";
    DocChangeHint rebuilt = DocChangeHint::All();
    rebuilt.rebuildsNotes = true;
    pane_->GetLayout();
    const uint64_t layouts = pane_->GetLayoutCount();
    EXPECT_TRUE(pane_->OnUpdate(rebuilt));
    EXPECT_TRUE(site_.sounding.empty());
    EXPECT_EQ(pane_->GetHoveredNote(), nullptr);
    // The bars are laid out anew from the song as it is now.
    ASSERT_EQ(pane_->GetHitAreas().size(), 1u);
    EXPECT_EQ(pane_->GetHitAreas()[0].note, n);
    EXPECT_EQ(pane_->GetLayoutCount(), layouts + 1);
}

TEST_F(PianoRoll, ARubberBandSelectsAndTheSelectionIsDeletedAsOneStep) {
    AddNote(0, 60, tpq_);
    AddNote(tpq_, 62, tpq_);
    AddNote(tpq_ * 6, 64, tpq_);
    Paint();
    pane_->SetTool(Tool::kSelect);
    pane_->OnLeftDown({X(0) + 2, Y(63)});
    pane_->OnMouseMove({X(tpq_ * 2) + 2, Y(59)}, true);
    qk::RecordingCanvas overlay{qk::DeviceInfo{96, 96, 900, 600, false}};
    pane_->PaintOverlay(overlay, -1);
    EXPECT_EQ(overlay.OpsOf(qk::OpKind::FrameRect).size(), 1u);
    EXPECT_TRUE(pane_->OnLeftUp({X(tpq_ * 2) + 2, Y(59)}));
    EXPECT_EQ(pane_->GetSelection().size(), 2u);
    ASSERT_TRUE(pane_->DeleteSelection());
    EXPECT_EQ(Notes(), (std::vector<NoteTuple>{{tpq_ * 6, 64, tpq_}}));
    EXPECT_EQ(doc_.GetHistory().GetCount(), 1u);
    ASSERT_TRUE(commands_.Undo());
    EXPECT_EQ(Notes().size(), 3u);
    EXPECT_FALSE(pane_->DeleteSelection());
}

TEST_F(PianoRoll, TheOverlayDrawsTheGhostAndThePlayCursor) {
    CNoteData* n = AddNote(tpq_ * 2, 60, tpq_);
    Paint();
    qk::RecordingCanvas overlay{qk::DeviceInfo{96, 96, 900, 600, false}};
    pane_->PaintOverlay(overlay, tpq_ * 5);
    auto cursor = overlay.OpsOf(qk::OpKind::FillSolidRect);
    ASSERT_EQ(cursor.size(), 1u);
    EXPECT_EQ(cursor[0]->color, PianoRollController::kPlayCursor);
    EXPECT_EQ(cursor[0]->rect, pane_->PlayCursorRect(tpq_ * 5));
    EXPECT_EQ(cursor[0]->rect.left, X(tpq_ * 5) - 1);
    EXPECT_TRUE(overlay.OpsOf(qk::OpKind::Rectangle).empty());
    // Beyond the measures shown: no cursor.
    EXPECT_TRUE(pane_->PlayCursorRect(tpq_ * 4 * 200).IsEmpty());

    const Point press = PointIn(n, NotePart::kKey);
    pane_->OnLeftDown(press);
    pane_->OnMouseMove({press.x, press.y + 30}, true);
    overlay.Clear();
    pane_->PaintOverlay(overlay, -1);
    auto ghost = overlay.OpsOf(qk::OpKind::Rectangle);
    ASSERT_EQ(ghost.size(), 1u);
    EXPECT_EQ(ghost[0]->rect, pane_->NoteRect(tpq_ * 2, tpq_, 58));
    pane_->CancelDrag();
}

TEST_F(PianoRoll, DroppingNotePointersEndsTheDragAndLaysTheSongOutAnew) {
    CNoteData* n = AddNote(0, 60, tpq_);
    Paint();
    pane_->OnLeftDown(PointIn(n, NotePart::kStart));
    ASSERT_TRUE(pane_->IsDragging());
    const uint64_t layouts = pane_->GetLayoutCount();
    pane_->DropNotePointers();
    EXPECT_FALSE(pane_->IsDragging());
    EXPECT_EQ(pane_->GetHoveredNote(), nullptr);
    // The bars are those of the song as it is now, laid out once more.
    ASSERT_EQ(pane_->GetHitAreas().size(), 1u);
    EXPECT_EQ(pane_->GetHitAreas()[0].note, n);
    EXPECT_EQ(pane_->GetLayoutCount(), layouts + 1);
    EXPECT_FALSE(pane_->OnLeftUp({X(tpq_ * 4), Y(60)}));
    EXPECT_EQ(doc_.GetHistory().GetCount(), 0u);
}

// ---- the layout: made once per change, read by painting and hit testing -----------

// Where the pane draws the note bars: the filled bars of the note colours.
std::vector<qk::Rect> DrawnBars(const qk::RecordingCanvas& canvas) {
    std::vector<qk::Rect> bars;
    for (const qk::RecordedOp* op : canvas.OpsOf(qk::OpKind::FillSolidRect))
        if (op->color == PianoRollController::kNoteColour || op->color == PianoRollController::kMemberColour ||
            op->color == PianoRollController::kSelectedColour)
            bars.push_back(op->rect);
    return bars;
}

TEST_F(PianoRoll, HitTestsAndEditsNeedNoPaint) {
    // Never painted: the pane lays itself out for the first hit test.
    CNoteData* a = AddNote(tpq_, 60, tpq_ * 2);
    const qk::Rect bar = pane_->NoteRect(tpq_, tpq_ * 2, 60);
    ASSERT_GT(bar.Width(), 4);
    const Point middle{(bar.left + bar.right) / 2, (bar.top + bar.bottom) / 2};
    NotePart part = NotePart::kNone;
    const qk::piano::NoteHit* hit = pane_->HitTest(middle, &part);
    ASSERT_NE(hit, nullptr);
    EXPECT_EQ(hit->note, a);
    EXPECT_EQ(part, NotePart::kKey);
    EXPECT_EQ(pane_->HitTest({bar.left + 1, middle.y}, &part)->note, a);
    EXPECT_EQ(part, NotePart::kStart);
    pane_->OnMouseMove({bar.right - 2, middle.y}, false);
    EXPECT_EQ(pane_->GetHoveredNote(), a);
    EXPECT_EQ(pane_->GetHoverPart(), NotePart::kLength);

    // A note added to the song behind the pane's back is found without a paint.
    CNoteData* b = AddNote(tpq_ * 8, 64, tpq_);
    const qk::Rect second = pane_->NoteRect(tpq_ * 8, tpq_, 64);
    ASSERT_NE(pane_->HitTest({second.left + 3, second.top + 3}), nullptr);
    EXPECT_EQ(pane_->HitTest({second.left + 3, second.top + 3})->note, b);

    // The Delete tool takes it out as one step, all without a paint.
    pane_->SetTool(Tool::kDelete);
    EXPECT_TRUE(pane_->OnLeftDown({second.left + 3, second.top + 3}));
    pane_->OnLeftUp({second.left + 3, second.top + 3});
    EXPECT_EQ(Notes(), (std::vector<NoteTuple>{{tpq_, 60, tpq_ * 2}}));
    EXPECT_EQ(pane_->HitTest({second.left + 3, second.top + 3}), nullptr);
    ASSERT_EQ(pane_->GetHitAreas().size(), 1u);
    EXPECT_EQ(canvas_.Ops().size(), 0u) << "nothing was painted";
}

// A change of the zoom, of the measures or rows shown, of the size or of the
// song; then, before any paint, the hit areas; then the paint.
struct ViewChange {
    const char* name;
    std::function<void(PianoRollController&, CMeasureWindow&)> apply;
    friend void PrintTo(const ViewChange& c, std::ostream* os) { *os << c.name; }
};
class ViewChanges : public PianoRoll, public ::testing::WithParamInterface<ViewChange> {};

TEST_P(ViewChanges, HitAreasAgreeWithWhatThePaintDraws) {
    for (int m = 0; m < 12; ++m)
        AddNote(m * 4 * tpq_ + tpq_, 50 + (m * 3) % 20, tpq_ * 2);
    AddTuplet(tpq_ * 6, {55, 57, 59});
    Paint();
    const std::vector<qk::Rect> before = DrawnBars(canvas_);
    ASSERT_FALSE(before.empty());

    GetParam().apply(*pane_, *measures_);
    // Hit areas first, painted after.
    std::vector<qk::piano::NoteHit> hits = pane_->GetHitAreas();
    Paint();
    const std::vector<qk::Rect> drawn = DrawnBars(canvas_);
    EXPECT_NE(drawn, before) << "the change moved no bar";
    ASSERT_EQ(hits.size(), drawn.size());
    for (size_t i = 0; i < hits.size(); ++i) {
        EXPECT_EQ(hits[i].Bar(), drawn[i]) << i;
        // Each drawn bar answers a hit test with its own note, whichever part.
        const qk::Rect& r = drawn[i];
        const int y = (r.top + r.bottom) / 2;
        for (const int x : {r.left, (r.left + r.right) / 2, r.right - 1}) {
            const qk::piano::NoteHit* hit = pane_->HitTest({x, y});
            ASSERT_NE(hit, nullptr) << i << " at " << x;
            EXPECT_EQ(hit->note, hits[i].note) << i << " at " << x;
        }
        // And the note is where the measures and rows now put it.
        const int32_t tick = std::max(hits[i].note->GetTick(), measures_->GetLaidStartTick(0));
        EXPECT_EQ(r.left, X(tick)) << i;
        EXPECT_EQ(r.top, pane_->RowOfKey(song()->NoteToMidiKey(*hits[i].note)) * 15 + 1) << i;
    }
    // Off every bar no hit.
    EXPECT_EQ(pane_->HitTest({PianoRollController::kKeyboardWidth + 1, 2 * 15 + 7}), nullptr);
}

INSTANTIATE_TEST_SUITE_P(
    Table, ViewChanges,
    ::testing::Values(
        ViewChange{"ZoomIn", [](PianoRollController&, CMeasureWindow& mw) { mw.SetZoom(mw.GetZoom() + 4); }},
        ViewChange{"ZoomOut", [](PianoRollController&, CMeasureWindow& mw) { mw.SetZoom(mw.GetZoom() - 3); }},
        ViewChange{"NextMeasures", [](PianoRollController& pane, CMeasureWindow&) { pane.SetFirstMeasure(2); }},
        ViewChange{"MeasuresMovedByTheRuler", [](PianoRollController&, CMeasureWindow& mw) { mw.SetFirstVisibleMeasure(1); }},
        ViewChange{"RowsUp", [](PianoRollController& pane, CMeasureWindow&) { pane.SetFirstRow(pane.GetFirstRow() + 7); }},
        ViewChange{"RowsDown", [](PianoRollController& pane, CMeasureWindow&) { pane.SetFirstRow(pane.GetFirstRow() - 4); }},
        ViewChange{"Narrower", [](PianoRollController& pane, CMeasureWindow&) { pane.SetClientSize(400, 200); }},
        ViewChange{"KeySignature", [](PianoRollController& pane, CMeasureWindow& mw) {
                       // Not counted as an edit: the document's word lays it out again.
                       mw.GetSong()->GetMeasures()->SetKeySignature(0, 3);
                       pane.InvalidateLayout();
                   }}),
    [](const ::testing::TestParamInfo<ViewChange>& info) { return std::string(info.param.name); });

TEST_F(PianoRoll, LaysOutOncePerChange) {
    AddNote(0, 60, tpq_);
    AddNote(tpq_ * 2, 62, tpq_);
    Paint();
    const uint64_t first = pane_->GetLayoutCount();
    EXPECT_EQ(first, 1u);
    // Paints, hit tests, hovering and the overlay lay nothing out again.
    Paint();
    for (int x = 0; x < 900; x += 50)
        pane_->OnMouseMove({x, Y(60)}, false);
    qk::RecordingCanvas overlay{qk::DeviceInfo{96, 96, 900, 600, false}};
    pane_->PaintOverlay(overlay, tpq_);
    Paint();
    EXPECT_EQ(pane_->GetLayoutCount(), first);
    // Each change once, however often the layout is read after it.
    pane_->SetFirstRow(pane_->GetFirstRow() + 1);
    pane_->HitTest({X(0) + 2, Y(60)});
    Paint();
    EXPECT_EQ(pane_->GetLayoutCount(), first + 1);
    measures_->SetZoom(measures_->GetZoom() + 2);
    Paint();
    pane_->HitTest({X(0) + 2, Y(60)});
    EXPECT_EQ(pane_->GetLayoutCount(), first + 2);
    // An edit of the pane's own.
    ASSERT_TRUE(pane_->OnLeftDown({X(tpq_ * 6) + 2, Y(65)}));
    pane_->OnLeftUp({X(tpq_ * 6) + 2, Y(65)});
    Paint();
    Paint();
    EXPECT_EQ(pane_->GetLayoutCount(), first + 3);
    EXPECT_EQ(pane_->GetHitAreas().size(), 3u);
    // A setter that changes nothing lays nothing out.
    pane_->SetFirstRow(pane_->GetFirstRow());
    pane_->SetClientSize(900, 600);
    Paint();
    EXPECT_EQ(pane_->GetLayoutCount(), first + 3);
}

}  // namespace
