/*
 * Snapshots and restores the print part of a song document, so that a print edit can be undone as
 * one step. TakePrintState copies the page layout, the print settings record, the page number slot
 * of the document information and, when a page object list is given, the list's stored bytes.
 * ApplyPrintState writes the same pieces back. PrintEdit holds a before and an after snapshot and
 * applies one of them on undo or redo, returning the print hint each time.
 */
#include "printview/core/printedit.h"

#include "printview/objects/pageobjectlist.h"

namespace orvedal {

namespace {

// Both states are held by value, so undo and redo never depend on what the document holds at that
// moment; the object list is not owned and must stay alive as long as the edit does.
class PrintEdit : public qk::DocEdit {
public:
    PrintEdit(PrintState before, PrintState after, qk::PageObjectList* objects)
        : before_(std::move(before)), after_(std::move(after)), objects_(objects) {}

    qk::DocChangeHint Undo(qk::CQkDocumentData& doc) override {
        ApplyPrintState(doc, objects_, before_);
        return PrintHint();
    }
    qk::DocChangeHint Redo(qk::CQkDocumentData& doc) override {
        ApplyPrintState(doc, objects_, after_);
        return PrintHint();
    }

private:
    PrintState before_, after_;
    qk::PageObjectList* objects_;
};

}  // namespace

PrintState TakePrintState(qk::CQkDocumentData& doc, qk::PageObjectList* objects) {
    PrintState s;
    s.layout = doc.GetLayout();
    s.param = doc.GetPrintParam();
    const qk::DocInfoRecord& info = doc.GetDocInfo();
    const int n = qk::DocInfoRecord::kPageNumberStyle;
    // Only the page number's entry of the style arrays is taken, so edits of other styles are
    // neither recorded nor undone here.
    s.pageNumber = {info.styleShown[n], info.stylePlacement[n], info.styleColour[n], info.styles[n]};
    if (objects)
        s.objects = objects->StoreItems();
    return s;
}

void ApplyPrintState(qk::CQkDocumentData& doc, qk::PageObjectList* objects, const PrintState& state) {
    doc.GetLayout() = state.layout;
    doc.SetPrintParam(state.param);
    qk::DocInfoRecord& info = doc.GetDocInfo();
    const int n = qk::DocInfoRecord::kPageNumberStyle;
    info.styleShown[n] = state.pageNumber.shown;
    info.stylePlacement[n] = state.pageNumber.placement;
    info.styleColour[n] = state.pageNumber.colour;
    info.styles[n] = state.pageNumber.font;
    // The bytes were stored by the list itself: they read back.
    if (objects)
        objects->LoadItems(state.objects);
}

// Spans all tracks from tick 0 to the song's end, so every view treats the whole song's print
// information as changed.
qk::DocChangeHint PrintHint() {
    return qk::DocChangeHint::Range(qk::DocChangeHint::Kind::kSongInfo, qk::DocChangeHint::kAllTracks, 0,
                                    qk::DocChangeHint::kSongEnd);
}

std::unique_ptr<qk::DocEdit> MakePrintEdit(PrintState before, PrintState after, qk::PageObjectList* objects) {
    return std::make_unique<PrintEdit>(std::move(before), std::move(after), objects);
}

}  // namespace orvedal
