// Page objects in the print layout: cut then paste gives the object back on
// the current page, cut with a clipboard that refuses deletes nothing, damaged
// clipboard bytes add nothing; the document's objects placed, moved with the
// margins once, and drawn behind and over the score by their layers.
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <fstream>

#include <unistd.h>

#include "platform/canvas/recordingcanvas.h"
#include "platform/canvas/tests/font_setup.h"
#include "printview/core/docobjects.h"
#include "printview/core/objectedit.h"
#include "printview/core/staffprnlogic.h"
#include "platform/embed/serverlink.h"
#include "printview/objects/textobjects.h"
#include "printview/tests/printtestsong.h"

using namespace orvedal;

namespace {

class MemoryClipboard : public ObjectClipboard {
public:
    bool refuse = false;
    std::optional<std::vector<uint8_t>> bytes;
    bool Put(const std::vector<uint8_t>& b) override {
        if (refuse)
            return false;
        bytes = b;
        return true;
    }
    std::optional<std::vector<uint8_t>> Get() override { return bytes; }
};

std::unique_ptr<qk::CQkCntrItem> MakeObject(double left, double top, int page, int layer, int alignment) {
    auto o = std::make_unique<qk::CQkCntrItem>();
    o->left = left;
    o->top = top;
    o->right = left + 40;
    o->bottom = top + 12;
    o->page = page;
    o->layer = layer;
    o->alignment = alignment;
    o->role = qk::kRoleOther;
    qk::TextObjectService::MakeTextObject(*o);
    return o;
}

}  // namespace

TEST(ObjectEdit, CutThenPasteGivesTheObjectBack) {
    qk::PageObjectList list;
    list.Add(MakeObject(10, 10, 0, 0, 0));
    qk::CQkCntrItem& second = list.Add(MakeObject(30, 50, -1, 1, 2));
    second.role = qk::kRoleTitle;
    const auto kept = std::make_unique<qk::CQkCntrItem>(second);
    MemoryClipboard clipboard;
    ASSERT_TRUE(CutObject(list, &second, clipboard));
    EXPECT_EQ(list.Count(), 1u);
    ASSERT_TRUE(clipboard.bytes.has_value());
    std::string error;
    qk::CQkCntrItem* back = PasteObject(list, clipboard, 3, 96, 96, &error);
    ASSERT_NE(back, nullptr) << error;
    EXPECT_EQ(list.Count(), 2u);
    EXPECT_EQ(&list.At(1), back);  // drawn over the others
    EXPECT_EQ(back->page, 3);      // on the page shown
    back->page = kept->page;
    EXPECT_TRUE(back->SameStoredValues(*kept));
    // Pasted again: a second copy.
    EXPECT_NE(PasteObject(list, clipboard, 0, 96, 96), nullptr);
    EXPECT_EQ(list.Count(), 3u);
}

TEST(ObjectEdit, CutCopiesFirstAndDeletesNothingWhenTheCopyFails) {
    qk::PageObjectList list;
    qk::CQkCntrItem& o = list.Add(MakeObject(10, 10, 0, 0, 0));
    MemoryClipboard clipboard;
    clipboard.refuse = true;
    EXPECT_FALSE(CutObject(list, &o, clipboard));
    EXPECT_EQ(list.Count(), 1u);
    // An object that is not in the list is neither copied nor deleted.
    clipboard.refuse = false;
    const auto stranger = MakeObject(0, 0, 0, 0, 0);
    EXPECT_FALSE(CutObject(list, stranger.get(), clipboard));
    EXPECT_FALSE(clipboard.bytes.has_value());
    EXPECT_FALSE(CutObject(list, nullptr, clipboard));
}

TEST(ObjectEdit, DamagedOrMissingClipboardBytesAddNothing) {
    qk::PageObjectList list;
    MemoryClipboard clipboard;
    std::string error;
    EXPECT_EQ(PasteObject(list, clipboard, 0, 96, 96, &error), nullptr);
    EXPECT_FALSE(error.empty());
    const auto o = MakeObject(10, 10, 0, 0, 0);
    std::vector<uint8_t> bytes = qk::WriteQkObject(*o);
    for (const size_t keep : {size_t{0}, size_t{3}, bytes.size() / 2, bytes.size() - 1}) {
        clipboard.bytes = std::vector<uint8_t>(bytes.begin(), bytes.begin() + static_cast<long>(keep));
        error.clear();
        EXPECT_EQ(PasteObject(list, clipboard, 0, 96, 96, &error), nullptr) << keep;
        EXPECT_FALSE(error.empty()) << keep;
    }
    EXPECT_EQ(list.Count(), 0u);
}

// The document's objects through the view's logic: a margin moved once moves
// free objects once (aligned ones follow by their alignment), and the objects
// of a page are hit by the last one in list order.
TEST(DocObjects, MarginMovesFreeObjectsOnceAndHitsFollowTheListOrder) {
    ASSERT_TRUE(qk::test::AppFontsRegistered());
    qk::RecordingCanvas screen{qk::DeviceInfo{96, 96, 1280, 1024, false}, qk::RecordingCanvas::Metrics::Real};
    qk::PageLayout layout;
    StaffPrnLogic logic(screen, layout);
    qk::PageObjectList list;
    qk::CQkCntrItem& free = list.Add(MakeObject(20, 30, 0, 0, 0));
    qk::CQkCntrItem& title = list.Add(MakeObject(0, 0, 0, 0, 2));
    DocObjects objects(list);
    logic.SetItems(&objects);
    auto song = printtest::MakeLongSong(8);
    ASSERT_TRUE(logic.SetSong(song.get()));
    logic.UpdatePages();
    const qk::Rect freeBefore = logic.ItemRect(0), titleBefore = logic.ItemRect(1);
    logic.Geometry().SetPageLeft(30, &objects);
    EXPECT_DOUBLE_EQ(free.left, 40);
    EXPECT_DOUBLE_EQ(free.right, 80);
    EXPECT_DOUBLE_EQ(title.left, 0);
    const int dx = logic.Geometry().MarginBox(logic.Page()).left - static_cast<int>(std::lround(10 * 96 / 25.4));
    EXPECT_NEAR(logic.ItemRect(0).left - freeBefore.left, dx, 1);
    // The centred title moves by half the box's change only.
    EXPECT_NEAR(logic.ItemRect(1).left - titleBefore.left, dx / 2, 1);
    // Both under one point: the later one wins; the index goes back to the object.
    objects.SetPlace(0, objects.GetPlace(1));
    EXPECT_EQ(logic.ItemRect(0), logic.ItemRect(1));
    EXPECT_EQ(logic.HitTestItems(logic.ItemRect(0).Centre()), 1);
    EXPECT_EQ(objects.IndexOf(&title), 1);
    EXPECT_EQ(objects.IndexOf(nullptr), -1);
}

namespace {

// A server that makes the object (a size from its extent) or fails when told.
class FakeServer : public ObjectServer {
public:
    bool failUpdate = false;
    bool failVerb = false;
    std::vector<int> verbs;
    int updates = 0;
    qk::Message Update(qk::CStaffPrnCntrItem& object) override {
        ++updates;
        if (failUpdate)
            return qk::Message(qk::kEmbedTimeout);
        object.item.storage = {1, 2, 3};
        object.item.extent = {5000, 2000};
        object.UpdateFromServerExtent();
        return {};
    }
    qk::Message DoVerb(qk::CStaffPrnCntrItem&, int verb) override {
        verbs.push_back(verb);
        return failVerb ? qk::Message(qk::kEmbedServerEnded) : qk::Message();
    }
};

}  // namespace

TEST(InsertNewObject, MadeByItsServerShownAndDrawnOverTheOthersOrNotAtAll) {
    struct Case {
        bool failUpdate, failVerb;
        bool added;
        std::vector<int> verbs;
    };
    const Case cases[] = {
        {false, false, true, {kShowVerb}},
        {true, false, false, {}},
        {false, true, false, {kShowVerb}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.failUpdate ? "update fails" : "") + (c.failVerb ? "verb fails" : ""));
        qk::PageObjectList list;
        list.Add(MakeObject(10, 10, 0, 0, 0));
        list.Add(MakeObject(30, 30, 1, 1, 0));
        const std::vector<uint8_t> before = list.StoreItems();
        FakeServer server;
        server.failUpdate = c.failUpdate;
        server.failVerb = c.failVerb;
        qk::Message why;
        qk::CQkCntrItem* made = InsertNewObject(list, server, "{test-kind}", 2, 96, 96, &why);
        EXPECT_EQ(made != nullptr, c.added);
        EXPECT_EQ(server.updates, 1);
        EXPECT_EQ(server.verbs, c.verbs);
        if (!c.added) {
            EXPECT_TRUE(why.Is(c.failUpdate ? qk::kEmbedTimeout : qk::kEmbedServerEnded));
            EXPECT_EQ(list.StoreItems(), before) << "a failure leaves the objects as they were";
            continue;
        }
        EXPECT_FALSE(why);
        ASSERT_EQ(list.Count(), 3u);
        EXPECT_EQ(&list.At(2), made);
        EXPECT_EQ(made->item.classId, "{test-kind}");
        EXPECT_EQ(made->page, 2);
        EXPECT_EQ(made->item.storage, (std::vector<uint8_t>{1, 2, 3}));
        // The server's extent (50 x 20 mm) sizes it, to the screen's pixel.
        EXPECT_NEAR(made->right - made->left, 50.0, 0.3);
        EXPECT_NEAR(made->bottom - made->top, 20.0, 0.3);
    }
}

TEST(InsertNewObject, TheKindsAreTheRegisteredServersThatAreThere) {
    const std::filesystem::path dir =
        std::filesystem::temp_directory_path() / ("qk-kinds-" + std::to_string(::getpid()));
    std::filesystem::create_directories(dir);
    EXPECT_TRUE(CreatableObjectKinds(dir).empty());
    std::ofstream(dir / "textserver") << "#!/bin/sh\n";
    std::filesystem::permissions(dir / "textserver", std::filesystem::perms::owner_all);
    const qk::ServerRegistry registry(dir);
    registry.Register("{text}", "textserver");
    registry.Register("{gone}", "missingserver");
    registry.Register("{again}", "textserver");
    const std::vector<ObjectKind> kinds = CreatableObjectKinds(dir);
    ASSERT_EQ(kinds.size(), 2u);
    EXPECT_EQ(kinds[0].classId, "{text}");
    EXPECT_EQ(kinds[0].program, "textserver");
    EXPECT_EQ(kinds[1].classId, "{again}");
    std::filesystem::remove_all(dir);
}
