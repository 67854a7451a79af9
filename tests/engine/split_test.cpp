// Split archives: zip -s disk sets and byte splits read as one archive, and a
// missing part is asked for through InsertDisk.

#include "extract_support.h"
#include "test_support.h"

#include "engine/split_source.h"
#include "engine/zip_engine.h"

#include <gtest/gtest.h>

namespace qb::engine::test {
namespace {

namespace fs = std::filesystem;

// One split archive: the source it was made from, the part that is opened, and every part on disk.
struct SplitSet {
    fs::path src;
    std::string archive;                 // the file a user opens
    std::vector<std::string> parts;      // every part, in order
};

// zip -s 64k: archive.z01, archive.z02, ..., archive.zip.
SplitSet diskSet(const TempDir& dir) {
    SplitSet s{dir.path() / "src", dir.file("archive.zip"), {}};
    makeSourceTree(s.src);
    // zip -s writes the numbered .zNN parts first and the .zip last, all 64k or less, so the
    // source tree must be big enough to give at least three parts.
    RunResult r = run({"zip", "-q", "-r", "-s", "64k", dir.file("archive.zip"), "text.txt", "random.bin", "empty.txt", "sub"},
                      s.src.string());
    EXPECT_EQ(r.exitCode, 0) << r.err;
    // Probing stops at the first number with no file, and the .zip is then appended, so parts ends
    // with the file that is opened.
    for (int n = 1; fs::exists(dir.file("archive.z0" + std::to_string(n))); ++n)
        s.parts.push_back(dir.file("archive.z0" + std::to_string(n)));
    s.parts.push_back(s.archive);
    return s;
}

// An ordinary archive cut into 50,000-byte pieces: archive.zip.001, .002, ...
SplitSet byteSplit(const TempDir& dir) {
    SplitSet s{dir.path() / "src", dir.file("archive.zip.001"), {}};
    makeSourceTree(s.src);
    RunResult r = run({"zip", "-q", "-r", dir.file("whole.zip"), "text.txt", "random.bin", "empty.txt", "sub"}, s.src.string());
    EXPECT_EQ(r.exitCode, 0) << r.err;
    const std::string whole = readFile(dir.file("whole.zip"));
    fs::remove(dir.file("whole.zip"));
    // The archive is cut every 50,000 bytes; a 120,000-byte archive gives .001 and .002 of 50,000
    // bytes each and .003 with the last 20,000. %03zu zero-pads the number to three digits.
    for (std::size_t at = 0, n = 1; at < whole.size(); at += 50000, ++n) {
        char name[32];
        std::snprintf(name, sizeof name, "archive.zip.%03zu", n);
        s.parts.push_back(dir.file(name));
        writeFile(s.parts.back(), whole.substr(at, 50000));
    }
    return s;
}

struct Kind {
    const char* name;
    SplitSet (*make)(const TempDir&);
    int missingNumber;  // what InsertDisk reports for the part the test removes (parts[1])
};

// Lets gtest print a parameter by its name instead of its raw bytes.
void PrintTo(const Kind& k, std::ostream* os) { *os << k.name; }

class Split : public ::testing::TestWithParam<Kind> {};

TEST_P(Split, ExtractsAndTestsAcrossParts) {
    QB_REQUIRE_TOOLS("zip");
    TempDir dir;
    SplitSet s = GetParam().make(dir);
    // Three parts or more means parts[1] is a middle part, which the next test hides.
    ASSERT_GE(s.parts.size(), 3u);
    ZipEngine engine;
    engine.ZipFilename = s.archive;
    engine.UnzipToFolder = dir.file("out");
    EXPECT_EQ(engine.ExtractFiles(), 0) << engine.lastResultDetail();
    EXPECT_EQ(readTree(dir.path() / "out"), readTree(s.src));
    EXPECT_EQ(engine.TestArchive(true), 0) << engine.lastResultDetail();
    std::size_t listed = 0;
    // The count only has to reach the number of entries that readTree finds in the source tree.
    engine.ListingFile = [&listed](ListingFileArgs&) { ++listed; };
    EXPECT_EQ(engine.ListArchive(), 0) << engine.lastResultDetail();
    EXPECT_GE(listed, readTree(s.src).size());

    // Entry by entry through 31-byte reads as well.
    std::unique_ptr<ByteSource> source;
    std::string detail;
    ASSERT_EQ(openArchiveSource(s.archive, nullptr, source, detail), ResultCode::Success);
    // 31-byte reads make headers and data straddle the boundaries between parts as well as between
    // reads.
    ChunkedByteSource chunked(*source, 31);
    ResultCode rc;
    EXPECT_EQ(readEntries(chunked, "", rc), readTree(s.src));
    EXPECT_EQ(rc, ResultCode::Success);
}

TEST_P(Split, MissingPartIsAskedForUntilItAppearsOrTheHandlerDeclines) {
    QB_REQUIRE_TOOLS("zip");
    TempDir dir;
    SplitSet s = GetParam().make(dir);
    const std::string hidden = dir.file("hidden");
    // Renaming rather than deleting keeps the part so the handler can put it back later.
    fs::rename(s.parts[1], hidden);

    ZipEngine engine;
    engine.ZipFilename = s.archive;
    engine.UnzipToFolder = dir.file("out");
    std::vector<int> asked;
    engine.InsertDisk = [&](InsertDiskArgs& a) {
        asked.push_back(a.lDiskNumber);
        // Declining ends the run with MissingSplitPart after exactly one request, and nothing may
        // be extracted.
        a.bDiskInserted = false;
    };
    EXPECT_EQ(engine.ExtractFiles(), static_cast<int>(ResultCode::MissingSplitPart));
    EXPECT_EQ(asked, std::vector<int>{GetParam().missingNumber});
    EXPECT_FALSE(fs::exists(dir.path() / "out" / "text.txt"));

    // Asked twice: the first answer says "inserted" without doing it, the second restores the part.
    asked.clear();
    // The first answer claims the disk is inserted while the file is still absent, so the engine
    // asks again for the same number; on the second request the part is restored and extraction
    // succeeds.
    engine.InsertDisk = [&](InsertDiskArgs& a) {
        asked.push_back(a.lDiskNumber);
        if (asked.size() == 2)
            fs::rename(hidden, s.parts[1]);
        a.bDiskInserted = true;
    };
    EXPECT_EQ(engine.ExtractFiles(), 0) << engine.lastResultDetail();
    EXPECT_EQ(asked, (std::vector<int>{GetParam().missingNumber, GetParam().missingNumber}));
    EXPECT_EQ(readTree(dir.path() / "out"), readTree(s.src));
}

INSTANTIATE_TEST_SUITE_P(Kinds, Split,
                         ::testing::Values(Kind{"disk_set", diskSet, 2}, Kind{"byte_split", byteSplit, 2}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(SplitDiskSet, OnlyTheLastPartPresentAsksForTheFirst) {
    QB_REQUIRE_TOOLS("zip");
    TempDir dir;
    SplitSet s = diskSet(dir);
    // The .zip alone, without its earlier parts: asked for the first part (1).
    for (std::size_t i = 0; i + 1 < s.parts.size(); ++i)
        fs::remove(s.parts[i]);
    ZipEngine engine;
    engine.ZipFilename = s.archive;
    std::vector<int> asked;
    // This handler never sets bDiskInserted, and the test expects a single request for part 1
    // followed by MissingSplitPart.
    engine.InsertDisk = [&](InsertDiskArgs& a) { asked.push_back(a.lDiskNumber); };
    EXPECT_EQ(engine.TestArchive(true), static_cast<int>(ResultCode::MissingSplitPart));
    EXPECT_EQ(asked, std::vector<int>{1});
}

}  // namespace
}  // namespace qb::engine::test
