/*
 * Keeps the document's page objects as owned pointers in drawing order and answers queries by page
 * and layer. BringToFront and SendToBack go through Remove, which hands the object back so the
 * same object can be reinserted, while MoveOneStep rotates it in place. HitTest walks from the end
 * so the object drawn last wins, and DrawLayer draws in list order through OnPage. LoadItems
 * builds a separate list and replaces items_ only after every object and the end check have been
 * read.
 */
#include "printview/objects/pageobjectlist.h"

#include <algorithm>

#include "platform/archive.h"

namespace qk {

namespace {
// Smallest stored object: the item's fixed fields and the object's values.
constexpr std::size_t kMinObjectBytes = 4 * 3 + 1 + 4 * 2 + 4 + 8 * 4 + 4 * 4;
}  // namespace

IPageObjectHolder::~IPageObjectHolder() = default;

// Each object is on the heap behind a unique_ptr, so the returned reference stays valid while the
// vector grows, until the object is removed.
CQkCntrItem& PageObjectList::Add(std::unique_ptr<CQkCntrItem> object) {
    items_.push_back(std::move(object));
    return *items_.back();
}

// Matched by address only, so an equal copy of an object is not found.
std::unique_ptr<CQkCntrItem> PageObjectList::Remove(const CStaffPrnCntrItem* object) {
    auto it = std::find_if(items_.begin(), items_.end(), [&](const auto& p) { return p.get() == object; });
    if (it == items_.end()) return nullptr;
    std::unique_ptr<CQkCntrItem> taken = std::move(*it);
    items_.erase(it);
    return taken;
}

// Searches in drawing order, so the rearmost object of that role is returned.
CQkCntrItem* PageObjectList::FindRole(int32_t role) {
    for (auto& p : items_)
        if (p->role == role) return p.get();
    return nullptr;
}

void PageObjectList::BringToFront(const CStaffPrnCntrItem* object) {
    if (auto taken = Remove(object)) items_.push_back(std::move(taken));
}

void PageObjectList::SendToBack(const CStaffPrnCntrItem* object) {
    if (auto taken = Remove(object)) items_.insert(items_.begin(), std::move(taken));
}

// Forward, rotating [it, next] puts the object just after its neighbour and shifts the objects
// between back by one: in ABCDE, moving A on page 0 passes C, which is on every page, giving
// BCADE.
bool PageObjectList::MoveOneStep(const CStaffPrnCntrItem* object, int page, bool forward) {
    auto it = std::find_if(items_.begin(), items_.end(), [&](const auto& p) { return p.get() == object; });
    if (it == items_.end()) return false;
    const auto neighbour = [&](const std::unique_ptr<CQkCntrItem>& p) {
        return p->IsOnPage(page) && p->InFront() == object->InFront();
    };
    if (forward) {
        auto next = std::find_if(it + 1, items_.end(), neighbour);
        if (next == items_.end()) return false;
        std::rotate(it, it + 1, next + 1);
    } else {
        // The reverse iterator made from it starts at the element before the object; base() of the
        // match points one past it, so prev is the neighbour itself, e.g. E back on page 0 skips D
        // (other layer) and lands before C: ABECD.
        auto before = std::find_if(std::make_reverse_iterator(it), items_.rend(), neighbour);
        if (before == items_.rend()) return false;
        auto prev = std::prev(before.base());
        std::rotate(prev, it, it + 1);
    }
    return true;
}

std::vector<CQkCntrItem*> PageObjectList::OnPage(int page, bool front) const {
    std::vector<CQkCntrItem*> out;
    for (const auto& p : items_)
        if (p->IsOnPage(page) && p->InFront() == front) out.push_back(p.get());
    return out;
}

CQkCntrItem* PageObjectList::HitTest(Point pt, int page, const PagePlacement& placement) const {
    for (auto it = items_.rbegin(); it != items_.rend(); ++it)
        if ((*it)->IsOnPage(page) && (*it)->PlacedRect(placement).Contains(pt)) return it->get();
    return nullptr;
}

void PageObjectList::DrawLayer(Canvas& canvas, int page, bool front, const PagePlacement& placement) const {
    for (CQkCntrItem* object : OnPage(page, front)) object->Draw(canvas, object->PlacedRect(placement));
}

void PageObjectList::ShiftFree(double dxMm, double dyMm) {
    for (auto& p : items_) {
        if (p->alignment != kAlignFree) continue;
        p->left += dxMm;
        p->right += dxMm;
        p->top += dyMm;
        p->bottom += dyMm;
    }
}

std::vector<uint8_t> PageObjectList::StoreItems() {
    // An empty list stores no bytes at all, not a zero count, and LoadItems reads empty bytes as
    // an empty list.
    if (items_.empty()) return {};
    ArchiveWriter out;
    out.WriteU32(static_cast<uint32_t>(items_.size()));
    for (const auto& p : items_) p->Store(out);
    return out.TakeBytes();
}

void PageObjectList::LoadItems(const std::vector<uint8_t>& bytes) {
    std::vector<std::unique_ptr<CQkCntrItem>> loaded;
    std::size_t clamped = 0;
    if (!bytes.empty()) {
        ArchiveReader in(bytes);
        const uint32_t count = in.ReadU32();
        in.CheckCount(count, kMinObjectBytes, "page objects");
        for (uint32_t i = 0; i < count; ++i) {
            auto object = std::make_unique<CQkCntrItem>(dpiX_, dpiY_);
            object->Load(in, false);
            // Summed here and assigned only after the whole read, so a failed load keeps the
            // previous count.
            clamped += object->clampedOnLoad;
            loaded.push_back(std::move(object));
        }
        // Trailing bytes make the load fail even when every object read.
        if (!in.AtEnd()) throw FormatError("bytes follow the page objects");
    }
    items_ = std::move(loaded);
    clamped_ = clamped;
}

}  // namespace qk
