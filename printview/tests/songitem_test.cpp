// A song as an item embedded in another document: its storage is the song's
// document file and a u32 0, read back whole or refused; it draws the score
// of the song's first page as large as the page's score rectangle, the same
// drawing without its server; a verb asks for the song, and a refused or
// cancelled choice leaves an item as it was.
#include <gtest/gtest.h>

#include <algorithm>
#include <optional>

#include "platform/archive.h"
#include "platform/canvas/recordingcanvas.h"
#include "platform/canvas/tests/font_setup.h"
#include "platform/storage/storage.h"
#include "printview/core/songitem.h"
#include "printview/core/staffprnlogic.h"
#include "printview/tests/printtestsong.h"
#include "viewframe/core/docdata.h"

using namespace orvedal;
using Bytes = std::vector<uint8_t>;

namespace {

// A song's document file: `measures` measures of the scale on the first melody.
Bytes SongFile(int measures, float noteScale = 1.0f) {
    qk::CQkDocumentData doc(nullptr);
    doc.NewDocument();
    std::unique_ptr<CMidiFile> song = printtest::MakeLongSong(measures, 2);
    doc.GetSong()->SwapContents(*song);
    doc.GetLayout().staffFactor = noteScale;
    qk::Storage root;
    doc.SaveToStorage(root);
    return qk::WriteCompoundBytes(root);
}

std::vector<std::string> Texts(const qk::Presentation& p) {
    std::vector<std::string> out;
    for (const qk::PresentationOp& op : p.Ops())
        if (op.kind == qk::OpKind::Text) out.push_back(op.text);
    return out;
}

class FakeChooser : public ISongItemUi {
public:
    std::optional<Bytes> answer;
    int asked = 0;
    bool hadSong = false;
    std::optional<Bytes> ChooseSong(bool hasSong) override {
        ++asked;
        hadSong = hasSong;
        return answer;
    }
};

qk::EmbedRequest Request(qk::EmbedOp op, const Bytes& storage) {
    qk::EmbedRequest r;
    r.op = op;
    r.classId = kSongItemClassId;
    r.storage = storage;
    return r;
}

}  // namespace

TEST(SongItem, TheStorageIsTheDocumentFileAndAZeroWord) {
    const Bytes file = SongFile(2);
    const Bytes storage = SongItemStorage(file);
    ASSERT_EQ(storage.size(), file.size() + 4);
    EXPECT_TRUE(std::all_of(storage.end() - 4, storage.end(), [](uint8_t b) { return b == 0; }));
    EXPECT_EQ(SongItemDocument(storage), file);
    Bytes damaged = storage;
    damaged.back() = 1;
    EXPECT_THROW(SongItemDocument(damaged), FormatError);
    EXPECT_THROW(SongItemDocument(Bytes{0, 0, 0, 0}), FormatError);
    // A storage that holds no document file is refused when drawn.
    EXPECT_ANY_THROW(SongItemServer::Draw(SongItemStorage(Bytes(64, 7)), 96));
}

TEST(SongItem, ItDrawsTheFirstPagesScoreAsLargeAsItsScoreRectangle) {
    ASSERT_TRUE(qk::test::AppFontsRegistered());
    const Bytes storage = SongItemStorage(SongFile(120));
    const qk::EmbedReply reply = SongItemServer::Draw(storage, 96);
    EXPECT_EQ(reply.storage, storage);
    // The score rectangle of the first page of an A4 page at 96 dpi with the
    // song's margins, laid out as the print layout lays it out.
    qk::RecordingCanvas reference(qk::DeviceInfo{96, 96, 8192, 8192, false}, qk::RecordingCanvas::Metrics::Real);
    qk::CQkDocumentData doc(nullptr);
    doc.LoadFromStorage(qk::ReadCompoundBytes(SongItemDocument(storage)));
    StaffPrnLogic logic(reference, doc.GetLayout());
    logic.SetPrinterPage(A4Page());
    ASSERT_TRUE(logic.SetSong(doc.GetSong()));
    ASSERT_GT(logic.UpdatePages(), 1);
    const qk::Rect score = logic.ScoreRect(0);
    EXPECT_EQ(reply.presentation.GetSize(), (qk::Size{score.Width(), score.Height()}));
    EXPECT_EQ(reply.extent.cx, qk::PixelsToHimetric(score.Width(), 96));
    EXPECT_EQ(reply.extent.cy, qk::PixelsToHimetric(score.Height(), 96));
    // The scale's degrees in numbered notation, and the lyrics, within the
    // picture (nothing of later pages).
    const std::vector<std::string> texts = Texts(reply.presentation);
    for (const char* digit : {"1", "2", "3", "4", "5", "6", "7"})
        EXPECT_NE(std::find(texts.begin(), texts.end(), digit), texts.end()) << digit;
    EXPECT_NE(std::find(texts.begin(), texts.end(), "Sun"), texts.end());
    for (const qk::PresentationOp& op : reply.presentation.Ops())
        for (const qk::Point& p : op.points) {
            EXPECT_GE(p.y, -score.Height() / 10);
            EXPECT_LE(p.y, score.Height() + score.Height() / 10);
        }
    // The note scale is the song's: at half the size more of the song is on the first page.
    const qk::EmbedReply small = SongItemServer::Draw(SongItemStorage(SongFile(120, 0.5f)), 96);
    EXPECT_GT(Texts(small.presentation).size(), texts.size());
}

TEST(SongItem, AVerbAsksForTheSongAndARefusalLeavesTheItem) {
    ASSERT_TRUE(qk::test::AppFontsRegistered());
    FakeChooser chooser;
    SongItemServer server(&chooser);
    // A new item draws nothing until its song is chosen.
    const qk::EmbedReply fresh = server.Handle(Request(qk::EmbedOp::Update, {}));
    EXPECT_TRUE(fresh.ok);
    EXPECT_TRUE(fresh.storage.empty());
    EXPECT_TRUE(fresh.presentation.IsEmpty());
    EXPECT_EQ(chooser.asked, 0);
    // Its verb: the user chooses nothing, then a song.
    EXPECT_THROW(server.Handle(Request(qk::EmbedOp::DoVerb, {})), NoSongChosen);
    EXPECT_FALSE(chooser.hadSong);
    const Bytes song = SongFile(2);
    chooser.answer = song;
    const qk::EmbedReply made = server.Handle(Request(qk::EmbedOp::DoVerb, {}));
    EXPECT_TRUE(made.changed);
    EXPECT_EQ(made.storage, SongItemStorage(song));
    EXPECT_FALSE(made.presentation.IsEmpty());
    // An update draws it again, changing nothing.
    const qk::EmbedReply drawn = server.Handle(Request(qk::EmbedOp::Update, made.storage));
    EXPECT_FALSE(drawn.changed);
    EXPECT_EQ(drawn.presentation, made.presentation);
    // The item's verb again: cancelled, it keeps its song.
    chooser.answer.reset();
    const qk::EmbedReply kept = server.Handle(Request(qk::EmbedOp::DoVerb, made.storage));
    EXPECT_TRUE(chooser.hadSong);
    EXPECT_FALSE(kept.changed);
    EXPECT_EQ(kept.storage, made.storage);
    // A file that is no song is refused (the container keeps the item).
    chooser.answer = Bytes(300, 'x');
    EXPECT_ANY_THROW(server.Handle(Request(qk::EmbedOp::DoVerb, made.storage)));
    // Another class's item is not this server's.
    qk::EmbedRequest other = Request(qk::EmbedOp::Update, made.storage);
    other.classId = "{other}";
    EXPECT_THROW(server.Handle(other), std::runtime_error);
}
