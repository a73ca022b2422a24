// The native song format against hand-written fixtures.
//
// The fixtures are built byte by byte below from the layout of the song part
// (not with ArchiveWriter), one per version gate and signature.
#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>
#include <tuple>
#include <vector>

#include "model/tests/soundingslots.h"
#include "platform/archive.h"
#include "platform/codepage.h"
#include "model/tests/iconv_helper.h"
#include "model/midifile.h"
#include "model/songtexts.h"
#include "platform/encoding.h"
#include "model/sysmsg.h"

namespace {

using Bytes = std::vector<uint8_t>;

struct Builder {
    Bytes b;
    Builder& u8(uint8_t v) {
        b.push_back(v);
        return *this;
    }
    Builder& i8(int8_t v) { return u8(static_cast<uint8_t>(v)); }
    Builder& u16(uint16_t v) { return u8(static_cast<uint8_t>(v)).u8(static_cast<uint8_t>(v >> 8)); }
    Builder& u32(uint32_t v) { return u16(static_cast<uint16_t>(v)).u16(static_cast<uint16_t>(v >> 16)); }
    Builder& raw(const std::string& s) {
        b.insert(b.end(), s.begin(), s.end());
        return *this;
    }
    Builder& str(const std::string& s) {  // below 255 bytes: one length byte
        return u8(static_cast<uint8_t>(s.size())).raw(s);
    }
    // A note record: key, velocity, accidental, flags, tick, length.
    Builder& note(uint8_t key, uint8_t vel, int8_t acc, uint8_t flags, uint32_t tick, uint32_t len) {
        return u8(key).u8(vel).i8(acc).u8(flags).u32(tick).u32(len);
    }
};

const char kDravik[] = "Dravik Music Data";
const char kZelnor[] = "Zelnor Music Data";

// The seed order of a new chord array and the values the fixture stores at
// tick 0 in that order (root 2 and chord type 5, the rest as seeded).
const int kSeedOrder[25] = {0, 1, 2, 3, 4, 5, 6, 7, 8, 11, 9, 10, 12, 13, 14, 15, 16, 17, 18, 19, 20, 21, 22, 23, 24};
uint8_t FixtureChordValue(int type) {
    if (type == 0) return 2;
    if (type == 1) return 5;
    if (type == 2) return 1;
    if (type == 3) return 0;
    return 127;
}

// The fixture song: 96 ticks per quarter, 2 tracks, 8 measures; see the
// expectations in ExpectFixtureSong.
Bytes FixtureSong(uint32_t version, const char* signature) {
    const bool v1010 = version >= 0x1010;
    const bool v1020 = version >= 0x1020;
    Builder f;
    f.raw(std::string(signature, 17));
    f.u16(96).u16(2).u32(8);
    // tempo map
    f.u32(2).u32(0).u16(90).u32(960).u16(140);
    // measure table: 3/4 key -2 from measure 0, 6/8 key 1 from measure 4
    f.u32(2);
    f.u32(0).i8(-2).u8(3).u8(4);
    if (v1010) f.u8(3);
    f.u32(4).i8(1).u8(6).u8(8);
    if (v1010) f.u8(0x86);
    // measure marks
    f.u32(2).u32(2).u8(3).u16(0).u32(5).u8(15).u16(4).u32(3);
    // track 0: a plain note and a group head with two members
    f.u8(0x09);
    if (v1010) f.u32(1);
    f.u32(2);
    f.note(60, 100, -1, 0x01, 0, 96);
    f.note(0, 0, 0, 0x02, 96, 96).u32(2).note(64, 80, 1, 0x02, 96, 32).note(65, 81, 0, 0x02, 128, 32);
    f.u32(2).u8(0xC0).u8(5).u8(0).u32(0).u8(0xB0).u8(7).u8(100).u32(192);
    f.str("la li");
    // track 1: two lists from 0x1010 on
    f.u8(0x00);
    if (v1010) f.u32(2);
    f.u32(1).note(67, 100, 0, 0, 0, 192);
    if (v1010) f.u32(1).note(48, 90, 0, 0, 0, 384);
    f.u32(0);
    f.str("");
    // chord and style values
    f.u32(26);
    for (int type : kSeedOrder) f.u32(0).u8(static_cast<uint8_t>(type)).u8(FixtureChordValue(type));
    f.u32(384).u8(3).u8(7);
    // per-track data blocks
    if (v1020) f.u32(3).u8(0xAA).u8(0xBB).u8(0xCC);
    return f.b;
}

using NoteRec = std::tuple<int, int, int, int, int32_t, uint32_t>;  // key, vel, acc, flags, tick, length

NoteRec Rec(const CNoteData& n) { return {n.key, n.velocity, n.accidental, n.flags, n.GetTick(), n.length}; }

// Each list item with its members after it.
std::vector<NoteRec> Notes(const CNoteList* list) {
    std::vector<NoteRec> out;
    for (const CNoteData& n : *list) {
        out.push_back(Rec(n));
        for (const CNoteData* m = n.GetNextMember(); m != nullptr; m = m->GetNextMember()) out.push_back(Rec(*m));
    }
    return out;
}

std::vector<std::pair<int32_t, int>> Tempi(const CTempoList* list) {
    std::vector<std::pair<int32_t, int>> out;
    for (const CTempoData& t : *list) out.emplace_back(t.GetTick(), t.GetTempo());
    return out;
}

void ExpectFixtureSong(const CMidiFile& song, uint32_t version, bool absolute) {
    const bool v1010 = version >= 0x1010;
    EXPECT_EQ(song.IsAbsoluteKey(), absolute);
    EXPECT_EQ(song.GetTicksPerQuarter(), 96);
    EXPECT_EQ(song.GetMeasures()->GetTicksPerQuarter(), 96u);
    EXPECT_EQ(song.GetNoteList(50)->GetTicksPerQuarter(), 96);
    EXPECT_EQ(song.GetTrackCount(), 2);
    EXPECT_EQ(song.GetMeasures()->GetMeasureCount(), 8u);
    // The stored tempo at tick 0 took the place of the new song's 120.
    EXPECT_EQ(Tempi(song.GetTempoList()), (std::vector<std::pair<int32_t, int>>{{0, 90}, {960, 140}}));

    const CMeasurePtrArray& m = *song.GetMeasures();
    ASSERT_EQ(m.GetCount(), 2);
    EXPECT_EQ(m.GetEntry(0)->GetFirstMeasure(), 0);
    EXPECT_EQ(m.GetEntry(0)->GetKey(), -2);
    EXPECT_EQ(m.GetEntry(0)->GetBeats(), 3);
    EXPECT_EQ(m.GetEntry(0)->GetBeatUnit(), 4);
    EXPECT_EQ(m.GetEntry(0)->GetAlternativeBeats(), v1010 ? 3 : 0);
    EXPECT_EQ(m.GetEntry(1)->GetFirstMeasure(), 4);
    EXPECT_EQ(m.GetEntry(1)->GetKey(), 1);
    EXPECT_EQ(m.GetEntry(1)->GetBeats(), 6);
    EXPECT_EQ(m.GetEntry(1)->GetBeatUnit(), 8);
    EXPECT_EQ(m.GetEntry(1)->GetAlternativeBeats(), v1010 ? 0x86 : 0);
    EXPECT_EQ(m.GetMeasureStartTick(4), 4 * 288);

    const CInformList& marks = *song.GetInformList();
    ASSERT_EQ(marks.GetCount(), 2u);
    EXPECT_EQ(marks.GetHead()->GetMeasure(), 2);
    EXPECT_EQ(marks.GetHead()->kind, 3);
    EXPECT_TRUE(marks.GetHead()->GetData().empty());
    EXPECT_EQ(marks.GetTail()->GetMeasure(), 5);
    EXPECT_EQ(marks.GetTail()->kind, 15);
    EXPECT_EQ(marks.GetTail()->GetData(), (Bytes{3, 0, 0, 0}));

    EXPECT_EQ(song.GetTrackByte(0), 0x09);
    EXPECT_EQ(song.GetTrackByte(1), 0x00);
    EXPECT_EQ(Notes(song.GetNoteList(0)), (std::vector<NoteRec>{{60, 100, -1, 1, 0, 96},
                                                                 {0, 0, 0, 2, 96, 96},
                                                                 {64, 80, 1, 2, 96, 32},
                                                                 {65, 81, 0, 2, 128, 32}}));
    EXPECT_EQ(song.GetNoteList(0)->GetChainLength(), 1);
    EXPECT_EQ(Notes(song.GetNoteList(1)), (std::vector<NoteRec>{{67, 100, 0, 0, 0, 192}}));
    ASSERT_EQ(song.GetNoteList(1)->GetChainLength(), v1010 ? 2 : 1);
    if (v1010) {
        const CNoteList* second = song.GetNoteList(1)->GetNextList();
        EXPECT_EQ(Notes(second), (std::vector<NoteRec>{{48, 90, 0, 0, 0, 384}}));
        EXPECT_EQ(second->GetSong(), &song);
        EXPECT_EQ(second->GetChainIndex(), 1);
        EXPECT_EQ(second->GetTicksPerQuarter(), 96);
    }
    EXPECT_EQ(song.GetNoteList(0)->GetSong(), &song);

    const CEventList& events = *song.GetEventList(0);
    ASSERT_EQ(events.GetCount(), 2u);
    EXPECT_EQ(events.GetHead()->status, 0xC0);
    EXPECT_EQ(events.GetHead()->data1, 5);
    EXPECT_EQ(events.GetTail()->status, 0xB0);
    EXPECT_EQ(events.GetTail()->data2, 100);
    EXPECT_EQ(events.GetTail()->GetTick(), 192);
    EXPECT_TRUE(song.GetEventList(1)->IsEmpty());
    EXPECT_EQ(song.GetLyric(0), "la li");
    EXPECT_EQ(song.GetLyric(1), "");

    // The 25 stored items at tick 0 took the seeds' places.
    const CChordPtrArray& chords = *song.GetChordArray();
    ASSERT_EQ(chords.GetCount(), 26);
    for (int i = 0; i < 25; ++i) {
        EXPECT_EQ(chords.GetAt(i)->type, kSeedOrder[i]);
        EXPECT_EQ(chords.GetAt(i)->value, FixtureChordValue(kSeedOrder[i]));
    }
    EXPECT_EQ(chords.GetAt(25)->GetTick(), 384);
    EXPECT_EQ(chords.GetValuesAt(0)[0], 2);
    EXPECT_EQ(chords.GetValuesAt(400)[3], 7);

    EXPECT_TRUE(song.GetTrackData(0).empty());
    EXPECT_EQ(song.GetTrackData(1), version >= 0x1020 ? (Bytes{0xAA, 0xBB, 0xCC}) : Bytes{});
}

void Load(CMidiFile& song, const Bytes& bytes, uint32_t version = kNativeFileVersion) {
    ArchiveReader in(bytes);
    Archive ar(in, SerialContext{version});
    EXPECT_EQ(song.Serialize(ar), 1);
}

Bytes Store(CMidiFile& song, uint32_t version = kNativeFileVersion) {
    ArchiveWriter out;
    Archive ar(out, SerialContext{version});
    EXPECT_EQ(song.Serialize(ar), 1);
    return out.TakeBytes();
}

// A song with something in every stored list.
void FillRichSong(CMidiFile& song) {
    song.SetTrackCount(3);
    song.SetAbsoluteKey(true);
    song.GetTempoList()->SetTempo(0, 100);
    song.GetTempoList()->SetTempo(1920, 72);
    song.GetMeasures()->SetMeasureInfo(2, 3, 2, 4, 0x82);
    song.GetMeasures()->SetMeasureCount(12);
    auto mark = std::make_unique<CInformation>(3);
    mark->SetData(15, {1, 0, 0, 0});
    song.GetInformList()->Append(std::move(mark));
    for (int t = 0; t < 3; ++t) {
        CNoteList* list = song.GetNoteList(t);
        list->InsertNewNote(std::make_unique<CNoteData>(60 + t, 100, 120, 0));
        auto late = std::make_unique<CNoteData>(62, 90, 60, 1);
        late->SetTick(480);
        list->InsertNewNote(std::move(late));
        song.GetEventList(t)->SetPatchAt(0, 5 + t, 0, 0);
        song.GetEventList(t)->SetController(7, 240, 90, true);
        song.SetLyric(t, "word " + std::to_string(t));
        song.SetTrackByte(t, static_cast<uint8_t>(t));
    }
    CNoteList* chain = song.GetNoteList(1)->AppendList();
    chain->InsertNewNote(std::make_unique<CNoteData>(48, 80, 240, 0));
    song.GetNoteList(1)->AppendList()->InsertNewNote(std::make_unique<CNoteData>(36, 70, 480, -1));
    // A tuplet group of two members in track 2.
    auto head = std::make_unique<CNoteData>(0, 0, 120, 0);
    head->flags = CNoteData::kGroupKind1;
    head->SetTick(960);
    auto m1 = std::make_unique<CNoteData>(64, 100, 40, 0);
    m1->flags = CNoteData::kGroupKind1;
    m1->SetTick(960);
    auto m2 = std::make_unique<CNoteData>(65, 100, 40, 0);
    m2->flags = CNoteData::kGroupKind1;
    m2->SetTick(1000);
    head->AppendMember(std::move(m1));
    head->AppendMember(std::move(m2));
    song.GetNoteList(2)->InsertNewNote(std::move(head));
    song.GetChordArray()->SetValueAt(0, 480, 4);
    song.GetChordArray()->SetValueAt(1, 480, 22);
    song.GetChordArray()->SetValueAt(14, 960, 100);
    song.SetTrackData(1, {1, 2, 3, 4});
    song.SetTrackData(2, {9});
}

}  // namespace

TEST(SongFormat, GoldenFixturesOfEachVersionAndSignature) {
    struct Case {
        uint32_t version;
        const char* signature;
        bool absolute;
    };
    const Case cases[] = {
        {0x1000, kDravik, false}, {0x1010, kZelnor, true}, {0x1020, kDravik, false}, {0x1020, kZelnor, true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << std::hex << c.version << " " << c.signature);
        const Bytes fixture = FixtureSong(c.version, c.signature);
        CMidiFile song;
        Load(song, fixture, c.version);
        ExpectFixtureSong(song, c.version, c.absolute);
        // Stored at the same version, the song gives the fixture back.
        EXPECT_EQ(Store(song, c.version), fixture);
    }
}

TEST(SongFormat, TheLoaderReadsExactlyThePart) {
    // Bytes behind the song part (the next stream item) stay unread.
    Bytes bytes = FixtureSong(0x1020, kDravik);
    const std::size_t partSize = bytes.size();
    bytes.push_back(0x5A);
    ArchiveReader in(bytes);
    Archive ar(in);
    CMidiFile song;
    song.Serialize(ar);
    EXPECT_EQ(in.GetPosition(), partSize);
}

TEST(SongFormat, OldVersionsComeBackWholeFromANewFile) {
    for (uint32_t version : {0x1000u, 0x1010u}) {
        CMidiFile song;
        Load(song, FixtureSong(version, kDravik), version);
        const Bytes saved = Store(song);
        CMidiFile again;
        Load(again, saved);
        ExpectFixtureSong(again, version, false);
    }
}

TEST(SongFormat, ForeignSignaturesFail) {
    for (const char* sig : {"dravik music data", "Zelnor Music Dat\0", "MThd\0\0\0\6\0\1\0\2\0\x60MTr"}) {
        Bytes bytes = FixtureSong(0x1020, kDravik);
        std::copy(sig, sig + 17, bytes.begin());
        CMidiFile song;
        const Bytes before = Store(song);
        ArchiveReader in(bytes);
        Archive ar(in);
        EXPECT_THROW(song.Serialize(ar), FormatError) << sig;
        EXPECT_EQ(Store(song), before);
    }
}

// Every prefix of a valid part is refused, and the song in memory stays as it
// was (compared by its stored form).
TEST(SongFormat, TruncatedPartsFailAndChangeNothing) {
    const Bytes fixture = FixtureSong(0x1020, kZelnor);
    CMidiFile song;
    FillRichSong(song);
    const Bytes before = Store(song);
    for (std::size_t n = 0; n < fixture.size(); ++n) {
        ArchiveReader in(fixture.data(), n);
        Archive ar(in);
        EXPECT_THROW(song.Serialize(ar), FormatError) << n;
    }
    EXPECT_EQ(Store(song), before);
    EXPECT_TRUE(song.IsAbsoluteKey());
    EXPECT_EQ(song.GetTrackCount(), 3);
}

TEST(SongFormat, HostileValuesFail) {
    struct Case {
        const char* name;
        std::size_t offset;  // where the value is patched into the 0x1020 fixture
        Bytes value;
    };
    // Offsets into FixtureSong(0x1020): signature 0-16, tpq 17, tracks 19,
    // length 21, tempo count 25, first tempo tick 29, measure count 41,
    // first entry 45 (measure, key 49, beats 50, unit 51, alt 52), marks 61.
    const Case cases[] = {
        {"101 tracks", 19, {101, 0}},
        {"65535 tracks", 19, {0xFF, 0xFF}},
        {"0 ticks per quarter", 17, {0, 0}},
        {"a tempo count beyond the data", 25, {0xFF, 0xFF, 0xFF, 0x0F}},
        {"a measure count beyond the data", 41, {0x00, 0x00, 0x00, 0x40}},
        {"beats 0", 50, {0}},
        {"beat unit 0", 51, {0}},
        {"beat unit 3", 51, {3}},
        {"a negative first measure", 45, {0, 0, 0, 0x80}},
        {"a mark count beyond the data", 61, {0, 0, 0, 1}},
        {"8192 measures", 21, {0x00, 0x20, 0, 0}},
        {"4 billion measures", 21, {0xFF, 0xFF, 0xFF, 0xFF}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Bytes bytes = FixtureSong(0x1020, kDravik);
        std::copy(c.value.begin(), c.value.end(), bytes.begin() + static_cast<long>(c.offset));
        CMidiFile song;
        song.SetLyric(0, "keep");
        ArchiveReader in(bytes);
        Archive ar(in);
        EXPECT_THROW(song.Serialize(ar), FormatError);
        EXPECT_EQ(song.GetLyric(0), "keep");
        EXPECT_EQ(song.GetTrackCount(), 3);
        EXPECT_EQ(song.GetTicksPerQuarter(), 120);
    }
}

TEST(SongFormat, HostileTailValuesFail) {
    // The last items of the part: a chord type above 24, a data block larger
    // than the data.
    const Bytes fixture = FixtureSong(0x1020, kDravik);
    const std::size_t blockSize = fixture.size() - 7;  // u32 size, then 3 bytes
    const std::size_t lastChordType = blockSize - 2;
    struct Case {
        const char* name;
        std::size_t offset;
        Bytes value;
    };
    const Case cases[] = {
        {"chord type 25", lastChordType, {25}},
        {"chord type 0xFF", lastChordType, {0xFF}},
        {"a data block beyond the data", blockSize, {4, 0, 0, 0}},
        {"a 4 GB data block", blockSize, {0xFF, 0xFF, 0xFF, 0xFF}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Bytes bytes = fixture;
        std::copy(c.value.begin(), c.value.end(), bytes.begin() + static_cast<long>(c.offset));
        CMidiFile song;
        const Bytes before = Store(song);
        ArchiveReader in(bytes);
        Archive ar(in);
        EXPECT_THROW(song.Serialize(ar), FormatError);
        EXPECT_EQ(Store(song), before);
    }
}

TEST(SongFormat, SavingAndLoadingAgainDoesNotGrow) {
    CMidiFile song;
    FillRichSong(song);
    Bytes saved = Store(song);
    for (int round = 0; round < 4; ++round) {
        CMidiFile next;
        Load(next, saved);
        const Bytes again = Store(next);
        ASSERT_EQ(again, saved) << "round " << round;
        EXPECT_EQ(next.GetTempoList()->GetCount(), 2u);
        EXPECT_EQ(next.GetChordArray()->GetCount(), song.GetChordArray()->GetCount());
        saved = again;
    }
    // Loading over the same song object again and again holds too.
    for (int round = 0; round < 3; ++round) {
        Load(song, saved);
        EXPECT_EQ(Store(song), saved);
    }
}

// A key outside -7..7 in a stored file stays as it was stored (it sounds as
// C major), so that loading and storing again changes no byte and no pitch.
TEST(SongFormat, AStoredKeyOutsideTheUsualRangeRoundTrips) {
    CMidiFile song;
    ASSERT_TRUE(song.GetMeasures()->SetKeySignature(1, 12));
    ASSERT_TRUE(song.GetMeasures()->SetKeySignature(3, -100));
    const Bytes saved = Store(song);
    CMidiFile back;
    Load(back, saved);
    EXPECT_EQ(back.GetMeasures()->GetKeySignature(1), 12);
    EXPECT_EQ(back.GetMeasures()->GetKeySignature(3), -100);
    EXPECT_EQ(Store(back), saved);
    CNoteData note;
    note.SetTick(static_cast<int32_t>(back.GetMeasures()->GetMeasureStartTick(1)));
    note.key = 64;
    EXPECT_EQ(back.NoteToMidiKey(note), 64);  // tonic offset 0
}

TEST(SongFormat, ANewSongRoundTrips) {
    CMidiFile song;
    const Bytes saved = Store(song);
    CMidiFile back;
    Load(back, saved);
    EXPECT_EQ(Store(back), saved);
    EXPECT_EQ(back.GetTempoList()->GetCount(), 1u);
    EXPECT_EQ(back.GetChordArray()->GetCount(), 25);
    EXPECT_EQ(back.GetMeasures()->GetMeasureCount(), 100u);
}

TEST(SongFormat, AStoredFileWithoutTickZeroItemsKeepsTheNewSongsOnes) {
    // Tempo only at 960, one chord value at 480: the new song's tempo 120 and
    // its 25 seeds stay in front.
    Builder f;
    f.raw(kDravik).u16(120).u16(1).u32(4);
    f.u32(1).u32(960).u16(80);
    f.u32(0).u32(0);
    f.u8(1).u32(1).u32(0).u32(0).str("");
    f.u32(1).u32(480).u8(0).u8(9);
    CMidiFile song;
    Load(song, f.b);
    EXPECT_EQ(Tempi(song.GetTempoList()), (std::vector<std::pair<int32_t, int>>{{0, 120}, {960, 80}}));
    EXPECT_EQ(song.GetChordArray()->GetCount(), 26);
    EXPECT_EQ(song.GetChordArray()->GetAt(25)->value, 9);
    ASSERT_EQ(song.GetMeasures()->GetCount(), 1);  // the new song's 4/4
    EXPECT_EQ(song.GetMeasures()->GetBeatsPerMeasure(0), 4);
    // One track: no data-block section even at 0x1020; the part ends with the
    // chord values, and storing writes none either.
    const Bytes saved = Store(song);
    const Bytes lastChord = {0xE0, 0x01, 0, 0, 0, 9};
    EXPECT_TRUE(std::equal(lastChord.begin(), lastChord.end(), saved.end() - 6));
}

TEST(SongFormat, DeletedNotesAndMembersAreNotStored) {
    CNoteList list;
    auto plain = std::make_unique<CNoteData>(60, 100, 30, 0);
    auto gone = std::make_unique<CNoteData>(61, 100, 30, 0);
    gone->flags = CNoteData::kDeleted;
    gone->SetTick(10);
    auto head = std::make_unique<CNoteData>(0, 0, 90, 0);  // all members deleted
    head->flags = CNoteData::kGroupKind1;
    head->SetTick(90);
    auto member = std::make_unique<CNoteData>(62, 100, 30, 0);
    member->flags = CNoteData::kGroupKind1 | CNoteData::kDeleted;
    member->SetTick(90);
    head->AppendMember(std::move(member));
    auto goneHead = std::make_unique<CNoteData>(0, 0, 90, 0);
    goneHead->flags = CNoteData::kGroupKind1 | CNoteData::kDeleted;
    goneHead->SetTick(180);
    auto visibleMember = std::make_unique<CNoteData>(63, 100, 30, 0);
    visibleMember->flags = CNoteData::kGroupKind1;
    visibleMember->SetTick(180);
    goneHead->AppendMember(std::move(visibleMember));
    auto hint = list.GetHeadPosition();
    list.InsertByTickFrom(hint, std::move(plain));
    list.InsertByTickFrom(hint, std::move(gone));
    list.InsertByTickFrom(hint, std::move(head));
    list.InsertByTickFrom(hint, std::move(goneHead));

    ArchiveWriter out;
    Archive ar(out);
    list.Serialize(ar);
    Builder expect;
    expect.u32(2).note(60, 100, 0, 0, 0, 30).note(0, 0, 0, 2, 90, 90).u32(0);
    EXPECT_EQ(out.GetBytes(), expect.b);
}

TEST(SongFormat, AChainOfThreeListsComesBackInOrder) {
    CMidiFile song;
    CNoteList* first = song.GetNoteList(0);
    first->InsertNewNote(std::make_unique<CNoteData>(60, 100, 30, 0));
    first->AppendList()->InsertNewNote(std::make_unique<CNoteData>(50, 100, 30, 0));
    first->AppendList()->InsertNewNote(std::make_unique<CNoteData>(40, 100, 30, 0));
    CMidiFile back;
    Load(back, Store(song));
    const CNoteList* list = back.GetNoteList(0);
    ASSERT_EQ(list->GetChainLength(), 3);
    for (int i = 0, key = 60; i < 3; ++i, key -= 10) {
        const CNoteList* l = const_cast<CNoteList*>(list)->GetListAt(i);
        ASSERT_EQ(l->GetCount(), 1u);
        EXPECT_EQ(l->GetHead()->key, key);
        EXPECT_EQ(l->GetChainIndex(), i);
        EXPECT_EQ(l->GetSong(), &back);
    }
}

TEST(SongFormat, NotesOutOfOrderInAFileLoadInTickOrder) {
    Builder f;
    f.raw(kDravik).u16(120).u16(1).u32(4);
    f.u32(0).u32(0).u32(0);
    f.u8(1).u32(1);
    f.u32(3).note(60, 1, 0, 0, 480, 10).note(61, 2, 0, 0, 0, 10).note(62, 3, 0, 0, 480, 10);
    f.u32(0).str("");
    f.u32(0);
    CMidiFile song;
    Load(song, f.b);
    std::vector<int32_t> ticks;
    for (const CNoteData& n : *song.GetNoteList(0)) ticks.push_back(n.GetTick());
    EXPECT_EQ(ticks, (std::vector<int32_t>{0, 480, 480}));
}

TEST(SongFormat, LongLyricsUseTheSixteenBitPrefix) {
    CMidiFile song;
    song.SetTrackCount(1);
    const std::string lyric(300, 'a');
    song.SetLyric(0, lyric);
    const Bytes saved = Store(song);
    Bytes expect = {0xFF, 0x2C, 0x01};
    expect.insert(expect.end(), lyric.begin(), lyric.end());
    EXPECT_NE(std::search(saved.begin(), saved.end(), expect.begin(), expect.end()), saved.end());
    CMidiFile back;
    Load(back, saved);
    EXPECT_EQ(back.GetLyric(0), lyric);
}

TEST(SongFormat, LoadingReplacesTheStoredContentsAndKeepsTheRest) {
    CMidiFile song;
    song.SetTrackName(0, "Melody");
    song.SetSplitKey(55);
    song.SetPunctuation(",.;");
    CNoteList* list = song.GetNoteList(0);
    list->InsertNewNote(std::make_unique<CNoteData>(70, 100, 30, 0));
    list->AppendList()->InsertNewNote(std::make_unique<CNoteData>(71, 100, 30, 0));
    auto symbol = std::make_unique<CSymbolData>();
    song.GetSymbolList(0)->InsertSymbol(std::move(symbol));
    ASSERT_TRUE(list->GetUndoList()->CanUndo());

    Load(song, FixtureSong(0x1020, kDravik));
    ExpectFixtureSong(song, 0x1020, false);
    EXPECT_EQ(song.GetTrackName(0), "Melody");
    EXPECT_EQ(song.GetSplitKey(), 55);
    EXPECT_EQ(song.GetPunctuation(), ",.;");
    EXPECT_TRUE(song.GetSymbolList(0)->IsEmpty());
    // The track's undo list is empty and still shared with its symbol list.
    EXPECT_EQ(song.GetNoteList(0), list);
    EXPECT_FALSE(list->GetUndoList()->CanUndo());
    EXPECT_EQ(song.GetSymbolList(0)->GetUndoList(), list->GetUndoList());
}

// Loading goes over the same fields as SwapContents, but takes only what the
// part stores: the rest of the song, and the objects that other things point
// at (note and symbol lists, song info, text converter), stay.
TEST(SongFormat, LoadingKeepsWhatThePartDoesNotStore) {
    const uint8_t big5ToGb[2] = {}, gbToBig5[2] = {};
    CMidiFile song;
    song.SetCodeTables(big5ToGb, gbToBig5);
    song.SetFormat(0);
    song.SetImportError(CMidiFile::kImportTooManyTracks);
    song.GetSongInfo()->SetTitle("Kept/Title/");
    song.SetTextConverter(std::make_unique<CTextCodeConverter>(big5ToGb, gbToBig5));
    song.GetSongInfo()->ConvertParts(song.GetTextConverter());
    const CSongInfo* info = song.GetSongInfo();
    const CTextCodeConverter* converter = song.GetTextConverter();
    const CSymbolList* symbols = song.GetSymbolList(0);
    CNoteData* sounding = song.GetNoteList(0)->InsertNewNote(std::make_unique<CNoteData>(70, 100, 30, 0));
    CMidiFileTestPeer::Set(song, 5, sounding);

    qk::ScopedCodePage page(qk::CodePage::kSimplifiedChinese);
    Load(song, FixtureSong(0x1020, kZelnor));
    ExpectFixtureSong(song, 0x1020, true);
    EXPECT_EQ(song.GetBig5ToGbTable(), big5ToGb);
    EXPECT_EQ(song.GetGbToBig5Table(), gbToBig5);
    EXPECT_EQ(song.GetFormat(), 0);
    EXPECT_EQ(song.GetImportError(), CMidiFile::kImportTooManyTracks);
    EXPECT_EQ(song.GetSongInfo(), info);
    EXPECT_EQ(song.GetSongInfo()->GetPart(1), "Title");
    EXPECT_EQ(song.GetSymbolList(0), symbols);
    // The converter object stays (the song info points at it) and takes the
    // state of the load's: the system language of the code page in force.
    EXPECT_EQ(song.GetTextConverter(), converter);
    EXPECT_EQ(song.GetSongInfo()->GetConverter(), converter);
    EXPECT_EQ(song.GetTextConverter()->SystemLanguage(), qk::CodePage::kSimplifiedChinese);
    // The old notes are gone, and no slot points at them.
    EXPECT_EQ(CMidiFileTestPeer::Get(song, 5), nullptr);
}

TEST(SongFormat, LyricsAreConvertedToTheSystemsCodePage) {
    std::vector<uint8_t> big5ToGb, gbToBig5;
    const std::string dir = std::string(QK_APP_DIR) + "/Resources/";
    ASSERT_TRUE(LoadCodeTable(dir + kBig5ToGbTableName, big5ToGb) && LoadCodeTable(dir + kGbToBig5TableName, gbToBig5));
    const std::string big5 = testing_support::Big5("我有心採一朵戴，又怕看花的人兒罵。");
    const std::string gb = testing_support::Gb("我有心采一朵戴，又怕看花的人儿骂。");
    Builder f;
    f.raw(kDravik).u16(120).u16(2).u32(4);
    f.u32(0).u32(0).u32(0);
    f.u8(1).u32(1).u32(0).u32(0).u8(static_cast<uint8_t>(big5.size())).raw(big5);
    f.u8(1).u32(1).u32(0).u32(0).str("abc");
    f.u32(0).u32(0);
    {
        qk::ScopedCodePage page(qk::CodePage::kSimplifiedChinese);
        CMidiFile song;
        song.SetCodeTables(big5ToGb.data(), gbToBig5.data());
        Load(song, f.b);
        EXPECT_EQ(song.GetLyric(0), gb);
        EXPECT_EQ(song.GetLyric(1), "abc");
        ASSERT_NE(song.GetTextConverter(), nullptr);
        // Found in Big5 and converted: the song's texts are in GB2312 now,
        // and that is what the song says they are in.
        EXPECT_EQ(song.GetTextConverter()->DetectedLanguage(), qk::CodePage::kSimplifiedChinese);
        EXPECT_EQ(qk::ToUtf8(song.GetLyric(0), qk::SongTextCodePage(song)), "我有心采一朵戴，又怕看花的人儿骂。");
    }
    {
        qk::ScopedCodePage page(qk::CodePage::kTraditionalChinese);
        CMidiFile song;
        song.SetCodeTables(big5ToGb.data(), gbToBig5.data());
        Load(song, f.b);
        EXPECT_EQ(song.GetLyric(0), big5);  // already in the system's code page
    }
}

TEST(SongFormat, SymbolUndoThroughTheTracksUndoList) {
    CMidiFile song;
    CSymbolList& symbols = *song.GetSymbolList(1);
    auto a = std::make_unique<CSymbolData>();
    a->startTick = 480;
    auto b = std::make_unique<CSymbolData>();
    b->startTick = 120;
    CSymbolData* first = symbols.InsertSymbol(std::move(a));
    CSymbolData* second = symbols.InsertSymbol(std::move(b));
    EXPECT_EQ(symbols.GetHead(), second);  // before the symbol that starts later
    CActionNoteList& undo = *song.GetNoteList(1)->GetUndoList();
    EXPECT_EQ(undo.GetCount(), 2u);
    EXPECT_TRUE(symbols.DeleteSymbol(first));
    EXPECT_FALSE(symbols.DeleteSymbol(first));  // already deleted
    EXPECT_TRUE(first->IsDeleted());
    auto stored = [&] {
        ArchiveWriter out;
        StoreSymbolList(out, symbols);
        ArchiveReader in(out.GetBytes());
        return in.ReadU32();
    };
    EXPECT_EQ(stored(), 1u);
    undo.Undo();  // the deletion
    EXPECT_FALSE(first->IsDeleted());
    EXPECT_EQ(undo.GetLastToggledTick(), 480);
    EXPECT_EQ(stored(), 2u);
    undo.Undo();  // the insertion of the second symbol
    EXPECT_TRUE(second->IsDeleted());
    EXPECT_EQ(stored(), 1u);
    undo.Redo();
    EXPECT_FALSE(second->IsDeleted());
    // Notes and symbols share the track's list: a note step replaces the
    // redo tail (the deletion step) and goes on top.
    song.GetNoteList(1)->InsertNewNote(std::make_unique<CNoteData>(60, 100, 30, 0));
    EXPECT_EQ(undo.GetCount(), 3u);
    // Uncommitted symbol edits are reverted by RevertPending.
    auto c = std::make_unique<CSymbolData>();
    CSymbolData* third = symbols.InsertSymbol(std::move(c), false);
    EXPECT_EQ(undo.GetCount(), 3u);
    undo.RevertPending();
    EXPECT_TRUE(third->IsDeleted());
    // A symbol of another list is refused.
    CSymbolData foreign;
    EXPECT_FALSE(symbols.DeleteSymbol(&foreign));
}

// The seed corpus of the song-format fuzz target: byte 0 chooses the kind
// (0 song part, 1 symbol stream, 2 system-message table: byte 0 / 3) and the
// version of a song part (byte 0 % 3: 0x1000, 0x1010, 0x1020). Run with
// QK_WRITE_FUZZ_CORPUS=1 to write the files again; otherwise every file must
// load and store back.
TEST(SongFormat, FuzzCorpusLoads) {
    const std::string dir = std::string(QK_SOURCE_DIR) + "/model/fuzz/songformat_corpus/";
    struct Seed {
        const char* name;
        uint8_t selector;
        Bytes bytes;
    };
    std::vector<Seed> seeds;
    {
        CMidiFile fresh;
        seeds.push_back({"new_song_1020", 2, Store(fresh)});
        CMidiFile rich;
        FillRichSong(rich);
        seeds.push_back({"rich_song_1020", 2, Store(rich)});
        seeds.push_back({"fixture_1000", 0, FixtureSong(0x1000, kDravik)});
        seeds.push_back({"fixture_1010", 1, FixtureSong(0x1010, kZelnor)});
        CMidiFile withSymbols;
        withSymbols.SetTrackCount(2);
        auto grace = std::make_unique<CSymbolData>();
        grace->type = CSymbolData::kGraceNotes;
        CGraceRecord g;
        g.count = 2;
        g.octave = {4, 5, 0};
        grace->SetGraceRecord(&g);
        withSymbols.GetSymbolList(1)->InsertSymbol(std::move(grace));
        auto text = std::make_unique<CSymbolData>();
        text->type = 4;
        text->text = "rit.";
        text->startTick = 480;
        withSymbols.GetSymbolList(0)->InsertSymbol(std::move(text));
        ArchiveWriter out;
        StoreSymbolStream(out, withSymbols);
        seeds.push_back({"symbol_stream", 3, out.TakeBytes()});
        CSystemMsgData table;
        table.SetMessage(0, "GM On", {0xF0, 0x7E, 0x7F, 0x09, 0x01, 0xF7}, true);
        ArchiveWriter tableOut;
        Archive tableAr(tableOut);
        table.Serialize(tableAr);
        seeds.push_back({"message_table", 6, tableOut.TakeBytes()});
    }
    if (std::getenv("QK_WRITE_FUZZ_CORPUS") != nullptr) {
        for (const Seed& s : seeds) {
            std::ofstream f(dir + s.name, std::ios::binary);
            f.put(static_cast<char>(s.selector));
            f.write(reinterpret_cast<const char*>(s.bytes.data()), static_cast<std::streamsize>(s.bytes.size()));
            ASSERT_TRUE(f.good()) << s.name;
        }
    }
    for (const Seed& s : seeds) {
        SCOPED_TRACE(s.name);
        std::ifstream f(dir + s.name, std::ios::binary);
        ASSERT_TRUE(f.good()) << "missing corpus file";
        const Bytes file((std::istreambuf_iterator<char>(f)), std::istreambuf_iterator<char>());
        ASSERT_FALSE(file.empty());
        EXPECT_EQ(file[0], s.selector);
        ArchiveReader in(file.data() + 1, file.size() - 1);
        const uint32_t versions[] = {0x1000, 0x1010, 0x1020};
        switch (file[0] / 3 % 3) {
        case 0: {
            CMidiFile song;
            Archive ar(in, SerialContext{versions[file[0] % 3]});
            EXPECT_NO_THROW(song.Serialize(ar));
            break;
        }
        case 1: {
            CMidiFile song;
            song.SetTrackCount(CMidiFile::kMaxTracks);
            EXPECT_NO_THROW(LoadSymbolStream(in, song));
            break;
        }
        default: {
            CSystemMsgData table;
            Archive ar(in);
            EXPECT_NO_THROW(table.Serialize(ar));
        }
        }
        EXPECT_TRUE(in.AtEnd());
    }
}

// A list loads behind what it holds: in tick order, items of equal tick in the
// order held and then read; a read that fails leaves the list as it was.
TEST(SongFormat, ListsLoadBehindTheirItemsAndAFailedLoadTakesItsItemsBack) {
    CEventList events;
    events.SetController(7, 100, 1, true);
    events.SetController(7, 300, 2, true);
    Builder f;
    f.u32(3);
    for (const auto& [value, tick] : std::vector<std::pair<uint8_t, uint32_t>>{{3, 300}, {4, 0}, {5, 200}})
        f.u8(0xB0).u8(7).u8(value).u32(tick);
    {
        ArchiveReader in(f.b);
        Archive ar(in);
        events.Serialize(ar);
    }
    std::vector<std::pair<int, int32_t>> got;
    for (const CEventData& e : events) got.emplace_back(e.data2, e.GetTick());
    EXPECT_EQ(got, (std::vector<std::pair<int, int32_t>>{{4, 0}, {1, 100}, {5, 200}, {2, 300}, {3, 300}}));

    Builder cut;
    cut.u32(2).u8(0xB0).u8(7).u8(9).u32(50).u8(0xB0).u8(7);  // refused: the second event ends early
    ArchiveReader in(cut.b);
    Archive ar(in);
    EXPECT_THROW(events.Serialize(ar), FormatError);
    got.clear();
    for (const CEventData& e : events) got.emplace_back(e.data2, e.GetTick());
    EXPECT_EQ(got.size(), 5u);
    EXPECT_EQ(got.front(), (std::pair<int, int32_t>{4, 0}));

    // The second note heads a group of five members, of which one is there:
    // the first note was read and is taken back.
    CNoteList notes;
    Builder bad;
    bad.u32(2).note(60, 1, 0, 0, 480, 10).note(61, 2, 0, CNoteData::kGroupKind1, 0, 10).u32(5);
    bad.note(62, 3, 0, 0, 0, 5);
    ArchiveReader badIn(bad.b);
    Archive badAr(badIn);
    EXPECT_THROW(notes.Serialize(badAr), FormatError);
    EXPECT_TRUE(notes.IsEmpty());
}
