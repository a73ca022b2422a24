// Lucimber, the score layout and print engine: the one public header of the
// library. CPrintScore lays a song out in numbered notation on pages and
// draws them on any canvas (screen, printer, PDF, PNG); CEditScore and
// CEditNumbered add note entry on a laid-out score. Nothing else leaves the
// library.
//
// Canvases stand in for device contexts. The reference canvas given to
// Create stands for the owner window's client context (its resolution is the
// screen's); SetNormalDC and a rectangle dragged with the tracker use it.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>

#include "platform/canvas/canvas.h"

#if defined(__GNUC__)
#define LUCIMBER_API __attribute__((visibility("default")))
#else
#define LUCIMBER_API
#endif

class Archive;
class CMidiFile;
class CNoteData;
class CNoteList;
class CMeasureInfo;
class CScoreLayout;
class CStaffLineInfo;
class CShowNote;
class RectTracker;
class LyricSource;
struct LyricLogFont;

// The document's note print information as the score reads it.
struct NotePrintInfo {
    static constexpr float kNeutralRowSplit = 30.0f;
    float rowSplit = kNeutralRowSplit;
    uint32_t noteColour = 0;  // COLORREF
    bool printChords = true;
    bool printText = true;
    bool operator==(const NotePrintInfo&) const = default;
};

class LUCIMBER_API CPrintScore {
public:
    // paged: cut into pages (else one running line); header: whether the
    // line at the song's first measure shows the key header.
    explicit CPrintScore(int paged = 0, int header = 0);
    virtual ~CPrintScore();
    CPrintScore(const CPrintScore&) = delete;
    CPrintScore& operator=(const CPrintScore&) = delete;

    // The reference canvas (the owner window's client context); not owned.
    int Create(qk::Canvas* reference);
    qk::Canvas* GetReferenceCanvas() const { return reference_; }

    // Lays out a song (not owned). FALSE (0) for a null song.
    int LoadMidiFile(CMidiFile* song);
    void ReleaseMidiFile();
    CMidiFile* GetMidiFile() const { return song_; }

    // After the song changed: Update, ResetBeatWidth, SetRect, CalculatePages.
    int Update();
    void ResetBeatWidth();
    void SetPrintTrack(int track, int on);
    int GetPrintTrack(int track) const;

    // The score rectangle of the pages (see the page rules); nothing for a
    // null rectangle.
    void SetRect(qk::Canvas* dc, const qk::Rect* rect, const qk::Rect* firstPageTop = nullptr);
    void SetStartMeasure(int measure, int tick);
    int CalculatePages(qk::Canvas* dc);
    int GetPageCount() const { return pageCount_; }
    int GetCurrentPage() const { return currentPage_; }
    qk::Rect GetPrintRect(int page) const;
    qk::Rect GetRect() const;

    // Draws one page clipped to its score rectangle.
    void DrawStaff(qk::Canvas* dc, int page);
    void DrawTracker(qk::Canvas* dc);
    // Tracker hit code under a client point (-1 none).
    int OnSetCursor(qk::Point point);
    // A press: with the tracker hit, a drag of the score rectangle starts
    // (OnMouseMove follows it, OnLButtonUp applies it: TRUE when the
    // rectangle changed); otherwise a note is entered (CursorInputNote) and
    // FALSE returned.
    int OnLButtonDown(qk::Point point);
    void OnMouseMove(qk::Point point);
    int OnLButtonUp(qk::Point point);
    void EnableTracker(int on) { trackerEnabled_ = on; }

    // The print-track dialog (shown by the library's user-interface side);
    // IDOK (1) resets the beat widths. Without a user interface: IDCANCEL (2).
    int DlgSetPrintTrack();
    using PrintTrackDialog = std::function<int(CMidiFile& song, CShowNote& painter)>;
    static void SetPrintTrackDialog(PrintTrackDialog dialog);

    void SetPringDC(qk::Canvas* printer);
    void SetNormalDC(qk::Canvas* dc);

    uint32_t GetTrackColor(int track) const;
    void SetTrackColor(int track, uint32_t colorref);
    uint32_t GetLyricColor(int track) const;
    void SetLyricColor(int track, uint32_t colorref);
    int IsShowRoot() const;
    void SetShowRoot(int on);
    int IsShowLyric() const;
    void SetShowLyric(int on);
    int GetFontSize(int voice) const;
    void SetFontSize(int voice, int points);
    int ResetFont();
    LyricLogFont GetLyricFont() const;
    void SetLyricFont(const LyricLogFont& font);
    float GetLineSpace(unsigned kind) const;
    void SetLineSpace(unsigned kind, float space);
    // The size of the notation against its fonts' sizes (1: as set; 0.5:
    // half as large, so more of the song fits on a page). Kept within 0.25 to
    // 4; it takes effect with the next SetRect.
    void SetNoteScale(float scale);
    float GetNoteScale() const;
    // The document's note print information: the room between printed
    // staff rows (30 the engine's own; each unit a point more or less), the
    // colour of the notes of every track without a colour of its own, and
    // whether chord names and lyrics print at all (over the settings' own
    // switches). Takes effect with the next CalculatePages.
    void SetNotePrint(const NotePrintInfo& info);
    NotePrintInfo GetNotePrint() const;

    // The print settings record: 1708 bytes out or in. A record that is
    // short or damaged loads the defaults.
    virtual void Serialize(Archive& ar);

    // The point of a tick (the play position) and the page it lies on; page
    // -1 and (0, 0) before pages exist. The current page is not changed.
    qk::Point GetTickPoint(int tick, int& page);
    qk::Point GetTickPoint(int measure, int beat, int tickInBeat);

    // A measure ruler above the page's score rectangle.
    void DrawMeasureTime(qk::Canvas* dc, int page);

    // The lyric text exchange with a text control (plain text with CR LF
    // between verses).
    void SetLyricSource(LyricSource* source);
    int32_t GetLyricChangedTicks();
    void ResetRichData();
    void ResetRichCtrl();
    static void SetLyricAsSingleLine(int on);

    CShowNote* GetShowNotePtr() const { return painter_.get(); }
    CScoreLayout* GetLayout() const { return layout_.get(); }
    CStaffLineInfo* GetLineInfo() const { return line_.get(); }
    int GetEditTrack() const { return editTrack_; }
    void SetEditTrack(int track) { editTrack_ = track; }

protected:
    qk::Point GetTickPoint(const CMeasureInfo* measure, int index, int tick);
    void PrintStaff(qk::Canvas* dc);
    void PrintNumbered(qk::Canvas* dc);
    virtual CNoteData* CursorInputNote(int x, int y);
    virtual void OnDrawStaff(qk::Canvas* dc);

    CMidiFile* song_ = nullptr;
    std::unique_ptr<CShowNote> painter_;
    std::unique_ptr<CStaffLineInfo> line_;
    std::unique_ptr<CScoreLayout> layout_;
    int paged_;
    int header_;
    int trackerEnabled_ = 1;
    int trackerHit_ = -1;
    qk::Canvas* reference_ = nullptr;
    int editTrack_ = 1;
    int startMeasure_ = 0;
    int startTick_ = 120;
    int currentPage_ = 0;
    float savedScale_ = 0.0f;
    qk::Rect savedRect_{};
    qk::Rect savedFirstRect_{};
    bool printing_ = false;
    int pageCount_ = 0;
    std::unique_ptr<RectTracker> drag_;
    LyricSource* lyricSource_ = nullptr;
};

// Note entry on a laid-out score.
class LUCIMBER_API CEditScore : public CPrintScore {
public:
    explicit CEditScore(int paged = 0);
    ~CEditScore() override;

    void SetNoteDuration(int duration) { noteDuration_ = duration; }
    void SetNoteSharp(int accidental) { sharp_ = accidental; }
    void SetCursorFlag(int durationCode, int dotCode) {
        durationCode_ = durationCode;
        dotCode_ = dotCode;
    }
    int GetCursorPitch() const { return cursorPitch_; }
    // Draws the cursor at a point (an overlay: the page below is not
    // changed); erases it outside the score rectangle.
    void DrawCursor(qk::Canvas* dc, int x, int y);
    // Where the cursor was last drawn (x, y relative to the rectangle), or
    // (-1, -1) when it is not shown.
    qk::Point GetCursorPosition() const { return cursorAt_; }

    CNoteData* InputANote(int track, int x, int y, int length = -1);
    void InsertTripletNote(CNoteList* list, CNoteData* head, std::unique_ptr<CNoteData> note);
    int GetTripletNoteNum() const;
    CNoteData* CanInputTripletNote(int track, int tick, int length);
    // The length of the duration and dot codes (a quarter for an unknown
    // code).
    int NoteLength() const;

    virtual int GetNote(int y) = 0;
    virtual void DrawCursorSymbol(qk::Canvas* dc, int x, int y) = 0;
    virtual CNoteData* PointIsNote(int track, int x, int key, int accidental) { return nullptr; }
    virtual CNoteData* InputKeyNote(int track, int tick, int degree, int accidental, int& length, int) {
        return nullptr;
    }

protected:
    CNoteData* CursorInputNote(int x, int y) override;
    void OnDrawStaff(qk::Canvas* dc) override;
    // Puts a new note into a track's list (into a tuplet group in triplet
    // entry) and brings the song's track and measure counts up to date.
    CNoteData* EnterNote(CNoteList* list, int track, int key, int accidental, int length, int32_t tick,
                         int32_t accidentalStart, bool triplet);

    qk::Color cursorColor_{0, 255, 0};
    int velocity_ = 100;
    int sharp_ = 0;
    int durationCode_ = 0;
    int dotCode_ = 0;
    int noteDuration_ = 0;
    CNoteData* referenceNote_ = nullptr;
    int referenceY_ = 0;
    int cursorPitch_ = -1;
    qk::Point cursorAt_{-1, -1};
};

class LUCIMBER_API CEditNumbered : public CEditScore {
public:
    explicit CEditNumbered(int paged = 0);

    int GetNote(int y) override;
    void DrawCursorSymbol(qk::Canvas* dc, int x, int y) override;
    CNoteData* PointIsNote(int track, int x, int key, int accidental) override;
    CNoteData* InputKeyNote(int track, int tick, int degree, int accidental, int& length, int) override;

    int basePitch = 60;
    int pitchStep = 2;
};
