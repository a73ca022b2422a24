/*
 * Keeps one process-wide list of owners with their commits. Hold moves an owner's entry to the
 * end, Release drops it, and CommitAll runs the list and empties it.
 */
#include "viewframe/core/pendingedits.h"

#include <algorithm>
#include <utility>
#include <vector>

namespace qk {

namespace {
std::vector<std::pair<const void*, std::function<void()>>>& Held() {
    static std::vector<std::pair<const void*, std::function<void()>>> held;
    return held;
}
}  // namespace

void PendingEdits::Hold(const void* owner, std::function<void()> commit) {
    Release(owner);
    Held().emplace_back(owner, std::move(commit));
}

void PendingEdits::Release(const void* owner) {
    auto& held = Held();
    held.erase(std::remove_if(held.begin(), held.end(), [owner](const auto& h) { return h.first == owner; }),
               held.end());
}

void PendingEdits::CommitAll() {
    // A commit may hold or release others: taken from a copy.
    auto held = std::exchange(Held(), {});
    for (auto& [owner, commit] : held)
        commit();
}

}  // namespace qk
