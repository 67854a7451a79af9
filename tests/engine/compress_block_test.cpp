// Deflate blocks compressed separately join into one valid stream, for every
// kind of data and level, through both block encoders.

#include "write_test_support.h"

#include "engine/codecs/deflate_encoder.h"

#include <gtest/gtest.h>

#include <zlib.h>

namespace qb::engine::test {
namespace {

// Inflates with window bits -15, which in zlib means raw deflate with no zlib header or trailer,
// in a single Z_FINISH call. The buffer has 16 spare bytes, so any surplus output makes the result
// longer than the data and fails the comparison. Z_STREAM_END passes only if some block carried
// the final bit, and avail_in of zero shows nothing follows that block.
std::string inflateAll(const std::vector<std::uint8_t>& stream, std::size_t expected) {
    std::string out(expected + 16, '\0');
    z_stream z{};
    EXPECT_EQ(inflateInit2(&z, -15), Z_OK);
    z.next_in = const_cast<Bytef*>(stream.data());
    z.avail_in = static_cast<uInt>(stream.size());
    z.next_out = reinterpret_cast<Bytef*>(out.data());
    z.avail_out = static_cast<uInt>(out.size());
    const int rc = inflate(&z, Z_FINISH);
    EXPECT_EQ(rc, Z_STREAM_END);
    EXPECT_EQ(z.avail_in, 0u) << "bytes after the end of the stream";
    out.resize(z.total_out);
    inflateEnd(&z);
    return out;
}

// blockSize is the slice length given to one encoder call; the last slice is whatever remains and
// may be shorter.
struct BlockCase {
    const char* label;
    std::string data;
    std::size_t blockSize;
};

class DeflateBlocksTest : public ::testing::TestWithParam<BlockCase> {};

TEST_P(DeflateBlocksTest, BlocksJoinIntoOneStream) {
    const BlockCase& c = GetParam();
    using Encoder = bool (*)(std::span<const std::uint8_t>, std::span<const std::uint8_t>, bool, int,
                             std::vector<std::uint8_t>&);
    // Both encoders share one signature: input, preceding dictionary, last-block flag, level,
    // output. Each one is run at each of the three levels.
    for (Encoder encoder : {&codecs::deflatePart, &codecs::deflateBlock}) {
        for (int level : {1, 6, 9}) {
            std::vector<std::uint8_t> joined;
            const auto* bytes = reinterpret_cast<const std::uint8_t*>(c.data.data());
            for (std::size_t at = 0; at < c.data.size(); at += c.blockSize) {
                const std::size_t size = std::min(c.blockSize, c.data.size() - at);
                // The dictionary is up to 32768 bytes before the slice, the deflate window. For
                // example, at = 65536 takes bytes 32768 to 65535, and the first slice gets an
                // empty dictionary.
                const std::size_t dict = std::min<std::size_t>(at, 32768);
                std::vector<std::uint8_t> part;
                // The final flag is true only for the last slice. For Text, with 300000 bytes in
                // 65536-byte slices, the slice at 262144 has 37856 bytes and ends exactly at
                // 300000.
                ASSERT_TRUE(encoder({bytes + at, size}, {bytes + at - dict, dict}, at + size >= c.data.size(), level, part));
                joined.insert(joined.end(), part.begin(), part.end());
            }
            EXPECT_TRUE(inflateAll(joined, c.data.size()) == c.data) << "level " << level;
        }
    }
}

// OneByteBlocks makes nine calls of one byte each, and its closing "abd" breaks the repeated "abc"
// pattern.
INSTANTIATE_TEST_SUITE_P(
    Data, DeflateBlocksTest,
    ::testing::Values(BlockCase{"Text", prose(300'000), 65'536}, BlockCase{"Random", noise(200'000), 50'000},
                      BlockCase{"Zeros", std::string(500'000, '\0'), 100'000},
                      BlockCase{"Mixed", prose(70'000) + noise(70'000) + std::string(70'000, 'x'), 33'333},
                      BlockCase{"OneByteBlocks", "abcabcabd", 1}, BlockCase{"SingleBlock", prose(1000), 4096}),
    [](const auto& info) { return std::string(info.param.label); });

}  // namespace
}  // namespace qb::engine::test
