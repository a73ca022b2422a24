// Page objects: the ".QkObject" form round-trips byte for byte, damaged bytes
// give no object and say why, placement by alignment, pages and layers, hit
// testing, and the presentation drawn without a server.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <filesystem>
#include <fstream>

#include "platform/archive.h"
#include "platform/canvas/recordingcanvas.h"
#include "printview/objects/pageobject.h"
#include "printview/objects/pageobjectlist.h"
#include "printview/objects/tests/objectfixtures.h"

namespace {

using namespace qk;
using Bytes = std::vector<uint8_t>;

TEST(QkObject, RoundTripsByteForByteWithEveryValue) {
    auto o = test::SampleObject(kRoleTitle, kAlignCentre, 3, 1);
    const Bytes bytes = WriteQkObject(*o);
    auto back = ReadQkObject(bytes);
    EXPECT_TRUE(back->SameStoredValues(*o));
    EXPECT_EQ(back->role, kRoleTitle);
    EXPECT_EQ(back->alignment, kAlignCentre);
    EXPECT_EQ(back->page, 3);
    EXPECT_EQ(back->layer, 1);
    EXPECT_EQ(back->item.classId, o->item.classId);
    EXPECT_EQ(back->item.storage, o->item.storage);
    EXPECT_EQ(back->item.presentation, o->item.presentation);
    EXPECT_EQ(WriteQkObject(*back), bytes);
}

TEST(QkObject, TheRectangleAndValuesFollowTheItemDataInOrder) {
    auto o = test::SampleObject(kRoleKey, kAlignRight, 2, 5);
    const Bytes bytes = WriteQkObject(*o);
    ArchiveWriter itemOnly;
    o->item.Store(itemOnly);
    const std::size_t at = itemOnly.GetSize();
    ASSERT_EQ(bytes.size(), at + 4 * 8 + 4 * 4);
    ArchiveReader in(bytes.data() + at, bytes.size() - at);
    EXPECT_EQ(in.ReadDouble(), o->left);
    EXPECT_EQ(in.ReadDouble(), o->top);
    EXPECT_EQ(in.ReadDouble(), o->right);
    EXPECT_EQ(in.ReadDouble(), o->bottom);
    EXPECT_EQ(in.ReadI32(), 2);   // page
    EXPECT_EQ(in.ReadI32(), 5);   // layer
    EXPECT_EQ(in.ReadI32(), kRoleKey);
    EXPECT_EQ(in.ReadI32(), kAlignRight);
}

TEST(QkObject, AFileWithoutTheAlignmentReadsFree) {
    auto o = test::SampleObject(kRoleOther, kAlignLeft, 0);
    const Bytes whole = WriteQkObject(*o);
    ASSERT_GT(whole.size(), 4u);
    const Bytes bytes(whole.begin(), whole.end() - 4);
    auto back = ReadQkObject(bytes);
    EXPECT_EQ(back->alignment, kAlignFree);
    EXPECT_EQ(back->left, o->left);
}

// Every way a file can be damaged gives no object and a reason.
TEST(QkObject, EveryTruncationIsRefused) {
    const Bytes bytes = WriteQkObject(*test::SampleObject(kRoleTitle, kAlignCentre, 0));
    for (std::size_t n = 0; n < bytes.size() - 4; ++n) {
        const Bytes cut(bytes.begin(), bytes.begin() + n);
        EXPECT_THROW(ReadQkObject(cut), FormatError) << "cut at " << n;
    }
}

struct Damage {
    const char* name;
    // Changes the stored bytes (offsets from the end, where the values are).
    void (*apply)(Bytes&);
    const char* reason;
};

void PutI32End(Bytes& b, std::size_t fromEnd, int32_t v) { std::memcpy(&b[b.size() - fromEnd], &v, 4); }
void PutF64End(Bytes& b, std::size_t fromEnd, double v) { std::memcpy(&b[b.size() - fromEnd], &v, 8); }

const Damage kDamages[] = {
    {"role 3", [](Bytes& b) { PutI32End(b, 8, 3); }, "role"},
    {"alignment 4", [](Bytes& b) { PutI32End(b, 4, 4); }, "alignment"},
    {"alignment -1", [](Bytes& b) { PutI32End(b, 4, -1); }, "alignment"},
    {"page -2", [](Bytes& b) { PutI32End(b, 16, -2); }, "page"},
    {"left NaN", [](Bytes& b) { PutF64End(b, 48, std::nan("")); }, "left"},
    {"bottom infinite", [](Bytes& b) { PutF64End(b, 24, HUGE_VAL); }, "bottom"},
    {"right before left", [](Bytes& b) { PutF64End(b, 32, -500.0); }, "upside down"},
    {"trailing byte", [](Bytes& b) { b.push_back(0); }, "follow"},
    {"class id empty", [](Bytes& b) { b[8] = 0; }, ""},
    {"aspect 2", [](Bytes& b) { b[4] = 2; }, "aspect"},
    {"storage longer than the file", [](Bytes& b) { b[8 + 1 + 38 + 3] = 0x7F; }, "storage"},
};

TEST(QkObject, DamagedValuesAreRefusedWithTheReason) {
    const Bytes good = WriteQkObject(*test::SampleObject(kRoleTitle, kAlignCentre, 0));
    ASSERT_EQ(good[8], 38);  // the class id's length
    for (const Damage& d : kDamages) {
        Bytes bytes = good;
        d.apply(bytes);
        try {
            ReadQkObject(bytes);
            ADD_FAILURE() << d.name << ": read";
        } catch (const FormatError& e) {
            EXPECT_NE(std::string(e.what()).find(d.reason), std::string::npos) << d.name << ": " << e.what();
        }
    }
}

// An edge beyond the reach of an object (such as a long line of text made
// the object 1348 mm wide once) is brought back on reading, which says so;
// the writer never writes one, so every object the program makes reads back.
TEST(QkObject, EdgesOutOfReachAreBroughtBackAndNeverWritten) {
    struct Case {
        const char* name;
        std::size_t fromEnd;  // which edge (offsets from the end)
        double value;
        double left, top, right, bottom;  // read back
    };
    auto o = test::SampleObject(kRoleOther, kAlignFree, 0);
    o->left = 10;
    o->top = 20;
    o->right = 50;
    o->bottom = 30;
    const Case cases[] = {
        {"right 1348", 32, 1348.0, 10, 20, kMaxObjectMm, 30},
        {"bottom 1e9", 24, 1e9, 10, 20, 50, kMaxObjectMm},
        {"left -5000", 48, -5000.0, -kMaxObjectMm, 20, 50, 30},
        {"top -1000.5", 40, -1000.5, 10, -kMaxObjectMm, 50, 30},
    };
    const Bytes good = WriteQkObject(*o);
    EXPECT_FALSE(ReadQkObject(good)->clampedOnLoad);
    for (const Case& c : cases) {
        Bytes bytes = good;
        PutF64End(bytes, c.fromEnd, c.value);
        std::unique_ptr<CQkCntrItem> back;
        ASSERT_NO_THROW(back = ReadQkObject(bytes)) << c.name;
        EXPECT_TRUE(back->clampedOnLoad) << c.name;
        EXPECT_EQ(back->left, c.left) << c.name;
        EXPECT_EQ(back->top, c.top) << c.name;
        EXPECT_EQ(back->right, c.right) << c.name;
        EXPECT_EQ(back->bottom, c.bottom) << c.name;
    }
    // An object that lies beyond reach in memory is written within it.
    o->right = 1348.0;
    o->bottom = 5e6;
    auto back = ReadQkObject(WriteQkObject(*o));
    EXPECT_FALSE(back->clampedOnLoad);
    EXPECT_EQ(back->right, kMaxObjectMm);
    EXPECT_EQ(back->bottom, kMaxObjectMm);
}

// A server that draws an object larger than reach (a long line of text): the
// object takes the size as far as reach goes, and reads back.
TEST(QkObject, AServerExtentBeyondReachStopsAtIt) {
    auto o = test::SampleObject(kRoleOther, kAlignFree, 0);
    o->left = 20;
    o->top = 20;
    // 1348 mm by 6 mm, in HIMETRIC (hundredths of a millimetre).
    o->item.extent = {134800, 600};
    ASSERT_TRUE(o->UpdateFromServerExtent());
    EXPECT_LE(o->right, kMaxObjectMm);
    EXPECT_NEAR(o->bottom - o->top, 6.0, 0.5);
    auto back = ReadQkObject(WriteQkObject(*o));
    EXPECT_FALSE(back->clampedOnLoad);
    EXPECT_TRUE(back->SameStoredValues(*o));
}

TEST(QkObject, FilesAreWrittenAndReadWhole) {
    const auto dir = std::filesystem::temp_directory_path() / ("qkobject-" + std::to_string(::getpid()));
    std::filesystem::create_directories(dir);
    const auto path = dir / "Title.QkObject";
    auto o = test::SampleObject(kRoleTitle, kAlignCentre, kEveryPage);
    SaveQkObjectFile(path, *o);
    auto back = LoadQkObjectFile(path);
    EXPECT_TRUE(back->SameStoredValues(*o));
    // A damaged file says which file and why.
    {
        std::ofstream f(path, std::ios::binary | std::ios::trunc);
        f << "not an object";
    }
    try {
        LoadQkObjectFile(path);
        ADD_FAILURE() << "a damaged file was read";
    } catch (const FormatError& e) {
        EXPECT_NE(std::string(e.what()).find("Title.QkObject"), std::string::npos) << e.what();
    }
    EXPECT_THROW(LoadQkObjectFile(dir / "missing.QkObject"), std::runtime_error);
    EXPECT_THROW(LoadQkObjectFile(dir), std::runtime_error);
    std::filesystem::remove_all(dir);
}

TEST(PageObject, ANewObjectIsAFortyPixelSquareAtSixtyPixels) {
    CQkCntrItem o(96, 192);
    EXPECT_EQ(o.GetItemRect(), (Rect{60, 60, 100, 100}));
    EXPECT_NEAR(o.left, 60 / (96 * kInchesPerMm), 1e-9);
    EXPECT_NEAR(o.top, 60 / (192 * kInchesPerMm), 1e-9);
    EXPECT_EQ(o.role, kRoleOther);
    EXPECT_EQ(o.page, 0);
    EXPECT_EQ(o.alignment, kAlignFree);
}

struct PlaceCase {
    int32_t alignment;
    Rect expected;
};

TEST(PageObject, AlignmentPlacesAgainstTheMarginsKeepingTheWidth) {
    // 10 px per mm: margins 10 mm left, 20 mm right, 15 mm top on a 1000 px page.
    PagePlacement p{10.0, 10.0, 1000, 10.0, 20.0, 15.0};
    CQkCntrItem o;
    o.left = 30;
    o.top = 5;
    o.right = 70;
    o.bottom = 25;
    const PlaceCase cases[] = {
        {kAlignFree, {300, 50, 700, 250}},
        {kAlignLeft, {100, 200, 500, 400}},
        {kAlignCentre, {250, 200, 650, 400}},   // centred between 100 and 800
        {kAlignRight, {400, 200, 800, 400}},
    };
    for (const PlaceCase& c : cases) {
        o.alignment = c.alignment;
        EXPECT_EQ(o.PlacedRect(p), c.expected) << "alignment " << c.alignment;
    }
    // Dropped somewhere, an object is free at the new place.
    o.alignment = kAlignCentre;
    o.MoveTo({120, 130, 520, 330}, p);
    EXPECT_EQ(o.alignment, kAlignFree);
    EXPECT_EQ(o.PlacedRect(p), (Rect{120, 130, 520, 330}));
}

TEST(PageObject, AnObjectForAPageBeyondTheSongIsHiddenAndKept) {
    PageObjectList list;
    list.Add(test::SampleObject(kRoleOther, kAlignFree, 3));
    list.Add(test::SampleObject(kRoleTitle, kAlignCentre, kEveryPage));
    // A one-page song shows page 0 only: the page-3 object is not drawn there.
    EXPECT_EQ(list.OnPage(0, false).size(), 1u);
    EXPECT_EQ(list.OnPage(0, false)[0]->role, kRoleTitle);
    EXPECT_EQ(list.OnPage(3, false).size(), 2u);
    // Saved and read back, it keeps its page.
    PageObjectList back;
    back.LoadItems(list.StoreItems());
    ASSERT_EQ(back.Count(), 2u);
    EXPECT_EQ(back.At(0).page, 3);
    // Shown on every page once asked to.
    back.At(0).page = kEveryPage;
    EXPECT_EQ(back.OnPage(0, false).size(), 2u);
}

TEST(PageObject, LayersAndTheTopmostObjectAtAPoint) {
    PagePlacement p{10.0, 10.0, 1000, 10.0, 10.0, 10.0};
    PageObjectList list;
    auto& behind = list.Add(test::SampleObject(kRoleOther, kAlignFree, 0, 0));
    auto& front = list.Add(test::SampleObject(kRoleKey, kAlignFree, 0, 1));
    auto& other = list.Add(test::SampleObject(kRoleTitle, kAlignFree, 1, 0));
    front.left = behind.left;
    front.top = behind.top;
    front.right = behind.right;
    front.bottom = behind.bottom;
    other.left = behind.left;
    other.top = behind.top;
    other.right = behind.right;
    other.bottom = behind.bottom;
    const Point inside = behind.PlacedRect(p).Centre();
    // The later object wins; one on another page is not there.
    EXPECT_EQ(list.HitTest(inside, 0, p), &front);
    list.SendToBack(&front);
    EXPECT_EQ(list.HitTest(inside, 0, p), &behind);
    EXPECT_EQ(list.HitTest(inside, 1, p), &other);
    EXPECT_EQ(list.HitTest({0, 0}, 0, p), nullptr);
    EXPECT_EQ(list.OnPage(0, true), std::vector<CQkCntrItem*>{&front});
    EXPECT_EQ(list.OnPage(0, false), std::vector<CQkCntrItem*>{&behind});
}

TEST(PageObject, AMarginShiftMovesOnlyFreeObjects) {
    PageObjectList list;
    auto& free = list.Add(test::SampleObject(kRoleOther, kAlignFree, 0));
    auto& aligned = list.Add(test::SampleObject(kRoleTitle, kAlignCentre, 0));
    const double freeLeft = free.left, alignedLeft = aligned.left, freeTop = free.top;
    list.ShiftFree(5.0, -2.0);
    EXPECT_DOUBLE_EQ(free.left, freeLeft + 5.0);
    EXPECT_DOUBLE_EQ(free.top, freeTop - 2.0);
    EXPECT_DOUBLE_EQ(aligned.left, alignedLeft);
}

TEST(PageObject, ThePresentationDrawsScaledIntoThePlacedRectangle) {
    auto o = test::SampleObject(kRoleOther, kAlignFree, 0);
    RecordingCanvas canvas;
    // Twice the recorded size: positions and the font height double.
    o->Draw(canvas, {100, 200, 500, 300});
    auto texts = canvas.Texts();
    ASSERT_EQ(texts.size(), 1u);
    EXPECT_EQ(texts[0]->text, "object 0/0");
    EXPECT_EQ(texts[0]->points[0], (Point{108, 204}));
    EXPECT_EQ(texts[0]->font.height, -48);
    EXPECT_EQ(texts[0]->color, Rgb(200, 20, 40));
    auto lines = canvas.OpsOf(OpKind::Line);
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_EQ(lines[0]->points[0], (Point{100, 280}));
    EXPECT_EQ(lines[0]->points[1], (Point{500, 280}));
    EXPECT_EQ(lines[0]->pen.width, 4);
    // Drawn clipped to its rectangle, and the canvas state is as it was.
    EXPECT_EQ(lines[0]->clip, (Rect{100, 200, 500, 300}));
    EXPECT_EQ(canvas.ClipDepth(), 0);
}

TEST(PageObject, TheServersExtentSizesTheObjectUnlessItIsBeingEdited) {
    CQkCntrItem o;   // 40 x 40 px at 96 dpi
    o.item.extent = {PixelsToHimetric(120, 96), PixelsToHimetric(30, 96)};
    EXPECT_FALSE(o.UpdateFromServerExtent(true));
    EXPECT_EQ(o.GetItemRect(), (Rect{60, 60, 100, 100}));
    EXPECT_TRUE(o.UpdateFromServerExtent());
    EXPECT_EQ(o.GetItemRect(), (Rect{60, 60, 180, 90}));
    EXPECT_FALSE(o.UpdateFromServerExtent());
}

TEST(PageObjectList, ADamagedListLeavesTheObjectsAsTheyWere) {
    PageObjectList list;
    list.Add(test::SampleObject(kRoleTitle, kAlignCentre, 0));
    Bytes stored = list.StoreItems();
    PageObjectList other;
    other.Add(test::SampleObject(kRoleKey, kAlignLeft, 1));
    other.Add(test::SampleObject(kRoleOther, kAlignFree, 2));
    const Bytes before = other.StoreItems();
    for (Bytes bad : {Bytes(stored.begin(), stored.end() - 1), Bytes{5, 0, 0, 0}, Bytes{1, 2}}) {
        EXPECT_THROW(other.LoadItems(bad), FormatError);
        EXPECT_EQ(other.StoreItems(), before);
    }
    stored.push_back(9);
    EXPECT_THROW(other.LoadItems(stored), FormatError);
    EXPECT_EQ(other.StoreItems(), before);
}

}  // namespace

// One step in the drawing order: past the next (previous) object drawn on the
// same page in the same layer; objects of other pages and layers are passed.
TEST(PageObject, OneStepInTheDrawingOrderPassesOneNeighbourOfThePage) {
    struct Case {
        char moved;
        int page;
        bool forward;
        bool moves;
        const char* order;
    };
    // A page 0, B page 1, C every page, D page 0 in front of the score, E page 0.
    const Case cases[] = {
        {'A', 0, true, true, "BCADE"},   {'C', 0, true, true, "ABDEC"},  {'E', 0, true, false, "ABCDE"},
        {'E', 0, false, true, "ABECD"},  {'A', 0, false, false, "ABCDE"}, {'A', 1, true, true, "BACDE"},
        {'C', 1, false, true, "ACBDE"},  {'D', 0, true, false, "ABCDE"},  {'D', 0, false, false, "ABCDE"},
        {'B', 0, true, true, "ACBDE"},   {'C', 2, false, false, "ABCDE"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(1, c.moved) + " page " + std::to_string(c.page) + (c.forward ? " forward" : " back"));
        PageObjectList list;
        const int32_t pages[] = {0, 1, kEveryPage, 0, 0};
        for (int i = 0; i < 5; ++i) {
            auto& o = list.Add(test::SampleObject(kRoleOther, kAlignFree, pages[i], i == 3 ? 1 : 0));
            o.role = 'A' + i;
        }
        const CStaffPrnCntrItem* moved = &list.At(static_cast<size_t>(c.moved - 'A'));
        EXPECT_EQ(list.MoveOneStep(moved, c.page, c.forward), c.moves);
        std::string order;
        for (const auto& o : list.Items())
            order += static_cast<char>(o->role);
        EXPECT_EQ(order, c.order);
    }
    // An object that is not in the list moves nothing.
    PageObjectList list;
    list.Add(test::SampleObject(kRoleOther, kAlignFree, 0));
    const auto stranger = test::SampleObject(kRoleOther, kAlignFree, 0);
    EXPECT_FALSE(list.MoveOneStep(stranger.get(), 0, true));
}
