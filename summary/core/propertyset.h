// Property sets: the stored form of a document's summary information.
//
// A property set is a header (byte order 0xFFFE, format, OS version, class id)
// with a list of sections; a section is a format id with a list of properties
// (id, variant type, value) and a dictionary of property names. The set is
// written to and read from one stream of the document's compound file,
// little-endian throughout:
//
//   header     u16 0xFFFE, u16 format, u32 OS version, 16-byte class id,
//              u32 section count, then per section its 16-byte format id and
//              u32 offset (the first section of a written set is at 48)
//   section    u32 size, u32 count, count x (u32 id, u32 offset from the
//              section's start), then the values
//   value      u32 type, then the value, padded with zero bytes to 4
//   dictionary (property 0, no type) u32 entries, then per entry u32 id,
//              u32 length with the terminating zero, the bytes
//
// A value's bytes are kept as stored (for counted types the count comes first),
// so what is read is written back unchanged. The reader is bounded by the
// stream: every count, offset and length is checked before use, and a stream
// that does not hold together throws PropertySetError.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <stdexcept>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

class PropertySetError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

using FormatId = std::array<uint8_t, 16>;

// Variant types of property values.
enum : uint32_t {
    VT_EMPTY = 0,
    VT_I2 = 2,
    VT_I4 = 3,
    VT_R4 = 4,
    VT_R8 = 5,
    VT_CY = 6,
    VT_DATE = 7,
    VT_BSTR = 8,
    VT_BOOL = 11,
    VT_I8 = 20,
    VT_LPSTR = 30,
    VT_LPWSTR = 31,
    VT_FILETIME = 64,
    VT_BLOB = 65,
    VT_CLSID = 72,
    VT_VECTOR = 0x1000,
};

// {F29F85E0-4FF9-1068-AB91-08002B27B3D9} as stored.
extern const FormatId kSummaryInformationFormatId;

// Whether a variant type (with or without VT_VECTOR) is one we can store.
bool IsSupportedVariantType(uint32_t type);

class CSummProperty {
public:
    CSummProperty(uint32_t id, uint32_t type, std::vector<uint8_t> value)
        : id_(id), type_(type), value_(std::move(value)) {}

    uint32_t Id() const { return id_; }
    uint32_t Type() const { return type_; }
    // The value as stored after the type, without the padding.
    const std::vector<uint8_t>& Value() const { return value_; }

    // Typed views; nullopt when the property is of another type.
    std::optional<int16_t> I2() const;
    std::optional<int32_t> I4() const;
    std::optional<uint64_t> FileTime() const;
    // The bytes of a VT_LPSTR up to its terminating zero.
    std::optional<std::string> Text() const;

    static CSummProperty MakeI2(uint32_t id, int16_t v);
    static CSummProperty MakeI4(uint32_t id, int32_t v);
    static CSummProperty MakeFileTime(uint32_t id, uint64_t v);
    // A VT_LPSTR of the bytes (cut at the first zero byte) with a terminating zero.
    static CSummProperty MakeText(uint32_t id, std::string_view bytes);

private:
    uint32_t id_;
    uint32_t type_;
    std::vector<uint8_t> value_;
};

class CSummSection {
public:
    explicit CSummSection(const FormatId& formatId) : formatId_(formatId) {}

    const FormatId& GetFormatId() const { return formatId_; }
    const std::vector<CSummProperty>& Properties() const { return properties_; }

    // The first property with the id; null when there is none.
    const CSummProperty* Find(uint32_t id) const;
    // Replaces the value of the property with that id (it keeps its place) or
    // adds it at the end. Throws PropertySetError for a type we cannot store.
    void Set(CSummProperty property);
    bool Remove(uint32_t id);

    // The dictionary: property names (lower-cased) with their ids, in the order
    // added. Adding a name that is there already changes nothing.
    void AddName(std::string_view name, uint32_t id);
    const std::vector<std::pair<std::string, uint32_t>>& Names() const { return names_; }
    // The section's own name (the dictionary's entry for id 0).
    const std::string& Name() const { return name_; }
    void SetName(std::string name) { name_ = std::move(name); }

private:
    friend class CSummPropertySet;
    FormatId formatId_;
    std::vector<CSummProperty> properties_;
    std::vector<std::pair<std::string, uint32_t>> names_;
    std::string name_;
};

class CSummPropertySet {
public:
    // Platform kind 2 (32-bit Windows) in the high word, version 10.0 in the low word.
    static constexpr uint32_t kOsVersion = 0x0002000A;

    CSummPropertySet();

    uint16_t ByteOrder() const { return 0xFFFE; }
    uint16_t Format() const { return format_; }
    uint32_t OsVersion() const { return osVersion_; }
    const FormatId& ClassId() const { return classId_; }
    void SetClassId(const FormatId& id) { classId_ = id; }

    std::vector<CSummSection>& Sections() { return sections_; }
    const std::vector<CSummSection>& Sections() const { return sections_; }
    CSummSection& AddSection(const FormatId& formatId);
    // The first section with the format id; null when there is none.
    CSummSection* FindSection(const FormatId& formatId);
    const CSummSection* FindSection(const FormatId& formatId) const;

    // The stored form. Writing adds property 0 (the dictionary) at the end of
    // each section that lacks it. Throws PropertySetError for a value of an
    // unsupported type or one whose bytes do not match its type.
    std::vector<uint8_t> Write();
    // Reads a stored set. Throws PropertySetError; the result is a new set, so a
    // failed read changes nothing the caller holds.
    static CSummPropertySet Read(std::span<const uint8_t> stream);

    // Limits of the reader.
    static constexpr uint32_t kMaxSections = 64;
    static constexpr uint32_t kMaxProperties = 4096;
    static constexpr uint32_t kMaxNameLength = 255;  // with the terminating zero

private:
    uint16_t format_ = 0;
    uint32_t osVersion_ = kOsVersion;
    FormatId classId_{};
    std::vector<CSummSection> sections_;
};
