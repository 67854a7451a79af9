// Archives made by peer tools (Info-ZIP zip, 7-Zip, Python's zipfile), read
// from the file and through 31-byte reads, compared with the files they hold.

#include "test_support.h"
#include "zip_builder.h"

#include "engine/date_time.h"

#include <gtest/gtest.h>

#include <map>

#include <fcntl.h>
#include <sys/stat.h>

namespace qb::engine::test {
namespace {

struct SourceFile {
    std::string name;  // relative, '/' separated; a trailing '/' makes a folder
    std::string content;
    std::int64_t mtime;
};

// Same xorshift32 steps and start as noise() with its default seed, so the bytes are fixed.
std::string pseudoRandom(std::size_t n) {
    std::string out(n, '\0');
    std::uint32_t x = 2463534242u;
    for (char& c : out) {
        x ^= x << 13;
        x ^= x >> 17;
        x ^= x << 5;
        c = static_cast<char>(x);
    }
    return out;
}

std::vector<SourceFile> sourceTree() {
    std::string text;
    // 200 copies of a 45-byte line give 9000 repetitive bytes, which is what lets plain.txt pass
    // the ratio check in expectTree.
    for (int i = 0; i < 200; ++i)
        text += "The quick brown fox jumps over the lazy dog.\n";
    return {
        {"plain.txt", text, 1'623'752'430},
        {"Grüße.txt", "hi", 1'700'000'003},  // an odd second: DOS time could not hold it
        {"sub/", "", 1'400'000'000},
        {"sub/deep/", "", 1'400'000'000},
        {"sub/deep/x.bin", pseudoRandom(300), 1'500'000'000},
    };
}

// Writes the tree under root; folders last so their times stick.
void writeTree(const std::filesystem::path& root, const std::vector<SourceFile>& files) {
    // Folders first, then files, so every file's folder exists; times come last because writing
    // files moves folder times.
    for (const SourceFile& f : files)
        if (f.name.back() == '/')
            std::filesystem::create_directories(root / f.name);
    for (const SourceFile& f : files)
        if (f.name.back() != '/')
            writeFile((root / f.name).string(), f.content);
    for (auto it = files.rbegin(); it != files.rend(); ++it) {
        timespec times[2] = {{static_cast<time_t>(it->mtime), 0}, {static_cast<time_t>(it->mtime), 0}};
        // Flags 0 follow links, and the tree holds none; through ASSERT_EQ a failure returns from
        // writeTree.
        ASSERT_EQ(utimensat(AT_FDCWD, (root / it->name).c_str(), times, 0), 0) << it->name;
    }
}

std::map<std::string, EntryInfo> byName(const Listing& listing) {
    std::map<std::string, EntryInfo> out;
    // A repeated name keeps its last entry, and the size check in expectTree then catches the
    // loss.
    for (const EntryInfo& e : listing.entries)
        out[e.sFilename] = e;
    return out;
}

// What every tool must agree on: names, sizes, CRCs, types, modes and times.
void expectTree(const Listing& listing, const std::filesystem::path& root, const std::vector<SourceFile>& files) {
    ASSERT_EQ(listing.code, ResultCode::Success) << listing.detail;
    auto entries = byName(listing);
    // Comparing counts catches extra entries, which the loop below over the source files would not
    // see.
    EXPECT_EQ(entries.size(), files.size());
    for (const SourceFile& f : files) {
        auto it = entries.find(f.name);
        ASSERT_NE(it, entries.end()) << "missing " << f.name;
        const EntryInfo& e = it->second;
        struct stat st {};
        ASSERT_EQ(stat((root / f.name).c_str(), &st), 0);
        EXPECT_EQ(e.bFolder, f.name.back() == '/') << f.name;
        EXPECT_EQ(e.lSize, static_cast<std::int64_t>(f.content.size())) << f.name;
        EXPECT_EQ(e.lCRC, crcOf(f.content)) << f.name;
        // The mode comes from stat of the source, so it follows the umask in effect when the tree
        // was written.
        EXPECT_EQ(e.nUnixMode, st.st_mode) << f.name;
        EXPECT_EQ(e.dtLastModified, dateTimeFromUnix(f.mtime)) << f.name;
        EXPECT_EQ(e.xAttributes, e.bFolder ? AttrFolder : AttrArchive) << f.name;
    }
    // The ASSERT in the loop has already shown plain.txt exists, so operator[] does not insert a
    // default entry here.
    const EntryInfo& plain = entries["plain.txt"];
    EXPECT_EQ(plain.xMethod, 8);
    // The repetitive 9000 bytes let deflate reach a ratio above 90.
    EXPECT_GT(plain.nCompressionRatio, 90);
    EXPECT_LT(plain.lCompressedSize, plain.lSize);
}

class PeerTools : public ::testing::Test {
protected:
    // Each test gets its own TempDir and a fresh tree.
    void SetUp() override {
        writeTree(m_dir.path() / "src", m_files);
    }
    std::string src() const { return (m_dir.path() / "src").string(); }
    TempDir m_dir;
    std::vector<SourceFile> m_files = sourceTree();
};

TEST_F(PeerTools, InfoZip) {
    QB_REQUIRE_TOOLS("zip");
    const std::string archive = m_dir.file("info.zip");
    // Runs in src() so stored names are relative, with no "src/" prefix.
    ASSERT_EQ(run({"zip", "-r", "-q", archive, "."}, src()).exitCode, 0);
    // sh receives the archive path as $0; zip -z reads the new comment from the piped standard
    // input.
    ASSERT_EQ(run({"sh", "-c", "printf 'made by zip\\n' | zip -z -q \"$0\"", archive}).exitCode, 0);
    Listing listing = readBothWays(archive);
    expectTree(listing, src(), m_files);
    EXPECT_EQ(listing.layout.comment, "made by zip");
}

TEST_F(PeerTools, SevenZip) {
    QB_REQUIRE_TOOLS("7zz");
    const std::string archive = m_dir.file("seven.zip");
    // Items are named one by one, so the archive holds exactly the source tree.
    ASSERT_EQ(run({"7zz", "a", "-tzip", "-bd", archive, "plain.txt", "Grüße.txt", "sub"}, src()).exitCode, 0);
    expectTree(readBothWays(archive), src(), m_files);
}

TEST(PeerToolsPython, ZipfileNamesTimesAndComments) {
    QB_REQUIRE_TOOLS("python3");
    TempDir dir;
    const std::string archive = dir.file("py.zip");
    const char* script = R"(
import sys, zipfile
with zipfile.ZipFile(sys.argv[1], 'w', zipfile.ZIP_DEFLATED) as z:
    z.comment = b'python made this'
    d = zipfile.ZipInfo('docs/', date_time=(2020, 2, 29, 23, 59, 58))
    z.writestr(d, b'')
    f = zipfile.ZipInfo('docs/\u00fcn\u00ef\u0107\u00f8d\u00eb.txt', date_time=(1999, 12, 31, 0, 0, 0))
    f.compress_type = zipfile.ZIP_DEFLATED
    f.comment = 'note \u2713'.encode()
    z.writestr(f, b'abc' * 1000)
    z.writestr(zipfile.ZipInfo('stored.bin', date_time=(2010, 1, 1, 1, 1, 2)), b'\x00\x01', zipfile.ZIP_STORED)
)";
    ASSERT_EQ(run({"python3", "-c", script, archive}).exitCode, 0);
    Listing listing = readBothWays(archive);
    ASSERT_EQ(listing.code, ResultCode::Success) << listing.detail;
    ASSERT_EQ(listing.entries.size(), 3u);
    EXPECT_EQ(listing.layout.comment, "python made this");
    // Checked by index: the test expects the listing in the order the script wrote the entries.
    const EntryInfo& d = listing.entries[0];
    EXPECT_EQ(d.sFilename, "docs/");
    EXPECT_TRUE(d.bFolder);
    // A leap day with an even second, which the two-second steps of DOS time can hold exactly.
    EXPECT_EQ(d.dtLastModified, (DateTime{2020, 2, 29, 23, 59, 58}));
    const EntryInfo& f = listing.entries[1];
    // The name holds non-ASCII characters, so zipfile stores it as UTF-8 with the UTF-8 flag set.
    EXPECT_EQ(f.sFilename, "docs/ünïćødë.txt");
    EXPECT_EQ(f.sComment, "note ✓");
    EXPECT_EQ(f.xMethod, 8);
    // "abc" repeated 1000 times is 3000 bytes; the CRC is recomputed here for the comparison.
    EXPECT_EQ(f.lSize, 3000);
    std::string abc;
    for (int i = 0; i < 1000; ++i)
        abc += "abc";
    EXPECT_EQ(f.lCRC, crcOf(abc));
    EXPECT_EQ(f.dtLastModified, (DateTime{1999, 12, 31, 0, 0, 0}));
    const EntryInfo& s = listing.entries[2];
    EXPECT_EQ(s.xMethod, 0);
    // Stored with method 0, so the two bytes are kept as they are.
    EXPECT_EQ(s.lCompressedSize, 2);
    EXPECT_EQ(s.dtLastModified, (DateTime{2010, 1, 1, 1, 1, 2}));
}

TEST(PeerToolsPython, Zip64WithMoreThan65535Entries) {
    QB_REQUIRE_TOOLS("python3");
    TempDir dir;
    const std::string archive = dir.file("many.zip");
    // 65536 entries is one more than the classic end record's 16-bit count can hold, so zipfile
    // must write Zip64 end records.
    const char* script = R"(
import sys, zipfile
with zipfile.ZipFile(sys.argv[1], 'w') as z:
    for i in range(65536):
        z.writestr('d%d/f%d.txt' % (i % 16, i), b'')
)";
    ASSERT_EQ(run({"python3", "-c", script, archive}).exitCode, 0);
    Listing listing = readBothWays(archive);
    ASSERT_EQ(listing.code, ResultCode::Success) << listing.detail;
    EXPECT_TRUE(listing.layout.zip64);
    ASSERT_EQ(listing.entries.size(), 65536u);
    EXPECT_EQ(listing.entries.front().sFilename, "d0/f0.txt");
    // The last index is 65535, and 65535 % 16 = 15, so the last name is "d15/f65535.txt".
    EXPECT_EQ(listing.entries.back().sFilename, "d15/f65535.txt");
}

}  // namespace
}  // namespace qb::engine::test
