// The print layout's part of the song document, and its edits as steps of
// the document's one history: the page layout values (margins, score insets,
// note scale and the note print information), the score engine's settings
// record (line spacing, fonts, track colours, chord names and lyrics shown),
// the page number's style and the page objects. An edit keeps that part
// whole from before and after; undo and redo put it back and tell the views
// that the song's print information changed.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "viewframe/core/changehint.h"
#include "viewframe/core/docdata.h"
#include "viewframe/core/docedit.h"
#include "viewframe/core/docinfo.h"

namespace qk {
class PageObjectList;
}

namespace orvedal {

// The page number's text style as the document's information keeps it.
struct PageNumberRecord {
    uint32_t shown = 0;
    uint32_t placement = 0;
    uint32_t colour = 0;
    qk::LogFont font;
    bool operator==(const PageNumberRecord&) const = default;
};

struct PrintState {
    qk::PageLayout layout;
    std::vector<uint8_t> param;    // the score engine's settings record
    PageNumberRecord pageNumber;
    std::vector<uint8_t> objects;  // the page objects' stored form
    bool operator==(const PrintState&) const = default;
};

// What the document holds now (`objects` null: no page objects).
PrintState TakePrintState(qk::CQkDocumentData& doc, qk::PageObjectList* objects);
// Puts a state into the document.
void ApplyPrintState(qk::CQkDocumentData& doc, qk::PageObjectList* objects, const PrintState& state);

// The hint of a change of the print information.
qk::DocChangeHint PrintHint();

// An edit from one state to another (the document holds `after`).
std::unique_ptr<qk::DocEdit> MakePrintEdit(PrintState before, PrintState after, qk::PageObjectList* objects);

}  // namespace orvedal
