/*
 * Encodes and decodes a property-set stream. The stream holds a 28-byte header, a list of sections
 * (each a format id and an offset), and per section a size, a count, a table of id/offset pairs
 * and type-tagged values padded to four bytes. Read walks the stream with bounded Cursors and
 * throws PropertySetError on anything that runs past its limits; it keeps raw value bytes without
 * interpreting them. Property id 0 is a name dictionary, not a value: it is parsed into each
 * section's names and rebuilt by Write. Write checks every value before it emits anything, then
 * builds the stream and back-fills the offsets and sizes.
 */
#include "summary/core/propertyset.h"

#include <algorithm>
#include <cstring>

const FormatId kSummaryInformationFormatId = {0xE0, 0x85, 0x9F, 0xF2, 0xF9, 0x4F, 0x68, 0x10,
                                              0xAB, 0x91, 0x08, 0x00, 0x2B, 0x27, 0xB3, 0xD9};

namespace {

// Little-endian read. The top byte is cast to uint32_t before shifting, because promoted int would
// overflow when that byte is 0x80 or more.
uint32_t Get32(const uint8_t* p) { return p[0] | p[1] << 8 | p[2] << 16 | static_cast<uint32_t>(p[3]) << 24; }

void Put16(std::vector<uint8_t>& out, uint16_t v) {
    out.push_back(static_cast<uint8_t>(v));
    out.push_back(static_cast<uint8_t>(v >> 8));
}

void Put32(std::vector<uint8_t>& out, uint32_t v) {
    for (int i = 0; i < 4; ++i) out.push_back(static_cast<uint8_t>(v >> (8 * i)));
}

void Set32(std::vector<uint8_t>& out, size_t at, uint32_t v) {
    for (int i = 0; i < 4; ++i) out[at + i] = static_cast<uint8_t>(v >> (8 * i));
}

// Pads relative to the value's start. For example, a text value "ab" takes 4 (type) + 4 (length) +
// 3 bytes = 11, which is padded to 12.
void Pad4(std::vector<uint8_t>& out, size_t from) {
    while ((out.size() - from) % 4 != 0) out.push_back(0);
}

// Size of one element of a fixed-size type; 0 for counted types, -1 for types we cannot store.
int FixedSize(uint32_t base) {
    // VT_EMPTY has no value bytes; -1 sends the caller on to IsCounted and, failing that, to a
    // PropertySetError.
    switch (base) {
    case VT_EMPTY: return 0;
    case VT_I2:
    case VT_BOOL: return 2;
    case VT_I4:
    case VT_R4: return 4;
    case VT_R8:
    case VT_CY:
    case VT_DATE:
    case VT_I8:
    case VT_FILETIME: return 8;
    case VT_CLSID: return 16;
    default: return -1;
    }
}

bool IsCounted(uint32_t base) {
    // Counted types begin with a 32-bit length; the numeric ranges are kept as listed.
    return base == VT_BSTR || base == VT_LPSTR || base == VT_LPWSTR || (base >= 65 && base <= 71) ||
           (base >= 73 && base <= 75);
}

// A cursor over a bounded range of the stream.
class Cursor {
public:
    // end bounds the cursor inside a section or value, so a read cannot stray into a neighbouring
    // section even when the stream goes on.
    Cursor(std::span<const uint8_t> bytes, size_t pos, size_t end) : bytes_(bytes), pos_(pos), end_(end) {}
    size_t Pos() const { return pos_; }
    size_t Left() const { return end_ - pos_; }
    uint32_t U32(const char* what) {
        Need(4, what);
        const uint32_t v = Get32(bytes_.data() + pos_);
        pos_ += 4;
        return v;
    }
    void Skip(size_t n, const char* what) {
        Need(n, what);
        pos_ += n;
    }
    const uint8_t* Take(size_t n, const char* what) {
        Need(n, what);
        const uint8_t* p = bytes_.data() + pos_;
        pos_ += n;
        return p;
    }
    void Need(size_t n, const char* what) const {
        // Every bounds failure throws; none returns a partial value.
        if (n > Left()) throw PropertySetError(std::string("Summary information damaged: ") + what + " runs past its end");
    }

private:
    std::span<const uint8_t> bytes_;
    size_t pos_;
    size_t end_;
};

// Bytes of one value of `type` at the cursor (after the type field); moves past it.
void SkipValue(Cursor& c, uint32_t type) {
    // The vector flag is stripped to get the element type; both the full type and the base are
    // checked.
    const uint32_t base = type & ~static_cast<uint32_t>(VT_VECTOR);
    if (!IsSupportedVariantType(type)) {
        throw PropertySetError("Summary information: value type " + std::to_string(type) + " is not supported");
    }
    auto one = [&]() {
        const int fixed = FixedSize(base);
        if (fixed >= 0) {
            c.Skip(static_cast<size_t>(fixed), "a value");
        } else if (IsCounted(base)) {
            const uint64_t count = c.U32("a value's length");
            // A wide-character length counts two-byte units. It is computed in 64 bits so that
            // count * 2 cannot overflow.
            const uint64_t bytes = base == VT_LPWSTR ? count * 2 : count;
            // Capping at Left() + 1 keeps a huge length from being truncated by the size_t cast
            // while still making Skip throw.
            c.Skip(static_cast<size_t>(std::min<uint64_t>(bytes, c.Left() + 1)), "a value");
        } else {
            throw PropertySetError("Summary information: value type " + std::to_string(type) + " is not supported");
        }
    };
    if (type & VT_VECTOR) {
        const uint32_t count = c.U32("a vector's count");
        // Every element takes at least one byte, so the count is bounded by what is left.
        if (count > c.Left()) throw PropertySetError("Summary information damaged: a vector count runs past its end");
        // Each element is skipped with the same rules as a single value.
        for (uint32_t i = 0; i < count; ++i) one();
    } else {
        one();
    }
}

// Used by Write to confirm that a stored value's byte length matches what its type implies.
size_t ValueSize(uint32_t type, std::span<const uint8_t> value) {
    Cursor c(value, 0, value.size());
    SkipValue(c, type);
    return c.Pos();
}

std::string ToLower(std::string_view s) {
    std::string out(s);
    // Only ASCII letters are lowered; other bytes, including multibyte code-page bytes, are left
    // unchanged.
    for (char& ch : out) {
        if (ch >= 'A' && ch <= 'Z') ch = static_cast<char>(ch - 'A' + 'a');
    }
    return out;
}

}  // namespace

bool IsSupportedVariantType(uint32_t type) {
    const uint32_t base = type & ~static_cast<uint32_t>(VT_VECTOR);
    // Any bit other than the vector flag and the low 12 bits makes the type unsupported.
    if (type & ~(static_cast<uint32_t>(VT_VECTOR) | 0xFFFu)) return false;
    // A vector of empty values is refused, because its zero-size elements would let a count go
    // unbounded by the bytes left.
    if ((type & VT_VECTOR) && base == VT_EMPTY) return false;
    return FixedSize(base) >= 0 || IsCounted(base);
}

// ---- CSummProperty ----

std::optional<int16_t> CSummProperty::I2() const {
    // Each getter requires both the exact type and the exact byte length; anything else reads as
    // nullopt.
    if (type_ != VT_I2 || value_.size() != 2) return std::nullopt;
    return static_cast<int16_t>(value_[0] | value_[1] << 8);
}

std::optional<int32_t> CSummProperty::I4() const {
    if (type_ != VT_I4 || value_.size() != 4) return std::nullopt;
    return static_cast<int32_t>(Get32(value_.data()));
}

std::optional<uint64_t> CSummProperty::FileTime() const {
    if (type_ != VT_FILETIME || value_.size() != 8) return std::nullopt;
    return Get32(value_.data()) | static_cast<uint64_t>(Get32(value_.data() + 4)) << 32;
}

std::optional<std::string> CSummProperty::Text() const {
    if (type_ != VT_LPSTR || value_.size() < 4) return std::nullopt;
    // The stored length is clamped to the bytes actually present, and strnlen stops at the first
    // NUL. For example, 04 00 00 00 'a' 'b' 'c' 00 gives "abc".
    const size_t n = std::min<size_t>(Get32(value_.data()), value_.size() - 4);
    const char* p = reinterpret_cast<const char*>(value_.data() + 4);
    return std::string(p, strnlen(p, n));
}

CSummProperty CSummProperty::MakeI2(uint32_t id, int16_t v) {
    std::vector<uint8_t> b;
    Put16(b, static_cast<uint16_t>(v));
    return CSummProperty(id, VT_I2, std::move(b));
}

CSummProperty CSummProperty::MakeI4(uint32_t id, int32_t v) {
    std::vector<uint8_t> b;
    Put32(b, static_cast<uint32_t>(v));
    return CSummProperty(id, VT_I4, std::move(b));
}

CSummProperty CSummProperty::MakeFileTime(uint32_t id, uint64_t v) {
    std::vector<uint8_t> b;
    Put32(b, static_cast<uint32_t>(v));
    Put32(b, static_cast<uint32_t>(v >> 32));
    return CSummProperty(id, VT_FILETIME, std::move(b));
}

CSummProperty CSummProperty::MakeText(uint32_t id, std::string_view bytes) {
    // The text is cut at an embedded NUL. The stored length counts the terminator, so "abc" is
    // stored as 4, then abc and a zero: eight bytes.
    bytes = bytes.substr(0, std::min(bytes.size(), bytes.find('\0')));
    std::vector<uint8_t> b;
    Put32(b, static_cast<uint32_t>(bytes.size() + 1));
    b.insert(b.end(), bytes.begin(), bytes.end());
    b.push_back(0);
    return CSummProperty(id, VT_LPSTR, std::move(b));
}

// ---- CSummSection ----

const CSummProperty* CSummSection::Find(uint32_t id) const {
    for (const auto& p : properties_) {
        if (p.Id() == id) return &p;
    }
    return nullptr;
}

void CSummSection::Set(CSummProperty property) {
    // Id 0 is exempt from the type check, because it stands for the dictionary, which Write builds
    // itself.
    if (property.Id() != 0 && !IsSupportedVariantType(property.Type())) {
        throw PropertySetError("Summary information: value type " + std::to_string(property.Type()) +
                               " is not supported");
    }
    for (auto& p : properties_) {
        // An existing id is replaced in place, keeping its position in the table; only a new id is
        // appended.
        if (p.Id() == property.Id()) {
            p = std::move(property);
            return;
        }
    }
    properties_.push_back(std::move(property));
}

bool CSummSection::Remove(uint32_t id) {
    const auto it = std::find_if(properties_.begin(), properties_.end(), [&](const auto& p) { return p.Id() == id; });
    if (it == properties_.end()) return false;
    properties_.erase(it);
    return true;
}

void CSummSection::AddName(std::string_view name, uint32_t id) {
    // The name is cut at a NUL, lowercased and shortened to kMaxNameLength - 1 bytes, leaving room
    // for the terminator Write adds.
    std::string lower = ToLower(name.substr(0, std::min(name.size(), name.find('\0'))));
    if (lower.size() > CSummPropertySet::kMaxNameLength - 1) lower.resize(CSummPropertySet::kMaxNameLength - 1);
    for (const auto& n : names_) {
        // On a duplicate name the first entry wins; the new id is ignored.
        if (n.first == lower) return;
    }
    names_.emplace_back(std::move(lower), id);
}

// ---- CSummPropertySet ----

CSummPropertySet::CSummPropertySet() : classId_(kSummaryInformationFormatId) {}

CSummSection& CSummPropertySet::AddSection(const FormatId& formatId) {
    sections_.emplace_back(formatId);
    return sections_.back();
}

CSummSection* CSummPropertySet::FindSection(const FormatId& formatId) {
    for (auto& s : sections_) {
        if (s.formatId_ == formatId) return &s;
    }
    return nullptr;
}

const CSummSection* CSummPropertySet::FindSection(const FormatId& formatId) const {
    // Reuses the non-const lookup; the pointer returned is const again, so the set is not changed
    // through it.
    return const_cast<CSummPropertySet*>(this)->FindSection(formatId);
}

std::vector<uint8_t> CSummPropertySet::Write() {
    // Every value is checked before anything is written or changed.
    for (const auto& s : sections_) {
        for (const auto& p : s.properties_) {
            if (p.Id() == 0) continue;
            if (!IsSupportedVariantType(p.Type())) {
                throw PropertySetError("Summary information: value type " + std::to_string(p.Type()) +
                                       " cannot be stored");
            }
            if (ValueSize(p.Type(), p.Value()) != p.Value().size()) {
                throw PropertySetError("Summary information: a value of property " + std::to_string(p.Id()) +
                                       " does not match its type");
            }
        }
    }
    for (auto& s : sections_) {
        // Every section gains a dictionary entry, even one with no names, so Write changes the set
        // it was called on.
        if (s.Find(0) == nullptr) s.properties_.emplace_back(0, VT_EMPTY, std::vector<uint8_t>{});
    }

    std::vector<uint8_t> out;
    // The header's 28 bytes: byte-order mark, format, OS version, class id and section count.
    Put16(out, 0xFFFE);
    Put16(out, format_);
    Put32(out, osVersion_);
    out.insert(out.end(), classId_.begin(), classId_.end());
    Put32(out, static_cast<uint32_t>(sections_.size()));
    std::vector<size_t> offsetFields;
    for (const auto& s : sections_) {
        out.insert(out.end(), s.formatId_.begin(), s.formatId_.end());
        offsetFields.push_back(out.size());
        // The section offset is not known yet; this placeholder is back-filled once the section
        // starts.
        Put32(out, 0);
    }
    for (size_t si = 0; si < sections_.size(); ++si) {
        const CSummSection& s = sections_[si];
        const size_t start = out.size();
        Set32(out, offsetFields[si], static_cast<uint32_t>(start));
        Put32(out, 0);  // size
        Put32(out, 0);  // count
        const size_t table = out.size();
        // The id/offset table is reserved up front, 8 bytes per property, and filled as each value
        // is appended.
        out.resize(out.size() + 8 * s.properties_.size());
        for (size_t i = 0; i < s.properties_.size(); ++i) {
            const CSummProperty& p = s.properties_[i];
            Set32(out, table + 8 * i, p.Id());
            // Offsets in the table are relative to the section's start, not to the stream.
            Set32(out, table + 8 * i + 4, static_cast<uint32_t>(out.size() - start));
            const size_t valueStart = out.size();
            if (p.Id() == 0) {
                // The entry count includes the section's own name, which is written as id 0 before
                // the named ids.
                Put32(out, static_cast<uint32_t>(s.names_.size() + 1));
                auto entry = [&](uint32_t id, const std::string& name) {
                    const std::string cut = name.substr(0, kMaxNameLength - 1);
                    Put32(out, id);
                    Put32(out, static_cast<uint32_t>(cut.size() + 1));
                    out.insert(out.end(), cut.begin(), cut.end());
                    out.push_back(0);
                };
                entry(0, s.name_);
                for (const auto& [name, id] : s.names_) entry(id, name);
            } else {
                Put32(out, p.Type());
                out.insert(out.end(), p.Value().begin(), p.Value().end());
            }
            Pad4(out, valueStart);
        }
        // The size and count are back-filled after all values, so the size includes every padded
        // value.
        Set32(out, start, static_cast<uint32_t>(out.size() - start));
        Set32(out, start + 4, static_cast<uint32_t>(s.properties_.size()));
    }
    return out;
}

CSummPropertySet CSummPropertySet::Read(std::span<const uint8_t> stream) {
    CSummPropertySet set;
    set.sections_.clear();
    Cursor header(stream, 0, stream.size());
    const uint8_t* h = header.Take(28, "the header");
    // Only the FE FF byte order is accepted.
    if (h[0] != 0xFE || h[1] != 0xFF) throw PropertySetError("Not summary information: wrong byte order mark");
    set.format_ = static_cast<uint16_t>(h[2] | h[3] << 8);
    set.osVersion_ = Get32(h + 4);
    std::copy(h + 8, h + 24, set.classId_.begin());
    const uint32_t sectionCount = Get32(h + 24);
    if (sectionCount > kMaxSections) throw PropertySetError("Summary information damaged: too many sections");
    // The whole section list is checked up front, 20 bytes per section (a 16-byte format id and a
    // 4-byte offset), before any of it is read.
    header.Need(static_cast<size_t>(sectionCount) * 20, "the section list");

    for (uint32_t si = 0; si < sectionCount; ++si) {
        FormatId fmt;
        std::copy_n(header.Take(16, "the section list"), 16, fmt.begin());
        const uint32_t offset = header.U32("the section list");
        if (offset > stream.size()) throw PropertySetError("Summary information damaged: a section lies past the end");
        Cursor sc(stream, offset, stream.size());
        const uint32_t size = sc.U32("a section");
        // A size of at least 8 covers the size and count fields; the second test keeps the section
        // inside the stream.
        if (size < 8 || size > stream.size() - offset) {
            throw PropertySetError("Summary information damaged: a section's size runs past the end");
        }
        const size_t end = offset + size;
        Cursor table(stream, offset + 4, end);
        const uint32_t count = table.U32("a section");
        // Each table entry takes 8 bytes, so the count cannot exceed the bytes left divided by 8.
        if (count > kMaxProperties || count > table.Left() / 8) {
            throw PropertySetError("Summary information damaged: a section's property count runs past its end");
        }
        CSummSection section(fmt);
        for (uint32_t i = 0; i < count; ++i) {
            const uint32_t id = table.U32("a property table");
            const uint32_t at = table.U32("a property table");
            // Value offsets are relative to the section. The value's cursor ends at the section's
            // end, so a value cannot run past it.
            if (at > size) throw PropertySetError("Summary information damaged: a property lies past its section");
            Cursor vc(stream, offset + at, end);
            if (id == 0) {
                const uint32_t entries = vc.U32("the dictionary");
                // Each dictionary entry takes at least 8 bytes (id and length), which bounds the
                // entry count by the bytes left.
                if (entries > vc.Left() / 8) throw PropertySetError("Summary information damaged: dictionary count");
                for (uint32_t e = 0; e < entries; ++e) {
                    const uint32_t nameId = vc.U32("the dictionary");
                    const uint32_t length = vc.U32("the dictionary");
                    const char* p = reinterpret_cast<const char*>(vc.Take(length, "the dictionary"));
                    // The name is cut at a NUL or at kMaxNameLength - 1 bytes, whichever comes
                    // first. The full length was already consumed by Take.
                    const std::string name(p, strnlen(p, std::min<size_t>(length, kMaxNameLength - 1)));
                    if (nameId == 0) {
                        section.name_ = name;
                    } else {
                        section.AddName(name, nameId);
                    }
                }
                // An id-0 placeholder stands in for the dictionary, so a set that is read back and
                // written again keeps its names.
                if (section.Find(0) == nullptr) section.properties_.emplace_back(0, VT_EMPTY, std::vector<uint8_t>{});
                continue;
            }
            const uint32_t type = vc.U32("a property value");
            const size_t valueStart = vc.Pos();
            SkipValue(vc, type);
            // Only the bytes SkipValue consumed are kept, without padding, so the ValueSize check
            // in Write matches on a round trip.
            section.properties_.emplace_back(
                id, type, std::vector<uint8_t>(stream.begin() + static_cast<long>(valueStart),
                                               stream.begin() + static_cast<long>(vc.Pos())));
        }
        set.sections_.push_back(std::move(section));
    }
    return set;
}
