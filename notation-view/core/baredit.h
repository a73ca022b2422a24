// Bar-line styles set from the notation view, as one step of the document's
// history.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>

#include "viewframe/core/changehint.h"
#include "viewframe/core/docedit.h"

class CMidiFile;

namespace qk::gallidor {

// An edit of the song's measure marks: their stored form before and after.
std::unique_ptr<DocEdit> MakeMarksEdit(std::vector<uint8_t> before, std::vector<uint8_t> after);
// The stored form of the song's measure marks.
std::vector<uint8_t> StoreMarks(CMidiFile& song);

// Whoever records an edit in the document's history (CQkDocument::CommitEdit,
// DocumentCommands::CommitEdit).
using CommitFn = std::function<bool(std::unique_ptr<DocEdit>, const DocChangeHint&)>;

// Sets the bar-line style of a measure (CInformList::SetBarStyle) and records
// it as one step. False when nothing changed (nothing recorded).
bool SetBarStyle(CMidiFile& song, int32_t measure, int style, const CommitFn& commit);
// Records the song's measure marks, changed since their stored form
// `before`, as one step. False when they are as they were (nothing recorded).
bool CommitMarksChange(CMidiFile& song, std::vector<uint8_t> before, const CommitFn& commit);

}  // namespace qk::gallidor
