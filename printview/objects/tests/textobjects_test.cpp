// Text, title and key objects filled through the shared record and drawn by
// the text-item server of the build's application folder, as the print
// layout fills them: the object takes the server's drawing and size, the
// record is no longer pending afterwards, and an object whose server is not
// registered keeps what it had and says why.
#include <gtest/gtest.h>

#include <unistd.h>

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

}  // namespace
