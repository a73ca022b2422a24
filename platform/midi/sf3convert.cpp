/*
 * Turns a compressed soundfont (version 3, samples stored as Ogg Vorbis) into an uncompressed one
 * with 16-bit samples. Read() walks the RIFF layout, checks the version and finds the sample
 * headers, keeping the information and preset lists in memory. ConvertCompressedSoundFont then
 * makes two passes. The first decodes every sample once to learn its length and place in the new
 * sample data, and rewrites the headers, version and sizes. The second writes the file through
 * SaveFile, decoding each sample again so only one sample's audio is held at a time. Errors are
 * thrown as Failure inside and come out as false with a message, as does a set cancel flag,
 * checked between samples.
 */
#include "platform/midi/sf3convert.h"

#include "platform/safesave.h"

#include <sndfile.h>

#include <algorithm>
#include <bit>
#include <cerrno>
#include <cstdint>
#include <cstring>
#include <dlfcn.h>
#include <fcntl.h>
#include <mutex>
#include <stdexcept>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace qk::midi {

namespace {

// The decoded words are shorts written out byte for byte as the file's 16-bit samples, so a short
// must be two bytes.
static_assert(sizeof(short) == 2);

constexpr uint16_t kOggVorbis = 0x10;     // sample type flag of a compressed sample
constexpr size_t kHeaderSize = 46;        // one sample header record
// Each sample in the new smpl is followed by this many zero words; the first pass counts them into
// every later sample's place.
constexpr uint32_t kGapWords = 46;        // silent words after each sample
constexpr uint32_t kMaxListSize = 64u << 20;  // INFO and pdta are read whole

// Thrown by every check below and caught only in the two public functions, which turn it into
// false and the error text.
struct Failure : std::runtime_error {
    using std::runtime_error::runtime_error;
};

[[noreturn]] void Fail(const std::string& why) { throw Failure(why); }

// p[3] is widened before the shift by 24, so a high top byte cannot land in int's sign bit.
uint32_t Le32(const uint8_t* p) { return p[0] | p[1] << 8 | p[2] << 16 | static_cast<uint32_t>(p[3]) << 24; }
uint16_t Le16(const uint8_t* p) { return static_cast<uint16_t>(p[0] | p[1] << 8); }
void Put32(uint8_t* p, uint32_t v) {
    for (int i = 0; i < 4; ++i) p[i] = static_cast<uint8_t>(v >> (8 * i));
}
void Put16(uint8_t* p, uint16_t v) {
    p[0] = static_cast<uint8_t>(v);
    p[1] = static_cast<uint8_t>(v >> 8);
}
// Compares exactly four bytes, so `p` needs no terminating zero.
bool Is(const uint8_t* p, const char* id) { return std::memcmp(p, id, 4) == 0; }

// --- libsndfile, loaded on first use (as FluidSynth is) --------------------------

struct SndApi {
    decltype(&::sf_open_virtual) open = nullptr;
    decltype(&::sf_readf_short) readf = nullptr;
    decltype(&::sf_close) close = nullptr;
    decltype(&::sf_strerror) strerror = nullptr;
};

// The library is looked up once per process, the versioned name first. It counts as loaded only
// when all four functions resolve. After a failed load every later call fails the same way without
// trying again.
const SndApi* Snd(std::string* why) {
    static std::once_flag once;
    static SndApi api;
    static bool loaded = false;
    std::call_once(once, [] {
        void* lib = dlopen("libsndfile.so.1", RTLD_NOW | RTLD_LOCAL);
        if (!lib) lib = dlopen("libsndfile.so", RTLD_NOW | RTLD_LOCAL);
        if (!lib) return;
        api.open = reinterpret_cast<decltype(api.open)>(dlsym(lib, "sf_open_virtual"));
        api.readf = reinterpret_cast<decltype(api.readf)>(dlsym(lib, "sf_readf_short"));
        api.close = reinterpret_cast<decltype(api.close)>(dlsym(lib, "sf_close"));
        api.strerror = reinterpret_cast<decltype(api.strerror)>(dlsym(lib, "sf_strerror"));
        loaded = api.open && api.readf && api.close && api.strerror;
    });
    if (!loaded) {
        if (why) *why = "libsndfile cannot be loaded";
        return nullptr;
    }
    return &api;
}

// The compressed bytes of one sample as a file. Seeks and reads behave as in
// FluidSynth's loader (a seek outside the bytes is refused), so libsndfile
// sees exactly what it sees there and decodes the same frames.
struct OggBytes {
    const std::vector<uint8_t>* bytes;
    sf_count_t offset = 0;
    sf_count_t Length() const { return static_cast<sf_count_t>(bytes->size()); }
};

sf_count_t VioLength(void* user) { return static_cast<OggBytes*>(user)->Length(); }
// Only targets from 0 to Length()-1 are taken; any other target leaves the offset where it was and
// returns it. For 100 bytes, SEEK_END with offset 0 asks for 100 and is refused, and SEEK_SET 40
// moves to 40.
sf_count_t VioSeek(sf_count_t offset, int whence, void* user) {
    auto& d = *static_cast<OggBytes*>(user);
    sf_count_t to;
    switch (whence) {
    case SEEK_SET: to = offset; break;
    case SEEK_CUR: to = d.offset + offset; break;
    case SEEK_END: to = d.Length() + offset; break;
    default: return d.offset;
    }
    if (to >= 0 && to <= d.Length() - 1) d.offset = to;
    return d.offset;
}
sf_count_t VioRead(void* ptr, sf_count_t count, void* user) {
    auto& d = *static_cast<OggBytes*>(user);
    // The count is cut to the bytes left, so a read at or past the end copies nothing and returns
    // 0.
    count = std::clamp<sf_count_t>(d.Length() - d.offset, 0, count);
    if (count > 0) std::memcpy(ptr, d.bytes->data() + d.offset, static_cast<size_t>(count));
    d.offset += count;
    return count;
}
sf_count_t VioTell(void* user) { return static_cast<OggBytes*>(user)->offset; }

// An open decoder over one sample's bytes.
class Decoder {
public:
    // The decoder reads only, so the virtual I/O has no write function. A throwing constructor
    // runs no destructor, so a file that opened but is not mono is closed here before the throw.
    Decoder(const SndApi& api, const std::vector<uint8_t>& bytes, const std::string& name) : api_(api), data_{&bytes} {
        SF_VIRTUAL_IO io{VioLength, VioSeek, VioRead, nullptr, VioTell};
        std::memset(&info_, 0, sizeof info_);
        file_ = api_.open(&io, SFM_READ, &info_, &data_);
        if (!file_) Fail("the sample \"" + name + "\" cannot be decoded: " + api_.strerror(nullptr));
        if (info_.frames <= 0 || info_.channels != 1) {
            api_.close(file_);
            Fail("the sample \"" + name + "\" is not a mono sound");
        }
    }
    ~Decoder() { api_.close(file_); }
    Decoder(const Decoder&) = delete;
    Decoder& operator=(const Decoder&) = delete;
    sf_count_t Frames() const { return info_.frames; }
    // True only when libsndfile delivers the full frame count the header announced.
    bool Read(std::vector<short>& out) {
        out.resize(static_cast<size_t>(info_.frames));
        return api_.readf(file_, out.data(), info_.frames) >= info_.frames;
    }

private:
    const SndApi& api_;
    OggBytes data_;
    SF_INFO info_{};
    SNDFILE* file_ = nullptr;
};

// --- the input file ----------------------------------------------------------------

class Input {
public:
    explicit Input(const std::string& path) {
        // Opened without waiting (a FIFO or a device would block the open),
        // then taken only when what was opened is a regular file.
        fd_ = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY);
        if (fd_ < 0) Fail("the soundfont " + path + " cannot be opened: " + std::strerror(errno));
        struct stat st;
        if (fstat(fd_, &st) != 0 || !S_ISREG(st.st_mode)) {
            ::close(fd_);
            Fail("the soundfont " + path + " is not a file");
        }
        ::fcntl(fd_, F_SETFL, ::fcntl(fd_, F_GETFL) & ~O_NONBLOCK);
        size_ = static_cast<uint64_t>(st.st_size);
    }
    ~Input() {
        if (fd_ >= 0) ::close(fd_);
    }
    Input(const Input&) = delete;
    Input& operator=(const Input&) = delete;
    uint64_t Size() const { return size_; }
    // The bounds test compares length with size_ - offset, which cannot overflow. Interrupted
    // reads are retried and short reads continue where they stopped; an end of file before
    // `length` bytes fails.
    std::vector<uint8_t> Read(uint64_t offset, uint64_t length) const {
        if (offset > size_ || length > size_ - offset) Fail("the soundfont is truncated");
        std::vector<uint8_t> out(static_cast<size_t>(length));
        size_t done = 0;
        while (done < out.size()) {
            const ssize_t n = ::pread(fd_, out.data() + done, out.size() - done, static_cast<off_t>(offset + done));
            if (n < 0 && errno == EINTR) continue;
            if (n <= 0) Fail("the soundfont cannot be read");
            done += static_cast<size_t>(n);
        }
        return out;
    }

private:
    int fd_ = -1;
    uint64_t size_ = 0;
};

struct Chunk {
    char id[5] = {};
    uint64_t offset = 0;  // of the data, after the 8-byte header
    uint32_t size = 0;
};

// The chunks of the bytes [begin, end) of the file, each within them.
std::vector<Chunk> Chunks(const Input& in, uint64_t begin, uint64_t end) {
    std::vector<Chunk> chunks;
    uint64_t at = begin;
    while (at + 8 <= end) {
        const auto head = in.Read(at, 8);
        Chunk c;
        std::memcpy(c.id, head.data(), 4);
        c.size = Le32(head.data() + 4);
        c.offset = at + 8;
        if (c.size > end - c.offset) Fail(std::string("the chunk \"") + c.id + "\" runs past its end");
        chunks.push_back(c);
        // No pad byte after a chunk of odd size: soundfonts (and FluidSynth)
        // place the next chunk right after it.
        at = c.offset + c.size;
    }
    return chunks;
}

// Sub-chunks inside a list held in memory: {id, offset in `list`, size}.
struct Sub {
    std::string id;
    size_t offset;
    uint32_t size;
};
// `list` starts with its four-byte type, which is skipped, so offsets are counted from the list's
// first byte. As with top-level chunks, no pad byte follows a sub-chunk of odd size.
std::vector<Sub> SubChunks(const std::vector<uint8_t>& list) {
    std::vector<Sub> subs;
    size_t at = 4;  // after the list type
    while (at + 8 <= list.size()) {
        const uint32_t size = Le32(list.data() + at + 4);
        if (size > list.size() - at - 8) Fail("a sub-chunk runs past its list");
        subs.push_back({std::string(reinterpret_cast<const char*>(list.data() + at), 4), at + 8, size});
        at += 8 + size;
    }
    return subs;
}

struct Layout {
    Chunk info, sdta, pdta;
    std::vector<Chunk> order;  // every top-level chunk, in file order
    uint64_t smplOffset = 0;
    uint32_t smplSize = 0;
    std::vector<uint8_t> infoList, pdtaList;
    size_t shdrOffset = 0, shdrCount = 0;  // records, the terminal one included
};

// Only top-level LIST chunks are examined. A later list of the same type replaces an earlier one.
// Without an smpl sub-chunk smplSize stays 0, so every sample later fails the check that it lies
// inside the sample data.
Layout Read(const Input& in) {
    if (in.Size() < 12) Fail("the file is too short to be a soundfont");
    const auto head = in.Read(0, 12);
    if (!Is(head.data(), "RIFF") || !Is(head.data() + 8, "sfbk")) Fail("the file is not a soundfont");
    const uint32_t riffSize = Le32(head.data() + 4);
    if (riffSize < 4 || riffSize > in.Size() - 8) Fail("the soundfont is truncated");
    Layout l;
    l.order = Chunks(in, 12, 8 + static_cast<uint64_t>(riffSize));
    bool info = false, sdta = false, pdta = false;
    for (const Chunk& c : l.order) {
        if (std::strcmp(c.id, "LIST") != 0 || c.size < 4) continue;
        const auto type = in.Read(c.offset, 4);
        if (Is(type.data(), "INFO")) {
            if (c.size > kMaxListSize) Fail("the soundfont's information list is too large");
            l.info = c;
            l.infoList = in.Read(c.offset, c.size);
            info = true;
        } else if (Is(type.data(), "sdta")) {
            l.sdta = c;
            sdta = true;
            for (const Chunk& s : Chunks(in, c.offset + 4, c.offset + c.size)) {
                if (std::strcmp(s.id, "smpl") == 0) {
                    l.smplOffset = s.offset;
                    l.smplSize = s.size;
                } else if (std::strcmp(s.id, "sm24") == 0) {
                    Fail("24-bit sample data in a compressed soundfont is not supported");
                }
            }
        } else if (Is(type.data(), "pdta")) {
            if (c.size > kMaxListSize) Fail("the soundfont's preset list is too large");
            l.pdta = c;
            l.pdtaList = in.Read(c.offset, c.size);
            pdta = true;
        }
    }
    if (!info || !sdta || !pdta) Fail("the soundfont lacks one of its three lists");

    bool version = false;
    for (const Sub& s : SubChunks(l.infoList))
        if (s.id == "ifil") {
            if (s.size != 4) Fail("the soundfont's version is malformed");
            // The first word of ifil is the major version; only 3 counts as compressed.
            if (Le16(l.infoList.data() + s.offset) != 3) Fail("the soundfont is not compressed");
            version = true;
        }
    if (!version) Fail("the soundfont has no version");

    for (const Sub& s : SubChunks(l.pdtaList))
        if (s.id == "shdr") {
            // A whole number of 46-byte records, at least one: 92 bytes give two records, one
            // sample and the terminal record.
            if (s.size % kHeaderSize != 0 || s.size < kHeaderSize) Fail("the sample headers are malformed");
            l.shdrOffset = s.offset;
            l.shdrCount = s.size / kHeaderSize;
        }
    if (l.shdrCount == 0) Fail("the soundfont has no sample headers");
    return l;
}

struct Sample {
    std::string name;
    uint32_t start = 0, end = 0;        // compressed bytes in smpl
    uint32_t frames = 0;                // decoded
    uint32_t loopStart = 0, loopEnd = 0;  // in the decoded sample
    uint32_t placed = 0;                // first word in the new smpl
};

// FluidSynth's checks of a decoded sample's loop: reversed points swapped,
// points outside the sample moved to its ends.
void SanitizeLoop(Sample& s) {
    // Equal points are left as they are, even outside the sample. For points 500 and 200 in a
    // 300-frame sample they are swapped to 200 and 500, then the end is moved to 300.
    if (s.loopStart == s.loopEnd) return;
    if (s.loopStart > s.loopEnd) std::swap(s.loopStart, s.loopEnd);
    if (s.loopStart > s.frames) s.loopStart = 0;
    if (s.loopEnd > s.frames) s.loopEnd = s.frames;
}

// Callers have checked start < end and end <= smplSize, so the length is positive and inside smpl.
std::vector<uint8_t> OggOf(const Input& in, const Layout& l, const Sample& s) {
    return in.Read(l.smplOffset + s.start, s.end - s.start);
}

void CheckCancel(const std::atomic<bool>* cancel) {
    if (cancel && cancel->load()) Fail("the conversion was cancelled");
}

}  // namespace

// Reads only the start of the file and expects the information list right after the RIFF header,
// at offset 12. Any Failure, from opening the file on, gives false.
bool IsCompressedSoundFont(const std::string& path) {
    try {
        // The version is a sub-chunk of the information list, the first list
        // of every soundfont; only that list is read.
        const Input in(path);
        if (in.Size() < 24) return false;
        const auto head = in.Read(0, 24);
        if (!Is(head.data(), "RIFF") || !Is(head.data() + 8, "sfbk") || !Is(head.data() + 12, "LIST") ||
            !Is(head.data() + 20, "INFO"))
            return false;
        // At most 64 KiB of the list is read, and never past the end of the file; it is read from
        // offset 20, its type, as SubChunks expects.
        const uint32_t size = std::min<uint32_t>(Le32(head.data() + 16), 1 << 16);
        const auto info = in.Read(20, std::min<uint64_t>(size, in.Size() - 20));
        for (const Sub& s : SubChunks(info))
            if (s.id == "ifil") return s.size == 4 && Le16(info.data() + s.offset) == 3;
        return false;
    } catch (const Failure&) {
        return false;
    }
}

bool ConvertCompressedSoundFont(const std::string& input, const std::string& output, std::string* error,
                                const std::atomic<bool>* cancel) {
    try {
        std::string why;
        const SndApi* api = Snd(&why);
        if (!api) Fail(why);
        const Input in(input);
        Layout l = Read(in);

        // First pass: every sample's decoded length (libsndfile reads it from
        // the stream's last page) and its place in the new sample data.
        std::vector<Sample> samples(l.shdrCount - 1);
        uint64_t words = 0;
        for (size_t i = 0; i < samples.size(); ++i) {
            CheckCancel(cancel);
            const uint8_t* h = l.pdtaList.data() + l.shdrOffset + i * kHeaderSize;
            Sample& s = samples[i];
            s.name.assign(reinterpret_cast<const char*>(h), strnlen(reinterpret_cast<const char*>(h), 20));
            s.start = Le32(h + 20);
            s.end = Le32(h + 24);
            s.loopStart = Le32(h + 28);
            s.loopEnd = Le32(h + 32);
            const uint16_t type = Le16(h + 44);
            if (!(type & kOggVorbis)) Fail("the sample \"" + s.name + "\" is not compressed");
            if (s.start >= s.end || s.end > l.smplSize) Fail("the sample \"" + s.name + "\" lies outside the sample data");
            const auto ogg = OggOf(in, l, s);
            const Decoder decoder(*api, ogg, s.name);
            if (decoder.Frames() > 0xFFFFFFF) Fail("the sample \"" + s.name + "\" is too long");
            s.frames = static_cast<uint32_t>(decoder.Frames());
            SanitizeLoop(s);
            s.placed = static_cast<uint32_t>(words);
            // Places are word offsets: a first sample of 1000 frames is placed at 0 and the next
            // at 1000 + 46 = 1046.
            words += s.frames + kGapWords;
            // Checked after every sample, so the total stops before the byte count and sdtaSize
            // below can overflow their 32-bit fields.
            if (words > 0x7FFFFFFF / 2 - 1024) Fail("the decoded samples are too large");
        }
        const uint64_t smplBytes = words * 2;

        // The new sample headers, version and list sizes.
        for (size_t i = 0; i < samples.size(); ++i) {
            uint8_t* h = l.pdtaList.data() + l.shdrOffset + i * kHeaderSize;
            const Sample& s = samples[i];
            // Offsets become words in the new smpl. A sample placed at 1046 with 500 frames and
            // loop 10 to 400 gets start 1046, end 1546, loop 1056 to 1446. Only the compressed
            // flag is cleared from its type; other bits stay.
            Put32(h + 20, s.placed);
            Put32(h + 24, s.placed + s.frames);
            Put32(h + 28, s.placed + s.loopStart);
            Put32(h + 32, s.placed + s.loopEnd);
            Put16(h + 44, static_cast<uint16_t>(Le16(h + 44) & ~kOggVorbis));
        }
        for (const Sub& s : SubChunks(l.infoList))
            if (s.id == "ifil") {
                // The version becomes 2.04 (major 2, minor 4). The lists are edited in place and
                // keep their sizes, so only the sdta chunk changes size.
                Put16(l.infoList.data() + s.offset, 2);
                Put16(l.infoList.data() + s.offset + 2, 4);
            }
        // The list type (4) and the smpl header (8) come before the sample data.
        const uint32_t sdtaSize = static_cast<uint32_t>(4 + 8 + smplBytes);
        // Starts at 4 for the form type; each chunk adds its 8-byte header. Chunks are told apart
        // by their data offset, so sdta alone takes its new size.
        uint64_t riffSize = 4;
        for (const Chunk& c : l.order) {
            const uint64_t size = c.offset == l.sdta.offset ? sdtaSize : c.size;
            riffSize += 8 + size;
        }
        if (riffSize > 0xFFFFFFFFull) Fail("the decoded soundfont would be too large");

        // Second pass: write the file, decoding one sample at a time.
        SaveFile(output, [&](SaveOutput& out) {
            uint8_t head[12];
            std::memcpy(head, "RIFF", 4);
            Put32(head + 4, static_cast<uint32_t>(riffSize));
            std::memcpy(head + 8, "sfbk", 4);
            out.Write(head, 12);
            auto chunkHead = [&](const char* id, uint32_t size) {
                uint8_t h[8];
                std::memcpy(h, id, 4);
                Put32(h + 4, size);
                out.Write(h, 8);
            };
            for (const Chunk& c : l.order) {
                if (c.offset == l.sdta.offset) {
                    chunkHead("LIST", sdtaSize);
                    out.Write("sdta", 4);
                    chunkHead("smpl", static_cast<uint32_t>(smplBytes));
                    std::vector<short> pcm;
                    const std::vector<short> gap(kGapWords, 0);
                    for (const Sample& s : samples) {
                        CheckCancel(cancel);
                        const auto ogg = OggOf(in, l, s);
                        Decoder decoder(*api, ogg, s.name);
                        // The frame count must match the first pass, or the places already written
                        // into the headers would point at the wrong words.
                        if (static_cast<uint64_t>(decoder.Frames()) != s.frames || !decoder.Read(pcm))
                            Fail("the sample \"" + s.name + "\" cannot be decoded");
                        // Sample data in the file is little-endian, so words are swapped on a
                        // big-endian host.
                        if constexpr (std::endian::native != std::endian::little)
                            for (short& w : pcm) w = static_cast<short>(__builtin_bswap16(static_cast<uint16_t>(w)));
                        out.Write(pcm.data(), pcm.size() * 2);
                        out.Write(gap.data(), gap.size() * 2);
                    }
                    continue;
                }
                // Every other chunk keeps its id and size; the two lists held in memory are
                // written from their edited copies.
                chunkHead(c.id, c.size);
                if (c.offset == l.info.offset) {
                    out.Write(l.infoList.data(), l.infoList.size());
                } else if (c.offset == l.pdta.offset) {
                    out.Write(l.pdtaList.data(), l.pdtaList.size());
                } else {
                    // Any other chunk is copied from the input in pieces of at most 1 MiB.
                    for (uint64_t at = 0; at < c.size; at += 1 << 20) {
                        const auto part = in.Read(c.offset + at, std::min<uint64_t>(c.size - at, 1 << 20));
                        out.Write(part.data(), part.size());
                    }
                }
            }
        });
        return true;
    } catch (const Failure& f) {
        if (error) *error = f.what();
    } catch (const SaveError& e) {
        if (error) *error = e.what();
    }
    return false;
}

}  // namespace qk::midi
