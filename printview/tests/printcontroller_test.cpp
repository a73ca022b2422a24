// The print layout's controller over a real song document and its commands,
// with a fake of the text objects' server: every edit of the print
// information is one step of the document's history that Undo takes back and
// Redo puts again (an edit that changes nothing is none); a song edit that
// rebuilds the song keeps the view's settings and page, a new song takes its
// own; the key object follows the song's first key and time in its own
// colour; the hit test's rules, the pointer over handles, handles that resize,
// new objects where the page shows, a pasted object beside its original.
#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <memory>
#include <string>

#include "model/measure.h"
#include "model/midifile.h"
#include "platform/canvas/recordingcanvas.h"
#include "platform/canvas/tests/font_setup.h"
#include "printview/core/printcontroller.h"
#include "printview/objects/pageobjectlist.h"
#include "printview/objects/tests/objectfixtures.h"
#include "viewframe/core/doccommands.h"
#include "viewframe/tests/docfakes.h"

using namespace orvedal;

namespace {

// The text server: a new text object as the suite ships it (44.45 mm wide at
// 10.58 mm from the corner); the text, the key and its colour kept in the
// object's storage as "text|key beats unit|colour"; the verb runs the
// user's answer `verbAnswer` (nothing: the dialog cancelled).
class FakeText : public ITextObjects {
public:
    std::unique_ptr<qk::CQkCntrItem> NewTextObject(std::string* why) override {
        if (missing) {
            if (why)
                *why = "no text object";
            return nullptr;
        }
        auto o = std::make_unique<qk::CQkCntrItem>();
        o->item = qk::test::SampleItem("text");
        o->item.storage = Storage(" ", 0, 4, 4, 0);
        o->left = 10.58;
        o->top = 10.58;
        o->right = 10.58 + 44.45;
        o->bottom = 10.58 + 8.0;
        return o;
    }
    qk::Message SetText(qk::CStaffPrnCntrItem& o, std::string_view text, bool) override {
        o.item.storage = Storage(std::string(text), 0, 4, 4, 0);
        return {};
    }
    qk::Message SetKey(qk::CStaffPrnCntrItem& o, int key, int beats, int unit, uint32_t colour) override {
        keys.push_back({key, beats, unit, colour});
        o.item.storage = Storage("1111", key, beats, unit, colour);
        return {};
    }
    uint32_t KeyColour(const qk::CStaffPrnCntrItem& o) override { return Field(o, 2); }
    qk::Message Update(qk::CStaffPrnCntrItem&) override { return {}; }
    qk::Message DoVerb(qk::CStaffPrnCntrItem& o, int) override {
        ++verbs;
        if (verbAnswer)
            verbAnswer(o);
        return {};
    }

    static std::vector<uint8_t> Storage(const std::string& text, int key, int beats, int unit, uint32_t colour) {
        const std::string s = text + "|" + std::to_string(key) + " " + std::to_string(beats) + " " +
                              std::to_string(unit) + "|" + std::to_string(colour);
        return {s.begin(), s.end()};
    }
    // Field 0 the text, 1 the key, 2 the colour.
    static uint32_t Field(const qk::CStaffPrnCntrItem& o, int n) {
        const std::string s(o.item.storage.begin(), o.item.storage.end());
        size_t at = 0;
        for (int i = 0; i < n; ++i)
            at = s.find('|', at) + 1;
        return static_cast<uint32_t>(std::strtoul(s.c_str() + at, nullptr, 10));
    }

    struct Key {
        int key, beats, unit;
        uint32_t colour;
    };
    std::vector<Key> keys;
    int verbs = 0;
    bool missing = false;
    std::function<void(qk::CStaffPrnCntrItem&)> verbAnswer;
};

class MemoryClipboard : public ObjectClipboard {
public:
    bool Put(const std::vector<uint8_t>& b) override {
        bytes = b;
        return true;
    }
    std::optional<std::vector<uint8_t>> Get() override { return bytes; }
    std::optional<std::vector<uint8_t>> bytes;
};

class PrintControllerTest : public ::testing::Test, public IPrintViewSite {
public:
    void SetUp() override {
        ASSERT_TRUE(qk::test::AppFontsRegistered());
        doc.NewDocument();
        doc.SetPrintItems(&objects);
        // A song of 120 measures with a note on every beat and lyrics: pages.
        CMidiFile& song = *doc.GetSong();
        song.GetMeasures()->SetMeasureCount(120);
        std::string lyric;
        for (int i = 0; i < 120 * 4; ++i) {
            auto note = CNoteData::FromMidiKey(60 + i % 8, 100, 120);
            note->SetTick(i * 120);
            song.GetNoteList(1)->InsertByTick(std::move(note));
            lyric += "la ";
        }
        song.SetLyric(1, lyric);
        controller = std::make_unique<PrintController>(screen, doc, &objects, *this, &text);
        controller->Attach(A4Page());
        ASSERT_GE(controller->Logic().PageCount(), 2);
    }
    void TearDown() override { doc.SetPrintItems(nullptr); }

    bool Commit(std::unique_ptr<qk::DocEdit> edit, const qk::DocChangeHint& hint) override {
        ++commits;
        return commands.CommitEdit(std::move(edit), hint, this);
    }
    // The hints the other views were sent since the last call, to the controller.
    void Deliver() {
        for (; delivered < site.hints.size(); ++delivered)
            if (site.senders[delivered] != this)
                controller->OnDocChange(site.hints[delivered]);
    }
    void Undo() {
        ASSERT_TRUE(commands.Undo());
        Deliver();
    }
    void Redo() {
        ASSERT_TRUE(commands.Redo());
        Deliver();
    }
    PrintState State() { return TakePrintState(doc, &objects); }
    qk::Rect Rect(int i) { return controller->Logic().ItemRect(static_cast<size_t>(i)); }
    qk::Point Corner() const { return {40, 40}; }
    // Presses at a point, moves by (dx, dy), releases there.
    bool Drag(qk::Point p, int dx, int dy) {
        controller->MouseDown(p);
        controller->MouseMove({p.x + dx / 2, p.y + dy / 2});
        return controller->MouseUp({p.x + dx, p.y + dy});
    }

    qk::RecordingCanvas screen{qk::DeviceInfo{96, 96, 1280, 1024, false}, qk::RecordingCanvas::Metrics::Real};
    qk::test::FakeEngine engine;
    qk::test::FakeSite site;
    qk::test::FakeDialogs dialogs;
    qk::CQkDocumentData doc{&engine, qk::test::TestEnvironment()};
    qk::DocumentCommands commands{doc, site, &dialogs};
    qk::PageObjectList objects;
    FakeText text;
    std::unique_ptr<PrintController> controller;
    int commits = 0;
    size_t delivered = 0;
};

}  // namespace

// Every edit the print layout makes is one step: the document is modified,
// Undo gives back the print information exactly as it was (and the view
// shows it: the score engine's settings too), Redo the edited one.
TEST_F(PrintControllerTest, EveryEditIsOneStepOfTheHistory) {
    struct Case {
        const char* name;
        std::function<bool(PrintControllerTest&)> edit;
    };
    const Case cases[] = {
        {"title", [](auto& t) { return t.controller->AddTitleObject(t.Corner()); }},
        {"key", [](auto& t) { return t.controller->AddKeyObject(t.Corner()); }},
        {"text", [](auto& t) { return t.controller->AddTextObject(t.Corner()); }},
        {"move a text",
         [](auto& t) {
             t.controller->AddTextObject(t.Corner());
             const qk::Rect r = t.Rect(0);
             return t.Drag({r.left + r.Width() / 2, r.top + r.Height() / 2}, 60, 90);
         }},
        {"margins", [](auto& t) { return t.controller->SetMargins(25, 15, 20, 12); }},
        {"note scale", [](auto& t) { return t.controller->ChangeNoteScale(true); }},
        {"line spacing", [](auto& t) { return t.controller->ChangeLines(true, 0); }},
        {"note print",
         [](auto& t) {
             PrintController::NotePrint n = t.controller->GetNotePrint();
             n.rowSplit = 50;
             n.colour = 0xC00000;
             n.printChords = false;
             return t.controller->SetNotePrint(n);
         }},
        {"score colour", [](auto& t) { return t.controller->SetScoreColour(0x00A000); }},
        {"page number",
         [](auto& t) {
             PageNumberRecord r = t.controller->GetPageNumber();
             r.shown = 2;
             r.placement = 1;
             return t.controller->SetPageNumber(r);
         }},
        {"score settings",
         [](auto& t) {
             return t.controller->Edit([&] {
                 t.controller->Logic().Score().SetTrackColor(1, 0x0000FF);
                 return true;
             });
         }},
        {"score dragged",
         [](auto& t) {
             const qk::Rect score = t.controller->Logic().ScoreRect(0);
             const qk::Point in{(score.left + score.right) / 2, (score.top + score.bottom) / 2};
             t.controller->MouseDown(in);  // selects the score
             t.controller->MouseUp(in);
             return t.Drag({score.left + 2, score.top + 2}, 30, 20);  // its corner handle
         }},
    };
    for (const Case& c : cases) {
        SetUp();
        const PrintState before = State();
        const std::vector<uint8_t> settingsBefore = controller->Logic().StoreParam();
        const size_t steps = doc.GetHistory().GetCount();
        site.modified = false;
        ASSERT_TRUE(c.edit(*this)) << c.name;
        const PrintState after = State();
        EXPECT_NE(after, before) << c.name;
        EXPECT_TRUE(site.modified) << c.name;
        EXPECT_EQ(doc.GetPrintParam(), controller->Logic().StoreParam()) << c.name;
        ASSERT_TRUE(doc.GetHistory().CanUndo()) << c.name;
        // The case's own step is the last one.
        const size_t undos = doc.GetHistory().GetPosition() - steps;
        for (size_t i = 0; i < undos; ++i)
            Undo();
        EXPECT_EQ(State(), before) << c.name;
        EXPECT_EQ(controller->Logic().StoreParam(), settingsBefore) << c.name;
        for (size_t i = 0; i < undos; ++i)
            Redo();
        EXPECT_EQ(State(), after) << c.name;
        controller.reset();
    }
}

// What changes nothing is no step: a click without a move, a margin drag
// given up, a verb whose dialog was cancelled, a title when there is one.
TEST_F(PrintControllerTest, WhatChangesNothingIsNoStep) {
    ASSERT_TRUE(controller->AddKeyObject(Corner()));
    const size_t steps = doc.GetHistory().GetCount();
    const PrintState before = State();
    site.modified = false;
    const qk::Rect r = Rect(0);
    EXPECT_FALSE(Drag({r.left + 3, r.top + 3}, 0, 0));
    controller->BeginMarginDrag();
    EXPECT_TRUE(controller->DragMargin(RulerZone::kLeft, 0, 200));
    EXPECT_NE(doc.GetLayout().margins[0], before.layout.margins[0]);
    EXPECT_FALSE(controller->EndMarginDrag(false));
    EXPECT_FALSE(controller->RunVerb(0, false, nullptr));
    EXPECT_EQ(text.verbs, 1);
    EXPECT_FALSE(controller->AddKeyObject(Corner()));
    EXPECT_FALSE(controller->ApplyToPages(false));  // it is on page 0 already
    EXPECT_EQ(State(), before);
    EXPECT_EQ(doc.GetHistory().GetCount(), steps);
    EXPECT_FALSE(site.modified);
    // A margin drag that ends is one step, however far it went.
    controller->BeginMarginDrag();
    for (int at = 60; at <= 200; at += 20)
        controller->DragMargin(RulerZone::kLeft, 0, at);
    EXPECT_TRUE(controller->EndMarginDrag(true));
    EXPECT_EQ(doc.GetHistory().GetCount(), steps + 1);
}

// A song dialog's edit (and its undo) rebuilds the song: the view keeps its
// settings, its melody choice and its page. A new song takes its own
// settings and starts on its first page.
TEST_F(PrintControllerTest, ASongEditKeepsTheSettingsAndThePageANewSongTakesItsOwn) {
    StaffPrnLogic& logic = controller->Logic();
    ASSERT_TRUE(controller->ChangeLines(true, 1));
    ASSERT_TRUE(controller->Edit([&] {
        logic.Score().SetTrackColor(1, 0x0000FF);
        logic.Score().SetShowLyric(0);
        return true;
    }));
    ASSERT_TRUE(logic.NextPage());
    const std::vector<uint8_t> settings = logic.StoreParam();
    const uint64_t generation = doc.GetGeneration();
    dialogs.actions["tempo"] = [](CMidiFile& song) {
        song.GetMeasures()->SetMeasureCount(130);
        return qk::kIdOk;
    };
    commands.SetTempo();
    Deliver();
    ASSERT_NE(doc.GetGeneration(), generation) << "the edit did not rebuild the song";
    EXPECT_EQ(logic.StoreParam(), settings);
    EXPECT_EQ(logic.Score().GetTrackColor(1), 0x0000FFu);
    EXPECT_EQ(logic.CurrentPage(), 1);
    Undo();
    EXPECT_EQ(logic.StoreParam(), settings);
    EXPECT_EQ(logic.CurrentPage(), 1);

    // A new song: the defaults, the first page.
    doc.NewDocument();
    controller->OnDocChange(qk::DocChangeHint::All().Rebuilding());
    EXPECT_NE(logic.StoreParam(), settings);
    EXPECT_EQ(logic.Score().GetTrackColor(1), 0u);
    EXPECT_EQ(logic.CurrentPage(), 0);
}

// The key object shows the key and time of the song's first measure: a Key
// and Time edit draws it anew in the colour the user gave it, and its undo
// draws the old key again.
TEST_F(PrintControllerTest, TheKeyObjectFollowsTheSongInItsOwnColour) {
    ASSERT_TRUE(controller->AddKeyObject(Corner()));
    ASSERT_EQ(text.keys.size(), 1u);
    EXPECT_EQ(text.keys.back().key, 0);
    EXPECT_EQ(text.keys.back().beats, 4);
    // The user colours it (the verb's dialog).
    text.verbAnswer = [](qk::CStaffPrnCntrItem& o) {
        o.item.storage = FakeText::Storage("1111", 0, 4, 4, 0x3050A0);
    };
    EXPECT_TRUE(controller->RunVerb(0, false, nullptr));
    dialogs.actions["key"] = [](CMidiFile& song) {
        song.GetMeasures()->SetKeySignature(0, 2);
        song.GetMeasures()->SetTimeSignature(0, 3, 4);
        return qk::kIdOk;
    };
    commands.SetMeasureKey();
    Deliver();
    ASSERT_EQ(text.keys.size(), 2u);
    EXPECT_EQ(text.keys.back().key, 2);
    EXPECT_EQ(text.keys.back().beats, 3);
    EXPECT_EQ(text.keys.back().colour, 0x3050A0u);
    Undo();
    ASSERT_GE(text.keys.size(), 3u);
    EXPECT_EQ(text.keys.back().key, 0);
    EXPECT_EQ(text.keys.back().beats, 4);
    EXPECT_EQ(text.keys.back().colour, 0x3050A0u);
}

// Which object a press hits: the selected object first, then (with the score
// selected) the score stays selected inside its rectangle, else the last
// object of the page under the point; the score is selected by a press on it
// outside every object.
TEST_F(PrintControllerTest, TheHitTestKeepsTheSelectionFirst) {
    const qk::Rect score = controller->Logic().ScoreRect(0);
    // Two objects overlapping, the second over the score's top.
    ASSERT_TRUE(controller->AddTextObject({score.left + 10, score.top - 10}));
    ASSERT_TRUE(controller->AddTextObject({score.left + 30, score.top - 5}));
    const qk::Point both{score.left + 40, score.top};  // on both objects and in the score
    const qk::Point firstOnly{score.left + 12, score.top - 8};
    const qk::Point scoreOnly{(score.left + score.right) / 2, (score.top + score.bottom) / 2};
    const qk::Point nothing{2, 2};
    struct Case {
        const char* name;
        int selected;       // before the press (-2: the score)
        qk::Point at;
        int hit;
        bool scoreSelected;  // after
    };
    const Case cases[] = {
        {"last object wins", -1, both, 1, false},
        {"the selected one first", 0, both, 0, false},
        {"the score stays selected", -2, both, -1, true},
        {"an object off the score", -2, firstOnly, 0, false},
        {"the score", -1, scoreOnly, -1, true},
        {"nothing", 0, nothing, -1, false},
    };
    for (const Case& c : cases) {
        controller->Select(-1);
        if (c.selected == -2)
            controller->HitTest(scoreOnly);  // the score selected
        else
            controller->Select(c.selected);
        ASSERT_EQ(controller->ScoreSelected(), c.selected == -2) << c.name;
        EXPECT_EQ(controller->HitTest(c.at), c.hit) << c.name;
        EXPECT_EQ(controller->ScoreSelected(), c.scoreSelected) << c.name;
    }
}

// The pointer over the selection: size cursors on the handles, the move
// cursor on the body, the arrow elsewhere or with nothing selected.
TEST_F(PrintControllerTest, ThePointerShowsWhatAPressWouldDo) {
    ASSERT_TRUE(controller->AddTextObject(Corner()));
    const qk::Rect r = Rect(0);
    const int mx = (r.left + r.right) / 2, my = (r.top + r.bottom) / 2;
    struct Case {
        qk::Point at;
        PageCursor cursor;
    };
    const Case cases[] = {
        {{r.left + 1, r.top + 1}, PageCursor::kSizeNWSE},   {{r.right - 2, r.bottom - 2}, PageCursor::kSizeNWSE},
        {{r.right - 2, r.top + 1}, PageCursor::kSizeNESW},  {{r.left + 1, r.bottom - 2}, PageCursor::kSizeNESW},
        {{r.left + 1, my}, PageCursor::kSizeWE},            {{r.right - 2, my}, PageCursor::kSizeWE},
        {{mx, r.top + 1}, PageCursor::kSizeNS},             {{mx, r.bottom - 2}, PageCursor::kSizeNS},
        {{mx + 5, my + 1}, PageCursor::kMove},              {{r.right + 20, r.bottom + 20}, PageCursor::kArrow},
    };
    for (const Case& c : cases)
        EXPECT_EQ(controller->CursorAt(c.at), c.cursor) << c.at.x << "," << c.at.y;
    controller->Select(-1);
    EXPECT_EQ(controller->CursorAt({r.left + 1, r.top + 1}), PageCursor::kArrow);
}

// A handle of the selected object resizes it (its opposite corner stays), its
// body moves it; both leave it placed freely, and one undo takes each back.
TEST_F(PrintControllerTest, HandlesResizeAndTheBodyMoves) {
    ASSERT_TRUE(controller->AddTitleObject(Corner()));
    ASSERT_EQ(objects.At(0).alignment, qk::kAlignCentre);
    const qk::Rect r = Rect(0);
    ASSERT_TRUE(Drag({r.right - 2, r.bottom - 2}, 40, 16));
    const qk::Rect grown = Rect(0);
    EXPECT_EQ(grown.TopLeft(), r.TopLeft());
    EXPECT_NEAR(grown.Width(), r.Width() + 40, 1);
    EXPECT_NEAR(grown.Height(), r.Height() + 16, 1);
    EXPECT_EQ(objects.At(0).alignment, qk::kAlignFree);
    ASSERT_TRUE(Drag({grown.left + grown.Width() / 2, grown.top + grown.Height() / 2}, -15, 25));
    EXPECT_EQ(Rect(0).TopLeft(), (qk::Point{grown.left - 15, grown.top + 25}));
    EXPECT_EQ(Rect(0).Width(), grown.Width());
    Undo();
    EXPECT_EQ(Rect(0), grown);
    Undo();
    EXPECT_EQ(Rect(0), r);
    EXPECT_EQ(objects.At(0).alignment, qk::kAlignCentre);
}

// A new text object's corner goes where the window asks (into the part of the
// page it shows); a pasted object lands beside the one copied, and beside
// that one when pasted again.
TEST_F(PrintControllerTest, NewObjectsWhereThePageShowsAndPastesBesideTheOriginal) {
    const qk::Point corner{300, 700};
    ASSERT_TRUE(controller->AddTextObject(corner));
    EXPECT_EQ(Rect(0).TopLeft(), corner);
    EXPECT_EQ(objects.At(0).page, 0);
    MemoryClipboard clipboard;
    ASSERT_TRUE(controller->CopySelected(clipboard));
    ASSERT_TRUE(controller->Paste(clipboard, nullptr));
    ASSERT_TRUE(controller->Paste(clipboard, nullptr));
    ASSERT_EQ(objects.Count(), 3u);
    EXPECT_EQ(controller->Selected(), 2);
    EXPECT_EQ(Rect(1).TopLeft(), (qk::Point{corner.x + 10, corner.y + 10}));
    EXPECT_EQ(Rect(2).TopLeft(), (qk::Point{corner.x + 20, corner.y + 20}));
    EXPECT_EQ(Rect(2).Width(), Rect(0).Width());
    // Cut takes it to the clipboard; one undo brings it back.
    ASSERT_TRUE(controller->CutSelected(clipboard));
    EXPECT_EQ(objects.Count(), 2u);
    Undo();
    EXPECT_EQ(objects.Count(), 3u);
    // Without a text object nothing is added, and the reason comes back.
    text.missing = true;
    std::string why;
    EXPECT_FALSE(controller->AddTextObject(corner, &why));
    EXPECT_FALSE(why.empty());
    EXPECT_EQ(objects.Count(), 3u);
}

// The margins the page side dialog gives keep the score's room as a ruler's
// drag does: the same limits.
TEST_F(PrintControllerTest, TheDialogsMarginsKeepTheRulersLimits) {
    const PageDevice& page = controller->Logic().Page();
    const MarginLimits limits = controller->Logic().Geometry().Limits(page);
    // Left and top as far as the page allows, right and bottom in what that
    // leaves.
    ASSERT_TRUE(controller->SetMargins(300, 10, 10, 400));
    const auto& m = doc.GetLayout().margins;
    EXPECT_NEAR(m[0], limits.Horizontal(0), 1e-9);
    EXPECT_EQ(m[1], 0.0);
    EXPECT_EQ(m[2], 10.0);
    EXPECT_NEAR(m[3], limits.Vertical(10), 1e-9);
    for (int p : {0, 1}) {
        const qk::Rect score = controller->Logic().ScoreRect(p);
        EXPECT_GE(score.Width(), static_cast<int>(kMinScoreMm * page.PxPerMmX()) - 1);
        EXPECT_GE(score.Height(), static_cast<int>(kMinScoreMm * page.PxPerMmY()) - 1);
    }
    EXPECT_GE(controller->Logic().PageCount(), 1);
}

// The window keeps a line in sight: it scrolls only when the line leaves the
// shown part, and then to show it with room around it.
TEST(KeepInSight, ScrollsOnlyWhenTheLineLeaves) {
    struct Case {
        int top, shown, length, from, to, margin, expected;
    };
    const Case cases[] = {
        {0, 500, 1200, 100, 120, 40, 0},       // in sight
        {0, 500, 1200, 480, 500, 40, 40},      // at the foot: down so that it shows with room
        {0, 500, 1200, 900, 920, 40, 460},     // far below
        {600, 500, 1200, 100, 120, 40, 60},    // above: up
        {600, 500, 1200, 1190, 1200, 40, 700}, // past the end: the end
        {0, 0, 1200, 100, 120, 40, 0},         // nothing shown
    };
    for (const Case& c : cases)
        EXPECT_EQ(KeepInSight(c.top, c.shown, c.length, c.from, c.to, c.margin), c.expected)
            << c.top << " " << c.from;
}

// A new song gets its title (centred) and its key (at the left, under the
// title) once: not as an edit (nothing to undo), not again after the user
// took them away, and again for the next new song.
TEST_F(PrintControllerTest, ANewSongIsGivenItsTitleAndKeyOnce) {
    const size_t steps = doc.GetHistory().GetCount();
    ASSERT_TRUE(controller->MakeNewSongObjects(Corner()));
    ASSERT_EQ(objects.Count(), 2u);
    EXPECT_EQ(objects.At(0).role, qk::kRoleTitle);
    EXPECT_EQ(objects.At(0).alignment, qk::kAlignCentre);
    EXPECT_EQ(objects.At(1).role, qk::kRoleKey);
    EXPECT_EQ(objects.At(1).alignment, qk::kAlignLeft);
    EXPECT_GE(Rect(1).top, Rect(0).bottom - 1);
    EXPECT_EQ(doc.GetHistory().GetCount(), steps);
    EXPECT_FALSE(controller->MakeNewSongObjects(Corner()));
    controller->Select(1);
    ASSERT_TRUE(controller->DeleteSelected());
    controller->Select(0);
    ASSERT_TRUE(controller->DeleteSelected());
    EXPECT_FALSE(controller->MakeNewSongObjects(Corner()));
    EXPECT_EQ(objects.Count(), 0u);
    doc.NewDocument();
    controller->OnDocChange(qk::DocChangeHint::All().Rebuilding());
    EXPECT_TRUE(controller->MakeNewSongObjects(Corner()));
    EXPECT_EQ(objects.Count(), 2u);
}
