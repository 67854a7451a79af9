// Every decoder against its own table of cases: good data decodes byte-exact
// through odd-sized reads, and damaged or truncated data is a CRC error for
// that entry, never a crash or silent garbage.

#include "extract_support.h"
#include "test_support.h"
#include "zip_builder.h"

#include "engine/zip_engine.h"

#include <gtest/gtest.h>

namespace qb::engine::test {
namespace {

namespace fs = std::filesystem;

// Compressed bytes of plain made by a command-line tool reading stdin.
std::string compressWith(const TempDir& dir, const std::string& command, const std::string& plain) {
    writeFile(dir.file("plain"), plain);
    RunResult r = run({"sh", "-c", command + " < plain > packed"}, dir.path().string());
    EXPECT_EQ(r.exitCode, 0) << r.err;
    return readFile(dir.file("packed"));
}

// The data of the first entry of a peer-made archive, with its method.
struct Packed {
    std::uint16_t method = 0;
    std::uint16_t flags = 0;
    std::string data;
};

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

struct Case {
    const char* name;
    const char* tool;
    std::uint16_t method;
    Packed (*make)(const TempDir&, const std::string& plain);
};

void PrintTo(const Case& c, std::ostream* os) { *os << c.name; }

Packed viaCommand(const TempDir& dir, const std::string& plain, std::uint16_t method, const std::string& command) {
    return {method, 0, compressWith(dir, command, plain)};
}

Packed via7zz(const TempDir& dir, const std::string& plain, const char* method) {
    writeFile(dir.file("data.bin"), plain);
    RunResult r = run({"7zz", "a", "-bd", "-tzip", std::string("-mm=") + method, "packed.zip", "data.bin"}, dir.path().string());
    EXPECT_EQ(r.exitCode, 0) << r.out;
    return firstEntryOf(dir.file("packed.zip"));
}

const Case kCases[] = {
    {"xz", "xz", 95, [](const TempDir& d, const std::string& p) { return viaCommand(d, p, 95, "xz -c -6"); }},
    {"zstd", "zstd", 93, [](const TempDir& d, const std::string& p) { return viaCommand(d, p, 93, "zstd -q -c -5"); }},
    {"zstd_two_frames", "zstd", 93,
     [](const TempDir& d, const std::string& p) {
         Packed a = viaCommand(d, p.substr(0, 70000), 93, "zstd -q -c");
         Packed b = viaCommand(d, p.substr(70000), 93, "zstd -q -c");
         // Read back as one stream: the plain text is the two halves in order.
         return Packed{93, 0, a.data + b.data};
     }},
    // zstd under its early method number, as some older writers stored it.
    {"zstd_early_number", "zstd", 20, [](const TempDir& d, const std::string& p) { return viaCommand(d, p, 20, "zstd -q -c -5"); }},
    {"deflate64", "7zz", 9, [](const TempDir& d, const std::string& p) { return via7zz(d, p, "Deflate64"); }},
    {"deflate", "7zz", 8, [](const TempDir& d, const std::string& p) { return via7zz(d, p, "Deflate"); }},
    {"bzip2", "7zz", 12, [](const TempDir& d, const std::string& p) { return via7zz(d, p, "BZip2"); }},
    {"lzma", "7zz", 14, [](const TempDir& d, const std::string& p) { return via7zz(d, p, "LZMA"); }},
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
    };
    std::string flipped = packed.data;
    flipped[flipped.size() / 2] = static_cast<char>(flipped[flipped.size() / 2] ^ 0x40);
    std::string zeroed = packed.data;
    std::fill(zeroed.begin() + static_cast<long>(zeroed.size() / 3), zeroed.begin() + static_cast<long>(zeroed.size() / 3 + 64), '\0');
    const Damage damages[] = {
        {"truncated", packed.data.substr(0, packed.data.size() / 2)},
        {"flipped", flipped},
        {"zeroed", zeroed},
        {"empty", ""},
        {"garbage", randomBytes(packed.data.size(), 99)},
    };
    for (const Damage& d : damages) {
        const std::string bad = archiveWith(d.data);
        MemoryByteSource source(bad);
        readEntries(source, "", rc);
        EXPECT_EQ(rc, ResultCode::CrcError) << c.name << " " << d.what;
    }
}

INSTANTIATE_TEST_SUITE_P(Methods, Codec, ::testing::ValuesIn(kCases), [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace qb::engine::test
