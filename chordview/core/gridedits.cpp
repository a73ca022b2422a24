/*
 * Folds several document edits into one history step: MakeEditGroup removes null edits, then
 * returns null, the lone edit, or an EditGroup that replays its members and always reports the
 * hint it was built with.
 */
#include "chordview/core/gridedits.h"

#include <algorithm>


namespace qk::chordgrid {

namespace {

class EditGroup : public DocEdit {
public:
    EditGroup(std::vector<std::unique_ptr<DocEdit>> edits, const DocChangeHint& hint)
        : edits_(std::move(edits)), hint_(hint) {}
    DocChangeHint Undo(CQkDocumentData& doc) override {
        // Reverse order, so each undo meets the state its own redo left.
        for (auto it = edits_.rbegin(); it != edits_.rend(); ++it) (*it)->Undo(doc);
        return hint_;
    }
    DocChangeHint Redo(CQkDocumentData& doc) override {
        for (auto& e : edits_) e->Redo(doc);
        return hint_;
    }
    bool CanRecord(const CQkDocumentData& doc) const override {
        // The group records only when every member can.
        return std::all_of(edits_.begin(), edits_.end(), [&](const auto& e) { return e->CanRecord(doc); });
    }

private:
    std::vector<std::unique_ptr<DocEdit>> edits_;
    DocChangeHint hint_;
};

}  // namespace

std::unique_ptr<DocEdit> MakeEditGroup(std::vector<std::unique_ptr<DocEdit>> edits, const DocChangeHint& hint) {
    // Nulls go first, so an edit plus a null comes back as that edit alone.
    edits.erase(std::remove(edits.begin(), edits.end(), nullptr), edits.end());
    if (edits.empty()) return nullptr;
    if (edits.size() == 1) return std::move(edits.front());
    return std::make_unique<EditGroup>(std::move(edits), hint);
}

}  // namespace qk::chordgrid
