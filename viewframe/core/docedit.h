// The document's undo list: every edit of the song made through a document
// command is one step here, and undoing or redoing it tells the views what
// changed.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

#include "viewframe/core/changehint.h"

namespace qk {

class CQkDocumentData;

class DocEdit {
public:
    virtual ~DocEdit() = default;
    // Each puts the document back into the state before (Undo) or after (Redo)
    // the edit and says what changed.
    virtual DocChangeHint Undo(CQkDocumentData& doc) = 0;
    virtual DocChangeHint Redo(CQkDocumentData& doc) = 0;
};

class DocEditHistory {
public:
    static constexpr std::size_t kMaxSteps = 100;

    // Drops the steps that could be redone, appends the edit (dropping the
    // oldest step beyond kMaxSteps).
    void Add(std::unique_ptr<DocEdit> edit);
    bool CanUndo() const { return position_ > 0; }
    bool CanRedo() const { return position_ < edits_.size(); }
    // False (hint unchanged) when there is nothing to undo or redo.
    bool Undo(CQkDocumentData& doc, DocChangeHint& hint);
    bool Redo(CQkDocumentData& doc, DocChangeHint& hint);
    void Clear();
    std::size_t GetCount() const { return edits_.size(); }
    std::size_t GetPosition() const { return position_; }

private:
    std::vector<std::unique_ptr<DocEdit>> edits_;
    std::size_t position_ = 0;
};

}  // namespace qk
