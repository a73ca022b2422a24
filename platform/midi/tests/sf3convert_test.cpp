// The decoded copy of a compressed soundfont: the conversion, the cache and the
// synthesizer's use of it. The fixture is a small compressed soundfont made
// here: two sine samples encoded to Ogg Vorbis with libsndfile, one preset
// that plays the first below middle C and the second from it, both looped.
#include "platform/midi/midisynth.h"
#include "platform/midi/sf3convert.h"
#include "platform/midi/soundfontcache.h"
#include "platform/tests/testfiles.h"

#include <gtest/gtest.h>
#include <sndfile.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cmath>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <future>

using namespace qk::midi;
namespace fs = std::filesystem;

namespace {

using Bytes = std::vector<uint8_t>;

// --- Ogg Vorbis encoding into memory ------------------------------------------------

struct MemFile {
    Bytes data;
    sf_count_t at = 0;
};
// Reports the buffer's current size as the virtual file's length; libsndfile calls these five
// callbacks in place of disk I/O, and they all share one MemFile cursor.
sf_count_t MemLength(void* u) { return static_cast<sf_count_t>(static_cast<MemFile*>(u)->data.size()); }
// A seek moves the cursor relative to the start, the cursor or the end, and is clamped at 0. For
// example, SEEK_CUR with -50 from 20 lands on 0, not on -30. Seeking beyond the end is allowed; a
// later write fills the gap with zeros.
sf_count_t MemSeek(sf_count_t offset, int whence, void* u) {
    auto& m = *static_cast<MemFile*>(u);
    const sf_count_t base = whence == SEEK_SET ? 0 : whence == SEEK_CUR ? m.at : MemLength(u);
    m.at = std::max<sf_count_t>(0, base + offset);
    return m.at;
}
sf_count_t MemRead(void* ptr, sf_count_t count, void* u) {
    auto& m = *static_cast<MemFile*>(u);
    // Reads only what lies between the cursor and the end, so a read at or past the end returns 0
    // bytes and never copies out of the buffer.
    count = std::clamp<sf_count_t>(MemLength(u) - m.at, 0, count);
    std::memcpy(ptr, m.data.data() + m.at, static_cast<size_t>(count));
    m.at += count;
    return count;
}
sf_count_t MemWrite(const void* ptr, sf_count_t count, void* u) {
    auto& m = *static_cast<MemFile*>(u);
    // Grows the buffer when a write runs past its end. The resize zero-fills any gap left by an
    // earlier seek past the end.
    if (m.at + count > MemLength(u)) m.data.resize(static_cast<size_t>(m.at + count));
    std::memcpy(m.data.data() + m.at, ptr, static_cast<size_t>(count));
    m.at += count;
    return count;
}
sf_count_t MemTell(void* u) { return static_cast<MemFile*>(u)->at; }

// Encodes a mono 16-bit sine at 44100 Hz to an in-memory Ogg Vorbis stream and returns its bytes.
// On failure it returns an empty vector, which SetUp then rejects.
Bytes OggSine(int frames, double hz) {
    MemFile mem;
    SF_VIRTUAL_IO io{MemLength, MemSeek, MemRead, MemWrite, MemTell};
    SF_INFO info{};
    info.samplerate = 44100;
    info.channels = 1;
    info.format = SF_FORMAT_OGG | SF_FORMAT_VORBIS;
    SNDFILE* f = sf_open_virtual(&io, SFM_WRITE, &info, &mem);
    EXPECT_NE(f, nullptr) << sf_strerror(nullptr);
    if (!f) return {};
    std::vector<short> pcm(static_cast<size_t>(frames));
    // The amplitude of 12000 leaves headroom below the 16-bit limit. At 220.5 Hz a period is
    // exactly 44100 / 220.5 = 200 frames; at 661.5 Hz three periods make 200 frames.
    for (int i = 0; i < frames; ++i) pcm[static_cast<size_t>(i)] = static_cast<short>(12000 * std::sin(2 * M_PI * hz * i / 44100));
    sf_writef_short(f, pcm.data(), frames);
    // Closing flushes the encoder's last pages into mem.data. Returning before this would lose the
    // tail of the stream.
    sf_close(f);
    return mem.data;
}

// --- the soundfont fixture -----------------------------------------------------------------

void Put16(Bytes& b, unsigned v) {
    // Writes the value little-endian, low byte first.
    b.push_back(static_cast<uint8_t>(v));
    b.push_back(static_cast<uint8_t>(v >> 8));
}
void Put32(Bytes& b, uint32_t v) {
    Put16(b, v & 0xFFFF);
    Put16(b, v >> 16);
}
// Pads the name with zeros, or cuts it, to the fixed 20-byte name field used by every preset,
// instrument and sample record below.
void Name(Bytes& b, const std::string& name) {
    std::string n = name;
    n.resize(20, '\0');
    b.insert(b.end(), n.begin(), n.end());
}
// Builds a RIFF chunk: a four-character id, a 32-bit little-endian body size, then the body.
Bytes Chunk(const char* id, const Bytes& body) {
    Bytes b(id, id + 4);
    Put32(b, static_cast<uint32_t>(body.size()));
    b.insert(b.end(), body.begin(), body.end());
    return b;  // no pad byte: soundfonts put the next chunk right after an odd one
}
// Builds a LIST chunk whose body is a four-character type followed by the given chunks laid end to
// end.
Bytes List(const char* type, const std::vector<Bytes>& chunks) {
    Bytes body(type, type + 4);
    for (const auto& c : chunks) body.insert(body.end(), c.begin(), c.end());
    return Chunk("LIST", body);
}

// The built file and the byte offsets that the bad-input cases patch.
struct Fixture {
    Bytes bytes;
    size_t smplData = 0;  // offset of the sample data in the file
    size_t shdrData = 0;  // offset of the first sample header
    size_t ifilData = 0;  // offset of the version
};

// 4410 frames is a tenth of a second at 44100 Hz, for each sine.
constexpr int kFrames = 4410;

Fixture MakeCompressedSoundFont() {
    const Bytes low = OggSine(kFrames, 220.5);
    const Bytes high = OggSine(kFrames, 661.5);

    Bytes ifil;
    // Writes version 3.1; the case "not compressed" rewrites the major number to 2 and expects it
    // to be refused.
    Put16(ifil, 3);
    Put16(ifil, 1);
    const std::string engine = "EMU8000";
    // Both strings keep their terminating zero byte in the chunk body.
    const Bytes isng(engine.begin(), engine.end() + 1);
    const std::string title = "Sines";
    Bytes inam(title.begin(), title.end() + 1);
    const Bytes info = List("INFO", {Chunk("ifil", ifil), Chunk("isng", isng), Chunk("INAM", inam)});

    Bytes smpl = low;
    smpl.insert(smpl.end(), high.begin(), high.end());
    // Sample data of odd length, as compressed soundfonts often have.
    if (smpl.size() % 2 == 0) smpl.push_back(0);
    const Bytes sdta = List("sdta", {Chunk("smpl", smpl)});

    Bytes phdr;
    Name(phdr, "Sines");
    // One preset record whose bag index is 0, then the terminal "EOP" record with bag index 1.
    // Together they give the preset exactly one zone.
    Put16(phdr, 0), Put16(phdr, 0), Put16(phdr, 0), Put32(phdr, 0), Put32(phdr, 0), Put32(phdr, 0);
    Name(phdr, "EOP");
    Put16(phdr, 0), Put16(phdr, 0), Put16(phdr, 1), Put32(phdr, 0), Put32(phdr, 0), Put32(phdr, 0);
    Bytes pbag;
    // Zone 0 starts at generator 0 and modulator 0. The terminal bag points at generator 1, so
    // zone 0 owns a single generator.
    Put16(pbag, 0), Put16(pbag, 0), Put16(pbag, 1), Put16(pbag, 0);
    // Ten zero bytes make a single all-zero modulator record, the terminal one.
    const Bytes pmod(10, 0);
    Bytes pgen;
    Put16(pgen, 41), Put16(pgen, 0);  // instrument 0
    Put16(pgen, 0), Put16(pgen, 0);
    Bytes inst;
    Name(inst, "Sines");
    // The "Sines" instrument's zones start at bag 0, and the "EOI" record's bag 2 closes them,
    // giving two zones.
    Put16(inst, 0);
    Name(inst, "EOI");
    Put16(inst, 2);
    Bytes ibag;
    // The bag indexes 0, 3 and 6 give each of the two zones three generators. The terminal index 6
    // points at the closing zero generator.
    Put16(ibag, 0), Put16(ibag, 0), Put16(ibag, 3), Put16(ibag, 0), Put16(ibag, 6), Put16(ibag, 0);
    const Bytes imod(10, 0);
    Bytes igen;
    // The key range amount is stored low key first, then high key. 59 << 8 | 0 = 0x3B00 goes out
    // as bytes 0x00 and 0x3B, meaning keys 0 to 59.
    Put16(igen, 43), Put16(igen, 59 << 8 | 0);    // keys 0-59
    Put16(igen, 54), Put16(igen, 1);              // looped
    Put16(igen, 53), Put16(igen, 0);              // the low sine
    Put16(igen, 43), Put16(igen, 127 << 8 | 60);  // keys 60-127
    Put16(igen, 54), Put16(igen, 1);
    Put16(igen, 53), Put16(igen, 1);              // the high sine
    Put16(igen, 0), Put16(igen, 0);
    Bytes shdr;
    // Each header is 46 bytes: a 20-byte name, four 32-bit offsets, a 32-bit rate, a pitch byte, a
    // zero correction byte, a 16-bit link and a 16-bit type. SampleB and its +24 and +44 offsets
    // in the bad-input test rely on this layout.
    auto header = [&](const std::string& name, uint32_t start, uint32_t end, uint32_t loopStart, uint32_t loopEnd,
                      unsigned pitch, unsigned type) {
        Name(shdr, name);
        Put32(shdr, start), Put32(shdr, end), Put32(shdr, loopStart), Put32(shdr, loopEnd);
        Put32(shdr, 44100);
        shdr.push_back(static_cast<uint8_t>(pitch));
        shdr.push_back(0);
        Put16(shdr, 0), Put16(shdr, type);
    };
    // Start and end are byte offsets into the compressed smpl data, so the high sine starts where
    // the low sine's Ogg bytes end.
    const auto lowEnd = static_cast<uint32_t>(low.size());
    const auto highEnd = static_cast<uint32_t>(low.size() + high.size());
    // Loop points count decoded frames from the sample's start. The high
    // sine's are reversed and end past the sample: the player mends both.
    header("Low", 0, lowEnd, 1000, 3000, 57, 0x11);
    header("High", lowEnd, highEnd, kFrames + 20, 1500, 76, 0x11);
    header("EOS", 0, 0, 0, 0, 0, 0);
    const Bytes pdta = List("pdta", {Chunk("phdr", phdr), Chunk("pbag", pbag), Chunk("pmod", pmod),
                                     Chunk("pgen", pgen), Chunk("inst", inst), Chunk("ibag", ibag),
                                     Chunk("imod", imod), Chunk("igen", igen), Chunk("shdr", shdr)});

    Fixture f;
    Bytes body{'s', 'f', 'b', 'k'};
    body.insert(body.end(), info.begin(), info.end());
    // The version body follows 12 bytes of RIFF header and form type, 12 bytes of LIST header and
    // "INFO", and 8 bytes of ifil chunk header, so it sits at 32.
    f.ifilData = 12 + 12 + 8;
    // The smpl body follows the info list, then the sdta list's 12-byte header with its type, then
    // the smpl chunk's 8-byte header.
    f.smplData = 12 + info.size() + 12 + 8;
    body.insert(body.end(), sdta.begin(), sdta.end());
    body.insert(body.end(), pdta.begin(), pdta.end());
    // The shdr body is the last thing in the file, so its offset is the end of pdta minus its
    // size. The odd-size term is 0 here because 3 × 46 = 138 bytes.
    f.shdrData = 12 + info.size() + sdta.size() + pdta.size() - shdr.size() - (shdr.size() & 1);
    f.bytes = Chunk("RIFF", body);
    return f;
}

size_t FilesIn(const fs::path& folder) {
    // Counts the entries directly in the folder. The tests use this to check that a refused or
    // cancelled call left nothing behind.
    return static_cast<size_t>(std::distance(fs::directory_iterator(folder), fs::directory_iterator()));
}

// What the synthesizer plays: a low note, a high note over it, both released.
std::vector<float> Render(const std::string& font, const std::string& cacheFolder, std::string* loaded = nullptr) {
    // Offline rendering with a cache only when a folder is given. The optional loaded
    // out-parameter reports which file the synthesizer actually opened: the soundfont or its copy.
    SynthOptions o;
    o.soundFont = font;
    o.realTime = false;
    o.useCache = !cacheFolder.empty();
    o.cacheFolder = cacheFolder;
    std::string error;
    auto synth = SynthDevice::Create(o, &error);
    EXPECT_TRUE(synth) << error;
    if (!synth) return {};
    if (loaded) *loaded = synth->LoadedPath();
    std::vector<float> out;
    auto play = [&](std::vector<uint8_t> message, int frames) {
        if (!message.empty()) synth->Message(OutMessage{-1, 0, message.data(), message.size()});
        std::vector<float> l(static_cast<size_t>(frames)), r(static_cast<size_t>(frames));
        // Renders a fixed number of frames after each message and interleaves left and right. The
        // four steps total 65000 frames, or 130000 floats, so two renders can be compared value by
        // value.
        synth->Render(l.data(), r.data(), frames);
        for (int i = 0; i < frames; ++i) out.push_back(l[static_cast<size_t>(i)]), out.push_back(r[static_cast<size_t>(i)]);
    };
    // Key 48 falls in the 0 to 59 zone and plays the low sine. Key 72, sent next, plays the high
    // sine, whose reversed, overlong loop points are exercised here.
    play({0x90, 48, 100}, 20000);
    play({0x90, 72, 90}, 20000);
    play({0x80, 48, 0}, 5000);
    play({0x80, 72, 0}, 20000);
    return out;
}

// Largest absolute sample value, or 0 for an empty or silent render.
float Peak(const std::vector<float>& v) {
    float peak = 0;
    for (float x : v) peak = std::max(peak, std::fabs(x));
    return peak;
}

class CompressedSoundFont : public ::testing::Test {
protected:
    // Every test starts from the unchanged fixture written to disk and an empty out folder. The
    // checks that expect zero files in out_ depend on that folder starting empty.
    void SetUp() override {
        fixture_ = MakeCompressedSoundFont();
        ASSERT_FALSE(fixture_.bytes.empty());
        input_ = (dir_.Path() / "Sines.sf3").string();
        Write(fixture_.bytes);
        fs::create_directories(out_);
    }
    void Write(const Bytes& bytes) { qktest::WriteBytes(input_, bytes); }

    qktest::TempDir dir_{"qk_sf3_"};
    Fixture fixture_;
    std::string input_;
    fs::path out_ = dir_.Path() / "out";
};

}  // namespace

TEST_F(CompressedSoundFont, TheDecodedCopyPlaysSampleForSampleTheSame) {
    // The copy is made in out_, which SetUp created.
    const std::string copy = (out_ / "Sines.sf2").string();
    std::string error;
    ASSERT_TRUE(ConvertCompressedSoundFont(input_, copy, &error)) << error;
    EXPECT_TRUE(IsCompressedSoundFont(input_));
    EXPECT_FALSE(IsCompressedSoundFont(copy));
    // The plain copy holds both samples' decoded words.
    EXPECT_GE(fs::file_size(copy), 2u * kFrames * 2);

    const auto compressed = Render(input_, "");
    const auto plain = Render(copy, "");
    ASSERT_EQ(compressed.size(), plain.size());
    EXPECT_GT(Peak(compressed), 0.05f) << "the fixture sounds";
    size_t differing = 0;
    // Counts exact float mismatches, not near ones, so any decoding difference between the two
    // paths fails the test.
    for (size_t i = 0; i < compressed.size(); ++i) differing += compressed[i] != plain[i];
    EXPECT_EQ(differing, 0u) << "of " << compressed.size() << " values";
}

TEST_F(CompressedSoundFont, TheSynthesizerPlaysTheCachedCopyWhenThereIsOne) {
    const fs::path cache = dir_.Path() / "cache";
    std::string loaded;
    const auto direct = Render(input_, cache.string(), &loaded);
    // The cache folder is empty here, so the synthesizer falls back to the compressed file.
    EXPECT_EQ(loaded, input_) << "no copy yet: the compressed soundfont plays";

    std::string error;
    ASSERT_TRUE(BuildSoundFontCache(input_, cache.string(), &error)) << error;
    // Once the build succeeds, the ready copy's path must be exactly the path derived from the
    // soundfont's key.
    const std::string copy = ReadySoundFontCache(input_, cache.string());
    ASSERT_FALSE(copy.empty());
    EXPECT_EQ(copy, SoundFontCachePath(input_, cache.string()));
    const auto cached = Render(input_, cache.string(), &loaded);
    EXPECT_EQ(loaded, copy);
    EXPECT_TRUE(cached == direct) << "the copy sounds as the soundfont does";

    // Without the cache the synthesizer reads the soundfont itself.
    Render(input_, "", &loaded);
    EXPECT_EQ(loaded, input_);

    // A copy cut short is passed over.
    fs::resize_file(copy, fs::file_size(copy) - 100);
    EXPECT_EQ(ReadySoundFontCache(input_, cache.string()), "");
    EXPECT_TRUE(Render(input_, cache.string(), &loaded) == direct);
    EXPECT_EQ(loaded, input_);
}

TEST_F(CompressedSoundFont, BadInputIsRefusedAndLeavesNoFile) {
    const Bytes good = fixture_.bytes;
    // Returns a copy of the good bytes with the given values written over them at the given
    // offset.
    auto setAt = [&](size_t at, std::initializer_list<uint8_t> values) {
        Bytes b = good;
        std::copy(values.begin(), values.end(), b.begin() + static_cast<std::ptrdiff_t>(at));
        return b;
    };
    // The second sample header, "High", starts one 46-byte record after the first. Its end field
    // is at +24 (20 name bytes plus the 4-byte start), and its type field is at +44.
    const size_t sampleB = fixture_.shdrData + 46;
    const struct {
        const char* what;
        Bytes bytes;
    } cases[] = {
        {"empty", {}},
        {"only the file header", Bytes(good.begin(), good.begin() + 12)},
        {"cut in the information list", Bytes(good.begin(), good.begin() + 40)},
        {"cut in the sample data", Bytes(good.begin(), good.begin() + static_cast<std::ptrdiff_t>(fixture_.smplData + 100))},
        {"cut in the sample headers", Bytes(good.begin(), good.end() - 30)},
        {"one byte short", Bytes(good.begin(), good.end() - 1)},
        {"not a soundfont", setAt(8, {'W', 'A', 'V', 'E'})},
        {"file size beyond the file", setAt(4, {0xFF, 0xFF, 0xFF, 0x00})},
        {"not compressed", setAt(fixture_.ifilData, {2, 0})},
        {"garbled Ogg stream", setAt(fixture_.smplData, {'X', 'X', 'X', 'X', 0, 0, 0, 0})},
        {"sample beyond the sample data", setAt(sampleB + 24, {0xFF, 0xFF, 0x0F, 0x00})},
        {"sample that ends before it starts", setAt(sampleB + 24, {0, 0, 0, 0})},
        {"uncompressed sample", setAt(sampleB + 44, {0x01, 0x00})},
        {"header table of a wrong size", setAt(fixture_.shdrData - 4, {46 * 3 - 1, 0, 0, 0})},
    };
    // Each fault must be refused by both the converter and the cache builder, with an error
    // message. Out_ serves as the target and cache folder, so it must stay empty after every case.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        Write(c.bytes);
        std::string error;
        EXPECT_FALSE(ConvertCompressedSoundFont(input_, (out_ / "Sines.sf2").string(), &error));
        EXPECT_FALSE(error.empty());
        EXPECT_EQ(FilesIn(out_), 0u);
        EXPECT_FALSE(BuildSoundFontCache(input_, out_.string(), &error));
        EXPECT_EQ(FilesIn(out_), 0u);
    }
    std::string error;
    EXPECT_FALSE(ConvertCompressedSoundFont((dir_.Path() / "missing.sf3").string(), (out_ / "x.sf2").string(), &error));
    EXPECT_FALSE(error.empty());
    // The unchanged fixture converts: the cases above fail for their fault.
    Write(good);
    // This shows that the output path and folder can be written, so each earlier failure comes
    // from its patched fault.
    EXPECT_TRUE(ConvertCompressedSoundFont(input_, (out_ / "Sines.sf2").string(), &error)) << error;
}

TEST_F(CompressedSoundFont, ACancelledConversionLeavesNoFile) {
    // The flag is set before the call starts, so the conversion must stop and report an error
    // without leaving a partial file.
    std::atomic<bool> cancel{true};
    std::string error;
    EXPECT_FALSE(ConvertCompressedSoundFont(input_, (out_ / "Sines.sf2").string(), &error, &cancel));
    EXPECT_FALSE(error.empty());
    EXPECT_EQ(FilesIn(out_), 0u);
}

TEST_F(CompressedSoundFont, TheCacheKeyFollowsTheSoundfontsSizeAndTime) {
    const std::string folder = out_.string();
    const std::string first = SoundFontCachePath(input_, folder);
    ASSERT_FALSE(first.empty());
    EXPECT_EQ(fs::path(first).parent_path(), out_);
    // The cache file's name begins with the soundfont's stem and a dash.
    EXPECT_EQ(fs::path(first).filename().string().rfind("Sines-", 0), 0u);
    EXPECT_EQ(SoundFontCachePath(input_, folder), first) << "the same file, the same key";

    // Another modification time.
    struct timespec times[2] = {{0, UTIME_OMIT}, {1000000000, 0}};
    ASSERT_EQ(utimensat(AT_FDCWD, input_.c_str(), times, 0), 0);
    const std::string touched = SoundFontCachePath(input_, folder);
    EXPECT_NE(touched, first);
    // Another size, the time put back.
    Bytes longer = fixture_.bytes;
    longer.push_back(0);
    Write(longer);
    // Writing the longer file changes the modification time, so it is set back to the same value.
    // Only the size then differs from the touched key.
    ASSERT_EQ(utimensat(AT_FDCWD, input_.c_str(), times, 0), 0);
    EXPECT_NE(SoundFontCachePath(input_, folder), touched);
    // A soundfont that cannot be examined has no key, and its path comes back empty.
    EXPECT_EQ(SoundFontCachePath((dir_.Path() / "missing.sf3").string(), folder), "");
}

TEST_F(CompressedSoundFont, ANewCopyReplacesTheStaleOnes) {
    const std::string folder = out_.string();
    // Files that are not copies of this soundfont stay.
    qktest::WriteBytes(out_ / "Other-1-2.sf2", Bytes{1});
    qktest::WriteBytes(out_ / "Sines-notes.txt", Bytes{1});
    std::string error;
    ASSERT_TRUE(BuildSoundFontCache(input_, folder, &error)) << error;
    const std::string old = ReadySoundFontCache(input_, folder);
    ASSERT_FALSE(old.empty());

    struct timespec times[2] = {{0, UTIME_OMIT}, {1000000000, 0}};
    ASSERT_EQ(utimensat(AT_FDCWD, input_.c_str(), times, 0), 0);
    EXPECT_EQ(ReadySoundFontCache(input_, folder), "") << "the soundfont changed: its copy is stale";
    ASSERT_TRUE(BuildSoundFontCache(input_, folder, &error)) << error;
    const std::string fresh = ReadySoundFontCache(input_, folder);
    EXPECT_FALSE(fresh.empty());
    EXPECT_NE(fresh, old);
    // Building the new copy removes the old one, so the folder ends with the two foreign files
    // plus the fresh copy.
    EXPECT_FALSE(fs::exists(old));
    EXPECT_TRUE(fs::exists(out_ / "Other-1-2.sf2"));
    EXPECT_TRUE(fs::exists(out_ / "Sines-notes.txt"));
    EXPECT_EQ(FilesIn(out_), 3u);
}

TEST_F(CompressedSoundFont, AnUnwritableCacheFolderLeavesTheSoundfontPlaying) {
    // A folder that cannot be made: its parent is a file.
    qktest::WriteBytes(dir_.Path() / "file", Bytes{1});
    // Making this folder fails because its parent is a regular file.
    const std::string folder = (dir_.Path() / "file" / "cache").string();
    std::string error;
    EXPECT_FALSE(BuildSoundFontCache(input_, folder, &error));
    EXPECT_FALSE(error.empty());
    SoundFontCacheBuilder builder;
    // Start accepts the job, since there is no copy yet; the failure appears only in Wait.
    ASSERT_TRUE(builder.Start(input_, folder));
    EXPECT_FALSE(builder.Wait());
    std::string loaded;
    // Failing to cache does not stop playback; the synthesizer reads the compressed file directly.
    EXPECT_GT(Peak(Render(input_, folder, &loaded)), 0.05f);
    EXPECT_EQ(loaded, input_);
}

TEST_F(CompressedSoundFont, TheBuilderMakesACopyOnceAndOnlyOfACompressedSoundfont) {
    const std::string folder = out_.string();
    {
        SoundFontCacheBuilder builder;
        ASSERT_TRUE(builder.Start(input_, folder));
        EXPECT_TRUE(builder.Wait());
    }
    const std::string copy = ReadySoundFontCache(input_, folder);
    ASSERT_FALSE(copy.empty());
    SoundFontCacheBuilder again;
    EXPECT_FALSE(again.Start(input_, folder)) << "the copy is there";
    EXPECT_FALSE(again.Start(copy, (dir_.Path() / "other").string())) << "a plain soundfont needs no copy";
    // A refused Start must not create the cache folder.
    EXPECT_FALSE(fs::exists(dir_.Path() / "other"));
}

// A soundfont path that names a FIFO (or a device) is refused at once: only a
// regular file is read, and opening one never waits for a writer.
TEST_F(CompressedSoundFont, AFifoIsRefusedWithoutWaiting) {
    const fs::path fifo = dir_.Path() / "Fifo.sf3";
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    const std::string folder = out_.string();
    const struct {
        const char* what;
        std::function<bool()> call;
    } cases[] = {
        {"the compression check", [&] { return IsCompressedSoundFont(fifo.string()); }},
        {"the conversion",
         [&] {
             std::string error;
             const bool ok = ConvertCompressedSoundFont(fifo.string(), (out_ / "Fifo.sf2").string(), &error);
             EXPECT_NE(error.find("not a file"), std::string::npos) << error;
             return ok;
         }},
        {"the cache's builder",
         [&] {
             SoundFontCacheBuilder builder;
             return builder.Start(fifo.string(), folder) && builder.Wait();
         }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // Each call runs on its own thread, so a call blocked opening the FIFO shows up as a
        // timeout instead of hanging the test.
        auto result = std::async(std::launch::async, c.call);
        if (result.wait_for(std::chrono::seconds(20)) != std::future_status::ready) {
            ADD_FAILURE() << "the call waits on the FIFO";
            // A writer that comes and goes lets the blocked open return.
            const int w = ::open(fifo.c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC);
            if (w >= 0) ::close(w);
        }
        // After the writer has opened and closed the FIFO, get() returns. Every call must report
        // failure and leave no file in out_.
        EXPECT_FALSE(result.get());
        EXPECT_EQ(FilesIn(out_), 0u);
    }
}

TEST(SoundFontCacheFolder, FollowsTheUsersCacheFolder) {
    {
        qktest::ScopedEnv xdg("XDG_CACHE_HOME", "/somewhere/cache");
        // A non-empty XDG_CACHE_HOME is used as the base of the cache folder.
        EXPECT_EQ(SoundFontCacheFolder(), "/somewhere/cache/Quintalark/soundfonts");
    }
    // An empty XDG_CACHE_HOME counts as unset, so the folder falls back to .cache under HOME.
    qktest::ScopedEnv xdg("XDG_CACHE_HOME", "");
    qktest::ScopedEnv home("HOME", "/home/someone");
    EXPECT_EQ(SoundFontCacheFolder(), "/home/someone/.cache/Quintalark/soundfonts");
}
