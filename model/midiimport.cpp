// Standard MIDI File import: a song is made from a file of format 1 (also in a
// RIFF "RMID" wrapper). Track 0 is the conductor track (tempo, meter, key, title
// texts); every other track becomes a track of the song with its notes, channel
// events, name and lyrics.
//
// Every read is bounded by its chunk and by the file image. The import runs on a
// new song; the caller's song takes its contents only when the whole file has
// been read (see OpenMidiData).
#include <algorithm>
#include <array>
#include <filesystem>
#include <limits>
#include <memory>
#include <string>
#include <vector>

#include "platform/codepage.h"
#include "platform/encoding.h"
#include "platform/readfile.h"
#include "model/midibytes.h"
#include "model/midifile.h"
#include "model/songtexts.h"

// Where the import reads the MIDI data: a file image in memory, or the file
// itself a chunk at a time, so that a large file is never held whole.
class MidiDataSource {
public:
    virtual ~MidiDataSource() = default;
    // The bytes of the MIDI data (from its header on).
    virtual uint64_t Size() const = 0;
    // `count` bytes at the offset, valid until the next Read; null when they
    // are not there.
    virtual const uint8_t* Read(uint64_t offset, std::size_t count) = 0;
};

// The import work area: where the track chunks lie, the MIDI key of each
// sounding note, the running status, the insertion positions in the current
// track's lists and the lyric counters.
struct MidiImportWork {
    struct Chunk {
        uint64_t offset = 0;  // of the chunk's contents
        uint32_t length = 0;
    };
    MidiDataSource* source = nullptr;
    std::array<Chunk, CMidiFile::kMaxTracks> chunks{};
    // The MIDI key that each sounding-note slot's note was made from (its
    // sounding key), so that a note off finds its note without recomputing it.
    std::array<int, CMidiFile::kSoundingSlots> soundingKeys{};
    uint8_t runningStatus = 0;
    CMidiObjectList::Position noteHint;
    CMidiObjectList::Position eventHint;
    // Lyric counters.
    int32_t onsetCount = 0;  // onsets since the last syllable
    int64_t lastOnset = 0;   // tick of the last onset
    bool pendingDouble = false;
    bool firstNote = true;
    // Two onsets closer than this (ticks per quarter / 8) are one.
    int64_t onsetGap = 0;
    // The code page of the file's texts (found over all its lyrics before
    // the tracks are read): where a syllable's double-byte characters are.
    qk::CodePage textPage = qk::CodePage::Active();
    // The key offset of the key signature run that the last note fell in, and
    // that run's ticks [keyRunStart, keyRunEnd): notes in tick order look the
    // key signature up once per run, not once per note.
    int32_t keyRunStart = 0;
    int32_t keyRunEnd = 0;
    int keyOffset = 0;
    // The last end of any note read so far (a note still sounding ends at its
    // start): the song length follows it without a second walk over the notes.
    int64_t notesEnd = 0;

    // Counts a note onset (or a syllable standing for one) at the tick: the
    // first one only starts the count, later ones count when they lie at least
    // the onset gap after the last.
    void MarkOnset(int64_t tick) {
        if (firstNote) {
            firstNote = false;
            lastOnset = tick;
        } else if (tick >= lastOnset + onsetGap) {
            lastOnset = tick;
            ++onsetCount;
        }
    }
};

namespace {

constexpr std::size_t kMinMidiFileSize = 14;
// A Standard MIDI File of this size holds millions of notes; larger files are
// refused rather than read into memory.
constexpr uint64_t kMaxMidiFileSize = uint64_t{64} << 20;

// The track byte of a note track before its first channel event. A track that
// ends without one holds no notes either (a note-on sets the channel), so its
// staff kind is 0 and its byte stays 16, which reads like channel 0 with staff
// kind 1. That is the one decoding: such a track has nothing to play or show.
constexpr int kNoChannel = 16;

uint8_t UpperAscii(uint8_t c) { return (c >= 'a' && c <= 'z') ? static_cast<uint8_t>(c - 'a' + 'A') : c; }

// Compares four bytes with an upper-case identifier, ignoring the letter case.
bool SameIdNoCase(const uint8_t* p, const char* id) {
    for (int i = 0; i < 4; ++i) {
        if (UpperAscii(p[i]) != static_cast<uint8_t>(id[i])) return false;
    }
    return true;
}

uint32_t ReadLe32(const uint8_t* p) {
    return uint32_t{p[0]} | (uint32_t{p[1]} << 8) | (uint32_t{p[2]} << 16) | (uint32_t{p[3]} << 24);
}

class MemorySource : public MidiDataSource {
public:
    MemorySource(const uint8_t* data, std::size_t size) : data_(data), size_(size) {}
    uint64_t Size() const override { return size_; }
    const uint8_t* Read(uint64_t offset, std::size_t count) override {
        return offset <= size_ && count <= size_ - offset ? data_ + offset : nullptr;
    }

private:
    const uint8_t* data_;
    std::size_t size_;
};

// Reads each part when it is asked for, into one buffer that grows to the
// largest chunk.
class FileSource : public MidiDataSource {
public:
    explicit FileSource(const qk::RegularFile& file) : file_(file) {}
    uint64_t Size() const override { return file_.Size(); }
    const uint8_t* Read(uint64_t offset, std::size_t count) override {
        if (offset > file_.Size() || count > file_.Size() - offset) return nullptr;
        if (count > capacity_) {
            buffer_ = std::make_unique_for_overwrite<uint8_t[]>(count);
            capacity_ = count;
        }
        return file_.ReadAt(offset, buffer_.get(), count) ? buffer_.get() : nullptr;
    }

private:
    const qk::RegularFile& file_;
    std::unique_ptr<uint8_t[]> buffer_;
    std::size_t capacity_ = 0;
};

// The MIDI data of a RIFF "RMID" image: "RIFF", its size, "RMID", then chunks
// (identifier and little-endian size) up to the one named "data", whose
// contents are the MIDI data. Identifiers are compared without regard to case.
bool FindRiffMidiData(const uint8_t* data, std::size_t size, const uint8_t*& begin, const uint8_t*& end) {
    if (size < 12 || !SameIdNoCase(data, "RIFF")) return false;
    const uint8_t* fileEnd = data + size;
    const uint64_t riffSize = ReadLe32(data + 4);
    const uint8_t* riffEnd = data + std::min<uint64_t>(uint64_t{8} + riffSize, size);
    if (riffEnd - data < 12 || !SameIdNoCase(data + 8, "RMID")) return false;
    const uint8_t* p = data + 12;
    while (riffEnd - p >= 8) {
        const uint32_t chunkSize = ReadLe32(p + 4);
        const uint8_t* contents = p + 8;
        if (SameIdNoCase(p, "DATA")) {
            begin = contents;
            end = contents + std::min<uint64_t>(chunkSize, static_cast<uint64_t>(fileEnd - contents));
            return true;
        }
        if (chunkSize > static_cast<uint64_t>(riffEnd - contents)) return false;
        p = contents + chunkSize;
    }
    return false;
}

std::string_view Payload(const MidiEvent& e) {
    return {reinterpret_cast<const char*>(e.data), static_cast<std::size_t>(e.length)};
}

// Delta times are summed into the tick, which stops at the largest tick.
int32_t AddDelta(int32_t tick, uint32_t delta) {
    return static_cast<int32_t>(std::min<int64_t>(int64_t{tick} + delta, std::numeric_limits<int32_t>::max()));
}

int32_t ClampToInt32(int64_t value) {
    return static_cast<int32_t>(std::clamp<int64_t>(value, 0, std::numeric_limits<int32_t>::max()));
}

// The syllable of a lyric event: a carriage return becomes a space at tick 0
// and a comma later (a line end); line feeds and zero bytes are dropped. A
// syllable that does not end in a space, '-' or ',' and does not start with a
// double-byte character continues the word: it gets a '-'.
std::string BuildSyllable(std::string_view bytes, int32_t tick, const qk::CodePage& page) {
    std::string syllable;
    syllable.reserve(bytes.size() + 1);
    for (const char c : bytes) {
        if (c == '\r')
            syllable += tick < 1 ? ' ' : ',';
        else if (c != '\n' && c != '\0')
            syllable += c;
    }
    if (!syllable.empty()) {
        const char last = syllable.back();
        if (last != ' ' && last != '-' && last != ',' && !page.IsLeadByte(static_cast<uint8_t>(syllable[0])))
            syllable += '-';
    }
    return syllable;
}

// True when the text's last character, read from the start, is a double-byte one.
bool EndsWithDoubleByte(std::string_view text, const qk::CodePage& page) {
    bool lastDouble = false;
    for (std::size_t i = 0; i < text.size();) {
        if (page.IsLeadByte(static_cast<uint8_t>(text[i])) && i + 1 < text.size()) {
            lastDouble = true;
            i += 2;
        } else {
            lastDouble = false;
            ++i;
        }
    }
    return lastDouble;
}

// Reads the whole file; fails for a file that cannot be read or is no regular
// file (a named pipe, a device, a folder), is shorter than
// the smallest MIDI file or larger than kMaxMidiFileSize.
bool ReadFileImage(const char* path, std::vector<uint8_t>& image) {
    qk::FileBytes file = qk::ReadRegularFile(path, kMaxMidiFileSize);
    if (!file || file.bytes.size() < kMinMidiFileSize) return false;
    image = std::move(file.bytes);
    return true;
}

bool HasRmiExtension(const char* path) {
    const std::string ext = std::filesystem::path(path).extension().string();
    if (ext.size() != 4) return false;
    std::string upper;
    for (const char c : ext) upper += static_cast<char>(UpperAscii(static_cast<uint8_t>(c)));
    return upper == ".RMI";
}

}  // namespace

// ---- Entry points ---------------------------------------------------------------

int CMidiFile::ImportMidiFile(const char* path) {
    if (HasRmiExtension(path)) {
        // The MIDI data lies inside the RIFF wrapper: the image is read whole.
        std::vector<uint8_t> image;
        if (!ReadFileImage(path, image)) return 0;
        return OpenMidiData(image.data(), image.size(), true, path);
    }
    // Same checks as a whole read; the chunks are read one at a time.
    const qk::RegularFile file(path, kMaxMidiFileSize);
    if (!file || file.Size() < kMinMidiFileSize) return 0;
    FileSource source(file);
    return ImportFrom(source, path);
}

int CMidiFile::OpenMidiData(const uint8_t* data, std::size_t size, bool riff, std::string_view name) {
    importError_ = kImportOk;
    if (data == nullptr || size < kMinMidiFileSize) return 0;
    const uint8_t* begin = data;
    const uint8_t* end = data + size;
    if (riff && !FindRiffMidiData(data, size, begin, end)) return 0;
    MemorySource source(begin, static_cast<std::size_t>(end - begin));
    return ImportFrom(source, name);
}

int CMidiFile::ImportFrom(MidiDataSource& source, std::string_view name) {
    importError_ = kImportOk;
    // The file is read into a new song; this one takes its contents only when
    // the whole file could be read.
    CMidiFile song;
    song.SetCodeTables(big5ToGb_, gbToBig5_);
    song.SetPunctuation(punctuation_);
    const bool ok = song.ImportMidiSource(source);
    importError_ = song.importError_;
    if (!ok) return 0;
    if (song.measures_->GetMeasureCount() > kMaxSongMeasures) {
        importError_ = kImportTooLong;
        return 0;
    }

    CSongInfo& info = *song.songInfo_;
    if (info.GetTitle().empty()) {
        // File names are UTF-8; the song's texts are bytes of its code page.
        info.SetTitle(qk::FromUtf8(std::filesystem::path(std::string(name)).stem().string(),
                                   qk::SongTextCodePage(song)));
        info.SetTitleFromFile(true);
    }
    for (std::string& lyric : song.lyrics_) {
        if (!lyric.empty()) lyric = CleanLyricText(lyric);
    }
    SwapContents(song);
    return 1;
}

bool CMidiFile::ImportMidiSource(MidiDataSource& source) {
    MidiImportWork work;
    // The work area is cleared however the import ends.
    struct Clear {
        CMidiFile& song;
        ~Clear() {
            song.importWork_ = nullptr;
            song.soundingNotes_.fill(nullptr);
            // Note-offs set the lengths of listed notes in place.
            for (auto& list : song.noteLists_)
                if (list) list->ForgetSeek();
        }
    } clear{*this};
    work.source = &source;
    importWork_ = &work;
    return ReadMidiData();
}

// ---- Header and track chunks ----------------------------------------------------

bool CMidiFile::ReadMidiData() {
    MidiImportWork& work = *importWork_;
    MidiDataSource& source = *work.source;
    const uint8_t* const header = source.Read(0, kMinMidiFileSize);
    if (header == nullptr) return false;
    const uint8_t* p = header;
    const uint8_t* const headerEnd = header + kMinMidiFileSize;
    uint32_t headerLength = 0;
    uint16_t format = 0, tracks = 0, division = 0;
    if (!MidiMatchHeaderTag(p, headerEnd) || !MidiReadDWord(p, headerEnd, headerLength) || headerLength != 6)
        return false;
    if (!MidiReadWord(p, headerEnd, format) || !MidiReadWord(p, headerEnd, tracks) ||
        !MidiReadWord(p, headerEnd, division))
        return false;
    if (format != 1) {
        importError_ = kImportNotFormat1;
        return false;
    }
    format_ = 1;
    if (tracks > kMaxTracks) {
        importError_ = kImportTooManyTracks;
        return false;
    }
    // A file without tracks has no conductor track; a division of 0 would
    // divide by zero, and SMPTE time (bit 15) has no ticks per quarter note.
    if (tracks == 0 || division == 0 || (division & 0x8000) != 0) return false;
    trackCount_ = tracks;
    // The measures convert ticks with the file's resolution while the tracks
    // are read (key signatures of notes), so it is set at once.
    SetTicksPerQuarter(division);
    work.onsetGap = division / 8;

    // Every chunk is found before any is read: a file that ends early is
    // refused at once.
    uint64_t at = kMinMidiFileSize;
    for (int t = 0; t < tracks; ++t) {
        const uint8_t* chunkHeader = source.Read(at, 8);
        if (chunkHeader == nullptr) return false;
        const uint8_t* q = chunkHeader;
        uint32_t length = 0;
        if (!MidiMatchTrackTag(q, chunkHeader + 8) || !MidiReadDWord(q, chunkHeader + 8, length)) return false;
        at += 8;
        if (length > source.Size() - at) return false;
        work.chunks[static_cast<std::size_t>(t)] = {at, length};
        at += length;
    }

    work.textPage = FindTextCodePage();

    for (int t = 0; t < tracks; ++t) {
        const MidiImportWork::Chunk& chunk = work.chunks[static_cast<std::size_t>(t)];
        const uint8_t* data = source.Read(chunk.offset, chunk.length);
        if (data == nullptr) return false;
        if (t == 0) ReadConductorTrack(data, data + chunk.length);
        else if (!ReadNoteTrack(t, data, data + chunk.length)) return false;
    }
    if (lyrics_[1].empty()) AlignLyrics();

    measures_->SetMeasureCount(1);
    RaiseMeasureCountTo(work.notesEnd);
    ConvertImportedTexts();
    return true;
}

qk::CodePage CMidiFile::FindTextCodePage() {
    MidiImportWork& work = *importWork_;
    std::string lyrics, all;
    for (int t = 0; t < trackCount_; ++t) {
        const MidiImportWork::Chunk& chunk = work.chunks[static_cast<std::size_t>(t)];
        const uint8_t* p = work.source->Read(chunk.offset, chunk.length);
        if (p == nullptr) break;
        const uint8_t* end = p + chunk.length;
        uint8_t running = 0;
        MidiEvent e;
        while (p < end && MidiReadEvent(p, end, running, e)) {
            if (!e.IsMeta() || e.metaType == 0x2F) {
                if (e.IsMeta()) break;
                continue;
            }
            if (e.metaType == 0x05 && t > 0) lyrics += Payload(e);
            if (e.metaType <= 0x06) all += Payload(e);
        }
    }
    CTextCodeConverter reader(big5ToGb_, gbToBig5_);
    const uint16_t language = reader.DetectTextLanguage(lyrics.empty() ? all : lyrics);
    if (language == qk::CodePage::kSimplifiedChinese || language == qk::CodePage::kTraditionalChinese)
        return qk::CodePage(language);
    return qk::CodePage::Active();
}

// ---- Conductor track --------------------------------------------------------------

void CMidiFile::ReadConductorTrack(const uint8_t* begin, const uint8_t* end) {
    const int64_t q = ticksPerQuarter_;
    // The measure of the last meter change, its tick and the meter in force.
    int64_t meterMeasure = 0;
    int64_t meterTick = 0;
    int beats = 4;
    int unit = 4;
    auto measureAt = [&](int32_t tick) { return meterMeasure + (tick - meterTick) * unit / (q * beats * 4); };

    uint8_t running = 0;
    int32_t tick = 0;
    const uint8_t* p = begin;
    while (p < end) {
        MidiEvent e;
        // A broken event ends the conductor track; what was read stays.
        if (!MidiReadEvent(p, end, running, e)) return;
        tick = AddDelta(tick, e.delta);
        // Channel and system-exclusive events are skipped.
        if (!e.IsMeta()) continue;
        switch (e.metaType) {
        case 0x01:
            songInfo_->AppendText(Payload(e), true);
            break;
        case 0x02:
            songInfo_->SetNotice(Payload(e));
            break;
        case 0x03:
            songInfo_->SetTrackNameText(Payload(e));
            break;
        case 0x06:
            songInfo_->SplitTitle(Payload(e));
            break;
        case 0x2F:
            return;
        case 0x51:
            if (e.length >= 3) {
                const uint32_t micros = (uint32_t{e.data[0]} << 16) | (uint32_t{e.data[1]} << 8) | e.data[2];
                // A tempo of 0 microseconds per quarter is refused; very short
                // ones are clamped by the tempo map.
                if (micros > 0) tempo_->SetTempo(tick, static_cast<int>(std::min<uint32_t>(60000000u / micros, 65535u)));
            }
            break;
        case 0x58:
            if (e.length >= 2) {
                const int newBeats = e.data[0];
                const int exponent = e.data[1];
                const int newUnit = exponent < 1 ? 1 : (exponent <= 7 ? 1 << exponent : 0);
                // A meter of 0 beats or a beat unit above 128 is refused.
                if (!CMeasureData::IsValidMeter(newBeats, newUnit)) break;
                meterMeasure = measureAt(tick);
                meterTick = tick;
                beats = newBeats;
                unit = newUnit;
                measures_->SetTimeSignature(ClampToInt32(meterMeasure), beats, unit);
            }
            break;
        case 0x59:
            if (e.length >= 1)
                measures_->SetKeySignature(ClampToInt32(measureAt(tick)), static_cast<int8_t>(e.data[0]));
            break;
        default:
            break;
        }
    }
}

// ---- Note tracks ---------------------------------------------------------------------

bool CMidiFile::ReadNoteTrack(int track, const uint8_t* begin, const uint8_t* end) {
    MidiImportWork& work = *importWork_;
    const auto t = static_cast<std::size_t>(track);
    const qk::CodePage page = work.textPage;
    trackBytes_[t] = kNoChannel;
    int lowest = 127;
    int highest = 0;
    work.onsetCount = 0;
    work.lastOnset = 0;
    work.pendingDouble = false;
    work.firstNote = true;
    work.runningStatus = 0;
    work.noteHint = noteLists_[t]->GetHeadPosition();
    work.eventHint = eventLists_[t]->GetHeadPosition();
    // Notes left sounding by an earlier track keep length 0; a note off of
    // this track must not end them.
    soundingNotes_.fill(nullptr);

    int32_t tick = 0;
    const uint8_t* p = begin;
    while (p < end) {
        MidiEvent e;
        if (!MidiReadEvent(p, end, work.runningStatus, e)) return false;
        tick = AddDelta(tick, e.delta);
        if (e.IsChannel()) {
            switch (e.Kind()) {
            case 0x80:
                ImportNoteOff(e.data1, tick);
                break;
            case 0x90:
                // Keys below 12 are not notes of the song.
                if (e.data1 < 12) break;
                if (trackBytes_[t] == kNoChannel) trackBytes_[t] = e.Channel();
                if (e.data2 > 0) {
                    lowest = std::min<int>(lowest, e.data1);
                    highest = std::max<int>(highest, e.data1);
                    if (!ImportNoteOn(track, e.data1, e.data2, tick)) return false;
                } else {
                    ImportNoteOff(e.data1, tick);
                }
                break;
            default:
                if (trackBytes_[t] == kNoChannel) trackBytes_[t] = e.Channel();
                ImportChannelEvent(track, e.status, e.data1, e.data2, tick);
                break;
            }
            continue;
        }
        if (!e.IsMeta()) continue;  // system-exclusive and other system events
        if (e.metaType == 0x2F) break;
        switch (e.metaType) {
        case 0x03:
            if (e.length > 0) trackNames_[t].assign(Payload(e));
            break;
        case 0x05: {
            const std::string syllable = BuildSyllable(Payload(e), tick, page);
            if (!syllable.empty()) ImportLyricText(track, syllable, tick);
            break;
        }
        case 0x06:
            songInfo_->SplitTitle(Payload(e));
            break;
        default:
            break;
        }
    }

    // Staff kind from the key range: 0 upper, 1 lower, 2 both.
    const int kind = lowest >= splitKey_ - 12 ? 0 : (highest <= splitKey_ + 12 ? 1 : 2);
    trackBytes_[t] = static_cast<uint8_t>(trackBytes_[t] + 16 * kind);
    return true;
}

bool CMidiFile::ImportNoteOn(int track, int key, int velocity, int32_t tick) {
    MidiImportWork& work = *importWork_;
    int stored = key;
    if (absoluteKey_ == 0 && measures_) {
        if (tick < work.keyRunStart || tick >= work.keyRunEnd)
            work.keyOffset = KeyToTonicOffset(measures_->KeySignatureRunAt(tick, work.keyRunStart, work.keyRunEnd));
        stored += work.keyOffset;
    }
    auto note = CNoteData::FromMidiKey(stored, static_cast<uint8_t>(velocity), 0);
    note->SetTick(tick);
    if (stored >= splitKey_) note->flags |= CNoteData::kUpperStaff;

    const auto free = std::find(soundingNotes_.begin(), soundingNotes_.end(), nullptr);
    // With every slot taken the note is dropped and the import fails.
    if (free == soundingNotes_.end()) return false;
    const auto slot = static_cast<std::size_t>(free - soundingNotes_.begin());
    CNoteData* placed = note.get();
    noteLists_[static_cast<std::size_t>(track)]->InsertByTickFrom(work.noteHint, std::move(note));
    soundingNotes_[slot] = placed;
    work.soundingKeys[slot] = key;
    work.notesEnd = std::max<int64_t>(work.notesEnd, tick);

    work.MarkOnset(tick);
    return true;
}

void CMidiFile::ImportNoteOff(int key, int32_t tick) {
    MidiImportWork& work = *importWork_;
    for (std::size_t slot = 0; slot < soundingNotes_.size(); ++slot) {
        CNoteData* note = soundingNotes_[slot];
        if (note == nullptr || work.soundingKeys[slot] != key) continue;
        note->length = static_cast<uint32_t>(tick - note->GetTick());
        soundingNotes_[slot] = nullptr;
        work.notesEnd = std::max<int64_t>(work.notesEnd, note->GetEnd());
        return;
    }
    // A note off without a sounding note is ignored.
}

void CMidiFile::ImportChannelEvent(int track, uint8_t status, uint8_t data1, uint8_t data2, int32_t tick) {
    // Program change and channel pressure have one data byte; data2 stays 0.
    if (MidiChannelDataBytes(status) == 1) data2 = 0;
    auto event = std::make_unique<CEventData>(status, data1, data2);
    event->SetTick(tick);
    eventLists_[static_cast<std::size_t>(track)]->InsertByTickFrom(importWork_->eventHint, std::move(event));
}

// ---- Lyrics ---------------------------------------------------------------------------

void CMidiFile::ImportLyricText(int track, std::string_view syllable, int32_t tick) {
    MidiImportWork& work = *importWork_;
    const std::size_t start = syllable.find_first_not_of(' ');
    if (start == std::string_view::npos) return;
    syllable.remove_prefix(start);

    // A syllable ahead of the track's first note marks the first onset, as
    // that note would: the first note must not start the lyric with a gap.
    work.MarkOnset(tick);
    // Double-byte syllables follow one another without a space.
    if (work.pendingDouble && work.onsetCount > 0) --work.onsetCount;
    work.pendingDouble = false;

    std::string& lyric = lyrics_[static_cast<std::size_t>(track)];
    lyric.append(static_cast<std::size_t>(work.onsetCount), ' ');
    work.onsetCount = 0;
    if (syllable.back() == ' ') syllable.remove_suffix(1);
    lyric.append(syllable);
    if (syllable.size() >= 2 && EndsWithDoubleByte(syllable, work.textPage)) work.pendingDouble = true;
}

std::string CMidiFile::CleanLyricText(std::string_view text) {
    std::string clean;
    clean.reserve(text.size());
    bool afterSlash = true;  // the start counts as behind a slash
    for (const char c : text) {
        if (c == '<' || c == '>') continue;
        if (c == '/') {
            if (!afterSlash) clean += ',';
            afterSlash = true;
        } else {
            clean += c;
            afterSlash = false;
        }
    }
    return clean;
}

int CMidiFile::FindLyricTrack(int track) const {
    if (ValidTrack(track) && !lyrics_[static_cast<std::size_t>(track)].empty()) return track;
    for (int t = 1; t < kMaxTracks; ++t) {
        if (!lyrics_[static_cast<std::size_t>(t)].empty()) return t;
    }
    return track;
}

// Track 1 has no lyric: the syllables of the first track with lyric events are
// placed on track 1's notes by their ticks.
void CMidiFile::AlignLyrics() {
    MidiImportWork& work = *importWork_;
    const int source = FindLyricTrack(1);
    if (source == 1 || source >= trackCount_ || trackCount_ < 2) return;
    const qk::CodePage page = work.textPage;

    struct Syllable {
        int32_t tick;
        std::string text;
        bool isDouble;
    };
    std::vector<Syllable> syllables;
    const MidiImportWork::Chunk& chunk = work.chunks[static_cast<std::size_t>(source)];
    const uint8_t* p = work.source->Read(chunk.offset, chunk.length);
    if (p == nullptr) return;
    const uint8_t* end = p + chunk.length;
    uint8_t running = 0;
    int32_t tick = 0;
    while (p < end) {
        MidiEvent e;
        if (!MidiReadEvent(p, end, running, e)) break;
        tick = AddDelta(tick, e.delta);
        if (!e.IsMeta()) continue;
        if (e.metaType == 0x2F) break;
        if (e.metaType != 0x05) continue;
        std::string text = BuildSyllable(Payload(e), tick, page);
        // One syllable per note: spaces around it go, spaces inside become '-'.
        const std::size_t first = text.find_first_not_of(' ');
        if (first == std::string::npos) continue;
        text.erase(0, first);
        text.erase(text.find_last_not_of(' ') + 1);
        std::replace(text.begin(), text.end(), ' ', '-');
        bool isDouble = false;
        for (std::size_t i = 0; i + 1 < text.size(); ++i) {
            if (page.IsLeadByte(static_cast<uint8_t>(text[i]))) {
                isDouble = true;
                break;
            }
        }
        syllables.push_back({tick, std::move(text), isDouble});
    }
    if (syllables.empty()) return;

    const int64_t before = ticksPerQuarter_ / 8;  // how early a syllable may come
    const int64_t after = ticksPerQuarter_ / 16;  // how late
    std::string lyric;
    int32_t spaces = 0;
    bool pendingDouble = false;
    auto take = [&](const Syllable& s) {
        if (pendingDouble && spaces > 0) --spaces;
        lyric.append(static_cast<std::size_t>(spaces), ' ');
        spaces = 0;
        lyric += s.text;
        pendingDouble = s.isDouble;
    };

    std::size_t next = 0;
    bool first = true;
    int64_t lastOnset = 0;
    // The notes in list order, the members of a group one by one.
    noteLists_[1]->ForEachVisibleNote([&](const CNoteData* note, const CNoteData*) {
        if (next >= syllables.size()) return;  // the syllables ran out
        const int64_t onset = note->GetTick();
        if (!first && onset < lastOnset + work.onsetGap) return;
        if (!first) ++spaces;  // each onset after the first is one syllable further
        first = false;
        lastOnset = onset;
        // Syllables that lie between earlier notes go to this one, then the
        // syllable at this onset.
        while (next < syllables.size() && syllables[next].tick < onset - before) take(syllables[next++]);
        if (next < syllables.size() && syllables[next].tick <= onset + after) take(syllables[next++]);
    });
    lyrics_[1] = CleanLyricText(lyric);
}

void CMidiFile::ConvertImportedTexts() {
    if (!converter_) converter_ = std::make_unique<CTextCodeConverter>(big5ToGb_, gbToBig5_);
    // All texts together, into one code page (their own, or the system's
    // when converting loses nothing).
    qk::SettleSongTexts(*this);
    for (std::string& lyric : lyrics_) std::replace(lyric.begin(), lyric.end(), '/', ',');
    songInfo_->SetConverter(converter_.get());
}
