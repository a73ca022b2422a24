// The composer document's transport with a fake engine: play follows the
// engine's position on the timer step, Stop really stops, the end of the song
// rests one past the last measure, moves are refused while playing; the play
// position is the document data's and its hints carry the old and new tick.
#include <memory>
#include <string>

#include <gtest/gtest.h>

#include "app/quintalarkdoc.h"
#include "model/measure.h"
#include "model/midifile.h"
#include "platform/ui/commandids.h"
#include "platform/ui/testsupport/wxdisplaytest.h"
#include "viewframe/core/doccommandids.h"
#include "viewframe/tests/docfakes.h"

namespace {

namespace tr = qk::transport;

// The engine's play and stop calls, in order (1 play, 0 stop).
std::vector<int> PlayCalls(const qk::test::FakeEngine& e) {
    std::vector<int> out;
    for (const std::string& entry : e.log)
        if (entry == "play" || entry == "stop")
            out.push_back(entry == "play" ? 1 : 0);
    return out;
}

// The document stays the test's when its view goes.
class TestDoc : public CQuintalarkDoc {
public:
    void OnChangedViewList() override {}
};

// What the document's views are told.
class RecordingView : public wxView {
public:
    void OnDraw(wxDC*) override {}
    void OnUpdate(wxView*, wxObject* hint) override { hints.push_back(QkDocChangeHint::From(hint)); }
    std::vector<qk::DocChangeHint> hints;
};

class Transport : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        started_ = qk::testsupport::StartWxApp("transport_test");
        if (started_)
            manager_ = new wxDocManager;
    }
    static void TearDownTestSuite() {
        delete manager_;
        manager_ = nullptr;
        qk::testsupport::StopWxApp(started_);
    }
    void SetUp() override {
        if (!started_)
            GTEST_SKIP() << "no display";
        CQkDocument::SetEngine(&engine_);
        CQkDocument::SetDialogs(&dialogs_);
        CQuintalarkDoc::SetPositionListener(
            [this](const PlayCurrentInfo& info, bool) { shown_ = tr::FormatPosition({info.measure, info.beat, info.tickInBeat}); });
        doc_ = std::make_unique<TestDoc>();
        view_ = std::make_unique<RecordingView>();
        view_->SetDocument(doc_.get());
        ASSERT_TRUE(doc_->OnNewDocument());
        ASSERT_NE(doc_->GetPlayData(), nullptr);
        count_ = doc_->MeasureCount();
        ASSERT_GT(count_, 2);
    }
    void TearDown() override {
        view_.reset();
        doc_.reset();
        CQuintalarkDoc::SetPositionListener({});
        CQkDocument::SetDialogs(nullptr);
        CQkDocument::SetEngine(nullptr);
        EXPECT_TRUE(engine_.errors.empty());
    }
    // The hints the view was told from the n-th on.
    std::vector<qk::DocChangeHint> HintsFrom(std::size_t n) const {
        return {view_->hints.begin() + static_cast<std::ptrdiff_t>(n), view_->hints.end()};
    }
    static inline bool started_ = false;
    static inline wxDocManager* manager_ = nullptr;
    qk::test::FakeEngine engine_;
    qk::test::FakeDialogs dialogs_;
    std::unique_ptr<TestDoc> doc_;
    std::unique_ptr<RecordingView> view_;
    std::string shown_;
    int count_ = 0;
};

TEST_F(Transport, PlayFollowsAndStopReallyStops) {
    doc_->Transport(tr::kPlayStop);
    EXPECT_TRUE(doc_->IsBusy());
    EXPECT_EQ(PlayCalls(engine_), (std::vector<int>{1}));
    engine_.position = {480, 1, 0, 0, 120};
    doc_->FollowStep();
    EXPECT_EQ(doc_->Position().measure, 1);
    // Moves are refused while the song plays.
    const std::size_t locates = engine_.located.size();
    doc_->Transport(tr::kForward);
    doc_->Transport(tr::kGoStart);
    EXPECT_EQ(engine_.located.size(), locates);
    // Stop stops the engine and the follow steps.
    doc_->Transport(tr::kStop);
    EXPECT_FALSE(doc_->IsBusy());
    EXPECT_EQ(PlayCalls(engine_), (std::vector<int>{1, 0}));
    engine_.position = {960, 2, 0, 0, 120};
    doc_->FollowStep();
    EXPECT_EQ(doc_->Position().measure, 1);
    EXPECT_EQ(PlayCalls(engine_).size(), 2u);
}

TEST_F(Transport, TheSongsEndRestsOnePastTheLastMeasure) {
    doc_->Transport(tr::kPlayStop);
    engine_.playing.clear();  // the engine has played to the end
    doc_->FollowStep();
    EXPECT_FALSE(doc_->IsBusy());
    EXPECT_EQ(doc_->Position().measure, count_);
    EXPECT_EQ(doc_->Position().beat, 0);
    EXPECT_EQ(doc_->Position().tickInBeat, 0);
    EXPECT_EQ(PlayCalls(engine_), (std::vector<int>{1, 0}));
}

TEST_F(Transport, MovesStayInsideTheSong) {
    doc_->Transport(tr::kBack);  // at measure 0: nothing
    EXPECT_TRUE(engine_.located.empty());
    doc_->Transport(tr::kEnd);
    ASSERT_EQ(engine_.located.size(), 1u);
    EXPECT_EQ(engine_.located.back().measure, count_ - 1);
    doc_->Transport(tr::kForward);  // at the last measure: nothing
    EXPECT_EQ(engine_.located.size(), 1u);
    doc_->Transport(tr::kBack);
    EXPECT_EQ(engine_.located.back().measure, count_ - 2);
    doc_->Transport(tr::kGoStart);
    EXPECT_EQ(engine_.located.back().measure, 0);
    doc_->Transport(tr::kRecord);  // only the panel's button
    EXPECT_EQ(engine_.located.size(), 3u);
    EXPECT_FALSE(doc_->IsBusy());
}

TEST_F(Transport, TheFollowTimerDrivesTheSteps) {
    doc_->Transport(tr::kPlayStop);
    engine_.position = {240, 0, 2, 0, 120};
    qk::testsupport::SettleEvents(15);  // the 40 ms timer runs on the event loop
    EXPECT_EQ(doc_->Position().beat, 2);
    engine_.playing.clear();  // the engine has played to the end
    qk::testsupport::SettleEvents(15);
    EXPECT_FALSE(doc_->IsBusy());
    EXPECT_EQ(doc_->Position().measure, count_);
}

TEST_F(Transport, MovesAndStopTellTheViewsTheOldAndNewTickNeverEverything) {
    const CMeasurePtrArray& measures = *doc_->GetMidiFile()->GetMeasures();
    std::size_t seen = view_->hints.size();
    doc_->Transport(tr::kForward);
    ASSERT_EQ(HintsFrom(seen).size(), 1u);
    qk::DocChangeHint h = view_->hints.back();
    EXPECT_EQ(h.kind, qk::DocChangeHint::Kind::kPlayPosition);
    EXPECT_EQ(h.oldTick, 0);
    EXPECT_EQ(h.newTick, measures.GetMeasureStartTick(1));
    EXPECT_EQ(doc_->Data().GetPosition().tick, measures.GetMeasureStartTick(1));

    doc_->Transport(tr::kEnd);
    h = view_->hints.back();
    EXPECT_EQ(h.oldTick, measures.GetMeasureStartTick(1));
    EXPECT_EQ(h.newTick, measures.GetMeasureStartTick(count_ - 1));

    // Play, one follow step, stop: after the start every hint is a move.
    doc_->Transport(tr::kGoStart);
    doc_->Transport(tr::kPlayStop);
    seen = view_->hints.size();
    engine_.position = {720, 1, 2, 0, 120};
    doc_->FollowStep();
    engine_.position = {840, 1, 3, 0, 120};
    doc_->Transport(tr::kStop);
    const std::vector<qk::DocChangeHint> moves = HintsFrom(seen);
    ASSERT_EQ(moves.size(), 2u);
    for (const qk::DocChangeHint& m : moves) EXPECT_EQ(m.kind, qk::DocChangeHint::Kind::kPlayPosition);
    EXPECT_EQ(moves[0].oldTick, 0);
    EXPECT_EQ(moves[0].newTick, 720);
    EXPECT_EQ(moves[1].oldTick, 720);
    EXPECT_EQ(moves[1].newTick, 840) << "Stop shows where the engine stopped";
    EXPECT_EQ(doc_->Position().beat, 3);
}

TEST_F(Transport, GoToMeasureShowsTheMeasureAndBackStartsFromIt) {
    dialogs_.actions["goto"] = [](CMidiFile&) { return qk::kIdOk; };
    dialogs_.gotoMeasure = 11;  // the user typed 12
    wxCommandEvent go(wxEVT_MENU, qk::CommandIds().WxId(qk::ID_GOTO_MEASURE));
    ASSERT_TRUE(doc_->ProcessEvent(go));
    EXPECT_EQ(shown_, "012:01:000");
    EXPECT_EQ(doc_->Position().measure, 11);
    EXPECT_EQ(view_->hints.back().kind, qk::DocChangeHint::Kind::kPlayPosition);
    EXPECT_EQ(view_->hints.back().newTick, doc_->GetMidiFile()->GetMeasures()->GetMeasureStartTick(11));

    doc_->Transport(tr::kBack);
    EXPECT_EQ(shown_, "011:01:000");
    ASSERT_FALSE(engine_.located.empty());
    EXPECT_EQ(engine_.located.back().measure, 10);
}

}  // namespace
