// Archives at the edges of what the format allows: names, extra fields and
// comments of 65,535 bytes; paths the file system cannot take; entries that
// share their data (the non-recursive zip bomb).

#include "packers.h"
#include "test_support.h"
#include "zip_builder.h"

#include "engine/zip_engine.h"

#include <gtest/gtest.h>

#include <cstring>
#include <set>

namespace qb::engine::test {
namespace {

namespace fs = std::filesystem;

std::set<std::string> namesBelow(const fs::path& dir) {
    std::set<std::string> names;
    if (fs::exists(dir))
        for (const auto& e : fs::recursive_directory_iterator(dir))
            names.insert(fs::relative(e.path(), dir).generic_string());
    return names;
}

struct Outcome {
    int list = -1;
    int test = -1;
    int extract = -1;
    std::vector<std::string> listed;
    int tested = 0;  // TestingFile events
    std::string detail;
};

// Lists, tests and extracts the archive at path into dest.
Outcome runAll(const std::string& path, const fs::path& dest, bool preservePaths = true) {
    Outcome out;
    ZipEngine zip;
    zip.ZipFilename = path;
    zip.ListingFile = [&](ListingFileArgs& a) { out.listed.push_back(a.sFilename); };
    out.list = zip.ListArchive();
    zip.TestingFile = [&](TestingFileArgs&) { ++out.tested; };
    out.test = zip.TestArchive(false);
    zip.UnzipToFolder = dest.string();
    zip.PreservePaths = preservePaths;
    out.extract = zip.ExtractFiles();
    out.detail = zip.lastResultDetail();
    return out;
}

// --- Names, extra fields and comments at their longest ----------------------

TEST(Limits, LongestNamesExtraFieldsAndCommentsListTestAndExtract) {
    TempDir dir;
    TestEntry plain = storedEntry("plain.txt", "plain");
    plain.centralExtra = extraField(0xcafe, std::string(65531, 'x'));
    plain.localExtra = plain.centralExtra;
    plain.comment = std::string(65535, 'c');
    std::string deep;
    while (deep.size() < 65533)
        deep += "d/";
    deep += "f";
    const std::vector<TestEntry> entries{plain, storedEntry(std::string(65535, 'n'), "long"), storedEntry(deep, "deep")};
    ASSERT_EQ(deep.size(), 65535u);
    const std::string path = dir.file("edges.zip");
    writeFile(path, buildZip(entries));

    const struct {
        bool preservePaths;
        std::set<std::string> written;
    } rows[] = {
        {true, {"plain.txt"}},       // no folder of the deep name is made
        {false, {"plain.txt", "f"}}, // without folders the deep name is just "f"
    };
    for (const auto& row : rows) {
        const fs::path dest = dir.path() / (row.preservePaths ? "paths" : "flat");
        Outcome o = runAll(path, dest, row.preservePaths);
        EXPECT_EQ(o.list, 0);
        ASSERT_EQ(o.listed.size(), 3u);
        EXPECT_EQ(o.listed[1], entries[1].name);
        EXPECT_EQ(o.listed[2], deep);
        EXPECT_EQ(o.test, 0);
        EXPECT_EQ(o.tested, 3);
        EXPECT_EQ(o.extract, static_cast<int>(ResultCode::PathTooLong)) << o.detail;
        EXPECT_LT(o.detail.size(), 400u) << "a long name is shortened in the message";
        EXPECT_EQ(namesBelow(dest), row.written);
        EXPECT_EQ(readFile((dest / "plain.txt").string()), "plain");
    }
}

// Each name next to an ordinary entry: a name the file system cannot take is
// refused on its own, before any folder of it is made, and the run goes on.
TEST(Limits, PathsTheFileSystemCannotTakeAreRefused) {
    auto chain = [](int components, std::size_t length) {
        std::string name;
        for (int i = 0; i < components; ++i)
            name += (i ? "/" : "") + std::string(length, static_cast<char>('a' + i % 26));
        return name;
    };
    const struct {
        const char* label;
        std::string name;
        bool refused;
    } rows[] = {
        {"a name of 255 bytes", std::string(255, 'n'), false},
        {"a name of 256 bytes", std::string(256, 'n'), true},
        {"a folder entry of 300 bytes", std::string(300, 'f') + "/", true},
        {"a long name deep down", chain(3, 10) + "/" + std::string(256, 'x'), true},
        {"a path of about 3,000 bytes", chain(15, 200), false},
        {"a path of about 5,000 bytes", chain(25, 200), true},
    };
    for (const auto& row : rows) {
        TempDir dir;
        const std::string path = dir.file("a.zip");
        writeFile(path, buildZip({storedEntry(row.name, "data"), storedEntry("after.txt", "after")}));
        const fs::path dest = dir.path() / "out";
        ZipEngine zip;
        zip.ZipFilename = path;
        zip.UnzipToFolder = dest.string();
        const int rc = zip.ExtractFiles();
        EXPECT_EQ(rc, row.refused ? static_cast<int>(ResultCode::PathTooLong) : 0) << row.label << ": "
                                                                                   << zip.lastResultDetail();
        EXPECT_EQ(readFile((dest / "after.txt").string()), "after") << row.label;
        if (row.refused) {
            EXPECT_EQ(namesBelow(dest), std::set<std::string>{"after.txt"}) << row.label;
        } else {
            EXPECT_EQ(readFile((dest / row.name).string()), "data") << row.label;
        }
    }
}

// --- Entries that share their data --------------------------------------------

struct Record {
    std::string name;
    std::uint16_t method;
    std::uint32_t crc;
    std::uint32_t packed;
    std::uint32_t size;
    std::uint32_t offset;
};

std::string localHeader(const Record& r) {
    return le32(0x04034b50) + le16(20) + le16(0) + le16(r.method) + le16(0) + le16(0x5821) + le32(r.crc) +
           le32(r.packed) + le32(r.size) + le16(static_cast<std::uint16_t>(r.name.size())) + le16(0) + r.name;
}

// The local part as given, then a central directory of records.
std::string withDirectory(const std::string& local, const std::vector<Record>& records) {
    std::string central;
    for (const Record& r : records)
        central += le32(0x02014b50) + le16((3 << 8) | 20) + le16(20) + le16(0) + le16(r.method) + le16(0) +
                   le16(0x5821) + le32(r.crc) + le32(r.packed) + le32(r.size) +
                   le16(static_cast<std::uint16_t>(r.name.size())) + le16(0) + le16(0) + le16(0) + le16(0) +
                   le32(0100644u << 16) + le32(r.offset) + r.name;
    const auto count = static_cast<std::uint16_t>(records.size());
    return local + central + le32(0x06054b50) + le16(0) + le16(0) + le16(count) + le16(count) +
           le32(static_cast<std::uint32_t>(central.size())) + le32(static_cast<std::uint32_t>(local.size())) + le16(0);
}

// One deflated megabyte of zeros behind one local header, named by 64
// central records: 64 MB from 1 kB.
std::string sharedKernel() {
    const std::string plain(1 << 20, '\0');
    const std::string packed = deflateOf(plain);
    Record kernel{"kernel", 8, crcOf(plain), static_cast<std::uint32_t>(packed.size()), 1u << 20, 0};
    std::vector<Record> records;
    for (int i = 0; i < 64; ++i) {
        Record r = kernel;
        r.name = "copy" + std::to_string(100 + i);
        records.push_back(r);
    }
    return withDirectory(localHeader(kernel) + packed, records);
}

// The quoted form: the stored data of the first entry is the second entry,
// local header and all. order gives the central order (0 = outer entry).
std::string quoted(const std::vector<int>& order) {
    Record inner{"inner", 0, crcOf("hello"), 5, 5, 0};
    const std::string innerBytes = localHeader(inner) + "hello";
    Record outer{"outer", 0, crcOf(innerBytes), static_cast<std::uint32_t>(innerBytes.size()),
                 static_cast<std::uint32_t>(innerBytes.size()), 0};
    inner.offset = static_cast<std::uint32_t>(localHeader(outer).size());
    const Record both[] = {outer, inner};
    std::vector<Record> records;
    for (int i : order)
        records.push_back(both[i]);
    return withDirectory(localHeader(outer) + innerBytes, records);
}

// Three entries whose central records come in reverse file order: nothing shared.
std::string reversedButSeparate() {
    std::string local;
    std::vector<Record> records;
    for (const char* text : {"first", "second", "third"}) {
        Record r{std::string(text) + ".txt", 0, crcOf(text), static_cast<std::uint32_t>(std::strlen(text)),
                 static_cast<std::uint32_t>(std::strlen(text)), static_cast<std::uint32_t>(local.size())};
        local += localHeader(r) + text;
        records.insert(records.begin(), r);
    }
    return withDirectory(local, records);
}

TEST(Limits, EntriesThatShareDataAreRefusedBeforeAnythingIsWritten) {
    const struct {
        const char* label;
        std::string bytes;
        bool bomb;
        std::size_t listedBeforeRefusal;
    } rows[] = {
        {"64 records naming one local entry", sharedKernel(), true, 1},
        {"an entry inside another one's data", quoted({0, 1}), true, 1},
        {"the same, records out of file order", quoted({1, 0}), true, 2},
        {"records out of file order, nothing shared", reversedButSeparate(), false, 3},
    };
    for (const auto& row : rows) {
        TempDir dir;
        const std::string path = dir.file("a.zip");
        writeFile(path, row.bytes);
        const fs::path dest = dir.path() / "out";
        Outcome o = runAll(path, dest);
        const int expected = row.bomb ? static_cast<int>(ResultCode::OverlappingEntries) : 0;
        EXPECT_EQ(o.list, expected) << row.label;
        EXPECT_EQ(o.listed.size(), row.listedBeforeRefusal) << row.label;
        EXPECT_EQ(o.test, expected) << row.label;
        EXPECT_EQ(o.extract, expected) << row.label << ": " << o.detail;
        if (row.bomb) {
            EXPECT_EQ(o.tested, 0) << row.label;
            EXPECT_TRUE(namesBelow(dest).empty()) << row.label;
            EXPECT_NE(o.detail.find("overlap"), std::string::npos) << o.detail;
        } else {
            EXPECT_EQ(namesBelow(dest), (std::set<std::string>{"first.txt", "second.txt", "third.txt"}));
        }
        // Info-ZIP's unzip draws the same line.
        if (peerTool("unzip")) {
            RunResult r = run({"unzip", "-t", path});
            EXPECT_EQ(r.exitCode != 0, row.bomb) << row.label << "\n" << r.out << r.err;
        }
    }
}

// The same refusal for the operations that copy entries: a bomb copied raw
// entry by entry would grow to the sum of its overlapping parts.
TEST(Limits, EntriesThatShareDataAreNotCopiedIntoANewArchive) {
    TempDir dir;
    const std::string path = dir.file("bomb.zip");
    const std::string bytes = sharedKernel();
    writeFile(path, bytes);
    writeFile(dir.file("new.txt"), "new");
    ZipEngine zip;
    zip.ZipFilename = path;
    zip.FilesToProcess = dir.file("new.txt");
    EXPECT_EQ(zip.CompressFiles(), static_cast<int>(ResultCode::OverlappingEntries));
    zip.FilesToProcess = "copy100";
    EXPECT_EQ(zip.RemoveArchiveFiles(), static_cast<int>(ResultCode::OverlappingEntries));
    EXPECT_EQ(readFile(path), bytes);
}

}  // namespace
}  // namespace qb::engine::test
