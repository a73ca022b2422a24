// The song document's data: new-document defaults, the round trip of every
// stored field, the play data's life, and loads that fail without a trace.
#include "viewframe/core/docdata.h"
#include "viewframe/core/codetables.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <functional>

#include "platform/archive.h"
#include "viewframe/tests/docfakes.h"

namespace {

using Bytes = std::vector<uint8_t>;
using qk::CQkDocumentData;
using qk::DocumentError;
using qk::test::FakeEngine;

// These are the three byte streams a document is stored as, kept apart so a test can spoil or drop
// any one of them.
struct Streams {
    Bytes contents, print, symbols;
};

Streams StoreAll(CQkDocumentData& doc) { return {doc.StoreContents(), doc.StorePrintData(), doc.StoreSymbolData()}; }

// Passing addresses lets a test give nullptr for the print or symbol stream, as
// AMissingSymbolOrPrintStreamLoads does.
void LoadAll(CQkDocumentData& doc, const Streams& s) { doc.LoadStreams(&s.contents, &s.print, &s.symbols); }

class DocData : public ::testing::Test {
protected:
    // Every test must end with no error logged by the fake engine. The streamed message is built
    // only when the expectation fails, so front() is read only when errors holds something.
    void TearDown() override { EXPECT_TRUE(engine.errors.empty()) << engine.errors.front(); }
    FakeEngine engine;
};

TEST_F(DocData, ANewDocumentHasTheDefaults) {
    CQkDocumentData doc(&engine, qk::test::TestEnvironment());
    // The name, punctuation, date and the face of style 3 come from TestEnvironment. NewDocument
    // sets 100 measures, makes play data and then sends a reset with a division of 120, as the
    // engine log and lastDivision show.
    doc.NewDocument();
    EXPECT_EQ(doc.GetSong()->GetMeasures()->GetMeasureCount(), 100u);
    const qk::PageLayout& l = doc.GetLayout();
    EXPECT_EQ(l.margins, (std::array<double, 4>{10, 10, 10, 10}));
    EXPECT_EQ(l.insets, (std::array<double, 4>{5, 5, 5, 5}));
    EXPECT_EQ(l.firstPageInsetTop, 40.0);
    EXPECT_EQ(l.staffFactor, 1.0f);
    EXPECT_EQ(l.rowSplit, 30.0f);
    EXPECT_EQ(l.noteColour, 0u);
    EXPECT_EQ(l.printChords, 1);
    EXPECT_EQ(l.printText, 1);
    const qk::DocInfoRecord& info = doc.GetDocInfo();
    EXPECT_EQ(info.title, "Default");
    EXPECT_EQ(info.author, "composer");
    EXPECT_EQ(info.year, 2026u);
    EXPECT_EQ(info.month, 12u);
    EXPECT_EQ(info.day, 13u);
    EXPECT_EQ(info.styles[3].FaceName(), "DejaVu Sans");
    EXPECT_EQ(info.colour1, 0xFFFFFFu);
    EXPECT_EQ(info.colour2, 0xFFFFFFu);
    EXPECT_EQ(doc.GetSong()->GetPunctuation(), ",.;");
    EXPECT_FALSE(doc.GetSong()->IsAbsoluteKey());
    EXPECT_NE(doc.GetPlayData(), nullptr);
    EXPECT_EQ(engine.log, (std::vector<std::string>{"create", "sysx reset"}));
    EXPECT_EQ(engine.lastDivision, 120u);
    EXPECT_FALSE(doc.IsBusy());
}

TEST_F(DocData, TheSystemEnvironmentGivesTheLoginNameAndToday) {
    // The system environment is read from the running machine, so only ranges are checked: a
    // non-empty name of at most 256 characters and a month and day inside the calendar's bounds.
    const qk::DocumentEnvironment env = qk::DocumentEnvironment::System();
    EXPECT_FALSE(env.userName.empty());
    EXPECT_LE(env.userName.size(), 256u);
    EXPECT_GE(env.year, 2024u);
    EXPECT_GE(env.month, 1u);
    EXPECT_LE(env.month, 12u);
    EXPECT_GE(env.day, 1u);
    EXPECT_LE(env.day, 31u);
}

TEST_F(DocData, EveryStoredFieldRoundTrips) {
    Streams stored;
    {
        CQkDocumentData doc(&engine, qk::test::TestEnvironment());
        doc.NewDocument();
        // printChords, printText, values[2] and value5 are changed after filling, so the checks
        // below can show the streams do not carry them.
        qk::test::FillDocument(doc);
        doc.GetLayout().printChords = 0;
        doc.GetLayout().printText = 0;
        doc.GetDocInfo().values[2] = 77;
        doc.GetDocInfo().value5 = 78;
        stored = StoreAll(doc);
    }
    CQkDocumentData loaded(&engine, qk::test::TestEnvironment());
    // The print stream is not compared below; only contents and symbols must store back byte for
    // byte.
    LoadAll(loaded, stored);
    // Stored again, the same bytes: nothing was lost or changed.
    const Streams again = StoreAll(loaded);
    EXPECT_EQ(again.contents, stored.contents);
    EXPECT_EQ(again.symbols, stored.symbols);

    CMidiFile& song = *loaded.GetSong();
    EXPECT_EQ(song.GetMeasures()->GetMeasureCount(), 12u);
    // The time signature set at measure 4 still reads 3 beats at measure 5. The key set at 8 reads
    // 2 at 9, and the tempo set at tick 960 reads 96 at tick 1000.
    EXPECT_EQ(song.GetMeasures()->GetBeatsPerMeasure(5), 3);
    EXPECT_EQ(song.GetMeasures()->GetKeySignature(9), 2);
    EXPECT_EQ(song.GetLyric(1), "la li lu le lo la li lu\r\nsecond verse here");
    EXPECT_EQ(song.GetChordArray()->GetValuesAt(480)[ChordValue::kRoot], 7);
    EXPECT_EQ(song.GetInformList()->GetCount(), 2u);
    EXPECT_EQ(song.GetTempoList()->GetTempoAt(1000), 96);
    ASSERT_EQ(song.GetSymbolList(1)->GetCount(), 1u);
    EXPECT_EQ(song.GetSymbolList(1)->GetHead()->text, "cresc.");
    EXPECT_EQ(loaded.GetSystemMessages()->GetMessage(3).name, "GM On");
    EXPECT_EQ(loaded.GetSystemMessages()->GetMessage(3).autoSend, 1);

    const qk::PageLayout& l = loaded.GetLayout();
    EXPECT_EQ(l.margins, (std::array<double, 4>{11, 12, 13, 14}));
    EXPECT_EQ(l.insets, (std::array<double, 4>{1.5, 2.5, 3.5, 4.5}));
    EXPECT_EQ(l.firstPageInsetTop, 33.25);
    EXPECT_EQ(l.staffFactor, 0.75f);
    EXPECT_EQ(l.rowSplit, 42.0f);
    EXPECT_EQ(l.noteColour, 0x0000FFu);
    EXPECT_EQ(l.printChords, 1) << "not stored: the loading document's own value";
    EXPECT_EQ(l.printText, 1);

    // expected comes from a document filled the same way but without the four changed values.
    // Equality therefore shows that values[2] and value5 load back as their defaults.
    qk::DocInfoRecord expected;
    {
        CQkDocumentData doc(&engine, qk::test::TestEnvironment());
        qk::test::FillDocument(doc);
        expected = doc.GetDocInfo();
    }
    EXPECT_EQ(loaded.GetDocInfo(), expected) << "values 3, 4 and the fifth value come back as defaults";
}

TEST_F(DocData, TheContentsStreamStartsWithVersionCreditAndLayoutInOrder) {
    CQkDocumentData doc(&engine, qk::test::TestEnvironment());
    doc.NewDocument();
    doc.GetLayout().rowSplit = 2.0f;
    doc.GetLayout().staffFactor = 0.5f;
    // The stream opens with the version u32 and the credit string. Nine doubles follow (four
    // margins, four insets, the first-page top inset), then two floats with row split before staff
    // factor, then a u32 that is 0 here.
    const Bytes bytes = doc.StoreContents();
    ArchiveReader in(bytes);
    EXPECT_EQ(in.ReadU32(), 0x1020u);
    EXPECT_EQ(in.ReadString(), qk::kCreditLine);
    for (double expected : {10.0, 10.0, 10.0, 10.0, 5.0, 5.0, 5.0, 5.0, 40.0}) EXPECT_EQ(in.ReadDouble(), expected);
    EXPECT_EQ(in.ReadFloat(), 2.0f) << "row split first";
    EXPECT_EQ(in.ReadFloat(), 0.5f) << "then the staff size";
    EXPECT_EQ(in.ReadU32(), 0u);
    // 255 system messages, the document information, then the song's signature.
    CSystemMsgData messages;
    // The message table and the document information are read through their own Serialize, so
    // where the signature starts depends on their stored sizes.
    Archive ar(in);
    messages.Serialize(ar);
    qk::DocInfoRecord info;
    info.Serialize(ar);
    EXPECT_EQ(info.title, "Default");
    // The signature is 17 bytes with no terminator, so it is read as raw bytes rather than as a
    // string.
    char signature[17];
    in.ReadBytes(signature, sizeof signature);
    EXPECT_EQ(std::string(signature, 17), "Dravik Music Data");
}

TEST_F(DocData, TheFileVersionWrittenIsAlways0x1020) {
    CQkDocumentData doc(&engine, qk::test::TestEnvironment());
    doc.NewDocument();
    ASSERT_TRUE(doc.GetSong()->SetTrackCount(1));  // one track: the 0x1010 and 0x1020 layouts agree
    Streams s = StoreAll(doc);
    const uint32_t old = 0x1010;
    // The memcpy writes 0x1010 in the host's byte order over the leading version. Loading that and
    // storing again writes 0x1020.
    std::memcpy(s.contents.data(), &old, 4);
    CQkDocumentData loaded(&engine, qk::test::TestEnvironment());
    LoadAll(loaded, s);
    const Bytes again = loaded.StoreContents();
    uint32_t version = 0;
    std::memcpy(&version, again.data(), 4);
    EXPECT_EQ(version, 0x1020u);
}

TEST_F(DocData, TheNoSymbolFlagSkipsTheSymbolsAndTheNextSaveWritesWhatTheSongHolds) {
    Streams s;
    {
        CQkDocumentData doc(&engine, qk::test::TestEnvironment());
        qk::test::FillDocument(doc);
        s = StoreAll(doc);
    }
    // The no-symbol flag is static, so it is set only around this one load and cleared right
    // after, before any other document reads it.
    CQkDocumentData::SetNoSymbols(true);
    CQkDocumentData loaded(&engine, qk::test::TestEnvironment());
    LoadAll(loaded, s);
    CQkDocumentData::SetNoSymbols(false);
    EXPECT_EQ(loaded.GetSong()->GetSymbolList(1)->GetCount(), 0u);
    // The symbols stream holds a u32 track count and then one u32 list length per track. After the
    // skipped load every length is 0 and nothing follows.
    const Bytes symbols = loaded.StoreSymbolData();
    ArchiveReader in(symbols);
    EXPECT_EQ(in.ReadU32(), static_cast<uint32_t>(loaded.GetSong()->GetTrackCount()));
    for (int t = 0; t < loaded.GetSong()->GetTrackCount(); ++t) EXPECT_EQ(in.ReadU32(), 0u) << t;
    EXPECT_TRUE(in.AtEnd());
}

TEST_F(DocData, AMissingSymbolOrPrintStreamLoads) {
    Streams s;
    {
        CQkDocumentData doc(&engine, qk::test::TestEnvironment());
        qk::test::FillDocument(doc);
        s = StoreAll(doc);
    }
    CQkDocumentData loaded(&engine, qk::test::TestEnvironment());
    // With no print or symbol stream, the contents alone load: the title comes from them, the
    // symbol lists are empty and the print bytes are empty.
    loaded.LoadStreams(&s.contents, nullptr, nullptr);
    EXPECT_EQ(loaded.GetSong()->GetSymbolList(1)->GetCount(), 0u);
    EXPECT_EQ(loaded.GetDocInfo().title, "Round Trip");
    EXPECT_TRUE(loaded.GetPrintDataBytes().empty());
}

TEST_F(DocData, ASymbolCountAboveTheTrackCountReadsOnlyTheSongsTracks) {
    Streams s;
    {
        CQkDocumentData doc(&engine, qk::test::TestEnvironment());
        qk::test::FillDocument(doc);
        s = StoreAll(doc);
    }
    // Claim 100 tracks and append empty lists for them.
    const uint32_t count = 100;
    // The count at the front of the symbols stream becomes 100, and 97 empty lists are appended
    // for indices 3 to 99. The load still fills track 1's single symbol and leaves track 3 empty.
    std::memcpy(s.symbols.data(), &count, 4);
    for (int extra = 3; extra < 100; ++extra) s.symbols.insert(s.symbols.end(), {0, 0, 0, 0});
    CQkDocumentData loaded(&engine, qk::test::TestEnvironment());
    LoadAll(loaded, s);
    EXPECT_EQ(loaded.GetSong()->GetSymbolList(1)->GetCount(), 1u);
    EXPECT_EQ(loaded.GetSong()->GetSymbolList(3)->GetCount(), 0u);
}

TEST_F(DocData, PrintDataIsCarriedUnchangedWithoutAHandler) {
    CQkDocumentData doc(&engine, qk::test::TestEnvironment());
    Streams s = StoreAll(doc);
    // With no print handler, the loaded print bytes are kept and written back as the same five
    // bytes.
    s.print = {1, 2, 3, 4, 5};
    LoadAll(doc, s);
    EXPECT_EQ(doc.StorePrintData(), s.print);
}

TEST_F(DocData, PlayDataIsReleasedBeforeTheSongIsFreedAndNeverLeaks) {
    Streams s;
    {
        CQkDocumentData doc(&engine, qk::test::TestEnvironment());
        qk::test::FillDocument(doc);
        s = StoreAll(doc);
    }
    engine.log.clear();
    {
        CQkDocumentData doc(&engine, qk::test::TestEnvironment());
        doc.NewDocument();
        EXPECT_EQ(engine.live.size(), 1u);
        ASSERT_EQ(engine.PlayDataPlay(doc.GetPlayData(), 1), 1);
        doc.SetBusy(true);
        LoadAll(doc, s);  // while playing: stopped, released, then made again
        EXPECT_FALSE(doc.IsBusy());
        EXPECT_EQ(engine.live.size(), 1u);
        EXPECT_TRUE(engine.playing.empty());
        // The one live handle is the document's current play data, made during the load.
        EXPECT_EQ(engine.live.begin()->first, doc.GetPlayData());
        doc.NewDocument();
        EXPECT_EQ(engine.live.size(), 1u);
        doc.DeleteContents();
        EXPECT_EQ(engine.live.size(), 0u) << "cleared contents keep no play data";
        doc.RecreatePlayData(false);
        ASSERT_EQ(engine.PlayDataPlay(doc.GetPlayData(), 1), 1);
        doc.SetBusy(true);
    }
    EXPECT_TRUE(engine.live.empty()) << "the document released its play data";
    // The log traces the second block in order. NewDocument gives create and sysx reset, then
    // play. The load while playing gives stop, release, create and sysx table for the loaded
    // messages. NewDocument gives release, create and sysx reset, and DeleteContents gives
    // release. RecreatePlayData(false) gives create and sysx reset, then play. The destructor of
    // the busy document gives stop and release.
    EXPECT_EQ(engine.log, (std::vector<std::string>{"create", "sysx reset", "play", "stop", "release", "create",
                                                    "sysx table", "release", "create", "sysx reset",
                                                    "release", "create", "sysx reset", "play", "stop", "release"}));
}

// Loads that fail: every one leaves the open document exactly as it was.
class FailedLoad : public DocData {
protected:
    // The good streams come from a filled source. The open document is retitled so its stored
    // bytes differ from good, and the engine log is cleared so any engine call made by a failed
    // load shows up.
    void SetUp() override {
        CQkDocumentData source(&engine, qk::test::TestEnvironment());
        qk::test::FillDocument(source);
        good = StoreAll(source);
        doc = std::make_unique<CQkDocumentData>(&engine, qk::test::TestEnvironment());
        doc->NewDocument();
        doc->GetDocInfo().title = "Open song";
        before = StoreAll(*doc);
        play = doc->GetPlayData();
        engine.log.clear();
    }
    // A failed load must throw DocumentError with IDS_NOT_A_DOCUMENT. Afterwards the document must
    // store the same contents and symbols as before, keep the same play data handle and have made
    // no engine call.
    void ExpectUnchanged(const Streams& s, const std::string& what) {
        try {
            LoadAll(*doc, s);
            ADD_FAILURE() << what << ": loaded";
        } catch (const DocumentError& e) {
            EXPECT_EQ(e.StringId(), qk::IDS_NOT_A_DOCUMENT) << what;
        }
        const Streams after = StoreAll(*doc);
        EXPECT_EQ(after.contents, before.contents) << what;
        EXPECT_EQ(after.symbols, before.symbols) << what;
        EXPECT_EQ(doc->GetPlayData(), play) << what;
        EXPECT_TRUE(engine.log.empty()) << what << ": the engine was touched";
        engine.log.clear();
    }
    Streams good, before;
    std::unique_ptr<CQkDocumentData> doc;
    CPlayData* play = nullptr;
};

TEST_F(FailedLoad, EveryTruncationOfTheContents) {
    // Every length from 0 through 200 is tried, then every 97th: 297, 394 and so on. The full
    // length is never tried because n stays below the size.
    for (std::size_t n = 0; n < good.contents.size(); n += (n < 200 ? 1 : 97)) {
        Streams s = good;
        s.contents.resize(n);
        ExpectUnchanged(s, "contents cut at " + std::to_string(n));
    }
}

TEST_F(FailedLoad, ForeignAndHostileContents) {
    struct Case {
        const char* name;
        std::function<void(Streams&)> spoil;
    };
    const std::vector<Case> cases = {
        {"no contents", [](Streams& s) { s.contents.clear(); }},
        {"foreign signature",
         [](Streams& s) {
             // The song's signature follows the document information: spoil its first byte.
             const std::string sig = "Zelnor Music Data";
             const std::string sig2 = "Dravik Music Data";
             for (const std::string* k : {&sig, &sig2}) {
                 // Only the first occurrence of each string has its first byte overwritten with
                 // 'X'; a string that is not found leaves the stream as it is.
                 auto it = std::search(s.contents.begin(), s.contents.end(), k->begin(), k->end());
                 if (it != s.contents.end()) *it = 'X';
             }
         }},
        {"huge header text",
         [](Streams& s) {
             // Replace the credit line's length with 0xFF FFFF and a u32 that passes the end.
             const std::size_t at = 4;
             // The credit line's length is read as one byte at offset 4, right after the version
             // u32. That length byte and its text are removed before the replacement bytes go in.
             const std::size_t len = s.contents[at];
             s.contents.erase(s.contents.begin() + at, s.contents.begin() + at + 1 + len);
             const Bytes big = {0xFF, 0xFF, 0xFF, 0xF0, 0xFF, 0xFF, 0x7F};
             s.contents.insert(s.contents.begin() + at, big.begin(), big.end());
         }},
        {"a margin that is not a number",
         [](Streams& s) {
             // The first margin starts right after the credit text, at 5 plus its length, and is
             // overwritten with a NaN.
             const std::size_t at = 4 + 1 + s.contents[4];
             const double nan = std::nan("");
             std::memcpy(s.contents.data() + at, &nan, sizeof nan);
         }},
        {"a system message of 300 bytes",
         [](Streams& s) {
             // The first message: after the layout (9 doubles, 2 floats, u32), name "" then flag then length.
             const std::size_t at = 4 + 1 + s.contents[4] + 9 * 8 + 2 * 4 + 4 + 1 + 4;
             const uint32_t length = 300;
             std::memcpy(s.contents.data() + at, &length, 4);
         }},
        {"a symbol stream cut short", [](Streams& s) { s.symbols.resize(s.symbols.size() - 3); }},
        {"a symbol count past the bytes",
         [](Streams& s) {
             // The stream claims 3 tracks, and its first list claims 0x7FFFFFFF symbols, far more
             // than the bytes that follow.
             const uint32_t count = 3;
             std::memcpy(s.symbols.data(), &count, 4);
             const uint32_t symbols = 0x7FFFFFFF;
             std::memcpy(s.symbols.data() + 4, &symbols, 4);
         }},
    };
    for (const Case& c : cases) {
        Streams s = good;
        c.spoil(s);
        ExpectUnchanged(s, c.name);
    }
}

TEST_F(FailedLoad, TheGoodStreamsDoLoad) {
    // A good load replaces the document: the source's title arrives, and a new play data handle
    // replaces the remembered one.
    LoadAll(*doc, good);
    EXPECT_EQ(doc->GetDocInfo().title, "Round Trip");
    EXPECT_NE(doc->GetPlayData(), play);
}

}  // namespace

namespace {

TEST(CodeTables, TheTablesOfTheApplicationFolderAreGivenToEverySong) {
    // A second call returns the same table pointers, and a document built without an environment
    // hands them to its song.
    const qk::DocumentCodeTables tables = qk::DocumentCodeTablesOnce();
    ASSERT_NE(tables.big5ToGb, nullptr) << qk::CodeTableFolder();
    ASSERT_NE(tables.gbToBig5, nullptr);
    EXPECT_EQ(qk::DocumentCodeTablesOnce().big5ToGb, tables.big5ToGb) << "loaded once";
    FakeEngine engine;
    CQkDocumentData doc(&engine);
    EXPECT_EQ(doc.GetSong()->GetBig5ToGbTable(), tables.big5ToGb) << "109, Big5 to GB2312, is the first table";
    EXPECT_EQ(doc.GetSong()->GetGbToBig5Table(), tables.gbToBig5);
}

}  // namespace
