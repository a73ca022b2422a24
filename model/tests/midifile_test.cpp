/*
 * Tests CMidiFile, the in-memory song, and CSongInfo, which holds its title parts and text. A new
 * song, or one opened with no path, has three tracks at 120 ticks per quarter, one 4/4 entry over
 * 100 measures, one tempo of 120 and empty lists in every one of the kMaxTracks slots. Opening a
 * path that cannot be read returns 0 and changes nothing. Setters refuse or clamp values out of
 * range and ignore track indexes outside 0..99, and UpdateMeasureCount only grows the measure
 * count to reach the last note end. SwapContents trades most contents between two songs while the
 * pointers between them keep pointing into the song that now holds them.
 */
#include "model/tests/soundingslots.h"
#include "model/midifile.h"

#include <gtest/gtest.h>

#include <string>
#include <tuple>
#include <vector>

#include "platform/codepage.h"

namespace {

// Only tick and length vary between tests; the other constructor values are fixed.
std::unique_ptr<CNoteData> MakeNote(int32_t tick, uint32_t length) {
    auto note = std::make_unique<CNoteData>(60, 100, length, 0);
    note->SetTick(tick);
    return note;
}

// Walks from the head until GetNextObject returns null.
int TempoCount(CTempoList& tempo) {
    int n = 0;
    auto pos = tempo.GetHeadPosition();
    while (tempo.GetNextObject(pos)) ++n;
    return n;
}

// Shared by the constructor test and the OpenMidiFile(nullptr) test, so a reset must restore each
// of these values, not just empty the lists.
void ExpectNewSong(CMidiFile& song) {
    EXPECT_EQ(song.GetTrackCount(), 3);
    EXPECT_EQ(song.GetTicksPerQuarter(), 120);
    EXPECT_EQ(song.GetSplitKey(), 60);
    EXPECT_EQ(song.GetFormat(), 1);
    EXPECT_FALSE(song.IsAbsoluteKey());
    EXPECT_EQ(song.GetImportError(), 0);
    ASSERT_NE(song.GetMeasures(), nullptr);
    EXPECT_EQ(song.GetMeasures()->GetMeasureCount(), 100u);
    EXPECT_EQ(song.GetMeasures()->GetTicksPerQuarter(), 120u);
    ASSERT_EQ(song.GetMeasures()->GetCount(), 1);
    const CMeasureData* entry = song.GetMeasures()->GetEntry(0);
    EXPECT_EQ(entry->GetFirstMeasure(), 0);
    EXPECT_EQ(entry->GetBeats(), 4);
    EXPECT_EQ(entry->GetBeatUnit(), 4);
    EXPECT_EQ(entry->GetKey(), 0);
    ASSERT_NE(song.GetTempoList(), nullptr);
    EXPECT_EQ(TempoCount(*song.GetTempoList()), 1);
    EXPECT_EQ(song.GetTempoList()->GetHead()->GetTick(), 0);
    EXPECT_EQ(song.GetTempoList()->GetHead()->GetTempo(), 120);
    EXPECT_NE(song.GetSongInfo(), nullptr);
    EXPECT_NE(song.GetInformList(), nullptr);
    EXPECT_NE(song.GetChordArray(), nullptr);
    EXPECT_EQ(song.GetTextConverter(), nullptr);
    // Every slot up to kMaxTracks has its own lists, even past the track count of 3, and each note
    // list knows its song and its track index.
    for (int t = 0; t < CMidiFile::kMaxTracks; ++t) {
        SCOPED_TRACE(t);
        EXPECT_EQ(song.GetTrackName(t), "Track" + std::to_string(t));
        // Track 1 alone has track byte 0; every other track has 1.
        EXPECT_EQ(song.GetTrackByte(t), t == 1 ? 0 : 1);
        EXPECT_TRUE(song.GetLyric(t).empty());
        EXPECT_TRUE(song.GetTrackData(t).empty());
        ASSERT_NE(song.GetNoteList(t), nullptr);
        EXPECT_TRUE(song.GetNoteList(t)->IsEmpty());
        EXPECT_EQ(song.GetNoteList(t)->GetSong(), &song);
        EXPECT_EQ(song.GetNoteList(t)->GetTrack(), t);
        ASSERT_NE(song.GetEventList(t), nullptr);
        EXPECT_TRUE(song.GetEventList(t)->IsEmpty());
        ASSERT_NE(song.GetSymbolList(t), nullptr);
    }
}

}  // namespace

TEST(MidiFile, NewSongDefaults) {
    CMidiFile song;
    ExpectNewSong(song);
    EXPECT_EQ(song.GetBig5ToGbTable(), nullptr);
    EXPECT_EQ(song.GetGbToBig5Table(), nullptr);
}

// Each field changed here is one ExpectNewSong checks. So when OpenMidiFile(nullptr) returns 1, it
// must have reset the track count, resolution, names, lyrics, data, time signature, tempo, events,
// notes and import error.
TEST(MidiFile, OpenWithoutPathStartsANewSong) {
    CMidiFile song;
    song.SetTrackCount(7);
    song.SetTicksPerQuarter(480);
    song.SetTrackName(2, "Melody");
    song.SetLyric(1, "la la");
    song.SetTrackData(3, {1, 2, 3});
    song.GetMeasures()->SetTimeSignature(4, 3, 4);
    song.GetTempoList()->SetTempo(960, 90);
    song.GetEventList(1)->SetController(7, 0, 100, true);
    song.GetNoteList(1)->InsertByTick(MakeNote(0, 120));
    song.SetImportError(CMidiFile::kImportTooManyTracks);
    EXPECT_EQ(song.OpenMidiFile(nullptr), 1);
    ExpectNewSong(song);
}

TEST(MidiFile, OpenWithAPathFailsAndLeavesTheSongAsItWas) {
    // A file that cannot be read.
    CMidiFile song;
    song.SetTrackName(2, "Melody");
    song.GetNoteList(1)->InsertByTick(MakeNote(0, 120));
    // The failed open returns 0 before anything in the song is cleared.
    EXPECT_EQ(song.OpenMidiFile(QK_TESTDATA "/no-such-file.mid"), 0);
    EXPECT_EQ(song.GetTrackName(2), "Melody");
    EXPECT_EQ(song.GetNoteList(1)->GetCount(), 1u);
}

// A 4/4 measure at 120 ticks per quarter is 480 ticks, so measure n starts at 480n. The note from
// 3000 lasting 120 ends at 3120, inside measure 6 (2880 to 3360), so 7 measures are needed. The
// count is first set to 1, so the result shows growth and not the default 100.
TEST(MidiFile, UpdateMeasureCountCoversTheLastNote) {
    CMidiFile song;
    song.GetMeasures()->SetMeasureCount(1);
    song.GetNoteList(1)->InsertByTick(MakeNote(480, 30));
    song.GetNoteList(1)->InsertByTick(MakeNote(3000, 120));  // ends at 3120
    song.UpdateMeasureCount();
    // Measure 6 starts at 2880 (before 3120), measure 7 at 3360.
    EXPECT_EQ(song.GetMeasures()->GetMeasureCount(), 7u);

    // A note ending exactly at a bar line needs no further measure.
    song.GetMeasures()->SetMeasureCount(1);
    // This note ends at 2880 + 480 = 3360, exactly where measure 7 starts, so the count stays 7
    // rather than 8. With track 1 emptied, this note alone sets the count.
    song.GetNoteList(2)->InsertByTick(MakeNote(3360 - 480, 480));
    song.GetNoteList(1)->RemoveAll();
    song.UpdateMeasureCount();
    EXPECT_EQ(song.GetMeasures()->GetMeasureCount(), 7u);
}

// The default 100 measures already cover track 1's note, and the count does not drop to fit it.
// Track 5's note at 480*500 = 240000 is ignored while the track count is 3. Once the count is 6,
// that note lies in measure 500, so 501 measures are needed.
TEST(MidiFile, UpdateMeasureCountNeverShrinksAndIgnoresTracksPastTheCount) {
    CMidiFile song;
    song.GetNoteList(1)->InsertByTick(MakeNote(0, 100));
    song.GetNoteList(5)->InsertByTick(MakeNote(480 * 500, 100));  // track 5 >= track count 3
    song.UpdateMeasureCount();
    EXPECT_EQ(song.GetMeasures()->GetMeasureCount(), 100u);
    ASSERT_TRUE(song.SetTrackCount(6));
    song.UpdateMeasureCount();
    EXPECT_EQ(song.GetMeasures()->GetMeasureCount(), 501u);
}

TEST(MidiFile, UpdateMeasureCountOnTheLongestNoteDoesNotOverflow) {
    CMidiFile song;
    song.GetMeasures()->SetMeasureCount(1);
    // Tick plus length does not fit in 32 bits. The result covers tick 2^31 - 1: 2147483647 / 480
    // is 4473924 whole measures, and the measure holding that tick makes 4473925.
    song.GetNoteList(0)->InsertByTick(MakeNote(std::numeric_limits<int32_t>::max(), 0xFFFFFFFFu));
    song.UpdateMeasureCount();
    // Every tick up to the largest one is covered: 2^31 - 1 ticks of 480.
    EXPECT_EQ(song.GetMeasures()->GetMeasureCount(), 4473925u);
}

// A track count of 101 or -1 is refused and the old count stays, while 100 is accepted. Zero ticks
// per quarter is refused, and an accepted value reaches the measures and every note list. The
// split key is clamped to 0..127 rather than refused.
TEST(MidiFile, BadValuesAreRefused) {
    CMidiFile song;
    EXPECT_FALSE(song.SetTrackCount(101));
    EXPECT_FALSE(song.SetTrackCount(-1));
    EXPECT_EQ(song.GetTrackCount(), 3);
    EXPECT_TRUE(song.SetTrackCount(100));
    EXPECT_EQ(song.GetTrackCount(), 100);

    EXPECT_FALSE(song.SetTicksPerQuarter(0));
    EXPECT_EQ(song.GetTicksPerQuarter(), 120);
    EXPECT_EQ(song.GetMeasures()->GetTicksPerQuarter(), 120u);
    EXPECT_TRUE(song.SetTicksPerQuarter(480));
    EXPECT_EQ(song.GetMeasures()->GetTicksPerQuarter(), 480u);
    for (int t = 0; t < CMidiFile::kMaxTracks; ++t) EXPECT_EQ(song.GetNoteList(t)->GetTicksPerQuarter(), 480) << t;

    song.SetSplitKey(300);
    EXPECT_EQ(song.GetSplitKey(), 127);
    song.SetSplitKey(-3);
    EXPECT_EQ(song.GetSplitKey(), 0);

    // Track indexes outside 0..99 read as nothing and write nothing.
    EXPECT_EQ(song.GetNoteList(100), nullptr);
    EXPECT_EQ(song.GetEventList(-1), nullptr);
    EXPECT_EQ(song.GetSymbolList(100), nullptr);
    song.SetTrackName(100, "x");
    song.SetLyric(-1, "x");
    song.SetTrackByte(100, 5);
    EXPECT_EQ(song.GetTrackName(100), "");
    EXPECT_EQ(song.GetLyric(-1), "");
    EXPECT_EQ(song.GetTrackByte(100), 0);
    // The sounding-note slots refuse index 100 the same way.
    EXPECT_EQ(CMidiFileTestPeer::Get(song, 100), nullptr);
}

TEST(MidiFile, SoundingSlotsDoNotOwnTheirNotes) {
    // The slots point at notes the note lists own: releasing the song must free
    // each note once (the sanitizer run catches a double free).
    CMidiFile song;
    auto pos = song.GetNoteList(1)->InsertByTick(MakeNote(0, 0));
    // Slot 0 points at a note owned by track 1's note list, so the reset must clear the slot along
    // with the lists.
    CMidiFileTestPeer::Set(song, 0, song.GetNoteList(1)->GetObjectAt(pos));
    EXPECT_EQ(song.OpenMidiFile(nullptr), 1);
    EXPECT_EQ(CMidiFileTestPeer::Get(song, 0), nullptr);
    pos = song.GetNoteList(2)->InsertByTick(MakeNote(0, 0));
    // Slot 99 still points at a note when the song is destroyed, so destruction must free that
    // note only through its list.
    CMidiFileTestPeer::Set(song, 99, song.GetNoteList(2)->GetObjectAt(pos));
}

// SplitTitle cuts the text at '/' into at most four parts. Text after the last '/' is dropped, and
// parts with no '/' left to end them keep their old values. A title: tag, in any letter case,
// removes itself and everything before it from part 1.
TEST(SongInfo, SplitTitle) {
    struct Case {
        const char* text;
        const char* expect[4];
    };
    const Case cases[] = {
        {"a/b/c", {"a", "b", "old3", "old4"}},            // text behind the last '/' is not taken
        {"Title:Song/x/", {"Song", "x", "old3", "old4"}},  // the tag is dropped from part 1
        {"no slash", {"old1", "old2", "old3", "old4"}},
        {"1/2/3/4/5/6", {"1", "2", "3", "4"}},             // at most four cuts
        {"//", {"", "", "old3", "old4"}},
        {"x title:Name/", {"Name", "old2", "old3", "old4"}},  // any letter case, anywhere in part 1
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        CSongInfo info;
        // Filling the parts with old1 to old4 first shows which parts a split leaves alone.
        for (int i = 0; i < 4; ++i) info.SetPart(i, "old" + std::to_string(i + 1));
        info.SplitTitle(c.text);
        for (int i = 0; i < 4; ++i) EXPECT_EQ(info.GetPart(i), c.expect[i]) << "part " << i + 1;
    }
}

TEST(SongInfo, TitleTagIsFoundOnCharacterBoundariesOnly) {
    qk::ScopedCodePage gbk(qk::CodePage::kSimplifiedChinese);
    CSongInfo info;
    // 0xB1 0x54 is one double-byte character whose trail byte is 'T': the
    // "TITLE:" behind it does not start inside it.
    info.SplitTitle("\xB1TITLE:/x/");
    // Here the lead byte takes the 'T' as its trail byte, so no tag is found and part 1 is
    // everything before the first '/'.
    EXPECT_EQ(info.GetPart(0), "\xB1TITLE:");
    // With the pair complete before it, the tag starts on a character boundary and is found.
    info.SplitTitle("\xB1\x54TITLE:Song/x/");
    EXPECT_EQ(info.GetPart(0), "Song");
}

// The first SetTrackNameText call sets the title and its parts, and the second sets the second
// name; the third changes neither. AppendText appends when given true and replaces when given
// false. SetTitle splits as well, but with no '/' in the new title the old parts stay.
TEST(SongInfo, TextSetters) {
    CSongInfo info;
    info.SetTrackNameText("First/Composer/");
    info.SetTrackNameText("Second");
    info.SetTrackNameText("Third");
    EXPECT_EQ(info.GetTitle(), "First/Composer/");
    EXPECT_EQ(info.GetPart(0), "First");
    EXPECT_EQ(info.GetPart(1), "Composer");
    EXPECT_EQ(info.GetSecondName(), "Second");

    info.AppendText("one", true);
    info.AppendText(" two", true);
    EXPECT_EQ(info.GetText(), "one two");
    info.AppendText("three", false);
    EXPECT_EQ(info.GetText(), "three");

    info.SetNotice(std::string_view("(c)\0x", 5));  // bytes are taken as given, NULs included
    EXPECT_EQ(info.GetNotice().size(), 5u);
    info.SetTitle("New");
    EXPECT_EQ(info.GetTitle(), "New");
    EXPECT_EQ(info.GetPart(0), "First");  // no '/' in the new title
}

namespace {

// What a song holds in each of its fields, as pointers and values that tell
// two songs apart.
struct SongFields {
    const uint8_t* big5ToGb;
    const uint8_t* gbToBig5;
    int splitKey;
    int format;
    int trackCount;
    int ticksPerQuarter;
    CNoteData* soundingNote;
    std::string punctuation;
    bool absoluteKey;
    int trackByte;
    std::string trackName;
    std::vector<uint8_t> trackData;
    std::string lyric;
    const CSongInfo* songInfo;
    const CMeasurePtrArray* measures;
    const CNoteList* noteList;
    std::size_t notes;
    const CEventList* eventList;
    const CSymbolList* symbolList;
    std::size_t symbols;
    const CTempoList* tempo;
    const CInformList* informs;
    const CChordPtrArray* chords;
    int importError;
    const CTextCodeConverter* converter;

    // Samples one value per field: slot 7, track 2's byte, track 3's name, track 4's data, and the
    // lyric and lists of track 1, the same spots FillEveryField writes. Owned objects are compared
    // by address, so a swap shows up as exchanged addresses.
    static SongFields Of(const CMidiFile& s) {
        return {s.GetBig5ToGbTable(),   s.GetGbToBig5Table(),       s.GetSplitKey(),
                s.GetFormat(),          s.GetTrackCount(),          s.GetTicksPerQuarter(),
                CMidiFileTestPeer::Get(s, 7),   s.GetPunctuation(),         s.IsAbsoluteKey(),
                s.GetTrackByte(2),      s.GetTrackName(3),          s.GetTrackData(4),
                s.GetLyric(1),          s.GetSongInfo(),            s.GetMeasures(),
                s.GetNoteList(1),       s.GetNoteList(1)->GetCount(), s.GetEventList(1),
                s.GetSymbolList(1),     s.GetSymbolList(1)->GetCount(), s.GetTempoList(),
                s.GetInformList(),      s.GetChordArray(),          s.GetImportError(),
                s.GetTextConverter()};
    }
};

// Gives every field of the song a value of its own.
void FillEveryField(CMidiFile& song, const uint8_t* table, int mark) {
    // Both tables point at the one array passed in, which tells this song's tables from the
    // other's.
    song.SetCodeTables(table, table);
    song.SetSplitKey(40 + mark);
    song.SetFormat(static_cast<uint16_t>(mark));
    song.SetTrackCount(4 + mark);
    // mark 0 gives 96 ticks per quarter and mark 1 gives 192.
    song.SetTicksPerQuarter(static_cast<uint16_t>(96 * (mark + 1)));
    song.SetPunctuation(std::string(1, static_cast<char>('a' + mark)));
    song.SetAbsoluteKey(mark % 2 == 1);
    song.SetTrackByte(2, static_cast<uint8_t>(0x20 + mark));
    song.SetTrackName(3, "Name" + std::to_string(mark));
    song.SetTrackData(4, {static_cast<uint8_t>(mark), 9});
    song.SetLyric(1, "lyric" + std::to_string(mark));
    song.GetSongInfo()->SetTitle("Title" + std::to_string(mark));
    song.GetSymbolList(1)->InsertSymbol(std::make_unique<CSymbolData>());
    // mark + 1 notes, 120 ticks apart, go into track 1, and slot 7 ends on the last one inserted,
    // so the two songs differ in note count and slot.
    for (int n = 0; n <= mark; ++n) {
        auto note = MakeNote(120 * n, 30);
        CNoteData* p = note.get();
        ASSERT_TRUE(song.GetNoteList(1)->InsertNote(note, true, false));
        CMidiFileTestPeer::Set(song, 7, p);
    }
    song.SetImportError(mark == 0 ? CMidiFile::kImportNotFormat1 : CMidiFile::kImportTooManyTracks);
    song.SetTextConverter(std::make_unique<CTextCodeConverter>(table, table));
    // ConvertParts stores the converter in the song info, so the swap test can check that it still
    // matches its song's converter.
    song.GetSongInfo()->ConvertParts(song.GetTextConverter());
}

}  // namespace

// SwapContents exchanges every field but the code tables, the punctuation and
// the import error, and each symbol list keeps sharing the undo list of its
// track's note list.
TEST(MidiFile, SwapContentsGoesOverEveryField) {
    // Two separate arrays give two different addresses, so a swapped table would show.
    const uint8_t tableA[2] = {}, tableB[2] = {};
    CMidiFile a, b;
    FillEveryField(a, tableA, 0);
    FillEveryField(b, tableB, 1);
    const SongFields wasA = SongFields::Of(a), wasB = SongFields::Of(b);
    a.SwapContents(b);
    // Each song is compared with its own old values for what stays and with the other song's old
    // values for what moves.
    for (auto [song, now, own, other] : {std::tuple{&a, SongFields::Of(a), wasA, wasB},
                                         std::tuple{&b, SongFields::Of(b), wasB, wasA}}) {
        SCOPED_TRACE(song == &a ? "a" : "b");
        // Stays with the song.
        EXPECT_EQ(now.big5ToGb, own.big5ToGb);
        EXPECT_EQ(now.gbToBig5, own.gbToBig5);
        EXPECT_EQ(now.punctuation, own.punctuation);
        EXPECT_EQ(now.importError, own.importError);
        // Changes hands.
        EXPECT_EQ(now.splitKey, other.splitKey);
        EXPECT_EQ(now.format, other.format);
        EXPECT_EQ(now.trackCount, other.trackCount);
        EXPECT_EQ(now.ticksPerQuarter, other.ticksPerQuarter);
        EXPECT_EQ(now.soundingNote, other.soundingNote);
        EXPECT_EQ(now.absoluteKey, other.absoluteKey);
        EXPECT_EQ(now.trackByte, other.trackByte);
        EXPECT_EQ(now.trackName, other.trackName);
        EXPECT_EQ(now.trackData, other.trackData);
        EXPECT_EQ(now.lyric, other.lyric);
        EXPECT_EQ(now.songInfo, other.songInfo);
        EXPECT_EQ(now.measures, other.measures);
        EXPECT_EQ(now.noteList, other.noteList);
        EXPECT_EQ(now.notes, other.notes);
        EXPECT_EQ(now.eventList, other.eventList);
        EXPECT_EQ(now.symbolList, other.symbolList);
        EXPECT_EQ(now.tempo, other.tempo);
        EXPECT_EQ(now.informs, other.informs);
        EXPECT_EQ(now.chords, other.chords);
        EXPECT_EQ(now.converter, other.converter);
        // What points across the contents still points into this song.
        EXPECT_EQ(song->GetSongInfo()->GetConverter(), song->GetTextConverter());
        // Slot 7 moved with the note list, so its note is still found in the list that now sits
        // beside it.
        EXPECT_TRUE(song->GetNoteList(1)->Find(CMidiFileTestPeer::Get(*song, 7)) != song->GetNoteList(1)->End());
        for (int t = 0; t < CMidiFile::kMaxTracks; ++t) {
            ASSERT_EQ(song->GetNoteList(t)->GetSong(), song) << t;
            ASSERT_EQ(song->GetSymbolList(t)->GetUndoList(), song->GetNoteList(t)->GetUndoList()) << t;
        }
        // Its undo history came along: the last insertion is undone.
        song->GetNoteList(1)->Undo();
        EXPECT_TRUE(song->GetNoteList(1)->GetTail()->IsDeleted());
    }
    a.SwapContents(a);  // nothing happens
    // a still holds b's former note list, and the self-swap leaves it there.
    EXPECT_EQ(SongFields::Of(a).noteList, wasB.noteList);
}

// ConvertParts with null does nothing and stores no converter. With a converter, the parts are
// converted only after DetectLanguage has found a language. Every double-byte pair then becomes
// the table's two bytes, while ASCII bytes and the title itself stay as they were.
TEST(SongInfo, ConvertPartsConvertsTheFourPartsAndRemembersTheConverter) {
    qk::ScopedCodePage gbk(qk::CodePage::kSimplifiedChinese);
    // Tables that mark every pair as a Big5 character with no GB2312 code of
    // its own (a text of pairs is detected as Big5) and turn each into
    // "\xB0\xA1".
    std::vector<uint8_t> big5ToGb(kCodeTableSize), gbToBig5(kCodeTableSize, '?');
    for (std::size_t i = 0; i < big5ToGb.size(); i += 2) {
        big5ToGb[i] = 0xB0;
        big5ToGb[i + 1] = 0xA1;
    }
    CTextCodeConverter converter(big5ToGb.data(), gbToBig5.data());
    // The four parts hold pairs, a pair followed by 'x', plain 'ab' and one more pair; 'tail'
    // follows the last '/' and is dropped.
    const std::string title = "\xA4\xA4/\xA4\xA5x/ab/\xA4\xA6/tail";

    CSongInfo info;
    info.SetTitle(title);
    info.ConvertParts(nullptr);  // no converter: nothing changes
    EXPECT_EQ(info.GetConverter(), nullptr);
    EXPECT_EQ(info.GetPart(0), "\xA4\xA4");

    // Nothing detected yet: the system's own language, nothing to convert.
    info.ConvertParts(&converter);
    EXPECT_EQ(info.GetConverter(), &converter);
    EXPECT_EQ(info.GetPart(1), "\xA4\xA5x");

    ASSERT_EQ(converter.DetectLanguage(title), qk::CodePage::kTraditionalChinese);
    info.ConvertParts(&converter);
    EXPECT_EQ(info.GetConverter(), &converter);
    EXPECT_EQ(info.GetPart(0), "\xB0\xA1");
    EXPECT_EQ(info.GetPart(1), "\xB0\xA1x");
    // Plain ASCII passes through unchanged.
    EXPECT_EQ(info.GetPart(2), "ab");
    EXPECT_EQ(info.GetPart(3), "\xB0\xA1");
    EXPECT_EQ(info.GetTitle(), title);  // the title itself is not converted
}
