#include "viewframe/core/docedit.h"

namespace qk {

void DocEditHistory::Add(std::unique_ptr<DocEdit> edit) {
    if (!edit) return;
    edits_.resize(position_);
    edits_.push_back(std::move(edit));
    if (edits_.size() > kMaxSteps) edits_.erase(edits_.begin());
    position_ = edits_.size();
}

bool DocEditHistory::Undo(CQkDocumentData& doc, DocChangeHint& hint) {
    if (!CanUndo()) return false;
    --position_;
    hint = edits_[position_]->Undo(doc);
    return true;
}

bool DocEditHistory::Redo(CQkDocumentData& doc, DocChangeHint& hint) {
    if (!CanRedo()) return false;
    hint = edits_[position_]->Redo(doc);
    ++position_;
    return true;
}

void DocEditHistory::Clear() {
    edits_.clear();
    position_ = 0;
}

}  // namespace qk
