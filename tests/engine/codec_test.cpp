// Every decoder against its own table of cases: good data decodes byte-exact
// through odd-sized reads, and damaged or truncated data is reported for that
// entry with the code of its damage (a broken stream, a stream cut short, a
// clean decode with the wrong CRC), never a crash or silent garbage. The inputs are made in-process
// by the compression libraries; 7-Zip's own encoders add an independent
// writer (and the only one of Deflate64).

#include "extract_support.h"
#include "packers.h"
#include "test_support.h"
#include "zip_builder.h"

#include "engine/zip_engine.h"

#include <gtest/gtest.h>

#include <bzlib.h>
#include <lzma.h>
#include <zlib.h>
#include <zstd.h>

#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

namespace qb::engine::test {
namespace {

namespace fs = std::filesystem;

// The data of the first entry of a peer-made archive, with its method.
Packed firstEntryOf(const std::string& archive) {
    const std::string z = readFile(archive);
    Packed p;
    auto le16At = [&](std::size_t at) { return static_cast<std::uint16_t>(static_cast<unsigned char>(z[at]) | (static_cast<unsigned char>(z[at + 1]) << 8)); };
    p.flags = le16At(6);
    p.method = le16At(8);
    std::uint32_t packed = static_cast<std::uint32_t>(le16At(18)) | (static_cast<std::uint32_t>(le16At(20)) << 16);
    const std::size_t at = 30 + le16At(26) + le16At(28);
    p.data = z.substr(at, packed);
    return p;
}

// 7-Zip's own encoders: an independent writer beside the libraries, and the
// only one of Deflate64.
Packed via7zz(const TempDir& dir, const std::string& plain, const char* method) {
    writeFile(dir.file("data.bin"), plain);
    RunResult r = run({"7zz", "a", "-bd", "-tzip", std::string("-mm=") + method, "packed.zip", "data.bin"}, dir.path().string());
    EXPECT_EQ(r.exitCode, 0) << r.out;
    return firstEntryOf(dir.file("packed.zip"));
}

struct Case {
    const char* name;
    const char* tool;  // the peer program that writes the data; null: made in-process
    std::uint16_t method;
    Packed (*make)(const TempDir&, const std::string& plain);
};

void PrintTo(const Case& c, std::ostream* os) { *os << c.name; }

const Case kCases[] = {
    {"xz", nullptr, 95, [](const TempDir&, const std::string& p) { return Packed{95, 0, xzOf(p)}; }},
    {"zstd", nullptr, 93, [](const TempDir&, const std::string& p) { return Packed{93, 0, zstdFrameOf(p, 5)}; }},
    // Read back as one stream: the plain text is the two halves in order.
    {"zstd_two_frames", nullptr, 93,
     [](const TempDir&, const std::string& p) {
         return Packed{93, 0, zstdFrameOf(p.substr(0, 70000), 3) + zstdFrameOf(p.substr(70000), 3)};
     }},
    {"deflate", nullptr, 8, [](const TempDir&, const std::string& p) { return Packed{8, 0, deflateOf(p)}; }},
    {"bzip2", nullptr, 12, [](const TempDir&, const std::string& p) { return Packed{12, 0, bzip2Of(p)}; }},
    {"lzma", nullptr, 14, [](const TempDir&, const std::string& p) { return zipLzmaOf(p, true); }},
    {"lzma_no_end_marker", nullptr, 14, [](const TempDir&, const std::string& p) { return zipLzmaOf(p, false); }},
    // zstd under its early method number, as some older writers stored it.
    {"zstd_early_number", nullptr, 20, [](const TempDir&, const std::string& p) { return Packed{20, 0, zstdFrameOf(p, 5)}; }},
    {"deflate64", "7zz", 9, [](const TempDir& d, const std::string& p) { return via7zz(d, p, "Deflate64"); }},
    {"deflate_7zz", "7zz", 8, [](const TempDir& d, const std::string& p) { return via7zz(d, p, "Deflate"); }},
    {"bzip2_7zz", "7zz", 12, [](const TempDir& d, const std::string& p) { return via7zz(d, p, "BZip2"); }},
    {"lzma_7zz", "7zz", 14, [](const TempDir& d, const std::string& p) { return via7zz(d, p, "LZMA"); }},
};

class Codec : public ::testing::TestWithParam<Case> {};

std::string plainText() {
    std::string text;
    for (int i = 0; text.size() < 100000; ++i)
        text += "entry " + std::to_string(i % 977) + " and a longer tail of words to compress;\n";
    return text + randomBytes(70000, 11) + text.substr(0, 40000);
}

TEST_P(Codec, DecodesAndCatchesDamage) {
    const Case& c = GetParam();
    if (c.tool)
        QB_REQUIRE_TOOLS(c.tool);
    TempDir dir;
    const std::string plain = plainText();
    Packed packed = c.make(dir, plain);
    ASSERT_EQ(packed.method, c.method);
    ASSERT_GT(packed.data.size(), 100u);

    auto archiveWith = [&](const std::string& data) {
        TestEntry e;
        e.name = "data.bin";
        e.data = data;
        e.method = packed.method;
        e.flags = packed.flags & 0x0002;  // keep LZMA's end-marker flag
        e.crc = crcOf(plain);
        e.size = plain.size();
        return buildZip({e});
    };

    const std::string good = archiveWith(packed.data);
    MemoryByteSource memory(good);
    ChunkedByteSource chunked(memory, 31);
    ResultCode rc;
    auto entries = readEntries(chunked, "", rc);
    EXPECT_EQ(rc, ResultCode::Success);
    EXPECT_TRUE(entries["data.bin"] == plain) << c.name;

    struct Damage {
        const char* what;
        std::string data;
        ResultCode expected;
    };
    std::string flipped = packed.data;
    flipped[flipped.size() / 2] = static_cast<char>(flipped[flipped.size() / 2] ^ 0x40);
    std::string zeroed = packed.data;
    std::fill(zeroed.begin() + static_cast<long>(zeroed.size() / 3), zeroed.begin() + static_cast<long>(zeroed.size() / 3 + 64), '\0');
    // Deflate keeps the random middle of the text in stored blocks, where
    // changed bytes decode cleanly to other bytes: the CRC tells. The other
    // formats check their data or cannot decode it once it is changed.
    const bool deflateFamily = c.method == 8 || c.method == 9;
    const ResultCode changed = deflateFamily ? ResultCode::CrcError : ResultCode::BrokenStream;
    const Damage damages[] = {
        {"truncated", packed.data.substr(0, packed.data.size() / 2), ResultCode::TruncatedEntry},
        {"flipped", flipped, changed},
        {"zeroed", zeroed, changed},
        {"empty", "", ResultCode::TruncatedEntry},
        {"garbage", randomBytes(packed.data.size(), 99), ResultCode::BrokenStream},
    };
    for (const Damage& d : damages) {
        const std::string bad = archiveWith(d.data);
        MemoryByteSource source(bad);
        readEntries(source, "", rc);
        EXPECT_EQ(static_cast<int>(rc), static_cast<int>(d.expected)) << c.name << " " << d.what;
    }
}

// An LZMA entry's properties may ask for a 4 GiB dictionary however small the
// entry is; the decoder takes no more than the entry can use. Checked in a child
// process whose address space is capped well below what the header asks for.
TEST(CodecMemory, LzmaDictionaryIsBoundedByTheEntrySize) {
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
    GTEST_SKIP() << "the sanitizer reserves more address space than the cap allows";
#else
    const std::string plain = "a small entry whose header asks for a huge dictionary\n";
    Packed packed = zipLzmaOf(plain, true);
    ASSERT_GE(packed.data.size(), 9u);
    const std::uint32_t dictionary = 0xFFFF0000u;  // what the fuzzed archives declared
    for (int i = 0; i < 4; ++i)
        packed.data[5 + i] = static_cast<char>((dictionary >> (8 * i)) & 0xff);
    TestEntry e;
    e.name = "data.bin";
    e.data = packed.data;
    e.method = 14;
    e.flags = packed.flags & 0x0002;
    e.crc = crcOf(plain);
    e.size = plain.size();
    const std::string archive = buildZip({e});

    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        const rlimit cap{1ull << 30, 1ull << 30};
        setrlimit(RLIMIT_AS, &cap);
        MemoryByteSource source(archive);
        ResultCode rc;
        auto entries = readEntries(source, "", rc);
        _exit(rc == ResultCode::Success && entries["data.bin"] == plain ? 0 : 1);
    }
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "the entry did not decode within 1 GiB";
#endif
}

INSTANTIATE_TEST_SUITE_P(Methods, Codec, ::testing::ValuesIn(kCases), [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace qb::engine::test
