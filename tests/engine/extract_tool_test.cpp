// quillbark-zip x, t and d: what scripts see (exit status, result line, files).

#include "extract_support.h"
#include "test_support.h"
#include "zip_builder.h"

#include <gtest/gtest.h>

namespace qb::engine::test {
namespace {

namespace fs = std::filesystem;

// An entry with the builder's default attributes and no link mode.
TestEntry entry(std::string name, std::string data) {
    TestEntry e;
    e.name = std::move(name);
    e.data = std::move(data);
    return e;
}

// The last line of stderr after trailing newlines are dropped: "a\nresult 0: x\n\n" gives "result
// 0: x".
std::string resultLine(const RunResult& r) {
    std::string t = r.err;
    while (!t.empty() && t.back() == '\n')
        t.pop_back();
    const std::size_t nl = t.rfind('\n');
    return nl == std::string::npos ? t : t.substr(nl + 1);
}

TEST(ExtractTool, ExtractTestAndDelete) {
    TempDir dir;
    const std::string archive = dir.file("a.zip");
    writeFile(archive, buildZip({entry("d/one.txt", "1"), entry("two.txt", "2"), entry("d/three.log", "3")}));

    // "*.txt" also selects d/one.txt, so the pattern matches across folders, while d/three.log
    // stays out.
    RunResult x = run({QB_TOOL_PATH, "x", "-o", dir.file("out"), archive, "*.txt"});
    EXPECT_EQ(x.exitCode, 0) << x.err;
    EXPECT_EQ(resultLine(x), "result 0: " + describeResult(0));
    EXPECT_EQ(readTree(dir.path() / "out"), (std::map<std::string, std::string>{{"d/one.txt", "1"}, {"two.txt", "2"}}));

    // --flat drops folder names, so d/three.log arrives as three.log, and all three files land
    // side by side.
    RunResult flat = run({QB_TOOL_PATH, "x", "--flat", "-o", dir.file("flat"), archive});
    EXPECT_EQ(flat.exitCode, 0) << flat.err;
    EXPECT_EQ(readTree(dir.path() / "flat").size(), 3u);
    EXPECT_TRUE(fs::exists(dir.path() / "flat" / "three.log"));

    RunResult t = run({QB_TOOL_PATH, "t", archive});
    EXPECT_EQ(t.exitCode, 0) << t.err;
    // t writes one "testing" line per entry on stdout, in archive order.
    EXPECT_EQ(t.out, "testing d/one.txt\ntesting two.txt\ntesting d/three.log\n");

    RunResult d = run({QB_TOOL_PATH, "d", archive, "d/*"});
    EXPECT_EQ(d.exitCode, 0) << d.err;
    EXPECT_EQ(d.out, "removing d/one.txt\nremoving d/three.log\n");
    // Testing again shows the rewritten archive holds only two.txt.
    RunResult after = run({QB_TOOL_PATH, "t", archive});
    EXPECT_EQ(after.out, "testing two.txt\n");
}

TEST(ExtractTool, FailuresAndUsageErrors) {
    TempDir dir;
    const std::string archive = dir.file("a.zip");
    writeFile(archive, buildZip({entry("a.txt", "a")}));
    struct Row {
        std::vector<std::string> args;
        int result;
    };
    // Each row pairs arguments with the result code expected on the result line.
    const Row rows[] = {
        {{"d", archive}, 532},                      // a removal needs a pattern
        {{"x", "--bogus", archive}, 532},           // unknown option
        {{"x"}, 532},                               // no archive
        {{"t", dir.file("missing.zip")}, 500},
        {{"x", "-o", dir.file("o"), archive, "nothing"}, 527},
    };
    for (const Row& row : rows) {
        std::vector<std::string> argv{QB_TOOL_PATH};
        argv.insert(argv.end(), row.args.begin(), row.args.end());
        RunResult r = run(argv);
        EXPECT_EQ(resultLine(r), "result " + std::to_string(row.result) + ": " + describeResult(row.result)) << row.args[0];
        // The exit status follows the result: 0 on success, 2 for 532 (the usage-error rows), and
        // 1 for any other failure.
        EXPECT_EQ(r.exitCode, isSuccess(row.result) ? 0 : row.result == 532 ? 2 : 1) << row.args[0];
    }
}

TEST(ExtractTool, PasswordOption) {
    // The archive is made with the external zip tool; QB_REQUIRE_TOOLS("zip") must find it first.
    QB_REQUIRE_TOOLS("zip");
    TempDir dir;
    writeFile(dir.file("secret.txt"), "the secret");
    // ZipCrypto lets one wrong password in 256 past its check byte (the CRC
    // then fails): zip again until "nope" is caught as a wrong password.
    for (int attempt = 0; attempt < 20; ++attempt) {
        // The old archive is removed first, because zip would otherwise update it rather than
        // write a new one.
        std::filesystem::remove(dir.file("s.zip"));
        ASSERT_EQ(run({"zip", "-q", "-P", "pw", "s.zip", "secret.txt"}, dir.path().string()).exitCode, 0);
        // The loop stops once "nope" is reported as 511. If twenty tries never get there, the test
        // goes on and the checks below fail.
        if (resultLine(run({QB_TOOL_PATH, "t", "-p", "nope", dir.file("s.zip")})).rfind("result 511", 0) == 0)
            break;
    }
    RunResult wrong = run({QB_TOOL_PATH, "x", "-p", "nope", "-o", dir.file("out"), dir.file("s.zip")});
    EXPECT_EQ(wrong.exitCode, 1);
    EXPECT_EQ(resultLine(wrong), "result 511: " + describeResult(511));
    // A wrong password leaves no file behind.
    EXPECT_FALSE(fs::exists(dir.path() / "out" / "secret.txt"));
    RunResult right = run({QB_TOOL_PATH, "x", "-p", "pw", "-o", dir.file("out"), dir.file("s.zip")});
    EXPECT_EQ(right.exitCode, 0) << right.err;
    EXPECT_EQ(readFile(dir.file("out/secret.txt")), "the secret");
}

}  // namespace
}  // namespace qb::engine::test
