#include "chordview/core/gridedits.h"

#include <algorithm>

#include "model/chords.h"

namespace qk::chordgrid {

namespace {

class EditGroup : public DocEdit {
public:
    EditGroup(std::vector<std::unique_ptr<DocEdit>> edits, const DocChangeHint& hint)
        : edits_(std::move(edits)), hint_(hint) {}
    DocChangeHint Undo(CQkDocumentData& doc) override {
        for (auto it = edits_.rbegin(); it != edits_.rend(); ++it) (*it)->Undo(doc);
        return hint_;
    }
    DocChangeHint Redo(CQkDocumentData& doc) override {
        for (auto& e : edits_) e->Redo(doc);
        return hint_;
    }
    bool CanRecord(const CQkDocumentData& doc) const override {
        return std::all_of(edits_.begin(), edits_.end(), [&](const auto& e) { return e->CanRecord(doc); });
    }

private:
    std::vector<std::unique_ptr<DocEdit>> edits_;
    DocChangeHint hint_;
};

// Sets a value at exactly a tick without touching other ticks: an item of
// the type there is replaced (the array then hears of the change).
void PutValue(CChordPtrArray& chords, int type, int32_t tick, int value) {
    for (int i = chords.GetCount() - 1; i >= 0; --i) {
        const CChordData* d = chords.GetAt(i);
        if (d->GetTick() < tick) break;
        if (d->GetTick() == tick && d->type == type) {
            chords.RemoveAt(i);
            break;
        }
    }
    chords.InsertByTick(std::make_unique<CChordData>(tick, static_cast<uint8_t>(type), static_cast<uint8_t>(value)));
}

}  // namespace

std::unique_ptr<DocEdit> MakeEditGroup(std::vector<std::unique_ptr<DocEdit>> edits, const DocChangeHint& hint) {
    edits.erase(std::remove(edits.begin(), edits.end(), nullptr), edits.end());
    if (edits.empty()) return nullptr;
    if (edits.size() == 1) return std::move(edits.front());
    return std::make_unique<EditGroup>(std::move(edits), hint);
}

void WriteCurveStroke(CChordPtrArray& chords, int type, const std::vector<CurvePoint>& points, CurveStroke stroke,
                      const std::function<int32_t(int)>& tickAt, const std::function<int(int)>& valueOfY) {
    if (points.empty()) return;
    const CurvePoint& firstPoint = points.front();
    const CurvePoint& lastPoint = points.back();
    int32_t low = points.front().tick, high = points.front().tick;
    const std::vector<CurvePoint> ends = {firstPoint, lastPoint};
    for (const CurvePoint& p : stroke == CurveStroke::kLine ? ends : points) {
        low = std::min(low, p.tick);
        high = std::max(high, p.tick);
    }
    low = std::max<int32_t>(low, 0);
    for (int i = chords.GetCount() - 1; i >= 0; --i) {
        const CChordData* d = chords.GetAt(i);
        if (d->type == type && d->GetTick() > 0 && d->GetTick() >= low && d->GetTick() <= high) chords.RemoveAt(i);
    }
    switch (stroke) {
        case CurveStroke::kDelete: break;
        case CurveStroke::kWrite:
            for (const CurvePoint& p : points)
                if (p.tick >= 0) PutValue(chords, type, p.tick, p.value);
            break;
        case CurveStroke::kLine: {
            const CurvePoint& left = firstPoint.x <= lastPoint.x ? firstPoint : lastPoint;
            const CurvePoint& right = firstPoint.x <= lastPoint.x ? lastPoint : firstPoint;
            if (left.x == right.x) {
                if (left.tick >= 0) PutValue(chords, type, left.tick, left.value);
                break;
            }
            bool wrote = false;
            int lastY = 0;
            for (int x = left.x; x <= right.x; ++x) {
                const int y = left.y + (right.y - left.y) * (x - left.x) / (right.x - left.x);
                if (wrote && y == lastY) continue;
                const int32_t tick = tickAt(x);
                if (tick < 0) continue;
                PutValue(chords, type, tick, valueOfY(y));
                wrote = true;
                lastY = y;
            }
            break;
        }
    }
}

}  // namespace qk::chordgrid
