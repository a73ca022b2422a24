/*
 * Parses a style resource image into an immutable CStyleData and keeps the one in force in
 * CStyleLibrary. Read checks the header, then walks every style record and its directory, bounding
 * each offset and length by the bytes present. Only after every record passes does it copy each
 * section's bytes into one buffer with the record's XOR key removed, pointing each entry's span
 * into that buffer. It then derives each style's tempo and meter by scanning track 0 of section
 * images. CStyleLibrary swaps a new CStyleData in under its mutex only after a successful read,
 * and hands out shared_ptrs so earlier holders keep the old data alive.
 */
#include "engine/core/stylefile.h"

#include "model/midibytes.h"
#include "platform/readfile.h"

#include <algorithm>
#include <cctype>
#include <cstdio>

namespace fmt = qk::stylefmt;

namespace {

// Every structural failure in Read and any unreadable file in ReadFile reports this one message.
const qk::MessageId& kBadFile = engine_msg::kErrorStyleFile;
// A style file larger than this is refused before reading (200 styles of 21
// sections of several hundred kilobytes each still fit).
constexpr std::uintmax_t kMaxFileSize = 512u << 20;

// Both lengths must match first, so "setup" equals "Setup" but "Setup2" does not.
bool EqualNoCase(std::string_view a, std::string_view b) {
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
               return std::tolower(static_cast<unsigned char>(x)) == std::tolower(static_cast<unsigned char>(y));
           });
}

// Stops at the first NUL or after `max` bytes, whichever comes first, so a field without a NUL
// still yields at most `max` characters.
std::string TextField(const uint8_t* p, std::size_t max) {
    std::size_t n = 0;
    while (n < max && p[n] != 0)
        ++n;
    return std::string(reinterpret_cast<const char*>(p), n);
}

// Visits the events of track 0 of a section image until `visit` returns true
// or the track ends. False when the image or the track does not parse.
template <typename Visit>
bool ScanTrack0(std::span<const uint8_t> image, Visit visit) {
    // A section image that fails the header or chunk checks gives false here, and both callers
    // then report nothing found.
    StyleSectionImage parsed;
    if (!ParseStyleSectionImage(image, parsed))
        return false;
    // Only track 0 is scanned; the parse guarantees at least one track, so index 0 always exists.
    const uint8_t* p = parsed.tracks[0].data();
    const uint8_t* end = p + parsed.tracks[0].size();
    uint8_t running = 0;
    while (p < end) {
        MidiEvent e;
        if (!MidiReadEvent(p, end, running, e))
            return false;
        // An event that satisfies `visit` ends the scan even when later events would also match,
        // so only the first match counts.
        if (visit(e) || e.IsEndOfTrack())
            break;
    }
    return true;
}

}  // namespace

// Directory positions are 0-based, unlike style numbers; -1 is reserved for the setup entry and
// yields null when the record has none.
const StyleSectionEntry* StyleResRecord::Section(int entry) const {
    if (entry == -1)
        return HasSetup() ? &sections.back() : nullptr;
    if (entry < 0 || entry >= SectionCount())
        return nullptr;
    return &sections[static_cast<std::size_t>(entry)];
}

bool StyleResRecord::HasSetup() const {
    // Only the last entry is checked, and the name comes from the section name table, so a setup
    // stored anywhere else is not found.
    return !sections.empty() && EqualNoCase(sections.back().name, fmt::kSectionNames[fmt::kSetupIndex]);
}

const StyleResRecord* CStyleData::Style(int number) const {
    // Style numbers are 1-based, so 0 and anything above Count() give null.
    if (number < 1 || number > Count())
        return nullptr;
    return &styles_[static_cast<std::size_t>(number - 1)];
}

std::shared_ptr<const CStyleData> CStyleData::Read(std::span<const uint8_t> file, qk::Message& error) {
    const auto fail = [&error]() -> std::shared_ptr<const CStyleData> {
        error = qk::Message(kBadFile);
        return nullptr;
    };
    const std::size_t size = file.size();
    const uint8_t* base = file.data();
    // A file shorter than the signature plus the count field, or with a different signature, is
    // refused before anything else is read.
    if (size < fmt::kOffsetTable ||
        !std::equal(fmt::kSignature.begin(), fmt::kSignature.end(), base))
        return fail();
    const uint32_t count = fmt::GetU32(base + fmt::kCountOffset);
    // The whole offset table must fit in the bytes after the count; for example 200 styles need
    // 800 bytes beyond byte 38.
    if (count > fmt::kMaxStyles || size - fmt::kOffsetTable < std::size_t{count} * 4)
        return fail();

    std::shared_ptr<CStyleData> data(new CStyleData());
    data->styles_.resize(count);
    // Section data is copied out first (positions into bytes_), spans set after.
    struct Pending { std::size_t style, entry, at; };
    std::vector<Pending> pending;
    std::size_t total = 0;

    for (uint32_t i = 0; i < count; ++i) {
        const uint32_t rel = fmt::GetU32(base + fmt::kOffsetTable + 4 * std::size_t{i});
        // Record offsets count from the count field at byte 34, not from the start of the file.
        const std::size_t start = fmt::kCountOffset + std::size_t{rel};
        // The record must at least hold its fixed header up to the directory, so the name, flag,
        // key and section count can be read unchecked.
        if (start > size || size - start < fmt::kDirectoryOffset)
            return fail();
        const uint8_t* rec = base + start;
        const std::size_t recordRoom = size - start;
        StyleResRecord& style = data->styles_[i];
        style.name = TextField(rec + fmt::kNameOffset, fmt::kNameMaxLength + 1);
        style.minorFlag = rec[fmt::kMinorFlagOffset];
        style.key = rec[fmt::kKeyOffset];
        // The count is read as signed 16 bits, so a stored 0xFFFF becomes -1 and is refused rather
        // than read as 65535.
        const int sections = static_cast<int16_t>(fmt::GetU16(rec + fmt::kSectionCountOffset));
        if (sections < 0 || sections > fmt::kMaxSections)
            return fail();
        // The whole directory must fit in what remains of the file after the record start.
        if (recordRoom < fmt::kDirectoryOffset + fmt::kEntrySize * static_cast<std::size_t>(sections))
            return fail();
        style.sections.resize(static_cast<std::size_t>(sections));
        for (int s = 0; s < sections; ++s) {
            const uint8_t* ent = rec + fmt::kDirectoryOffset + fmt::kEntrySize * static_cast<std::size_t>(s);
            StyleSectionEntry& entry = style.sections[static_cast<std::size_t>(s)];
            entry.name = TextField(ent, fmt::kEntryNameSize);
            entry.length = fmt::GetU32(ent + fmt::kEntryLengthOffset);
            entry.offset = fmt::GetU32(ent + fmt::kEntryDataOffset);
            entry.word17 = fmt::GetU16(ent + fmt::kEntryWord17Offset);
            entry.origin = fmt::GetU16(ent + fmt::kEntryOriginOffset);
            entry.cymbal = fmt::GetU16(ent + fmt::kEntryCymbalOffset);
            entry.word23 = fmt::GetU16(ent + fmt::kEntryWord23Offset);
            std::copy_n(ent + fmt::kEntryPartMapOffset, fmt::kPartMapSize, entry.partMap.begin());
            // Section offsets count from the record start and both offset and length must fit
            // inside the record's remaining bytes, checked without overflow.
            if (entry.offset > recordRoom || recordRoom - entry.offset < entry.length)
                return fail();
            // Sections never share bytes in a file the builder wrote, so all
            // of them together fit in the file. Entries that overlap (or
            // records that do) could otherwise ask for many times its size.
            if (entry.length > size - total)
                return fail();
            // Only the position in the future buffer is stored here; the buffer is sized once all
            // lengths are known, so its address never moves after spans point into it.
            pending.push_back({i, static_cast<std::size_t>(s), total});
            total += entry.length;
        }
    }

    // Copy every section's data and undo its XOR key in the copy: entries may
    // overlap in a hostile file, and the file image itself is never written.
    data->bytes_.resize(total);
    for (const Pending& p : pending) {
        StyleResRecord& style = data->styles_[p.style];
        StyleSectionEntry& entry = style.sections[p.entry];
        // The record start is recomputed from the offset table; it passed the same checks in the
        // first loop.
        const std::size_t start = fmt::kCountOffset + fmt::GetU32(base + fmt::kOffsetTable + 4 * p.style);
        const uint8_t* src = base + start + entry.offset;
        uint8_t* dst = data->bytes_.data() + p.at;
        // The key and the length in locals: the bytes written could otherwise
        // be them, and the loop would load both again for every byte.
        const uint8_t key = style.key;
        const uint32_t length = entry.length;
        for (uint32_t k = 0; k < length; ++k)
            dst[k] = static_cast<uint8_t>(src[k] ^ key);
        // bytes_ is not resized after this, so every span taken here stays valid for the life of
        // the CStyleData.
        entry.data = std::span<const uint8_t>(dst, entry.length);
    }

    for (StyleResRecord& style : data->styles_) {
        // Entry 1 is taken for the tempo; a record with fewer than two entries keeps the default
        // of 120.
        if (const StyleSectionEntry* first = style.Section(1)) {
            // A section without a tempo event, or an unparseable one, returns 0 and the style
            // falls back to 120.
            const int bpm = StyleSectionTempo(first->data);
            style.tempo = bpm > 0 ? bpm : 120;
        }
        for (const StyleSectionEntry& entry : style.sections) {
            int beats = 0, unit = 0;
            // Every entry is scanned and each success overwrites the last, so the meter of the
            // last entry with a usable time signature wins.
            if (StyleSectionMeter(entry.data, beats, unit)) {
                style.beatsPerBar = beats;
                style.beatUnit = unit;
            }
        }
    }
    return data;
}

std::shared_ptr<const CStyleData> CStyleData::ReadFile(const std::filesystem::path& path, qk::Message& error) {
    // The size limit is applied by the reader before any bytes are loaded.
    const qk::FileBytes file = qk::ReadRegularFile(path, kMaxFileSize);
    // Only a missing path or a path that is not a regular file names the path in the message;
    // every other failure reads as a bad style file.
    if (file.status == qk::ReadFileStatus::kMissing || file.status == qk::ReadFileStatus::kNotAFile) {
        error = qk::Message(engine_msg::kCantFindFile, {path.string()});
        return nullptr;
    }
    if (!file) {
        error = qk::Message(kBadFile);  // unreadable, too large or a failed read
        return nullptr;
    }
    return Read(file.bytes, error);
}

bool CStyleLibrary::Load(const std::filesystem::path& path, qk::Message& message) {
    // A failed read hands Take a null pointer, so the library keeps the data it already had.
    return Take(CStyleData::ReadFile(path, message));
}

bool CStyleLibrary::LoadBytes(std::span<const uint8_t> file, qk::Message& message) {
    return Take(CStyleData::Read(file, message));
}

bool CStyleLibrary::Take(std::shared_ptr<const CStyleData> data) {
    if (!data)
        return false;
    // The lock only covers the pointer swap; parsing runs before it, so readers are never blocked
    // by a load.
    std::lock_guard<std::mutex> lock(mutex_);
    current_ = std::move(data);
    return true;
}

std::shared_ptr<const CStyleData> CStyleLibrary::Current() const {
    std::lock_guard<std::mutex> lock(mutex_);
    if (!current_) {
        // Built once from a bare signature with a zero style count, which Read accepts as a file
        // with no styles; every later call shares that same object.
        static const std::shared_ptr<const CStyleData> empty = [] {
            qk::Message unused;
            const uint8_t bytes[fmt::kOffsetTable] = {};
            std::vector<uint8_t> file(bytes, bytes + sizeof bytes);
            std::copy(fmt::kSignature.begin(), fmt::kSignature.end(), file.begin());
            return CStyleData::Read(file, unused);
        }();
        return empty;
    }
    return current_;
}

bool ParseStyleSectionImage(std::span<const uint8_t> image, StyleSectionImage& out) {
    // Clearing first means callers never see tracks from an earlier parse, even on early failure.
    out = StyleSectionImage{};
    const uint8_t* p = image.data();
    const uint8_t* end = p + image.size();
    uint32_t length = 0;
    uint16_t format = 0, tracks = 0, division = 0;
    if (!MidiMatchHeaderTag(p, end) || !MidiReadDWord(p, end, length) || length != 6 ||
        !MidiReadWord(p, end, format) || !MidiReadWord(p, end, tracks) || !MidiReadWord(p, end, division))
        return false;
    // A division with the top bit set is SMPTE timing and is refused, as is a zero division, which
    // would later divide by zero.
    if (format != 1 || tracks < 1 || tracks > fmt::kMaxSectionTracks || division == 0 || (division & 0x8000))
        return false;
    out.ticksPerQuarter = division;
    for (int t = 0; t < tracks; ++t) {
        // Each chunk's declared length must fit in the bytes left; bytes after the last expected
        // chunk are ignored.
        if (!MidiMatchTrackTag(p, end) || !MidiReadDWord(p, end, length) ||
            static_cast<std::size_t>(end - p) < length) {
            // A failure midway clears the tracks already split off, so `out` is either complete or
            // empty.
            out = StyleSectionImage{};
            return false;
        }
        // The spans point into `image`, so the result is only usable while the caller's bytes
        // live.
        out.tracks.emplace_back(p, length);
        p += length;
    }
    return true;
}

int StyleSectionTempo(std::span<const uint8_t> image) {
    int bpm = 0;
    ScanTrack0(image, [&bpm](const MidiEvent& e) {
        // Meta type 0x51 is the standard tempo event, three bytes of microseconds per quarter; a
        // shorter one is skipped and the scan goes on.
        if (!e.IsMeta() || e.metaType != 0x51 || e.length < 3)
            return false;
        const uint32_t us = (uint32_t{e.data[0]} << 16) | (uint32_t{e.data[1]} << 8) | e.data[2];
        // For example 600000 microseconds gives 60000000 / 600000 = 100 BPM.
        bpm = us > 0 ? static_cast<int>(60000000u / us) : 0;
        return true;
    });
    return bpm;
}

bool StyleSectionMeter(std::span<const uint8_t> image, int& beatsPerBar, int& beatUnit) {
    bool found = false;
    ScanTrack0(image, [&](const MidiEvent& e) {
        // Meta type 0x58 is the standard time signature; its first byte is the numerator and the
        // second the power of two of the denominator.
        if (!e.IsMeta() || e.metaType != 0x58 || e.length < 2)
            return false;
        const int beats = e.data[0];
        const int exponent = e.data[1];
        if (beats >= 1 && exponent <= 6) {
            beatsPerBar = beats;
            // An exponent of 3 gives 1 << 3 = 8, so a 6/8 signature yields 6 beats of unit 8.
            beatUnit = exponent < 1 ? 1 : 1 << exponent;
            found = true;
        }
        // The scan stops at the first time signature even when it was unusable, so a later valid
        // one is never looked at.
        return true;
    });
    return found;
}
