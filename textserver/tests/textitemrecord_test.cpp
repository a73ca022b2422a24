// The shared text-item record: its layout byte for byte, the text's limit,
// the checks a reader makes, the writers' steps, and a block shared by two
// processes.
#include <gtest/gtest.h>

#include <sys/wait.h>
#include <unistd.h>

#include <cstring>
#include <string>

#include "platform/shm/sharedmemory.h"
#include "textserver/core/textitemrecord.h"
#include "textserver/core/zindreldoc.h"

namespace {

using namespace qk;

// Reads four bytes at a byte offset through memcpy, so no aligned or typed access to the record is
// needed; the value comes out in host byte order, which is also how the record's fields are
// stored.
uint32_t U32At(const TextItemRecord& r, std::size_t at) {
    uint32_t v;
    std::memcpy(&v, reinterpret_cast<const uint8_t*>(&r) + at, 4);
    return v;
}
uint8_t ByteAt(const TextItemRecord& r, std::size_t at) { return reinterpret_cast<const uint8_t*>(&r)[at]; }

// The offsets follow from the field sizes: the font starts at 12 and the colour at 72; the text
// runs from 76 for 10240 bytes, so the key byte lands at 76 + 10240 = 10316, followed by beats and
// unit.
TEST(TextItemRecord, FieldsLieAtTheirOffsets) {
    TextItemRecord r = EmptyTextItemRecord();
    r.pending = 0x01020304;
    r.reserved = 0x05060708;
    r.kind = kKeyKind;
    r.font.height = 18;
    r.font.weight = 700;
    r.font.italic = 1;
    r.font.charSet = 134;
    r.font.SetFaceName("Serif");
    r.colour = 0x00112233;
    SetRecordText(r, "AB");
    r.key = -3;
    r.beats = 6;
    r.unit = 8;
    EXPECT_EQ(U32At(r, 0), 0x01020304u);
    EXPECT_EQ(U32At(r, 4), 0x05060708u);
    // The kind is read as a four-byte value here, and kKeyKind is expected to be 2.
    EXPECT_EQ(U32At(r, 8), 2u);
    EXPECT_EQ(U32At(r, 12), 18u);          // height, in points
    EXPECT_EQ(U32At(r, 12 + 16), 700u);    // weight
    EXPECT_EQ(ByteAt(r, 12 + 20), 1);      // italic
    EXPECT_EQ(ByteAt(r, 12 + 23), 134);    // character set
    EXPECT_EQ(ByteAt(r, 12 + 28), 'S');    // face name
    EXPECT_EQ(U32At(r, 72), 0x00112233u);
    EXPECT_EQ(ByteAt(r, 76), 'A');
    EXPECT_EQ(ByteAt(r, 77), 'B');
    EXPECT_EQ(ByteAt(r, 78), 0);
    EXPECT_EQ(static_cast<int8_t>(ByteAt(r, 10316)), -3);
    EXPECT_EQ(ByteAt(r, 10317), 6);
    EXPECT_EQ(ByteAt(r, 10318), 8);
}

// The text array is 10240 bytes and keeps one for the terminating zero, so 10239 characters fit;
// two more are cut off and byte 10239 stays zero.
TEST(TextItemRecord, HoldsTenThousandTwoHundredThirtyNineCharacters) {
    TextItemRecord r = EmptyTextItemRecord();
    const std::string exact(10239, 'x');
    SetRecordText(r, exact);
    EXPECT_EQ(RecordText(r), exact);
    std::string longer = exact + "yz";
    SetRecordText(r, longer);
    EXPECT_EQ(RecordText(r), exact);
    EXPECT_EQ(r.text[10239], 0);
}

// Each copy breaks one rule of a good record, and `why` has to name the part refused.
TEST(TextItemRecord, AReaderRefusesARecordWithoutItsEndOrWithAWrongKindOrKey) {
    TextItemRecord good = EmptyTextItemRecord();
    FillTextRecord(good, "Title", true, CZindrelDoc::DefaultGuiFont());
    std::string why;
    ASSERT_TRUE(CheckedRecord(good, &why)) << why;

    TextItemRecord noEnd = good;
    std::memset(noEnd.text, 'z', sizeof noEnd.text);
    EXPECT_FALSE(CheckedRecord(noEnd, &why));
    EXPECT_NE(why.find("text"), std::string::npos);

    TextItemRecord kind = good;
    kind.kind = 3;
    EXPECT_FALSE(CheckedRecord(kind, &why));
    EXPECT_NE(why.find("kind"), std::string::npos);

    TextItemRecord key = good;
    // Key 8 is refused while -7 passes, so the check covers at least the range -7 to 7.
    FillKeyRecord(key, 8, 4, 4, 0);
    EXPECT_FALSE(CheckedRecord(key, &why));
    EXPECT_NE(why.find("key"), std::string::npos);
    FillKeyRecord(key, -7, 4, 4, 0);
    EXPECT_TRUE(CheckedRecord(key));

    // A face name filled to its end has no terminator, so it is refused like the text.
    TextItemRecord face = good;
    std::memset(face.font.faceName.data(), 'F', face.font.faceName.size());
    EXPECT_FALSE(CheckedRecord(face, &why));
}

// A title gets 36 points and plain text 18, whatever the GUI font's size; a key record replaces
// the text with "1111" and leaves reserved at zero.
TEST(TextItemRecord, TheWritersFillTheRecordAsTheLayoutDoes) {
    LogFont gui = CZindrelDoc::DefaultGuiFont();
    TextItemRecord r = EmptyTextItemRecord();
    FillTextRecord(r, "Title", true, gui);
    EXPECT_EQ(r.pending, 1u);
    EXPECT_EQ(r.kind, kTitleKind);
    EXPECT_EQ(r.font.height, 36);   // plain points, whatever the screen
    EXPECT_EQ(RecordText(r), "Title");
    FillTextRecord(r, "words", false, gui);
    EXPECT_EQ(r.kind, kTextKind);
    EXPECT_EQ(r.font.height, 18);
    FillKeyRecord(r, 3, 6, 8, 0x0000FF);
    EXPECT_EQ(r.kind, kKeyKind);
    EXPECT_EQ(RecordText(r), "1111");
    EXPECT_EQ(r.key, 3);
    EXPECT_EQ(r.beats, 6);
    EXPECT_EQ(r.unit, 8);
    EXPECT_EQ(r.colour, 0x0000FFu);
    EXPECT_EQ(r.reserved, 0u);
}

// The child opens the block by name and acts as the server; each failed step exits with its own
// status (2, 3 or 4) so the parent can tell which one went wrong.
TEST(TextItemBlock, TwoProcessesShareTheRecord) {
    const std::string base = "QKTEST-TEXTITEM-" + std::to_string(::getpid());
    SharedMemory owner = SharedMemory::Create(base, sizeof(TextItemRecord));
    auto* record = static_cast<TextItemRecord*>(owner.Data());
    FillKeyRecord(*record, 6, 3, 4, 0x00FF00);
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    // The child leaves through _exit so that gtest's exit handlers do not run twice in the forked
    // copy.
    if (child == 0) {
        SharedMemory other = SharedMemory::Open(base, sizeof(TextItemRecord));
        if (!other) ::_exit(2);
        auto* r = static_cast<TextItemRecord*>(other.Data());
        CZindrelDoc doc;
        if (!doc.TakePending(*r)) ::_exit(3);
        if (doc.Record().key != 6 || doc.Record().colour != 0x00FF00) ::_exit(4);
        // The verb's write-back: the colour, the pending flag untouched.
        r->colour = 0x123456;
        ::_exit(0);
    }
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0);
    // TakePending in the child cleared the flag in the shared memory, so the parent sees it.
    EXPECT_EQ(record->pending, 0u);   // taken
    EXPECT_EQ(record->colour, 0x123456u);
}

}  // namespace
