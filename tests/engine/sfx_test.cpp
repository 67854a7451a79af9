// Self-extractors: WriteArchiveAs with SfxBinaryModule puts the stub, its
// configuration and the archive together; peer tools still read the archive
// part, and the result runs headless (text mode) and extracts byte-exact.

#include "write_test_support.h"
#include "zip_builder.h"

#include "engine/zip_engine.h"

#include <gtest/gtest.h>

namespace qb::engine::test {
namespace {

namespace fs = std::filesystem;

// The stub is looked up in the folder of the command-line tool named by QB_TOOL_PATH, so it must
// be built beside that binary.
std::string stubPath() { return (fs::path(QB_TOOL_PATH).parent_path() / "sfx.bin").string(); }

// The tree mixes 3000 bytes of prose, 40,000 bytes of noise, a non-ASCII name, an empty folder and
// an entry with a third field set, so one byte-exact comparison covers each kind of entry the
// extractor has to recreate.
std::vector<TreeItem> sfxTree() {
    return {{"pkg/readme.txt", prose(3000)},
            {"pkg/bin/tool.bin", noise(40'000)},
            {"pkg/Ünïcode name.txt", "u"},
            {"pkg/empty/", ""},
            {"pkg/link", "readme.txt", true}};
}

// Makes an archive of the tree and a self-extractor of it; returns WriteArchiveAs's result.
int makeSfx(const TempDir& dir, const std::string& out, const std::function<void(ZipEngine&)>& setup,
            const std::string& password = "") {
    // The source tree is made only once per TempDir, so the loop in InvalidModuleIsRefused calls
    // makeSfx twice and reuses the same tree.
    if (!fs::exists(dir.path() / "src"))
        makeTree(dir.path() / "src", sfxTree());
    const std::string archive = dir.file("pkg.zip");
    // EXPECT rather than ASSERT, because a gtest ASSERT cannot be used in a function returning
    // int; a failure here is recorded and makeSfx goes on.
    EXPECT_EQ(compressFrom(dir.path() / "src", archive, "pkg",
                           [&](ZipEngine& zip) {
                               zip.ProcessSubfolders = true;
                               // The same password later given to SfxDefaultPassword encrypts the
                               // entries, so PasswordIsAskedAndChecked gets an encrypted archive
                               // behind its stub.
                               zip.EncryptionPassword = password;
                           }),
              0);
    ZipEngine zip;
    zip.ZipFilename = archive;
    zip.SfxBinaryModule = stubPath();
    // RunsHeadlessAndExtractsByteExact looks for these two texts in the headless run's output.
    zip.SetSfxString(1, "Welcome to Self  Extractor");
    zip.SetSfxMessage(3, "Welcome to automatic UnZIP Extractor. Press Exit Button\r\nbreak unzip data to your computer.\r\n");
    // setup runs after the defaults, so a test can replace any of them, SfxBinaryModule included.
    if (setup)
        setup(zip);
    return zip.WriteArchiveAs(out);
}

TEST(Sfx, RunsHeadlessAndExtractsByteExact) {
    ASSERT_TRUE(fs::exists(stubPath())) << "sfx.bin is built next to quillbark-zip";
    TempDir dir;
    const std::string exe = dir.file("archive.run");
    ASSERT_EQ(makeSfx(dir, exe, {}), 0);
    // The result must carry the owner's execute bit, because the test runs it directly further
    // down.
    EXPECT_TRUE((fs::status(exe).permissions() & fs::perms::owner_exec) != fs::perms::none);

    // Each peer tool that is present must list and test the file as an ordinary ZIP with the stub
    // in front; when a tool is absent, peerTool returns false and that check is left out.
    if (peerTool("unzip")) {
        RunResult l = run({"unzip", "-l", exe});
        EXPECT_EQ(l.exitCode, 0) << l.out << l.err;
        RunResult t = run({"unzip", "-t", exe});
        EXPECT_EQ(t.exitCode, 0) << t.out << t.err;
    }
    // 7-Zip gives up on a ZIP archive more than about 7 MiB into a file; only
    // a sanitizer build makes the stub that large.
    if (peerTool("7zz") && fs::file_size(stubPath()) < (4u << 20)) {
        RunResult l = run({"7zz", "l", exe});
        EXPECT_EQ(l.exitCode, 0) << l.out;
        // The listing must also contain no warning, in addition to exiting with 0.
        EXPECT_EQ(l.out.find("WARNING"), std::string::npos) << l.out;
    }

    const fs::path target = dir.path() / "out";
    // --text and --yes let the run finish with no window and no questions; run ties standard input
    // to /dev/null.
    RunResult r = run({exe, "--text", "--yes", "-d", target.string()});
    EXPECT_EQ(r.exitCode, 0) << r.out << r.err;
    EXPECT_NE(r.out.find("Welcome to Self  Extractor"), std::string::npos) << r.out;
    EXPECT_NE(r.out.find("break unzip data to your computer."), std::string::npos) << r.out;
    EXPECT_EQ(treeDifferences(dir.path() / "src/pkg", target / "pkg"), "");
}

TEST(Sfx, DefaultFolderPlaceholderIsResolved) {
    TempDir dir;
    const std::string exe = dir.file("t.run");
    // TMPDIR is pointed at dir/tmp and the text mode is chosen through QB_SFX_TEXT instead of
    // --text. The expected result dir/tmp/My Data/pkg shows "%t" resolved to TMPDIR and the
    // backslashes turned into folder separators.
    ASSERT_EQ(makeSfx(dir, exe, [](ZipEngine& zip) { zip.SfxDefaultUnzipToFolder = "%t\\My Data\\"; }), 0);
    RunResult r = run({"env", "TMPDIR=" + dir.file("tmp"), "QB_SFX_TEXT=1", exe, "--yes"});
    EXPECT_EQ(r.exitCode, 0) << r.out << r.err;
    EXPECT_EQ(treeDifferences(dir.path() / "src/pkg", dir.path() / "tmp/My Data/pkg"), "");
}

TEST(Sfx, PasswordIsAskedAndChecked) {
    TempDir dir;
    const std::string exe = dir.file("p.run");
    ASSERT_EQ(makeSfx(dir, exe, [](ZipEngine& zip) { zip.SfxDefaultPassword = "s3cret"; }, "s3cret"), 0);
    // The password is checked, never stored.
    EXPECT_EQ(readFile(exe).find("s3cret"), std::string::npos);

    const fs::path wrong = dir.path() / "wrong";
    // Three wrong answers are piped in. Passing the executable and the folder as $0 and $1 keeps
    // them out of the shell's parsing. The run must end with status 3 and must not create pkg.
    RunResult bad = run({"sh", "-c", "printf 'nope\\nno\\nnah\\n' | \"$0\" --text --yes -d \"$1\"", exe, wrong.string()});
    EXPECT_EQ(bad.exitCode, 3) << bad.out << bad.err;
    EXPECT_FALSE(fs::exists(wrong / "pkg"));

    const fs::path good = dir.path() / "good";
    // A single correct line is enough, and the extraction must then match the source tree.
    RunResult ok = run({"sh", "-c", "printf 's3cret\\n' | \"$0\" --text --yes -d \"$1\"", exe, good.string()});
    EXPECT_EQ(ok.exitCode, 0) << ok.out << ok.err;
    EXPECT_EQ(treeDifferences(dir.path() / "src/pkg", good / "pkg"), "");
}

// buildZip writes names verbatim, so the archive can hold a parent-relative name and an absolute
// name that a real folder tree would never produce.
TEST(Sfx, UnsafeNamesAreRefusedAndTheRestExtracted) {
    TempDir dir;
    const std::string archive = dir.file("evil.zip");
    std::vector<TestEntry> entries(3);
    entries[0].name = "../escape.txt";
    entries[0].data = "x";
    entries[1].name = "/abs.txt";
    entries[1].data = "y";
    entries[2].name = "fine.txt";
    entries[2].data = "fine";
    writeFile(archive, buildZip(entries));
    ZipEngine zip;
    zip.ZipFilename = archive;
    zip.SfxBinaryModule = stubPath();
    const std::string exe = dir.file("evil.run");
    ASSERT_EQ(zip.WriteArchiveAs(exe), 0);
    // The target lies two levels down, so "../escape.txt" would land in box/escape.txt, which the
    // test checks for.
    const fs::path target = dir.path() / "box" / "inner";
    RunResult r = run({exe, "--text", "--yes", "-d", target.string()});
    // A nonzero status is expected because two entries are refused, yet fine.txt must still be
    // extracted.
    EXPECT_NE(r.exitCode, 0);
    EXPECT_EQ(readFile((target / "fine.txt").string()), "fine");
    EXPECT_FALSE(fs::exists(dir.path() / "box" / "escape.txt"));
    EXPECT_FALSE(fs::exists("/abs.txt"));
}

TEST(Sfx, InvalidModuleIsRefused) {
    TempDir dir;
    writeFile(dir.file("not-a-program.bin"), "just text");
    for (const std::string& module : {dir.file("missing.bin"), dir.file("not-a-program.bin")}) {
        const std::string exe = dir.file("x.run");
        // A missing module and a text file must both give 522 and must leave no output file
        // behind.
        EXPECT_EQ(makeSfx(dir, exe, [&](ZipEngine& zip) { zip.SfxBinaryModule = module; }), 522) << module;
        EXPECT_FALSE(fs::exists(exe));
    }
}

TEST(Sfx, CommandLineTool) {
    TempDir dir;
    makeTree(dir.path(), {{"a.txt", "a"}});
    ASSERT_EQ(compressFrom(dir.path(), dir.file("a.zip"), "a.txt"), 0);
    // The sfx command wraps an existing archive, and the --caption text must later show up in the
    // headless run's output.
    RunResult r = run({QB_TOOL_PATH, "sfx", dir.file("a.zip"), dir.file("a.run"), "--caption", "Hello", "--folder", "%t"});
    EXPECT_EQ(r.exitCode, 0) << r.err;
    RunResult x = run({dir.file("a.run"), "--text", "--yes", "-d", dir.file("x")});
    EXPECT_EQ(x.exitCode, 0) << x.out << x.err;
    EXPECT_NE(x.out.find("Hello"), std::string::npos);
    EXPECT_EQ(readFile(dir.file("x/a.txt")), "a");
}

}  // namespace
}  // namespace qb::engine::test
