/*
 * Tests the song index reader, the song search, the progress arithmetic and the search history and
 * numbered settings list, all on hand-built text. Index text is assembled from sitemap entries
 * that carry a name and a local path. The reader and the search are driven to exhaustion by
 * helpers with iteration guards, so a loop that never ends fails instead of hanging. The search
 * helper also checks, at every step, the progress rules the dialog relies on. The history and list
 * tests go through an in-memory settings store.
 */
#include "htmlview/core/songindex.h"

#include <gtest/gtest.h>

#include "platform/settings.h"

namespace qk::html {
namespace {

// Builds one index item as the reader expects it: an <LI>, an OBJECT, then a Name param and a
// Local param, in that order.
std::string Entry(const std::string& name, const std::string& local) {
    return "<LI> <OBJECT type=\"text/sitemap\">\n  <param name=\"Name\" value=\"" + name +
           "\">\n  <param name=\"Local\" value=\"" + local + "\">\n</OBJECT>\n";
}

// Collects every entry the reader yields. The 100000 cap ends a reader that keeps returning true,
// so the size checks below fail rather than spin.
std::vector<SongIndexEntry> ReadAll(std::string text) {
    SongIndexReader reader(std::move(text));
    std::vector<SongIndexEntry> out;
    SongIndexEntry e;
    for (int guard = 0; guard < 100000 && reader.Next(e); ++guard)
        out.push_back(e);
    return out;
}

// Steps the search `step` entries at a time until Step returns false. Along the way, Permille must
// stay in 0..1000 and never fall. At the end, Done must hold and Permille must be exactly 1000,
// even for empty or malformed text.
std::vector<SongIndexEntry> SearchAll(std::string text, std::string_view needle, size_t step = 1) {
    SongSearch search(std::move(text), needle);
    int last = -1;
    for (int guard = 0; guard < 1000000 && search.Step(step); ++guard) {
        EXPECT_GE(search.Permille(), last);  // progress never goes back
        EXPECT_LE(search.Permille(), 1000);
        last = search.Permille();
    }
    EXPECT_TRUE(search.Done());
    EXPECT_EQ(search.Permille(), 1000);
    return search.Results();
}

TEST(SongIndexReader, ReadsNamesAndLocationsInOrder) {
    const auto list = ReadAll("<HTML><BODY><UL>" + Entry("Evening Star", "Evening Star.qkn") +
                              Entry("Spring Rain", "songs/Spring Rain.qkn") + "</UL></BODY></HTML>");
    ASSERT_EQ(list.size(), 2u);
    EXPECT_EQ(list[0].name, "Evening Star");
    EXPECT_EQ(list[0].location, "Evening Star.qkn");
    EXPECT_EQ(list[1].name, "Spring Rain");
    EXPECT_EQ(list[1].location, "songs/Spring Rain.qkn");
}

TEST(SongIndexReader, MissingPartsAndTags) {
    struct Case {
        const char* what;
        std::string text;
        std::vector<std::pair<std::string, std::string>> expected;
    };
    const std::vector<Case> cases = {
        {"no name", "<LI><OBJECT type=\"text/sitemap\"><param name=\"Local\" value=\"a.qkn\"></OBJECT>",
         {{"", "a.qkn"}}},
        {"no local", "<LI><OBJECT type=\"text/sitemap\"><param name=\"Name\" value=\"A\"></OBJECT>", {{"A", ""}}},
        {"value without its closing quote",
         "<LI><OBJECT type=\"text/sitemap\"><param name=\"Name\" value=\"A></OBJECT>", {{"", ""}}},
        {"missing </OBJECT> ends the list", Entry("One", "1.qkn") + "<LI><OBJECT type=\"text/sitemap\">" +
                                                "<param name=\"Name\" value=\"Two\">",
         {{"One", "1.qkn"}}},
        {"no object after the last <LI>", Entry("One", "1.qkn") + "<LI> no object here", {{"One", "1.qkn"}}},
        {"missing <LI> ends the list", Entry("One", "1.qkn") + Entry("Two", "2.qkn").substr(4), {{"One", "1.qkn"}}},
        {"lower-case tags", "<li><object type=\"text/sitemap\"><param name=\"name\" value=\"x\">"
                            "<param name=\"local\" value=\"x.qkn\"></object>",
         {{"x", "x.qkn"}}},
        {"empty", "", {}},
        {"truncated inside a tag", Entry("One", "1.qkn").substr(0, 40), {}},
    };
    for (const Case& c : cases) {
        const auto list = ReadAll(c.text);
        ASSERT_EQ(list.size(), c.expected.size()) << c.what;
        for (size_t i = 0; i < list.size(); ++i) {
            EXPECT_EQ(list[i].name, c.expected[i].first) << c.what;
            EXPECT_EQ(list[i].location, c.expected[i].second) << c.what;
        }
    }
}

TEST(SongIndexReader, MissingObjectStartSkipsToTheNextObject) {
    // The object start is looked for after the <LI>: the second <LI> without one
    // takes the next entry's object, as the reader walks forward only.
    SongIndexReader reader(Entry("One", "1.qkn") + "<LI> plain " + Entry("Two", "2.qkn"));
    SongIndexEntry e;
    ASSERT_TRUE(reader.Next(e));
    ASSERT_TRUE(reader.Next(e));
    EXPECT_EQ(e.name, "Two");
    EXPECT_FALSE(reader.Next(e));
    // Once the reader is exhausted, it has consumed the whole text, even with the stray "<LI>
    // plain" in it.
    EXPECT_EQ(reader.Consumed(), reader.Length());
}

TEST(ProgressPermille, GuardsEmptyAndLargeFiles) {
    // Zero of zero counts as done, so an empty index reports full progress rather than dividing by
    // zero.
    EXPECT_EQ(ProgressPermille(0, 0), 1000);
    EXPECT_EQ(ProgressPermille(0, 10), 0);
    EXPECT_EQ(ProgressPermille(5, 10), 500);
    EXPECT_EQ(ProgressPermille(10, 10), 1000);
    // 3 MB: consumed * 1000 passes 2^32 in 32 bits.
    EXPECT_EQ(ProgressPermille(3'000'000, 3'145'728), 953);
    EXPECT_EQ(ProgressPermille(uint64_t{1} << 40, uint64_t{1} << 41), 500);
    // (2^63−1)/(2^64−1) is just under one half, so the result truncates to 499; it must not round
    // up to 500 or overflow.
    EXPECT_EQ(ProgressPermille(UINT64_MAX / 2, UINT64_MAX), 499);
}

TEST(SongSearch, MatchesLoweredNamesWithBothParts) {
    const std::string index = Entry("Evening Star", "Evening Star.qkn") + Entry("Morning STAR", "m.qkn") +
                              Entry("Starless", "") + Entry("", "nameless.qkn") + Entry("Spring Rain", "r.qkn") +
                              Entry("星星 Star", "zh.qkn");
    // The needle and the names are compared lowered. "Starless" has no location and the nameless
    // entry has no name, so neither counts; a hit needs both parts. Lowering leaves the Chinese
    // characters as they are, which gives 3 hits.
    const auto hits = SearchAll(index, "STAR");
    ASSERT_EQ(hits.size(), 3u);
    EXPECT_EQ(hits[0].name, "evening star");
    EXPECT_EQ(hits[0].location, "Evening Star.qkn");
    EXPECT_EQ(hits[1].name, "morning star");
    EXPECT_EQ(hits[2].name, "星星 star");
    EXPECT_TRUE(SearchAll(index, "snow").empty());
    EXPECT_EQ(SearchAll(index, "星").size(), 1u);
}

TEST(SongSearch, EmptyMalformedAndLargeIndexesFinish) {
    EXPECT_TRUE(SearchAll("", "a").empty());
    EXPECT_TRUE(SearchAll("<LI><OBJECT type=\"text/sitemap\"><param name=\"Name\" value=\"a", "a").empty());
    EXPECT_TRUE(SearchAll(std::string(100000, '<'), "a").empty());
    // About 3 MB of entries, searched in steps of 500 as the dialog does.
    std::string big;
    int count = 0;
    // Entries are added until the text reaches 3 MiB (3u << 20 bytes).
    while (big.size() < 3u << 20)
        big += Entry("Song number " + std::to_string(count++), "s" + std::to_string(count) + ".qkn");
    const auto hits = SearchAll(big, "number 1234", 500);
    // "number 1234" matches song 1234 and songs 12340 to 12349, 11 in all, when the list got that
    // far. Otherwise only song 1234 matches.
    EXPECT_EQ(hits.size(), count > 12349 ? 11u : 1u);
    EXPECT_EQ(hits.front().name, "song number 1234");
}

TEST(SongSearch, StopsBetweenSteps) {
    // A cancelled search is one that is no longer stepped: what it found stays.
    SongSearch search(Entry("a1", "1.qkn") + Entry("a2", "2.qkn") + Entry("a3", "3.qkn"), "a");
    // One step of one entry finds "a1" and leaves progress strictly between 0 and 1000. Results
    // gathered so far stay readable without finishing the search.
    EXPECT_TRUE(search.Step(1));
    EXPECT_EQ(search.Results().size(), 1u);
    EXPECT_FALSE(search.Done());
    EXPECT_GT(search.Permille(), 0);
    EXPECT_LT(search.Permille(), 1000);
}

TEST(SearchHistory, WholeEntriesLatestFirstAtMostTen) {
    std::vector<std::string> history;
    EXPECT_EQ(PushSearchHistory(history, "Lovely Day"), "lovely day");
    PushSearchHistory(history, "rain");
    // "love" is a prefix of an entry, not the entry: that one stays.
    PushSearchHistory(history, "LOVE");
    EXPECT_EQ(history, (std::vector<std::string>{"love", "rain", "lovely day"}));
    PushSearchHistory(history, "rain");
    EXPECT_EQ(history, (std::vector<std::string>{"rain", "love", "lovely day"}));
    // Ten more pushes make 13 distinct entries. The list keeps the latest kSearchHistorySize,
    // which drops "rain", "love" and "lovely day".
    for (int i = 0; i < 10; ++i)
        PushSearchHistory(history, "t" + std::to_string(i));
    ASSERT_EQ(history.size(), kSearchHistorySize);
    EXPECT_EQ(history.front(), "t9");
    EXPECT_EQ(history.back(), "t0");
}

TEST(NumberedList, RoundTripsAndStopsAtTheFirstGap) {
    MemorySettingsStore store;
    store.Write(kSearchHistorySection, "SearchList7", "stale");
    // Start index 0 names the keys SearchList0, SearchList1 and so on. Writing removes keys of the
    // earlier list beyond the new one, such as SearchList7.
    ASSERT_TRUE(WriteNumberedList(store, kSearchHistorySection, kSearchHistoryPrefix, 0, {"a", "b", "c"}));
    EXPECT_FALSE(store.Read(kSearchHistorySection, "SearchList7"));  // the old list is replaced
    EXPECT_EQ(store.Read(kSearchHistorySection, "SearchList0"), "a");
    EXPECT_EQ(ReadNumberedList(store, kSearchHistorySection, kSearchHistoryPrefix, 0, 10),
              (std::vector<std::string>{"a", "b", "c"}));
    EXPECT_EQ(ReadNumberedList(store, kSearchHistorySection, kSearchHistoryPrefix, 0, 2),
              (std::vector<std::string>{"a", "b"}));
    store.Write(kSearchHistorySection, "SearchList1", "");
    // With SearchList1 empty, reading stops there and keeps only "a", even though SearchList2
    // still holds "c".
    EXPECT_EQ(ReadNumberedList(store, kSearchHistorySection, kSearchHistoryPrefix, 0, 10),
              (std::vector<std::string>{"a"}));
    MemorySettingsStore urls;
    // With start index 1 the keys are url1 and url2. Nothing is written under url0.
    WriteNumberedList(urls, "TypedURLs", "url", 1, {"x", "y"});
    EXPECT_EQ(urls.Read("TypedURLs", "url1"), "x");
    EXPECT_EQ(urls.Read("TypedURLs", "url2"), "y");
}

}  // namespace
}  // namespace qk::html
