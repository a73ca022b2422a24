// Text, title and key objects filled through the shared record and drawn by
// the text-item server of the build's application folder, as the print
// layout fills them: the object takes the server's drawing and size, the
// record is no longer pending afterwards, and an object whose server is not
// registered keeps what it had and says why. Two programs of one user each
// fill objects through a block of their own; a block that can't be made is
// said, never taken as done; a call made while another waits is refused.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/mman.h>
#include <unistd.h>

#include <cstring>
#include <functional>

#include <poll.h>

#include "platform/canvas/recordingcanvas.h"
#include "printview/objects/textobjects.h"
#include "textserver/core/zindreldoc.h"

namespace {

using namespace qk;

class TextObjects : public ::testing::Test {
protected:
    std::string block = "QKTEST-TEXTOBJECTS-" + std::to_string(::getpid());
    TextObjectService service{QK_APP_DIR, block};

    static std::vector<std::string> Texts(const CStaffPrnCntrItem& o) {
        std::vector<std::string> out;
        for (const PresentationOp& op : o.item.presentation.Ops())
            if (op.kind == OpKind::Text) out.push_back(op.text);
        return out;
    }
};

TEST_F(TextObjects, ATitleTakesItsTextAndTheServersSize) {
    ASSERT_TRUE(service.HasBlock());
    CQkCntrItem title;
    TextObjectService::MakeTextObject(title);
    title.role = kRoleTitle;
    const Message m = service.SetItemText(title, "Evening Waltz\r\nwords and music", true, CZindrelDoc::DefaultGuiFont());
    ASSERT_FALSE(m) << m;
    EXPECT_EQ(Texts(title), (std::vector<std::string>{"Evening Waltz", "words and music"}));
    // The object is as large as the server drew it.
    const Size drawn = title.item.presentation.GetSize();
    EXPECT_EQ(title.GetItemRect().Width(), drawn.cx);
    EXPECT_EQ(title.GetItemRect().Height(), drawn.cy);
    EXPECT_EQ(title.GetItemRect().TopLeft(), (Point{60, 60}));
    // The record is no longer pending: a later drawing takes nothing stale.
    SharedMemory shared = SharedMemory::Open(block, sizeof(TextItemRecord));
    ASSERT_TRUE(shared);
    EXPECT_EQ(static_cast<TextItemRecord*>(shared.Data())->pending, 0u);
    // The title keeps its text when the server draws it again.
    ASSERT_FALSE(service.Update(title));
    EXPECT_EQ(Texts(title), (std::vector<std::string>{"Evening Waltz", "words and music"}));
}

TEST_F(TextObjects, TheKeyObjectShowsTheSongsKeyInTheKeyColour) {
    CQkCntrItem key;
    TextObjectService::MakeTextObject(key);
    key.role = kRoleKey;
    const Message m = service.SetItemStaffKey(key, 6, 3, 4, 0x0000FF);
    ASSERT_FALSE(m) << m;
    EXPECT_EQ(Texts(key), (std::vector<std::string>{"1=", "#", "F", "3", "4"}));
    for (const PresentationOp& op : key.item.presentation.Ops()) {
        if (op.kind == OpKind::Text) {
            EXPECT_EQ(op.color, Rgb(255, 0, 0));
        }
    }
    SharedMemory shared = SharedMemory::Open(block, sizeof(TextItemRecord));
    const auto* r = static_cast<TextItemRecord*>(shared.Data());
    EXPECT_EQ(r->pending, 0u);
    EXPECT_EQ(r->kind, kTextKind);
    // Drawn on a page without the server: the same texts.
    RecordingCanvas page;
    key.Draw(page, key.GetItemRect());
    ASSERT_EQ(page.Texts().size(), 5u);
    EXPECT_EQ(page.Texts()[2]->text, "F");
}

TEST_F(TextObjects, AnObjectWithoutARegisteredServerKeepsWhatItHad) {
    CQkCntrItem other;
    other.item.classId = "{00000000-0000-0000-0000-000000000000}";
    const Rect before = other.GetItemRect();
    const Message m = service.SetItemText(other, "x", false, CZindrelDoc::DefaultGuiFont());
    EXPECT_EQ(m.Id(), IDS_EMBED_NO_SERVER);
    EXPECT_TRUE(other.item.presentation.IsEmpty());
    EXPECT_EQ(other.GetItemRect(), before);
}

TEST_F(TextObjects, TheBlockGoesWithTheService) {
    const std::string name = "QKTEST-TEXTOBJECTS-GONE-" + std::to_string(::getpid());
    {
        TextObjectService own(QK_APP_DIR, name);
        EXPECT_TRUE(SharedMemory::Open(name, sizeof(TextItemRecord)));
    }
    EXPECT_FALSE(SharedMemory::Open(name, sizeof(TextItemRecord)));
}

TEST(TextObjectBlocks, TwoServicesOfOneUserEachFillTheirObjectsThroughTheirOwnBlock) {
    std::vector<std::string> texts;
    auto titleText = [](TextObjectService& service, const char* text) {
        CQkCntrItem title;
        TextObjectService::MakeTextObject(title);
        const Message m = service.SetItemText(title, text, true, CZindrelDoc::DefaultGuiFont());
        EXPECT_FALSE(m) << m;
        std::string drawn;
        for (const PresentationOp& op : title.item.presentation.Ops()) drawn += op.text;
        return drawn;
    };
    TextObjectService first{QK_APP_DIR};
    ASSERT_TRUE(first.HasBlock()) << first.BlockError();
    EXPECT_EQ(titleText(first, "First program"), "First program");
    {
        // A second program of the same user starts, fills a title and ends.
        TextObjectService second{QK_APP_DIR};
        ASSERT_TRUE(second.HasBlock()) << second.BlockError();
        EXPECT_NE(second.BlockName(), first.BlockName());
        EXPECT_EQ(titleText(second, "Second program"), "Second program");
        // The first one's objects still follow their texts.
        EXPECT_EQ(titleText(first, "First again"), "First again");
    }
    EXPECT_TRUE(SharedMemory::Open(first.BlockName(), sizeof(TextItemRecord)));
    EXPECT_EQ(titleText(first, "After the second"), "After the second");
}

TEST(TextObjectBlocks, ABlockThatCannotBeMadeIsSaidAndTheObjectsKeepWhatTheyHad) {
    // Another program holds a block under the name.
    const std::string name = "QKTEST-TEXTOBJECTS-TAKEN-" + std::to_string(::getpid());
    const std::string full = SharedMemory::ScopedName(name);
    const int fd = ::shm_open(full.c_str(), O_RDWR | O_CREAT | O_EXCL, 0600);
    ASSERT_GE(fd, 0);
    ASSERT_EQ(::ftruncate(fd, sizeof(TextItemRecord)), 0);
    auto* theirs = static_cast<TextItemRecord*>(
        ::mmap(nullptr, sizeof(TextItemRecord), PROT_READ | PROT_WRITE, MAP_SHARED, fd, 0));
    ::close(fd);
    ASSERT_NE(static_cast<void*>(theirs), MAP_FAILED);
    FillTextRecord(*theirs, "theirs", false, CZindrelDoc::DefaultGuiFont());
    {
        TextObjectService service{QK_APP_DIR, name};
        EXPECT_FALSE(service.HasBlock());
        EXPECT_TRUE(service.BlockError().Is(kEmbedNoBlock)) << service.BlockError();
        CQkCntrItem title, key;
        TextObjectService::MakeTextObject(title);
        TextObjectService::MakeTextObject(key);
        const Message m = service.SetItemText(title, "mine", true, CZindrelDoc::DefaultGuiFont());
        EXPECT_TRUE(m.Is(kEmbedNoBlock)) << m;
        EXPECT_TRUE(service.SetItemStaffKey(key, 2, 3, 4, 0).Is(kEmbedNoBlock));
        EXPECT_TRUE(title.item.presentation.IsEmpty());
        EXPECT_TRUE(key.item.presentation.IsEmpty());
    }
    // Their block is as it was, and still there.
    EXPECT_EQ(RecordText(*theirs), "theirs");
    EXPECT_EQ(theirs->pending, 1u);
    ::munmap(theirs, sizeof(TextItemRecord));
    EXPECT_EQ(::shm_unlink(full.c_str()), 0);
}

// A wait that runs what the program would do meanwhile, then answers as told.
class ScriptedWait : public EmbedWait {
public:
    std::function<void()> meanwhile;
    Outcome answer = Outcome::Ready;
    int waits = 0;
    Outcome Wait(int fd, short events, std::chrono::steady_clock::time_point, bool) override {
        ++waits;
        if (meanwhile) std::exchange(meanwhile, nullptr)();
        if (answer != Outcome::Ready) return answer;
        pollfd p{fd, events, 0};
        ::poll(&p, 1, 20000);
        return Outcome::Ready;
    }
    bool UserCanCancel() const override { return true; }
};

TEST_F(TextObjects, ACallWhileAnotherWaitsIsRefusedAndAStoppedWaitLeavesTheObject) {
    ScriptedWait wait;
    service.SetWait(&wait);
    CQkCntrItem title, other;
    TextObjectService::MakeTextObject(title);
    TextObjectService::MakeTextObject(other);
    Message meanwhile;
    wait.meanwhile = [&] { meanwhile = service.SetItemText(other, "meanwhile", false, CZindrelDoc::DefaultGuiFont()); };
    const Message m = service.SetItemText(title, "Evening Waltz", true, CZindrelDoc::DefaultGuiFont());
    ASSERT_FALSE(m) << m;
    EXPECT_GT(wait.waits, 0);
    EXPECT_TRUE(meanwhile.Is(kEmbedBusy)) << meanwhile;
    EXPECT_TRUE(other.item.presentation.IsEmpty());
    EXPECT_EQ(Texts(title), std::vector<std::string>{"Evening Waltz"});
    // The user stops waiting: the object keeps its drawing, the block is not
    // left pending, and the next call starts the server again.
    const EmbeddedItem before = title.item;
    wait.answer = EmbedWait::Outcome::Cancelled;
    EXPECT_TRUE(service.SetItemText(title, "Spring Song", true, CZindrelDoc::DefaultGuiFont()).Is(kEmbedCancelled));
    EXPECT_EQ(title.item, before);
    SharedMemory shared = SharedMemory::Open(block, sizeof(TextItemRecord));
    EXPECT_EQ(static_cast<TextItemRecord*>(shared.Data())->pending, 0u);
    wait.answer = EmbedWait::Outcome::Ready;
    ASSERT_FALSE(service.SetItemText(title, "Spring Song", true, CZindrelDoc::DefaultGuiFont()));
    EXPECT_EQ(Texts(title), std::vector<std::string>{"Spring Song"});
}

}  // namespace
