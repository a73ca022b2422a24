#include "model/midiobject.h"

#include <algorithm>
#include <limits>

namespace {

int32_t ClampTick(int64_t tick) {
    return static_cast<int32_t>(std::clamp<int64_t>(tick, 0, std::numeric_limits<int32_t>::max()));
}

}  // namespace

void CMidiObject::SetTick(int64_t tick) { tick_ = ClampTick(tick); }

void CMidiObject::MoveTick(int64_t delta) {
    // Saturate the delta first so that the sum cannot overflow.
    delta = std::clamp<int64_t>(delta, std::numeric_limits<int32_t>::min() * int64_t{2},
                                std::numeric_limits<int32_t>::max() * int64_t{2});
    tick_ = ClampTick(int64_t{tick_} + delta);
}

CMidiObjectList::~CMidiObjectList() = default;

CMidiObjectList::Position CMidiObjectList::GetTailPosition() {
    return items_.empty() ? items_.end() : std::prev(items_.end());
}

CMidiObject* CMidiObjectList::GetNextObject(Position& pos) {
    if (pos == items_.end()) return nullptr;
    CMidiObject* item = pos->get();
    ++pos;
    return item;
}

CMidiObject* CMidiObjectList::GetObjectAt(Position pos) const {
    return pos == items_.end() ? nullptr : pos->get();
}

CMidiObject* CMidiObjectList::GetCursorObject() { return GetObjectAt(cursor_); }

CMidiObject* CMidiObjectList::GetNextCursorObject() { return GetNextObject(cursor_); }

CMidiObjectList::Position CMidiObjectList::Find(const CMidiObject* item) {
    if (item == nullptr) return items_.end();
    return std::find_if(items_.begin(), items_.end(), [item](const auto& p) { return p.get() == item; });
}

std::unique_ptr<CMidiObject> CMidiObjectList::DetachAt(Position pos) {
    if (pos == items_.end()) return nullptr;
    WillRemove({pos->get()});
    std::unique_ptr<CMidiObject> item = std::move(*pos);
    const bool cursorHere = cursor_ == pos;
    Position next = items_.erase(pos);
    if (cursorHere) cursor_ = next;
    return item;
}

CMidiObjectList::Position CMidiObjectList::RemoveAt(Position pos) {
    if (pos == items_.end()) return pos;
    WillRemove({pos->get()});
    Position next = std::next(pos);
    if (cursor_ == pos) cursor_ = next;
    items_.erase(pos);
    return next;
}

void CMidiObjectList::RemoveAll() {
    if (!items_.empty()) {
        std::vector<const CMidiObject*> all;
        all.reserve(items_.size());
        for (const auto& item : items_) all.push_back(item.get());
        WillRemove(all);
    }
    items_.clear();
    cursor_ = items_.end();
}

CMidiObjectList::Position CMidiObjectList::InsertByTick(std::unique_ptr<CMidiObject> item) {
    if (!item) return items_.end();
    const int32_t tick = item->GetTick();
    // Items arriving behind everything else are appended at once.
    if (items_.empty() || items_.back()->GetTick() < tick) return items_.insert(items_.end(), std::move(item));
    Position pos = items_.begin();
    while (pos != items_.end() && (*pos)->GetTick() < tick) ++pos;
    return items_.insert(pos, std::move(item));
}

CMidiObjectList::Position CMidiObjectList::InsertByTickFrom(Position& hint, std::unique_ptr<CMidiObject> item) {
    if (!item) return items_.end();
    const int32_t tick = item->GetTick();
    // An item earlier than the one before the hint would break the tick order
    // if placed from the hint: search from the head instead.
    if (hint != items_.begin() && !items_.empty()) {
        Position before = std::prev(hint);
        if ((*before)->GetTick() > tick) hint = items_.begin();
    }
    while (hint != items_.end() && (*hint)->GetTick() <= tick) ++hint;
    if (hint != items_.end()) return items_.insert(hint, std::move(item));
    hint = items_.insert(items_.end(), std::move(item));
    return hint;
}

CMidiObjectList::Position CMidiObjectList::InsertBefore(Position pos, std::unique_ptr<CMidiObject> item) {
    if (!item) return items_.end();
    return items_.insert(pos, std::move(item));
}
