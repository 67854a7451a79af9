// WriteArchiveAs without a self-extractor module: repaired copies of archives
// the test damages. Every intact entry comes back; the result says whether
// anything was lost; the copy passes the peer tools.

#include "write_test_support.h"

#include "engine/zip_engine.h"

#include <gtest/gtest.h>

#include <functional>
#include <map>

namespace qb::engine::test {
namespace {

namespace fs = std::filesystem;

// Two large bodies leave room to damage inside their data; d/e.txt is the last entry and one byte
// long.
std::map<std::string, std::string> sourceFiles() {
    return {{"a.txt", prose(30'000)}, {"b.bin", noise(20'000)}, {"c.txt", prose(5'000) + "c"}, {"d/e.txt", "e"}};
}

// One damage case: a function that changes the archive bytes, the file names the repair must give
// back in order, and the expected WriteArchiveAs result.
struct DamageCase {
    const char* label;
    bool streamed;  // written by zip to a pipe: sizes in data descriptors
    std::function<void(std::string&)> damage;
    std::vector<std::string> kept;
    int result;
};

// The first central directory header marks where the directory begins, since every local entry
// comes before it.
std::size_t centralStart(const std::string& bytes) { return bytes.find("PK\x01\x02"); }

// Walks local headers by signature and returns the offset of the named entry's data: the 30-byte
// fixed header, then the name, then the extra field, with their lengths read little-endian at 26
// and 28.
std::size_t dataOf(const std::string& bytes, const std::string& name) {
    std::size_t header = bytes.find(std::string("PK\x03\x04", 4));
    while (header != std::string::npos) {
        const std::size_t nameLength = static_cast<unsigned char>(bytes[header + 26]) | (static_cast<unsigned char>(bytes[header + 27]) << 8);
        const std::size_t extraLength = static_cast<unsigned char>(bytes[header + 28]) | (static_cast<unsigned char>(bytes[header + 29]) << 8);
        if (bytes.compare(header + 30, nameLength, name) == 0)
            return header + 30 + nameLength + extraLength;
        // Searching on from header+4 instead of jumping by sizes lets the walk work when sizes sit
        // in data descriptors.
        header = bytes.find(std::string("PK\x03\x04", 4), header + 4);
    }
    return std::string::npos;
}

class RepairTest : public ::testing::TestWithParam<DamageCase> {};

TEST_P(RepairTest, IntactEntriesComeBack) {
    const DamageCase& c = GetParam();
    QB_REQUIRE_TOOLS("python3", "7zz");
    if (c.streamed)
        QB_REQUIRE_TOOLS("zip");
    TempDir dir;
    std::vector<TreeItem> tree;
    for (const auto& [name, content] : sourceFiles())
        tree.push_back({name, content});
    makeTree(dir.path() / "src", tree);
    const std::string archive = dir.file("damaged.zip");
    if (c.streamed) {
        // Redirecting zip's standard output gives it a target it cannot seek back in, so it writes
        // sizes after the data.
        RunResult r = run({"sh", "-c", "zip -q -r - a.txt b.bin c.txt d > " + archive}, (dir.path() / "src").string());
        ASSERT_EQ(r.exitCode, 0) << r.err;
    } else {
        ASSERT_EQ(compressFrom(dir.path() / "src", archive, "a.txt\nb.bin\nc.txt\nd/e.txt"), 0);
    }
    std::string bytes = readFile(archive);
    c.damage(bytes);
    writeFile(archive, bytes);

    ZipEngine zip;
    zip.ZipFilename = archive;
    const std::string repaired = dir.file("repaired.zip");
    // The copy must exist even when entries are lost, so the checks below still run after a 523
    // result.
    EXPECT_EQ(zip.WriteArchiveAs(repaired), c.result) << zip.lastResultDetail();
    ASSERT_TRUE(fs::exists(repaired));
    RunResult seven = run({"7zz", "t", repaired});
    EXPECT_EQ(seven.exitCode, 0) << seven.out;
    auto got = contents(repaired);
    const auto original = sourceFiles();
    std::vector<std::string> names;
    for (const auto& [name, content] : got) {
        // Folder entries end in '/' and are left out, since kept lists files only.
        if (name.back() == '/')
            continue;
        names.push_back(name);
        // original.at throws for a name not in the source, so any invented entry fails the test.
        EXPECT_TRUE(content == original.at(name)) << name;
    }
    EXPECT_EQ(names, c.kept);
}

const std::vector<std::string> kEvery{"a.txt", "b.bin", "c.txt", "d/e.txt"};

// Notable rows: cutting 30 bytes into the directory or overwriting it to the end keeps every
// entry's data and gives 0; cutting at the start of d/e.txt's data or flipping a bit 100 bytes
// into b.bin loses just that entry and gives 523; the streamed rows have no directory at all, so
// entries must be found from local headers.
INSTANTIATE_TEST_SUITE_P(
    Damage, RepairTest,
    ::testing::Values(
        DamageCase{"Intact", false, [](std::string&) {}, kEvery, 0},
        DamageCase{"TruncatedInTheDirectory", false, [](std::string& b) { b.resize(centralStart(b) + 30); }, kEvery, 0},
        DamageCase{"TruncatedInTheLastEntry", false, [](std::string& b) { b.resize(dataOf(b, "d/e.txt")); },
                   {"a.txt", "b.bin", "c.txt"}, 523},
        DamageCase{"DirectoryOverwritten", false,
                   [](std::string& b) {
                       // Every byte from the directory start to the end of the file is
                       // overwritten, end record included.
                       for (std::size_t i = centralStart(b); i < b.size(); ++i)
                           b[i] = '\x5a';
                   },
                   kEvery, 0},
        DamageCase{"OneEntryFlipped", false, [](std::string& b) { b[dataOf(b, "b.bin") + 100] ^= 0x40; },
                   {"a.txt", "c.txt", "d/e.txt"}, 523},
        DamageCase{"StreamedWithoutDirectory", true, [](std::string& b) { b.resize(centralStart(b)); }, kEvery, 0},
        DamageCase{"StreamedAndFlipped", true,
                   [](std::string& b) {
                       b[dataOf(b, "a.txt") + 10] ^= 0x01;
                       b.resize(centralStart(b));
                   },
                   {"b.bin", "c.txt", "d/e.txt"}, 523}),
    [](const auto& info) { return std::string(info.param.label); });

TEST(Repair, OntoItsOwnPathAndNothingForANonArchive) {
    TempDir dir;
    makeTree(dir.path(), {{"a.txt", prose(4000)}, {"b.txt", prose(3000)}});
    const std::string archive = dir.file("self.zip");
    ASSERT_EQ(compressFrom(dir.path(), archive, "a.txt\nb.txt"), 0);
    std::string bytes = readFile(archive);
    // With the directory cut short, the archive is repaired onto its own path and both entries
    // must come back.
    bytes.resize(centralStart(bytes) + 10);
    writeFile(archive, bytes);

    ZipEngine zip;
    zip.ZipFilename = archive;
    EXPECT_EQ(zip.WriteArchiveAs(archive), 0);
    EXPECT_EQ(readBothWays(archive).entries.size(), 2u);

    writeFile(dir.file("junk.zip"), noise(5000));
    zip.ZipFilename = dir.file("junk.zip");
    // Random bytes give 502 and no output file at all.
    EXPECT_EQ(zip.WriteArchiveAs(dir.file("out.zip")), 502);
    EXPECT_FALSE(fs::exists(dir.file("out.zip")));
}

TEST(Repair, CommandLineTool) {
    TempDir dir;
    makeTree(dir.path(), {{"a.txt", prose(4000)}});
    const std::string archive = dir.file("t.zip");
    ASSERT_EQ(compressFrom(dir.path(), archive, "a.txt"), 0);
    std::string bytes = readFile(archive);
    bytes.resize(centralStart(bytes));
    writeFile(archive, bytes);
    // The repair subcommand must report "result 0:" on stderr for an archive whose directory was
    // cut off entirely.
    RunResult r = run({QB_TOOL_PATH, "repair", archive, dir.file("fixed.zip")});
    EXPECT_EQ(r.exitCode, 0) << r.err;
    EXPECT_NE(r.err.find("result 0:"), std::string::npos);
    EXPECT_EQ(readBothWays(dir.file("fixed.zip")).entries.size(), 1u);
}

}  // namespace
}  // namespace qb::engine::test
