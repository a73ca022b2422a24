// The page objects the build ships in the application folder: the default
// title and the text objects read back, round-trip byte for byte, and draw
// their text without the server.
#include <gtest/gtest.h>

#include "platform/canvas/recordingcanvas.h"
#include "platform/readfile.h"
#include "printview/objects/pageobject.h"

namespace {

using namespace qk;

struct Shipped {
    std::filesystem::path file;
    int32_t role;
    int32_t alignment;
    const char* text;   // bytes of the drawn text
};

TEST(ShippedObjects, ReadBackRoundTripAndDrawTheirText) {
    const std::filesystem::path app = QK_APP_DIR;
    const Shipped cases[] = {
        {TitleObjectFile(app), kRoleTitle, kAlignCentre, "UnTitled"},
        {TextObjectFile(app, "en"), kRoleOther, kAlignFree, "Text"},
        {TextObjectFile(app, "zh_TW"), kRoleOther, kAlignFree, "Text"},
        {TextObjectFile(app, "zh_CN"), kRoleOther, kAlignFree, "\xCE\xC4\xB1\xBE"},   // GBK
    };
    for (const Shipped& c : cases) {
        SCOPED_TRACE(c.file.string());
        FileBytes bytes = ReadRegularFile(c.file, kMaxQkObjectFile);
        ASSERT_TRUE(bytes) << bytes.message;
        auto object = ReadQkObject(bytes.bytes);
        EXPECT_EQ(WriteQkObject(*object), bytes.bytes);
        EXPECT_EQ(object->role, c.role);
        EXPECT_EQ(object->alignment, c.alignment);
        EXPECT_EQ(object->page, 0);
        EXPECT_EQ(object->layer, 0);
        EXPECT_NEAR(object->left, 10.58, 1e-9);
        EXPECT_NEAR(object->top, 10.58, 1e-9);
        EXPECT_EQ(object->item.classId, "{2A640FA3-F70A-11D2-A3D7-0080C867570E}");
        EXPECT_GT(object->item.extent.cx, 0);
        RecordingCanvas canvas;
        object->Draw(canvas, object->GetItemRect());
        ASSERT_EQ(canvas.Texts().size(), 1u);
        EXPECT_EQ(canvas.Texts()[0]->text, c.text);
    }
}

}  // namespace
