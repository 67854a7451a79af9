// quillbark-zip l: exit status, the closing "result" line, and output that
// scripts can rely on.

#include "test_support.h"
#include "zip_builder.h"

#include <gtest/gtest.h>

namespace qb::engine::test {
namespace {

// Trailing newlines are stripped first, so "x\nresult 0\n\n" gives "result 0".
std::string lastLine(const std::string& text) {
    std::string t = text;
    while (!t.empty() && t.back() == '\n')
        t.pop_back();
    const std::size_t nl = t.rfind('\n');
    return nl == std::string::npos ? t : t.substr(nl + 1);
}

// Splits on '\n' with no empty element after a final newline; "a\n\nb\n" gives {"a", "", "b"}.
std::vector<std::string> lines(const std::string& text) {
    std::vector<std::string> out;
    std::size_t start = 0;
    while (start < text.size()) {
        std::size_t nl = text.find('\n', start);
        if (nl == std::string::npos)
            nl = text.size();
        out.push_back(text.substr(start, nl - start));
        start = nl + 1;
    }
    return out;
}

TestEntry entry(std::string name, std::string data, std::uint32_t mode = 0100644) {
    TestEntry e;
    e.name = std::move(name);
    e.data = std::move(data);
    // The mode goes into the high 16 bits of the external attributes, where ZIP keeps a Unix mode.
    // The default 0100644 is a regular file.
    e.externalAttributes = mode << 16;
    return e;
}

class ToolTest : public ::testing::Test {
protected:
    void SetUp() override {
        m_archive = m_dir.file("t.zip");
        TestEntry commented = entry("docs/a.txt", "hello");
        commented.comment = "first";
        // The fixture archive holds a commented file, its folder and an executable script.
        // damaged.zip is a valid archive with its last 3 bytes cut off.
        writeFile(m_archive, buildZip({commented, entry("docs/", "", 040755), entry("run.sh", "#!/bin/sh\n", 0100755)}));
        std::string damaged = buildZip({entry("x", "y")});
        damaged.resize(damaged.size() - 3);
        writeFile(m_dir.file("damaged.zip"), damaged);
    }
    RunResult tool(std::vector<std::string> args) {
        // Every call runs the command-line tool itself, with args following its path.
        args.insert(args.begin(), QB_TOOL_PATH);
        return run(args);
    }
    TempDir m_dir;
    std::string m_archive;
};

TEST_F(ToolTest, ExitStatusAndResultLine) {
    // Each case expects a status and the exact last line of standard error. Operation failures
    // exit with 1 and usage errors with 2, while "nomatch" exits with 0 even though its result is
    // 527.
    const struct {
        std::vector<std::string> args;
        int exitCode;
        const char* resultLine;
    } cases[] = {
        {{"l", m_archive}, 0, "result 0: The operation completed successfully."},
        {{"l", m_archive, "*.sh"}, 0, "result 0: The operation completed successfully."},
        {{"l", m_archive, "nomatch"}, 0, "result 527: Nothing to do."},
        {{"l", m_dir.file("missing.zip")}, 1, "result 500: The archive file was not found."},
        {{"l", m_dir.file("damaged.zip")}, 1, "result 503: The archive is damaged: its headers are inconsistent."},
        {{"l", m_dir.path().string()}, 1, "result 501: The archive file could not be read."},
        {{"l"}, 2, "result 532: Invalid argument."},
        {{"l", "--bogus", m_archive}, 2, "result 532: Invalid argument."},
        {{"frobnicate"}, 2, "result 532: Invalid argument."},
        {{}, 2, "result 532: Invalid argument."},
    };
    for (const auto& c : cases) {
        RunResult r = tool(c.args);
        // The label is the first one or two arguments, so a failure shows which case it was.
        const std::string label = c.args.empty() ? "(none)" : c.args[0] + (c.args.size() > 1 ? " " + c.args[1] : "");
        EXPECT_EQ(r.exitCode, c.exitCode) << label;
        EXPECT_EQ(lastLine(r.err), c.resultLine) << label;
    }
}

// Help and version go to standard output with status 0; usage errors go to
// standard error with status 2 and leave standard output empty.
TEST_F(ToolTest, CommandLineConventions) {
    const struct {
        std::vector<std::string> args;
        int exitCode;
        const char* inOut;  // expected in standard output; nullptr: it stays empty
        const char* inErr;  // expected in standard error; nullptr: it stays empty
    } cases[] = {
        {{"--help"}, 0, "usage: quillbark-zip COMMAND", nullptr},
        {{"-h"}, 0, "Exit status: 0 success", nullptr},
        {{"--version"}, 0, "quillbark-zip ", nullptr},
        {{"x", "--help"}, 0, "usage: quillbark-zip x [-p PASSWORD]", nullptr},
        {{"a", "-l", "5", "--help"}, 0, "-x PATTERN", nullptr},
        {{"repair", "-h"}, 0, "usage: quillbark-zip repair", nullptr},
        {{"frobnicate"}, 2, nullptr, "unknown command 'frobnicate'"},
        {{}, 2, nullptr, "no command given"},
        {{"x"}, 2, nullptr, "Try 'quillbark-zip x --help'."},
        {{"a", m_dir.file("new.zip")}, 2, nullptr, "no files given"},
        {{"d", m_archive}, 2, nullptr, "give at least one pattern"},
        {{"t", "--bogus", m_archive}, 2, nullptr, "unknown option '--bogus'"},
    };
    for (const auto& c : cases) {
        RunResult r = tool(c.args);
        // Only the first argument labels a failure.
        const std::string label = c.args.empty() ? "(none)" : c.args[0];
        EXPECT_EQ(r.exitCode, c.exitCode) << label;
        if (c.inOut)
            EXPECT_NE(r.out.find(c.inOut), std::string::npos) << label << ": " << r.out;
        else
            EXPECT_EQ(r.out, "") << label;
        if (c.inErr)
            EXPECT_NE(r.err.find(c.inErr), std::string::npos) << label << ": " << r.err;
        else
            EXPECT_EQ(r.err, "") << label;
    }
    // A name that looks like an option after "--" is an argument, not a request for help.
    RunResult r = tool({"t", "--", "--help"});
    // After "--" the word "--help" is an archive name, so the run looks for that file and reports
    // 500 instead of printing help.
    EXPECT_EQ(r.exitCode, 1);
    EXPECT_EQ(lastLine(r.err), "result 500: The archive file was not found.");
}

TEST_F(ToolTest, TextListing) {
    RunResult r = tool({"l", m_archive});
    ASSERT_EQ(r.exitCode, 0) << r.err;
    std::vector<std::string> out = lines(r.out);
    // Two header lines, one line per each of the 3 entries, and two closing lines.
    ASSERT_EQ(out.size(), 2u + 3u + 2u);
    EXPECT_EQ(out[2], "         5          5    0% 3610a686 Stored    none        2024-03-14 15:09:26 100644 file   "
                      "docs/a.txt  # first");
    // Folder and script lines are checked by their mode and type columns only.
    EXPECT_NE(out[3].find(" 40755  folder docs/"), std::string::npos) << out[3];
    EXPECT_NE(out[4].find(" 100755 file   run.sh"), std::string::npos) << out[4];
    EXPECT_NE(out[6].find("3 entries"), std::string::npos) << out[6];
}

// Names with quotes, backslashes, control characters and CP437 bytes survive a
// round trip through a JSON parser.
TEST_F(ToolTest, JsonIsValidAndExact) {
    QB_REQUIRE_TOOLS("python3");
    const std::string archive = m_dir.file("odd.zip");
    TestEntry odd = entry("q\"uote\\back\tslash\x01.txt", "abcabcabcabcabcabcabc");
    odd.comment = "line1\nline2";
    TestEntry cp437 = entry("\x80\x81.txt", "z");
    // A version-made-by of 20 (host byte 0) together with attributes that carry no Unix mode makes
    // the name decode as CP437 and the mode come out as None.
    cp437.versionMadeBy = 20;
    cp437.externalAttributes = 0x21;
    writeFile(archive, buildZip({odd, cp437}));

    RunResult r = tool({"l", "--json", archive});
    ASSERT_EQ(r.exitCode, 0) << r.err;
    const std::string jsonPath = m_dir.file("out.json");
    writeFile(jsonPath, r.out);
    const char* script = R"(
import json, sys
rows = json.load(open(sys.argv[1], encoding='utf-8'))
for r in rows:
    print(repr(r['name']), repr(r['comment']), r['size'], r['packed'], r['ratio'], r['crc'], r['method'],
          r['encryption'], r['modified'], r['mode'], r['type'])
)";
    RunResult parsed = run({"python3", "-c", script, jsonPath});
    ASSERT_EQ(parsed.exitCode, 0) << parsed.err << r.out;
    std::vector<std::string> rows = lines(parsed.out);
    ASSERT_EQ(rows.size(), 2u);
    // Python's repr doubles the backslash and writes the tab and \x01 as escapes; in C++ source
    // each backslash of that output is written twice again.
    EXPECT_EQ(rows[0], "'q\"uote\\\\back\\tslash\\x01.txt' 'line1\\nline2' 21 21 0 " + [] {
                  char crc[9];
                  std::snprintf(crc, sizeof crc, "%08x", crcOf("abcabcabcabcabcabcabc"));
                  return std::string(crc);
              }() + " Stored none 2024-03-14 15:09:26 100644 file");
    // The two CP437 bytes must come out as UTF-8 text in the JSON.
    EXPECT_EQ(rows[1], "'Çü.txt' '' 1 1 0 " + [] {
                  char crc[9];
                  std::snprintf(crc, sizeof crc, "%08x", crcOf("z"));
                  return std::string(crc);
              }() + " Stored none 2024-03-14 15:09:26 None file");
}

TEST_F(ToolTest, TextKeepsOneLinePerEntry) {
    const std::string archive = m_dir.file("nl.zip");
    // A newline in a name or a comment is written as \n, so the entry stays on one line: 2 header
    // lines, 1 entry and 2 closing lines make 5.
    TestEntry e = entry("bad\nname", "x");
    e.comment = "two\nlines";
    writeFile(archive, buildZip({e}));
    RunResult r = tool({"l", archive});
    ASSERT_EQ(r.exitCode, 0);
    std::vector<std::string> out = lines(r.out);
    ASSERT_EQ(out.size(), 5u);
    EXPECT_NE(out[2].find("bad\\nname  # two\\nlines"), std::string::npos) << out[2];
}

// Controls and bidirectional marks in names are written out in the text listing (the window's
// convention) and as \u escapes in JSON; ordinary text is left alone.
TEST_F(ToolTest, NamesThatWouldActAreShownEscaped) {
    QB_REQUIRE_TOOLS("python3");
    struct Row {
        std::string stored;
        std::string text;  // the name as the text listing shows it
        std::string json;  // the name inside the JSON string
    };
    const std::vector<Row> rows = {
        {"invoice\u202Efdp.exe", "invoice\\u{202E}fdp.exe", "invoice\\u202efdp.exe"},
        {"tab\tcr\rbell\x07" "esc\x1B[31m", "tab\\tcr\\rbell\\x07esc\\x1B[31m", "tab\\tcr\\rbell\\u0007esc\\u001b[31m"},
        {"del\x7F", "del\\x7F", "del\\u007f"},
        {"nel\u0085csi\u009B", "nel\\u{0085}csi\\u{009B}", "nel\\u0085csi\\u009b"},
        {"\u2066iso\u2069\u200E\u200F\u061C", "\\u{2066}iso\\u{2069}\\u{200E}\\u{200F}\\u{061C}",
         "\\u2066iso\\u2069\\u200e\\u200f\\u061c"},
        {"line\u2028para\u2029", "line\\u{2028}para\\u{2029}", "line\\u2028para\\u2029"},
        // Neighbours of the escaped ranges stay as they are.
        {"ok\u00A0\u200D\u2030\u206A\u00C2.txt", "ok\u00A0\u200D\u2030\u206A\u00C2.txt", "ok\u00A0\u200D\u2030\u206A\u00C2.txt"},
    };
    std::vector<TestEntry> entries;
    for (const Row& row : rows)
        entries.push_back(entry(row.stored, "x"));
    const std::string archive = m_dir.file("names.zip");
    writeFile(archive, buildZip(entries));

    RunResult text = tool({"l", archive});
    ASSERT_EQ(text.exitCode, 0) << text.err;
    const std::vector<std::string> out = lines(text.out);
    ASSERT_EQ(out.size(), rows.size() + 4) << text.out;
    RunResult json = tool({"l", "--json", archive});
    ASSERT_EQ(json.exitCode, 0) << json.err;
    for (std::size_t i = 0; i < rows.size(); ++i) {
        const std::string& line = out[2 + i];
        // The Name column starts where "Name" starts in the header line, so everything from there
        // on is the shown name.
        const std::size_t nameColumn = out[0].find("Name");
        ASSERT_LT(nameColumn, line.size());
        EXPECT_EQ(line.substr(nameColumn), rows[i].text) << i;
        // For JSON, the name is checked as the first key of its object.
        EXPECT_NE(json.out.find("{\"name\":\"" + rows[i].json + "\","), std::string::npos) << i << json.out;
    }

    // A JSON reader gets the stored names back.
    const std::string jsonPath = m_dir.file("names.json");
    writeFile(jsonPath, json.out);
    // The names are written back as raw UTF-8 separated by NUL bytes, so Python's own escaping
    // cannot hide a difference from the stored bytes.
    RunResult parsed = run({"python3", "-c",
                            "import json, sys\n"
                            "for r in json.load(open(sys.argv[1], encoding='utf-8')):\n"
                            "    sys.stdout.buffer.write(r['name'].encode('utf-8') + b'\\0')\n",
                            jsonPath});
    ASSERT_EQ(parsed.exitCode, 0) << parsed.err;
    std::string expected;
    for (const Row& row : rows)
        expected += row.stored + '\0';
    EXPECT_EQ(parsed.out, expected);
}

}  // namespace
}  // namespace qb::engine::test
