/*
 * Reads a compound file held in memory into a Storage tree, and writes such a tree back out, using
 * libgsf's OLE2 reader and writer. A read first runs DirectoryCheck over the raw header,
 * allocation table and directory with the caller's limits. Then libgsf parses the file, and Reader
 * copies each entry into the tree, counting entries, depth and stream bytes across the whole walk.
 * A write checks every name with CheckNames before any output exists; WriteInto then emits each
 * storage's streams before its child storages, in insertion order. Storage keeps streams and
 * children as vectors of name-value pairs searched linearly, so order is insertion order and
 * lookups compare bytes exactly.
 */
#include "platform/storage/storage.h"

#include "platform/readfile.h"


#include <gsf/gsf-infile-msole.h>
#include <gsf/gsf-infile.h>
#include <gsf/gsf-input-memory.h>
#include <gsf/gsf-input.h>
#include <gsf/gsf-outfile-msole.h>
#include <gsf/gsf-outfile.h>
#include <gsf/gsf-output-memory.h>
#include <gsf/gsf-output.h>

#include <algorithm>
#include <cstring>
#include <iterator>
#include <utility>
#include <vector>
#include <set>

#include "platform/safesave.h"

namespace qk {

namespace {

// Linear search for the first pair whose name equals `name` byte for byte. It serves both streams_
// and children_, const or not, and returns the matching iterator kind. Lookups are case-sensitive,
// so "contents" does not find "Contents".
template <typename T>
auto Find(T& list, std::string_view name) {
    return std::find_if(list.begin(), list.end(), [&](const auto& e) { return e.first == name; });
}

// Releases a GObject reference at the end of a scope.
template <typename T>
class Ref {
public:
    // Takes over one reference the caller already holds; a null pointer is allowed and releases
    // nothing.
    explicit Ref(T* p = nullptr) : p_(p) {}
    ~Ref() {
        if (p_) g_object_unref(p_);
    }
    // Copying is deleted so each reference is released exactly once; a second Ref to the same
    // object would unref it twice.
    Ref(const Ref&) = delete;
    Ref& operator=(const Ref&) = delete;
    T* get() const { return p_; }
    explicit operator bool() const { return p_ != nullptr; }

private:
    T* p_;
};

// Renders a name for error messages, wrapped in double quotes. Each byte below 0x20 is written as
// \xHH, so "\005SummaryInformation" shows as "\x05SummaryInformation". Every other byte, UTF-8
// sequences included, is copied as it is.
std::string Quoted(std::string_view name) {
    std::string out = "\"";
    for (unsigned char c : name) {
        if (c < 0x20) {
            static const char hex[] = "0123456789ABCDEF";
            out += "\\x";
            out += hex[c >> 4];
            out += hex[c & 15];
        } else {
            out += static_cast<char>(c);
        }
    }
    return out + "\"";
}

// ---- reading ----

class Reader {
public:
    // One Reader serves one whole read. entries_ and streamBytes_ accumulate across every storage,
    // so the limits bound the file as a whole, not each storage.
    Reader(uint64_t fileBytes, const StorageLimits& limits) : fileBytes_(fileBytes), limits_(limits) {}

    // Copies the children of dir into node, recursing into storages. depth is 0 for the root, so
    // with maxDepth 4 a storage four levels down is read and a fifth level throws. where is the
    // quoted path of dir, used only in messages.
    void ReadInto(GsfInfile* dir, Storage& node, uint32_t depth, const std::string& where) {
        if (depth > limits_.maxDepth) throw StorageError("Damaged compound file: storages nested too deeply");
        // libgsf gives a negative count for an entry that is not a storage.
        const int count = gsf_infile_num_children(dir);
        if (count < 0) throw StorageError("Damaged compound file: " + where + " is no storage");
        std::set<std::string> seen;
        for (int i = 0; i < count; ++i) {
            // Counted before anything else about the entry is checked, so the limit holds even for
            // entries that go on to be refused.
            if (++entries_ > limits_.maxEntries) throw StorageError("Damaged compound file: too many entries");
            const char* rawName = gsf_infile_name_by_index(dir, i);
            if (rawName == nullptr || *rawName == '\0') {
                throw StorageError("Damaged compound file: an entry of " + where + " has no name");
            }
            std::string name(rawName);
            const std::string path = where + "/" + Quoted(name);
            // Two entries with the same name bytes would collapse into one in the tree, because
            // SetStream replaces and AddChild returns the existing child, so the file is refused
            // instead.
            if (!seen.insert(name).second) throw StorageError("Damaged compound file: " + path + " appears twice");
            Ref<GsfInput> child(gsf_infile_child_by_index(dir, i));
            if (!child) throw StorageError("Damaged compound file: " + path + " cannot be opened");
            // An entry counts as a storage only if libgsf gives it the infile type and also
            // reports a child count; anything else is read as a stream.
            const bool isStorage = GSF_IS_INFILE(child.get()) &&
                                   gsf_infile_num_children(GSF_INFILE(child.get())) >= 0;
            if (isStorage) {
                ReadInto(GSF_INFILE(child.get()), node.AddChild(std::move(name)), depth + 1, path);
            } else {
                node.SetStream(std::move(name), ReadStream(child.get(), path));
            }
        }
    }

private:
    // Copies a stream whole. The budget is fileBytes_ minus what earlier streams took: in a
    // 10000-byte file where 9000 stream bytes were already read, a 1500-byte stream throws. The
    // min keeps the subtraction from going below zero.
    std::vector<uint8_t> ReadStream(GsfInput* in, const std::string& path) {
        const gsf_off_t size = gsf_input_size(in);
        // The streams of an intact file lie apart from each other inside it, so all of
        // them together can never be larger than the file.
        if (size < 0 || static_cast<uint64_t>(size) > fileBytes_ - std::min(fileBytes_, streamBytes_)) {
            throw StorageError("Damaged compound file: " + path + " is larger than the file");
        }
        streamBytes_ += static_cast<uint64_t>(size);
        // The vector is sized only after the budget check, so a claimed size never allocates more
        // than the file's length.
        std::vector<uint8_t> bytes(static_cast<size_t>(size));
        size_t done = 0;
        while (done < bytes.size()) {
            // Reads in pieces of at most 1 MiB; a 2.5 MiB stream takes three calls, of 1, 1 and
            // 0.5 MiB.
            const size_t chunk = std::min<size_t>(bytes.size() - done, 1u << 20);
            if (gsf_input_read(in, chunk, bytes.data() + done) == nullptr) {
                throw StorageError("Damaged compound file: " + path + " cannot be read");
            }
            done += chunk;
        }
        return bytes;
    }

    // The length of the whole file, the cap for the sum of all stream sizes.
    uint64_t fileBytes_;
    StorageLimits limits_;
    uint32_t entries_ = 0;
    uint64_t streamBytes_ = 0;
};

// ---- the directory, before libgsf parses it ----

// libgsf follows the sibling and child links of a compound file's directory
// recursively, so a directory whose entries hang one from another in a long
// chain would exhaust the stack before any check of ours could refuse it. The
// directory is walked here first, through the header and the allocation table,
// with the reader's limits. Only what can be followed is checked: a header or
// a table that makes no sense is left to libgsf's own checks.
class DirectoryCheck {
public:
    // bytes_ is a view and limits_ a reference, so the object must not outlive the caller's buffer
    // or limits; ReadCompoundBytes uses it only as a temporary.
    DirectoryCheck(std::span<const uint8_t> bytes, const StorageLimits& limits) : bytes_(bytes), limits_(limits) {}

    // Returns quietly whenever the file lacks the expected shape, leaving its refusal to libgsf.
    // It throws only for what it finds: too many used entries, an entry linked twice, a chain
    // deeper than maxLinkDepth, or a stream beyond the file.
    void Run() {
        static constexpr uint8_t kMagic[] = {0xD0, 0xCF, 0x11, 0xE0, 0xA1, 0xB1, 0x1A, 0xE1};
        if (bytes_.size() < 512 || !std::equal(std::begin(kMagic), std::end(kMagic), bytes_.begin())) return;
        // Only shifts 9 and 12, that is 512- and 4096-byte sectors, are followed.
        const uint32_t shift = Get16(0x1E);
        if (shift != 9 && shift != 12) return;
        sectorSize_ = uint64_t(1) << shift;
        // The header fills the first sector-sized block, so sector n starts at (n + 1) *
        // sectorSize. A 5120-byte file of 512-byte sectors has sectors 0 to 8.
        sectors_ = bytes_.size() / sectorSize_ - 1;
        if (!ReadTableSectors()) return;
        Walk(DirectoryEntries());
    }

private:
    static constexpr uint32_t kNone = 0xFFFFFFFF;
    static constexpr uint32_t kLastRegular = 0xFFFFFFF9;  // higher numbers mark chain ends and the like

    // Little-endian reads that stay inside the file: past the end Get16 gives 0 and Get32 gives
    // kNone. A link read from a cut-off entry therefore points nowhere.
    uint32_t Get16(uint64_t at) const { return at + 2 <= bytes_.size() ? bytes_[at] | bytes_[at + 1] << 8 : 0; }
    uint32_t Get32(uint64_t at) const {
        return at + 4 <= bytes_.size() ? Get16(at) | Get16(at + 2) << 16 : kNone;
    }
    uint64_t SectorAt(uint32_t sector) const { return (uint64_t(sector) + 1) * sectorSize_; }

    // The sectors of the allocation table: from the header, then from the
    // chain of sectors that continue its list.
    bool ReadTableSectors() {
        // The header's count of table sectors cannot exceed the sectors the file has; a larger
        // count is left to libgsf.
        const uint32_t count = Get32(0x2C);
        if (count > sectors_) return false;
        // The header itself lists at most 109 table sectors, from 0x4C on.
        for (uint32_t i = 0; i < 109 && tableSectors_.size() < count; ++i) tableSectors_.push_back(Get32(0x4C + 4 * i));
        uint32_t more = Get32(0x44);
        // Each continuation sector holds sectorSize / 4 - 1 sector numbers, and in its last slot
        // the number of the next continuation sector. For 512-byte sectors that is 127 numbers and
        // one link.
        const uint64_t perSector = sectorSize_ / 4 - 1;
        for (uint64_t steps = 0; tableSectors_.size() < count; ++steps) {
            // The walk gives up on a chain that ends early, leaves the file, or runs longer than
            // the file has sectors, which is a loop.
            if (more > kLastRegular || more >= sectors_ || steps > sectors_) return false;
            for (uint64_t i = 0; i < perSector && tableSectors_.size() < count; ++i)
                tableSectors_.push_back(Get32(SectorAt(more) + 4 * i));
            more = Get32(SectorAt(more) + 4 * perSector);
        }
        return true;
    }

    // Looks up the sector that follows `sector` in the allocation table. With 512-byte sectors
    // each table sector holds 128 entries, so sector 300 is entry 44 of the third table sector.
    // Gives kNone when that table sector is unknown or outside the file.
    uint32_t Next(uint32_t sector) const {
        const uint64_t perSector = sectorSize_ / 4;
        const uint64_t index = sector / perSector;
        if (index >= tableSectors_.size() || tableSectors_[index] >= sectors_) return kNone;
        return Get32(SectorAt(tableSectors_[index]) + 4 * (sector % perSector));
    }

    // Where each entry of the directory lies, in the order of its sectors.
    std::vector<uint64_t> DirectoryEntries() const {
        std::vector<uint64_t> entries;
        uint32_t used = 0;
        // The directory's first sector is stored at 0x30 of the header. From there the chain is
        // followed through Next until an end marker, a sector outside the file, or as many steps
        // as the file has sectors.
        uint32_t sector = Get32(0x30);
        for (uint64_t steps = 0; sector <= kLastRegular && sector < sectors_ && steps < sectors_; ++steps) {
            // Each 128-byte slot is one entry, four per 512-byte sector and 32 per 4096-byte
            // sector. Its index in entries is the number other entries use to link to it.
            for (uint64_t at = SectorAt(sector); at < SectorAt(sector) + sectorSize_; at += 128) {
                // Free slots are listed too, so entry numbers stay positions. Only slots with a
                // nonzero type byte count toward the limit, and the count throws while listing,
                // before any walk.
                entries.push_back(at);
                // Every used entry but the root is a stream or a storage of the tree.
                if (bytes_[at + 0x42] != 0 && ++used > uint64_t(limits_.maxEntries) + 1)
                    throw StorageError("Damaged compound file: too many entries");
            }
            sector = Next(sector);
        }
        return entries;
    }

    // Walks the links from the root, entry 0, with an explicit stack instead of recursion, so a
    // deep chain costs heap rather than stack. depth counts links from the root: in a chain root,
    // s1, ..., s10, s10 is at depth 10 and is refused when maxLinkDepth is 9.
    void Walk(const std::vector<uint64_t>& entries) const {
        if (entries.empty()) return;
        std::vector<bool> seen(entries.size());
        std::vector<std::pair<uint32_t, uint32_t>> pending = {{0, 0}};  // entry, links from the root
        while (!pending.empty()) {
            const auto [entry, depth] = pending.back();
            pending.pop_back();
            if (entry >= entries.size()) continue;  // a link out of the directory: libgsf refuses it
            // seen also catches loops, since an entry reached again along a cycle is an entry
            // linked twice.
            if (seen[entry]) throw StorageError("Damaged compound file: an entry of the directory is linked twice");
            if (depth > limits_.maxLinkDepth)
                throw StorageError("Damaged compound file: the directory's entries are chained too deeply");
            seen[entry] = true;
            CheckStream(entries[entry]);
            // Pushes the two sibling links and the child link; a kNone link, like any out-of-range
            // number, is dropped when popped.
            for (uint64_t link : {0x44, 0x48, 0x4C}) pending.emplace_back(Get32(entries[entry] + link), depth + 1);
        }
    }

    // libgsf leaves out a stream that claims more bytes than the whole file,
    // and every entry linked from it with it: the song would load without
    // them and the next save would lose them for good. Such a file is refused.
    void CheckStream(uint64_t entry) const {
        if (bytes_[entry + 0x42] != 2) return;  // not a stream
        // The size is the 32-bit field at 0x78; files with 4096-byte sectors add the high half.
        uint64_t size = Get32(entry + 0x78);
        if (sectorSize_ > 512) size |= uint64_t(Get32(entry + 0x7C)) << 32;  // the high half counts from version 4
        // With a cutoff of 4096, a 5000-byte stream is large and a 300-byte one lives in the mini
        // stream.
        const bool large = size >= Get32(0x38);  // kept in whole sectors rather than the mini stream
        const uint32_t start = Get32(entry + 0x74);
        // Any stream longer than the whole file is refused, and a large, nonempty stream must also
        // start inside the file. Small streams are found through the mini stream, so only their
        // size is checked here.
        if (size > bytes_.size() || (large && size > 0 && start >= sectors_)) {
            throw StorageError("Damaged compound file: the stream " + Name(entry) + " lies past the end of the file");
        }
    }

    // Decodes an entry's UTF-16 name for a message. The byte length at 0x40 is capped at 64, the
    // size of the name field, and zero units, terminator included, are skipped. Length 6 over "s1"
    // yields the units 's' and '1'. A name that does not convert shows as "?".
    std::string Name(uint64_t entry) const {
        const uint32_t bytes = std::min<uint32_t>(Get16(entry + 0x40), 64);
        std::u16string units;
        for (uint32_t i = 0; i + 1 < bytes; i += 2)
            if (const uint32_t unit = Get16(entry + i); unit != 0) units.push_back(char16_t(unit));
        gchar* utf8 = g_utf16_to_utf8(reinterpret_cast<const gunichar2*>(units.data()), glong(units.size()),
                                      nullptr, nullptr, nullptr);
        const std::string name = Quoted(utf8 != nullptr ? utf8 : "?");
        g_free(utf8);
        return name;
    }

    std::span<const uint8_t> bytes_;
    const StorageLimits& limits_;
    uint64_t sectorSize_ = 512;
    uint64_t sectors_ = 0;  // whole sectors after the header
    // Sector numbers of the allocation table in order: table entry k lives in tableSectors_[k /
    // perSector].
    std::vector<uint32_t> tableSectors_;
};

// ---- writing ----

// The length of a valid UTF-8 name in UTF-16 units; -1 if it is not UTF-8.
long Utf16Length(std::string_view s) {
    // Invalid UTF-8 returns -1 before any character is decoded. Code points above 0xFFFF take a
    // surrogate pair: "歌" counts 1, U+1F600 counts 2.
    if (!g_utf8_validate(s.data(), static_cast<gssize>(s.size()), nullptr)) return -1;
    long units = 0;
    for (const char* p = s.data(); p < s.data() + s.size(); p = g_utf8_next_char(p)) {
        units += g_utf8_get_char(p) > 0xFFFF ? 2 : 1;
    }
    return units;
}

// Checks every name of the tree before any output is made, so a bad name anywhere throws without a
// partial file. Streams and child storages of one storage share one set of case-folded names, so a
// stream "Contents" and a storage "CONTENTS" collide. Recursion into the children comes only after
// all names of this level have passed.
void CheckNames(const Storage& node, const std::string& where) {
    std::set<std::string> folded;
    auto check = [&](const std::string& name) {
        const std::string path = where + "/" + Quoted(name);
        if (name.empty()) throw StorageError("Cannot store an entry without a name in " + where);
        // A zero byte would also cut the name short where WriteInto hands c_str() to libgsf.
        if (std::memchr(name.data(), '\0', name.size()) != nullptr) {
            throw StorageError("Cannot store " + path + ": the name holds a zero byte");
        }
        const long units = Utf16Length(name);
        if (units < 0) throw StorageError("Cannot store " + path + ": the name is not UTF-8");
        // The format's name field holds 32 UTF-16 units including the terminator, so 31 is the
        // most.
        if (units > 31) throw StorageError("Cannot store " + path + ": the name is longer than 31 characters");
        if (name.find_first_of("/\\:!") != std::string::npos) {
            throw StorageError("Cannot store " + path + ": the name holds '/', '\\', ':' or '!'");
        }
        // The folded copy is allocated by glib and freed here once it has been inserted.
        gchar* f = g_utf8_casefold(name.data(), static_cast<gssize>(name.size()));
        const bool fresh = folded.insert(f).second;
        g_free(f);
        if (!fresh) throw StorageError("Cannot store " + path + ": another entry has the same name");
    };
    for (const auto& n : node.StreamNames()) check(n);
    for (const auto& n : node.ChildNames()) check(n);
    for (const auto& n : node.ChildNames()) CheckNames(*node.Child(n), where + "/" + Quoted(n));
}

// Writes streams first, then child storages, each in the order the Storage holds them. Every child
// output is closed before its Ref releases it, and a failed open, write or close throws with the
// quoted name.
void WriteInto(GsfOutfile* dir, const Storage& node) {
    for (const auto& name : node.StreamNames()) {
        Ref<GsfOutput> out(gsf_outfile_new_child(dir, name.c_str(), FALSE));
        if (!out) throw StorageError("Cannot store stream " + Quoted(name));
        const std::vector<uint8_t>& bytes = *node.Stream(name);
        // An empty stream is created and closed without any write call.
        if (!bytes.empty() && !gsf_output_write(out.get(), bytes.size(), bytes.data())) {
            throw StorageError("Cannot store stream " + Quoted(name));
        }
        if (!gsf_output_close(out.get())) throw StorageError("Cannot store stream " + Quoted(name));
    }
    for (const auto& name : node.ChildNames()) {
        Ref<GsfOutput> out(gsf_outfile_new_child(dir, name.c_str(), TRUE));
        if (!out) throw StorageError("Cannot store storage " + Quoted(name));
        WriteInto(GSF_OUTFILE(out.get()), *node.Child(name));
        if (!gsf_output_close(out.get())) throw StorageError("Cannot store storage " + Quoted(name));
    }
}

}  // namespace

// ---- Storage ----

Storage::Storage(const Storage& other) : streams_(other.streams_) {
    // Each child is copied into a new Storage of its own, recursively, so the copy shares nothing
    // with `other`.
    children_.reserve(other.children_.size());
    for (const auto& [name, child] : other.children_) {
        children_.emplace_back(name, std::make_unique<Storage>(*child));
    }
}

// Copies first and only then moves the copy in, so a copy that throws leaves *this unchanged.
// Self-assignment skips the copy.
Storage& Storage::operator=(const Storage& other) {
    if (this != &other) {
        Storage copy(other);
        *this = std::move(copy);
    }
    return *this;
}

// The pointer refers into streams_ and is invalidated by a SetStream that adds a stream or by any
// RemoveStream.
const std::vector<uint8_t>* Storage::Stream(std::string_view name) const {
    const auto it = Find(streams_, name);
    return it == streams_.end() ? nullptr : &it->second;
}

void Storage::SetStream(std::string name, std::vector<uint8_t> bytes) {
    const auto it = Find(streams_, name);
    if (it != streams_.end()) {
        it->second = std::move(bytes);
    } else {
        streams_.emplace_back(std::move(name), std::move(bytes));
    }
}

bool Storage::RemoveStream(std::string_view name) {
    const auto it = Find(streams_, name);
    if (it == streams_.end()) return false;
    streams_.erase(it);
    return true;
}

Storage* Storage::Child(std::string_view name) {
    const auto it = Find(children_, name);
    return it == children_.end() ? nullptr : it->second.get();
}

const Storage* Storage::Child(std::string_view name) const {
    const auto it = Find(children_, name);
    return it == children_.end() ? nullptr : it->second.get();
}

// Children are held by unique_ptr, so the returned reference survives later AddChild calls that
// grow children_. An existing child is returned with its contents as they are.
Storage& Storage::AddChild(std::string name) {
    if (Storage* existing = Child(name)) return *existing;
    children_.emplace_back(std::move(name), std::make_unique<Storage>());
    return *children_.back().second;
}

// Erasing shifts later children down but keeps their order; the removed subtree is destroyed with
// its unique_ptr.
bool Storage::RemoveChild(std::string_view name) {
    const auto it = Find(children_, name);
    if (it == children_.end()) return false;
    children_.erase(it);
    return true;
}

// The names are copies in insertion order; the returned vector does not change when the storage
// does.
std::vector<std::string> Storage::StreamNames() const {
    std::vector<std::string> names;
    names.reserve(streams_.size());
    for (const auto& s : streams_) names.push_back(s.first);
    return names;
}

std::vector<std::string> Storage::ChildNames() const {
    std::vector<std::string> names;
    names.reserve(children_.size());
    for (const auto& c : children_) names.push_back(c.first);
    return names;
}

// Streams compare as whole vectors: names, bytes and order together. Children are compared
// pairwise by position, so the same children in another order are unequal.
bool Storage::operator==(const Storage& other) const {
    if (streams_ != other.streams_ || children_.size() != other.children_.size()) return false;
    for (size_t i = 0; i < children_.size(); ++i) {
        if (children_[i].first != other.children_[i].first || !(*children_[i].second == *other.children_[i].second)) {
            return false;
        }
    }
    return true;
}

// ---- reading and writing files ----

Storage ReadCompoundBytes(std::span<const uint8_t> bytes, const StorageLimits& limits) {
    // The size limits come first, so nothing is parsed for an oversized or headerless input.
    if (bytes.size() > limits.maxFileBytes) throw StorageError("The compound file is too large");
    if (bytes.size() < 512) throw StorageError("Not a compound file: too short");
    // Runs before gsf_infile_msole_new, whose recursive walk of the directory is what maxLinkDepth
    // and the entry count protect.
    DirectoryCheck(bytes, limits).Run();
    // FALSE leaves the buffer owned by the caller. The tree gets its own copies of the stream
    // bytes, so nothing refers to `bytes` after return.
    Ref<GsfInput> input(gsf_input_memory_new(bytes.data(), static_cast<gsf_off_t>(bytes.size()), FALSE));
    if (!input) throw StorageError("Cannot read the compound file");
    GError* err = nullptr;
    // root is declared after input, so its Ref releases it first.
    Ref<GsfInfile> root(gsf_infile_msole_new(input.get(), &err));
    if (!root) {
        std::string why = err != nullptr && err->message != nullptr ? err->message : "unknown format";
        if (err != nullptr) g_error_free(err);
        throw StorageError("Not a compound file or a damaged one: " + why);
    }
    Storage tree;
    // The Reader gets the real input size, so the stream budget matches the input.
    Reader(bytes.size(), limits).ReadInto(root.get(), tree, 0, "");
    return tree;
}

Storage ReadCompoundFile(const std::filesystem::path& path, const StorageLimits& limits) {
    // Every error is prefixed with the quoted path, giving messages such as "\"song.qkn\": Damaged
    // compound file: ...".
    const std::string shown = "\"" + path.string() + "\"";
    // Reads at most maxFileBytes. Failures, including a path that is no regular file, come back as
    // a message rather than an exception.
    FileBytes file = ReadRegularFile(path, limits.maxFileBytes);
    if (!file) throw StorageError(file.message);
    const std::vector<uint8_t>& bytes = file.bytes;
    try {
        return ReadCompoundBytes(bytes, limits);
    } catch (const StorageError& e) {
        throw StorageError(shown + ": " + e.what());
    }
}

std::vector<uint8_t> WriteCompoundBytes(const Storage& root) {
    // Nothing is created until the whole tree's names have passed.
    CheckNames(root, "");
    Ref<GsfOutput> sink(gsf_output_memory_new());
    if (!sink) throw StorageError("Cannot make a compound file");
    {
        // The enclosing block releases the OLE writer right after closing it, before the memory
        // sink is read.
        Ref<GsfOutfile> ole(gsf_outfile_msole_new(sink.get()));
        if (!ole) throw StorageError("Cannot make a compound file");
        WriteInto(ole.get(), root);
        if (!gsf_output_close(GSF_OUTPUT(ole.get()))) throw StorageError("Cannot finish the compound file");
    }
    // The sink is closed here only if closing the OLE writer left it open.
    if (!gsf_output_is_closed(sink.get())) gsf_output_close(sink.get());
    const gsf_off_t size = gsf_output_size(sink.get());
    // data belongs to the sink and is copied out while the sink is still referenced; an empty or
    // missing buffer counts as failure.
    const guint8* data = gsf_output_memory_get_bytes(GSF_OUTPUT_MEMORY(sink.get()));
    if (size <= 0 || data == nullptr) throw StorageError("Cannot finish the compound file");
    return std::vector<uint8_t>(data, data + size);
}

void WriteCompoundFile(const Storage& root, const std::filesystem::path& path) {
    // All bytes are built before the file is touched, so a name error leaves the old file as it
    // was. A SaveError becomes a StorageError with the same message and errno.
    const std::vector<uint8_t> bytes = WriteCompoundBytes(root);
    try {
        SaveFileBytes(path, bytes);
    } catch (const SaveError& e) {
        throw StorageError(e.what(), e.Errno());
    }
}

}  // namespace qk
