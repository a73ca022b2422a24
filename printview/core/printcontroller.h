// The print layout's controller without a display: the song laid out on
// pages (StaffPrnLogic), the page objects, the selection (an object or the
// score rectangle) and the mouse over the page, and every edit the user makes
// of the song's print information: margins, score insets, note scale and
// note print information, line spacing and the score's settings, the page
// number, and the page objects (added, moved, resized, ordered, pasted,
// cut, deleted, given to other pages, edited by their servers). Each edit is
// one step of the document's history (the site's Commit), so Undo takes it
// back; an edit that changes nothing commits nothing.
//
// The window forwards the mouse in page pixels (the page's top-left corner
// is 0, 0) and paints the page the logic renders, with the controller's
// overlay (the objects' frames, the handles of what is selected, a drag's
// ghost) over it. Every change of the document reaches the controller
// through OnDocChange, which says what the window must do.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>

#include "platform/canvas/canvas.h"
#include "platform/message.h"
#include "printview/core/docobjects.h"
#include "printview/core/objectedit.h"
#include "printview/core/printedit.h"
#include "printview/core/staffprnlogic.h"
#include "viewframe/core/changehint.h"
#include "viewframe/core/docdata.h"

namespace orvedal {

// What the controller needs from its surroundings: the document's history.
class IPrintViewSite {
public:
    virtual ~IPrintViewSite() = default;
    // Records an edit that has been made (the document's CommitEdit): the
    // document is modified and the other views are told.
    virtual bool Commit(std::unique_ptr<qk::DocEdit> edit, const qk::DocChangeHint& hint) = 0;
};

// The text, title and key objects' server, and the text object the suite
// ships (an empty message: done).
class ITextObjects : public ObjectServer {
public:
    // A new text object as shipped, for the interface's language; null with
    // the reason when there is none.
    virtual std::unique_ptr<qk::CQkCntrItem> NewTextObject(std::string* why) = 0;
    virtual qk::Message SetText(qk::CStaffPrnCntrItem& object, std::string_view text, bool title) = 0;
    virtual qk::Message SetKey(qk::CStaffPrnCntrItem& object, int key, int beats, int unit, uint32_t colour) = 0;
    // The colour a key object is drawn in (its server's document).
    virtual uint32_t KeyColour(const qk::CStaffPrnCntrItem& object) = 0;
};

// The pointer over the page.
enum class PageCursor { kArrow, kMove, kSizeWE, kSizeNS, kSizeNWSE, kSizeNESW };
// The cursor over a tracker's hit (TrackerHit).
PageCursor CursorForHit(unsigned hit);

// Where the window keeps a point in sight: the new top (or left) of the
// shown part `shown` long over content `length` long, so that [from, to)
// shows with `margin` around it (the top of a part taller than the shown
// one). The shown part moves only when the point leaves it.
int KeepInSight(int shownTop, int shown, int length, int from, int to, int margin);

// The order commands: one step forward or back among the objects of the
// page, to the head of the list (drawn first) or its end (drawn last).
enum class ObjectOrder { kForward, kBackward, kToFront, kToBack };

class PrintController {
public:
    // Default title of a new title object.
    static constexpr const char* kUntitled = "UnTitle";
    // How far down a key object goes without a title (millimetres).
    static constexpr double kKeyDropMm = 10.0;

    // `reference` stands for the screen (not owned, outlives the controller);
    // `objects` null: the document keeps no page objects; `text` null: no
    // text objects can be made.
    PrintController(qk::Canvas& reference, qk::CQkDocumentData& doc, qk::PageObjectList* objects,
                    IPrintViewSite& site, ITextObjects* text);
    ~PrintController();
    PrintController(const PrintController&) = delete;
    PrintController& operator=(const PrintController&) = delete;

    StaffPrnLogic& Logic() { return logic_; }
    const StaffPrnLogic& Logic() const { return logic_; }
    qk::PageObjectList* Objects() { return objects_; }
    qk::CQkCntrItem* Object(int index);

    // Takes the document's song and settings for a printer's page.
    void Attach(const PageDevice& printer);

    // ---- the document changed (the one entry point for its hints) -------------
    struct Change {
        bool relayout = false;   // laid out again: draw the page anew
        bool newSong = false;    // another song: show the page from its top
        PlayStep play;           // a transport step
    };
    // A new song (loaded, new) takes its own settings from the document and
    // starts on its first page; an edit that rebuilt the song (a song dialog,
    // an import, their undo) keeps the view's settings and its page; a change
    // of the print information (an undo) takes the document's; the key object
    // follows the key and time of the song's first measure.
    Change OnDocChange(const qk::DocChangeHint& hint);
    // The title and key objects of a new song (not an edit: nothing to
    // undo), once for each song; false when it has objects already or was
    // given them before.
    bool MakeNewSongObjects(qk::Point corner);

    // ---- selection and the mouse (page pixels) -----------------------------------
    int Selected() const { return selected_; }
    bool ScoreSelected() const { return scoreSelected_; }
    void Select(int index);
    // Which object a point hits: the selected object when the point is on
    // it; none while the score is selected (and no object) and the point is
    // in the score rectangle; else the last object of the page under it. The
    // score becomes selected when no object is hit and the point is in its
    // rectangle.
    int HitTest(qk::Point p);
    // A press selects what is under it; pressed on the selected score or on
    // an object it starts a drag of it (its body moves it, a handle resizes
    // it). The release commits the drag as one edit (true when it did);
    // anything else leaves the song as it was.
    void MouseDown(qk::Point p);
    void MouseMove(qk::Point p);
    bool MouseUp(qk::Point p);
    void CancelDrag();
    bool Dragging() const { return drag_ != Drag::kNone; }
    // The pointer's shape over a point: the size cursors over the handles of
    // the selected object (or of the selected score), the move cursor over
    // its body, else the arrow.
    PageCursor CursorAt(qk::Point p) const;
    // The frames of the page's objects, the handles of the selection and a
    // drag's ghost, on a canvas whose pixels are page pixels.
    void PaintOverlay(qk::Canvas& dc) const;
    // The rectangle a drag shows now (empty: no drag).
    qk::Rect GhostRect() const;

    // ---- edits: each one step of the history; false when nothing changed ----------
    // Runs a change of the print information (true when it changed
    // something) and commits what it changed.
    bool Edit(const std::function<bool()>& change);
    // A title ("UnTitle", centred), the key and time of the first measure
    // (at the left, below the title) and a free text: the object's top-left
    // corner at `corner` (page pixels), on the current page, selected.
    bool AddTitleObject(qk::Point corner, std::string* why = nullptr);
    bool AddKeyObject(qk::Point corner, std::string* why = nullptr);
    bool AddTextObject(qk::Point corner, std::string* why = nullptr);
    // An object read from a file, placed at `corner` on the current page.
    bool AddObject(std::unique_ptr<qk::CQkCntrItem> object, qk::Point corner);
    // A new object of a registered kind, made and shown by its server.
    bool InsertNewObject(ObjectServer& server, const std::string& classId, qk::Message* error);
    bool CopySelected(ObjectClipboard& clipboard) const;
    bool CutSelected(ObjectClipboard& clipboard);
    // The clipboard's object on the current page, moved off any object at
    // the same place of the page (a copy lands beside its original).
    bool Paste(ObjectClipboard& clipboard, std::string* why);
    bool DeleteSelected();
    bool ApplyToPages(bool all);
    bool MoveInOrder(ObjectOrder order);
    // Runs an object's verb (its server's window; `open`: the open verb). A
    // verb that changes nothing (its dialog cancelled) commits nothing.
    bool RunVerb(int index, bool open, qk::Message* error);

    // Note scale one step down or up; line spacing of a kind one step.
    bool ChangeNoteScale(bool reduce);
    bool ChangeLines(bool enlarge, unsigned kind);
    // The four margins (left, right, top, bottom, millimetres) as the page
    // side dialog gives them, kept so that the score keeps room on the page;
    // free objects move with the left and top margins.
    bool SetMargins(double left, double right, double top, double bottom);
    // A margin dragged on a ruler: the drag shows the margin as it goes and
    // commits one edit at its end (or none when cancelled).
    void BeginMarginDrag();
    bool DragMargin(RulerZone zone, int origin, int at);
    bool EndMarginDrag(bool commit);
    // The note print information (note scale, row split, colour, chord
    // names and lyrics printed) and the score's colour.
    struct NotePrint {
        float scale = 1.0f;
        float rowSplit = 30.0f;
        uint32_t colour = 0;
        bool printChords = true;
        bool printText = true;
    };
    NotePrint GetNotePrint() const;
    bool SetNotePrint(const NotePrint& settings);
    bool SetScoreColour(uint32_t colour);
    PageNumberRecord GetPageNumber() const;
    bool SetPageNumber(const PageNumberRecord& record);

private:
    enum class Drag { kNone, kObject, kScore, kMargin };
    PrintState State();
    bool CommitFrom(const PrintState& before);
    // An edit of the selected object (none: nothing).
    bool EditSelected(const std::function<bool(qk::CQkCntrItem&)>& change);
    // The score engine's settings back into the document (before a commit).
    void StoreParamInDocument();
    void ReadPageNumber();
    // The key of the song's first measure; true when it differs from the one
    // taken before.
    bool TakeKey();
    void UpdateKeyObject();
    std::unique_ptr<qk::CQkCntrItem> NewText(qk::Point corner, std::string* why);
    qk::CQkCntrItem* Add(std::unique_ptr<qk::CQkCntrItem> object);
    qk::Rect SelectionRect() const;

    qk::Canvas& reference_;
    qk::CQkDocumentData& doc_;
    qk::PageObjectList* objects_;
    std::unique_ptr<DocObjects> items_;
    IPrintViewSite& site_;
    ITextObjects* text_;
    StaffPrnLogic logic_;
    uint64_t serial_ = 0;
    uint64_t generation_ = 0;
    int key_[3] = {0, 4, 4};

    int selected_ = -1;
    bool scoreSelected_ = false;
    Drag drag_ = Drag::kNone;
    unsigned hit_ = 0;
    qk::Point from_{}, to_{};
    qk::Rect dragRect_{};
    std::unique_ptr<PrintState> dragBefore_;
};

}  // namespace orvedal
