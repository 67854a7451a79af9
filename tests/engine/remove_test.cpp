// RemoveArchiveFiles: the rest of the archive is kept byte for byte, peers
// accept the result, and a failure or abort leaves the original untouched.

#include "extract_support.h"
#include "test_support.h"
#include "zip_builder.h"

#include "engine/zip_engine.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

namespace qb::engine::test {
namespace {

namespace fs = std::filesystem;

// Reads every entry's name and unpacked content through the engine's reader, with password for
// encrypted entries; both the open and the read must succeed.
std::map<std::string, std::string> entriesOf(const std::string& archive, const std::string& password = {}) {
    std::unique_ptr<FileByteSource> file;
    EXPECT_EQ(FileByteSource::open(archive, file), ResultCode::Success);
    ResultCode rc;
    auto out = readEntries(*file, password, rc);
    EXPECT_EQ(rc, ResultCode::Success);
    return out;
}

// A TestEntry with only name and data set; its other fields keep their defaults.
TestEntry stored(std::string name, std::string data) {
    TestEntry e;
    e.name = std::move(name);
    e.data = std::move(data);
    return e;
}

// An archive path with the contents read from it before any removal, the baseline each expected
// map is built from.
struct Made {
    std::string archive;
    std::map<std::string, std::string> entries;
};

// Runs the archiver command with src as its working folder, so the archive is written into src
// itself, then moves it out to the test folder and records its contents.
Made makeArchive(const TempDir& dir, const std::vector<std::string>& argv, const std::string& password = {}) {
    const fs::path src = dir.path() / "src";
    makeSourceTree(src);
    RunResult r = run(argv, src.string());
    EXPECT_EQ(r.exitCode, 0) << r.out << r.err;
    Made m{dir.file("archive.zip"), {}};
    fs::rename(src / "archive.zip", m.archive);
    m.entries = entriesOf(m.archive, password);
    return m;
}

TEST(Remove, KeepsTheOtherEntriesAndPeersAcceptTheResult) {
    QB_REQUIRE_TOOLS("zip", "7zz", "unzip");
    struct Row {
        const char* name;
        std::vector<std::string> argv;
        const char* password;
        const char* patterns;
        std::vector<std::string> gone;
    };
    // archive.zip comes first because zip and 7zz both take the archive name before the files to
    // add.
    const std::vector<std::string> inputs{"archive.zip", "text.txt", "random.bin", "empty.txt", "sub"};
    auto with = [&](std::vector<std::string> a) {
        a.insert(a.end(), inputs.begin(), inputs.end());
        return a;
    };
    // Each row gives the archiver command, the password to read with, the FilesToProcess lines and
    // the names that must disappear; in the streamed row the piped text is stored under the name
    // '-', which the pattern removes by exact name.
    const Row rows[] = {
        {"zip", with({"zip", "-q", "-r"}), "", "random.bin", {"random.bin"}},
        {"zip-folder", with({"zip", "-q", "-r"}), "", "sub/*", {"sub/deeper/small.txt"}},
        {"zip-encrypted", with({"zip", "-q", "-r", "-e", "-P", "pw"}), "pw", "text.txt\nempty.txt", {"text.txt", "empty.txt"}},
        {"7zz-descriptors", with({"7zz", "a", "-bd", "-tzip", "-mem=AES256", "-ppw"}), "pw", "*.bin", {"random.bin"}},
        // Data descriptors: zip writes them when it reads from a pipe-like source (-fd forces them).
        {"zip-streamed", {"sh", "-c", "cat text.txt | zip -q archive.zip - && zip -q archive.zip random.bin"}, "", "-", {"-"}},
    };
    for (const Row& row : rows) {
        TempDir dir;
        Made m = makeArchive(dir, row.argv, row.password);
        auto expected = m.entries;
        // Each name to remove must exist in the baseline, which catches a row naming an entry the
        // archiver did not write.
        for (const auto& g : row.gone)
            ASSERT_EQ(expected.erase(g), 1u) << row.name << " " << g;

        ZipEngine engine;
        engine.ZipFilename = m.archive;
        engine.FilesToProcess = row.patterns;
        std::vector<std::string> removed;
        engine.RemovingFile = [&](RemovingFileArgs& a) { removed.push_back(a.sFilename); };
        EXPECT_EQ(engine.RemoveArchiveFiles(), 0) << row.name << ": " << engine.lastResultDetail();
        // Folder entries go too, but have no data to compare.
        EXPECT_GE(removed.size(), row.gone.size()) << row.name;
        EXPECT_EQ(entriesOf(m.archive, row.password), expected) << row.name;
        if (row.argv[0] != "7zz") {  // unzip cannot read AES
            RunResult unzip = run({"unzip", "-t", "-P", row.password, m.archive});
            EXPECT_EQ(unzip.exitCode, 0) << row.name << unzip.out << unzip.err;
        }
        RunResult sevenZip = run({"7zz", "t", std::string("-p") + row.password, m.archive});
        EXPECT_EQ(sevenZip.exitCode, 0) << row.name << sevenZip.out << sevenZip.err;
        engine.FilesToProcess.clear();
        engine.EncryptionPassword = row.password;
        EXPECT_EQ(engine.TestArchive(true), 0) << row.name;
    }
}

TEST(Remove, EmptySelectionOrNoMatchRemovesNothing) {
    TempDir dir;
    const std::string archive = dir.file("a.zip");
    writeFile(archive, buildZip({stored("a.txt", "a"), stored("b.txt", "b")}));
    const std::string before = readFile(archive);
    for (const char* patterns : {"", "\n", "nothing*"}) {
        ZipEngine engine;
        engine.ZipFilename = archive;
        engine.FilesToProcess = patterns;
        bool raised = false;
        engine.RemovingFile = [&](RemovingFileArgs&) { raised = true; };
        EXPECT_EQ(engine.RemoveArchiveFiles(), static_cast<int>(ResultCode::NothingToDo)) << patterns;
        EXPECT_FALSE(raised);
        EXPECT_EQ(readFile(archive), before);
    }
}

TEST(Remove, AbortFromRemovingFileLeavesTheOriginalIdentical) {
    TempDir dir;
    const std::string archive = dir.file("a.zip");
    writeFile(archive, buildZip({stored("a.txt", "a"), stored("b.txt", "b"), stored("c.txt", "c")}));
    const std::string before = readFile(archive);
    ZipEngine engine;
    engine.ZipFilename = archive;
    engine.FilesToProcess = "a.txt\nc.txt";
    // Abort is set from inside the callback for c.txt, after a.txt has matched too; the folder
    // check below also fails if a temporary file is left beside the archive.
    engine.RemovingFile = [&](RemovingFileArgs& a) {
        if (a.sFilename == "c.txt")
            engine.Abort = true;
    };
    EXPECT_EQ(engine.RemoveArchiveFiles(), static_cast<int>(ResultCode::Aborted));
    EXPECT_EQ(readFile(archive), before);
    std::set<std::string> left;
    for (const auto& e : fs::directory_iterator(dir.path()))
        left.insert(e.path().filename().string());
    EXPECT_EQ(left, (std::set<std::string>{"a.zip"}));
}

TEST(Remove, FailureToWriteLeavesTheOriginalIdentical) {
    // Root ignores the folder's missing write bit, so the write would not fail.
    if (::geteuid() == 0)
        GTEST_SKIP() << "root writes into read-only folders";
    TempDir dir;
    fs::create_directory(dir.path() / "ro");
    const std::string archive = dir.file("ro/a.zip");
    writeFile(archive, buildZip({stored("a.txt", "a"), stored("b.txt", "b")}));
    const std::string before = readFile(archive);
    // Without write permission on ro, no temporary or replacement file can be created next to the
    // archive.
    fs::permissions(dir.path() / "ro", fs::perms::owner_read | fs::perms::owner_exec);
    ZipEngine engine;
    engine.ZipFilename = archive;
    engine.FilesToProcess = "a.txt";
    EXPECT_EQ(engine.RemoveArchiveFiles(), static_cast<int>(ResultCode::CannotCreateOutput));
    fs::permissions(dir.path() / "ro", fs::perms::owner_all);
    EXPECT_EQ(readFile(archive), before);
}

TEST(Remove, DamagedEntryToKeepStopsTheRemovalAndLeavesTheOriginal) {
    TempDir dir;
    const std::string archive = dir.file("a.zip");
    std::string bytes = buildZip({stored("a.txt", "a"), stored("b.txt", "b"), stored("c.txt", "c")});
    // Break the local header of b.txt, which is to be kept.
    const std::size_t at = bytes.find("PK\x03\x04", 1);
    ASSERT_NE(at, std::string::npos);
    // Searching from offset 1 skips the first local header and lands on b.txt's; changing byte 2
    // of its signature makes that header unreadable.
    bytes[at + 2] = 'X';
    writeFile(archive, bytes);
    ZipEngine engine;
    engine.ZipFilename = archive;
    engine.FilesToProcess = "a.txt";
    EXPECT_EQ(engine.RemoveArchiveFiles(), static_cast<int>(ResultCode::DamagedArchive));
    EXPECT_EQ(readFile(archive), bytes);
    // Only a.zip may remain in the folder; a leftover temporary would raise the count.
    EXPECT_EQ(std::distance(fs::directory_iterator(dir.path()), fs::directory_iterator()), 1);
}

TEST(Remove, KeepsTheStubCommentAndModeAndUsesTheTempFolder) {
    TempDir dir;
    const std::string archive = dir.file("a.zip");
    ArchiveOptions options;
    // The prefix before the first entry must survive at offset 0, which the rfind check with
    // position 0 tests below.
    options.prefix = "#!stub program\n";
    options.comment = "the archive comment";
    writeFile(archive, buildZip({stored("a.txt", "a"), stored("b.txt", "bb"), stored("c.txt", "ccc")}, options));
    // An uncommon mode, read-write for the owner and read for the group, shows whether the
    // replacement file takes over the original's permissions.
    fs::permissions(archive, fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read);
    fs::create_directory(dir.path() / "tmp");
    ZipEngine engine;
    engine.ZipFilename = archive;
    engine.FilesToProcess = "b.txt";
    engine.UseTempFile = true;
    engine.TempFolder = dir.file("tmp");
    EXPECT_EQ(engine.RemoveArchiveFiles(), 0) << engine.lastResultDetail();
    const std::string after = readFile(archive);
    EXPECT_EQ(after.rfind("#!stub program\n", 0), 0u);
    EXPECT_NE(after.find("the archive comment"), std::string::npos);
    EXPECT_EQ(entriesOf(archive), (std::map<std::string, std::string>{{"a.txt", "a"}, {"c.txt", "ccc"}}));
    EXPECT_EQ(fs::status(archive).permissions() & fs::perms::all,
              fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read);
    // With UseTempFile the work file goes to TempFolder, and it must be gone when the call
    // returns.
    EXPECT_TRUE(fs::is_empty(dir.path() / "tmp"));
    if (peerTool("unzip")) {
        RunResult r = run({"unzip", "-t", archive});
        EXPECT_EQ(r.exitCode, 0) << r.out;
    }
}

TEST(Remove, RemovingEveryEntryLeavesAnEmptyArchive) {
    TempDir dir;
    const std::string archive = dir.file("a.zip");
    writeFile(archive, buildZip({stored("a.txt", "a")}));
    ZipEngine engine;
    engine.ZipFilename = archive;
    engine.FilesToProcess = "*";
    EXPECT_EQ(engine.RemoveArchiveFiles(), 0);
    // 22 bytes is the end of central directory record alone with no comment, so no entry and no
    // directory bytes remain.
    EXPECT_EQ(readFile(archive).size(), 22u);
    int listed = 0;
    engine.ListingFile = [&](ListingFileArgs&) { ++listed; };
    engine.FilesToProcess.clear();
    EXPECT_EQ(engine.ListArchive(), 0);
    EXPECT_EQ(listed, 0);
}

TEST(Remove, ThroughALinkReplacesTheArchiveAndKeepsTheLink) {
    TempDir dir;
    fs::create_directory(dir.path() / "real");
    const std::string archive = dir.file("real/a.zip");
    writeFile(archive, buildZip({stored("a.txt", "a"), stored("b.txt", "b")}));
    const std::string link = dir.file("link.zip");
    // The link target is relative, so the check below also sees that it is not rewritten as an
    // absolute path.
    fs::create_symlink("real/a.zip", link);
    ZipEngine engine;
    engine.ZipFilename = link;
    engine.FilesToProcess = "a.txt";
    EXPECT_EQ(engine.RemoveArchiveFiles(), 0) << engine.lastResultDetail();
    ASSERT_TRUE(fs::is_symlink(link));
    EXPECT_EQ(fs::read_symlink(link), fs::path("real/a.zip"));
    EXPECT_EQ(entriesOf(archive), (std::map<std::string, std::string>{{"b.txt", "b"}}));
    // A single file in real means no temporary was left beside the target.
    EXPECT_EQ(std::distance(fs::directory_iterator(dir.path() / "real"), fs::directory_iterator()), 1);
}

// The entry count decides the Zip64 end records: 65,535 entries and more need
// them, fewer do without, whatever the source had.
TEST(Remove, ZipSixtyFourEndRecordsFollowTheEntriesThatStay) {
    std::vector<TestEntry> entries;
    // 65,540 empty stored entries named f0 to f65539; removing 2, 5 or 6 of them leaves counts on
    // each side of the 65,535 limit.
    for (int i = 0; i < 65540; ++i) {
        std::string name(1, 'f');
        name += std::to_string(i);
        entries.push_back(stored(std::move(name), ""));
    }
    // The source is built once and written fresh for each row, since each removal changes the
    // file.
    const std::string bytes = buildZip(entries);
    struct Row {
        const char* patterns;
        std::size_t left;
        bool zip64End;
    };
    // Removing f0 to f4 leaves exactly 65,535, the smallest count that keeps the Zip64 end
    // records; removing f5 as well drops to 65,534.
    const Row rows[] = {
        {"f0\nf1", 65538, true},
        {"f0\nf1\nf2\nf3\nf4", 65535, true},
        {"f0\nf1\nf2\nf3\nf4\nf5", 65534, false},
    };
    for (const Row& row : rows) {
        TempDir dir;
        const std::string archive = dir.file("a.zip");
        writeFile(archive, bytes);
        ZipEngine engine;
        engine.ZipFilename = archive;
        engine.FilesToProcess = row.patterns;
        EXPECT_EQ(engine.RemoveArchiveFiles(), 0) << row.patterns << ": " << engine.lastResultDetail();
        const std::string after = readFile(archive);
        const std::size_t zip64End = after.rfind(std::string("PK\x06\x06", 4));
        // The Zip64 end record of 56 bytes with no extensible data, its 20-byte locator and the
        // 22-byte end record without comment must be the last bytes of the file.
        EXPECT_EQ(zip64End != std::string::npos && zip64End + 56 + 20 + 22 == after.size(), row.zip64End) << row.patterns;
        const auto left = entriesOf(archive);
        EXPECT_EQ(left.size(), row.left) << row.patterns;
        EXPECT_EQ(left.count("f1"), 0u);
        // f65539 must survive in every row, so the entries past the 65,535th are kept too.
        EXPECT_EQ(left.count("f65539"), 1u);
        if (peerTool("unzip")) {
            RunResult r = run({"unzip", "-tq", archive});
            EXPECT_EQ(r.exitCode, 0) << row.patterns << r.out << r.err;
        }
    }
}

}  // namespace
}  // namespace qb::engine::test
