// Hostile note clipboard streams pasted into a track that already holds plain
// notes and a triplet group: every read stays inside the bytes, the dry run
// changes nothing, the paste leaves nothing pending and its one undo step
// takes back exactly what it inserted.
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <span>
#include <tuple>
#include <vector>

#include "model/actions.h"
#include "notation-engine/measurewindow.h"
#include "model/midifile.h"
#include "model/notes.h"
#include "notation-engine/notestream.h"

namespace {

void Check(bool ok) {
    if (!ok) std::abort();
}

using Row = std::tuple<int32_t, int, int, int, uint32_t, bool>;

std::vector<Row> Snapshot(CNoteList& list) {
    std::vector<Row> rows;
    for (auto pos = list.GetHeadPosition(); pos != list.End();) {
        const CNoteData* n = list.GetNextObject(pos);
        rows.emplace_back(n->GetTick(), n->key, n->accidental, n->flags, n->length, false);
        for (const CNoteData* m = n->GetNextMember(); m != nullptr; m = m->GetNextMember())
            rows.emplace_back(m->GetTick(), m->key, m->accidental, m->flags, m->length, true);
    }
    return rows;
}

std::vector<std::tuple<int32_t, int, int>> Visible(CNoteList& list) {
    std::vector<std::tuple<int32_t, int, int>> v;
    list.ForEachVisibleNote([&](const CNoteData* n, const CNoteData*) { v.emplace_back(n->GetTick(), n->key, n->flags); });
    return v;
}

void Add(CNoteList& list, int32_t tick, uint8_t key, uint32_t length, uint8_t flags) {
    auto n = std::make_unique<CNoteData>(key, 100, length, 0);
    n->SetTick(tick);
    n->flags = flags;
    list.InsertNote(n, true);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 4) return 0;
    CMidiFile song;
    // Resolution and paste point from the first bytes, the stream after them.
    const uint16_t tpq = static_cast<uint16_t>(data[0] | (data[1] << 8));
    song.SetTicksPerQuarter(tpq == 0 ? 120 : tpq);
    CNoteList& list = *song.GetNoteList(0);
    const int32_t q = song.GetTicksPerQuarter();
    Add(list, 0, 60, 30, 0);
    Add(list, q * 2, 62, 30, 0);
    Add(list, q * 4, 60, static_cast<uint32_t>(q / 3), 0x02);
    Add(list, q * 4 + q / 3, 64, static_cast<uint32_t>(q / 3), 0x02);

    CMeasureWindow w(&song);
    w.SetPastePoint(static_cast<int32_t>(data[2]) * q / 4 - (data[3] & 0x80 ? 1 : 0));
    const std::span<const uint8_t> stream(data + 4, size - 4);

    const auto before = Snapshot(list);
    const auto visibleBefore = Visible(list);
    NoteStreamReader in(stream);
    const int placeable = w.CanPasteNotes(list, in);
    Check(placeable == 0 || placeable == 1);
    Check(Snapshot(list) == before);
    Check(!list.GetUndoList()->HasPendingNotes());

    in.Rewind();
    const size_t records = list.GetUndoList()->GetCount();
    const int pasted = w.PasteNotes(list, in);
    Check(in.GetPosition() <= stream.size());
    Check(!list.GetUndoList()->HasPendingNotes());
    Check(list.GetUndoList()->GetCount() == records + (pasted == 1 ? 1 : 0));
    if (pasted == 1) {
        list.Undo();
        Check(Visible(list) == visibleBefore);
    } else {
        Check(Snapshot(list) == before);
    }
    return 0;
}
