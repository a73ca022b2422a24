/*
 * Converts page objects between their millimetre rectangle and pixels, places them against the
 * page margins, and reads and writes their stored form. Load checks every field before changing
 * the object, and Store writes the same fields in the same order, with edges brought within
 * kMaxObjectMm so that each written value passes Load again. ReadQkObject and LoadQkObjectFile
 * wrap Load for one whole object. They refuse empty input and trailing bytes, and for files
 * anything over kMaxQkObjectFile bytes.
 */
#include "printview/objects/pageobject.h"

#include <algorithm>
#include <cmath>
#include <stdexcept>

#include "platform/archive.h"
#include "platform/readfile.h"
#include "platform/safesave.h"

namespace qk {

namespace {

// The highest page number an object may be for.
constexpr int32_t kMaxPage = 100000;

// A length on the page: finite, brought within kMaxObjectMm (`clamped` set
// when it was not).
double ReadMm(ArchiveReader& in, const char* what, bool& clamped) {
    const double v = in.ReadDouble();
    if (!std::isfinite(v)) throw FormatError(std::string("the object's ") + what + " is not a length on a page");
    // A NaN or infinite value was refused above. A finite one beyond the bound is kept at the
    // bound and sets clamped; for example, 1500 becomes 1000.
    const double kept = std::clamp(v, -kMaxObjectMm, kMaxObjectMm);
    clamped = clamped || kept != v;
    return kept;
}

// A non-finite edge is written as 0 and a far one as the bound, since Load would refuse or clamp
// either.
double WritableMm(double v) { return std::isfinite(v) ? std::clamp(v, -kMaxObjectMm, kMaxObjectMm) : 0.0; }

}  // namespace

// For example, 96 dpi gives 96 × 0.03937 ≈ 3.78 pixels per millimetre.
double PixelsPerMm(int dpi) { return dpi * kInchesPerMm; }

CStaffPrnCntrItem::CStaffPrnCntrItem(int dpiX, int dpiY)
    : pxPerMmX(PixelsPerMm(dpiX > 0 ? dpiX : 96)), pxPerMmY(PixelsPerMm(dpiY > 0 ? dpiY : 96)) {
    // At 96 dpi the 60 to 100 pixel square is stored as about 15.9 to 26.5 mm.
    SetItemRect({60, 60, 100, 100});
}

Rect CStaffPrnCntrItem::GetItemRect() const {
    return {int(std::lround(left * pxPerMmX)), int(std::lround(top * pxPerMmY)), int(std::lround(right * pxPerMmX)),
            int(std::lround(bottom * pxPerMmY))};
}

void CStaffPrnCntrItem::SetItemRect(const Rect& r) {
    left = r.left / pxPerMmX;
    top = r.top / pxPerMmY;
    right = r.right / pxPerMmX;
    bottom = r.bottom / pxPerMmY;
}

Rect CStaffPrnCntrItem::PlacedRect(const PagePlacement& p) const {
    Rect r{int(std::lround(left * p.pxPerMmX)), int(std::lround(top * p.pxPerMmY)),
           int(std::lround(right * p.pxPerMmX)), int(std::lround(bottom * p.pxPerMmY))};
    if (alignment == kAlignFree) return r;
    const int width = r.Width();
    // Any aligned object moves down by the top margin and keeps its width; only its left edge
    // comes from the margins. For example, with 3.78 px/mm, 10 mm margins and an 800-pixel page,
    // the margins fall at 38 and 762, and a 100-pixel centred object starts at 38 + (762 − 38 −
    // 100) / 2 = 350.
    r = r.Offset(0, int(std::lround(p.marginTop * p.pxPerMmY)));
    const int marginLeft = int(std::lround(p.marginLeft * p.pxPerMmX));
    const int marginRight = p.pageWidth - int(std::lround(p.marginRight * p.pxPerMmX));
    switch (alignment) {
    case kAlignLeft: r.left = marginLeft; break;
    case kAlignCentre: r.left = marginLeft + (marginRight - marginLeft - width) / 2; break;
    default: r.left = marginRight - width; break;
    }
    r.right = r.left + width;
    return r;
}

void CStaffPrnCntrItem::MoveTo(const Rect& r, const PagePlacement& p) {
    alignment = kAlignFree;
    // The view's own pixels per millimetre turn the dropped rectangle into millimetres, not the
    // ones stored for the screen.
    left = r.left / p.pxPerMmX;
    top = r.top / p.pxPerMmY;
    right = r.right / p.pxPerMmX;
    bottom = r.bottom / p.pxPerMmY;
}

bool CStaffPrnCntrItem::UpdateFromServerExtent(bool active) {
    if (active || item.extent.cx <= 0 || item.extent.cy <= 0) return false;
    // The dots per inch are recovered from the stored pixels per millimetre and rounded, to turn
    // the HIMETRIC extent into stored screen pixels.
    const int width = HimetricToPixels(item.extent.cx, int(std::lround(pxPerMmX / kInchesPerMm)));
    const int height = HimetricToPixels(item.extent.cy, int(std::lround(pxPerMmY / kInchesPerMm)));
    const Rect r = GetItemRect();
    if (r.Width() == width && r.Height() == height) return false;
    // However large the server draws it, the object stays within reach.
    right = std::min(left + width / pxPerMmX, kMaxObjectMm);
    bottom = std::min(top + height / pxPerMmY, kMaxObjectMm);
    return true;
}

void CStaffPrnCntrItem::Store(ArchiveWriter& out) const {
    item.Store(out);
    out.WriteDouble(WritableMm(left));
    out.WriteDouble(WritableMm(top));
    out.WriteDouble(WritableMm(right));
    out.WriteDouble(WritableMm(bottom));
    out.WriteI32(page);
    out.WriteI32(layer);
    out.WriteI32(role);
    out.WriteI32(alignment);
}

void CStaffPrnCntrItem::Load(ArchiveReader& in, bool alignmentMayBeMissing) {
    EmbeddedItem loaded = EmbeddedItem::Load(in);
    // Everything is read into locals and checked first, and the object changes only at the end, so
    // a throw leaves it as it was.
    bool clamped = false;
    const double l = ReadMm(in, "left edge", clamped);
    const double t = ReadMm(in, "top edge", clamped);
    const double r = ReadMm(in, "right edge", clamped);
    const double b = ReadMm(in, "bottom edge", clamped);
    if (r < l || b < t) throw FormatError("the object's rectangle is upside down");
    const int32_t pg = in.ReadI32();
    if (pg < kEveryPage || pg > kMaxPage) throw FormatError("the object's page is out of range");
    // The layer is taken as read; any nonzero value means in front of the score.
    const int32_t ly = in.ReadI32();
    const int32_t rl = in.ReadI32();
    if (rl < kRoleOther || rl > kRoleTitle) throw FormatError("the object's role is unknown");
    int32_t al = kAlignFree;
    // The alignment may be left out only when the caller allows it and nothing follows the role.
    // Serialize never allows it.
    if (!(alignmentMayBeMissing && in.AtEnd())) {
        al = in.ReadI32();
        if (al < kAlignFree || al > kAlignRight) throw FormatError("the object's alignment is unknown");
    }
    item = std::move(loaded);
    left = l;
    top = t;
    right = r;
    bottom = b;
    page = pg;
    layer = ly;
    role = rl;
    alignment = al;
    clampedOnLoad = clamped;
}

void CStaffPrnCntrItem::Serialize(Archive& ar) {
    if (ar.IsStoring())
        Store(ar.Writer());
    else
        Load(ar.Reader(), false);
}

// The edges are compared exactly. pxPerMmX, pxPerMmY and clampedOnLoad are left out.
bool CStaffPrnCntrItem::SameStoredValues(const CStaffPrnCntrItem& o) const {
    return item == o.item && left == o.left && top == o.top && right == o.right && bottom == o.bottom &&
           page == o.page && layer == o.layer && role == o.role && alignment == o.alignment;
}

std::vector<uint8_t> WriteQkObject(const CStaffPrnCntrItem& object) {
    ArchiveWriter out;
    object.Store(out);
    return out.TakeBytes();
}

std::unique_ptr<CQkCntrItem> ReadQkObject(const std::vector<uint8_t>& bytes, int dpiX, int dpiY) {
    if (bytes.empty()) throw FormatError("the object file is empty");
    ArchiveReader in(bytes);
    auto object = std::make_unique<CQkCntrItem>(dpiX, dpiY);
    object->Load(in, true);
    if (!in.AtEnd()) throw FormatError("bytes follow the object");
    return object;
}

void SaveQkObjectFile(const std::filesystem::path& path, const CStaffPrnCntrItem& object) {
    SaveFileBytes(path, WriteQkObject(object));
}

std::unique_ptr<CQkCntrItem> LoadQkObjectFile(const std::filesystem::path& path, int dpiX, int dpiY) {
    FileBytes file = ReadRegularFile(path, kMaxQkObjectFile);
    if (!file) throw std::runtime_error(file.message);
    try {
        return ReadQkObject(file.bytes, dpiX, dpiY);
    } catch (const FormatError& e) {
        // The reason is prefixed with the file's path. A file that cannot be read throws
        // std::runtime_error instead.
        throw FormatError(path.string() + ": " + e.what());
    }
}

std::filesystem::path TitleObjectFile(const std::filesystem::path& appDir) {
    return appDir / kSystemObjectFolder / "Title.QkObject";
}

std::filesystem::path TextObjectFile(const std::filesystem::path& appDir, const std::string& language) {
    // Only the exact "zh_CN" picks the Chinese object; every other language takes the English one.
    return appDir / kSystemObjectFolder / (language == "zh_CN" ? "TextObject.zh_CN.QkObject" : "TextObject.en.QkObject");
}

}  // namespace qk
