// ExtractFiles: selection, flat extraction, skip flags, restored metadata,
// passwords through InvalidPassword, damaged entries, abort and events.

#include "extract_support.h"
#include "test_support.h"
#include "zip_builder.h"

#include "engine/zip_engine.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

namespace qb::engine::test {
namespace {

namespace fs = std::filesystem;

// Builds an entry for buildZip with Unix mode bits in the upper 16 bits of the external
// attributes. The default 0100644 is a regular file with rw-r--r--; callers pass 040755-style
// modes for folder entries.
TestEntry entry(std::string name, std::string data, std::uint32_t mode = 0100644) {
    TestEntry e;
    e.name = std::move(name);
    e.data = std::move(data);
    e.externalAttributes = mode << 16;
    return e;
}

// An archive of three files, one in a folder, written by zip from real files.
std::string zipOf(const TempDir& dir, const std::vector<std::string>& extraArgs = {}) {
    // The source tree is built afresh under src and zipped there so names stay relative, then
    // moved beside src. extraArgs come before the archive name so options such as -0 or -e -P
    // apply to it.
    const fs::path src = dir.path() / "src";
    makeSourceTree(src);
    std::vector<std::string> argv{"zip", "-q", "-r"};
    argv.insert(argv.end(), extraArgs.begin(), extraArgs.end());
    for (const char* a : {"archive.zip", "text.txt", "random.bin", "empty.txt", "sub"})
        argv.push_back(a);
    RunResult r = run(argv, src.string());
    // EXPECT rather than ASSERT, because ASSERT cannot be used in a function that returns a value;
    // a failed zip run lets the calling test go on and fail on the missing archive.
    EXPECT_EQ(r.exitCode, 0) << r.err;
    const std::string archive = dir.file("archive.zip");
    fs::rename(src / "archive.zip", archive);
    return archive;
}

TEST(Extract, SelectionAndFlatExtraction) {
    TempDir dir;
    const std::string archive = dir.file("a.zip");
    writeFile(archive, buildZip({entry("top.txt", "T"), entry("d/one.txt", "1"), entry("d/e/two.txt", "2"),
                                 entry("d/e/", "", 040755), entry("d/x.bin", "X")}));
    struct Row {
        const char* patterns;
        bool preservePaths;
        std::map<std::string, std::string> expected;
    };
    // An empty pattern list selects every entry. The expected maps list only file contents, so the
    // folder entry d/e/ does not appear in them.
    const Row rows[] = {
        {"", true, {{"top.txt", "T"}, {"d/one.txt", "1"}, {"d/e/two.txt", "2"}, {"d/x.bin", "X"}}},
        {"*.txt", true, {{"top.txt", "T"}, {"d/one.txt", "1"}, {"d/e/two.txt", "2"}}},
        {"d/e/*\nx.bin", true, {{"d/e/two.txt", "2"}, {"d/x.bin", "X"}}},
        {"*", false, {{"top.txt", "T"}, {"one.txt", "1"}, {"two.txt", "2"}, {"x.bin", "X"}}},
    };
    int n = 0;
    for (const Row& row : rows) {
        ZipEngine engine;
        engine.ZipFilename = archive;
        engine.FilesToProcess = row.patterns;
        engine.PreservePaths = row.preservePaths;
        // n++ gives every row its own output folder, so files from earlier rows never show up in a
        // later row's tree.
        engine.UnzipToFolder = dir.file("out" + std::to_string(n++));
        EXPECT_EQ(engine.ExtractFiles(), 0) << row.patterns;
        EXPECT_EQ(readTree(engine.UnzipToFolder), row.expected) << row.patterns;
    }
    ZipEngine engine;
    engine.ZipFilename = archive;
    // A selection that matches no entry yields NothingToDo rather than success.
    engine.FilesToProcess = "nothing-matches";
    engine.UnzipToFolder = dir.file("none");
    EXPECT_EQ(engine.ExtractFiles(), static_cast<int>(ResultCode::NothingToDo));
}

TEST(Extract, SkipFlagsAgainstFilesOnDisk) {
    TempDir dir;
    const std::string archive = dir.file("a.zip");
    // Entries dated 2024-03-14.
    writeFile(archive, buildZip({entry("old-on-disk.txt", "new"), entry("new-on-disk.txt", "new"), entry("absent.txt", "new")}));
    struct Row {
        const char* name;
        // A pointer to the bool member to switch on, so one loop can drive each skip option in
        // turn.
        bool ZipEngine::*flag;
        std::map<std::string, std::string> expected;
    };
    // SkipIfExisting keeps both disk copies. SkipIfNotExisting leaves absent.txt uncreated. The
    // date and version options keep only new-on-disk.txt, whose disk copy is newer than the entry.
    const Row rows[] = {
        {"existing", &ZipEngine::SkipIfExisting,
         {{"old-on-disk.txt", "disk"}, {"new-on-disk.txt", "disk"}, {"absent.txt", "new"}}},
        {"not existing", &ZipEngine::SkipIfNotExisting, {{"old-on-disk.txt", "new"}, {"new-on-disk.txt", "new"}}},
        {"older date", &ZipEngine::SkipIfOlderDate,
         {{"old-on-disk.txt", "new"}, {"new-on-disk.txt", "disk"}, {"absent.txt", "new"}}},
        {"older version", &ZipEngine::SkipIfOlderVersion,
         {{"old-on-disk.txt", "new"}, {"new-on-disk.txt", "disk"}, {"absent.txt", "new"}}},
    };
    for (const Row& row : rows) {
        const fs::path out = dir.path() / (std::string("out-") + row.name);
        fs::create_directories(out);
        // Two files exist before extraction with content "disk". old-on-disk.txt is then set back
        // about ten years so it is older than its entry, while new-on-disk.txt keeps the current
        // time, which is later than the entry's.
        writeFile((out / "old-on-disk.txt").string(), "disk");
        writeFile((out / "new-on-disk.txt").string(), "disk");
        fs::last_write_time(out / "old-on-disk.txt", fs::last_write_time(out / "old-on-disk.txt") - std::chrono::hours(24 * 365 * 10));
        ZipEngine engine;
        engine.ZipFilename = archive;
        engine.UnzipToFolder = out.string();
        engine.*(row.flag) = true;
        std::int64_t skipped = -1;
        engine.ProcessCompleted = [&](ProcessCompletedArgs& a) { skipped = a.lFilesSkipped; };
        // Every row skips at least one entry, so each run returns FilesSkipped rather than 0.
        EXPECT_EQ(engine.ExtractFiles(), static_cast<int>(ResultCode::FilesSkipped)) << row.name;
        EXPECT_EQ(readTree(out), row.expected) << row.name;
        // SkipIfExisting skips both files already present, giving 2. Every other option skips
        // exactly one entry: absent.txt, or new-on-disk.txt.
        EXPECT_EQ(skipped, row.name == std::string("existing") ? 2 : 1) << row.name;
    }
}

TEST(Extract, RestoresTimesAndPermissionsWithoutSetuid) {
    TempDir dir;
    const std::string archive = dir.file("a.zip");
    // 0104755 adds the set-uid bit (04000) to 0755. The mode check below expects plain 0755, so
    // extraction must drop that bit while keeping the rest.
    TestEntry script = entry("bin/run.sh", "#!/bin/sh\n", 0104755);  // set-uid asked for
    // 0444 checks that a read-only mode is restored even though the file had to be written first.
    TestEntry locked = entry("ro.txt", "r", 0100444);
    TestEntry folder = entry("bin/", "", 040700);
    writeFile(archive, buildZip({folder, script, locked}));
    ZipEngine engine;
    engine.ZipFilename = archive;
    engine.UnzipToFolder = dir.file("out");
    ASSERT_EQ(engine.ExtractFiles(), 0) << engine.lastResultDetail();
    struct stat st {};
    ASSERT_EQ(::stat(dir.file("out/bin/run.sh").c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 07777, 0755u);
    ASSERT_EQ(::stat(dir.file("out/ro.txt").c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 07777, 0444u);
    // st still holds ro.txt's status here. Its modification time is broken into local-time fields
    // and compared with the time stored in the entry.
    struct tm tm {};
    const time_t mtime = st.st_mtime;
    localtime_r(&mtime, &tm);
    EXPECT_EQ(tm.tm_year + 1900, 2024);
    EXPECT_EQ(tm.tm_mon + 1, 3);
    EXPECT_EQ(tm.tm_mday, 14);
    EXPECT_EQ(tm.tm_hour, 15);
    EXPECT_EQ(tm.tm_min, 9);
    // The folder gets the 0700 its entry asked for, although the file inside it was written after
    // the folder was created.
    ASSERT_EQ(::stat(dir.file("out/bin").c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 07777, 0700u);
}

TEST(Extract, WrongPasswordThenTheRightOneThroughInvalidPassword) {
    QB_REQUIRE_TOOLS("zip");
    TempDir dir;
    // ZipCrypto checks a password against one byte only, so one wrong
    // password in 256 gets past the check (and then fails the CRC). Make the
    // archive again until the wrong passwords of this test are caught by it.
    std::string archive;
    // At most 50 tries. If none is caught, the last archive is used and the test goes on with it.
    for (int attempt = 0; attempt < 50; ++attempt) {
        std::filesystem::remove_all(dir.path() / "src");
        std::filesystem::remove(dir.file("archive.zip"));
        archive = zipOf(dir, {"-e", "-P", "right"});
        bool caught = true;
        for (const char* wrong : {"wrong", "also wrong"}) {
            std::unique_ptr<FileByteSource> file;
            ASSERT_EQ(FileByteSource::open(archive, file), ResultCode::Success);
            ResultCode rc;
            // With a wrong password, readEntries yields the text "<failed 511>" for an entry it
            // could not read. caught stays true only if every entry failed under both wrong
            // passwords.
            for (const auto& [name, data] : readEntries(*file, wrong, rc))
                caught = caught && data == "<failed 511>";
        }
        if (caught)
            break;
    }
    struct Row {
        const char* name;
        std::string initial;
        std::vector<std::string> answers;  // "" ends with bRetry = false
        int result;
        int asked;
    };
    // The initial password is tried first, and each InvalidPassword answer is tried in turn. In
    // gives-up the callback is still asked for later entries after it refuses, and no file is
    // written.
    const Row rows[] = {
        {"wrong-then-right", "wrong", {"also wrong", "right"}, 0, 2},
        {"none-then-right", "", {"right"}, 0, 1},
        {"gives-up", "wrong", {""}, static_cast<int>(ResultCode::WrongPassword), 4},
        {"right-at-once", "right", {}, 0, 0},
    };
    for (const Row& row : rows) {
        ZipEngine engine;
        engine.ZipFilename = archive;
        engine.EncryptionPassword = row.initial;
        engine.UnzipToFolder = dir.file(std::string("out-") + row.name);
        std::size_t next = 0;
        int asked = 0;
        engine.InvalidPassword = [&](InvalidPasswordArgs& a) {
            ++asked;
            EXPECT_FALSE(a.sFilename.empty());
            // Once the list of answers is used up, an empty answer with bRetry false is given each
            // time, which stops retrying that entry.
            const std::string answer = next < row.answers.size() ? row.answers[next++] : "";
            a.bRetry = !answer.empty();
            a.sNewPassword = answer;
        };
        EXPECT_EQ(engine.ExtractFiles(), row.result) << row.name;
        // A password that fitted is kept for the later entries: asked once per answer.
        EXPECT_EQ(asked, row.asked) << row.name;
        // On success the output must equal the source tree; on failure not a single file may have
        // been written.
        if (row.result == 0)
            EXPECT_EQ(readTree(engine.UnzipToFolder), readTree(dir.path() / "src")) << row.name;
        else
            EXPECT_EQ(readTree(engine.UnzipToFolder).size(), 0u) << row.name;
    }
}

TEST(Extract, DamagedEntryGivesCrcErrorAndTheOthersStillComeOut) {
    QB_REQUIRE_TOOLS("zip");
    // Method 0 is stored (zip -0) and method 8 is zip's default deflate.
    for (std::uint16_t method : {0, 8}) {
        TempDir dir;
        const std::string archive = zipOf(dir, method == 0 ? std::vector<std::string>{"-0"} : std::vector<std::string>{});
        // Flip a byte in the middle of random.bin's data.
        std::string bytes = readFile(archive);
        const std::size_t at = bytes.find("random.bin");
        ASSERT_NE(at, std::string::npos);
        // The name first occurs in an entry header, so 40000 bytes further on is taken to lie
        // inside random.bin's data. XOR with 0x55 changes that byte whatever its value.
        bytes[at + 40000] = static_cast<char>(bytes[at + 40000] ^ 0x55);
        writeFile(archive, bytes);

        ZipEngine engine;
        engine.ZipFilename = archive;
        engine.UnzipToFolder = dir.file("out");
        // The damaged entry fails its CRC check, but the run goes on: every other file is
        // extracted and the overall result is CrcError.
        EXPECT_EQ(engine.ExtractFiles(), static_cast<int>(ResultCode::CrcError)) << method;
        auto expected = readTree(dir.path() / "src");
        expected.erase("random.bin");
        EXPECT_EQ(readTree(dir.path() / "out"), expected) << method;
        // Testing the whole archive meets the same damaged entry. Restricting FilesToProcess to
        // text.txt leaves it out, so that test passes.
        EXPECT_EQ(engine.TestArchive(true), static_cast<int>(ResultCode::CrcError)) << method;
        engine.FilesToProcess = "text.txt";
        EXPECT_EQ(engine.TestArchive(true), 0) << method;
    }
}

TEST(Extract, AbortInsideAnEntryLeavesNoPartialFile) {
    TempDir dir;
    const std::string archive = dir.file("a.zip");
    // 3 << 20 is 3 MiB of random data, large enough that big.bin reports progress before it is
    // completed, which the abort waits for.
    writeFile(archive, buildZip({entry("first.txt", "1"), entry("big.bin", randomBytes(3 << 20, 5)), entry("last.txt", "3")}));
    ZipEngine engine;
    engine.ZipFilename = archive;
    engine.UnzipToFolder = dir.file("out");
    engine.ThreadCount = 1;  // in order, so the abort lands inside big.bin
    int completed = 0;
    // Abort is raised from big.bin's own progress event, after some bytes have been processed but
    // before the entry ends.
    engine.FileStatus = [&](FileStatusArgs& a) {
        if (a.sFilename == "big.bin" && a.lBytesProcessed > 0 && !a.bFileCompleted)
            engine.Abort = true;
    };
    engine.ProcessCompleted = [&](ProcessCompletedArgs& a) {
        ++completed;
        EXPECT_EQ(a.xResult, static_cast<int>(ResultCode::Aborted));
    };
    EXPECT_EQ(engine.ExtractFiles(), static_cast<int>(ResultCode::Aborted));
    // ProcessCompleted still fires exactly once after the abort, and it carries Aborted.
    EXPECT_EQ(completed, 1);
    // first.txt was finished before the abort and stays. big.bin's partial output is gone, and
    // last.txt is never written.
    EXPECT_EQ(readTree(dir.path() / "out"), (std::map<std::string, std::string>{{"first.txt", "1"}}));
}

TEST(Extract, EventsReportEveryEntryAndTheTotals) {
    TempDir dir;
    const std::string archive = dir.file("a.zip");
    // The folder c/ counts as an entry with zero bytes.
    writeFile(archive, buildZip({entry("a.txt", "aaaa"), entry("b.txt", "bb"), entry("c/", "", 040755)}));
    ZipEngine engine;
    engine.ZipFilename = archive;
    engine.UnzipToFolder = dir.file("out");
    std::vector<std::string> completedFiles;
    ProcessCompletedArgs totals;
    int globals = 0;
    engine.FileStatus = [&](FileStatusArgs& a) {
        if (a.bFileCompleted)
            completedFiles.push_back(a.sFilename);
    };
    engine.GlobalStatus = [&](GlobalStatusArgs&) { ++globals; };
    engine.ProcessCompleted = [&](ProcessCompletedArgs& a) {
        totals = a;
        EXPECT_EQ(engine.CurrentOperation(), static_cast<int>(Operation::Extract));
    };
    EXPECT_EQ(engine.ExtractFiles(), 0);
    // Completion events arrive in archive order, the folder entry included.
    EXPECT_EQ(completedFiles, (std::vector<std::string>{"a.txt", "b.txt", "c/"}));
    EXPECT_GE(globals, 1);
    EXPECT_EQ(totals.lFilesTotal, 3);
    EXPECT_EQ(totals.lFilesProcessed, 3);
    // 4 bytes from a.txt and 2 from b.txt make 6; the folder adds none. Input and output totals
    // match.
    EXPECT_EQ(totals.lBytesTotal, 6);
    EXPECT_EQ(totals.lBytesOutput, 6);
    EXPECT_EQ(totals.xResult, 0);
    EXPECT_TRUE(fs::is_directory(dir.path() / "out" / "c"));
}

TEST(Extract, UnsupportedMethodIsReportedAndTheRunGoesOn) {
    TempDir dir;
    const std::string archive = dir.file("a.zip");
    TestEntry odd = entry("odd.bin", "whatever");
    odd.method = 98;  // PPMd
    writeFile(archive, buildZip({odd, entry("fine.txt", "fine")}));
    ZipEngine engine;
    engine.ZipFilename = archive;
    engine.UnzipToFolder = dir.file("out");
    // The unsupported entry is reported and skipped, fine.txt is still extracted, and both
    // extraction and testing return UnsupportedMethod.
    EXPECT_EQ(engine.ExtractFiles(), static_cast<int>(ResultCode::UnsupportedMethod));
    EXPECT_EQ(readTree(dir.path() / "out"), (std::map<std::string, std::string>{{"fine.txt", "fine"}}));
    EXPECT_EQ(engine.TestArchive(true), static_cast<int>(ResultCode::UnsupportedMethod));
}

TEST(Extract, MissingArchiveAndBadDestination) {
    TempDir dir;
    ZipEngine engine;
    // Three failures in turn: no ZipFilename at all, an archive path that does not exist, and a
    // destination that is an ordinary file and so cannot serve as a folder.
    EXPECT_EQ(engine.ExtractFiles(), static_cast<int>(ResultCode::NoArchiveName));
    engine.ZipFilename = dir.file("missing.zip");
    EXPECT_EQ(engine.ExtractFiles(), static_cast<int>(ResultCode::ArchiveNotFound));
    const std::string archive = dir.file("a.zip");
    writeFile(archive, buildZip({entry("a.txt", "a")}));
    writeFile(dir.file("plainfile"), "x");
    engine.ZipFilename = archive;
    engine.UnzipToFolder = dir.file("plainfile");
    EXPECT_EQ(engine.ExtractFiles(), static_cast<int>(ResultCode::CannotCreateOutput));
}


TEST(ExtractParallel, SameFilesEventsAndResultWhateverTheThreadCount) {
    TempDir dir;
    std::vector<TestEntry> entries;
    // 40 entries spread over f/0 to f/4, with sizes 0, 1000, ... 39000 bytes and a different
    // random seed for each.
    for (int i = 0; i < 40; ++i) {
        TestEntry e = entry("f/" + std::to_string(i % 5) + "/file" + std::to_string(i) + ".bin",
                            randomBytes(static_cast<std::size_t>(1000 * i), static_cast<std::uint32_t>(i)));
        if (i == 17)
            e.crc = 1;  // one damaged entry in the middle
        entries.push_back(e);
    }
    // Two entries with the same name: the later one must win whatever the thread count, so dup.txt
    // ends up as "second".
    entries.push_back(entry("dup.txt", "first"));
    entries.push_back(entry("dup.txt", "second"));
    const std::string archive = dir.file("a.zip");
    writeFile(archive, buildZip(entries));

    struct Outcome {
        int result = 0;
        std::vector<std::string> events;
        std::map<std::string, std::string> tree;
        ProcessCompletedArgs totals;
    };
    // Runs one full extraction with the given ThreadCount into its own folder. It records the
    // result, every FileStatus event as start or done, the final tree and the totals.
    auto extractWith = [&](int threads) {
        Outcome o;
        ZipEngine engine;
        engine.ZipFilename = archive;
        engine.ThreadCount = threads;
        engine.UnzipToFolder = dir.file("out" + std::to_string(threads));
        engine.FileStatus = [&](FileStatusArgs& a) {
            o.events.push_back(a.sFilename + (a.bFileCompleted ? " done" : " start"));
        };
        engine.ProcessCompleted = [&](ProcessCompletedArgs& a) { o.totals = a; };
        o.result = engine.ExtractFiles();
        o.tree = readTree(engine.UnzipToFolder);
        return o;
    };
    const Outcome serial = extractWith(1);
    // The damaged entry 17 sets the result, yet all other entries are still written.
    EXPECT_EQ(serial.result, static_cast<int>(ResultCode::CrcError));
    EXPECT_EQ(serial.tree.size(), 40u);  // 39 good files and dup.txt
    EXPECT_EQ(serial.tree.at("dup.txt"), "second");
    for (int threads : {2, 4, 8}) {
        const Outcome parallel = extractWith(threads);
        EXPECT_EQ(parallel.result, serial.result) << threads;
        EXPECT_EQ(parallel.tree, serial.tree) << threads;
        // Large entries may report progress in between when run in order; starts and ends stay in order.
        auto ends = [](const std::vector<std::string>& events) {
            std::vector<std::string> out;
            for (const auto& e : events)
                if (e.size() > 5 && e.compare(e.size() - 5, 5, " done") == 0)
                    out.push_back(e);
            return out;
        };
        // Only completion events are compared, so entries must finish in serial order even when
        // more threads decode them.
        EXPECT_EQ(ends(parallel.events), ends(serial.events)) << threads;
        // The counters must add up to the same values however the work was split.
        EXPECT_EQ(parallel.totals.lFilesProcessed, serial.totals.lFilesProcessed);
        EXPECT_EQ(parallel.totals.lBytesOutput, serial.totals.lBytesOutput);
        EXPECT_EQ(parallel.totals.lFilesSkipped, serial.totals.lFilesSkipped);
    }
}

TEST(ExtractParallel, AbortLeavesNoTemporaryOrPartialFiles) {
    TempDir dir;
    std::vector<TestEntry> entries;
    // Large enough to go through temporary files, which only the commit in
    // archive order renames into place.
    for (int i = 0; i < 30; ++i)
        entries.push_back(entry("file" + std::to_string(i) + ".bin", randomBytes(300000, static_cast<std::uint32_t>(i))));
    const std::string archive = dir.file("a.zip");
    writeFile(archive, buildZip(entries));
    ZipEngine engine;
    engine.ZipFilename = archive;
    // With four threads, entries can be decoded ahead of the one being committed when the abort
    // comes.
    engine.ThreadCount = 4;
    engine.UnzipToFolder = dir.file("out");
    int done = 0;
    engine.FileStatus = [&](FileStatusArgs& a) {
        // Abort is raised at the third completion. Afterwards exactly those three files must
        // exist, each whole.
        if (a.bFileCompleted && ++done == 3)
            engine.Abort = true;
    };
    EXPECT_EQ(engine.ExtractFiles(), static_cast<int>(ResultCode::Aborted));
    const auto tree = readTree(dir.path() / "out");
    EXPECT_EQ(tree.size(), 3u);
    for (const auto& [name, data] : tree) {
        // A leftover temporary file would carry ".qb-" in its name, and none may remain after the
        // abort.
        EXPECT_EQ(name.find(".qb-"), std::string::npos) << name;
        EXPECT_EQ(data.size(), 300000u) << name;
    }
}


TEST(Extract, ArchiveLayoutsReadersMeet) {
    struct Row {
        const char* name;
        bool zip64;
        ArchiveOptions options;
    };
    // The stub rows put 1000 bytes before the archive, once with offsets adjusted and once
    // without; both must extract the same.
    ArchiveOptions stub;
    stub.prefix = std::string(1000, 'S');
    ArchiveOptions adjusted = stub;
    adjusted.adjustOffsets = true;
    ArchiveOptions junk;
    junk.trailing = "junk after the end";
    junk.comment = "comment";
    ArchiveOptions zip64End;
    zip64End.zip64End = true;
    const Row rows[] = {
        {"plain", false, {}},
        {"zip64 entries", true, {}},
        {"zip64 end records", false, zip64End},
        {"stub, offsets not adjusted", false, stub},
        {"stub, offsets adjusted", false, adjusted},
        {"comment and junk", false, junk},
    };
    for (const Row& row : rows) {
        TempDir dir;
        TestEntry a = entry("a.txt", "alpha");
        TestEntry b = entry("d/b.bin", randomBytes(5000, 1));
        // Only the "zip64 entries" row gives both entries zip64 records.
        a.zip64 = b.zip64 = row.zip64;
        const std::string archive = dir.file("a.zip");
        writeFile(archive, buildZip({a, b}, row.options));
        ZipEngine engine;
        engine.ZipFilename = archive;
        engine.UnzipToFolder = dir.file("out");
        EXPECT_EQ(engine.ExtractFiles(), 0) << row.name << ": " << engine.lastResultDetail();
        EXPECT_EQ(readTree(dir.path() / "out"),
                  (std::map<std::string, std::string>{{"a.txt", "alpha"}, {"d/b.bin", randomBytes(5000, 1)}}))
            << row.name;
        // Testing must also pass on every layout, not only extraction.
        EXPECT_EQ(engine.TestArchive(true), 0) << row.name;
    }
}

}  // namespace
}  // namespace qb::engine::test
