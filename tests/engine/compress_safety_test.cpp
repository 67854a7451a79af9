// No failure corrupts an archive: a process killed in the middle of an
// update, an abort, a damaged archive to add to, an output folder that cannot
// be written. The original archive stays byte for byte each time.

#include "write_test_support.h"

#include "engine/zip_engine.h"

#include <gtest/gtest.h>

#include <csignal>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

namespace qb::engine::test {
namespace {

namespace fs = std::filesystem;

std::vector<TreeItem> updateTree() {
    std::vector<TreeItem> items;
    for (int i = 0; i < 12; ++i)
        items.push_back({"data/f" + std::to_string(i) + ".txt", prose(300'000 + static_cast<std::size_t>(i)), false, 1'700'000'000});
    items.push_back({"data/big.log", prose(12'000'000), false, 1'700'000'000});
    return items;
}

// Compresses the data folder of updateTree() and presses Abort once the first file is done.
std::function<void(ZipEngine&)> abortAfterFirstFile(bool overwrite) {
    return [overwrite](ZipEngine& zip) {
        zip.OverwriteArchive = overwrite;
        zip.ProcessSubfolders = true;
        zip.FileStatus = [&zip](FileStatusArgs& a) {
            if (a.bFileCompleted)
                zip.Abort = true;
        };
    };
}

// Which moment of the update the child process dies at.
struct KillCase {
    const char* label;
    int afterFiles;  // completed files before the kill; -1: in the first progress event
};

class KillDuringUpdateTest : public ::testing::TestWithParam<KillCase> {};

TEST_P(KillDuringUpdateTest, OriginalArchiveStaysIdentical) {
    TempDir dir;
    makeTree(dir.path(), {{"first.txt", prose(10'000)}});
    const std::string archive = dir.file("k.zip");
    ASSERT_EQ(compressFrom(dir.path(), archive, "first.txt"), 0);
    const std::string before = readFile(archive);
    makeTree(dir.path(), updateTree());

    const int afterFiles = GetParam().afterFiles;
    pid_t pid = fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
        // The child updates the archive and is killed part-way, with no chance to clean up.
        int completed = 0;
        compressFrom(dir.path(), archive, "first.txt\ndata", [&](ZipEngine& zip) {
            zip.ProcessSubfolders = true;
            zip.ThreadCount = 2;
            zip.GlobalStatus = [&](GlobalStatusArgs&) {
                if (afterFiles < 0)
                    raise(SIGKILL);
            };
            zip.FileStatus = [&](FileStatusArgs& a) {
                if (afterFiles < 0 || (a.bFileCompleted && ++completed >= afterFiles))
                    raise(SIGKILL);
            };
        });
        _exit(0);
    }
    int status = 0;
    ASSERT_EQ(waitpid(pid, &status, 0), pid);
    ASSERT_TRUE(WIFSIGNALED(status)) << "the child was meant to be killed";
    EXPECT_TRUE(readFile(archive) == before);

    // The next update works and is complete.
    EXPECT_EQ(compressFrom(dir.path(), archive, "data", [](ZipEngine& zip) { zip.ProcessSubfolders = true; }), 0);
    Listing listing = readBothWays(archive);
    EXPECT_EQ(listing.entries.size(), 1u + 1u + 13u);
}

INSTANTIATE_TEST_SUITE_P(Moments, KillDuringUpdateTest,
                         ::testing::Values(KillCase{"FirstProgress", -1}, KillCase{"AfterOneFile", 1},
                                           KillCase{"AfterSeveralFiles", 6}, KillCase{"AfterTheLastFile", 14}),
                         [](const auto& info) { return std::string(info.param.label); });

TEST(CompressSafety, AbortLeavesTheArchiveAndNoTemporaryFile) {
    TempDir dir;
    makeTree(dir.path(), {{"first.txt", "first"}});
    const std::string archive = dir.file("a.zip");
    ASSERT_EQ(compressFrom(dir.path(), archive, "first.txt"), 0);
    const std::string before = readFile(archive);
    makeTree(dir.path(), updateTree());
    EXPECT_EQ(compressFrom(dir.path(), archive, "data", abortAfterFirstFile(false)), 530);
    EXPECT_TRUE(readFile(archive) == before);
    for (const auto& item : fs::directory_iterator(dir.path()))
        EXPECT_EQ(item.path().filename().string().find(".qbtmp"), std::string::npos) << item.path();
}

TEST(CompressSafety, FullDiskLeavesTheArchiveAndNoTemporaryFile) {
    TempDir dir;
    makeTree(dir.path(), {{"first.txt", prose(50'000)}, {"more.bin", noise(2'000'000)}});
    const std::string archive = dir.file("f.zip");
    ASSERT_EQ(compressFrom(dir.path(), archive, "first.txt"), 0);
    const std::string before = readFile(archive);
    pid_t pid = fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
        // A file-size limit makes writes fail the way a full disk does.
        signal(SIGXFSZ, SIG_IGN);
        rlimit limit{512 * 1024, 512 * 1024};
        setrlimit(RLIMIT_FSIZE, &limit);
        _exit(compressFrom(dir.path(), archive, "more.bin", [](ZipEngine& zip) { zip.CompressionLevel = 0; }) == 521 ? 0 : 1);
    }
    int status = 0;
    ASSERT_EQ(waitpid(pid, &status, 0), pid);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "expected WriteError (521)";
    EXPECT_TRUE(readFile(archive) == before);
    for (const auto& item : fs::directory_iterator(dir.path()))
        EXPECT_EQ(item.path().filename().string().find(".qbtmp"), std::string::npos) << item.path();
}

TEST(CompressSafety, DamagedArchiveIsRefusedAndLeftAlone) {
    TempDir dir;
    makeTree(dir.path(), {{"a.txt", "a"}, {"b.txt", "b"}});
    const std::string archive = dir.file("d.zip");
    ASSERT_EQ(compressFrom(dir.path(), archive, "a.txt"), 0);
    std::string bytes = readFile(archive);
    const std::size_t central = bytes.find("PK\x01\x02");
    ASSERT_NE(central, std::string::npos);
    bytes[central + 2] = 'X';  // a central header without its signature
    writeFile(archive, bytes);
    EXPECT_EQ(compressFrom(dir.path(), archive, "b.txt"), 503);
    EXPECT_TRUE(readFile(archive) == bytes);

    writeFile(archive, "not an archive at all");
    EXPECT_EQ(compressFrom(dir.path(), archive, "b.txt"), 502);
    EXPECT_EQ(readFile(archive), "not an archive at all");
}

// OverwriteArchive: the file at the name is replaced by an archive of the
// selection alone, whatever it held, and only when that archive is complete.
TEST(CompressSafety, OverwriteReplacesOnlyACompleteArchive) {
    QB_REQUIRE_TOOLS("python3");
    TempDir dir;
    makeTree(dir.path(), {{"old.txt", "old"}, {"new.txt", "new"}});
    const std::string archive = dir.file("o.zip");
    auto overwrite = [](ZipEngine& zip) { zip.OverwriteArchive = true; };
    for (const std::string& earlier : {std::string("not an archive at all"), std::string()}) {
        if (earlier.empty())
            ASSERT_EQ(compressFrom(dir.path(), archive, "old.txt"), 0);
        else
            writeFile(archive, earlier);
        ASSERT_EQ(compressFrom(dir.path(), archive, "new.txt", overwrite), 0);
        EXPECT_EQ(contents(archive), (std::map<std::string, std::string>{{"new.txt", "new"}}));
    }

    // A source that cannot be read, an abort: the file stays byte for byte.
    const std::string before = readFile(archive);
    EXPECT_EQ(compressFrom(dir.path(), archive, "gone.txt", overwrite), 515);
    EXPECT_TRUE(readFile(archive) == before);
    makeTree(dir.path(), updateTree());
    EXPECT_EQ(compressFrom(dir.path(), archive, "data", abortAfterFirstFile(true)), 530);
    EXPECT_TRUE(readFile(archive) == before);
    // The archive is never taken into itself, even when its folder is added.
    ASSERT_EQ(compressFrom(dir.path(), archive, "*.*", overwrite), 0);
    EXPECT_EQ(contents(archive).count("o.zip"), 0u);
}

TEST(CompressSafety, UnwritableFolderGivesCannotCreateOutput) {
    TempDir dir;
    makeTree(dir.path(), {{"a.txt", "a"}});
    EXPECT_EQ(compressFrom(dir.path(), dir.file("no/such/folder/x.zip"), "a.txt"), 520);
}

TEST(CompressSafety, TempFolderOnTheSameFileSystemIsUsed) {
    TempDir dir;
    makeTree(dir.path(), {{"a.txt", "a"}, {"temp/", ""}});
    const std::string archive = dir.file("t.zip");
    std::vector<std::string> seen;
    ASSERT_EQ(compressFrom(dir.path(), archive, "a.txt",
                           [&](ZipEngine& zip) {
                               zip.UseTempFile = true;
                               zip.TempFolder = dir.file("temp");
                               zip.FileStatus = [&](FileStatusArgs&) {
                                   for (const auto& item : fs::directory_iterator(dir.path() / "temp"))
                                       seen.push_back(item.path().filename().string());
                               };
                           }),
              0);
    ASSERT_EQ(seen.size(), 1u);
    EXPECT_NE(seen[0].find(".qbtmp"), std::string::npos);
    EXPECT_TRUE(fs::is_empty(dir.path() / "temp"));
    EXPECT_EQ(readBothWays(archive).entries.size(), 1u);
}

}  // namespace
}  // namespace qb::engine::test
