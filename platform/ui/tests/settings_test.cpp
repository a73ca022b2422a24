/*
 * Exercises Settings, the section-and-entry reader and writer, over a MemorySettingsStore, a
 * FileSettingsStore and the providers that hand out one store per key. Each test builds a store,
 * wraps it in Settings, writes, then reads back through the same Settings or through a freshly
 * made store, which shows what stayed in memory and what reached the file by Flush or by the
 * store's end. File tests run in their own TempDir, so each starts from an empty folder. Tests
 * that install a provider into the process put the earlier one back before returning, because a
 * Settings built from a key alone resolves it through whatever provider is current.
 */
#include "platform/ui/settings.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include "platform/codepage.h"
#include "platform/tests/savefailures.h"
#include "platform/tests/testfiles.h"
#include "platform/ui/tests/testutil.h"

#include <fcntl.h>
#include <unistd.h>

using qk::Settings;
using qk::SettingsProvider;

namespace {

// Stored texts that must come back exactly, through memory and through the file.
const std::string kTexts[] = {
    "plain",
    "",
    "  leading and trailing  ",
    "back\\slash \"quoted\" = [x] ;semi #hash",
    "$HOME and ${USER} stay as they are",
    "歌曲 — 中文 / 繁體",
    "/usr/share/quintalark/StyleRes.dat",
};

// Writes every text of kTexts and six integers through s, flushes, then reads each back through
// reread. Entry names are built from the index, e.g. "T3" or "I4". The defaults "default" and
// 12345 match no stored value, so a missing entry fails the check instead of passing by chance.
void ExpectRoundTrip(Settings& s, Settings& reread) {
    for (size_t i = 0; i < std::size(kTexts); ++i)
        ASSERT_TRUE(s.WriteProfileString("Texts", "T" + std::to_string(i), kTexts[i]));
    // Includes both ends of int's range; the minimum is spelled -2147483647 - 1 because the
    // literal 2147483648 does not fit an int before it is negated.
    const int ints[] = {0, 1, -1, 2147483647, -2147483647 - 1, 80};
    for (size_t i = 0; i < std::size(ints); ++i)
        ASSERT_TRUE(s.WriteProfileInt("Quintalark", "I" + std::to_string(i), ints[i]));
    // The reads run only after a successful Flush, so the round trip covers what the store writes
    // out, not just what it holds.
    ASSERT_TRUE(s.Flush());
    for (size_t i = 0; i < std::size(kTexts); ++i)
        EXPECT_EQ(reread.GetProfileString("Texts", "T" + std::to_string(i), "default"), kTexts[i]) << i;
    for (size_t i = 0; i < std::size(ints); ++i)
        EXPECT_EQ(reread.GetProfileInt("Quintalark", "I" + std::to_string(i), 12345), ints[i]) << i;
}

}  // namespace

// On an empty store every read returns the default passed in, or an empty string when a string
// read passes none.
TEST(Settings, AbsentValuesGiveTheDefault) {
    qk::MemorySettingsStore store;
    Settings s(store);
    EXPECT_EQ(s.GetProfileInt("Quintalark", "MidiOutNumber", 1), 1);
    EXPECT_EQ(s.GetProfileInt("Quintalark", "MidiInDriver", -1), -1);
    EXPECT_EQ(s.GetProfileString("Quintalark", "StyleResFileName", "/app/StyleRes.dat"), "/app/StyleRes.dat");
    EXPECT_EQ(s.GetProfileString("Quintalark", "StyleResFileName"), "");
    // A value in another section is not the one asked for.
    ASSERT_TRUE(s.WriteProfileInt("Other", "MidiOutNumber", 4));
    EXPECT_EQ(s.GetProfileInt("Quintalark", "MidiOutNumber", 1), 1);
}

// An integer read accepts only a whole decimal number within int's range, allowing surrounding
// spaces and one leading plus. Anything else gives the default 99: trailing letters, a fraction, a
// hex prefix, two signs, or a value one past either end of int.
TEST(Settings, IntegersThatDoNotReadWholeGiveTheDefault) {
    qk::MemorySettingsStore store;
    Settings s(store);
    struct Case { const char* text; int expect; };
    const Case cases[] = {
        {"42", 42}, {" 42 ", 42}, {"+7", 7}, {"-1", -1},
        {"", 99}, {"abc", 99}, {"12abc", 99}, {"4.5", 99}, {"+-3", 99}, {"0x10", 99},
        {"2147483648", 99}, {"-2147483649", 99},
    };
    for (const auto& c : cases) {
        // Every case overwrites the same entry S/V, so each read sees only that case's text.
        ASSERT_TRUE(s.WriteProfileString("S", "V", c.text));
        EXPECT_EQ(s.GetProfileInt("S", "V", 99), c.expect) << '"' << c.text << '"';
    }
}

TEST(Settings, NamesWithASlashOrEmptyAreRefused) {
    qk::test::TempDir dir;
    qk::MemorySettingsStore memory;
    qk::FileSettingsStore file(dir.Path() / "k.ini");
    // Both store kinds go through the base pointer with the same checks, so the refusals must hold
    // whichever store is underneath.
    for (qk::SettingsStore* store : {static_cast<qk::SettingsStore*>(&memory), static_cast<qk::SettingsStore*>(&file)}) {
        Settings s(*store);
        // A slash in the section or the entry, or an empty name, makes the write return false.
        EXPECT_FALSE(s.WriteProfileInt("A/B", "C", 1));
        EXPECT_FALSE(s.WriteProfileInt("A", "B/C", 1));
        EXPECT_FALSE(s.WriteProfileInt("", "C", 1));
        EXPECT_FALSE(s.WriteProfileInt("A", "", 1));
        // A read under a refused name gives its default rather than failing.
        EXPECT_EQ(s.GetProfileInt("A", "B/C", 7), 7);
        // The refused writes did not land under another name either.
        EXPECT_EQ(s.GetProfileInt("A", "B", 7), 7);
    }
}

// Deleting an entry returns true only when something was removed. Deleting a section drops all of
// its entries and leaves other sections alone.
TEST(Settings, EntriesAndSectionsCanBeDeleted) {
    qk::MemorySettingsStore store;
    Settings s(store);
    s.WriteProfileString("CurSearchList", "SearchList0", "love");
    s.WriteProfileString("CurSearchList", "SearchList1", "moon");
    s.WriteProfileInt("Quintalark", "MidiOutNumber", 2);
    EXPECT_TRUE(s.DeleteProfileEntry("CurSearchList", "SearchList0"));
    // The second delete of the same entry finds nothing and returns false.
    EXPECT_FALSE(s.DeleteProfileEntry("CurSearchList", "SearchList0"));
    EXPECT_EQ(s.GetProfileString("CurSearchList", "SearchList0", "-"), "-");
    EXPECT_EQ(s.GetProfileString("CurSearchList", "SearchList1"), "moon");
    EXPECT_TRUE(s.DeleteProfileSection("CurSearchList"));
    EXPECT_EQ(s.GetProfileString("CurSearchList", "SearchList1", "-"), "-");
    // The "Quintalark" entry outlives the deletion of "CurSearchList".
    EXPECT_EQ(s.GetProfileInt("Quintalark", "MidiOutNumber", 1), 2);
}

TEST(Settings, MemoryStoreRoundTrip) {
    qk::MemorySettingsStore store;
    Settings s(store);
    // The same object writes and reads, so this checks the in-memory path of the memory store.
    ExpectRoundTrip(s, s);
}

TEST(Settings, FileStoreRoundTripThroughANewStore) {
    qk::test::TempDir dir;
    // The folder sits two levels below the temporary folder and does not exist yet.
    const auto folder = dir.Path() / "config" / "quintalark";  // made on the first flush
    {
        qk::FileSettingsProvider writer(folder);
        Settings s(writer.Store(qk::kEngineSettingsKey));
        // The writer provider and its store end at the closing brace, before anything below reads
        // the file.
        ExpectRoundTrip(s, s);
    }
    // The file name the provider gives the engine key inside its folder.
    const auto file = folder / "Tavrin --- Quintalark Applications.ini";
    ASSERT_TRUE(std::filesystem::exists(file));
    struct stat st{};
    ASSERT_EQ(stat(file.c_str(), &st), 0);
    // Masking with 077 keeps the group and other permission bits; zero means only the owner can
    // read or write the file.
    EXPECT_EQ(st.st_mode & 077, 0u) << "settings are private to the user";

    // A new provider reads what the first one wrote.
    qk::FileSettingsProvider fresh(folder);
    // A provider made after the first one ended reads the same file back.
    Settings s(fresh.Store(qk::kEngineSettingsKey));
    for (size_t i = 0; i < std::size(kTexts); ++i)
        EXPECT_EQ(s.GetProfileString("Texts", "T" + std::to_string(i), "default"), kTexts[i]) << i;
    // I5 is the last integer of the round trip, 80.
    EXPECT_EQ(s.GetProfileInt("Quintalark", "I5", 0), 80);
    // The other key is another file and holds nothing of it.
    Settings app(fresh.Store(qk::kAppSettingsKey));
    // The app key reads its default 0, so the two keys do not share one file.
    EXPECT_EQ(app.GetProfileInt("Quintalark", "I5", 0), 0);
}

// Three stores open the same path in turn. The first writes without calling Flush, so only its end
// can save the values. The second reads them and deletes a section; the third sees the deletion,
// with "Keep" untouched.
TEST(Settings, DeletionsReachTheFile) {
    qk::test::TempDir dir;
    {
        qk::FileSettingsStore store(dir.Path() / "k.ini");
        Settings s(store);
        s.WriteProfileString("CurSearchList", "SearchList0", "love");
        s.WriteProfileString("Keep", "A", "1");
    }
    {
        qk::FileSettingsStore store(dir.Path() / "k.ini");
        Settings s(store);
        EXPECT_EQ(s.GetProfileString("CurSearchList", "SearchList0"), "love");
        EXPECT_TRUE(s.DeleteProfileSection("CurSearchList"));
    }
    qk::FileSettingsStore store(dir.Path() / "k.ini");
    Settings s(store);
    EXPECT_EQ(s.GetProfileString("CurSearchList", "SearchList0", "-"), "-");
    EXPECT_EQ(s.GetProfileString("Keep", "A"), "1");
}

TEST(Settings, AFlushThatCannotWriteSaysSo) {
    qk::test::TempDir dir;
    // A plain file named "blocker" stands where the store's folder must go, so the folder cannot
    // be made.
    qk::test::WriteFile(dir.Path() / "blocker", "a file where the folder should be");
    qk::FileSettingsStore store(dir.Path() / "blocker" / "k.ini");
    Settings s(store);
    // The write itself succeeds in memory; only Flush reports that the file could not be written.
    EXPECT_TRUE(s.WriteProfileInt("S", "V", 1));
    EXPECT_FALSE(s.Flush());
}

// A disk that fails at any step of a flush: the flush says so and the old
// settings file stays whole; the next flush on a sound disk writes.
TEST(Settings, AFailedFlushKeepsTheOldFileWhole) {
    // For each failure pattern, a saved file is made, changed in a new store, then flushed while
    // that pattern's file operations are installed.
    for (const qktest::SaveFailure& c : qktest::SaveFailures()) {
        SCOPED_TRACE(c.name);
        qk::test::TempDir dir;
        const auto file = dir.Path() / "k.ini";
        {
            qk::FileSettingsStore store(file);
            Settings s(store);
            s.WriteProfileInt("Quintalark", "MidiOutNumber", 3);
            s.WriteProfileString("Quintalark", "StyleResFileName", "/a/StyleRes.dat");
            ASSERT_TRUE(s.Flush());
        }
        const std::string old = qk::test::ReadFile(file);
        // Confirms the first save really wrote 3 before it becomes the baseline.
        ASSERT_NE(old.find("MidiOutNumber=3"), std::string::npos) << old;
        {
            qk::FileSettingsStore store(file);
            Settings s(store);
            s.WriteProfileInt("Quintalark", "MidiOutNumber", 5);
            {
                // The failing operations are in force only inside these braces; the flush at the
                // end runs on normal ones.
                qk::ScopedFileOps failing(c.ops);
                EXPECT_FALSE(s.Flush());
            }
            // The old file must be byte for byte as it was.
            EXPECT_EQ(qk::test::ReadFile(file), old);
            // The folder must hold only k.ini, so a failed flush leaves no other file behind.
            EXPECT_EQ(qktest::FolderNames(dir.Path()), std::set<std::string>{"k.ini"});
            EXPECT_TRUE(s.Flush());
        }
        qk::FileSettingsStore reread(file);
        // Both the changed value 5 and the untouched string come back, so the successful flush
        // wrote the whole set.
        EXPECT_EQ(Settings(reread).GetProfileInt("Quintalark", "MidiOutNumber", 0), 5);
        EXPECT_EQ(Settings(reread).GetProfileString("Quintalark", "StyleResFileName"), "/a/StyleRes.dat");
    }
}

// A settings file with lines that are not UTF-8 (written in a code page, or cut
// in the middle of a character): every value reads, and a flush writes every
// line back as it was, beside the new value.
TEST(Settings, LinesThatAreNotUtf8AreKeptAndReadInTheCodePage) {
    qk::test::TempDir dir;
    const auto file = dir.Path() / "k.ini";
    const std::string lines[] = {
        "[Quintalark]",
        "MidiOutNumber=3",
        "StyleResFileName=/home/x/Caf\xe9/StyleRes.dat",
        "[Recent]",
        "File1=/s/\xb8\xe8\xc7\xfa.qkn",
        "Cut=\xe6\xad",
        "Good=\xe6\xad\x8c\xe6\x9b\xb2",
        "[Caf\xe9]",
        "Name=x",
    };
    std::string content;
    // Each line ends with "\n", the same form the search after the flush looks for.
    for (const std::string& line : lines) content += line + "\n";
    // "Cut" holds the first two bytes of the three-byte character that starts "Good", so it is not
    // valid UTF-8.
    qk::test::WriteFile(file, content);
    {
        // Under this code page, lines that are not UTF-8 are read in it, as the expected text at
        // the check below shows.
        qk::ScopedCodePage western(qk::CodePage::kEnglish);
        qk::FileSettingsStore store(file);
        Settings s(store);
        EXPECT_EQ(s.GetProfileInt("Quintalark", "MidiOutNumber", 0), 3);
        EXPECT_EQ(s.GetProfileString("Quintalark", "StyleResFileName"), "/home/x/Caf\u00e9/StyleRes.dat");
        EXPECT_EQ(s.GetProfileString("Recent", "Good"), "\u6b4c\u66f2");
        // The section name is passed as the same code page bytes that appear in the file, and it
        // still matches.
        EXPECT_EQ(s.GetProfileString("Caf\xe9", "Name"), "x") << "a section named in code page bytes";
        ASSERT_TRUE(s.WriteProfileString("Recent", "File2", "/s/new.qkn"));
        ASSERT_TRUE(s.Flush());
    }
    const std::string written = qk::test::ReadFile(file);
    // Every original line must appear unchanged in the rewritten file, so lines that are not UTF-8
    // are written back as they were, not converted.
    for (const std::string& line : lines) EXPECT_NE(written.find(line + "\n"), std::string::npos) << line;
    EXPECT_NE(written.find("File2=/s/new.qkn\n"), std::string::npos) << written;
    // The rewrite adds the new entry and must not shrink the file.
    EXPECT_GE(written.size(), content.size());

    // Reopening under another code page turns File1's same bytes into the characters expected
    // below, so the code page in force when the store opens the file decides how they read.
    qk::ScopedCodePage simplified(qk::CodePage::kSimplifiedChinese);
    qk::FileSettingsStore store(file);
    Settings s(store);
    EXPECT_EQ(s.GetProfileString("Recent", "File1"), "/s/\u6b4c\u66f2.qkn");
    EXPECT_EQ(s.GetProfileString("Recent", "File2"), "/s/new.qkn");
    EXPECT_EQ(s.GetProfileInt("Quintalark", "MidiOutNumber", 0), 3);
}

// Files that cannot be read whole: far too large (sparse, so it takes no room),
// holding a zero byte, or a named pipe. The store starts empty at once, without
// allocating the file's size, and never writes over what is there.
TEST(Settings, AFileThatCannotBeReadWholeIsNeverWrittenOver) {
    qk::test::TempDir dir;
    const auto huge = dir.Path() / "huge.ini";
    {
        // Mode 0600 limits the file to its owner.
        const int fd = ::open(huge.c_str(), O_WRONLY | O_CREAT, 0600);
        ASSERT_GE(fd, 0);
        ASSERT_EQ(::pwrite(fd, "[A]\nB=1\n", 8, 0), 8);
        // off_t{5} makes the shift happen in off_t's width, giving 5 GiB (5368709120 bytes); the
        // file stays sparse after its first 8 written bytes.
        ASSERT_EQ(::ftruncate(fd, off_t{5} << 30), 0);
        ::close(fd);
    }
    const auto zero = dir.Path() / "zero.ini";
    // The length 17 (8 bytes, the zero byte, then 8 more) is given explicitly because a string
    // built from a plain char pointer would stop at the zero byte.
    const std::string zeroContent("[A]\nB=1\n\0[C]\nD=2\n", 17);
    qk::test::WriteFile(zero, zeroContent);
    for (const auto& file : {huge, zero}) {
        SCOPED_TRACE(file.filename().string());
        const auto size = std::filesystem::file_size(file);
        {
            qk::FileSettingsStore store(file);
            Settings s(store);
            // "C" lies past the zero byte in one file and far into the other; neither is read, so
            // the default 9 comes back.
            EXPECT_EQ(s.GetProfileInt("C", "D", 9), 9);
            EXPECT_TRUE(s.WriteProfileInt("A", "B", 4));
            // The store still works in memory: the write reads back as 4 even though the flush
            // below fails.
            EXPECT_EQ(s.GetProfileInt("A", "B", 9), 4);
            EXPECT_FALSE(s.Flush());
        }
        // A refused flush must leave the file at its old size, including the 5 GiB one.
        EXPECT_EQ(std::filesystem::file_size(file), size);
    }
    // For the zero-byte file the whole content must also be unchanged.
    EXPECT_EQ(qk::test::ReadFile(zero), zeroContent);

    const auto fifo = dir.Path() / "pipe.ini";
    // The store opened on a named pipe must not hang, and its flush reports false.
    ASSERT_TRUE(qktest::ReturnsAtOnceOnAFifo(fifo, [&] {
        qk::FileSettingsStore store(fifo);
        Settings s(store);
        s.WriteProfileInt("A", "B", 1);
        EXPECT_FALSE(s.Flush());
    }));
    // Afterward the path is still a fifo, not replaced by a regular file.
    EXPECT_EQ(std::filesystem::status(fifo).type(), std::filesystem::file_type::fifo);
}

TEST(Settings, TheProviderGivesOneStorePerKey) {
    qk::test::TempDir dir;
    qk::FileSettingsProvider files(dir.Path());
    // Asking twice for one key returns the very same store object.
    EXPECT_EQ(&files.Store(qk::kEngineSettingsKey), &files.Store(qk::kEngineSettingsKey));
    EXPECT_NE(&files.Store(qk::kEngineSettingsKey), &files.Store(qk::kAppSettingsKey));
    // Keys that would name a path outside the provider's folder, or no name at all, throw
    // std::invalid_argument.
    EXPECT_THROW(files.Store("../escape"), std::invalid_argument);
    EXPECT_THROW(files.Store(".."), std::invalid_argument);
    EXPECT_THROW(files.Store(""), std::invalid_argument);
}

TEST(Settings, TheInstalledProviderServesEveryKeyHolder) {
    // InstallSettingsProvider returns the provider it replaced; the test restores it before
    // ending.
    auto previous = qk::InstallSettingsProvider(std::make_unique<qk::MemorySettingsProvider>());
    {
        // The engine writes, the dialog library reads the same key.
        Settings engine(qk::kEngineSettingsKey);
        // A Settings made from a key resolves it through the installed provider, so the two engine
        // Settings share one store and the write is seen without a flush.
        engine.WriteProfileInt("Quintalark", "BeatTicksValue0", 64);
        Settings dialogs(qk::kEngineSettingsKey);
        EXPECT_EQ(dialogs.GetProfileInt("Quintalark", "BeatTicksValue0", 80), 64);
        Settings app(qk::kAppSettingsKey);
        // The app key keeps its own values, so the read gives the default 80.
        EXPECT_EQ(app.GetProfileInt("Quintalark", "BeatTicksValue0", 80), 80);
    }
    qk::InstallSettingsProvider(std::move(previous));
}

// The program's hold on its provider: installed while it lives, written and
// handed back when it ends, on the program's own schedule.
TEST(Settings, AScopedProviderIsWrittenAndTakenBackWhenItEnds) {
    qk::test::TempDir dir;
    SettingsProvider* before = &qk::CurrentSettingsProvider();
    {
        // The scope installs its provider for as long as it lives.
        qk::ScopedSettingsProvider scope(std::make_unique<qk::FileSettingsProvider>(dir.Path()));
        EXPECT_EQ(&qk::CurrentSettingsProvider(), &scope.Provider());
        Settings(qk::kEngineSettingsKey).WriteProfileInt("Quintalark", "MidiOutNumber", 3);
        // Checks the file for the engine key inside the scope's folder.
        EXPECT_FALSE(std::filesystem::exists(dir.Path() / "Tavrin --- Quintalark Applications.ini"))
            << "nothing is written before the owner ends it";
    }
    // At the scope's end the earlier provider becomes current again, and the settings are written
    // to disk.
    EXPECT_EQ(&qk::CurrentSettingsProvider(), before) << "the provider it replaced is back";
    qk::FileSettingsProvider fresh(dir.Path());
    EXPECT_EQ(Settings(fresh.Store(qk::kEngineSettingsKey)).GetProfileInt("Quintalark", "MidiOutNumber", 0), 3);
}

TEST(Settings, DefaultFolderFollowsXdg) {
    // The value is copied into a string because a later setenv may invalidate the pointer getenv
    // returned.
    const char* savedXdg = std::getenv("XDG_CONFIG_HOME");
    const std::string saved = savedXdg ? savedXdg : "";
    setenv("XDG_CONFIG_HOME", "/tmp/xdg-config", 1);
    // An absolute XDG_CONFIG_HOME is used, with "quintalark" appended.
    EXPECT_EQ(qk::FileSettingsProvider::DefaultFolder(), "/tmp/xdg-config/quintalark");
    // A relative value is ignored and the folder falls back to HOME's ".config". The check runs
    // only when HOME is set and not empty.
    setenv("XDG_CONFIG_HOME", "relative/not/used", 1);
    const char* home = std::getenv("HOME");
    if (home && *home) {
        EXPECT_EQ(qk::FileSettingsProvider::DefaultFolder(), std::filesystem::path(home) / ".config/quintalark");
    }
    // Restores or removes the variable so later tests see the environment as it was.
    if (savedXdg)
        setenv("XDG_CONFIG_HOME", saved.c_str(), 1);
    else
        unsetenv("XDG_CONFIG_HOME");
}
