// The links that the HTML view hands to the program: what opens, what is
// refused, what runs the song search.
#include <fstream>

#include <gtest/gtest.h>
#include <stdlib.h>

#include "app/core/startup.h"
#include "htmlview/core/browserlogic.h"

namespace fs = std::filesystem;

namespace qk::app {
namespace {

class LinkTable : public ::testing::Test {
protected:
    void SetUp() override {
        char tmpl[] = "/tmp/qklinks-XXXXXX";
        root_ = ::mkdtemp(tmpl);
        app_ = root_ / "Quintalark";
        for (const char* f : {"Introduce/index.htm", "Introduce/Evening Star.qkn", "Introduce/Loud.QKN",
                              "Help/index.htm", "Samples/Welcome.qkn"})
            Touch(app_ / f);
        Touch(root_ / "outside.qkn");
        fs::create_directories(app_ / "Introduce/folder.qkn");
    }
    void TearDown() override { fs::remove_all(root_); }
    static void Touch(const fs::path& p) {
        fs::create_directories(p.parent_path());
        std::ofstream(p) << "x";
    }
    fs::path root_, app_;
};

TEST_F(LinkTable, OpenRefuseOrSearch) {
    struct Case {
        std::string link;
        LinkKind kind;
        const char* opens;  // the file, relative to the application folder
    };
    const std::string introduce = (app_ / "Introduce").string();
    const std::vector<Case> cases = {
        {"file://" + introduce + "/Evening%20Star.qkn", LinkKind::Song, "Introduce/Evening Star.qkn"},
        {introduce + "/Evening Star.qkn", LinkKind::Song, "Introduce/Evening Star.qkn"},
        {"Evening Star.qkn", LinkKind::Song, "Introduce/Evening Star.qkn"},
        {"file://" + introduce + "/Loud.QKN", LinkKind::Song, "Introduce/Loud.QKN"},
        {"../Samples/Welcome.qkn", LinkKind::Song, "Samples/Welcome.qkn"},
        {"index.htm", LinkKind::Page, "Introduce/index.htm"},
        {"file://" + introduce + "/../../outside.qkn", LinkKind::Refused, nullptr},
        {"file://" + introduce + "/%2E%2E/%2e%2e/outside.qkn", LinkKind::Refused, nullptr},
        {"file://" + introduce + "/%2E%2E/Samples/Welcome.qkn", LinkKind::Song, "Samples/Welcome.qkn"},
        {"../../outside.qkn", LinkKind::Refused, nullptr},
        {(root_ / "outside.qkn").string(), LinkKind::Refused, nullptr},
        {"https://example.org/Evening%20Star.qkn", LinkKind::Refused, nullptr},
        {"file://example.org" + introduce + "/Evening%20Star.qkn", LinkKind::Refused, nullptr},
        {"Missing.qkn", LinkKind::Refused, nullptr},
        {"folder.qkn", LinkKind::Refused, nullptr},
        {"file://" + introduce + "/Evening%2", LinkKind::Refused, nullptr},
        {"file://" + introduce + "/QKC_SEARCH", LinkKind::Search, nullptr},
        {"QKC_Search", LinkKind::Search, nullptr},
    };
    for (const Case& c : cases) {
        const LinkTarget t = ClassifyLink(c.link, app_, "Introduce");
        EXPECT_EQ(static_cast<int>(t.kind), static_cast<int>(c.kind)) << c.link;
        if (c.opens)
            EXPECT_EQ(t.path, fs::canonical(app_ / c.opens)) << c.link;
    }
}

TEST_F(LinkTable, WhatTheViewHandsOverIsWhatTheProgramChecks) {
    // The view hands over every song link, in any case of letters, and the search;
    // the program then opens only what lies inside its folder.
    const std::string song = html::FileUrl(app_ / "Introduce/Evening Star.qkn");
    ASSERT_EQ(html::ActionFor(song), html::NavigationAction::HandOver);
    EXPECT_EQ(ClassifyLink(*html::LocalPathOfUrl(song), app_).kind, LinkKind::Song);
    const std::string upper = html::FileUrl(app_ / "Introduce/Loud.QKN");
    ASSERT_EQ(html::ActionFor(upper), html::NavigationAction::HandOver);
    EXPECT_EQ(ClassifyLink(upper, app_).kind, LinkKind::Song);
    const std::string outside = html::FileUrl(root_ / "outside.qkn");
    ASSERT_EQ(html::ActionFor(outside), html::NavigationAction::HandOver);
    EXPECT_EQ(ClassifyLink(outside, app_).kind, LinkKind::Refused);
    EXPECT_EQ(html::ActionFor(html::FileUrl(app_ / "Help/index.htm")), html::NavigationAction::Browse);
}

}  // namespace
}  // namespace qk::app
