/*
 * Turns presses, drags and commands on the print view into changes to the document's page layout,
 * print settings, page-number style and page objects, and keeps the page logic in logic_ in step
 * with them. Attach loads the printer page, song and settings first. OnDocChange then follows the
 * document through the cached song serial, generation and key triple. Each edit runs inside Edit:
 * it snapshots a PrintState, applies the change, writes the settings back into the document and
 * commits through the site only if the state differs. Object and score drags are shown as a ghost
 * until MouseUp applies them. Margin drags change the layout live, and EndMarginDrag commits them
 * or rolls them back from the state saved by BeginMarginDrag.
 */
#include "printview/core/printcontroller.h"

#include <algorithm>
#include <cmath>

#include "model/measure.h"
#include "model/midifile.h"

namespace orvedal {

// Maps TrackerHit bits to a cursor, and the body outranks any edge. For example,
// kTrackLeft|kTrackTop (3) gives kSizeNWSE, kTrackRight|kTrackTop (6) gives kSizeNESW, and
// kTrackLeft alone gives kSizeWE.
PageCursor CursorForHit(unsigned hit) {
    if (hit == 0)
        return PageCursor::kArrow;
    if (hit & kTrackBody)
        return PageCursor::kMove;
    const bool h = hit & (kTrackLeft | kTrackRight), v = hit & (kTrackTop | kTrackBottom);
    if (h && v) {
        // Top-left and bottom-right corners lie on the falling diagonal; the other two corners lie
        // on the rising one.
        const bool falling = ((hit & kTrackLeft) && (hit & kTrackTop)) || ((hit & kTrackRight) && (hit & kTrackBottom));
        return falling ? PageCursor::kSizeNWSE : PageCursor::kSizeNESW;
    }
    return h ? PageCursor::kSizeWE : PageCursor::kSizeNS;
}

// Returns the top of a window `shown` long over content `length` long so that [from, to] plus
// `margin` on each side is visible. For example, shownTop 100, shown 200, length 1000, from 350,
// to 380, margin 10: the start is in sight and 50 fits, but 390 > 300, so top = 390 - 200 = 190,
// within [0, 800].
int KeepInSight(int shownTop, int shown, int length, int from, int to, int margin) {
    // The largest top allowed; 0 when the content is shorter than the window.
    const int most = std::max(0, length - shown);
    if (shown <= 0)
        return std::clamp(shownTop, 0, most);
    int top = shownTop;
    // The range's start is brought into sight when it lies above the window, or when the range
    // with its margins cannot fit at all.
    if (from - margin < shownTop || to - from + 2 * margin > shown)
        top = from - margin;
    else if (to + margin > shownTop + shown)
        top = to + margin - shown;
    return std::clamp(top, 0, most);
}

// Without an object list, items_ stays null and logic_ gets no items. The list is given the
// reference canvas's resolution before it is wrapped.
PrintController::PrintController(qk::Canvas& reference, qk::CQkDocumentData& doc, qk::PageObjectList* objects,
                                 IPrintViewSite& site, ITextObjects* text)
    : reference_(reference), doc_(doc), objects_(objects), site_(site), text_(text), logic_(reference, doc.GetLayout()) {
    if (objects_) {
        objects_->SetScreenDpi(reference_.LogPixelsX(), reference_.LogPixelsY());
        items_ = std::make_unique<DocObjects>(*objects_);
        logic_.SetItems(items_.get());
    }
}

PrintController::~PrintController() = default;

// Null for any index outside the list, including -1, so it also checks whether selected_ is still
// valid.
qk::CQkCntrItem* PrintController::Object(int index) {
    if (!objects_ || index < 0 || index >= static_cast<int>(objects_->Count()))
        return nullptr;
    return &objects_->At(static_cast<size_t>(index));
}

// Order matters: the page and song are loaded before the settings. Serial and generation are
// recorded so OnDocChange can tell a new song from rebuilt contents, and the key is cached so
// later TakeKey calls report changes. Pages are laid out last.
void PrintController::Attach(const PageDevice& printer) {
    logic_.SetPrinterPage(printer);
    logic_.SetSong(doc_.GetSong());
    logic_.LoadParam(doc_.GetPrintParam());
    serial_ = doc_.GetSongSerial();
    generation_ = doc_.GetGeneration();
    TakeKey();
    ReadPageNumber();
    logic_.UpdatePages();
}

// Copies the document's page-number text style (shown, placement, font, colour) into logic_. A
// font weight of 0 or less becomes 400.
void PrintController::ReadPageNumber() {
    const qk::DocInfoRecord& info = doc_.GetDocInfo();
    const int s = qk::DocInfoRecord::kPageNumberStyle;
    PageNumberText text;
    text.style.position = static_cast<int>(info.styleShown[s]);
    text.style.placement = static_cast<int>(info.stylePlacement[s]);
    const qk::LogFont& f = info.styles[s];
    text.font.face = f.FaceName();
    text.font.height = f.height;
    text.font.width = f.width;
    text.font.escapement = f.escapement;
    text.font.weight = f.weight > 0 ? f.weight : 400;
    text.font.italic = f.italic != 0;
    text.font.underline = f.underline != 0;
    text.font.strikeOut = f.strikeOut != 0;
    text.font.charSet = static_cast<qk::CharSet>(f.charSet);
    text.colour = qk::Color::FromColorref(info.styleColour[s]);
    logic_.SetPageNumber(text);
}

// Caches the key signature, beats per measure and beat unit of measure 0 in key_. Returns true
// only if one of the three changed. Without a song or measures, it returns false and leaves the
// cache as it was.
bool PrintController::TakeKey() {
    CMidiFile* song = doc_.GetSong();
    if (!song || !song->GetMeasures())
        return false;
    const CMeasurePtrArray& m = *song->GetMeasures();
    const int now[3] = {m.GetKeySignature(0), m.GetBeatsPerMeasure(0, true), m.GetBeatUnit(0)};
    if (std::equal(now, now + 3, key_))
        return false;
    std::copy(now, now + 3, key_);
    return true;
}

// Does nothing without an object list, a key object or text objects.
void PrintController::UpdateKeyObject() {
    qk::CQkCntrItem* key = objects_ ? objects_->FindRole(qk::kRoleKey) : nullptr;
    if (!key || !text_)
        return;
    // The key keeps its colour, its place and its selection: only what it
    // shows is drawn anew.
    text_->SetKey(*key, key_[0], key_[1], key_[2], text_->KeyColour(*key));
}

// A play-position hint only moves playback: no drag is cancelled and no relayout is reported. Any
// other hint first cancels a drag, which rolls back a margin drag in progress.
PrintController::Change PrintController::OnDocChange(const qk::DocChangeHint& hint) {
    Change c;
    if (hint.kind == qk::DocChangeHint::Kind::kPlayPosition) {
        c.play = logic_.DoPlay(doc_.GetPosition().tick);
        return c;
    }
    CancelDrag();
    if (doc_.GetSongSerial() != serial_) {
        // Another song: its own settings, its first page.
        serial_ = doc_.GetSongSerial();
        generation_ = doc_.GetGeneration();
        selected_ = -1;
        scoreSelected_ = false;
        logic_.SetSong(doc_.GetSong());
        logic_.LoadParam(doc_.GetPrintParam());
        logic_.SetCurrentPage(0);
        TakeKey();
        c.newSong = true;
    } else {
        if (doc_.GetGeneration() != generation_) {
            // The song's contents were rebuilt: the score engine lays them
            // out anew with the settings it has.
            generation_ = doc_.GetGeneration();
            // The settings are taken from logic_, not the document, so the view's current settings
            // survive the reload of the song.
            const std::vector<uint8_t> settings = logic_.StoreParam();
            logic_.SetSong(doc_.GetSong());
            logic_.LoadParam(settings);
        } else if (doc_.GetPrintParam() != logic_.StoreParam()) {
            // The print information went back (an undo): the settings with it.
            logic_.LoadParam(doc_.GetPrintParam());
        }
        // The selected object may have been removed by the change.
        if (!Object(selected_))
            selected_ = -1;
        // The key object is redrawn when the key changed or when the song information changed.
        if (TakeKey() || hint.kind == qk::DocChangeHint::Kind::kSongInfo)
            UpdateKeyObject();
    }
    ReadPageNumber();
    logic_.UpdatePages();
    c.relayout = true;
    return c;
}

// Acts only when there is an object list, it is empty, text objects exist, and the defaults were
// not yet given to this song's serial. The serial is marked before anything is made, so a later
// call for the same song does nothing even if the title fails. No edit is committed through the
// site here.
bool PrintController::MakeNewSongObjects(qk::Point corner) {
    if (!objects_ || objects_->Count() != 0 || !text_ || objects_->DefaultsGivenTo() == doc_.GetSongSerial())
        return false;
    objects_->SetDefaultsGivenTo(doc_.GetSongSerial());
    auto title = NewText(corner, nullptr);
    if (!title)
        return false;
    title->alignment = qk::kAlignCentre;
    title->role = qk::kRoleTitle;
    title->page = 0;
    text_->SetText(*title, kUntitled, true);
    // The height is measured after SetText, so the key starts right under the title. For example,
    // a title from 10 to 22 mm makes the key, made at the same corner, run from 22 mm on.
    const double height = title->bottom - title->top;
    Add(std::move(title));
    if (auto key = NewText(corner, nullptr)) {
        key->role = qk::kRoleKey;
        key->alignment = qk::kAlignLeft;
        key->page = 0;
        key->top += height;
        key->bottom += height;
        TakeKey();
        text_->SetKey(*key, key_[0], key_[1], key_[2], 0);
        Add(std::move(key));
    }
    selected_ = -1;
    // The new song's own: the print information as the song begins.
    StoreParamInDocument();
    logic_.UpdatePages();
    return true;
}

// ---- selection and the mouse ---------------------------------------------------------

void PrintController::Select(int index) {
    // Any invalid index clears the object selection. Selecting an object drops the score
    // selection, and selecting none leaves the score selection as it was.
    selected_ = Object(index) ? index : -1;
    if (selected_ >= 0)
        scoreSelected_ = false;
}

// The selected object is tested first, so it wins over objects drawn above it. Next, an already
// selected score keeps the press (returns -1 and stays selected). Otherwise the topmost object
// under p is returned, and if there is none the score becomes selected when p lies in it. This
// changes scoreSelected_.
int PrintController::HitTest(qk::Point p) {
    const int page = logic_.CurrentPage();
    if (Object(selected_) && logic_.ItemRect(static_cast<size_t>(selected_)).Contains(p))
        return selected_;
    // The score counts only when a song is loaded.
    const bool inScore = logic_.Song() && logic_.ScoreRect(page).Contains(p);
    if (selected_ < 0 && scoreSelected_ && inScore)
        return -1;
    scoreSelected_ = false;
    const int hit = logic_.HitTestItems(p);
    if (hit < 0)
        scoreSelected_ = inScore;
    return hit;
}

// Empty when neither an object nor the score is selected.
qk::Rect PrintController::SelectionRect() const {
    if (selected_ >= 0)
        return logic_.ItemRect(static_cast<size_t>(selected_));
    if (scoreSelected_)
        return logic_.ScoreRect(logic_.CurrentPage());
    return {};
}

void PrintController::MouseDown(qk::Point p) {
    CancelDrag();
    // Read before HitTest, which may change scoreSelected_.
    const bool scoreWasSelected = scoreSelected_ && selected_ < 0;
    const int hit = HitTest(p);
    Select(hit);
    from_ = to_ = p;
    if (hit >= 0) {
        // The object is selected now: a press on its handles resizes it.
        dragRect_ = logic_.ItemRect(static_cast<size_t>(hit));
        hit_ = TrackerHit(dragRect_, p);
        // No drag starts when TrackerHit finds nothing under p.
        drag_ = hit_ ? Drag::kObject : Drag::kNone;
    } else if (scoreSelected_ && scoreWasSelected) {
        // A first click only selects the score; a press on the selected
        // score drags it.
        dragRect_ = logic_.ScoreRect(logic_.CurrentPage());
        hit_ = TrackerHit(dragRect_, p);
        drag_ = hit_ ? Drag::kScore : Drag::kNone;
    }
}

// Only records the pointer; the caller repaints, and GhostRect gives the dragged outline.
void PrintController::MouseMove(qk::Point p) {
    if (drag_ == Drag::kObject || drag_ == Drag::kScore)
        to_ = p;
}

// For example, dragRect_ (100,100,200,150), hit on the body, from (120,120) to (130,125): the
// outline moves by (10,5) to (110,105,210,155).
qk::Rect PrintController::GhostRect() const {
    if (drag_ != Drag::kObject && drag_ != Drag::kScore)
        return {};
    return TrackRect(dragRect_, hit_, to_.x - from_.x, to_.y - from_.y);
}

// The drag state is cleared before the edit, and the index is copied because Edit may change
// selected_. A release at the press point, or one that leaves the rectangle unchanged, commits
// nothing.
bool PrintController::MouseUp(qk::Point p) {
    if (drag_ != Drag::kObject && drag_ != Drag::kScore)
        return false;
    to_ = p;
    const qk::Rect r = GhostRect();
    const Drag drag = drag_;
    const int item = selected_;
    drag_ = Drag::kNone;
    if (to_ == from_ || r == dragRect_)
        return false;
    if (drag == Drag::kScore)
        return Edit([&] {
            // The current page decides whether the first page's or the following pages' top inset
            // changes.
            logic_.Geometry().SetScoreRect(logic_.Page(), r, logic_.CurrentPage());
            logic_.UpdatePages();
            return true;
        });
    return Edit([&] {
        // The object may be gone by the time the edit runs.
        if (!Object(item))
            return false;
        // A moved object is placed freely from then on.
        items_->SetPlace(static_cast<size_t>(item), logic_.Geometry().FreePlace(logic_.Page(), r));
        return true;
    });
}

// A margin drag is rolled back, not committed.
void PrintController::CancelDrag() {
    if (drag_ == Drag::kMargin)
        EndMarginDrag(false);
    drag_ = Drag::kNone;
    hit_ = 0;
}

// During a drag, the cursor shows the grabbed handle wherever the pointer is. Otherwise it shows
// the handle of the selection under p.
PageCursor PrintController::CursorAt(qk::Point p) const {
    if (drag_ == Drag::kObject || drag_ == Drag::kScore)
        return CursorForHit(hit_);
    const qk::Rect r = SelectionRect();
    if (r.IsEmpty())
        return PageCursor::kArrow;
    return CursorForHit(TrackerHit(r, p));
}

void PrintController::PaintOverlay(qk::Canvas& dc) const {
    const qk::CanvasStateScope state(dc);
    const qk::Color blue{0, 90, 200};
    dc.SetBrush(qk::Brush::Null());
    // Eight 5-pixel squares on the corners and edge midpoints; right-1 and bottom-1 are the last
    // pixels inside the rectangle.
    const auto handles = [&](const qk::Rect& r) {
        for (const qk::Point c : {r.TopLeft(), qk::Point{r.right - 1, r.top}, qk::Point{r.left, r.bottom - 1},
                                  qk::Point{r.right - 1, r.bottom - 1}, qk::Point{(r.left + r.right) / 2, r.top},
                                  qk::Point{(r.left + r.right) / 2, r.bottom - 1},
                                  qk::Point{r.left, (r.top + r.bottom) / 2},
                                  qk::Point{r.right - 1, (r.top + r.bottom) / 2}})
            dc.FillSolidRect({c.x - 2, c.y - 2, c.x + 3, c.y + 3}, blue);
    };
    // Each object on the current page gets a dotted grey frame. The selected one gets a solid blue
    // frame with handles.
    if (const PageItems* items = logic_.Items())
        for (size_t i = 0; i < items->Count(); ++i)
            if (logic_.ShowsOnPage(i, logic_.CurrentPage())) {
                const bool selected = static_cast<int>(i) == selected_;
                dc.SetPen(selected ? qk::Pen::Solid(blue, 1) : qk::Pen{qk::PenStyle::Dot, 1, qk::Color{90, 90, 90}});
                const qk::Rect r = logic_.ItemRect(i);
                dc.Rectangle(r);
                if (selected)
                    handles(r);
            }
    if (scoreSelected_ && selected_ < 0) {
        dc.SetPen({qk::PenStyle::Dot, 1, blue});
        const qk::Rect r = logic_.ScoreRect(logic_.CurrentPage());
        dc.Rectangle(r);
        handles(r);
    }
    // The outline of a drag in progress is drawn over everything else, 2 pixels wide.
    if (const qk::Rect ghost = GhostRect(); !ghost.IsEmpty()) {
        dc.SetPen(qk::Pen::Solid(blue, 2));
        dc.Rectangle(ghost);
    }
}

// ---- edits ------------------------------------------------------------------------

PrintState PrintController::State() {
    // The settings come from logic_, which may be ahead of what the document stores.
    PrintState s = TakePrintState(doc_, objects_);
    s.param = logic_.StoreParam();
    return s;
}

void PrintController::StoreParamInDocument() { doc_.SetPrintParam(logic_.StoreParam()); }

// The settings are written first so the document and the after state agree. Commits only when
// something differs, and returns whether it did.
bool PrintController::CommitFrom(const PrintState& before) {
    StoreParamInDocument();
    PrintState after = State();
    if (after == before)
        return false;
    site_.Commit(MakePrintEdit(before, std::move(after), objects_), PrintHint());
    return true;
}

// Pages are laid out again when something was committed or the change reported success. The result
// is whether a commit happened, not what change returned.
bool PrintController::Edit(const std::function<bool()>& change) {
    const PrintState before = State();
    const bool changed = change();
    // A change that went only part way still leaves the document as it is now.
    const bool committed = CommitFrom(before);
    if (committed || changed)
        logic_.UpdatePages();
    return committed;
}

// The new object is not added to the list. Its millimetre rectangle is mapped to pixels as if free
// to get its size, moved so its top-left is at corner, and mapped back, then placed freely on the
// current page. A reason for failure goes to why.
std::unique_ptr<qk::CQkCntrItem> PrintController::NewText(qk::Point corner, std::string* why) {
    if (!text_ || !objects_) {
        if (why)
            *why = "no text objects";
        return nullptr;
    }
    std::unique_ptr<qk::CQkCntrItem> object = text_->NewTextObject(why);
    if (!object)
        return nullptr;
    // The same size, its corner where the caller shows it.
    const qk::Rect r = logic_.Geometry().ItemRect(
        logic_.Page(), {object->left, object->top, object->right, object->bottom, qk::kAlignFree});
    const qk::Rect at{corner.x, corner.y, corner.x + r.Width(), corner.y + r.Height()};
    const ItemPlace place = logic_.Geometry().FreePlace(logic_.Page(), at);
    object->left = place.left;
    object->top = place.top;
    object->right = place.right;
    object->bottom = place.bottom;
    object->alignment = qk::kAlignFree;
    object->page = logic_.CurrentPage();
    return object;
}

// Needs an object list. Selects the added object and drops the score selection.
qk::CQkCntrItem* PrintController::Add(std::unique_ptr<qk::CQkCntrItem> object) {
    qk::CQkCntrItem& added = objects_->Add(std::move(object));
    selected_ = items_->IndexOf(&added);
    scoreSelected_ = false;
    return &added;
}

// Only one title may exist. A message from SetText is passed out through why, but the title is
// still added.
bool PrintController::AddTitleObject(qk::Point corner, std::string* why) {
    if (objects_ && objects_->FindRole(qk::kRoleTitle))
        return false;
    return Edit([&] {
        auto title = NewText(corner, why);
        if (!title)
            return false;
        title->alignment = qk::kAlignCentre;
        title->role = qk::kRoleTitle;
        if (const qk::Message m = text_->SetText(*title, kUntitled, true); m && why)
            *why = m.English();
        Add(std::move(title));
        return true;
    });
}

// Only one key may exist, and only when a song is loaded. TakeKey refreshes the cache so the new
// key shows the song's current key.
bool PrintController::AddKeyObject(qk::Point corner, std::string* why) {
    if ((objects_ && objects_->FindRole(qk::kRoleKey)) || !doc_.GetSong())
        return false;
    return Edit([&] {
        auto key = NewText(corner, why);
        if (!key)
            return false;
        key->role = qk::kRoleKey;
        key->alignment = qk::kAlignLeft;
        // Below the title when there is one, else 10 mm down.
        const qk::CQkCntrItem* title = objects_->FindRole(qk::kRoleTitle);
        const double down = title ? title->bottom - title->top : kKeyDropMm;
        key->top += down;
        key->bottom += down;
        TakeKey();
        if (const qk::Message m = text_->SetKey(*key, key_[0], key_[1], key_[2], 0); m && why)
            *why = m.English();
        Add(std::move(key));
        return true;
    });
}

bool PrintController::AddTextObject(qk::Point corner, std::string* why) {
    return Edit([&] {
        auto text = NewText(corner, why);
        if (!text)
            return false;
        text->role = qk::kRoleOther;
        Add(std::move(text));
        return true;
    });
}

// The object keeps the pixel size its current place and alignment give it, and is then placed
// freely with its top-left at corner on the current page.
bool PrintController::AddObject(std::unique_ptr<qk::CQkCntrItem> object, qk::Point corner) {
    if (!objects_ || !object)
        return false;
    return Edit([&] {
        const qk::Rect r = logic_.Geometry().ItemRect(
            logic_.Page(), {object->left, object->top, object->right, object->bottom, object->alignment});
        const ItemPlace place = logic_.Geometry().FreePlace(
            logic_.Page(), {corner.x, corner.y, corner.x + r.Width(), corner.y + r.Height()});
        object->left = place.left;
        object->top = place.top;
        object->right = place.right;
        object->bottom = place.bottom;
        object->alignment = qk::kAlignFree;
        object->page = logic_.CurrentPage();
        Add(std::move(object));
        return true;
    });
}

// The inserted object is placed on the current page at the reference canvas's resolution, then
// selected.
bool PrintController::InsertNewObject(ObjectServer& server, const std::string& classId, qk::Message* error) {
    if (!objects_)
        return false;
    return Edit([&] {
        qk::CQkCntrItem* object = orvedal::InsertNewObject(*objects_, server, classId, logic_.CurrentPage(),
                                                           reference_.LogPixelsX(), reference_.LogPixelsY(), error);
        if (!object)
            return false;
        selected_ = items_->IndexOf(object);
        scoreSelected_ = false;
        return true;
    });
}

// Copies without editing, so nothing is committed.
bool PrintController::CopySelected(ObjectClipboard& clipboard) const {
    if (!objects_ || selected_ < 0 || selected_ >= static_cast<int>(objects_->Count()))
        return false;
    return CopyObject(objects_->At(static_cast<size_t>(selected_)), clipboard);
}

// Returns false without an edit when no object is selected.
bool PrintController::EditSelected(const std::function<bool(qk::CQkCntrItem&)>& change) {
    qk::CQkCntrItem* object = Object(selected_);
    return object && Edit([&] { return change(*object); });
}

bool PrintController::CutSelected(ObjectClipboard& clipboard) {
    return EditSelected([&](qk::CQkCntrItem& object) {
        if (!CutObject(*objects_, &object, clipboard))
            return false;
        selected_ = -1;
        return true;
    });
}

bool PrintController::Paste(ObjectClipboard& clipboard, std::string* why) {
    if (!objects_)
        return false;
    return Edit([&] {
        qk::CQkCntrItem* object = PasteObject(*objects_, clipboard, logic_.CurrentPage(), reference_.LogPixelsX(),
                                              reference_.LogPixelsY(), why);
        if (!object)
            return false;
        const size_t index = static_cast<size_t>(items_->IndexOf(object));
        // Where it was copied from, placed freely; off every object of the
        // page that stands at the same corner.
        qk::Rect r = logic_.ItemRect(index);
        // One step is about a tenth of an inch in pixels, never below 1. For example, 96 dpi gives
        // 10 pixels and 144 dpi gives 15.
        const int step = std::max(1, static_cast<int>(std::lround(reference_.LogPixelsX() / 9.6)));
        // The pasted rectangle moves diagonally by one step for each object on the current page
        // sharing its top-left corner, and the scan repeats until no corner matches.
        for (bool clash = true; clash;) {
            clash = false;
            for (size_t i = 0; i < objects_->Count(); ++i)
                if (i != index && logic_.ShowsOnPage(i, logic_.CurrentPage()) &&
                    logic_.ItemRect(i).TopLeft() == r.TopLeft()) {
                    r = r.Offset(step, step);
                    clash = true;
                }
        }
        items_->SetPlace(index, logic_.Geometry().FreePlace(logic_.Page(), r));
        selected_ = static_cast<int>(index);
        scoreSelected_ = false;
        return true;
    });
}

bool PrintController::DeleteSelected() {
    return EditSelected([&](qk::CQkCntrItem& object) {
        objects_->Remove(&object);
        selected_ = -1;
        return true;
    });
}

// true puts the object on every page; false puts it on the current page only.
bool PrintController::ApplyToPages(bool all) {
    return EditSelected([&](qk::CQkCntrItem& object) {
        object.page = all ? qk::kEveryPage : logic_.CurrentPage();
        return true;
    });
}

// kToFront and kBackward move the object to an end of the order. Any other order moves it one step
// among the current page's objects, forward only for kForward, and a step that cannot be made
// changes nothing. The index is read again because the object's position has changed.
bool PrintController::MoveInOrder(ObjectOrder order) {
    return EditSelected([&](qk::CQkCntrItem& object) {
        switch (order) {
        case ObjectOrder::kToFront: objects_->BringToFront(&object); break;
        case ObjectOrder::kBackward: objects_->SendToBack(&object); break;
        default:
            if (!objects_->MoveOneStep(&object, logic_.CurrentPage(), order == ObjectOrder::kForward))
                return false;
        }
        selected_ = items_->IndexOf(&object);
        return true;
    });
}

// Verb -2 is used when opening, 0 otherwise. A message from DoVerb is passed out as the error, but
// whatever the verb changed is still committed by Edit.
bool PrintController::RunVerb(int index, bool open, qk::Message* error) {
    qk::CQkCntrItem* object = Object(index);
    if (!object || !text_)
        return false;
    return Edit([&] {
        const qk::Message m = text_->DoVerb(*object, open ? -2 : 0);
        if (m) {
            if (error)
                *error = m;
            return false;
        }
        return true;
    });
}

// Returns whether a changed scale was committed.
bool PrintController::ChangeNoteScale(bool reduce) {
    return Edit([&] { return reduce ? logic_.ReduceFont() : logic_.EnlargeFont(); });
}

bool PrintController::ChangeLines(bool enlarge, unsigned kind) {
    return Edit([&] { return enlarge ? logic_.EnlargeLines(kind) : logic_.ReduceLines(kind); });
}

// Left and top are clamped against the whole page first, and right and bottom against what those
// leave. Right and bottom go straight into the layout. Left and top go through the geometry so
// that free objects move with them.
bool PrintController::SetMargins(double left, double right, double top, double bottom) {
    return Edit([&] {
        PageGeometry& g = logic_.Geometry();
        const PageDevice& page = logic_.Page();
        const MarginLimits limits = g.Limits(page);
        // The left (top) margin as far as the page allows, the right (bottom)
        // one in what it leaves.
        left = std::clamp(left, 0.0, limits.Horizontal(0));
        right = std::clamp(right, 0.0, limits.Horizontal(left));
        top = std::clamp(top, 0.0, limits.Vertical(0));
        bottom = std::clamp(bottom, 0.0, limits.Vertical(top));
        g.Layout().margins[1] = right;
        g.Layout().margins[3] = bottom;
        g.SetPageLeft(left, items_.get());
        g.SetPageTop(top, items_.get());
        return true;
    });
}

// Saves the state the whole drag is later committed or rolled back against.
void PrintController::BeginMarginDrag() {
    CancelDrag();
    dragBefore_ = std::make_unique<PrintState>(State());
    drag_ = Drag::kMargin;
}

// Ignored unless BeginMarginDrag ran. Each call changes the layout live and commits nothing.
bool PrintController::DragMargin(RulerZone zone, int origin, int at) {
    if (drag_ != Drag::kMargin)
        return false;
    return orvedal::DragMargin(logic_.Geometry(), logic_.Page(), zone, origin, at, items_.get());
}

// Without commit, the saved state is put back into the document and objects. With commit, the
// whole drag becomes one edit against it. Moving dragBefore_ out makes a second call return false.
bool PrintController::EndMarginDrag(bool commit) {
    if (drag_ != Drag::kMargin || !dragBefore_)
        return false;
    drag_ = Drag::kNone;
    const std::unique_ptr<PrintState> before = std::move(dragBefore_);
    if (!commit)
        ApplyPrintState(doc_, objects_, *before);
    const bool committed = commit && CommitFrom(*before);
    logic_.UpdatePages();
    return committed;
}

PrintController::NotePrint PrintController::GetNotePrint() const {
    const qk::PageLayout& l = doc_.GetLayout();
    return {l.staffFactor, l.rowSplit, l.noteColour, l.printChords != 0, l.printText != 0};
}

// The staff factor is kept between 0.1 and 4.
bool PrintController::SetNotePrint(const NotePrint& s) {
    return Edit([&] {
        qk::PageLayout& l = doc_.GetLayout();
        l.staffFactor = std::clamp(s.scale, 0.1f, 4.0f);
        l.rowSplit = s.rowSplit;
        l.noteColour = s.colour;
        l.printChords = s.printChords ? 1 : 0;
        l.printText = s.printText ? 1 : 0;
        return true;
    });
}

// Only the low 24 bits of the colour are kept.
bool PrintController::SetScoreColour(uint32_t colour) {
    return Edit([&] {
        doc_.GetLayout().noteColour = colour & 0xFFFFFF;
        return true;
    });
}

// Read from a state taken without the object list.
PageNumberRecord PrintController::GetPageNumber() const { return TakePrintState(doc_, nullptr).pageNumber; }

// ReadPageNumber passes the new style to logic_ within the same edit, so the pages laid out
// afterwards show it.
bool PrintController::SetPageNumber(const PageNumberRecord& record) {
    return Edit([&] {
        qk::DocInfoRecord& info = doc_.GetDocInfo();
        const int n = qk::DocInfoRecord::kPageNumberStyle;
        info.styleShown[n] = record.shown;
        info.stylePlacement[n] = record.placement;
        info.styleColour[n] = record.colour;
        info.styles[n] = record.font;
        ReadPageNumber();
        return true;
    });
}

}  // namespace orvedal
