// Archives made by the peer tools, each read entry by entry (from the file and
// through 31-byte reads), extracted, and tested: every byte must come back.

#include "extract_support.h"
#include "test_support.h"

#include "engine/zip_engine.h"

#include <gtest/gtest.h>

#include <functional>

namespace qb::engine::test {
namespace {

namespace fs = std::filesystem;

// These names are appended to each tool's command line; zip -r and 7zz descend into any of them
// that are folders.
const std::vector<std::string> kInputs{"text.txt", "random.bin", "empty.txt", "sub"};

// argv is taken by value, so the brace list a case passes is extended and returned and kInputs
// stays unchanged.
std::vector<std::string> withInputs(std::vector<std::string> argv) {
    argv.insert(argv.end(), kInputs.begin(), kInputs.end());
    return argv;
}

// Builds the program for python3 -c. It walks the current folder and adds each file, sorted within
// its folder, to archive.zip with the given zipfile compression constant. The [2:] slice drops the
// leading "./" of os.walk paths, and archive.zip itself is skipped because it is created inside
// the folder being walked.
std::string pythonScript(const std::string& compression) {
    return "import zipfile, os\n"
           "with zipfile.ZipFile('archive.zip', 'w', zipfile." + compression + ") as z:\n"
           "    for root, dirs, files in os.walk('.'):\n"
           "        for f in sorted(files):\n"
           "            p = os.path.join(root, f)[2:]\n"
           "            if p != 'archive.zip': z.write(p)\n";
}

struct Case {
    const char* name;
    const char* tool;
    std::vector<std::string> argv;  // run in the source folder, writes archive.zip
    const char* password;
};

// gtest prints a parameter with this function, so output shows the case name rather than raw
// bytes.
void PrintTo(const Case& c, std::ostream* os) { *os << c.name; }

// Each case names its tool so the test can require it before running. An empty password means the
// archive is not encrypted.
std::vector<Case> cases() {
    return {
        {"zip_deflate", "zip", withInputs({"zip", "-q", "-r", "archive.zip"}), ""},
        {"zip_stored", "zip", withInputs({"zip", "-q", "-r", "-0", "archive.zip"}), ""},
        {"zip_zipcrypto", "zip", withInputs({"zip", "-q", "-r", "-e", "-P", "s3cret", "archive.zip"}), "s3cret"},
        {"7zz_deflate", "7zz", withInputs({"7zz", "a", "-bd", "-tzip", "-mm=Deflate", "archive.zip"}), ""},
        {"7zz_deflate64", "7zz", withInputs({"7zz", "a", "-bd", "-tzip", "-mm=Deflate64", "archive.zip"}), ""},
        {"7zz_bzip2", "7zz", withInputs({"7zz", "a", "-bd", "-tzip", "-mm=BZip2", "archive.zip"}), ""},
        {"7zz_lzma", "7zz", withInputs({"7zz", "a", "-bd", "-tzip", "-mm=LZMA", "archive.zip"}), ""},
        {"7zz_lzma_eos", "7zz", withInputs({"7zz", "a", "-bd", "-tzip", "-mm=LZMA:eos", "archive.zip"}), ""},
        {"7zz_zipcrypto", "7zz", withInputs({"7zz", "a", "-bd", "-tzip", "-mem=ZipCrypto", "-ppw7", "archive.zip"}), "pw7"},
        {"7zz_aes256", "7zz", withInputs({"7zz", "a", "-bd", "-tzip", "-mem=AES256", "-pPw-256!", "archive.zip"}), "Pw-256!"},
        {"7zz_aes128_bzip2", "7zz", withInputs({"7zz", "a", "-bd", "-tzip", "-mem=AES128", "-mm=BZip2", "-pk", "archive.zip"}), "k"},
        {"python_stored", "python3", {"python3", "-c", pythonScript("ZIP_STORED")}, ""},
        {"python_deflate", "python3", {"python3", "-c", pythonScript("ZIP_DEFLATED")}, ""},
        {"python_bzip2", "python3", {"python3", "-c", pythonScript("ZIP_BZIP2")}, ""},
        {"python_lzma", "python3", {"python3", "-c", pythonScript("ZIP_LZMA")}, ""},
    };
}

class PeerArchive : public ::testing::TestWithParam<Case> {};

TEST_P(PeerArchive, ReadsExtractsAndTestsByteExact) {
    const Case& c = GetParam();
    QB_REQUIRE_TOOLS(c.tool);
    TempDir dir;
    const fs::path src = dir.path() / "src";
    makeSourceTree(src);
    const auto expected = readTree(src);
    // The tool runs inside src so the archive holds relative names. The archive is then moved out
    // so that src and the extracted tree hold only the source files.
    RunResult made = run(c.argv, src.string());
    ASSERT_EQ(made.exitCode, 0) << made.out << made.err;
    const std::string archive = (dir.path() / "archive.zip").string();
    fs::rename(src / "archive.zip", archive);

    // Entry by entry, from the file and through odd-sized reads.
    std::unique_ptr<FileByteSource> file;
    ASSERT_EQ(FileByteSource::open(archive, file), ResultCode::Success);
    ResultCode rc;
    // readEntries returns the contents it read and reports its overall result through rc, which is
    // checked separately.
    EXPECT_EQ(readEntries(*file, c.password, rc), expected);
    EXPECT_EQ(rc, ResultCode::Success);
    // The same file is read again in 31-byte pieces, an odd size that makes headers and compressed
    // data straddle read boundaries.
    ChunkedByteSource chunked(*file, 31);
    EXPECT_EQ(readEntries(chunked, c.password, rc), expected);
    EXPECT_EQ(rc, ResultCode::Success);

    // The public engine path comes next: extract into out, then compare that tree with the source
    // byte for byte.
    ZipEngine engine;
    engine.ZipFilename = archive;
    engine.EncryptionPassword = c.password;
    engine.UnzipToFolder = (dir.path() / "out").string();
    EXPECT_EQ(engine.ExtractFiles(), 0) << engine.lastResultDetail();
    EXPECT_EQ(readTree(dir.path() / "out"), expected);

    int tested = 0;
    // Each entry visited during the test bumps the counter, and at least four must be reported.
    engine.TestingFile = [&](TestingFileArgs&) { ++tested; };
    EXPECT_EQ(engine.TestArchive(true), 0) << engine.lastResultDetail();
    EXPECT_GE(tested, 4);
}

// The lambda names each instantiation after its case, such as zip_deflate, so a failure points at
// the tool and method.
INSTANTIATE_TEST_SUITE_P(Tools, PeerArchive, ::testing::ValuesIn(cases()),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace qb::engine::test
