// The composer document's transport with a fake engine: play follows the
// engine's position on the timer step, Stop really stops, the end of the song
// rests one past the last measure, moves are refused while playing.
#include <memory>

#include <gtest/gtest.h>

#include "app/quintalarkdoc.h"
#include "model/measure.h"
#include "model/midifile.h"
#include "platform/ui/testsupport/wxdisplaytest.h"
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

// The document without the engine library's locate.
class TestDoc : public CQuintalarkDoc {
public:
    std::vector<PlayCurrentInfo> located;

protected:
    void EngineLocate(CPlayData*, PlayCurrentInfo& info) override { located.push_back(info); }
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
        doc_ = std::make_unique<TestDoc>();
        ASSERT_TRUE(doc_->OnNewDocument());
        ASSERT_NE(doc_->GetPlayData(), nullptr);
        count_ = doc_->MeasureCount();
        ASSERT_GT(count_, 2);
    }
    void TearDown() override {
        doc_.reset();
        CQkDocument::SetEngine(nullptr);
    }
    static inline bool started_ = false;
    static inline wxDocManager* manager_ = nullptr;
    qk::test::FakeEngine engine_;
    std::unique_ptr<TestDoc> doc_;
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
    doc_->Transport(tr::kForward);
    doc_->Transport(tr::kGoStart);
    EXPECT_TRUE(doc_->located.empty());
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
    EXPECT_TRUE(doc_->located.empty());
    doc_->Transport(tr::kEnd);
    ASSERT_EQ(doc_->located.size(), 1u);
    EXPECT_EQ(doc_->located.back().measure, count_ - 1);
    doc_->Transport(tr::kForward);  // at the last measure: nothing
    EXPECT_EQ(doc_->located.size(), 1u);
    doc_->Transport(tr::kBack);
    EXPECT_EQ(doc_->located.back().measure, count_ - 2);
    doc_->Transport(tr::kGoStart);
    EXPECT_EQ(doc_->located.back().measure, 0);
    doc_->Transport(tr::kRecord);  // only the panel's button
    EXPECT_EQ(doc_->located.size(), 3u);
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

}  // namespace
