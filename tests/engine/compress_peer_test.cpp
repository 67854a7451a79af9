// Archives written by CompressFiles, checked and extracted by the peer tools
// (Info-ZIP unzip, 7-Zip, Python's zipfile) for each level and encryption:
// empty files and folders, UTF-8 names, links, a file large enough to be
// compressed in blocks on several threads.

#include "write_test_support.h"

#include "engine/date_time.h"
#include "engine/name_decoding.h"
#include "engine/zip_engine.h"
#include "engine/zip_reader.h"

#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <sys/stat.h>

namespace qb::engine::test {
namespace {

namespace fs = std::filesystem;

// The third field marks a link whose data is its target. A trailing slash makes a folder, and an
// empty data string makes an empty file.
std::vector<TreeItem> peerTree() {
    return {
        {"src/plain.txt", prose(200'000)},
        {"src/noise.bin", noise(50'000)},
        {"src/empty.txt", ""},
        {"src/empty folder/", ""},
        {"src/Grüße/naïve – ü.txt", "utf-8 names\n"},
        {"src/.hidden", "dot file\n"},
        {"src/link", "plain.txt", true},
        {"src/deep/a/b/c.txt", "deep\n"},
        // Past the single-buffer limit: compressed in blocks that are joined.
        {"src/large.log", noise(8'200'000, 7) + prose(600'000)},
    };
}

// The extraHeaders value is copied into ZipEngine::ExtraHeaders and defaults to 0. With an empty
// password, the case is treated as unencrypted below even though an encryption method is set.
struct PeerCase {
    const char* label;
    int level;
    const char* password;
    EncryptionMethod encryption;
    int extraHeaders = 0;
};

class CompressPeerTest : public ::testing::TestWithParam<PeerCase> {};

TEST_P(CompressPeerTest, PeersTestAndExtractByteExact) {
    const PeerCase& c = GetParam();
    QB_REQUIRE_TOOLS("7zz", "unzip", "python3");
    TempDir dir;
    makeTree(dir.path(), peerTree());
    const std::string archive = dir.file("out.zip");
    // compressFrom returns the engine's result, where 0 is success. Two threads let large.log be
    // split into blocks that are compressed in parallel.
    ASSERT_EQ(compressFrom(dir.path(), archive, "src", [&](ZipEngine& zip) {
                  zip.ProcessSubfolders = true;
                  zip.CompressionLevel = c.level;
                  zip.EncryptionPassword = c.password;
                  zip.Encryption = c.encryption;
                  zip.ThreadCount = 2;
                  zip.ExtraHeaders = c.extraHeaders;
              }),
              0);
    const std::string password = c.password;
    // Info-ZIP unzip runs only when aes is false, meaning for unencrypted and ZipCrypto archives.
    // 7-Zip checks every case.
    const bool aes = !password.empty() && c.encryption == EncryptionMethod::Aes256;

    // With an empty password this passes a bare "-p", so 7-Zip gets an empty password rather than
    // asking for one.
    RunResult seven = run({"7zz", "t", "-p" + password, archive});
    EXPECT_EQ(seven.exitCode, 0) << seven.out << seven.err;
    if (!aes) {
        RunResult unzip = run({"unzip", "-t", "-P", password, archive});
        EXPECT_EQ(unzip.exitCode, 0) << unzip.out << unzip.err;
        const fs::path viaUnzip = dir.path() / "unzip";
        RunResult x = run({"unzip", "-q", "-P", password, archive, "-d", viaUnzip.string()});
        EXPECT_EQ(x.exitCode, 0) << x.err;
        // treeDifferences returns an empty string when the two trees match. Stored names begin
        // with src/, so the extracted copy lands under a src subfolder.
        EXPECT_EQ(treeDifferences(dir.path() / "src", viaUnzip / "src"), "");
    }
    if (password.empty()) {
        // zipfile.testzip returns the name of the first entry that fails its check, or None. The
        // script exits 1 only when such an entry exists, and it runs only for unencrypted
        // archives.
        RunResult py = run({"python3", "-c",
                            "import sys,zipfile\nz=zipfile.ZipFile(sys.argv[1])\nbad=z.testzip()\n"
                            "sys.exit(1 if bad else 0)",
                            archive});
        EXPECT_EQ(py.exitCode, 0) << py.err;
    }
    const fs::path viaSeven = dir.path() / "seven";
    // -y answers any prompt with yes, and -o takes its folder with no space after it.
    RunResult x = run({"7zz", "x", "-y", "-p" + password, "-o" + viaSeven.string(), archive});
    EXPECT_EQ(x.exitCode, 0) << x.out;
    EXPECT_EQ(treeDifferences(dir.path() / "src", viaSeven / "src"), "");
}

INSTANTIATE_TEST_SUITE_P(Levels, CompressPeerTest,
                         ::testing::Values(PeerCase{"Store", 0, "", EncryptionMethod::Aes256},
                                           PeerCase{"Fast", 1, "", EncryptionMethod::Aes256},
                                           PeerCase{"Normal", 6, "", EncryptionMethod::Aes256},
                                           PeerCase{"Max", 9, "", EncryptionMethod::Aes256},
                                           PeerCase{"ZipCrypto", 6, "pa55 wörd", EncryptionMethod::ZipCrypto},
                                           PeerCase{"ZipCryptoStored", 0, "pw", EncryptionMethod::ZipCrypto},
                                           PeerCase{"Aes256", 6, "pa55 wörd", EncryptionMethod::Aes256},
                                           PeerCase{"Aes256Stored", 0, "pw", EncryptionMethod::Aes256},
                                           // NTFS times, Unicode Path, UID/GID and access time fields.
                                           PeerCase{"AllExtraFields", 6, "", EncryptionMethod::Aes256, 15}),
                         [](const auto& info) { return std::string(info.param.label); });

// Both thread counts must give the same bytes at each level. The tree includes large.log, so the
// threaded block path is covered. previous is reset for each level, so each 4-thread archive is
// compared only with the 1-thread archive of its own level.
TEST(CompressOutput, SameBytesWhateverTheThreadCount) {
    TempDir dir;
    makeTree(dir.path(), peerTree());
    for (int level : {1, 6}) {
        std::string previous;
        for (int threads : {1, 4}) {
            const std::string archive = dir.file("t" + std::to_string(level) + "-" + std::to_string(threads) + ".zip");
            ASSERT_EQ(compressFrom(dir.path(), archive, "src", [&](ZipEngine& zip) {
                          zip.ProcessSubfolders = true;
                          zip.CompressionLevel = level;
                          zip.ThreadCount = threads;
                      }),
                      0);
            std::string bytes = readFile(archive);
            // The first thread count has nothing to compare against; it only sets previous.
            if (!previous.empty()) {
                EXPECT_TRUE(bytes == previous) << "level " << level << ", " << threads << " threads";
            }
            previous = std::move(bytes);
        }
    }
}

TEST(CompressOutput, EntriesCarryModeTimeTypeAndUtf8Flag) {
    TempDir dir;
    makeTree(dir.path(), {{"src/run.sh", "#!/bin/sh\n", false, 1'700'000'001},
                          {"src/ünï.txt", "x", false, 1'500'000'000},
                          {"src/to-run", "run.sh", true, 1'500'000'000},
                          {"src/dir/", "", false, 1'400'000'000}});
    // Mode 0750 on a regular file is expected back as 0100750, the regular-file type bits plus
    // these permissions.
    ASSERT_EQ(::chmod((dir.path() / "src/run.sh").c_str(), 0750), 0);
    const std::string archive = dir.file("m.zip");
    ASSERT_EQ(compressFrom(dir.path(), archive, "src", [](ZipEngine& zip) { zip.ProcessSubfolders = true; }), 0);
    Listing listing = readBothWays(archive);
    ASSERT_EQ(listing.code, ResultCode::Success);
    std::map<std::string, EntryInfo> byName;
    for (const EntryInfo& e : listing.entries)
        byName[e.sFilename] = e;
    // Four tree items plus one more entry for the selected src folder.
    ASSERT_EQ(byName.size(), 5u);
    EXPECT_EQ(byName["src/run.sh"].nUnixMode, 0100750u);
    // An odd second survives: the extended timestamp carries it.
    EXPECT_EQ(unixFromDateTime(byName["src/run.sh"].dtLastModified), 1'700'000'001);
    EXPECT_TRUE(byName["src/to-run"].bSymlink);
    // A link's size is the length of its target, and "run.sh" has 6 bytes.
    EXPECT_EQ(byName["src/to-run"].lSize, 6);
    EXPECT_TRUE(byName["src/dir/"].bFolder);
    EXPECT_EQ(unixFromDateTime(byName["src/dir/"].dtLastModified), 1'400'000'000);
    ASSERT_TRUE(byName.count("src/ünï.txt"));
    // Bit 11 exactly where the name needs it.
    std::unique_ptr<FileByteSource> source;
    ASSERT_EQ(FileByteSource::open(archive, source), ResultCode::Success);
    ZipReader reader(*source);
    ASSERT_EQ(reader.open(), ResultCode::Success);
    CentralEntry entry;
    // Flag bit 0x0800 marks a UTF-8 name. It must be set for every non-ASCII raw name and clear
    // for every ASCII one.
    while (reader.next(entry))
        EXPECT_EQ((entry.flags & 0x0800) != 0, !isAscii(entry.rawName)) << entry.name;

    // With every extra field the reader still finds the same times and names.
    const std::string extra = dir.file("x.zip");
    // Entries are compared by index, so the extra fields must not change their order either.
    ASSERT_EQ(compressFrom(dir.path(), extra, "src", [](ZipEngine& zip) {
                  zip.ProcessSubfolders = true;
                  zip.ExtraHeaders = 15;
              }),
              0);
    Listing withExtras = readBothWays(extra);
    ASSERT_EQ(withExtras.entries.size(), listing.entries.size());
    for (std::size_t i = 0; i < listing.entries.size(); ++i) {
        EXPECT_EQ(withExtras.entries[i].sFilename, listing.entries[i].sFilename);
        EXPECT_EQ(withExtras.entries[i].dtLastModified, listing.entries[i].dtLastModified) << listing.entries[i].sFilename;
    }
    // zipinfo is optional. When it is present, its verbose listing must report Unix as the host
    // system of the archive.
    if (peerTool("zipinfo")) {
        RunResult zipinfo = run({"zipinfo", "-v", archive});
        EXPECT_EQ(zipinfo.exitCode, 0) << zipinfo.err;
        EXPECT_NE(zipinfo.out.find("file system or operating system of origin:      Unix"), std::string::npos);
    }
}

}  // namespace
}  // namespace qb::engine::test
