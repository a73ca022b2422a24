// The native song format: the song part of a document and the stored forms of
// the event list and the tempo map.
//
// Song part, in this order (all integers little-endian):
//   17-byte signature without terminator: "Zelnor Music Data" when the song's
//     absolute-key flag is set, "Dravik Music Data" when it is clear
//   u16 ticks per quarter, u16 track count (at most 100), u32 song length in
//     measures
//   tempo map, measure table, measure marks
//   per track 0 .. count - 1: u8 track byte, the note lists (from version
//     0x1010 on a u32 number of lists of the track's chain followed by each
//     list; below it the first list only), the event list, the lyric string
//   chord and style values
//   from version 0x1020 on and with at least 2 tracks: per track 1 .. count - 1
//     a u32 size and that many bytes of the track's data block
#include <cstring>
#include <string>
#include <vector>

#include "platform/archive.h"
#include "model/midifile.h"
#include "model/songtexts.h"

namespace {

constexpr char kAbsoluteKeySignature[] = "Zelnor Music Data";
constexpr char kRelativeKeySignature[] = "Dravik Music Data";
constexpr std::size_t kSignatureLength = 17;
static_assert(sizeof kAbsoluteKeySignature == kSignatureLength + 1);
static_assert(sizeof kRelativeKeySignature == kSignatureLength + 1);

// A tick as stored (u32) to a tick of the model (clamped to 0..INT32_MAX).
int64_t StoredTick(uint32_t tick) { return int64_t{tick}; }

// Whether the items appended to a list arrive in tick order (behind the
// list's last item).
class InOrder {
public:
    explicit InOrder(const CMidiObject* tail) : last_(tail != nullptr ? tail->GetTick() : 0) {}
    void Next(const CMidiObject& item) {
        inOrder_ = inOrder_ && item.GetTick() >= last_;
        last_ = item.GetTick();
    }
    explicit operator bool() const { return inOrder_; }

private:
    int32_t last_;
    bool inOrder_ = true;
};

}  // namespace

// ---- CEventList, CTempoList -------------------------------------------------

void CEventList::Serialize(Archive& ar) {
    if (ar.IsStoring()) {
        ArchiveWriter& out = ar.Writer();
        out.WriteU32(static_cast<uint32_t>(GetCount()));
        for (const CEventData& e : *this) {
            out.WriteU8(e.status);
            out.WriteU8(e.data1);
            out.WriteU8(e.data2);
            out.WriteU32(static_cast<uint32_t>(e.GetTick()));
        }
        return;
    }
    ArchiveReader& in = ar.Reader();
    const uint32_t count = in.ReadU32();
    in.CheckCount(count, 7, "events");
    // Appended as they come, then put in tick order (the file's order for
    // equal ticks, behind the items the list held). A failed read takes them
    // back.
    const std::size_t held = GetCount();
    InOrder inOrder(GetTail());
    try {
        for (uint32_t i = 0; i < count; ++i) {
            const uint8_t status = in.ReadU8();
            const uint8_t d1 = in.ReadU8();
            const uint8_t d2 = in.ReadU8();
            auto e = std::make_unique<CEventData>(status, d1, d2);
            e->SetTick(StoredTick(in.ReadU32()));
            inOrder.Next(*e);
            AddTail(std::move(e));
        }
    } catch (...) {
        TruncateTo(held);
        throw;
    }
    if (!inOrder) SortItemsByTick();
}

void CTempoList::Serialize(Archive& ar) {
    if (ar.IsStoring()) {
        ArchiveWriter& out = ar.Writer();
        out.WriteU32(static_cast<uint32_t>(GetCount()));
        for (const CTempoData& t : *this) {
            out.WriteU32(static_cast<uint32_t>(t.GetTick()));
            out.WriteU16(static_cast<uint16_t>(t.GetTempo()));
        }
        return;
    }
    ArchiveReader& in = ar.Reader();
    const uint32_t count = in.ReadU32();
    in.CheckCount(count, 6, "tempo changes");
    std::vector<std::unique_ptr<CTempoData>> items;
    items.reserve(count);
    bool atZero = false;
    for (uint32_t i = 0; i < count; ++i) {
        const uint32_t tick = in.ReadU32();
        auto t = std::make_unique<CTempoData>(0, in.ReadU16());
        t->SetTick(StoredTick(tick));
        atZero = atZero || t->GetTick() == 0;
        items.push_back(std::move(t));
    }
    if (atZero) {
        for (Position pos = GetHeadPosition(); pos != End() && GetObjectAt(pos)->GetTick() == 0;) pos = RemoveAt(pos);
    }
    // Behind the items the list keeps, in tick order as events and notes load.
    InOrder inOrder(GetTail());
    for (auto& t : items) {
        inOrder.Next(*t);
        AddTail(std::move(t));
    }
    if (!inOrder) SortItemsByTick();
}

// ---- note lists ----------------------------------------------------------------

namespace {

constexpr std::size_t kNoteRecordBytes = 12;

void WriteNoteRecord(ArchiveWriter& out, const CNoteData& note) {
    out.WriteU8(note.key);
    out.WriteU8(note.velocity);
    out.WriteI8(note.accidental);
    out.WriteU8(note.flags);
    out.WriteU32(static_cast<uint32_t>(note.GetTick()));
    out.WriteU32(note.length);
}

uint32_t CountVisible(const CNoteData* first) {
    uint32_t n = 0;
    for (const CNoteData* m = first; m != nullptr; m = m->GetNextMember()) n += m->IsVisible() ? 1 : 0;
    return n;
}

}  // namespace

void CNoteData::Serialize(Archive& ar) {
    if (ar.IsStoring()) {
        WriteNoteRecord(ar.Writer(), *this);
        return;
    }
    ArchiveReader& in = ar.Reader();
    in.CheckCount(1, kNoteRecordBytes, "a note");
    key = in.ReadU8();
    velocity = in.ReadU8();
    accidental = in.ReadI8();
    flags = in.ReadU8();
    SetTick(StoredTick(in.ReadU32()));
    length = in.ReadU32();
}

void CNoteList::Serialize(Archive& ar) {
    if (ar.IsStoring()) {
        ArchiveWriter& out = ar.Writer();
        uint32_t count = 0;
        for (const CNoteData& note : *this) count += note.IsVisible() ? 1 : 0;
        out.WriteU32(count);
        for (const CNoteData& note : *this) {
            if (!note.IsVisible()) continue;
            WriteNoteRecord(out, note);
            if (!note.IsGroup()) continue;
            out.WriteU32(CountVisible(note.GetNextMember()));
            for (CNoteData* m = note.GetNextMember(); m != nullptr; m = m->GetNextMember()) {
                if (m->IsVisible()) WriteNoteRecord(out, *m);
            }
        }
        return;
    }
    ArchiveReader& in = ar.Reader();
    const uint32_t count = in.ReadU32();
    in.CheckCount(count, kNoteRecordBytes, "notes");
    // Appended as they come, then put in tick order (the file's order for
    // equal ticks, behind the notes the list held). A failed read takes them
    // back.
    const std::size_t held = GetCount();
    InOrder inOrder(GetTail());
    try {
        for (uint32_t i = 0; i < count; ++i) {
            auto note = std::make_unique<CNoteData>();
            note->Serialize(ar);
            inOrder.Next(*note);
            if (note->IsGroup()) {
                const uint32_t count = in.ReadU32();
                in.CheckCount(count, kNoteRecordBytes, "group members");
                std::vector<std::unique_ptr<CNoteData>> members(count);
                for (auto& member : members) {
                    member = std::make_unique<CNoteData>();
                    member->Serialize(ar);
                }
                // Chained in file order, from the back so that no chain is walked.
                for (std::size_t k = members.size(); k > 1; --k) members[k - 2]->AppendMember(std::move(members[k - 1]));
                if (!members.empty()) note->AppendMember(std::move(members[0]));
            }
            AddTail(std::move(note));
        }
    } catch (...) {
        TruncateTo(held);
        throw;
    }
    if (!inOrder) SortItemsByTick();
}

namespace {

// The track's chain: from version 0x1010 on the number of lists and each list;
// below it the first list only.
void StoreNoteChain(Archive& ar, CNoteList& first) {
    if (ar.GetVersion() >= kFileVersion1010) {
        ar.Writer().WriteU32(static_cast<uint32_t>(first.GetChainLength()));
        for (CNoteList* list = &first; list != nullptr; list = list->GetNextList()) list->Serialize(ar);
    } else {
        first.Serialize(ar);
    }
}

// Loads into the first list of a new song's track (and lists it adds behind
// it). A stored count of 0 lists reads the first list as 1 does.
void LoadNoteChain(Archive& ar, CNoteList& first) {
    uint32_t lists = 1;
    if (ar.GetVersion() >= kFileVersion1010) {
        ArchiveReader& in = ar.Reader();
        lists = in.ReadU32();
        in.CheckCount(lists, 4, "note lists");
    }
    first.Serialize(ar);
    for (uint32_t i = 1; i < lists; ++i) first.AppendList()->Serialize(ar);
}

}  // namespace

// ---- the song part ---------------------------------------------------------------

int CMidiFile::Serialize(Archive& ar) {
    if (ar.IsStoring()) {
        StoreSongPart(ar.Writer(), ar.GetContext());
        return 1;
    }
    // Everything is read into a new song first; this song changes only when
    // the whole part has been read.
    auto loaded = std::make_unique<CMidiFile>();
    loaded->SetCodeTables(big5ToGb_, gbToBig5_);
    loaded->settleTextsOnLoad_ = settleTextsOnLoad_;
    loaded->LoadSongPart(ar.Reader(), ar.GetContext());
    ExchangeContents(*loaded, Contents::kSongPart);
    return 1;
}

void CMidiFile::LoadSongPart(ArchiveReader& in, const SerialContext& context) {
    if (!converter_) converter_ = std::make_unique<CTextCodeConverter>(big5ToGb_, gbToBig5_);

    char signature[kSignatureLength];
    in.ReadBytes(signature, kSignatureLength);
    if (std::memcmp(signature, kAbsoluteKeySignature, kSignatureLength) == 0) {
        absoluteKey_ = 1;
    } else if (std::memcmp(signature, kRelativeKeySignature, kSignatureLength) == 0) {
        absoluteKey_ = 0;
    } else {
        throw FormatError("not a song: unknown signature");
    }

    reserved1_ = 0;
    const uint16_t ticksPerQuarter = in.ReadU16();
    const uint16_t trackCount = in.ReadU16();
    const uint32_t songLength = in.ReadU32();
    if (ticksPerQuarter == 0) throw FormatError("song with 0 ticks per quarter note");
    if (songLength > kMaxSongMeasures) {
        throw FormatError("song of " + std::to_string(songLength) + " measures (at most " +
                          std::to_string(kMaxSongMeasures) + " are allowed)");
    }
    if (trackCount > kMaxTracks) {
        throw FormatError("song with " + std::to_string(trackCount) + " tracks (at most 100 are allowed)");
    }
    SetTicksPerQuarter(ticksPerQuarter);
    trackCount_ = trackCount;
    measures_->SetMeasureCount(songLength);

    Archive ar(in, context);
    tempo_->Serialize(ar);
    measures_->Serialize(ar);
    informs_->Serialize(ar);

    for (int t = 0; t < trackCount_; ++t) {
        const auto i = static_cast<std::size_t>(t);
        trackBytes_[i] = in.ReadU8();
        LoadNoteChain(ar, *noteLists_[i]);
        eventLists_[i]->Serialize(ar);
        lyrics_[i] = in.ReadString();
    }

    // The lyrics' language, and the lyrics in the system's code page when
    // converting keeps every character.
    if (settleTextsOnLoad_) qk::SettleSongTexts(*this);

    chords_->Serialize(ar);

    if (context.version < kFileVersion1020 || trackCount_ < 2) return;
    for (int t = 1; t < trackCount_; ++t) {
        const uint32_t size = in.ReadU32();
        trackData_[static_cast<std::size_t>(t)] = in.ReadByteVector(size);
    }
}

void CMidiFile::StoreSongPart(ArchiveWriter& out, const SerialContext& context) const {
    out.WriteBytes(absoluteKey_ != 0 ? kAbsoluteKeySignature : kRelativeKeySignature, kSignatureLength);
    out.WriteU16(ticksPerQuarter_);
    out.WriteU16(trackCount_);
    out.WriteU32(measures_->GetMeasureCount());

    Archive ar(out, context);
    tempo_->Serialize(ar);
    measures_->Serialize(ar);
    informs_->Serialize(ar);

    for (int t = 0; t < trackCount_; ++t) {
        const auto i = static_cast<std::size_t>(t);
        out.WriteU8(trackBytes_[i]);
        StoreNoteChain(ar, *noteLists_[i]);
        eventLists_[i]->Serialize(ar);
        out.WriteString(lyrics_[i]);
    }

    chords_->Serialize(ar);

    if (context.version < kFileVersion1020 || trackCount_ < 2) return;
    for (int t = 1; t < trackCount_; ++t) {
        const std::vector<uint8_t>& block = trackData_[static_cast<std::size_t>(t)];
        out.WriteU32(static_cast<uint32_t>(block.size()));
        out.WriteBytes(block);
    }
}
