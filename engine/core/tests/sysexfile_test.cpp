// System-message files and their hexadecimal text.
#include "engine/core/sysexfile.h"

#include "engine/core/enginedialogs.h"
#include "engine/core/tests/testfiles.h"
#include "model/sysmsg.h"
#include "platform/tests/savefailures.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <cstring>
#include <set>

namespace fs = std::filesystem;
using Bytes = std::vector<uint8_t>;

namespace {

using enginetest::ReadBytes;
using enginetest::WriteBytes;

// A message F0 .. F7 of `total` bytes.
Bytes Message(size_t total) {
    // The filler 0x11 is a data byte, so only the first and last bytes are status bytes; the cases
    // below accept Message(255) as the longest message and refuse Message(256), which is one byte
    // longer.
    Bytes b(total, 0x11);
    b.front() = 0xF0;
    b.back() = 0xF7;
    return b;
}

}  // namespace

// Each case gives the buffer, whether the whole of it is one or more complete messages, and how
// many pieces SplitSysExMessages returns; an invalid buffer must split into nothing, not into its
// valid leading part, as the case with a byte after the end shows.
TEST(SyxImage, WhatCountsAsSystemExclusiveMessages) {
    struct Case {
        Bytes bytes;
        bool valid;
        size_t messages;
    };
    const Case cases[] = {
        {{0xF0, 0x7E, 0x7F, 0x09, 0x01, 0xF7}, true, 1},
        {{0xF0, 0xF7}, true, 1},
        {{0xF0, 0x41, 0xF7, 0xF0, 0x43, 0x10, 0xF7}, true, 2},  // two back to back
        {{}, false, 0},
        {{0xF0, 0x7E, 0x7F}, false, 0},           // no end
        {{0x7E, 0x7F, 0xF7}, false, 0},           // no start
        {{0xF0, 0x90, 0x3C, 0xF7}, false, 0},     // a status byte inside
        {{0xF0, 0x01, 0xF7, 0x01}, false, 0},     // a byte after the end
        {{0x90, 0x3C, 0x64}, false, 0},           // a note, not a system message
        {Message(255), true, 1},
        {Message(256), false, 0},
    };
    for (const auto& c : cases) {
        // Only the first 40 characters of the hex text go into the trace, which is about thirteen
        // bytes, so the 255-byte cases stay readable.
        SCOPED_TRACE(FormatSysMsgHex(c.bytes).substr(0, 40));
        EXPECT_EQ(IsValidSyxImage(c.bytes), c.valid);
        const auto split = SplitSysExMessages(c.bytes);
        ASSERT_EQ(split.size(), c.messages);
        Bytes joined;
        // For valid input the pieces joined back must equal the original buffer, so the split
        // neither drops nor reorders bytes, including the two back-to-back messages.
        for (auto m : split) joined.insert(joined.end(), m.begin(), m.end());
        if (c.valid) {
            EXPECT_EQ(joined, c.bytes);
        }
    }
}

// Reading a file applies the same limits as IsValidSyxImage; the 100000-byte case is refused in
// the same way as the 256-byte one.
TEST(SyxFile, ReadsTheBytesOfAValidFileAndRefusesTheRest) {
    enginetest::TempDir dir("syx_test_");
    const Bytes gm = {0xF0, 0x7E, 0x7F, 0x09, 0x01, 0xF7};
    struct Case {
        const char* name;
        Bytes content;
        SyxReadResult result;
    };
    const Case cases[] = {
        {"gm.syx", gm, SyxReadResult::kOk},
        {"full.syx", Message(255), SyxReadResult::kOk},
        {"long.syx", Message(256), SyxReadResult::kBadFormat},
        {"huge.syx", Message(100000), SyxReadResult::kBadFormat},
        {"empty.syx", {}, SyxReadResult::kBadFormat},
        {"cut.syx", {0xF0, 0x7E, 0x7F, 0x09}, SyxReadResult::kBadFormat},
        {"text.syx", {'h', 'e', 'l', 'l', 'o'}, SyxReadResult::kBadFormat},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        WriteBytes(dir.Path() / c.name, c.content);
        // The 0xAA seed shows whether a refused read cleared or partly filled the vector before it
        // gave up.
        Bytes out = {0xAA};
        EXPECT_EQ(ReadSyxFile(dir.Path() / c.name, out), c.result);
        if (c.result == SyxReadResult::kOk) {
            EXPECT_EQ(out, c.content);
        } else {
            EXPECT_EQ(out, Bytes{0xAA}) << "a refused file leaves the output alone";
        }
    }
    Bytes out;
    // A missing path and a directory both give kCannotOpen; kBadFormat is only for a file that
    // opens but holds the wrong bytes.
    EXPECT_EQ(ReadSyxFile(dir.Path() / "missing.syx", out), SyxReadResult::kCannotOpen);
    EXPECT_EQ(ReadSyxFile(dir.Path(), out), SyxReadResult::kCannotOpen) << "a folder is not a file";
}

TEST(SyxFile, ReadsAStreamFromWhereItStands) {
    // Two stray bytes come before the message, and ignore(2) steps past them, so the result shows
    // that ReadSyxStream reads from the current position and does not rewind.
    std::istringstream in(std::string("xx\xF0\x01\xF7", 5));
    in.ignore(2);
    Bytes out;
    ASSERT_EQ(ReadSyxStream(in, out), SyxReadResult::kOk);
    EXPECT_EQ(out, (Bytes{0xF0, 0x01, 0xF7}));
}

TEST(SyxFile, WritingReplacesTheFileOnlyWhenTheWriteSucceeds) {
    enginetest::TempDir dir("syx_test_");
    const fs::path file = dir.Path() / "reset.syx";
    const Bytes first = {0xF0, 0x01, 0xF7}, second = {0xF0, 0x02, 0x03, 0xF7};
    ASSERT_TRUE(WriteSyxFile(file, first));
    // A second write over an existing file leaves exactly the second content in it.
    ASSERT_TRUE(WriteSyxFile(file, second));
    EXPECT_EQ(ReadBytes(file), second);
    // A folder in the way cannot be replaced: the write fails and leaves it.
    const fs::path folder = dir.Path() / "taken.syx";
    fs::create_directories(folder / "inside");
    // The target is a directory with a child in it; the write returns false and the directory
    // keeps its contents.
    EXPECT_FALSE(WriteSyxFile(folder, first));
    EXPECT_TRUE(fs::is_directory(folder / "inside"));
    // Parent folders that do not exist are not created, so the write fails.
    EXPECT_FALSE(WriteSyxFile(dir.Path() / "no" / "such" / "folder.syx", first));
    // No temporary file is left behind.
    int files = 0;
    // Only regular files are counted, so the taken.syx directory does not count; a count of one
    // means that only reset.syx is there after all these writes.
    for (const auto& e : fs::directory_iterator(dir.Path())) files += e.is_regular_file();
    EXPECT_EQ(files, 1);
}

namespace {
// This sender drops every message, so the presenter can be built without any device.
class NoSender : public ISysMsgSender {
public:
    void SendSysMsg(std::span<const uint8_t>) override {}
};
}  // namespace

// A disk that fails at any step of the save: the old file keeps its bytes, no
// temporary file stays, the writer says why and the dialog shows its message.
TEST(SyxFile, AFailingDiskKeepsTheOldFileAndTheFailureIsReported) {
    const Bytes old = {0xF0, 0x01, 0xF7}, fresh = {0xF0, 0x02, 0x03, 0xF7};
    CSystemMsgData table;
    // Slot 0 holds bytes that differ from the old file, so the presenter's Save below has
    // something new to write.
    ASSERT_TRUE(table.SetMessage(0, "reset", fresh, false));
    NoSender sender;
    // Each entry makes the file operations fail at a different step with its own errno; every step
    // gets a new folder and a new old file.
    for (const qktest::SaveFailure& c : qktest::SaveFailures()) {
        SCOPED_TRACE(c.name);
        enginetest::TempDir dir("syx_test_");
        const fs::path file = dir.Path() / "reset.syx";
        WriteBytes(file, old);
        // The failing operations apply while `failing` lives, so the presenter's Save below meets
        // the same failure as the direct write.
        qk::ScopedFileOps failing(c.ops);
        std::string why;
        EXPECT_FALSE(WriteSyxFile(file, fresh, &why));
        EXPECT_NE(why.find("reset.syx"), std::string::npos) << why;
        // The writer's explanation must name the file and contain the system's text for the
        // failing errno.
        EXPECT_NE(why.find(std::strerror(c.error)), std::string::npos) << why;
        EXPECT_EQ(ReadBytes(file), old);

        // The presenter is built on the same folder, so its Save reaches the failing file
        // operations as well.
        CSystemMsgDialogPresenter presenter(table, sender, dir.Path());
        qk::Message error;
        EXPECT_FALSE(presenter.Save(0, file, error));
        // The dialog gives a fixed English sentence with the full path, not the system error text.
        EXPECT_EQ(error.English(), "Can't write the " + file.string() + " file!");
        EXPECT_EQ(ReadBytes(file), old);
        // FolderNames must list only reset.syx, so neither the writer nor the presenter left a
        // temporary file behind.
        EXPECT_EQ(qktest::FolderNames(dir.Path()), std::set<std::string>{"reset.syx"});
    }
}

// A named pipe with no writer: the reader and the dialog's load return at once
// with an error instead of waiting for a writer.
TEST(SyxFile, ANamedPipeIsRefusedAtOnce) {
    enginetest::TempDir dir("syx_test_");
    const fs::path fifo = dir.Path() / "pipe.syx";
    Bytes out = {0xAA};
    SyxReadResult result = SyxReadResult::kOk;
    // The read runs inside the helper, and the assertion needs the helper to report true;
    // afterwards the result and the untouched output are checked.
    ASSERT_TRUE(qktest::ReturnsAtOnceOnAFifo(fifo, [&] { result = ReadSyxFile(fifo, out); }));
    EXPECT_EQ(result, SyxReadResult::kCannotOpen);
    EXPECT_EQ(out, Bytes{0xAA});

    CSystemMsgData table;
    NoSender sender;
    CSystemMsgDialogPresenter presenter(table, sender, dir.Path());
    qk::Message error;
    bool loaded = true;
    // The pipe from the first helper call is removed so the second call starts from the same state
    // as the first.
    fs::remove(fifo);
    ASSERT_TRUE(qktest::ReturnsAtOnceOnAFifo(fifo, [&] { loaded = presenter.Load(0, fifo, error); }));
    EXPECT_FALSE(loaded);
    // For the dialog, a pipe that can't be read gives the can't-find-file message, and slot 0 of
    // the table stays without data.
    EXPECT_TRUE(error.Is(engine_msg::kCantFindFile));
    EXPECT_TRUE(table.GetMessage(0).data.empty());
}

// Each byte becomes two lowercase hex digits with its leading zero kept, with one blank between
// bytes and none at either end; no bytes give an empty string.
TEST(SysMsgHex, FormatsLowerCaseBytesWithSingleBlanks) {
    EXPECT_EQ(FormatSysMsgHex(Bytes{0xF0, 0x7E, 0x7F, 0x09, 0x01, 0xF7}), "f0 7e 7f 09 01 f7");
    EXPECT_EQ(FormatSysMsgHex(Bytes{0x0A}), "0a");
    EXPECT_EQ(FormatSysMsgHex(Bytes{}), "");
}

TEST(SysMsgHex, ReadsHexBytesSeparatedByBlanksAndRefusesAnythingElse) {
    struct Case {
        const char* text;
        bool ok;
        Bytes bytes;
    };
    // Any run of blanks, tabs or line ends separates bytes, and a one-digit token is a byte; text
    // with nothing but blanks gives zero bytes, while three digits, non-hex letters, a 0x prefix,
    // commas and dashes make the whole text fail.
    const Case cases[] = {
        {"f0 7e 7f 09 01 f7", true, {0xF0, 0x7E, 0x7F, 0x09, 0x01, 0xF7}},
        {"F0 43 10 4C 00 00 7E 00 F7", true, {0xF0, 0x43, 0x10, 0x4C, 0x00, 0x00, 0x7E, 0x00, 0xF7}},
        {"  f0\t1  f7\r\n", true, {0xF0, 0x01, 0xF7}},
        {"", true, {}},
        {"   ", true, {}},
        {"f0 100 f7", false, {}},  // three digits: more than a byte
        {"f0 7g f7", false, {}},
        {"0xf0", false, {}},
        {"f0,7e", false, {}},
        {"f0-7e", false, {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        // The 0x55 seed shows that a failure leaves the output alone and that a success replaces
        // it whole rather than adding to it.
        Bytes out = {0x55};
        EXPECT_EQ(ParseSysMsgHex(c.text, out), c.ok);
        EXPECT_EQ(out, c.ok ? c.bytes : Bytes{0x55});
    }
}

TEST(SysMsgHex, AtMost255BytesAndEveryFormattedTextReadsBack) {
    Bytes all;
    // The bytes 0x00 to 0xFE cover every value except 0xFF in one round trip; adding 0xFF makes
    // 256 bytes, so that parse fails on length, not on the byte value.
    for (int i = 0; i < 255; ++i) all.push_back(static_cast<uint8_t>(i));
    Bytes back;
    ASSERT_TRUE(ParseSysMsgHex(FormatSysMsgHex(all), back));
    EXPECT_EQ(back, all);
    all.push_back(0xFF);
    EXPECT_FALSE(ParseSysMsgHex(FormatSysMsgHex(all), back)) << "256 bytes do not fit a message";
}
