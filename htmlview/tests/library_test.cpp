// The song library of the application folder: its index lists songs that are
// real songs in its folder, and its pages link to the same songs.
#include <gtest/gtest.h>

#include <filesystem>
#include <cstdlib>
#include <fstream>
#include <map>
#include <optional>
#include <regex>
#include <set>
#include <sstream>

#include "htmlview/core/browserlogic.h"
#include "htmlview/core/songindex.h"
#include "model/chords.h"
#include "model/midifile.h"
#include "viewframe/core/docdata.h"
#include "viewframe/tests/docfakes.h"

namespace {

namespace fs = std::filesystem;

const fs::path kLibrary = fs::path(QK_APP_DIR) / "Introduce";

std::string ReadText(const fs::path& file) {
    std::ifstream in(file, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

std::vector<qk::html::SongIndexEntry> IndexEntries() {
    qk::html::SongIndexReader reader(ReadText(kLibrary / "Songs.hhk"));
    std::vector<qk::html::SongIndexEntry> out;
    qk::html::SongIndexEntry e;
    while (reader.Next(e))
        out.push_back(e);
    return out;
}

TEST(SongLibrary, EveryIndexEntryIsASongOfTheLibrary) {
    const auto entries = IndexEntries();
    ASSERT_GE(entries.size(), 5u);
    for (const auto& e : entries) {
        SCOPED_TRACE(e.name);
        ASSERT_FALSE(e.name.empty());
        const fs::path path = kLibrary / e.location;
        ASSERT_TRUE(fs::is_regular_file(path)) << path;
        qk::test::FakeEngine engine;
        qk::CQkDocumentData doc(&engine, qk::test::TestEnvironment());
        doc.LoadFile(path.string());
        // The index names the song by its title (and its Chinese names).
        EXPECT_EQ(e.name.rfind(doc.GetDocInfo().title, 0), 0u) << doc.GetDocInfo().title;
        CMidiFile& song = *doc.GetSong();
        EXPECT_EQ(song.GetMeasures()->GetMeasureCount(), 8u);
        EXPECT_GE(song.GetNoteList(1)->GetCount(), 12);
        CChordPtrArray& chords = *song.GetChordArray();
        EXPECT_GE(chords.GetValuesAt(0)[ChordValue::kStyleNumber], 1) << "a style plays";
        int changes = 0;
        for (int i = 0; i < chords.GetCount(); ++i)
            changes += chords.GetAt(i)->type == ChordValue::kRoot;
        EXPECT_GE(changes, 4) << "chords change";
    }
}

TEST(SongLibrary, PagesAndIndexNameTheSameSongs) {
    std::set<std::string> indexed, files;
    for (const auto& e : IndexEntries())
        indexed.insert(e.location);
    for (const auto& f : fs::directory_iterator(kLibrary))
        if (f.path().extension() == ".qkn")
            files.insert(f.path().filename().string());
    EXPECT_EQ(indexed, files) << "every song of the folder is in the index";
    const std::regex link("href=\"([^\"]*\\.qkn)\"");
    for (const char* page : {"index.htm", "zh_CN/index.htm", "zh_TW/index.htm"}) {
        SCOPED_TRACE(page);
        const std::string text = ReadText(kLibrary / page);
        std::set<std::string> linked;
        for (std::sregex_iterator it(text.begin(), text.end(), link), end; it != end; ++it) {
            // The link as the page's folder resolves it, decoded as the view hands it over.
            const std::string href = (*it)[1];
            const std::string url = qk::html::FileUrl((kLibrary / page).parent_path()) + "/" + href;
            const fs::path target = fs::weakly_canonical(*qk::html::LocalPathOfUrl(url));
            EXPECT_EQ(target.parent_path(), fs::canonical(kLibrary)) << href;
            linked.insert(target.filename().string());
        }
        EXPECT_EQ(linked, files);
        EXPECT_NE(text.find("href=\"" + std::string(std::string_view(page).find('/') == std::string_view::npos
                                                         ? ""
                                                         : "../") + "QKC_SEARCH\""),
                  std::string::npos)
            << "the page offers the song search";
    }
}

// The key a song's description names ("in D", "in A minor"): its signature
// (sharps > 0, flats < 0), the pitch classes of its scale and whether black
// keys are spelled flat.
struct NamedKey {
    int signature = 0;
    std::set<int> scale;
    bool flats = false;
};

std::optional<NamedKey> KeyOfDescription(const std::string& description) {
    const std::regex named(R"(\bin ([A-G])( flat| sharp)?( minor)?\b)");
    std::smatch m;
    if (!std::regex_search(description, m, named)) return std::nullopt;
    static const std::map<char, int> kPitch = {{'C', 0}, {'D', 2}, {'E', 4}, {'F', 5}, {'G', 7}, {'A', 9}, {'B', 11}};
    int tonic = kPitch.at(m[1].str()[0]) + (m[2] == " sharp" ? 1 : m[2] == " flat" ? -1 : 0);
    const bool minor = m[3].matched;
    // The relative major names the signature: a fifth up is one sharp more.
    const int major = ((minor ? tonic + 3 : tonic) % 12 + 12) % 12;
    NamedKey key;
    for (int s = -7; s <= 7; ++s)
        if ((s * 7 % 12 + 12) % 12 == major && (key.signature == 0 || std::abs(s) < std::abs(key.signature)))
            key.signature = s;
    key.flats = key.signature < 0;
    for (int step : {0, 2, 4, 5, 7, 9, 11}) key.scale.insert((major + step) % 12);
    // A minor tune may raise its seventh (the leading note).
    if (minor) key.scale.insert(((tonic + 11) % 12 + 12) % 12);
    return key;
}

TEST(SongLibrary, EverySongIsStoredInTheKeyItsDescriptionNames) {
    int named = 0;
    for (const auto& e : IndexEntries()) {
        SCOPED_TRACE(e.name);
        qk::test::FakeEngine engine;
        qk::CQkDocumentData doc(&engine, qk::test::TestEnvironment());
        doc.LoadFile((kLibrary / e.location).string());
        const std::optional<NamedKey> key = KeyOfDescription(doc.GetDocInfo().description);
        if (!key) continue;
        ++named;
        CMidiFile& song = *doc.GetSong();
        EXPECT_EQ(song.GetMeasures()->GetKeySignature(0), key->signature) << doc.GetDocInfo().description;
        // The melody sounds in that key: every note in its scale.
        int notes = 0;
        song.GetNoteList(1)->ForEachVisibleNote([&](const CNoteData* note, const CNoteData*) {
            const int pitch = song.NoteToMidiKey(*note);
            EXPECT_TRUE(key->scale.count(pitch % 12)) << "note " << pitch << " at tick " << note->GetTick();
            ++notes;
        });
        EXPECT_GE(notes, 12);
        // The chords are of the key, their roots spelled as the key spells them.
        CChordPtrArray& chords = *song.GetChordArray();
        for (int i = 0; i < chords.GetCount(); ++i) {
            if (chords.GetAt(i)->type != ChordValue::kRoot) continue;
            const int root = chords.GetAt(i)->value;
            EXPECT_TRUE(key->scale.count(root & 0x0F)) << "chord root " << root;
            const bool black = std::set<int>{1, 3, 6, 8, 10}.count(root & 0x0F) != 0;
            if (black) EXPECT_EQ((root & 0x10) != 0, key->flats) << "chord root " << root;
        }
    }
    EXPECT_GE(named, 5) << "the descriptions name the keys";
}

}  // namespace
