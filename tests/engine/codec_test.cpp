// Every decoder against its own table of cases: good data decodes byte-exact
// through odd-sized reads, and damaged or truncated data is a CRC error for
// that entry, never a crash or silent garbage. The inputs are made in-process
// by the compression libraries; 7-Zip's own encoders add an independent
// writer (and the only one of Deflate64).

#include "extract_support.h"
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

// The data of one entry with its method and general-purpose flags.
struct Packed {
    std::uint16_t method = 0;
    std::uint16_t flags = 0;
    std::string data;
};

// Compressed bytes of plain made in-process by the libraries the engine links.

const std::uint8_t* bytesOf(const std::string& s) { return reinterpret_cast<const std::uint8_t*>(s.data()); }

std::string xzOf(const std::string& plain) {
    std::string out(lzma_stream_buffer_bound(plain.size()), '\0');
    std::size_t used = 0;
    const lzma_ret r = lzma_easy_buffer_encode(6, LZMA_CHECK_CRC64, nullptr, bytesOf(plain), plain.size(),
                                               reinterpret_cast<std::uint8_t*>(out.data()), &used, out.size());
    EXPECT_EQ(r, LZMA_OK);
    out.resize(used);
    return out;
}

// One Zstandard frame with its content checksum, as the zstd program writes by default.
std::string zstdFrameOf(const std::string& plain, int level) {
    std::string out(ZSTD_compressBound(plain.size()), '\0');
    ZSTD_CCtx* cctx = ZSTD_createCCtx();
    ZSTD_CCtx_setParameter(cctx, ZSTD_c_compressionLevel, level);
    ZSTD_CCtx_setParameter(cctx, ZSTD_c_checksumFlag, 1);
    const std::size_t used = ZSTD_compress2(cctx, out.data(), out.size(), plain.data(), plain.size());
    ZSTD_freeCCtx(cctx);
    EXPECT_FALSE(ZSTD_isError(used)) << ZSTD_getErrorName(used);
    out.resize(ZSTD_isError(used) ? 0 : used);
    return out;
}

// 100k blocks, so that the text spans several of them.
std::string bzip2Of(const std::string& plain) {
    std::string out(plain.size() + plain.size() / 100 + 600, '\0');
    unsigned used = static_cast<unsigned>(out.size());
    const int r = BZ2_bzBuffToBuffCompress(out.data(), &used, const_cast<char*>(plain.data()),
                                           static_cast<unsigned>(plain.size()), 1, 0, 0);
    EXPECT_EQ(r, BZ_OK);
    out.resize(r == BZ_OK ? used : 0);
    return out;
}

// Raw deflate, as ZIP stores it (no zlib header or trailer).
std::string deflateOf(const std::string& plain) {
    z_stream z{};
    EXPECT_EQ(deflateInit2(&z, Z_DEFAULT_COMPRESSION, Z_DEFLATED, -15, 8, Z_DEFAULT_STRATEGY), Z_OK);
    std::string out(deflateBound(&z, static_cast<uLong>(plain.size())), '\0');
    z.next_in = const_cast<Bytef*>(bytesOf(plain));
    z.avail_in = static_cast<uInt>(plain.size());
    z.next_out = reinterpret_cast<Bytef*>(out.data());
    z.avail_out = static_cast<uInt>(out.size());
    EXPECT_EQ(deflate(&z, Z_FINISH), Z_STREAM_END);
    out.resize(z.total_out);
    deflateEnd(&z);
    return out;
}

// ZIP's LZMA entry: two version bytes, the properties' length (5) and the
// properties, then raw LZMA1. With an end marker, flag bit 1 says so; without
// one, the decoder stops at the uncompressed size.
Packed zipLzmaOf(const std::string& plain, bool endMarker) {
    lzma_options_lzma options{};
    EXPECT_FALSE(lzma_lzma_preset(&options, LZMA_PRESET_DEFAULT));
    options.ext_flags = endMarker ? LZMA_LZMA1EXT_ALLOW_EOPM : 0;
    lzma_filter filters[2] = {{LZMA_FILTER_LZMA1EXT, &options}, {LZMA_VLI_UNKNOWN, nullptr}};
    std::uint8_t properties[5];
    EXPECT_EQ(lzma_properties_encode(&filters[0], properties), LZMA_OK);
    std::string raw(lzma_stream_buffer_bound(plain.size()), '\0');
    std::size_t used = 0;
    EXPECT_EQ(lzma_raw_buffer_encode(filters, nullptr, bytesOf(plain), plain.size(),
                                     reinterpret_cast<std::uint8_t*>(raw.data()), &used, raw.size()),
              LZMA_OK);
    raw.resize(used);
    const std::string header = std::string{static_cast<char>(LZMA_VERSION_MAJOR), static_cast<char>(LZMA_VERSION_MINOR)} +
                               le16(static_cast<std::uint16_t>(sizeof properties)) + std::string(reinterpret_cast<const char*>(properties), sizeof properties);
    return {14, static_cast<std::uint16_t>(endMarker ? 0x0002 : 0), header + raw};
}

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
