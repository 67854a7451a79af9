// Extraction onto a disk that fills up: the run stops with DiskFull while a
// reserve is still free; the entry being written leaves nothing, not even a
// temporary name; the files finished before it are whole; the archive is not
// touched. Each case mounts a tmpfs of a few megabytes (root only: skipped
// otherwise).

#include "small_disk.h"
#include "test_support.h"
#include "write_test_support.h"

#include "engine/zip_engine.h"

#include <gtest/gtest.h>

#include <fstream>
#include <set>

namespace qb::engine::test {
namespace {

namespace fs = std::filesystem;
using qb::test::SmallDisk;

constexpr std::uint64_t MiB = 1 << 20;
const int kDiskFull = static_cast<int>(ResultCode::DiskFull);

// Makes archive of the items (built in a folder beside it).
void makeArchive(const TempDir& dir, const std::string& archive, const std::vector<TreeItem>& items) {
    const fs::path src = dir.path() / "src";
    fs::remove_all(src);
    makeTree(src, items);
    ASSERT_EQ(compressFrom(src, archive, "*", [](ZipEngine& zip) { zip.ProcessSubfolders = true; }), 0);
}

// What a stopped extraction may leave: only whole files of the archive, no temporaries.
void expectOnlyWholeFiles(const fs::path& dest, const std::vector<TreeItem>& items, const std::string& label) {
    std::map<std::string, std::string> expected;
    for (const TreeItem& item : items)
        expected[item.name] = item.content;
    if (!fs::exists(dest))
        return;
    for (const auto& e : fs::recursive_directory_iterator(dest)) {
        const std::string name = fs::relative(e.path(), dest).generic_string();
        if (e.is_directory())
            continue;
        ASSERT_TRUE(expected.count(name)) << label << ": unexpected " << name;
        EXPECT_TRUE(readFile(e.path().string()) == expected[name]) << label << ": " << name << " is not whole";
    }
}

// The message names the cause (the folders of these tests have "disk" in their names).
bool saysDiskFull(const std::string& text) {
    return text.find("the disk was full") != std::string::npos || text.find("the disk is full") != std::string::npos;
}

std::vector<TreeItem> zeros(const std::string& name, std::size_t size) { return {{name, std::string(size, '\0')}}; }

std::vector<TreeItem> severalNoisyFiles(int count, std::size_t size) {
    std::vector<TreeItem> items;
    for (int i = 0; i < count; ++i)
        items.push_back({std::to_string(100 + i) + ".bin", noise(size, 7u + static_cast<std::uint32_t>(i))});
    return items;
}

std::vector<TreeItem> tinyFiles(int count) {
    std::vector<TreeItem> items;
    for (int i = 0; i < count; ++i)
        items.push_back({std::to_string(100 + i) + ".txt", "x"});
    return items;
}

TEST(DiskFull, ExtractionStopsBeforeTheDiskIsFull) {
    const struct {
        const char* label;
        std::uint64_t disk;
        std::string options;
        std::vector<TreeItem> items;
        unsigned threads;
        bool archiveOnDisk;   // the archive lies on the disk that fills
        std::size_t atLeast;  // files that must have come out before the stop
    } rows[] = {
        {"an entry larger than the disk", 2 * MiB, "", zeros("big.bin", 3 * MiB), 1, false, 0},
        {"an entry that would eat into the reserve", 2 * MiB, "", zeros("big.bin", 1536 * 1024), 1, false, 0},
        {"an expanding entry, the archive on the same disk", 4 * MiB, "", zeros("big.bin", 8 * MiB), 1, true, 0},
        {"files on worker threads", 2 * MiB, "", severalNoisyFiles(12, 300 * 1024), 4, false, 1},
        {"files in order", 2 * MiB, "", severalNoisyFiles(12, 300 * 1024), 1, false, 1},
        {"no inodes left", 2 * MiB, "nr_inodes=6", tinyFiles(12), 2, false, 1},
    };
    for (const auto& row : rows) {
        SmallDisk disk(row.disk, row.options);
        QB_REQUIRE_SMALL_DISK(disk);
        TempDir dir;
        std::string archive = dir.file("a.zip");
        makeArchive(dir, archive, row.items);
        if (row.archiveOnDisk) {
            const std::string moved = (disk.path() / "a.zip").string();
            fs::copy_file(archive, moved);
            archive = moved;
        }
        const std::string before = readFile(archive);
        const fs::path dest = disk.path() / "out";

        ZipEngine zip;
        zip.ZipFilename = archive;
        zip.UnzipToFolder = dest.string();
        zip.ThreadCount = row.threads;
        std::int64_t completed = 0;
        zip.ProcessCompleted = [&](ProcessCompletedArgs& a) { completed = a.lFilesProcessed; };
        EXPECT_EQ(zip.ExtractFiles(), kDiskFull) << row.label;
        EXPECT_TRUE(saysDiskFull(zip.lastResultDetail())) << row.label << ": " << zip.lastResultDetail();
        expectOnlyWholeFiles(dest, row.items, row.label);
        std::size_t files = 0;
        if (fs::exists(dest))
            for (const auto& e : fs::recursive_directory_iterator(dest))
                files += e.is_regular_file() ? 1 : 0;
        EXPECT_GE(files, row.atLeast) << row.label;
        EXPECT_EQ(static_cast<std::size_t>(completed), files) << row.label << ": the files reported are the files written";
        EXPECT_LT(files, row.items.size()) << row.label;
        EXPECT_TRUE(readFile(archive) == before) << row.label;
    }
}

// Another program takes the space while a large entry is being written: the
// free space is read again on the way, and the entry is given up.
TEST(DiskFull, SpaceTakenWhileAnEntryIsWritten) {
    SmallDisk disk(64 * MiB);
    QB_REQUIRE_SMALL_DISK(disk);
    TempDir dir;
    const std::string archive = dir.file("a.zip");
    const auto items = zeros("large.bin", 40 * MiB);
    makeArchive(dir, archive, items);
    const fs::path dest = disk.path() / "out";
    const fs::path filler = disk.path() / "filler";

    ZipEngine zip;
    zip.ZipFilename = archive;
    zip.UnzipToFolder = dest.string();
    zip.ThreadCount = 1;
    bool filled = false;
    zip.FileStatus = [&](FileStatusArgs& a) {
        if (filled || a.lBytesProcessed < static_cast<std::int64_t>(MiB))
            return;
        filled = true;
        // Leaves 20 MB: enough for the next writes, not for the rest of the entry.
        std::ofstream out(filler, std::ios::binary);
        const std::string block(MiB, 'f');
        for (int i = 0; i < 42; ++i)
            out.write(block.data(), static_cast<std::streamsize>(block.size()));
    };
    EXPECT_EQ(zip.ExtractFiles(), kDiskFull) << zip.lastResultDetail();
    EXPECT_TRUE(filled);
    EXPECT_NE(zip.lastResultDetail().find("stopped before the disk was full"), std::string::npos)
        << zip.lastResultDetail();
    EXPECT_EQ(disk.contents(), (std::set<std::string>{"filler", "out/"}));
}

// The self-extractor runs the same extraction and says what happened.
TEST(DiskFull, SelfExtractorReportsAFullDisk) {
    SmallDisk disk(2 * MiB);
    QB_REQUIRE_SMALL_DISK(disk);
    TempDir dir;
    const std::string archive = dir.file("a.zip");
    makeArchive(dir, archive, {{"small.txt", "small"}, {"zeros.bin", std::string(3 * MiB, '\0')}});
    const std::string exe = dir.file("a.run");
    RunResult made = run({QB_TOOL_PATH, "sfx", archive, exe});
    ASSERT_EQ(made.exitCode, 0) << made.err;
    const fs::path dest = disk.path() / "out";
    RunResult r = run({exe, "--text", "--yes", "-d", dest.string()});
    EXPECT_EQ(r.exitCode, 1) << r.out << r.err;
    EXPECT_TRUE(saysDiskFull(r.out + r.err)) << r.out << r.err;
    for (const std::string& name : disk.contents())
        EXPECT_TRUE(name == "out/" || name == "out/small.txt") << name;
}

}  // namespace
}  // namespace qb::engine::test
