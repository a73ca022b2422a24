// Muskarel's exports through its public header, against the built library:
// only the five functions leave it, and what they write is read back here by
// this test's own copy of the codec.
#include <gtest/gtest.h>

#include <cstdlib>
#include <optional>
#include <set>
#include <string>

#include "platform/codepage.h"
#include "platform/storage/storage.h"
#include "platform/tests/runprogram.h"
#include "platform/tests/testfiles.h"
#include "summary/core/propertyset.h"
#include "summary/muskarel.h"

namespace fs = std::filesystem;

namespace {

const std::string kStream = "\005SummaryInformation";

std::optional<std::string> TextOf(const CSummPropertySet& set, uint32_t id) {
    const CSummSection* s = set.FindSection(kSummaryInformationFormatId);
    const CSummProperty* p = s ? s->Find(id) : nullptr;
    return p ? p->Text() : std::nullopt;
}

}  // namespace

TEST(MuskarelExports, OnlyTheFiveFunctionsLeaveTheLibrary) {
    const std::set<std::string> expected = {"ZnSummReadSummInfo", "ZnSummWriteSummInfo", "ZnSummShowMuskarel",
                                            "ZnSummRelease", "znSummRegKey"};
    EXPECT_EQ(qktest::ExportedNames(QK_MUSKAREL_LIBRARY), expected) << "plain names, no decoration, nothing else";
}

TEST(MuskarelExports, NewSummaryWrittenAndReadBack) {
    qk::ScopedCodePage page(qk::CodePage::kEnglish);
    CDocSummary* fresh = ZnSummReadSummInfo(nullptr);
    ASSERT_NE(fresh, nullptr);
    qk::Storage root;
    EXPECT_EQ(ZnSummWriteSummInfo(nullptr, fresh), 0);
    EXPECT_EQ(ZnSummWriteSummInfo(&root, nullptr), 0);
    EXPECT_TRUE(root.Empty());
    ASSERT_EQ(ZnSummWriteSummInfo(&root, fresh), 1);
    ASSERT_NE(root.Stream(kStream), nullptr);

    // Through a real compound file, then by our own reader.
    qktest::TempDir dir("muskarel_exports_");
    qk::WriteCompoundFile(root, dir.Path() / "song.qkn");
    const qk::Storage back = qk::ReadCompoundFile(dir.Path() / "song.qkn");
    const CSummPropertySet set = CSummPropertySet::Read(*back.Stream(kStream));
    EXPECT_EQ(TextOf(set, 7), "Quintalark Document");
    EXPECT_EQ(TextOf(set, 18), "Quintalark");
    EXPECT_EQ(TextOf(set, 9), "0");

    // What the library reads from that storage, it writes again unchanged.
    CDocSummary* read = ZnSummReadSummInfo(&back);
    qk::Storage again;
    ASSERT_EQ(ZnSummWriteSummInfo(&again, read), 1);
    EXPECT_EQ(*again.Stream(kStream), *back.Stream(kStream));
    ZnSummShowMuskarel(read);  // no wx application here: nothing happens
    ZnSummRelease(read);
    ZnSummRelease(fresh);
    ZnSummRelease(nullptr);
}

TEST(MuskarelExports, RegKeyWritesOnlyUnderTheXdgDataFolder) {
    qktest::TempDir dir("muskarel_xdg_");
    {
        qktest::ScopedEnv data("XDG_DATA_HOME", dir.Path().string());
        znSummRegKey(".qkn");
        znSummRegKey(nullptr);
        znSummRegKey("../x");
    }
    EXPECT_TRUE(fs::exists(dir.Path() / "mime/packages/quintalark-qkn.xml"));
    EXPECT_TRUE(fs::exists(dir.Path() / "applications/quintalark-qkn.desktop"));
    std::set<std::string> packages;
    for (const auto& e : fs::directory_iterator(dir.Path() / "mime/packages")) packages.insert(e.path().filename());
    EXPECT_EQ(packages, std::set<std::string>{"quintalark-qkn.xml"});
}
