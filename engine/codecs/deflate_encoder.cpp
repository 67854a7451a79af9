#include "deflate_encoder.h"

#include <libdeflate.h>
#include <isa-l/igzip_lib.h>
#include <zlib.h>

#include <memory>

namespace qb::engine::codecs {

namespace {

// libdeflate's levels run to 12; level 9 asks for the smallest output.
int libdeflateLevel(int level) { return level >= 9 ? 12 : level; }

struct CompressorDeleter {
    void operator()(libdeflate_compressor* c) const { libdeflate_free_compressor(c); }
};

// A compressor per thread and level: allocating one costs more than
// compressing a small file.
libdeflate_compressor* compressorFor(int level) {
    thread_local std::unique_ptr<libdeflate_compressor, CompressorDeleter> compressor;
    thread_local int compressorLevel = -1;
    if (!compressor || compressorLevel != level) {
        compressor.reset(libdeflate_alloc_compressor(level));
        compressorLevel = compressor ? level : -1;
    }
    return compressor.get();
}

}  // namespace

namespace {

// Level 1 through ISA-L's level-1 encoder: many times faster than zlib at
// about zlib level 1's ratio. A block that is not the last ends with a full
// flush, on a byte boundary and without the final-block bit, so blocks join.
// False when ISA-L cannot do it (the caller then uses another encoder).
bool isalLevelOne(std::span<const std::uint8_t> input, bool last, std::vector<std::uint8_t>& out) {
    if (input.size() > (std::size_t{1} << 31))
        return false;
    isal_zstream stream;
    isal_deflate_stateless_init(&stream);
    std::vector<std::uint8_t> levelBuffer(ISAL_DEF_LVL1_DEFAULT);
    stream.level = 1;
    stream.level_buf = levelBuffer.data();
    stream.level_buf_size = static_cast<std::uint32_t>(levelBuffer.size());
    stream.gzip_flag = IGZIP_DEFLATE;
    stream.end_of_stream = last ? 1 : 0;
    stream.flush = last ? NO_FLUSH : FULL_FLUSH;
    out.resize(input.size() + input.size() / 16 + 1024);
    stream.next_in = const_cast<std::uint8_t*>(input.data());
    stream.avail_in = static_cast<std::uint32_t>(input.size());
    stream.next_out = out.data();
    stream.avail_out = static_cast<std::uint32_t>(out.size());
    if (isal_deflate_stateless(&stream) != COMP_OK || stream.avail_in != 0)
        return false;
    out.resize(stream.total_out);
    return true;
}

}  // namespace

bool deflateWhole(std::span<const std::uint8_t> input, int level, std::vector<std::uint8_t>& out) {
    if (level == 1 && isalLevelOne(input, true, out))
        return true;
    libdeflate_compressor* compressor = compressorFor(libdeflateLevel(level));
    if (!compressor)
        return false;
    out.resize(libdeflate_deflate_compress_bound(compressor, input.size()));
    std::size_t written = libdeflate_deflate_compress(compressor, input.data(), input.size(), out.data(), out.size());
    if (written == 0 && !out.empty())
        return false;
    out.resize(written);
    return true;
}

bool deflateBlock(std::span<const std::uint8_t> input, std::span<const std::uint8_t> dictionary, bool last,
                  int level, std::vector<std::uint8_t>& out) {
    z_stream stream{};
    if (deflateInit2(&stream, level, Z_DEFLATED, -15, 8, Z_DEFAULT_STRATEGY) != Z_OK)
        return false;
    bool ok = true;
    if (!dictionary.empty())
        ok = deflateSetDictionary(&stream, dictionary.data(), static_cast<uInt>(dictionary.size())) == Z_OK;
    // Room for the worst case plus the flush markers.
    out.resize(deflateBound(&stream, static_cast<uLong>(input.size())) + 64);
    stream.next_in = const_cast<Bytef*>(input.data());
    stream.avail_in = static_cast<uInt>(input.size());
    stream.next_out = out.data();
    stream.avail_out = static_cast<uInt>(out.size());
    if (ok) {
        int rc = deflate(&stream, last ? Z_FINISH : Z_FULL_FLUSH);
        ok = last ? rc == Z_STREAM_END : (rc == Z_OK && stream.avail_in == 0 && stream.avail_out > 0);
    }
    out.resize(out.size() - stream.avail_out);
    deflateEnd(&stream);
    return ok;
}

namespace {

// Bit position (from the start of stream) where its last deflate block starts
// and where it ends, found by inflating it block by block. False when the
// stream does not decode to exactly expectedSize bytes.
bool lastBlockBits(const std::vector<std::uint8_t>& stream, std::size_t expectedSize, std::uint64_t& headerBit,
                   std::uint64_t& endBit) {
    thread_local std::vector<std::uint8_t> scratch;
    scratch.resize(expectedSize + 1);
    z_stream z{};
    if (inflateInit2(&z, -15) != Z_OK)
        return false;
    z.next_in = const_cast<Bytef*>(stream.data());
    z.avail_in = static_cast<uInt>(stream.size());
    z.next_out = scratch.data();
    z.avail_out = static_cast<uInt>(scratch.size());
    bool found = false;
    bool haveHeader = false;
    for (;;) {
        const int rc = inflate(&z, Z_BLOCK);
        if (rc != Z_OK && rc != Z_BUF_ERROR)
            break;
        const std::uint64_t bit = static_cast<std::uint64_t>(z.total_in) * 8 - static_cast<std::uint64_t>(z.data_type & 63);
        const bool betweenBlocks = (z.data_type & 128) != 0;
        const bool inLast = (z.data_type & 64) != 0;
        if (betweenBlocks && !inLast) {
            headerBit = bit;  // the next header may be the last one
            haveHeader = true;
        } else if (betweenBlocks && inLast) {
            endBit = bit;
            found = haveHeader && z.total_out == expectedSize;
            break;
        }
        if (rc == Z_BUF_ERROR)
            break;
    }
    inflateEnd(&z);
    return found;
}

}  // namespace

bool deflatePart(std::span<const std::uint8_t> input, std::span<const std::uint8_t> dictionary, bool last,
                 int level, std::vector<std::uint8_t>& out) {
    if (level == 1 && isalLevelOne(input, last, out))
        return true;
    if (!deflateWhole(input, level, out))
        return deflateBlock(input, dictionary, last, level, out);
    if (last)
        return true;
    std::uint64_t headerBit = 0;
    std::uint64_t endBit = 0;
    if (input.empty() || !lastBlockBits(out, input.size(), headerBit, endBit))
        return deflateBlock(input, dictionary, last, level, out);
    // Keep the blocks up to the end of the last one, now not final, then an
    // empty stored block: 3 header bits of zero, zero padding, LEN 0, NLEN 0xffff.
    out[headerBit / 8] = static_cast<std::uint8_t>(out[headerBit / 8] & ~(1u << (headerBit % 8)));
    out.resize((endBit + 7) / 8);
    if (endBit % 8 != 0)
        out.back() = static_cast<std::uint8_t>(out.back() & ((1u << (endBit % 8)) - 1));
    out.resize((endBit + 3 + 7) / 8, 0);
    out.insert(out.end(), {0x00, 0x00, 0xff, 0xff});
    return true;
}

}  // namespace qb::engine::codecs
