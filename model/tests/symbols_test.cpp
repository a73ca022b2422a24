/*
 * Tests the symbol model: grace records read as twelve words, deep copies of symbols, list walking
 * and editing, and the stored byte form of a symbol list and of a song's per-track symbol stream.
 * Fixture builds the expected bytes by hand, and each store test compares ArchiveWriter output
 * with it. The load tests read the same bytes back through ArchiveReader. The failure tests check
 * that a FormatError leaves the target list or song with what it held before.
 */
#include "model/symbols.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/archive.h"
#include "model/midifile.h"

namespace {

using Bytes = std::vector<uint8_t>;

// Builds stored bytes by hand, independently of ArchiveWriter.
struct Fixture {
    Bytes b;
    Fixture& u8(uint8_t v) {
        b.push_back(v);
        return *this;
    }
    Fixture& u32(uint32_t v) {
        // Little-endian: byte i holds bits 8i to 8i+7, so 480 becomes E0 01 00 00 and -1 passed as
        // 0xFFFFFFFF becomes four FF bytes.
        for (int i = 0; i < 4; ++i) b.push_back(static_cast<uint8_t>(v >> (8 * i)));
        return *this;
    }
    Fixture& text(const std::string& s) {  // short strings only: one length byte
        b.push_back(static_cast<uint8_t>(s.size()));
        b.insert(b.end(), s.begin(), s.end());
        return *this;
    }
};

// The arguments are type, start, end, v1, v2, v3, but the stored order is start, end, type,
// value1, value3, value2. GoldenList shows this: 480, 960, 4, 11, 33, 22.
std::unique_ptr<CSymbolData> MakeSymbol(int32_t type, int32_t start, int32_t end, int32_t v1, int32_t v2, int32_t v3,
                                        const std::string& text) {
    auto s = std::make_unique<CSymbolData>();
    s->type = type;
    s->startTick = start;
    s->endTick = end;
    s->value1 = v1;
    s->value2 = v2;
    s->value3 = v3;
    s->text = text;
    return s;
}

// Read word by word through GetWord, this record is after, beams, count, then the three steps, the
// three accidentals and the three octaves: 1, 3, 3, 0, 4, 6, -2, 1, 2, 3, 4, 7.
CGraceRecord SampleGrace() {
    CGraceRecord g;
    g.after = 1;
    g.beams = 3;
    g.count = 3;
    g.step = {0, 4, 6};
    g.accidental = {-2, 1, 2};
    g.octave = {3, 4, 7};
    return g;
}

// The golden stored form of a list with a text symbol (values 1, 2, 3 in
// the order 1, 3, 2) and a grace-note symbol (grace words in the order 0, 1,
// 2, 3, 6, 9, 4, 7, 10, 5, 8, 11, i.e. per note step, accidental, octave).
Bytes GoldenList() {
    Fixture f;
    // The list starts with its symbol count, 2. Each symbol follows as seven 32-bit fields and a
    // length-prefixed text.
    f.u32(2);
    f.u32(480).u32(960).u32(4).u32(11).u32(33).u32(22).text("cresc.");
    // Negative values appear in two's complement: endTick -1 is 0xFFFFFFFF and value2 -3 is
    // 0xFFFFFFFD. The empty text is a single zero length byte.
    f.u32(120).u32(0xFFFFFFFF).u32(6).u32(1).u32(0xFFFFFFFD).u32(2).text("");
    // Only the type-6 symbol is followed by its twelve grace words. The type-4 text symbol ends at
    // its text.
    f.u32(1).u32(3).u32(3);                       // after, beams, count
    f.u32(0).u32(0xFFFFFFFE).u32(3);              // note 1: step 0, accidental -2, octave 3
    f.u32(4).u32(1).u32(4);                       // note 2
    f.u32(6).u32(2).u32(7);                       // note 3
    return f.b;
}

void FillGoldenList(CSymbolList& list) {
    list.AddTail(MakeSymbol(4, 480, 960, 11, 22, 33, "cresc."));
    auto grace = MakeSymbol(6, 120, -1, 1, 2, -3, "");
    const CGraceRecord g = SampleGrace();
    grace->SetGraceRecord(&g);
    list.AddTail(std::move(grace));
}

}  // namespace

TEST(GraceRecord, WordsInOrder) {
    const CGraceRecord g = SampleGrace();
    // After the twelve words, index 12 reads as 0. Writing index -1 must change nothing, so h
    // still equals g afterwards.
    const int32_t expect[12] = {1, 3, 3, 0, 4, 6, -2, 1, 2, 3, 4, 7};
    for (int i = 0; i < 12; ++i) EXPECT_EQ(g.GetWord(i), expect[i]) << i;
    EXPECT_EQ(g.GetWord(12), 0);
    CGraceRecord h;
    for (int i = 0; i < 12; ++i) h.SetWord(i, expect[i]);
    h.SetWord(-1, 9);
    EXPECT_EQ(h, g);
    // The record is exactly twelve 32-bit words, with no other data.
    static_assert(sizeof(CGraceRecord) == 48);
}

TEST(SymbolData, CopyDuplicatesTheGraceRecord) {
    auto a = MakeSymbol(6, 1, 2, 3, 4, 5, "x");
    const CGraceRecord g = SampleGrace();
    a->SetGraceRecord(&g);
    a->deleted = 1;
    CSymbolData b(*a);
    ASSERT_NE(b.GetGraceRecord(), nullptr);
    // The copy owns its own grace record: the pointers differ but the contents are equal.
    EXPECT_NE(b.GetGraceRecord(), a->GetGraceRecord());
    EXPECT_EQ(*b.GetGraceRecord(), g);
    EXPECT_EQ(b.text, "x");
    EXPECT_EQ(b.value3, 5);
    EXPECT_TRUE(b.IsDeleted());
    CSymbolData c;
    c = b;
    EXPECT_EQ(*c.GetGraceRecord(), g);
    // Assigning a default symbol drops the record, leaving a null pointer.
    c = CSymbolData();
    EXPECT_EQ(c.GetGraceRecord(), nullptr);
    CSymbolData fresh;
    EXPECT_EQ(fresh.type, 0);
    EXPECT_EQ(fresh.deleted, 0);
    EXPECT_TRUE(fresh.text.empty());
}

TEST(SymbolList, WalkAndEdit) {
    CSymbolList list;
    EXPECT_TRUE(list.IsEmpty());
    CSymbolData* a = list.AddTail(MakeSymbol(0, 0, 10, 0, 0, 0, ""))->get();
    CSymbolData* c = list.AddTail(MakeSymbol(2, 20, 30, 0, 0, 0, ""))->get();
    // InsertBefore at Find(c) places b between a and c, so a walk yields a, b, c.
    CSymbolData* b = list.InsertBefore(list.Find(c), MakeSymbol(1, 10, 20, 0, 0, 0, ""))->get();
    std::vector<CSymbolData*> seen;
    auto pos = list.GetHeadPosition();
    while (CSymbolData* s = list.GetNext(pos)) seen.push_back(s);
    EXPECT_EQ(seen, (std::vector<CSymbolData*>{a, b, c}));
    b->deleted = 1;
    EXPECT_EQ(list.GetCount(), 3u);
    // GetCount counts deleted symbols too; GetVisibleCount skips them, giving 3 against 2.
    EXPECT_EQ(list.GetVisibleCount(), 2u);
    // Detach returns ownership as a unique_ptr and removes the symbol, so Find no longer reaches
    // it. Detaching End() returns null.
    auto taken = list.Detach(list.Find(b));
    EXPECT_EQ(taken.get(), b);
    EXPECT_EQ(list.GetCount(), 2u);
    EXPECT_EQ(list.Find(b), list.End());
    EXPECT_EQ(list.Detach(list.End()), nullptr);
}

TEST(SymbolList, StoresTheGoldenForm) {
    CSymbolList list;
    FillGoldenList(list);
    ArchiveWriter out;
    StoreSymbolList(out, list);
    EXPECT_EQ(out.GetBytes(), GoldenList());
}

TEST(SymbolList, LoadsTheGoldenForm) {
    const Bytes bytes = GoldenList();
    ArchiveReader in(bytes);
    CSymbolList list;
    LoadSymbolList(in, list);
    // AtEnd shows the load consumed exactly the stored bytes, no more and no fewer.
    EXPECT_TRUE(in.AtEnd());
    ASSERT_EQ(list.GetCount(), 2u);
    const CSymbolData& text = *list.GetHead();
    EXPECT_EQ(text.type, 4);
    EXPECT_EQ(text.startTick, 480);
    EXPECT_EQ(text.endTick, 960);
    EXPECT_EQ(text.value1, 11);
    EXPECT_EQ(text.value2, 22);
    EXPECT_EQ(text.value3, 33);
    EXPECT_EQ(text.text, "cresc.");
    EXPECT_EQ(text.GetGraceRecord(), nullptr);
    const CSymbolData& grace = *list.GetTail();
    EXPECT_EQ(grace.endTick, -1);
    EXPECT_EQ(grace.value2, 2);
    EXPECT_EQ(grace.value3, -3);
    ASSERT_NE(grace.GetGraceRecord(), nullptr);
    EXPECT_EQ(*grace.GetGraceRecord(), SampleGrace());
}

TEST(SymbolList, DeletedSymbolsAreNotStored) {
    CSymbolList list;
    // Any non-zero deleted value keeps a symbol out of storage. Only the middle symbol is written,
    // with a count of 1.
    list.AddTail(MakeSymbol(5, 10, 10, 1, 0, 0, ""))->get()->deleted = 1;
    list.AddTail(MakeSymbol(5, 20, 20, 2, 0, 0, ""));
    list.AddTail(MakeSymbol(5, 30, 30, 3, 0, 0, ""))->get()->deleted = -7;  // any non-zero value
    ArchiveWriter out;
    StoreSymbolList(out, list);
    const Bytes expect = Fixture().u32(1).u32(20).u32(20).u32(5).u32(2).u32(0).u32(0).text("").b;
    EXPECT_EQ(out.GetBytes(), expect);
}

TEST(SymbolList, GraceSymbolWithoutARecordIsStoredWithZeros) {
    CSymbolList list;
    list.AddTail(MakeSymbol(6, 10, 10, 0, 0, 0, ""));
    ArchiveWriter out;
    StoreSymbolList(out, list);
    Fixture f;
    f.u32(1).u32(10).u32(10).u32(6).u32(0).u32(0).u32(0).text("");
    // A type-6 symbol without a record still gets twelve zero words, so the stored form keeps its
    // fixed layout.
    for (int i = 0; i < 12; ++i) f.u32(0);
    EXPECT_EQ(out.GetBytes(), f.b);
    // Loaded back, the symbol has a record (of zeros).
    ArchiveReader in(out.GetBytes());
    CSymbolList back;
    LoadSymbolList(in, back);
    ASSERT_NE(back.GetHead()->GetGraceRecord(), nullptr);
    EXPECT_EQ(*back.GetHead()->GetGraceRecord(), CGraceRecord());
}

TEST(SymbolList, TruncatedListsLeaveTheListAsItWas) {
    const Bytes golden = GoldenList();
    // Every proper prefix of the golden bytes, from empty to one byte short, must throw. The
    // single old symbol must then still be the list's only entry.
    for (std::size_t n = 0; n < golden.size(); ++n) {
        CSymbolList list;
        list.AddTail(MakeSymbol(5, 1, 1, 0, 0, 0, "old"));
        ArchiveReader in(golden.data(), n);
        EXPECT_THROW(LoadSymbolList(in, list), FormatError) << n;
        ASSERT_EQ(list.GetCount(), 1u);
        EXPECT_EQ(list.GetHead()->text, "old");
    }
    // A count that the bytes cannot hold fails before anything is made.
    const Bytes huge = Fixture().u32(0x10000000).b;
    ArchiveReader in(huge);
    CSymbolList list;
    EXPECT_THROW(LoadSymbolList(in, list), FormatError);
}

TEST(SymbolStream, TrackCountThenEachTrack) {
    CMidiFile song;
    // With a track count of 2, lists 0 and 1 are stored. List 2 holds a symbol but lies beyond the
    // count, so it is left out.
    song.SetTrackCount(2);
    song.GetSymbolList(1)->AddTail(MakeSymbol(5, 7, 7, 1, 0, 0, "p"));
    song.GetSymbolList(2)->AddTail(MakeSymbol(5, 9, 9, 1, 0, 0, "beyond the count"));
    ArchiveWriter out;
    StoreSymbolStream(out, song);
    // Expected stream: track count 2, list 0 with count 0, then list 1 with one symbol whose text
    // is "p".
    const Bytes expect = Fixture().u32(2).u32(0).u32(1).u32(7).u32(7).u32(5).u32(1).u32(0).u32(0).text("p").b;
    EXPECT_EQ(out.GetBytes(), expect);

    CMidiFile other;
    other.SetTrackCount(2);
    ArchiveReader in(expect);
    LoadSymbolStream(in, other);
    EXPECT_TRUE(in.AtEnd());
    EXPECT_TRUE(other.GetSymbolList(0)->IsEmpty());
    ASSERT_EQ(other.GetSymbolList(1)->GetCount(), 1u);
    EXPECT_EQ(other.GetSymbolList(1)->GetHead()->text, "p");
}

TEST(SymbolStream, ReadingStopsAtTheSongsTrackCount) {
    // Stored for 3 tracks, read into a song of 2: the third list is not read.
    const Bytes bytes = Fixture()
                            .u32(3)
                            .u32(0)
                            .u32(1).u32(7).u32(7).u32(5).u32(1).u32(0).u32(0).text("p")
                            .u32(0xFFFFFFFF)  // a third list that would be malformed
                            .b;
    CMidiFile song;
    song.SetTrackCount(2);
    ArchiveReader in(bytes);
    // AtEnd is not checked here: the third list's four bytes remain unread.
    LoadSymbolStream(in, song);
    EXPECT_EQ(song.GetSymbolList(1)->GetCount(), 1u);
    EXPECT_TRUE(song.GetSymbolList(2)->IsEmpty());
}

TEST(SymbolStream, AFailedStreamLoadsNoTrack) {
    // Track count 2, list 0 holding one full symbol, then list 1 claiming 5 symbols with no bytes
    // behind them. The load throws, and even list 0, which read cleanly, stays empty.
    const Bytes bytes = Fixture().u32(2).u32(1).u32(7).u32(7).u32(5).u32(1).u32(0).u32(0).text("p").u32(5).b;
    CMidiFile song;
    song.SetTrackCount(2);
    ArchiveReader in(bytes);
    EXPECT_THROW(LoadSymbolStream(in, song), FormatError);
    EXPECT_TRUE(song.GetSymbolList(0)->IsEmpty());
    EXPECT_TRUE(song.GetSymbolList(1)->IsEmpty());
}
