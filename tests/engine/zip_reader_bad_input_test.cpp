// Bad input: every case ends with its own result code, never a crash, a hang
// or a huge allocation (the sanitizer build runs these too).

#include "test_support.h"
#include "zip_builder.h"

#include <gtest/gtest.h>

#include <functional>

#include <sys/stat.h>

namespace qb::engine::test {
namespace {

// One file, one folder and one file inside it, all stored; the folder's attributes carry mode
// 040755 in the high half and the DOS directory bit 0x10.
std::vector<TestEntry> threeEntries() {
    TestEntry a;
    a.name = "alpha.txt";
    a.data = "some data in alpha";
    TestEntry b;
    b.name = "beta/";
    b.externalAttributes = (040755u << 16) | 0x10;
    TestEntry c;
    c.name = "beta/gamma";
    c.data = "x";
    return {a, b, c};
}

// Each patch overwrites in place without changing the length, so every other recorded offset stays
// valid.
void patch16(std::string& z, std::uint64_t at, std::uint16_t v) { z.replace(at, 2, le16(v)); }
void patch32(std::string& z, std::uint64_t at, std::uint32_t v) { z.replace(at, 4, le32(v)); }
void patch64(std::string& z, std::uint64_t at, std::uint64_t v) { z.replace(at, 8, le64(v)); }

// An archive of threeEntries() changed by edit, which gets the bytes and the record offsets.
std::string broken(const std::function<void(std::string&, const BuiltLayout&)>& edit, ArchiveOptions options = {}) {
    // The layout comes from a second identical build, which matches these bytes because build is
    // deterministic.
    std::string z = buildZip(threeEntries(), options);
    edit(z, layoutOf(threeEntries(), options));
    return z;
}

// Two central headers of 46 + 100 bytes make a 292-byte directory, so 6 declared entries at 46
// bytes each (276) are not ruled out by size alone; the records themselves run out.
std::string withLongNames(std::uint16_t declaredCount) {
    TestEntry a;
    a.name = std::string(100, 'a');
    TestEntry b;
    b.name = std::string(100, 'b');
    std::string z = buildZip({a, b});
    const BuiltLayout at = layoutOf({a, b});
    // Offsets 8 and 10 of the end record hold the entry counts for this disk and in total.
    patch16(z, at.endRecordOffset + 8, declaredCount);
    patch16(z, at.endRecordOffset + 10, declaredCount);
    return z;
}

struct BadCase {
    const char* label;
    std::function<std::string()> bytes;
    ResultCode expected;
};

std::vector<BadCase> badCases() {
    ArchiveOptions zip64;
    zip64.zip64End = true;
    // where returns the length to keep, e.g. 10 stops short of the 30-byte fixed part of a local
    // header; the outer lambda copies where so each case still works after badCases returns.
    auto cut = [](std::function<std::uint64_t(const std::string&, const BuiltLayout&)> where) {
        return [where] { return broken([&](std::string& z, const BuiltLayout& at) { z.resize(where(z, at)); }); };
    };
    return {
        {"empty file", [] { return std::string(); }, ResultCode::NotAZipArchive},
        {"text file", [] {
             std::string text;
             for (int i = 0; i < 50; ++i)
                 text += "hello, this is not an archive\n";
             return text;
         }, ResultCode::NotAZipArchive},
        {"binary with a stray end-record signature", [] {
             std::string junk(1000, '\x5a');
             // The signature plus 18 bytes of 0xff forms a full 22-byte end record whose every
             // field is saturated.
             junk += le32(0x06054b50) + std::string(18, '\xff') + std::string(1000, '\x33');
             return junk;
         }, ResultCode::NotAZipArchive},
        {"cut inside the first local header", cut([](auto&, auto&) { return 10u; }), ResultCode::DamagedArchive},
        {"cut in the entry data", cut([](auto&, const BuiltLayout& at) { return at.centralDirOffset / 2; }),
         ResultCode::DamagedArchive},
        {"cut inside the central directory",
         cut([](auto&, const BuiltLayout& at) { return at.centralDirOffset + 20; }), ResultCode::DamagedArchive},
        {"cut inside the end record", cut([](const std::string& z, auto&) { return z.size() - 5; }),
         ResultCode::DamagedArchive},
        {"comment length runs past the end",
         [] { return broken([](std::string& z, const BuiltLayout& at) { patch16(z, at.endRecordOffset + 20, 100); }); },
         ResultCode::DamagedArchive},
        {"central-directory offset outside the file",
         [] { return broken([](std::string& z, const BuiltLayout& at) { patch32(z, at.endRecordOffset + 16, 0x7fff0000); }); },
         ResultCode::DamagedArchive},
        {"central-directory size larger than the file",
         [] { return broken([](std::string& z, const BuiltLayout& at) { patch32(z, at.endRecordOffset + 12, 0x00ffffff); }); },
         ResultCode::DirectoryTooLarge},
        {"65535 entries declared in a small central directory",
         [] {
             return broken([](std::string& z, const BuiltLayout& at) {
                 // 65535 entries in a directory of three records is expected to give
                 // DirectoryTooLarge, unlike withLongNames, whose count the size allows.
                 patch16(z, at.endRecordOffset + 8, 0xffff);
                 patch16(z, at.endRecordOffset + 10, 0xffff);
             });
         },
         ResultCode::DirectoryTooLarge},
        {"Zip64 entry count of 2^60",
         [zip64] {
             return broken(
                 [](std::string& z, const BuiltLayout& at) {
                     // The Zip64 record starts 20 + 56 bytes before the classic end record;
                     // offsets 24 and 32 are its two entry counts.
                     const std::uint64_t record = at.endRecordOffset - 20 - 56;
                     patch64(z, record + 24, 1ull << 60);
                     patch64(z, record + 32, 1ull << 60);
                 },
                 zip64);
         },
         ResultCode::DirectoryTooLarge},
        {"Zip64 central-directory size of 2^62",
         [zip64] {
             // Offset 40 of the Zip64 record is the directory size.
             return broken(
                 [](std::string& z, const BuiltLayout& at) { patch64(z, at.endRecordOffset - 20 - 56 + 40, 1ull << 62); },
                 zip64);
         },
         ResultCode::DirectoryTooLarge},
        {"Zip64 end record missing",
         [zip64] {
             return broken(
                 [](std::string& z, const BuiltLayout& at) {
                     // Zeroes the Zip64 record's signature and points the locator's offset field
                     // at 12345, beyond the end of this small file.
                     patch32(z, at.endRecordOffset - 20 - 56, 0);
                     patch64(z, at.endRecordOffset - 20 + 8, 12345);
                 },
                 zip64);
         },
         ResultCode::DamagedArchive},
        {"name length runs past the central directory",
         [] { return broken([](std::string& z, const BuiltLayout& at) { patch16(z, at.centralDirOffset + 28, 0xffff); }); },
         ResultCode::DamagedArchive},
        {"second central header garbled",
         [] {
             // The first central header is 46 + 9 bytes ("alpha.txt"), so this zeroes the second
             // header's signature; the other case's offset 28 is the first header's name length.
             return broken([](std::string& z, const BuiltLayout& at) { patch32(z, at.centralDirOffset + 46 + 9, 0); });
         },
         ResultCode::DamagedArchive},
        {"more entries declared than records present", [] { return withLongNames(6); }, ResultCode::DamagedArchive},
        {"last part of a split archive alone, directory on an earlier part",
         [] {
             return broken([](std::string& z, const BuiltLayout& at) {
                 patch16(z, at.endRecordOffset + 4, 2);  // this record is on disk 2
                 patch16(z, at.endRecordOffset + 6, 1);  // the directory starts on disk 1
             });
         },
         ResultCode::MissingSplitPart},
    };
}

// gtest prints the label instead of the case's function and enum.
void PrintTo(const BadCase& c, std::ostream* os) { *os << c.label; }

class BadInput : public ::testing::TestWithParam<BadCase> {};

TEST_P(BadInput, GivesItsResultCode) {
    TempDir dir;
    const std::string path = dir.file("bad.zip");
    writeFile(path, GetParam().bytes());
    Listing listing = readBothWays(path);
    EXPECT_EQ(listing.code, GetParam().expected) << listing.detail;
    // A damaged or oversized directory must come with a nonempty explanation.
    if (listing.code == ResultCode::DamagedArchive || listing.code == ResultCode::DirectoryTooLarge) {
        EXPECT_FALSE(listing.detail.empty());
    }
}

INSTANTIATE_TEST_SUITE_P(Cases, BadInput, ::testing::ValuesIn(badCases()),
                         [](const ::testing::TestParamInfo<BadCase>& info) {
                             std::string name;
                             for (const char* p = info.param.label; *p; ++p)
                                 name += std::isalnum(static_cast<unsigned char>(*p)) ? *p : '_';
                             return name;
                         });

TEST(BadInput, PathsThatAreNotReadableFiles) {
    TempDir dir;
    writeFile(dir.file("plain"), "x");
    ASSERT_EQ(mkfifo(dir.file("fifo").c_str(), 0600), 0);
    const struct {
        std::string path;
        ResultCode expected;
    } cases[] = {
        {dir.file("missing.zip"), ResultCode::ArchiveNotFound},
        {dir.file("plain/inner.zip"), ResultCode::ArchiveNotFound},
        {dir.path().string(), ResultCode::ArchiveUnreadable},
        {dir.file("fifo"), ResultCode::ArchiveUnreadable},  // must not wait for a writer
    };
    for (const auto& c : cases)
        EXPECT_EQ(readBothWays(c.path).code, c.expected) << c.path;
}

}  // namespace
}  // namespace qb::engine::test
