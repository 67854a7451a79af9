// Updating an existing archive: the four skip flags (add, add new, update,
// freshen) against times set by the test, replacement in place, raw copies
// of untouched entries, and the results for skipped, missing and vanished files.

#include "write_test_support.h"

#include "engine/byte_source.h"
#include "engine/entry_copier.h"
#include "engine/zip_engine.h"
#include "engine/zip_reader.h"

#include <gtest/gtest.h>

#include <map>
#include <memory>

namespace qb::engine::test {
namespace {

namespace fs = std::filesystem;

// The three times are ordered kOld < kArchived < kNew. Files on disk are then made newer or older
// than their archived copies.
constexpr std::int64_t kOld = 1'500'000'000;
constexpr std::int64_t kArchived = 1'600'000'000;
constexpr std::int64_t kNew = 1'700'000'000;

// Returns central-directory names in stored order. If the archive cannot be opened or read, it
// returns an empty vector, so a missing archive compares as having no entries.
std::vector<std::string> names(const std::string& archive) {
    std::vector<std::string> out;
    std::unique_ptr<FileByteSource> source;
    if (FileByteSource::open(archive, source) != ResultCode::Success)
        return out;
    ZipReader reader(*source);
    if (reader.open() != ResultCode::Success)
        return out;
    CentralEntry e;
    while (reader.next(e))
        out.push_back(e.name);
    return out;
}

// Each bool is copied into the ZipEngine flag of the same name. result is the expected return code
// of the update, and 526 appears whenever some selected file was skipped.
struct ModeCase {
    const char* label;
    bool skipIfExisting, skipIfNotExisting, skipIfOlderDate, skipIfOlderVersion;
    int result;
    const char* a;  // expected content of a.txt (made newer on disk)
    const char* b;  // of b.txt (made older on disk)
    bool cAdded;    // c.txt exists only on disk
};

class UpdateModeTest : public ::testing::TestWithParam<ModeCase> {};

TEST_P(UpdateModeTest, SkipFlagsDecidePerFile) {
    const ModeCase& c = GetParam();
    QB_REQUIRE_TOOLS("python3");
    TempDir dir;
    // The first archive holds a, b and keep, all at kArchived. Afterwards a.txt is newer on disk,
    // b.txt is older, and c.txt exists only on disk.
    makeTree(dir.path(), {{"a.txt", "a archived", false, kArchived},
                          {"b.txt", "b archived", false, kArchived},
                          {"keep.txt", "keep", false, kArchived}});
    const std::string archive = dir.file("u.zip");
    ASSERT_EQ(compressFrom(dir.path(), archive, "a.txt\nb.txt\nkeep.txt"), 0);
    makeTree(dir.path(), {{"a.txt", "a newer", false, kNew}, {"b.txt", "b older", false, kOld}, {"c.txt", "c new", false, kNew}});

    // The update list uses CRLF separators while the first run used LF, so both forms of line
    // break must split the list.
    EXPECT_EQ(compressFrom(dir.path(), archive, "a.txt\r\nb.txt\r\nc.txt",
                           [&](ZipEngine& zip) {
                               zip.SkipIfExisting = c.skipIfExisting;
                               zip.SkipIfNotExisting = c.skipIfNotExisting;
                               zip.SkipIfOlderDate = c.skipIfOlderDate;
                               zip.SkipIfOlderVersion = c.skipIfOlderVersion;
                           }),
              c.result);
    auto got = contents(archive);
    EXPECT_EQ(got["a.txt"], c.a);
    EXPECT_EQ(got["b.txt"], c.b);
    // keep.txt is not selected, so it must come through every mode unchanged.
    EXPECT_EQ(got["keep.txt"], "keep");
    EXPECT_EQ(got.count("c.txt"), c.cAdded ? 1u : 0u);
    // Replaced entries keep their place; new ones follow.
    std::vector<std::string> expected{"a.txt", "b.txt", "keep.txt"};
    if (c.cAdded)
        expected.push_back("c.txt");
    EXPECT_EQ(names(archive), expected);
}

// AddReplace sets no flags, so everything is replaced or added and the result is 0. AddNew skips a
// and b because they exist and adds c. Update skips only b, which is older on disk. Freshen drops
// c because it is not in the archive, skips b as an older version, and replaces a.
INSTANTIATE_TEST_SUITE_P(
    Modes, UpdateModeTest,
    ::testing::Values(ModeCase{"AddReplace", false, false, false, false, 0, "a newer", "b older", true},
                      // "Add new files" as the Add dialog sets it.
                      ModeCase{"AddNew", true, false, true, true, 526, "a archived", "b archived", true},
                      // quillbark-zip a --update: new files and newer versions.
                      ModeCase{"Update", false, false, true, false, 526, "a newer", "b archived", true},
                      // "Update files" as the Add dialog sets it: freshen.
                      ModeCase{"Freshen", false, true, false, true, 526, "a newer", "b archived", false}),
    [](const auto& info) { return std::string(info.param.label); });

// The archive is written by Info-ZIP, where -X leaves out the extra file attributes. Adding
// new.txt must leave keep.txt's local header and compressed data in their original bytes, copied
// rather than recompressed.
TEST(CompressUpdate, UntouchedEntriesAreCopiedByteForByte) {
    QB_REQUIRE_TOOLS("zip");
    TempDir dir;
    makeTree(dir.path(), {{"keep.txt", prose(20'000)}, {"new.txt", "new"}});
    const std::string archive = dir.file("peer.zip");
    ASSERT_EQ(run({"zip", "-q", "-9", "-X", archive, "keep.txt"}, dir.path().string()).exitCode, 0);
    const std::string before = readFile(archive);

    ASSERT_EQ(compressFrom(dir.path(), archive, "new.txt"), 0);
    const std::string after = readFile(archive);
    // Info-ZIP's local header and deflate stream of keep.txt are all still there.
    std::unique_ptr<FileByteSource> source;
    ASSERT_EQ(FileByteSource::open(archive, source), ResultCode::Success);
    // The reader is opened on the archive's earlier bytes, so measureEntry works on keep.txt
    // exactly as Info-ZIP wrote it.
    MemoryByteSource old(before);
    ZipReader reader(old);
    ASSERT_EQ(reader.open(), ResultCode::Success);
    CentralEntry keep;
    ASSERT_TRUE(reader.next(keep));
    std::uint64_t length = 0;
    std::string detail;
    // measureEntry sets length to the size of keep.txt's stored record in the old archive. That
    // many leading bytes must match in the updated file.
    ASSERT_EQ(measureEntry(old, keep, length, detail), ResultCode::Success);
    EXPECT_EQ(after.substr(0, length), before.substr(0, length));
    EXPECT_EQ(names(archive), (std::vector<std::string>{"keep.txt", "new.txt"}));
}

// A wildcard that matches nothing returns 527 and creates no file at all.
TEST(CompressUpdate, NothingSelectedLeavesNoArchive) {
    TempDir dir;
    makeTree(dir.path(), {{"docs/a.txt", "a"}});
    EXPECT_EQ(compressFrom(dir.path(), dir.file("n.zip"), "docs/*.pdf"), 527);
    EXPECT_FALSE(fs::exists(dir.file("n.zip")));
}

// A missing name returns 515 but does not stop the run; the files that do exist are still added.
TEST(CompressUpdate, MissingFileIsReportedAndTheRestIsAdded) {
    TempDir dir;
    makeTree(dir.path(), {{"a.txt", "a"}});
    const std::string archive = dir.file("m.zip");
    EXPECT_EQ(compressFrom(dir.path(), archive, "a.txt\nnot-there.txt"), 515);
    EXPECT_EQ(names(archive), std::vector<std::string>{"a.txt"});
}

TEST(CompressUpdate, FileThatVanishesKeepsTheEntryItWouldHaveReplaced) {
    QB_REQUIRE_TOOLS("python3");
    TempDir dir;
    makeTree(dir.path(), {{"a.txt", "old a"}, {"b.txt", "old b"}});
    const std::string archive = dir.file("v.zip");
    ASSERT_EQ(compressFrom(dir.path(), archive, "a.txt\nb.txt"), 0);
    makeTree(dir.path(), {{"a.txt", "new a"}, {"b.txt", "new b"}});
    // The handler deletes a.txt just before it is read. The update returns 515, the archived "old
    // a" stays, and b.txt is still replaced.
    EXPECT_EQ(compressFrom(dir.path(), archive, "a.txt\nb.txt",
                           [&](ZipEngine& zip) {
                               zip.ZipPreprocessingFile = [&](ZipPreprocessingFileArgs& args) {
                                   if (args.sFilename == "a.txt")
                                       fs::remove(dir.path() / "a.txt");
                               };
                           }),
              515);
    auto got = contents(archive);
    EXPECT_EQ(got["a.txt"], "old a");
    EXPECT_EQ(got["b.txt"], "new b");
}

// The handler can edit each file's name, method and exclusion. The second test checks the name
// after any rename, so a.txt, once renamed, is not caught by it. b.txt is excluded, which gives
// 526. The leading ".." parts are stripped, leaving "renamed/a.txt", and xMethod 0 stores that
// entry.
TEST(CompressUpdate, PreprocessingHandlerRenamesExcludesAndStores) {
    TempDir dir;
    makeTree(dir.path(), {{"a.txt", prose(5000)}, {"b.txt", "b"}, {"c.txt", "c"}});
    const std::string archive = dir.file("h.zip");
    ASSERT_EQ(compressFrom(dir.path(), archive, "*.txt",
                           [](ZipEngine& zip) {
                               zip.ZipPreprocessingFile = [](ZipPreprocessingFileArgs& args) {
                                   if (args.sFilename == "a.txt") {
                                       args.sFilename = "../../renamed/a.txt";  // never stored with ".."
                                       args.xMethod = 0;
                                   }
                                   if (args.sFilename == "b.txt")
                                       args.bExcluded = true;
                               };
                           }),
              526);
    Listing listing = readBothWays(archive);
    ASSERT_EQ(listing.entries.size(), 2u);
    EXPECT_EQ(listing.entries[0].sFilename, "renamed/a.txt");
    EXPECT_EQ(listing.entries[0].xMethod, 0);
    EXPECT_EQ(listing.entries[1].sFilename, "c.txt");
}

// a.txt gets its own comment, password, time and read-only attribute, and is appended after the
// existing entries. b.txt, renamed to old.txt, takes that entry's first position and is encrypted
// with the engine password. keep.txt is not selected, so it stays unencrypted.
TEST(CompressUpdate, PreprocessingHandlerSetsCommentPasswordTimeAndAttributes) {
    QB_REQUIRE_TOOLS("7zz");
    TempDir dir;
    makeTree(dir.path(), {{"old.txt", "old"}, {"keep.txt", "keep"}});
    const std::string archive = dir.file("p.zip");
    ASSERT_EQ(compressFrom(dir.path(), archive, "old.txt\nkeep.txt"), 0);
    makeTree(dir.path(), {{"a.txt", prose(3000), false, kOld}, {"b.txt", "bee", false, kOld}});
    ASSERT_EQ(compressFrom(dir.path(), archive, "a.txt\nb.txt",
                           [](ZipEngine& zip) {
                               zip.EncryptionPassword = "main";
                               zip.ZipPreprocessingFile = [](ZipPreprocessingFileArgs& args) {
                                   if (args.sFilename == "a.txt") {
                                       args.sComment = "first";
                                       args.sPassword = "other";
                                       args.dtLastModified = dateTimeFromUnix(kNew);
                                       args.xAttributes |= AttrReadOnly;
                                   }
                                   if (args.sFilename == "b.txt")
                                       args.sFilename = "old.txt";  // replaces that entry where it stands
                               };
                           }),
              0);
    Listing listing = readBothWays(archive);
    ASSERT_EQ(listing.entries.size(), 3u);
    EXPECT_EQ(listing.entries[0].sFilename, "old.txt");
    EXPECT_EQ(listing.entries[1].sFilename, "keep.txt");
    EXPECT_FALSE(listing.entries[1].bEncrypted);
    const EntryInfo& a = listing.entries[2];
    EXPECT_EQ(a.sFilename, "a.txt");
    EXPECT_EQ(a.sComment, "first");
    EXPECT_TRUE(a.bEncrypted);
    EXPECT_EQ(unixFromDateTime(a.dtLastModified), kNew);
    EXPECT_NE(a.xAttributes & AttrReadOnly, 0);
    // Extracting to stdout with each password shows that each entry uses the password it was
    // given.
    EXPECT_EQ(run({"7zz", "x", "-so", "-pother", archive, "a.txt"}).out, prose(3000));
    EXPECT_EQ(run({"7zz", "x", "-so", "-pmain", archive, "old.txt"}).out, "bee");
}

// FileStatus reports each file as completed in selection order. ProcessCompleted fires once, and
// CurrentOperation is checked to be 3 while it runs. lBytesProcessed is the source size, 1000 +
// 2000 = 3000.
TEST(CompressUpdate, EventsReportTheRun) {
    TempDir dir;
    makeTree(dir.path(), {{"a.txt", prose(1000)}, {"b.txt", prose(2000)}});
    std::vector<std::string> completed;
    int finished = 0;
    ProcessCompletedArgs done;
    ASSERT_EQ(compressFrom(dir.path(), dir.file("e.zip"), "a.txt\nb.txt",
                           [&](ZipEngine& zip) {
                               zip.FileStatus = [&](FileStatusArgs& a) {
                                   if (a.bFileCompleted)
                                       completed.push_back(a.sFilename);
                               };
                               zip.ProcessCompleted = [&](ProcessCompletedArgs& a) {
                                   ++finished;
                                   done = a;
                                   EXPECT_EQ(zip.CurrentOperation(), 3);
                               };
                           }),
              0);
    EXPECT_EQ(completed, (std::vector<std::string>{"a.txt", "b.txt"}));
    EXPECT_EQ(finished, 1);
    EXPECT_EQ(done.lFilesProcessed, 2);
    EXPECT_EQ(done.lBytesProcessed, 3000);
    EXPECT_EQ(done.xResult, 0);
}

}  // namespace
}  // namespace qb::engine::test

namespace qb::engine::test {
namespace {

// quillbark-zip a: options reach the engine, results reach the exit status.
TEST(AddCommand, OptionsAndResults) {
    // Runs the command-line tool at QB_TOOL_PATH on a tree inside the temp folder.
    TempDir dir;
    makeTree(dir.path(), {{"d/a.txt", prose(3000), false, kArchived}, {"d/sub/b.txt", "b", false, kArchived}});
    const std::string archive = dir.file("cli.zip");
    const std::string tool = QB_TOOL_PATH;
    const std::string cwd = dir.path().string();

    // -r walks into d, so the folders d/ and d/sub/ get entries of their own ahead of their files.
    RunResult created = run({tool, "a", "-q", "-r", "-l", "9", archive, "d"}, cwd);
    EXPECT_EQ(created.exitCode, 0) << created.err;
    EXPECT_EQ(names(archive), (std::vector<std::string>{"d/", "d/a.txt", "d/sub/", "d/sub/b.txt"}));

    makeTree(dir.path(), {{"d/a.txt", "changed", false, kNew}, {"d/c.txt", "c", false, kNew}});
    // --freshen replaces a.txt and skips c.txt, which is not in the archive. The tool still exits
    // 0 but prints "result 526:" to stderr, and the entry count stays at 4.
    RunResult fresh = run({tool, "a", "-q", "--freshen", archive, "d/a.txt", "d/c.txt"}, cwd);
    EXPECT_EQ(fresh.exitCode, 0) << fresh.err;  // 526 is benign
    EXPECT_NE(fresh.err.find("result 526:"), std::string::npos) << fresh.err;
    EXPECT_EQ(names(archive).size(), 4u);

    // --no-paths stores d/c.txt as "c.txt", which is a new name, so it becomes the fifth entry.
    // --zipcrypto with -p gives an encryption strength of 1.
    RunResult flat = run({tool, "a", "-q", "--no-paths", "-p", "pw", "--zipcrypto", archive, "d/c.txt"}, cwd);
    EXPECT_EQ(flat.exitCode, 0) << flat.err;
    Listing listing = readBothWays(archive);
    ASSERT_EQ(listing.entries.size(), 5u);
    EXPECT_EQ(listing.entries[4].sFilename, "c.txt");
    EXPECT_EQ(listing.entries[4].nEncryptionStrength, 1);

    // The three bad command lines are a level outside the range, no files to add, and an unknown
    // option. Each must exit 2 and print "result 532:".
    for (const std::vector<std::string>& bad : {std::vector<std::string>{"a", "-l", "12", archive, "d"},
                                                std::vector<std::string>{"a", archive},
                                                std::vector<std::string>{"a", "--bogus", archive, "d"}}) {
        std::vector<std::string> argv{tool};
        argv.insert(argv.end(), bad.begin(), bad.end());
        RunResult r = run(argv, cwd);
        EXPECT_EQ(r.exitCode, 2);
        EXPECT_NE(r.err.find("result 532:"), std::string::npos) << r.err;
    }
}

}  // namespace
}  // namespace qb::engine::test
