// Page objects: the items placed on the printed pages of a song (the title,
// the key and time signature, a free text, any embedded item), held by the
// document in drawing order and written to its print-data stream; one object
// is also a ".QkObject" file.
//
// An object keeps its rectangle in millimetres from the top-left corner of the
// printable area; a view turns it into pixels of its canvas with PlacedRect,
// which also applies the object's alignment to the page margins. The content
// is an embedded item whose cached presentation draws without its server.
//
// Stored form of one object (a ".QkObject" file holds exactly this):
//   the embedded item's data (platform/embed/embeditem.h),
//   f64 left, top, right, bottom (mm), i32 page, i32 layer, i32 role,
//   i32 alignment.
// A file without the trailing alignment reads with alignment 0. Every value is
// checked on reading; damaged bytes throw FormatError naming what is wrong and
// give no object. An edge farther than kMaxObjectMm is brought back to it
// (clampedOnLoad says so), and the writer never writes one farther.
#pragma once

#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "platform/canvas/canvas.h"
#include "platform/embed/embeditem.h"

class Archive;
class ArchiveReader;
class ArchiveWriter;

namespace qk {

// What an object is for (set by the commands that make it).
enum ObjectRole : int32_t { kRoleOther = 0, kRoleKey = 1, kRoleTitle = 2 };
// Where an object stands: free at its rectangle, or moved down by the top
// margin and put against the left margin, centred between the margins, or
// against the right margin (its width kept).
enum ObjectAlign : int32_t { kAlignFree = 0, kAlignLeft = 1, kAlignCentre = 2, kAlignRight = 3 };
// The page of an object shown on every page.
inline constexpr int32_t kEveryPage = -1;

// The farthest an object's edge may be from the page's corner (millimetres,
// either way): an object reads back only within it, so every object is
// written within it.
inline constexpr double kMaxObjectMm = 1000.0;

// Pixels per millimetre at a resolution in dots per inch.
double PixelsPerMm(int dpi);

// The page a view places objects on: its canvas's pixels per millimetre, the
// width of the printable area in those pixels and the margins in mm.
struct PagePlacement {
    double pxPerMmX = 96 * 0.03937007874015748;
    double pxPerMmY = 96 * 0.03937007874015748;
    int pageWidth = 0;
    double marginLeft = 10.0;
    double marginRight = 10.0;
    double marginTop = 10.0;
};

class CStaffPrnCntrItem {
public:
    // A new object for a screen of this resolution: role, page, layer and
    // alignment 0, the rectangle a 40-pixel square from 60 to 100 pixels.
    explicit CStaffPrnCntrItem(int dpiX = 96, int dpiY = 96);
    virtual ~CStaffPrnCntrItem() = default;

    int32_t alignment = kAlignFree;
    int32_t role = kRoleOther;
    int32_t page = 0;     // kEveryPage, or the 0-based page
    int32_t layer = 0;    // 0 behind the score, else in front of it
    double left = 0, top = 0, right = 0, bottom = 0;   // mm
    double pxPerMmX, pxPerMmY;                          // of the screen it was made for
    EmbeddedItem item;
    // The last Load found an edge beyond kMaxObjectMm and brought it back.
    bool clampedOnLoad = false;

    // The rectangle in the stored screen pixels, and back (no alignment).
    Rect GetItemRect() const;
    void SetItemRect(const Rect& r);
    // The rectangle on a page of a view, alignment applied.
    Rect PlacedRect(const PagePlacement& page) const;
    // Puts the object's rectangle at a device rectangle of the view (its
    // alignment becomes free: a dragged object stays where it was dropped).
    void MoveTo(const Rect& r, const PagePlacement& page);
    // Shown on this page (its own page, or every page).
    bool IsOnPage(int currentPage) const { return page == kEveryPage || page == currentPage; }
    bool InFront() const { return layer != 0; }

    // Draws the cached presentation into the rectangle.
    void Draw(Canvas& canvas, const Rect& r) const { item.Draw(canvas, r); }

    // Takes the size of the server's extent (HIMETRIC) unless the object is
    // being edited, as far as kMaxObjectMm; true when the rectangle changed.
    bool UpdateFromServerExtent(bool active = false);

    // The stored form above, loading or storing.
    void Serialize(Archive& ar);
    void Store(ArchiveWriter& out) const;
    void Load(ArchiveReader& in, bool alignmentMayBeMissing);

    // Same stored values (the screen resolution is not stored).
    bool SameStoredValues(const CStaffPrnCntrItem& o) const;
};

// The class of every page object the program makes (one definition, nothing
// of its own).
class CQkCntrItem final : public CStaffPrnCntrItem {
public:
    using CStaffPrnCntrItem::CStaffPrnCntrItem;
};

// ".QkObject" files: one object. Reading throws FormatError (damaged bytes,
// trailing bytes) or std::runtime_error (a file that cannot be read) with
// the reason; nothing is made then. Writing replaces the file only once the
// whole new file is written (SaveError otherwise).
inline constexpr uint64_t kMaxQkObjectFile = 16u << 20;
std::vector<uint8_t> WriteQkObject(const CStaffPrnCntrItem& object);
std::unique_ptr<CQkCntrItem> ReadQkObject(const std::vector<uint8_t>& bytes, int dpiX = 96, int dpiY = 96);
void SaveQkObjectFile(const std::filesystem::path& path, const CStaffPrnCntrItem& object);
std::unique_ptr<CQkCntrItem> LoadQkObjectFile(const std::filesystem::path& path, int dpiX = 96, int dpiY = 96);

// The folders of page objects in the application folder: the objects the
// suite ships, and the user's own (import and export).
inline constexpr const char* kSystemObjectFolder = "QkSystemObject";
inline constexpr const char* kCustomObjectFolder = "QkCustomObject";
// The default title object, and the text object of a language ("en",
// "zh_CN"; any other language takes the English one).
std::filesystem::path TitleObjectFile(const std::filesystem::path& appDir);
std::filesystem::path TextObjectFile(const std::filesystem::path& appDir, const std::string& language);

}  // namespace qk
