/*
 * Tests CDocSummary, the summary-information property set of a document, with CSummSection,
 * CSummPropertySet and the CSummaryPagesPresenter that shows it on two pages. A summary is built
 * from a user name and a clock. SetNewDocument fills in the defaults of a new document, Write
 * stores the set as one stream of a qk::Storage, and Read or ReadStream replace it from bytes,
 * refusing damaged ones without change. The golden stream is worked out by hand, so the written
 * layout is checked byte for byte. Texts are kept in a code page, and the presenter converts them
 * for display and back again on Ok.
 */
#include "summary/core/docsummary.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/codepage.h"
#include "platform/storage/storage.h"
#include "platform/tests/testfiles.h"
#include "summary/core/propertyset.h"
#include "summary/core/summarypages.h"

using std::chrono::system_clock;

namespace {

// 2027-01-15 08:00:00 UTC.
const system_clock::time_point kMade = system_clock::from_time_t(1800000000);

// Gives a clock that always returns t, so every time the summary reads is fixed.
CDocSummary::Clock At(system_clock::time_point t) {
    return [t] { return t; };
}

// Bytes from hex pairs separated by spaces.
std::vector<uint8_t> HexBytes(const std::string& hex) {
    std::vector<uint8_t> out;
    // Each non-space position starts a pair read in base 16, so "FE FF" gives 0xFE, 0xFF; the text
    // must hold whole pairs.
    for (size_t i = 0; i < hex.size();) {
        if (hex[i] == ' ') {
            ++i;
            continue;
        }
        out.push_back(static_cast<uint8_t>(std::stoul(hex.substr(i, 2), nullptr, 16)));
        i += 2;
    }
    return out;
}

void Append(std::vector<uint8_t>& out, const std::string& hex) {
    const auto b = HexBytes(hex);
    out.insert(out.end(), b.begin(), b.end());
}

// The summary stream of a new document by "ann" made at kMade in Windows-1252,
// worked out by hand.
std::vector<uint8_t> GoldenNewDocumentStream() {
    // The stream is 444 bytes: a 48-byte header with one section entry, then the 396-byte section.
    std::vector<uint8_t> g;
    // Header: byte order, format 0, OS version 0x0002000A, class id, one section.
    Append(g, "FE FF 00 00  0A 00 02 00");
    Append(g, "E0 85 9F F2 F9 4F 68 10 AB 91 08 00 2B 27 B3 D9");
    Append(g, "01 00 00 00");
    // The section's format id and its offset, 48.
    Append(g, "E0 85 9F F2 F9 4F 68 10 AB 91 08 00 2B 27 B3 D9  30 00 00 00");
    // Section: size 396 (0x18C), 19 properties.
    Append(g, "8C 01 00 00  13 00 00 00");
    // (id, offset) pairs: the values start at 8 + 19 * 8 = 160 (0xA0).
    Append(g, "01 00 00 00 A0 00 00 00");   // code page        at 160, 8 bytes
    Append(g, "02 00 00 00 A8 00 00 00");   // title            at 168, 12
    Append(g, "03 00 00 00 B4 00 00 00");   // subject          at 180, 12
    Append(g, "04 00 00 00 C0 00 00 00");   // author           at 192, 12
    Append(g, "05 00 00 00 CC 00 00 00");   // keywords         at 204, 12
    Append(g, "06 00 00 00 D8 00 00 00");   // comments         at 216, 12
    Append(g, "07 00 00 00 E4 00 00 00");   // template         at 228, 28
    Append(g, "08 00 00 00 00 01 00 00");   // last saved by    at 256, 12
    Append(g, "09 00 00 00 0C 01 00 00");   // revision         at 268, 12
    Append(g, "0A 00 00 00 18 01 00 00");   // editing time     at 280, 12
    Append(g, "0B 00 00 00 24 01 00 00");   // last printed     at 292, 12
    // Last saved comes before created here, matching the order in which the new document holds its
    // properties.
    Append(g, "0D 00 00 00 30 01 00 00");   // last saved (13)  at 304, 12
    Append(g, "0C 00 00 00 3C 01 00 00");   // created (12)     at 316, 12
    Append(g, "0E 00 00 00 48 01 00 00");   // pages            at 328, 8
    Append(g, "0F 00 00 00 50 01 00 00");   // words            at 336, 8
    Append(g, "10 00 00 00 58 01 00 00");   // characters       at 344, 8
    Append(g, "12 00 00 00 60 01 00 00");   // application      at 352, 20
    Append(g, "02 00 00 80 74 01 00 00");   // security         at 372, 8
    // Dictionary id 0 is last, since the first write appends it.
    Append(g, "00 00 00 00 7C 01 00 00");   // dictionary       at 380, 16
    // Values.
    Append(g, "02 00 00 00  E4 04 00 00");                          // VT_I2 1252, padded
    Append(g, "1E 00 00 00  01 00 00 00  00 00 00 00");             // "" (the zero, padded)
    Append(g, "1E 00 00 00  01 00 00 00  00 00 00 00");             // ""
    Append(g, "1E 00 00 00  04 00 00 00  61 6E 6E 00");             // "ann"
    Append(g, "1E 00 00 00  01 00 00 00  00 00 00 00");             // ""
    Append(g, "1E 00 00 00  01 00 00 00  00 00 00 00");             // ""
    Append(g, "1E 00 00 00  14 00 00 00");                          // "Quintalark Document", 20 with the zero
    Append(g, "51 75 69 6E 74 61 6C 61 72 6B 20 44 6F 63 75 6D 65 6E 74 00");
    Append(g, "1E 00 00 00  04 00 00 00  61 6E 6E 00");             // "ann"
    Append(g, "1E 00 00 00  02 00 00 00  30 00 00 00");             // "0", padded
    Append(g, "40 00 00 00  00 00 00 00 00 00 00 00");              // VT_FILETIME 0
    Append(g, "40 00 00 00  00 00 00 00 00 00 00 00");
    Append(g, "40 00 00 00  00 00 00 00 00 00 00 00");
    // kMade as a FILETIME: (1800000000 + 11644473600) seconds times 10,000,000 gives
    // 134444736000000000 hundred-nanosecond units.
    Append(g, "40 00 00 00  00 80 33 6B C6 A4 DD 01");              // created: 134444736000000000
    Append(g, "03 00 00 00  01 00 00 00");                          // VT_I4 1 page
    Append(g, "03 00 00 00  00 00 00 00");
    Append(g, "03 00 00 00  00 00 00 00");
    // Ten letters plus the zero make 11; with the type and the length the value takes 19 bytes,
    // padded to 20.
    Append(g, "1E 00 00 00  0B 00 00 00");                          // "Quintalark", 11, padded to 20
    Append(g, "51 75 69 6E 74 61 6C 61 72 6B 00 00");
    Append(g, "03 00 00 00  00 00 00 00");                          // security 0
    // Count 1, then id 0, name length 1 and its single zero byte, padded so the section ends at
    // 396.
    Append(g, "01 00 00 00  00 00 00 00 01 00 00 00 00  00 00 00"); // one entry: id 0, "" ; padded
    return g;
}

// A new document by ann made at kMade, in the state that the golden stream describes.
CDocSummary NewDocument() {
    CDocSummary s("ann", At(kMade));
    s.SetNewDocument();
    return s;
}

std::vector<uint8_t> StreamOf(CDocSummary& s) {
    qk::Storage root;
    // A failed write is recorded, but the test goes on and gets an empty vector.
    EXPECT_TRUE(s.Write(root));
    const auto* stream = root.Stream(summ::kStreamName);
    return stream ? *stream : std::vector<uint8_t>();
}

std::vector<uint32_t> Ids(const CSummSection& s) {
    std::vector<uint32_t> ids;
    // Ids in the order the section stores them.
    for (const auto& p : s.Properties()) ids.push_back(p.Id());
    return ids;
}

void Put32(std::vector<uint8_t>& b, size_t at, uint32_t v) {
    // Writes v little-endian into bytes at to at+3 of b, which must already exist.
    for (int i = 0; i < 4; ++i) b[at + i] = static_cast<uint8_t>(v >> (8 * i));
}

}  // namespace

TEST(DocSummary, NewDocumentDefaults) {
    qk::ScopedCodePage page(qk::CodePage::kEnglish);
    CDocSummary s = NewDocument();
    ASSERT_NE(s.Section(), nullptr);
    // No dictionary id 0 yet; it is appended by the first write.
    EXPECT_EQ(Ids(*s.Section()), (std::vector<uint32_t>{1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 13, 12, 14, 15, 16, 18,
                                                        0x80000002}));
    // 1252 comes from the English code page in force when the summary was made.
    EXPECT_EQ(s.CodePageNumber(), 1252);
    EXPECT_EQ(s.Text(summ::kAuthor), "ann");
    EXPECT_EQ(s.Text(summ::kLastAuthor), "ann");
    EXPECT_EQ(s.Text(summ::kTemplate), "Quintalark Document");
    EXPECT_EQ(s.Text(summ::kRevision), "0");
    EXPECT_EQ(s.Text(summ::kTitle), "");
    // The creation time is kMade converted to a FILETIME, as in the golden stream.
    EXPECT_EQ(s.FileTime(summ::kCreated), 134444736000000000ull);
    EXPECT_EQ(s.FileTime(summ::kLastSaved), 0u);
    EXPECT_EQ(s.Number(summ::kPageCount), 1);
    EXPECT_EQ(s.Number(summ::kSecurity), 0);
    EXPECT_EQ(s.Text(summ::kAppName), "Quintalark");
    // Editing starts at the clock's time when the summary was made.
    EXPECT_EQ(s.EditingStart(), 134444736000000000ull);

    // Without SetNewDocument (a summary about to be read) the three stay at their defaults.
    CDocSummary plain("ann", At(kMade));
    EXPECT_EQ(plain.FileTime(summ::kCreated), 0u);
    EXPECT_EQ(plain.Number(summ::kPageCount), 0);
    EXPECT_EQ(plain.Text(summ::kAppName), "");
}

TEST(DocSummary, WrittenStreamMatchesGoldenBytes) {
    qk::ScopedCodePage page(qk::CodePage::kEnglish);
    CDocSummary s = NewDocument();
    const auto golden = GoldenNewDocumentStream();
    // 48 header bytes plus the 396-byte section.
    ASSERT_EQ(golden.size(), 444u);
    EXPECT_EQ(StreamOf(s), golden);
    // Writing again gives the same bytes (the dictionary is added only once).
    EXPECT_EQ(StreamOf(s), golden);
    // The write appended the dictionary as id 0 at the end of the section.
    EXPECT_EQ(Ids(*s.Section()).back(), 0u);
}

TEST(DocSummary, TextsAreInTheActiveCodePage) {
    qk::ScopedCodePage page(qk::CodePage::kSimplifiedChinese);
    CDocSummary s("张三", At(kMade));
    // The code page follows the page that is active at construction: 936 here.
    EXPECT_EQ(s.CodePageNumber(), 936);
    EXPECT_EQ(s.Text(summ::kAuthor), "\xD5\xC5\xC8\xFD");  // GBK
    const auto stream = StreamOf(s);
    // The code page value sits 160 bytes into the section at 48; after its 4-byte type tag come
    // the low byte and then the high byte.
    EXPECT_EQ(stream[48 + 160 + 4], 0xA8);  // 936 = 0x03A8
    EXPECT_EQ(stream[48 + 160 + 5], 0x03);

    // A long user name is cut to 255 bytes at a character boundary.
    std::string longName;
    // Each 张 is two bytes in GBK, so 200 of them make 400; a cut at 255 would split the 128th, so
    // 127 whole characters, 254 bytes, are kept.
    for (int i = 0; i < 200; ++i) longName += "张";
    CDocSummary cut(longName, At(kMade));
    EXPECT_EQ(cut.Text(summ::kAuthor)->size(), 254u);
}

TEST(DocSummary, RoundTripThroughACompoundFile) {
    qk::ScopedCodePage page(qk::CodePage::kEnglish);
    CDocSummary s = NewDocument();
    s.SetText(summ::kTitle, "Moonlight Song");
    s.SetText(summ::kComments, "line one\r\nline two");
    CSummSection& section = *s.Section();
    // The name is stored lower-cased, as checked after the read.
    section.AddName("Tempo Notes", 0x1000);
    // Values of vector, wide text, class id and blob types, each of which must survive the round
    // trip byte for byte.
    section.Set(CSummProperty(0x1000, VT_VECTOR | VT_LPSTR, HexBytes("02 00 00 00 02 00 00 00 61 00 03 00 00 00 62 63 00")));
    section.Set(CSummProperty(0x1001, VT_LPWSTR, HexBytes("02 00 00 00 4B 6D 00 00")));
    section.Set(CSummProperty(0x1002, VT_CLSID, std::vector<uint8_t>(16, 0x5A)));
    section.Set(CSummProperty(0x1003, VT_BLOB, HexBytes("03 00 00 00 01 02 03")));
    section.Set(CSummProperty(0x1004, VT_VECTOR | VT_I2, HexBytes("03 00 00 00 01 00 02 00 03 00")));

    qk::Storage root;
    // Another stream in the storage, so the summary is one of several in the file.
    root.SetStream("Contents", {1, 2, 3});
    ASSERT_TRUE(s.Write(root));
    qktest::TempDir dir("summary_");
    const auto file = dir.Path() / "song.qkn";
    qk::WriteCompoundFile(root, file);

    // A different user and a later clock, all of which the read replaces.
    CDocSummary back("someone else", At(kMade + std::chrono::hours(1)));
    std::string why;
    ASSERT_TRUE(back.Read(qk::ReadCompoundFile(file), &why)) << why;
    // Rewriting the read summary gives exactly the stream of the original.
    EXPECT_EQ(StreamOf(back), StreamOf(s));
    EXPECT_EQ(back.Text(summ::kTitle), "Moonlight Song");
    EXPECT_EQ(back.Text(summ::kAuthor), "ann");
    EXPECT_EQ(back.Section()->Names(), (std::vector<std::pair<std::string, uint32_t>>{{"tempo notes", 0x1000}}));
}

TEST(DocSummary, AMissingStreamKeepsTheDefaultsAndAReadReplacesThem) {
    qk::ScopedCodePage page(qk::CodePage::kEnglish);
    CDocSummary fresh("bob", At(kMade));
    const auto before = StreamOf(fresh);
    qk::Storage empty;
    std::string why;
    // An empty storage has no summary stream: Read fails with a reason and leaves the defaults.
    EXPECT_FALSE(fresh.Read(empty, &why));
    EXPECT_FALSE(why.empty());
    EXPECT_EQ(StreamOf(fresh), before);

    // A stream that holds only a title and a page count.
    CDocSummary other("ann", At(kMade));
    // Drops the constructor's sections, so the set holds only the title and the page count.
    other.PropertySet().Sections().clear();
    CSummSection& s = other.PropertySet().AddSection(kSummaryInformationFormatId);
    s.Set(CSummProperty::MakeText(summ::kTitle, "Only a title"));
    s.Set(CSummProperty::MakeI4(summ::kPageCount, 7));
    qk::Storage root;
    ASSERT_TRUE(other.Write(root));

    ASSERT_TRUE(fresh.Read(root));
    EXPECT_EQ(fresh.Text(summ::kTitle), "Only a title");
    EXPECT_EQ(fresh.Number(summ::kPageCount), 7);
    // Read replaces every property, so those absent from the stream become nullopt rather than
    // keeping their defaults.
    EXPECT_EQ(fresh.Text(summ::kAuthor), std::nullopt);
    EXPECT_EQ(fresh.Text(summ::kTemplate), std::nullopt);
    EXPECT_EQ(fresh.CodePageNumber(), std::nullopt);
    CSummaryPagesPresenter p(fresh, kMade, [](int64_t) { return std::string("date"); });
    // The presenter shows missing texts and numbers as empty strings.
    EXPECT_EQ(p.Text(summ_controls::kAuthor), "");
    EXPECT_EQ(p.Text(summ_controls::kTitle), "Only a title");
    EXPECT_EQ(p.Text(summ_controls::kWordCount), "");
    EXPECT_EQ(p.Text(summ_controls::kCreated), "");
    EXPECT_EQ(p.Text(summ_controls::kPageCount), "7");
}

TEST(DocSummary, ASetWithoutASummarySectionReadsAsEmpty) {
    qk::ScopedCodePage page(qk::CodePage::kEnglish);
    CSummPropertySet set;
    // A format id other than the summary's.
    FormatId other{};
    other[0] = 0x42;
    set.AddSection(other).Set(CSummProperty::MakeText(summ::kTitle, "not ours"));
    const auto bytes = set.Write();

    CDocSummary s("ann", At(kMade));
    // A set without a summary section still reads, and Section() is then null.
    ASSERT_TRUE(s.ReadStream(bytes));
    EXPECT_EQ(s.Section(), nullptr);
    EXPECT_EQ(s.Text(summ::kTitle), std::nullopt);
    EXPECT_EQ(s.Number(summ::kPageCount), std::nullopt);
    CSummaryPagesPresenter p(s, kMade);
    EXPECT_EQ(p.Text(summ_controls::kTitle), "");
    // With no stored editing time and no time passed, 0 min is shown.
    EXPECT_EQ(p.Text(summ_controls::kEditingTime), "0 min");
    p.SetText(summ_controls::kTitle, "Now ours");
    // Ok creates the summary section to hold the confirmed title.
    p.Ok();
    ASSERT_NE(s.Section(), nullptr);
    EXPECT_EQ(s.Text(summ::kTitle), "Now ours");
    // The other section is kept, in its place.
    qk::Storage root;
    ASSERT_TRUE(s.Write(root));
    const auto again = CSummPropertySet::Read(*root.Stream(summ::kStreamName));
    ASSERT_EQ(again.Sections().size(), 2u);
    // The other section stays first; the new summary section comes after it.
    EXPECT_EQ(again.Sections()[0].GetFormatId(), other);
}

// Every count, offset and length of a stream is checked; a stream that does not
// hold together is refused and the summary stays as it was.
TEST(DocSummary, DamagedStreamsAreRefusedAndChangeNothing) {
    qk::ScopedCodePage page(qk::CodePage::kEnglish);
    const auto golden = GoldenNewDocumentStream();
    std::vector<std::pair<std::string, std::vector<uint8_t>>> cases;
    // Every length below 64 is tried, then every seventh length below the full 444 bytes.
    for (size_t n = 0; n < golden.size(); n += (n < 64 ? 1 : 7)) {
        cases.emplace_back("cut at " + std::to_string(n), std::vector<uint8_t>(golden.begin(), golden.begin() + n));
    }
    auto patched = [&](const char* name, size_t at, uint32_t v) {
        auto b = golden;
        Put32(b, at, v);
        cases.emplace_back(name, b);
    };
    // sec is the section's offset in the stream, and values is the first value's offset in the
    // stream.
    const size_t sec = 48, values = sec + 160;
    patched("byte order", 0, 0x0000FFFF);
    // Offset 24 is the section count, after the byte order, format, OS version and class id.
    patched("section count", 24, 0xFFFFFFFF);
    patched("section count past the list", 24, 3);
    // Offset 44 is the section's offset field, after its 16-byte format id at 28.
    patched("section offset", 44, 0xFFFFFFF0);
    patched("section size", sec, 0xFFFFFFFF);
    patched("section size too small", sec, 4);
    patched("property count", sec + 4, 0x10000000);
    patched("property count past the section", sec + 4, 60);
    // sec + 12 holds the offset of the first value, the code page.
    patched("value offset", sec + 8 + 4, 0x7FFFFFFF);
    // 396 is the section size, so a value there would start past the end.
    patched("value offset at the section's end", sec + 8 + 4, 396);
    patched("unknown type", values, 0x0000000D);               // VT_UNKNOWN
    patched("type with array flag", values, 0x2002);
    {
        auto b = golden;  // an empty vector of a type we cannot store
        // An empty vector has no bytes to check, so the type itself must be refused.
        Put32(b, values, VT_VECTOR | 0xF40);
        Put32(b, values + 4, 0);
        cases.emplace_back("empty vector of an unknown type", b);
    }
    // The title's value starts 8 bytes after the code page's, and its length follows the 4-byte
    // type.
    patched("text length", values + 8 + 4, 0xFFFFFFFF);        // the title's length
    patched("text length past the section", values + 8 + 4, 300);
    // 1252 elements of 4 bytes need 5008 bytes, far past the 396-byte section.
    patched("vector count", values, VT_VECTOR | VT_I4);       // count = 1252 elements of 4 bytes
    // The dictionary starts 380 bytes into the section; its first entry's name length follows the
    // count and the id, at +8.
    patched("dictionary count", sec + 380, 0x40000000);
    patched("dictionary name length", sec + 380 + 8, 0x7FFFFFFF);

    CDocSummary s("carol", At(kMade));
    s.SetText(summ::kTitle, "Kept");
    const auto before = StreamOf(s);
    for (const auto& [name, bytes] : cases) {
        SCOPED_TRACE(name);
        std::string why;
        // Each case fails with a reason, and the summary writes the same bytes as before.
        EXPECT_FALSE(s.ReadStream(bytes, &why));
        EXPECT_FALSE(why.empty());
        EXPECT_EQ(StreamOf(s), before);
    }
    EXPECT_EQ(s.Text(summ::kTitle), "Kept");
    // After all the refusals the golden stream reads, and its author replaces carol.
    EXPECT_TRUE(s.ReadStream(golden));  // and the whole stream still reads
    EXPECT_EQ(s.Text(summ::kAuthor), "ann");
}

TEST(DocSummary, ValuesOfUnsupportedTypesAreRefused) {
    CDocSummary s("ann", At(kMade));
    // Set refuses unsupported types at once by throwing, before any write.
    EXPECT_THROW(s.Section()->Set(CSummProperty(0x2000, 13, {})), PropertySetError);  // VT_UNKNOWN
    EXPECT_THROW(s.Section()->Set(CSummProperty(0x2000, VT_VECTOR | VT_EMPTY, {})), PropertySetError);
    EXPECT_THROW(s.Section()->Set(CSummProperty(0x2000, 0x2003, {})), PropertySetError);  // VT_ARRAY
    // A value whose bytes don't match its type fails the write and leaves the storage alone.
    s.Section()->Set(CSummProperty(0x2001, VT_I4, {1, 2}));
    qk::Storage root;
    root.SetStream(std::string(summ::kStreamName), {9, 9});
    std::string why;
    EXPECT_FALSE(s.Write(root, &why));
    EXPECT_FALSE(why.empty());
    // The old stream is kept as it was after the failed write.
    EXPECT_EQ(*root.Stream(summ::kStreamName), (std::vector<uint8_t>{9, 9}));
}

TEST(DocSummary, DictionaryNamesAreLowerCasedKeptOnceAndCut) {
    CSummSection s(kSummaryInformationFormatId);
    s.AddName("Tempo", 2);
    s.AddName("TEMPO", 3);  // already there: not overwritten
    s.AddName(std::string(300, 'X'), 4);
    // TEMPO matched tempo, leaving two names; the 300-letter name is cut to 254 and lower-cased.
    ASSERT_EQ(s.Names().size(), 2u);
    EXPECT_EQ(s.Names()[0], (std::pair<std::string, uint32_t>{"tempo", 2}));
    EXPECT_EQ(s.Names()[1].first, std::string(254, 'x'));
    // The section's own name also survives the round trip.
    s.SetName("Mine");

    CSummPropertySet set;
    set.Sections().clear();
    set.Sections().push_back(s);
    const auto bytes = set.Write();
    const auto back = CSummPropertySet::Read(bytes);
    EXPECT_EQ(back.Sections()[0].Names(), s.Names());
    EXPECT_EQ(back.Sections()[0].Name(), "Mine");
}

TEST(SummaryPages, TextsOfBothPages) {
    qk::ScopedCodePage page(qk::CodePage::kEnglish);
    CDocSummary s("ann", At(kMade));
    s.SetNewDocument();
    s.SetText(summ::kComments, "first\r\nsecond");
    // 600000000 hundred-nanosecond units make one minute.
    s.Section()->Set(CSummProperty::MakeFileTime(summ::kEditTime, 30ull * 600000000));  // 30 minutes
    s.Section()->Set(CSummProperty::MakeI4(summ::kWordCount, 321));
    auto date = [](int64_t t) { return "at " + std::to_string(t); };
    using namespace summ_controls;

    // 30 stored minutes plus 5 min 59 s elapsed show as 35 min, because the part minute is
    // dropped.
    CSummaryPagesPresenter p(s, kMade + std::chrono::minutes(5) + std::chrono::seconds(59), date);
    EXPECT_EQ(p.Text(kEditingTime), "35 min");
    EXPECT_EQ(p.Text(kAuthor), "ann");
    EXPECT_EQ(p.Text(kTemplate), "Quintalark Document");
    // CRLF line ends are shown as LF.
    EXPECT_EQ(p.Text(kComments), "first\nsecond");
    EXPECT_EQ(p.Text(kAppName), "Quintalark");
    EXPECT_EQ(p.Text(kLastSavedBy), "ann");
    EXPECT_EQ(p.Text(kRevision), "0");
    EXPECT_EQ(p.Text(kCreated), "at 1800000000");
    EXPECT_EQ(p.Text(kLastSaved), "");  // 0: no date
    EXPECT_EQ(p.Text(kLastPrinted), "");
    EXPECT_EQ(p.Text(kPageCount), "1");
    EXPECT_EQ(p.Text(kWordCount), "321");
    EXPECT_EQ(p.Text(kSecurity), "0");
    // The editing time grows with the time since the summary was made.
    EXPECT_EQ(CSummaryPagesPresenter(s, kMade + std::chrono::minutes(65), date).Text(kEditingTime), "95 min");
    // A clock set back shows no negative time.
    EXPECT_EQ(CSummaryPagesPresenter(s, kMade - std::chrono::hours(2), date).Text(kEditingTime), "30 min");
}

TEST(SummaryPages, OkWritesBackTheSixTextsOnly) {
    qk::ScopedCodePage page(qk::CodePage::kEnglish);
    CDocSummary s = NewDocument();
    const auto untouched = StreamOf(s);
    using namespace summ_controls;
    {
        CSummaryPagesPresenter p(s, kMade);
        p.SetText(kTitle, "Changed");  // never confirmed
    }
    // Without Ok the summary keeps its bytes.
    EXPECT_EQ(StreamOf(s), untouched);

    CSummaryPagesPresenter p(s, kMade);
    // The statistics and the application name are read-only, and SetText refuses them.
    for (int id : CSummaryPagesPresenter::StatisticsControls()) EXPECT_FALSE(p.SetText(id, "x")) << id;
    EXPECT_FALSE(p.SetText(kAppName, "x"));
    EXPECT_TRUE(p.SetText(kTitle, "Title"));
    EXPECT_TRUE(p.SetText(kSubject, "Subject"));
    EXPECT_TRUE(p.SetText(kAuthor, "Author"));
    EXPECT_TRUE(p.SetText(kKeywords, "Keywords"));
    EXPECT_TRUE(p.SetText(kComments, "one\ntwo"));
    EXPECT_TRUE(p.SetText(kTemplate, "Café"));
    p.Ok();
    EXPECT_EQ(s.Text(summ::kTitle), "Title");
    EXPECT_EQ(s.Text(summ::kSubject), "Subject");
    EXPECT_EQ(s.Text(summ::kAuthor), "Author");
    EXPECT_EQ(s.Text(summ::kKeywords), "Keywords");
    // LF is stored back as CRLF.
    EXPECT_EQ(s.Text(summ::kComments), "one\r\ntwo");
    // é is encoded into the summary's code page on Ok.
    EXPECT_EQ(s.Text(summ::kTemplate), "Caf\xE9");  // Windows-1252
    EXPECT_EQ(s.Text(summ::kLastAuthor), "ann");
    EXPECT_EQ(s.Text(summ::kAppName), "Quintalark");
    EXPECT_EQ(s.Number(summ::kPageCount), 1);
    // Ok changes values but not the order of the properties.
    auto order = Ids(*NewDocument().Section());
    order.push_back(0);  // the dictionary, added by the first write
    EXPECT_EQ(Ids(*s.Section()), order);
}

TEST(SummaryPages, TextsFollowTheSummarysCodePage) {
    // A summary written in Big5, shown while the interface is in English.
    CDocSummary big5 = [] {
        // The summary takes code page 950 from the page that is active while it is made.
        qk::ScopedCodePage page(qk::CodePage::kTraditionalChinese);
        CDocSummary s("ann", At(kMade));
        s.SetText(summ::kTitle, "\xB8\xD6");  // 詩 in Big5
        return s;
    }();
    qk::ScopedCodePage page(qk::CodePage::kEnglish);
    CSummaryPagesPresenter p(big5, kMade);
    // Texts are decoded with the summary's code page, not the active English one.
    EXPECT_EQ(p.Text(summ_controls::kTitle), "詩");
    p.SetText(summ_controls::kSubject, "歌");
    p.Ok();
    // Edited text is encoded back into that page on Ok.
    EXPECT_EQ(big5.Text(summ::kSubject), "\xBA\x71");  // 歌 in Big5
    EXPECT_EQ(big5.CodePageNumber(), 950);
}
