#include "deflate_encoder.h"

#include <libdeflate.h>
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

bool deflateWhole(std::span<const std::uint8_t> input, int level, std::vector<std::uint8_t>& out) {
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

}  // namespace qb::engine::codecs
