#include "app/core/recentfiles.h"

#include <gtest/gtest.h>

namespace {

using qk::app::RecentFileLabels;
using Labels = std::vector<std::string>;

TEST(RecentFileLabels, BareNamesAndTheFullPathOnlyWhereTwoShareAName) {
    const struct {
        Labels paths, labels;
    } cases[] = {
        {{}, {}},
        {{"/home/u/songs/Scale.qkn"}, {"&1 Scale.qkn"}},
        // Different folders, different names: one form, the bare name.
        {{"/home/u/a/One.qkn", "/tmp/Two.qkn", "/home/u/songs/very/deep/folder/Three.qkn"},
         {"&1 One.qkn", "&2 Two.qkn", "&3 Three.qkn"}},
        // Two of the same name are told apart by their paths; the others stay bare.
        {{"/home/u/a/Song.qkn", "/home/u/Other.qkn", "/home/u/b/Song.qkn", "/x/Last.qkn"},
         {"&1 /home/u/a/Song.qkn", "&2 Other.qkn", "&3 /home/u/b/Song.qkn", "&4 Last.qkn"}},
        // An ampersand shows as itself.
        {{"/home/u/Rock & Roll.qkn", "/home/u/R&B/Rock & Roll.qkn"},
         {"&1 /home/u/Rock && Roll.qkn", "&2 /home/u/R&&B/Rock && Roll.qkn"}},
        {{"/home/u/Rock & Roll.qkn"}, {"&1 Rock && Roll.qkn"}},
    };
    for (const auto& c : cases)
        EXPECT_EQ(RecentFileLabels(c.paths), c.labels) << (c.paths.empty() ? "" : c.paths.front());
}

}  // namespace
