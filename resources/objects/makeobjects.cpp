// Makes the page objects the suite ships, in the ".QkObject" format, drawn by
// the text-item server's own code: the default title object and the text
// object in English and Simplified Chinese.
//
//   qkobjectgen <folder>
// writes <folder>/Title.QkObject, <folder>/TextObject.en.QkObject and
// <folder>/TextObject.zh_CN.QkObject.
#include <cstdio>
#include <filesystem>
#include <string>

#include "platform/canvas/lsan_suppressions.h"
#include "platform/codepage.h"
#include "platform/encoding.h"
#include "printview/objects/pageobject.h"
#include "printview/objects/textobjects.h"
#include "textserver/core/zindrelserver.h"

namespace {

// The text object's place: about 10.58 mm from the left and top edges.
constexpr double kTextObjectInset = 10.58;

qk::CQkCntrItem MakeObject(const qk::CZindrelDoc& doc, int32_t role, int32_t alignment) {
    qk::CQkCntrItem object = qk::TextItemObject(doc, 96, kTextObjectInset, kTextObjectInset);
    object.role = role;
    object.alignment = alignment;
    return object;
}

qk::CZindrelDoc TextDoc(const std::string& bytes, int points, uint32_t kind, uint8_t charSet, const char* face) {
    qk::CZindrelDoc doc;
    qk::SetRecordText(doc.Record(), bytes);
    doc.Record().kind = kind;
    doc.Record().font.height = points;
    doc.Record().font.charSet = charSet;
    doc.Record().font.SetFaceName(face);
    return doc;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: qkobjectgen <folder>\n");
        return 2;
    }
    const std::filesystem::path dir = argv[1];
    try {
        std::filesystem::create_directories(dir);
        // The title: centred between the margins, "UnTitled" in 36 points.
        qk::CQkCntrItem title =
            MakeObject(TextDoc("UnTitled", 36, qk::kTitleKind, 0, "DejaVu Sans"), qk::kRoleTitle, qk::kAlignCentre);
        qk::SaveQkObjectFile(dir / "Title.QkObject", title);
        // The text objects: a free text in 18 points.
        qk::SaveQkObjectFile(dir / "TextObject.en.QkObject",
                             MakeObject(TextDoc("Text", 18, qk::kTextKind, 0, "DejaVu Sans"), qk::kRoleOther,
                                        qk::kAlignFree));
        const std::string chinese = qk::FromUtf8("文本", qk::CodePage(qk::CodePage::kSimplifiedChinese));
        qk::SaveQkObjectFile(dir / "TextObject.zh_CN.QkObject",
                             MakeObject(TextDoc(chinese, 18, qk::kTextKind, 134, "DejaVu Sans"), qk::kRoleOther,
                                        qk::kAlignFree));
    } catch (const std::exception& e) {
        std::fprintf(stderr, "qkobjectgen: %s\n", e.what());
        return 1;
    }
    return 0;
}
