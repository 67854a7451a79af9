/*
 * Builds compressed entry bodies in memory with liblzma, zstd, bzip2, zlib and the engine's WinZip
 * AES class, so tests can assemble archives without outside tools. Each compressor sizes its
 * output buffer by a worst-case bound, compresses in one call, checks the library's result with a
 * gtest expectation and trims the buffer to the bytes written. A failed expectation fails the
 * test, but the helper still returns; zstdFrameOf and bzip2Of then return an empty string.
 */
#include "packers.h"

#include "zip_builder.h"

#include "engine/crypto/winzip_aes.h"

#include <gtest/gtest.h>

#include <bzlib.h>
#include <lzma.h>
#include <zlib.h>
#include <zstd.h>

namespace qb::engine::test {

namespace {
// Views a string's bytes as unsigned for the C library calls; the pointer is good only while the
// string is unchanged.
const std::uint8_t* bytesOf(const std::string& s) { return reinterpret_cast<const std::uint8_t*>(s.data()); }
}  // namespace

std::string xzOf(const std::string& plain) {
    std::string out(lzma_stream_buffer_bound(plain.size()), '\0');
    std::size_t used = 0;
    // Preset 6 with a CRC64 check gives a complete .xz stream in one call.
    const lzma_ret r = lzma_easy_buffer_encode(6, LZMA_CHECK_CRC64, nullptr, bytesOf(plain), plain.size(),
                                               reinterpret_cast<std::uint8_t*>(out.data()), &used, out.size());
    EXPECT_EQ(r, LZMA_OK);
    out.resize(used);
    return out;
}

std::string zstdFrameOf(const std::string& plain, int level) {
    std::string out(ZSTD_compressBound(plain.size()), '\0');
    ZSTD_CCtx* cctx = ZSTD_createCCtx();
    ZSTD_CCtx_setParameter(cctx, ZSTD_c_compressionLevel, level);
    ZSTD_CCtx_setParameter(cctx, ZSTD_c_checksumFlag, 1);
    const std::size_t used = ZSTD_compress2(cctx, out.data(), out.size(), plain.data(), plain.size());
    ZSTD_freeCCtx(cctx);
    EXPECT_FALSE(ZSTD_isError(used)) << ZSTD_getErrorName(used);
    // An error code read as a size would be huge, so a failed compression yields an empty string
    // rather than a resize to it.
    out.resize(ZSTD_isError(used) ? 0 : used);
    return out;
}

std::string bzip2Of(const std::string& plain) {
    // The input plus one percent plus 600 bytes leaves room for bzip2's worst case on data that
    // does not compress.
    std::string out(plain.size() + plain.size() / 100 + 600, '\0');
    unsigned used = static_cast<unsigned>(out.size());
    // Block size 1 gives 100k blocks; verbosity 0 and work factor 0 take the library defaults.
    const int r = BZ2_bzBuffToBuffCompress(out.data(), &used, const_cast<char*>(plain.data()),
                                           static_cast<unsigned>(plain.size()), 1, 0, 0);
    EXPECT_EQ(r, BZ_OK);
    out.resize(r == BZ_OK ? used : 0);
    return out;
}

std::string deflateOf(const std::string& plain) {
    z_stream z{};
    // Negative window bits select raw deflate with a 32K window; memory level 8 is zlib's usual
    // setting.
    EXPECT_EQ(deflateInit2(&z, Z_DEFAULT_COMPRESSION, Z_DEFLATED, -15, 8, Z_DEFAULT_STRATEGY), Z_OK);
    std::string out(deflateBound(&z, static_cast<uLong>(plain.size())), '\0');
    z.next_in = const_cast<Bytef*>(bytesOf(plain));
    z.avail_in = static_cast<uInt>(plain.size());
    z.next_out = reinterpret_cast<Bytef*>(out.data());
    z.avail_out = static_cast<uInt>(out.size());
    // A single Z_FINISH call is enough because deflateBound sized the buffer for the whole input.
    EXPECT_EQ(deflate(&z, Z_FINISH), Z_STREAM_END);
    out.resize(z.total_out);
    deflateEnd(&z);
    return out;
}

Packed zipLzmaOf(const std::string& plain, bool endMarker) {
    lzma_options_lzma options{};
    EXPECT_FALSE(lzma_lzma_preset(&options, LZMA_PRESET_DEFAULT));
    // The EOPM flag lets the encoder write the end-of-payload marker; with 0 the stream just ends
    // with the data.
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
    // The two version bytes come from the liblzma headers the test is built with.
    const std::string header = std::string{static_cast<char>(LZMA_VERSION_MAJOR), static_cast<char>(LZMA_VERSION_MINOR)} +
                               le16(static_cast<std::uint16_t>(sizeof properties)) + std::string(reinterpret_cast<const char*>(properties), sizeof properties);
    return {14, static_cast<std::uint16_t>(endMarker ? 0x0002 : 0), header + raw};
}

std::string aesEntryData(const std::string& password, int bits, const std::string& data) {
    crypto::WinZipAes aes;
    // Sixteen bytes hold the largest salt; only saltSize(bits) of them are written out.
    std::uint8_t salt[16];
    std::uint8_t verifier[crypto::WinZipAes::kVerifierSize];
    EXPECT_TRUE(aes.initForEncryption(password, bits, salt, verifier));
    std::string body = data;
    aes.encrypt(reinterpret_cast<std::uint8_t*>(body.data()), body.size());
    // The authentication code is taken after encrypt, since it covers the encrypted body.
    auto code = aes.authCode();
    return std::string(reinterpret_cast<char*>(salt), crypto::WinZipAes::saltSize(bits)) +
           std::string(reinterpret_cast<char*>(verifier), sizeof verifier) + body + std::string(code.begin(), code.end());
}

}  // namespace qb::engine::test
