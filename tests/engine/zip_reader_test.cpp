// The central-directory reader on archives made here byte by byte: every
// archive is read from its file and again through 31-byte reads.

#include "test_support.h"
#include "zip_builder.h"

#include "engine/date_time.h"

#include <gtest/gtest.h>

#include <functional>

namespace qb::engine::test {
namespace {

// Expected date of an entry with no timestamp extra field: the first case checks that its
// modified, accessed and created times all equal this value.
const DateTime kDosTime{2024, 3, 14, 15, 9, 26};
// The stub is 1000 bytes (2 + 998). The stub cases compare offsetShift and firstEntryOffset with
// kStub.size(), so changing its length keeps those expectations in step.
const std::string kStub = "MZ" + std::string(998, '\x90');  // stands in for a self-extractor

// The default data "hello" is what the first case checks: size and compressed size 5, and
// crcOf("hello").
TestEntry file(std::string name, std::string data = "hello") {
    TestEntry e;
    e.name = std::move(name);
    e.data = std::move(data);
    return e;
}

TestEntry folder(std::string name) {
    TestEntry e;
    e.name = std::move(name);
    // The high 16 bits hold the Unix mode 040755, which the first case reads back as nUnixMode.
    // The low byte 0x10 is the DOS folder bit, which the first case expects as AttrFolder.
    e.externalAttributes = (040755u << 16) | 0x10;
    return e;
}

// Version-made-by 20 marks a DOS host, and externalAttributes then holds only the raw DOS bits.
// The cases using it expect nUnixMode 0, so no Unix mode is taken from such entries.
TestEntry dosHost(TestEntry e, std::uint32_t dosAttributes) {
    e.versionMadeBy = 20;
    e.externalAttributes = dosAttributes;
    return e;
}

// The entry is taken by value and the changed copy is returned, so a lambda can set one field
// inline inside the brace-initialised table.
TestEntry with(TestEntry e, const std::function<void(TestEntry&)>& change) {
    change(e);
    return e;
}

// One row of the parameterised table. The label serves both as the printed parameter and as the
// source of the generated test name. The check runs after the shared assertions on result code and
// entry count.
struct ReaderCase {
    const char* label;
    std::vector<TestEntry> entries;
    ArchiveOptions options;
    std::function<void(const Listing&)> check;
};

// Filenames are kept in reading order, so a comparison with Names also checks that
// central-directory order is preserved.
std::vector<std::string> names(const Listing& l) {
    std::vector<std::string> out;
    for (const EntryInfo& e : l.entries)
        out.push_back(e.sFilename);
    return out;
}

using Names = std::vector<std::string>;

// Each options value changes one thing about the bytes around the entries, and several rows share
// them.
std::vector<ReaderCase> readerCases() {
    ArchiveOptions unadjusted;
    unadjusted.prefix = kStub;
    // The adjusted copy keeps the stub prefix and only adds adjustOffsets. The two stub rows
    // therefore differ just in whether stored offsets include the stub: offsetShift is expected to
    // be 1000 unadjusted and 0 adjusted, while firstEntryOffset is 1000 in both.
    ArchiveOptions adjusted = unadjusted;
    adjusted.adjustOffsets = true;
    ArchiveOptions junk;
    junk.trailing = std::string(5000, 'j');
    ArchiveOptions strayRecord;
    // The junk after the real end record contains the end-record signature followed by 40 bytes of
    // 0x01. The row expects the reader still to list entry "a" from the real record.
    strayRecord.trailing = "junk" + le32(0x06054b50) + std::string(40, '\x01');
    ArchiveOptions commented;
    commented.comment = "archive note";
    ArchiveOptions fakeRecordInComment;
    // The signature is followed by 18 zero bytes, the rest of a minimal 22-byte end record, and
    // the whole sits in the archive comment. A scan backward from the end of the file meets it
    // before the real record, yet both entries must still be listed.
    fakeRecordInComment.comment = "x" + le32(0x06054b50) + std::string(18, '\0');
    ArchiveOptions zip64;
    zip64.zip64End = true;
    ArchiveOptions zip64Unadjusted = zip64;
    // This combines Zip64 end records with an unadjusted stub; the row expects the 1000-byte shift
    // to be found through the Zip64 path too.
    zip64Unadjusted.prefix = kStub;

    return {
        {"stored file and folder", {file("a.txt"), folder("dir/")}, {}, [](const Listing& l) {
             // ASSERT returns from the lambda, so entries[1] is never indexed on a short listing.
             ASSERT_EQ(l.entries.size(), 2u);
             const EntryInfo& f = l.entries[0];
             EXPECT_EQ(f.sFilename, "a.txt");
             EXPECT_EQ(f.lSize, 5);
             EXPECT_EQ(f.lCompressedSize, 5);
             EXPECT_EQ(f.lCRC, crcOf("hello"));
             EXPECT_EQ(f.xMethod, 0);
             EXPECT_EQ(f.nUnixMode, 0100644u);
             EXPECT_EQ(f.xAttributes, AttrArchive);
             EXPECT_FALSE(f.bFolder);
             EXPECT_EQ(f.dtLastModified, kDosTime);
             EXPECT_EQ(f.dtLastAccessed, kDosTime);
             EXPECT_EQ(f.dtCreated, kDosTime);
             const EntryInfo& d = l.entries[1];
             EXPECT_TRUE(d.bFolder);
             EXPECT_EQ(d.xAttributes, AttrFolder);
             EXPECT_EQ(d.nUnixMode, 040755u);
             // Without a prefix there is no shift, and the first local header starts at offset 0.
             EXPECT_EQ(l.layout.offsetShift, 0u);
             EXPECT_EQ(l.firstEntryOffset, 0u);
         }},
        {"empty archive", {}, {}, [](const Listing& l) {
             EXPECT_TRUE(l.entries.empty());
             // entryCount comes from the end record, apart from the parsed list; the table test
             // also compares it with the number of built entries.
             EXPECT_EQ(l.layout.entryCount, 0u);
         }},
        {"CP437 name that is not UTF-8", {dosHost(file("\x80\x81\x82 \xe1.txt"), 0x20)}, {}, [](const Listing& l) {
             ASSERT_EQ(l.entries.size(), 1u);
             // The name is neither valid UTF-8 nor flagged, so it is read as CP437: 0x80, 0x81,
             // 0x82 and 0xE1 become Ç, ü, é and ß. rawNames keeps the original bytes.
             EXPECT_EQ(l.entries[0].sFilename, "Çüé ß.txt");
             EXPECT_EQ(l.rawNames[0], "\x80\x81\x82 \xe1.txt");
             // With DOS attributes 0x20 the entry gets no Unix mode and only AttrArchive.
             EXPECT_EQ(l.entries[0].nUnixMode, 0u);
             EXPECT_EQ(l.entries[0].xAttributes, AttrArchive);
         }},
        {"UTF-8 flagged name",
         {with(file("naïve €.txt"), [](TestEntry& e) { e.flags = 0x800; })},
         {},
         [](const Listing& l) { EXPECT_EQ(names(l), Names{"naïve €.txt"}); }},
        {"unflagged valid UTF-8 name", {file("日本/データ.txt")}, {}, [](const Listing& l) {
             // Valid UTF-8 bytes without the 0x800 flag are kept as UTF-8 rather than mapped
             // through CP437.
             EXPECT_EQ(names(l), Names{"日本/データ.txt"});
         }},
        {"flagged name that is not UTF-8 falls back to CP437",
         {with(file("\xff\x9b.txt"), [](TestEntry& e) { e.flags = 0x800; })},
         {},
         [](const Listing& l) { EXPECT_EQ(names(l), Names{"\u00a0¢.txt"}); }},
        {"Unicode Path extra with matching CRC",
         {with(file("caf\x82.txt"), [](TestEntry& e) { e.centralExtra = unicodePathExtra(e.name, "café ☕.txt"); })},
         {},
         [](const Listing& l) { EXPECT_EQ(names(l), Names{"café ☕.txt"}); }},
        {"stale Unicode Path extra is ignored",
         {with(file("old\x81.txt"), [](TestEntry& e) { e.centralExtra = unicodePathExtra("other", "new.txt"); })},
         {},
         [](const Listing& l) { EXPECT_EQ(names(l), Names{"oldü.txt"}); }},
        {"entry and archive comments",
         {with(file("c.txt"), [](TestEntry& e) { e.comment = "entry note \x84"; })},
         commented,
         [](const Listing& l) {
             ASSERT_EQ(l.entries.size(), 1u);
             // Entry comments are decoded like names, so byte 0x84 becomes ä; the archive comment
             // is reported on layout.
             EXPECT_EQ(l.entries[0].sComment, "entry note ä");
             EXPECT_EQ(l.layout.comment, "archive note");
         }},
        {"Unicode Comment extra with matching CRC",
         {with(file("u"), [](TestEntry& e) {
             // The raw comment is CP437 bytes. The 0x6375 extra holds version 1, the CRC-32 of
             // that raw comment and the UTF-8 text; because the CRC matches, the UTF-8 text is
             // reported. The stale Unicode Path row shows a mismatched CRC makes such an extra
             // ignored.
             e.comment = "r\x82sum\x82";
             // The CRC is taken from e.comment, so the comment must be assigned on the line
             // before.
             e.centralExtra = extraField(0x6375, std::string(1, '\x01') + le32(crcOf(e.comment)) + "résumé ✓");
         })},
         {},
         [](const Listing& l) {
             ASSERT_EQ(l.entries.size(), 1u);
             EXPECT_EQ(l.entries[0].sComment, "résumé ✓");
         }},
        {"end record inside the comment does not hide the real one", {file("a"), file("b")}, fakeRecordInComment,
         [](const Listing& l) { EXPECT_EQ(names(l), (Names{"a", "b"})); }},
        {"stub before the archive, offsets not adjusted", {file("a"), file("b")}, unadjusted, [](const Listing& l) {
             EXPECT_EQ(names(l), (Names{"a", "b"}));
             // The stub shifts every stored offset by 1000; the reader reports that shift and
             // finds the first local header after the stub.
             EXPECT_EQ(l.layout.offsetShift, kStub.size());
             EXPECT_EQ(l.firstEntryOffset, kStub.size());
         }},
        {"stub before the archive, offsets adjusted", {file("a"), file("b")}, adjusted, [](const Listing& l) {
             EXPECT_EQ(names(l), (Names{"a", "b"}));
             // With adjusted offsets no shift is needed, but the first entry still starts 1000
             // bytes into the file.
             EXPECT_EQ(l.layout.offsetShift, 0u);
             EXPECT_EQ(l.firstEntryOffset, kStub.size());
         }},
        {"junk after the end record", {file("a")}, junk, [](const Listing& l) {
             EXPECT_EQ(names(l), Names{"a"});
             // Exactly the 5000 junk bytes after the end record are counted as trailing.
             EXPECT_EQ(l.layout.trailingBytes, 5000u);
         }},
        {"stray end-record signature in trailing junk", {file("a")}, strayRecord, [](const Listing& l) {
             // The real end record must win over the stray signature in the junk.
             EXPECT_EQ(names(l), Names{"a"});
         }},
        {"Zip64 end records", {file("a"), folder("d/")}, zip64, [](const Listing& l) {
             EXPECT_EQ(names(l), (Names{"a", "d/"}));
             // Both the folder "d/" and the file are listed through the Zip64 end records.
             EXPECT_TRUE(l.layout.zip64);
         }},
        {"Zip64 end records behind an unadjusted stub", {file("a"), file("b")}, zip64Unadjusted,
         [](const Listing& l) {
             EXPECT_EQ(names(l), (Names{"a", "b"}));
             EXPECT_TRUE(l.layout.zip64);
             // The stub shift must also be found when the directory is located through the Zip64
             // records.
             EXPECT_EQ(l.layout.offsetShift, kStub.size());
         }},
        {"Zip64 extra field carries sizes and offset",
         {file("x"), with(file("big", "0123456789"), [](TestEntry& e) {
              // The declared size of 5,000,000,000 exceeds 32 bits while only 10 bytes are stored,
              // so both sizes must come from the Zip64 extra field.
              e.zip64 = true;
              e.size = 5'000'000'000ull;
          })},
         {},
         [](const Listing& l) {
             ASSERT_EQ(l.entries.size(), 2u);
             EXPECT_EQ(l.entries[1].lSize, 5'000'000'000ll);
             EXPECT_EQ(l.entries[1].lCompressedSize, 10);
             // The ratio reads as percent saved: 10 stored bytes of 5,000,000,000 rounds to 100,
             // and in the AES row 40 stored of 100 gives 60.
             EXPECT_EQ(l.entries[1].nCompressionRatio, 100);
             // The first entry "x" is plain, so the Zip64 entry does not move the first offset.
             EXPECT_EQ(l.firstEntryOffset, 0u);
         }},
        {"extended timestamp in a central header (modification time only)",
         {with(file("t"), [](TestEntry& e) { e.centralExtra = extendedTimestampExtra(7, {1'600'000'000}); })},
         {},
         [](const Listing& l) {
             ASSERT_EQ(l.entries.size(), 1u);
             // Flags 7 announce three times but only one value is given. The reader uses that
             // modification time for the access and creation times as well.
             EXPECT_EQ(l.entries[0].dtLastModified, dateTimeFromUnix(1'600'000'000));
             EXPECT_EQ(l.entries[0].dtLastAccessed, dateTimeFromUnix(1'600'000'000));
             EXPECT_EQ(l.entries[0].dtCreated, dateTimeFromUnix(1'600'000'000));
         }},
        {"extended timestamp with all three times",
         {with(file("t"), [](TestEntry& e) {
             // When all three values are present, each is used for its own field.
             e.centralExtra = extendedTimestampExtra(7, {1'600'000'000, 1'600'000'100, 1'500'000'000});
         })},
         {},
         [](const Listing& l) {
             ASSERT_EQ(l.entries.size(), 1u);
             EXPECT_EQ(l.entries[0].dtLastModified, dateTimeFromUnix(1'600'000'000));
             EXPECT_EQ(l.entries[0].dtLastAccessed, dateTimeFromUnix(1'600'000'100));
             EXPECT_EQ(l.entries[0].dtCreated, dateTimeFromUnix(1'500'000'000));
         }},
        {"NTFS times",
         {with(file("n"), [](TestEntry& e) {
             // NTFS times count 100-nanosecond ticks since 1601, and kEpoch is the seconds from
             // 1601 to 1970, so (unix + kEpoch) * kTicks converts. The extra 1234567 ticks on the
             // modification time must not change the whole second expected.
             constexpr std::uint64_t kTicks = 10'000'000, kEpoch = 11'644'473'600;
             e.centralExtra = ntfsTimesExtra((1'600'000'000 + kEpoch) * kTicks + 1234567,
                                             (1'600'000'200 + kEpoch) * kTicks, (1'400'000'000 + kEpoch) * kTicks);
         })},
         {},
         [](const Listing& l) {
             ASSERT_EQ(l.entries.size(), 1u);
             EXPECT_EQ(l.entries[0].dtLastModified, dateTimeFromUnix(1'600'000'000));
             EXPECT_EQ(l.entries[0].dtLastAccessed, dateTimeFromUnix(1'600'000'200));
             EXPECT_EQ(l.entries[0].dtCreated, dateTimeFromUnix(1'400'000'000));
         }},
        {"WinZip AES entry reports the real method",
         {with(file("secret", std::string(40, 's')), [](TestEntry& e) {
              // Method 99 with aesExtra(3, 8) is reported as method 8 with strength 256. The
              // second entry has only the encryption flag and is reported with strength 1.
              e.method = 99;
              e.flags = 1;
              e.centralExtra = aesExtra(3, 8);
              e.size = 100;
          }),
          with(file("zc", std::string(20, 'z')), [](TestEntry& e) {
              e.method = 8;
              e.flags = 1;
          })},
         {},
         [](const Listing& l) {
             ASSERT_EQ(l.entries.size(), 2u);
             EXPECT_TRUE(l.entries[0].bEncrypted);
             EXPECT_EQ(l.entries[0].xMethod, 8);
             EXPECT_EQ(l.entries[0].nEncryptionStrength, 256);
             EXPECT_EQ(l.entries[0].nCompressionRatio, 60);
             EXPECT_TRUE(l.entries[1].bEncrypted);
             EXPECT_EQ(l.entries[1].nEncryptionStrength, 1);
         }},
        {"symbolic link, hidden read-only file, DOS attributes",
         {with(file("link", "target"), [](TestEntry& e) { e.externalAttributes = 0120777u << 16; }),
          with(file("d/.hidden"), [](TestEntry& e) { e.externalAttributes = 0100444u << 16; }),
          dosHost(file("RO.TXT"), 0x21), dosHost(file("SUBDIR"), 0x10)},
         {},
         [](const Listing& l) {
             // Mode 0120777 is a symlink, not a folder. 0100444 lacks write bits, so it is
             // read-only, and the leaf name beginning with a dot is hidden. DOS 0x21 gives
             // read-only plus archive, and 0x10 marks a folder even without a trailing slash.
             ASSERT_EQ(l.entries.size(), 4u);
             EXPECT_TRUE(l.entries[0].bSymlink);
             EXPECT_FALSE(l.entries[0].bFolder);
             EXPECT_EQ(l.entries[1].xAttributes, AttrArchive | AttrReadOnly | AttrHidden);
             EXPECT_EQ(l.entries[2].xAttributes, AttrArchive | AttrReadOnly);
             EXPECT_EQ(l.entries[2].nUnixMode, 0u);
             EXPECT_TRUE(l.entries[3].bFolder);
             EXPECT_EQ(l.entries[3].xAttributes, AttrFolder);
         }},
    };
}

// googletest calls this when printing a parameter, so failures show the label rather than the
// entries and lambda.
void PrintTo(const ReaderCase& c, std::ostream* os) { *os << c.label; }

class ReaderTable : public ::testing::TestWithParam<ReaderCase> {};

TEST_P(ReaderTable, ReadsFromFileAndInSmallChunks) {
    const ReaderCase& c = GetParam();
    TempDir dir;
    const std::string path = dir.file("case.zip");
    // Every row writes its archive into its own temporary folder.
    writeFile(path, buildZip(c.entries, c.options));
    Listing listing = readBothWays(path);
    ASSERT_EQ(listing.code, ResultCode::Success) << listing.detail;
    // The end record's count must match the built entries for every row, the empty archive
    // included.
    EXPECT_EQ(listing.layout.entryCount, c.entries.size());
    c.check(listing);
}

// Every character of the label that is not alphanumeric becomes '_': "empty archive" becomes
// "empty_archive". Labels must therefore stay distinct after this mapping.
INSTANTIATE_TEST_SUITE_P(HandMade, ReaderTable, ::testing::ValuesIn(readerCases()),
                         [](const ::testing::TestParamInfo<ReaderCase>& info) {
                             std::string name;
                             for (const char* p = info.param.label; *p; ++p)
                                 name += std::isalnum(static_cast<unsigned char>(*p)) ? *p : '_';
                             return name;
                         });

// A central directory far larger than the reader's buffer, with records that
// straddle every refill.
TEST(ZipReader, StreamsDirectoryLargerThanItsBuffer) {
    std::vector<TestEntry> entries;
    // There are 9000 empty files whose names carry 0 to 149 'n's plus the index, and whose
    // comments are 0 to 6 bytes. Record lengths keep changing, so records cross refills at varying
    // points.
    for (int i = 0; i < 9000; ++i)
        entries.push_back(with(file("folder/" + std::string(static_cast<std::size_t>(i % 150), 'n') + std::to_string(i), ""),
                               [&](TestEntry& e) { e.comment = std::string(static_cast<std::size_t>(i % 7), 'c'); }));
    TempDir dir;
    const std::string path = dir.file("many.zip");
    writeFile(path, buildZip(entries));
    // This guards the premise: the directory span, from its offset to the end record, must exceed
    // kBufferSize, or no refill would happen.
    ASSERT_GT(layoutOf(entries).endRecordOffset - layoutOf(entries).centralDirOffset, ZipReader::kBufferSize);
    Listing listing = readBothWays(path);
    ASSERT_EQ(listing.code, ResultCode::Success) << listing.detail;
    ASSERT_EQ(listing.entries.size(), entries.size());
    // Every 997th entry (0, 997, … 8973) is sampled, plus the last, to keep the check short while
    // still covering the whole range.
    for (std::size_t i = 0; i < entries.size(); i += 997)
        EXPECT_EQ(listing.entries[i].sFilename, entries[i].name);
    EXPECT_EQ(listing.entries.back().sFilename, entries.back().name);
}

}  // namespace
}  // namespace qb::engine::test
