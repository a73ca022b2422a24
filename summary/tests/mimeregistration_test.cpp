/*
 * Tests RegisterDocumentType, which registers a document extension with the desktop under
 * XDG_DATA_HOME by writing a MIME package and a desktop entry, and reports in a MimeRegistration
 * what it wrote and any error. Each test points that variable at its own temporary folder through
 * XdgDataFolder, so only the files the call made are seen.
 */
#include "summary/core/mimeregistration.h"

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <string>

#include "platform/tests/testfiles.h"

namespace fs = std::filesystem;

namespace {

// Returns the whole file as one string, read through its stream buffer.
std::string ReadText(const fs::path& p) {
    std::ifstream in(p);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

// Points XDG_DATA_HOME at a fresh folder for the test and back afterwards.
class XdgDataFolder {
public:
    // Member order matters: dir_ exists before env_ points at it, and env_ is restored before dir_
    // is removed.
    XdgDataFolder() : dir_("summary_xdg_"), env_("XDG_DATA_HOME", dir_.Path().string()) {}
    const fs::path& Path() const { return dir_.Path(); }

private:
    qktest::TempDir dir_;
    qktest::ScopedEnv env_;
};

}  // namespace

TEST(MimeRegistration, WritesTheTypeAndTheDesktopEntryWhenAbsent) {
    XdgDataFolder data;
    // The upper-case extension is lowered, so both the glob and the file names use qkn.
    const MimeRegistration r = RegisterDocumentType(".QKN", "/opt/Quintalark/quintalark");
    EXPECT_EQ(r.error, "");
    EXPECT_EQ(r.mimeType, "application/x-quintalark-qkn");
    EXPECT_EQ(r.mimePackage, data.Path() / "mime/packages/quintalark-qkn.xml");
    EXPECT_EQ(r.desktopEntry, data.Path() / "applications/quintalark-qkn.desktop");
    EXPECT_TRUE(r.wroteMimePackage);
    EXPECT_TRUE(r.wroteDesktopEntry);
    const std::string xml = ReadText(r.mimePackage);
    EXPECT_NE(xml.find("<mime-type type=\"application/x-quintalark-qkn\">"), std::string::npos) << xml;
    EXPECT_NE(xml.find("<glob pattern=\"*.qkn\"/>"), std::string::npos) << xml;
    const std::string desktop = ReadText(r.desktopEntry);
    EXPECT_NE(desktop.find("\nExec=\"/opt/Quintalark/quintalark\" %f\n"), std::string::npos) << desktop;
    EXPECT_NE(desktop.find("\nMimeType=application/x-quintalark-qkn;\n"), std::string::npos) << desktop;
    // The desktop's type cache was refreshed and knows the pattern.
    if (fs::exists("/usr/bin/update-mime-database")) {
        // Checked only where that system tool is installed.
        EXPECT_NE(ReadText(data.Path() / "mime/globs2").find("application/x-quintalark-qkn:*.qkn"), std::string::npos);
    }
}

TEST(MimeRegistration, LeavesExistingEntriesUnchanged) {
    XdgDataFolder data;
    const fs::path xml = data.Path() / "mime/packages/quintalark-qkn.xml";
    fs::create_directories(xml.parent_path());
    qktest::WriteBytes(xml, {'m', 'i', 'n', 'e'});
    // Each file is decided on its own: the package keeps its bytes, and the missing desktop entry
    // is still written.
    MimeRegistration r = RegisterDocumentType(".qkn", "/usr/bin/quintalark");
    EXPECT_FALSE(r.wroteMimePackage);
    EXPECT_TRUE(r.wroteDesktopEntry);
    EXPECT_EQ(ReadText(xml), "mine");

    qktest::WriteBytes(r.desktopEntry, {'o', 'w', 'n'});
    // Another program path rewrites neither existing file.
    r = RegisterDocumentType(".qkn", "/elsewhere/quintalark");
    EXPECT_FALSE(r.wroteMimePackage);
    EXPECT_FALSE(r.wroteDesktopEntry);
    EXPECT_EQ(ReadText(xml), "mine");
    EXPECT_EQ(ReadText(r.desktopEntry), "own");
}

TEST(MimeRegistration, OnlyPlainExtensionsAndSafeCommandLines) {
    XdgDataFolder data;
    // Refused: empty, a lone dot, no leading dot, a path, a quote, a space, seventeen letters, and
    // a doubled dot.
    for (const char* bad : {"", ".", "qkn", ".q/../x", ".q\"x", ".a b", ".abcdefghijklmnopq", "..qkn"}) {
        const MimeRegistration r = RegisterDocumentType(bad, "/usr/bin/quintalark");
        EXPECT_FALSE(r.error.empty()) << bad;
        EXPECT_FALSE(r.wroteMimePackage || r.wroteDesktopEntry) << bad;
    }
    // No refused call creates even the folders.
    EXPECT_TRUE(fs::is_empty(data.Path()));

    // A program path with a space, quotes, a dollar, a backslash and a percent
    // sign stays one argument and runs nothing.
    MimeRegistration r = RegisterDocumentType(".qkn", "/home/a b/\"q\"$HOME\\x%u/quintalark");
    EXPECT_TRUE(r.wroteDesktopEntry);
    // Quote, dollar and backslash each gain a backslash, then every backslash is doubled, and the
    // percent sign is doubled.
    EXPECT_NE(ReadText(r.desktopEntry).find("\nExec=\"/home/a b/\\\\\"q\\\\\"\\\\$HOME\\\\\\\\x%%u/quintalark\" %f\n"),
              std::string::npos)
        << ReadText(r.desktopEntry);

    // A line break in the path would add keys to the entry: nothing is written.
    fs::remove(r.desktopEntry);
    r = RegisterDocumentType(".qkn", "/tmp/x\nExec=/bin/evil");
    EXPECT_FALSE(r.wroteDesktopEntry);
    EXPECT_FALSE(fs::exists(r.desktopEntry));
}
