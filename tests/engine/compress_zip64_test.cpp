// Zip64 where the format needs it: more than 65,535 entries, and (opt-in,
// QB_SLOW_TESTS=1, as it compresses 4.1 GiB) a file over 4 GiB.

#include "write_test_support.h"

#include "engine/zip_engine.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <fcntl.h>
#include <unistd.h>

namespace qb::engine::test {
namespace {

namespace fs = std::filesystem;

// Runs each peer tool that peerTool finds against the archive and expects exit code 0; a missing
// tool is skipped, so with none installed this function checks nothing.
void peersAccept(const std::string& archive) {
    if (peerTool("unzip")) {
        // The -t option tests every entry and -qq silences the per-entry lines; output is cut to
        // 2000 characters in the message because 65,600 entries would flood it.
        RunResult r = run({"unzip", "-tqq", archive});
        EXPECT_EQ(r.exitCode, 0) << r.out.substr(0, 2000) << r.err;
    }
    if (peerTool("7zz")) {
        RunResult r = run({"7zz", "t", archive});
        EXPECT_EQ(r.exitCode, 0) << r.out.substr(0, 2000);
    }
    if (peerTool("python3")) {
        // The script prints the entry count and exits 1 when testzip returns the name of the first
        // entry with a bad CRC, or 0 when it returns None.
        RunResult r = run({"python3", "-c",
                           "import sys,zipfile\nz=zipfile.ZipFile(sys.argv[1])\nprint(len(z.infolist()))\n"
                           "sys.exit(1 if z.testzip() else 0)",
                           archive});
        EXPECT_EQ(r.exitCode, 0) << r.err;
    }
}

TEST(CompressZip64, MoreThan65535Entries) {
    TempDir dir;
    const fs::path many = dir.path() / "many";
    fs::create_directories(many);
    // 65,600 is just above 65,535, the largest count the classic 16-bit end-record field can hold,
    // so the writer must fall back to Zip64 end records.
    constexpr int kCount = 65'600;
    for (int i = 0; i < kCount; ++i) {
        int fd = ::open((many / std::to_string(i)).c_str(), O_CREAT | O_WRONLY, 0644);
        ASSERT_GE(fd, 0);
        // Only every thousandth file gets one byte, so the archive mixes empty and non-empty
        // entries while staying small.
        if (i % 1000 == 0) {
            ASSERT_EQ(::write(fd, "x", 1), 1);
        }
        ::close(fd);
    }
    const std::string archive = dir.file("many.zip");
    ASSERT_EQ(compressFrom(dir.path(), archive, "many/*"), 0);
    Listing listing = readBothWays(archive);
    EXPECT_EQ(listing.code, ResultCode::Success);
    EXPECT_TRUE(listing.layout.zip64);
    EXPECT_EQ(listing.entries.size(), static_cast<std::size_t>(kCount));
    peersAccept(archive);

    // An update of such an archive keeps every entry.
    writeFile(dir.file("one-more.txt"), "more");
    // Compressing into the existing archive adds one file; the expected 65,601 shows that the old
    // entries were carried over, not replaced.
    ASSERT_EQ(compressFrom(dir.path(), archive, "one-more.txt"), 0);
    EXPECT_EQ(readBothWays(archive).entries.size(), static_cast<std::size_t>(kCount + 1));
}

TEST(CompressZip64, FileOverFourGiB) {
    // Anything but exactly "1" skips the test, including "true" or an empty value.
    const char* slow = std::getenv("QB_SLOW_TESTS");
    if (!slow || std::string(slow) != "1")
        GTEST_SKIP() << "compresses 4.1 GiB; set QB_SLOW_TESTS=1 to run it";
    TempDir dir;
    const std::string big = dir.file("big.bin");
    {
        // Sparse: holes read as zeros, with a few real bytes to check.
        int fd = ::open(big.c_str(), O_CREAT | O_WRONLY, 0644);
        ASSERT_GE(fd, 0);
        // 4 GiB + 100 MiB = 4,294,967,296 + 104,857,600 = 4,399,824,896 bytes, which is above
        // 0xFFFFFFFF, so the size fields need Zip64 values.
        const off_t size = (4LL << 30) + (100LL << 20);
        // The last write at size - 5 also sets the file length, because pwrite past the end
        // extends the file and leaves the skipped ranges as holes.
        for (off_t at : {off_t(0), off_t(3LL << 30), size - 5})
            ASSERT_EQ(::pwrite(fd, "marks", 5, at), 5);
        ::close(fd);
    }
    // This file is written after big.bin, so its local header offset lies past 4 GiB and the
    // offset field needs Zip64 too.
    writeFile(dir.file("after.txt"), "an entry whose offset is past 4 GiB");
    const std::string archive = dir.file("big.zip");
    // The newline-separated pattern names both files; the callback sets level 1 before compressing
    // 4.1 GiB of mostly zeros.
    ASSERT_EQ(compressFrom(dir.path(), archive, "big.bin\nafter.txt", [](ZipEngine& zip) { zip.CompressionLevel = 1; }), 0);
    Listing listing = readBothWays(archive);
    ASSERT_EQ(listing.entries.size(), 2u);
    // entries[0] is big.bin; it must read back as the full 4,399,824,896 bytes, not a value cut to
    // 32 bits.
    EXPECT_EQ(listing.entries[0].lSize, (4LL << 30) + (100LL << 20));
    peersAccept(archive);
}

}  // namespace
}  // namespace qb::engine::test
