/*
 * Records changes of the song's measure marks as undoable steps by keeping the whole mark list in
 * its serialized form before and after a change. Callers take StoreMarks before changing the marks
 * and hand that to CommitMarksChange, which compares the bytes. MarksEdit restores one form or the
 * other on undo and redo. Each restore and each committed change counts a song edit and reports
 * all measures of all tracks as changed.
 */
#include "notation-view/core/baredit.h"

#include "platform/archive.h"
#include "model/inform.h"
#include "model/midifile.h"
#include "viewframe/core/docdata.h"

namespace qk::gallidor {

namespace {

void RestoreMarks(CMidiFile& song, const std::vector<uint8_t>& bytes) {
    ArchiveReader in(bytes);
    Archive ar(in);
    CInformList& marks = *song.GetInformList();
    marks.RemoveAll();
    marks.Serialize(ar);
    // A playing engine copies the song again.
    CountSongEdit();
}

DocChangeHint MarksHint() {
    return DocChangeHint::Range(DocChangeHint::Kind::kMeasures, DocChangeHint::kAllTracks, 0, DocChangeHint::kSongEnd);
}

class MarksEdit : public DocEdit {
public:
    MarksEdit(std::vector<uint8_t> before, std::vector<uint8_t> after)
        : before_(std::move(before)), after_(std::move(after)) {}
    DocChangeHint Undo(CQkDocumentData& doc) override {
        RestoreMarks(*doc.GetSong(), before_);
        return MarksHint();
    }
    DocChangeHint Redo(CQkDocumentData& doc) override {
        RestoreMarks(*doc.GetSong(), after_);
        return MarksHint();
    }

private:
    std::vector<uint8_t> before_, after_;
};

}  // namespace

std::vector<uint8_t> StoreMarks(CMidiFile& song) {
    ArchiveWriter out;
    Archive ar(out);
    song.GetInformList()->Serialize(ar);
    return out.TakeBytes();
}

std::unique_ptr<DocEdit> MakeMarksEdit(std::vector<uint8_t> before, std::vector<uint8_t> after) {
    return std::make_unique<MarksEdit>(std::move(before), std::move(after));
}

bool SetBarStyle(CMidiFile& song, int32_t measure, int style, const CommitFn& commit) {
    // The stored form is taken before SetBarStyle so the step can restore the old marks; when
    // SetBarStyle refuses, nothing is recorded or counted.
    std::vector<uint8_t> before = StoreMarks(song);
    if (!song.GetInformList()->SetBarStyle(measure, style)) return false;
    CommitMarksChange(song, std::move(before), commit);
    return true;
}

bool CommitMarksChange(CMidiFile& song, std::vector<uint8_t> before, const CommitFn& commit) {
    std::vector<uint8_t> after = StoreMarks(song);
    // Comparing the bytes drops a change that left the marks as they were, such as a bar set to
    // the style it already had: no step and no counted edit.
    if (after == before) return false;
    // The edit is counted even when no commit is given, so the song still counts as changed when
    // no history records it.
    CountSongEdit();
    if (commit) commit(MakeMarksEdit(std::move(before), std::move(after)), MarksHint());
    return true;
}

}  // namespace qk::gallidor
