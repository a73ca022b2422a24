// Hostile bytes through the native song format: the song part at each file
// version, the notation-symbol stream and the system-message table.
//
// Byte 0 chooses what the rest is: (byte 0 / 3) % 3 is the kind (0 song part,
// 1 symbol stream, 2 system-message table), byte 0 % 3 the file version
// (0x1000, 0x1010, 0x1020) of a song part. A load either succeeds or throws
// FormatError and leaves its target as it was; what loads stores, and stores
// again after a reload to the same bytes.
#include <cstdlib>
#include <vector>

#include "platform/archive.h"
#include "model/midifile.h"
#include "model/sysmsg.h"

namespace {

void Check(bool ok) {
    if (!ok) std::abort();
}

std::vector<uint8_t> StoreSong(CMidiFile& song) {
    ArchiveWriter out;
    Archive ar(out);
    song.Serialize(ar);
    return out.TakeBytes();
}

std::vector<uint8_t> StoreStream(const CMidiFile& song) {
    ArchiveWriter out;
    StoreSymbolStream(out, song);
    return out.TakeBytes();
}

std::vector<uint8_t> StoreTable(CSystemMsgData& table) {
    ArchiveWriter out;
    Archive ar(out);
    table.Serialize(ar);
    return out.TakeBytes();
}

void FuzzSong(const uint8_t* data, size_t size, uint32_t version) {
    static const std::vector<uint8_t> fresh = [] {
        CMidiFile song;
        return StoreSong(song);
    }();
    CMidiFile song;
    ArchiveReader in(data, size);
    Archive ar(in, SerialContext{version});
    try {
        song.Serialize(ar);
    } catch (const FormatError&) {
        Check(StoreSong(song) == fresh);
        return;
    }
    const std::vector<uint8_t> saved = StoreSong(song);
    CMidiFile again;
    ArchiveReader in2(saved);
    Archive ar2(in2);
    again.Serialize(ar2);  // what we wrote must load
    Check(in2.AtEnd());
    Check(StoreSong(again) == saved);
}

void FuzzSymbolStream(const uint8_t* data, size_t size) {
    CMidiFile song;
    song.SetTrackCount(CMidiFile::kMaxTracks);
    ArchiveReader in(data, size);
    try {
        LoadSymbolStream(in, song);
    } catch (const FormatError&) {
        for (int t = 0; t < CMidiFile::kMaxTracks; ++t) Check(song.GetSymbolList(t)->IsEmpty());
        return;
    }
    const std::vector<uint8_t> saved = StoreStream(song);
    CMidiFile again;
    again.SetTrackCount(CMidiFile::kMaxTracks);
    ArchiveReader in2(saved);
    LoadSymbolStream(in2, again);
    Check(in2.AtEnd());
    Check(StoreStream(again) == saved);
}

void FuzzMessageTable(const uint8_t* data, size_t size) {
    CSystemMsgData table;
    ArchiveReader in(data, size);
    Archive ar(in);
    try {
        table.Serialize(ar);
    } catch (const FormatError&) {
        Check(table == CSystemMsgData());
        return;
    }
    for (int i = 0; i < CSystemMsgData::kMessageCount; ++i) Check(table.GetMessage(i).GetLength() <= 255);
    const std::vector<uint8_t> saved = StoreTable(table);
    CSystemMsgData again;
    ArchiveReader in2(saved);
    Archive ar2(in2);
    again.Serialize(ar2);
    Check(again == table);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 1) return 0;
    static const uint32_t versions[] = {kFileVersion1000, kFileVersion1010, kFileVersion1020};
    const int kind = (data[0] / 3) % 3;
    const uint32_t version = versions[data[0] % 3];
    switch (kind) {
    case 0:
        FuzzSong(data + 1, size - 1, version);
        break;
    case 1:
        FuzzSymbolStream(data + 1, size - 1);
        break;
    default:
        FuzzMessageTable(data + 1, size - 1);
        break;
    }
    return 0;
}
