/*
 * Checks the browser rules with Google Test: which links are handed over, file-address conversion
 * and its round trip, typed addresses, the typed-address history and the zoom commands. It also
 * checks the favourites, read from a folder tree that the FavoritesTest fixture builds fresh for
 * each test. The favourites tests write ".url" files and folders to disk, then compare the order,
 * names and command numbers of the tree. The last test adds symbolic links and runs the walk on
 * another thread with a time limit.
 */
#include "htmlview/core/browserlogic.h"

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <future>

#include <gtest/gtest.h>

namespace fs = std::filesystem;

namespace qk::html {
namespace {

TEST(BrowserLinks, SongsAndTheSearchAreHandedOver) {
    struct Case {
        const char* url;
        NavigationAction action;
    };
    // Only the last component decides, without its query or fragment, and letters are compared
    // without case. So "#song.qkn" is a fragment and stays Browse, as do "qkn" without its dot and
    // "QKC_SEARCH.htm".
    const Case cases[] = {
        {"file:///opt/Quintalark/Introduce/Evening%20Star.qkn", NavigationAction::HandOver},
        {"file:///opt/Quintalark/Introduce/SPRING.QKN", NavigationAction::HandOver},
        {"https://example.org/song.qkn", NavigationAction::HandOver},  // the program refuses it
        {"file:///opt/Quintalark/Introduce/QKC_SEARCH", NavigationAction::HandOver},
        {"qkc_search", NavigationAction::HandOver},
        {"file:///a/b.qkn?x=1#top", NavigationAction::HandOver},
        {"file:///opt/Quintalark/Help/index.htm", NavigationAction::Browse},
        {"file:///opt/Quintalark/Help/index.htm#song.qkn", NavigationAction::Browse},
        {"https://example.org/qkn", NavigationAction::Browse},
        {"file:///a/QKC_SEARCH.htm", NavigationAction::Browse},
        {"about:blank", NavigationAction::Browse},
    };
    for (const Case& c : cases)
        EXPECT_EQ(ActionFor(c.url), c.action) << c.url;
}

TEST(BrowserLinks, FileUrlsBecomeLocalPaths) {
    EXPECT_EQ(LocalPathOfUrl("file:///opt/Q/Evening%20Star.qkn"), "/opt/Q/Evening Star.qkn");
    // An empty host and "localhost" both stand for this machine; another host, as below, gives
    // none.
    EXPECT_EQ(LocalPathOfUrl("file://localhost/opt/a.qkn"), "/opt/a.qkn");
    EXPECT_EQ(LocalPathOfUrl("FILE:///opt/a.qkn#x"), "/opt/a.qkn");
    EXPECT_EQ(LocalPathOfUrl("/opt/plain path.qkn"), "/opt/plain path.qkn");
    EXPECT_FALSE(LocalPathOfUrl("https://example.org/a.qkn"));
    EXPECT_FALSE(LocalPathOfUrl("file://otherhost/a.qkn"));
    // A truncated escape, non-hex digits and an escaped NUL byte each make the address give none.
    EXPECT_FALSE(LocalPathOfUrl("file:///a%2"));
    EXPECT_FALSE(LocalPathOfUrl("file:///a%zz.qkn"));
    EXPECT_FALSE(LocalPathOfUrl("file:///a%00.qkn"));
    // Round trip through FileUrl.
    const fs::path odd = "/tmp/Lieder & Songs/歌 #1 100%.qkn";
    const std::string url = FileUrl(odd);
    EXPECT_EQ(url.find(' '), std::string::npos);
    EXPECT_EQ(url.find('#'), std::string::npos);
    EXPECT_EQ(LocalPathOfUrl(url), odd.string());
}

TEST(BrowserLinks, TypedAddresses) {
    // Surrounding spaces are trimmed. An inner space is kept in a web address but escaped in a
    // file address, and "localhost:" is not taken as a scheme.
    EXPECT_EQ(AddressToUrl("  example.org/a b "), "https://example.org/a b");
    EXPECT_EQ(AddressToUrl("localhost:8080/x"), "https://localhost:8080/x");
    EXPECT_EQ(AddressToUrl("http://example.org"), "http://example.org");
    EXPECT_EQ(AddressToUrl("about:blank"), "about:blank");
    EXPECT_EQ(AddressToUrl("/opt/Q/Help/index.htm"), "file:///opt/Q/Help/index.htm");
    EXPECT_EQ(AddressToUrl("/opt/Q/My Song.qkn"), "file:///opt/Q/My%20Song.qkn");
    EXPECT_EQ(AddressToUrl("   "), "");
}

TEST(TypedHistory, AddsATypedAddressOnceWhenTheBrowserShowsIt) {
    std::vector<std::string> history = {"file:///old.htm"};
    std::string typed = "example.org";
    // The typed text occurs in the loaded URL, so it goes to the top of the history and is
    // cleared.
    EXPECT_TRUE(NoteLoadedAddress(history, typed, "https://example.org/"));
    EXPECT_TRUE(typed.empty());
    EXPECT_EQ(history, (std::vector<std::string>{"example.org", "file:///old.htm"}));
    // Typed again, in other letters: no second copy, the order stays.
    typed = "EXAMPLE.org";
    EXPECT_FALSE(NoteLoadedAddress(history, typed, "https://example.org/"));
    EXPECT_TRUE(typed.empty());
    EXPECT_EQ(history.size(), 2u);
    // A page that is not the typed address leaves the typed text waiting.
    typed = "other.net";
    EXPECT_FALSE(NoteLoadedAddress(history, typed, "file:///old.htm"));
    EXPECT_EQ(typed, "other.net");
    // Nothing typed: nothing added.
    std::string none;
    EXPECT_FALSE(NoteLoadedAddress(history, none, "https://example.org/"));
    // The list keeps at most kTypedHistorySize entries.
    for (size_t i = 0; i < kTypedHistorySize + 3; ++i) {
        std::string t = "site" + std::to_string(i) + ".org";
        // Each name is typed and then loaded at an address that contains it, so every pass adds
        // one entry: 28 new ones in all.
        NoteLoadedAddress(history, t, "https://" + t);
    }
    ASSERT_EQ(history.size(), kTypedHistorySize);
    // The last pass has i = kTypedHistorySize + 2, so site27.org is the newest; the oldest entries
    // fell off the end.
    EXPECT_EQ(history.front(), "site" + std::to_string(kTypedHistorySize + 2) + ".org");
}

TEST(Zoom, CommandsGiveLevelsLargestToSmallest) {
    // The level is 32786 minus the command: the largest-font command gives 4 and the smallest
    // gives 0.
    EXPECT_EQ(ZoomOfCommand(32782), 4);
    EXPECT_EQ(ZoomOfCommand(32783), 3);
    EXPECT_EQ(ZoomOfCommand(32784), 2);
    EXPECT_EQ(ZoomOfCommand(32785), 1);
    EXPECT_EQ(ZoomOfCommand(32786), 0);
    EXPECT_FALSE(ZoomOfCommand(32781));
    EXPECT_FALSE(ZoomOfCommand(32787));
}

class FavoritesTest : public ::testing::Test {
protected:
    void SetUp() override {
        // The process id keeps concurrent runs of the test binary apart, and anything left from an
        // earlier run is removed first.
        root_ = fs::path(::testing::TempDir()) / ("qk-favorites-" + std::to_string(::getpid()));
        fs::remove_all(root_);
        fs::create_directories(root_);
    }
    void TearDown() override { fs::remove_all(root_); }
    void Write(const fs::path& rel, const std::string& text) {
        fs::create_directories((root_ / rel).parent_path());
        std::ofstream(root_ / rel, std::ios::binary) << text;
    }
    void Url(const fs::path& rel, const std::string& url) {
        Write(rel, "[InternetShortcut]\r\nURL=" + url + "\r\n");
    }
    fs::path root_;
};

TEST_F(FavoritesTest, ReadsUrlFiles) {
    // The URL under [Other] is ignored. The header may have spaces around it, and the key matches
    // without case, with spaces trimmed around both key and value.
    Write("a.url", "[Other]\nURL=wrong\n\n  [InternetShortcut]  \n IconIndex=0\n url = file:///x.htm \n");
    Write("b.url", "[InternetShortcut]\nIconFile=x\n");
    Write("c.url", std::string(70 * 1024, 'x'));
    EXPECT_EQ(ReadUrlFile(root_ / "a.url"), "file:///x.htm");
    EXPECT_FALSE(ReadUrlFile(root_ / "b.url"));
    EXPECT_FALSE(ReadUrlFile(root_ / "c.url"));  // larger than any shortcut
    EXPECT_FALSE(ReadUrlFile(root_ / "missing.url"));
    EXPECT_FALSE(ReadUrlFile(root_));  // a folder
}

TEST_F(FavoritesTest, SortedWithoutCaseEmptyFoldersDroppedNumberedThroughTheTree) {
    Url("banana.url", "u:banana");
    Url("Apple.url", "u:Apple");
    Url("cherry.URL", "u:cherry");
    Write("notes.txt", "not a favourite");
    Write(".hidden.url", "[InternetShortcut]\nURL=u:hidden\n");
    Url("Zoo/zebra.url", "u:zebra");
    Url("music/Songs.url", "u:songs");
    Url("music/deep/inner.url", "u:inner");
    Write("Empty/readme.txt", "nothing");
    fs::create_directories(root_ / "Bare");
    Write("Nested/Empty/x.txt", "");
    // Apple, banana and cherry (".URL" counts too) get 3584..3586, and notes.txt and .hidden.url
    // are skipped. music comes before Zoo, so folder names are compared without case as well.
    // Inside music, the file Songs (+3) precedes the folder deep with inner (+4); Zoo's zebra is
    // +5. Empty, Bare and Nested hold no favourite and are left out.
    const auto tree = ReadFavorites(root_);
    ASSERT_EQ(tree.size(), 5u);
    EXPECT_EQ(tree[0].name, "Apple");
    EXPECT_EQ(tree[1].name, "banana");
    EXPECT_EQ(tree[2].name, "cherry");
    EXPECT_EQ(tree[3].name, "music");
    EXPECT_EQ(tree[4].name, "Zoo");
    EXPECT_EQ(tree[0].command, kFirstFavoriteCommand);
    EXPECT_EQ(tree[2].command, kFirstFavoriteCommand + 2);
    ASSERT_TRUE(tree[3].IsFolder());
    ASSERT_EQ(tree[3].children.size(), 2u);
    EXPECT_EQ(tree[3].children[0].name, "Songs");
    EXPECT_EQ(tree[3].children[0].command, kFirstFavoriteCommand + 3);
    EXPECT_EQ(tree[3].children[1].name, "deep");
    EXPECT_EQ(tree[3].children[1].children.at(0).command, kFirstFavoriteCommand + 4);
    EXPECT_EQ(tree[4].children.at(0).command, kFirstFavoriteCommand + 5);
    EXPECT_EQ(FavoriteUrl(tree, kFirstFavoriteCommand + 4), "u:inner");
    EXPECT_EQ(FavoriteUrl(tree, kFirstFavoriteCommand + 1), "u:banana");
    EXPECT_FALSE(FavoriteUrl(tree, kFirstFavoriteCommand + 6));
}

TEST_F(FavoritesTest, LocalizedPagesFallBackToEnglish) {
    Write("Help/index.htm", "en");
    Write("Help/zh_CN/index.htm", "cn");
    EXPECT_EQ(LocalizedPage(root_, "Help", "index.htm", "zh_CN"), root_ / "Help/zh_CN/index.htm");
    // zh_TW has no folder here and so falls back, and "en" is not one of the two codes. The "../"
    // code below does not reach Help/zh_CN, even though that file exists.
    EXPECT_EQ(LocalizedPage(root_, "Help", "index.htm", "zh_TW"), root_ / "Help/index.htm");
    EXPECT_EQ(LocalizedPage(root_, "Help", "index.htm", "en"), root_ / "Help/index.htm");
    EXPECT_EQ(LocalizedPage(root_, "Help", "index.htm", "../Help/zh_CN"), root_ / "Help/index.htm");
}

TEST_F(FavoritesTest, MissingFolderAndTooManyFavourites) {
    EXPECT_TRUE(ReadFavorites(root_ / "none").empty());
    // 4095 - 3584 + 11 = 522 files. The "f%04d" names sort in number order, so the first 512 get
    // 3584..4095 and the last ten are dropped.
    const int count = kLastFavoriteCommand - kFirstFavoriteCommand + 11;
    for (int i = 0; i < count; ++i) {
        char name[32];
        std::snprintf(name, sizeof name, "f%04d.url", i);
        Url(name, "u:" + std::to_string(i));
    }
    const auto tree = ReadFavorites(root_);
    ASSERT_EQ(tree.size(), static_cast<size_t>(kLastFavoriteCommand - kFirstFavoriteCommand + 1));
    EXPECT_EQ(tree.back().command, kLastFavoriteCommand);
}

// Links that lead back to a folder of the walk (to itself, to the folder
// above) add nothing, and a folder reached by two ways is read once: each
// folder is entered once, whatever its name on the way.
TEST_F(FavoritesTest, AFolderIsReadOnceWhateverLinksLeadToIt) {
    Url("Home.url", "u:home");
    Url("Music/Songs.url", "u:songs");
    Url("Music/deep/inner.url", "u:inner");
    for (const char* link : {"again", "loop", "self"})
        fs::create_directory_symlink(".", root_ / link);
    fs::create_directory_symlink("..", root_ / "Music" / "up");
    fs::create_directory_symlink("../Music", root_ / "Music" / "deep" / "back");
    fs::create_directory_symlink("Music", root_ / "Tunes");
    // Runs on another thread, so a walk that never ends fails the test after 60 seconds instead of
    // hanging it.
    auto result = std::async(std::launch::async, [this] { return ReadFavorites(root_); });
    if (result.wait_for(std::chrono::seconds(60)) != std::future_status::ready) {
        ADD_FAILURE() << "the walk of the favourites does not end";
        // std::_Exit skips flushing. Returning instead would run the future's destructor, which
        // waits for the walk that is still running.
        std::fflush(nullptr);
        std::_Exit(1);  // the walk cannot be stopped
    }
    const auto tree = result.get();
    // Every link leads back to the root or to Music, both already entered, and Tunes comes after
    // Music in name order, so it adds nothing.
    ASSERT_EQ(tree.size(), 2u);
    EXPECT_EQ(tree[0].name, "Home");
    EXPECT_EQ(tree[1].name, "Music");
    ASSERT_EQ(tree[1].children.size(), 2u);
    EXPECT_EQ(tree[1].children[0].name, "Songs");
    EXPECT_EQ(tree[1].children[1].name, "deep");
    ASSERT_EQ(tree[1].children[1].children.size(), 1u);
    EXPECT_EQ(tree[1].children[1].children[0].name, "inner");
    // Numbers run Home 3584, Songs +1, inner +2; nothing reached through a link gets +3.
    EXPECT_EQ(FavoriteUrl(tree, kFirstFavoriteCommand + 2), "u:inner");
    EXPECT_FALSE(FavoriteUrl(tree, kFirstFavoriteCommand + 3));
}

}  // namespace
}  // namespace qk::html
