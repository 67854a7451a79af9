/*
 * Binds each known ZIP method number to a display name, a decoder factory and an encodable flag in
 * one constant table that every lookup scans. The small adapters give each make*Decoder the shared
 * DecoderFactory signature, dropping the size and flags arguments that method ignores.
 * isSupportedMethod, makeDecoder and canEncodeMethod all go through findCodec, so a row with a
 * null factory, such as AES, is found but reported unsupported and yields no decoder.
 */
#include "codec_table.h"

#include "engine/zip_format.h"

#include <array>

namespace qb::engine::codecs {

namespace {
std::unique_ptr<Decoder> stored(InputStream& in, std::uint64_t, std::uint16_t) { return makeStoredDecoder(in); }
std::unique_ptr<Decoder> inflate(InputStream& in, std::uint64_t, std::uint16_t) { return makeInflateDecoder(in); }
std::unique_ptr<Decoder> deflate64(InputStream& in, std::uint64_t, std::uint16_t) { return makeDeflate64Decoder(in); }
std::unique_ptr<Decoder> bzip2(InputStream& in, std::uint64_t, std::uint16_t) { return makeBzip2Decoder(in); }
std::unique_ptr<Decoder> lzma(InputStream& in, std::uint64_t expectedSize, std::uint16_t flags) {
    // LZMA is the only factory here that reads flags, passing on whether the end-marker bit is
    // set.
    return makeLzmaDecoder(in, expectedSize, (flags & zip::kFlagLzmaEndMarker) != 0);
}
std::unique_ptr<Decoder> zstd(InputStream& in, std::uint64_t, std::uint16_t) { return makeZstdDecoder(in); }
std::unique_ptr<Decoder> xz(InputStream& in, std::uint64_t size, std::uint16_t) { return makeXzDecoder(in, size); }

// zstd's early number, from before it was registered as 93: still decoded,
// and listed by its number.
constexpr std::uint16_t kMethodZstdEarly = 20;

// The early zstd row shares the zstd factory; its null name makes listings show it by number.
constexpr std::array kCodecs{
    CodecInfo{zip::kMethodStored, "Stored", stored, true},
    CodecInfo{zip::kMethodDeflate, "Deflate", inflate, true},
    CodecInfo{zip::kMethodDeflate64, "Deflate64", deflate64, false},
    CodecInfo{zip::kMethodBzip2, "BZip2", bzip2, false},
    CodecInfo{zip::kMethodLzma, "LZMA", lzma, false},
    CodecInfo{kMethodZstdEarly, nullptr, zstd, false},
    CodecInfo{zip::kMethodZstd, "Zstd", zstd, false},
    CodecInfo{zip::kMethodXz, "XZ", xz, false},
    // WinZip AES wraps another method (named in its extra field); the entry
    // reader unwraps it, so it has no decoder of its own here.
    CodecInfo{zip::kMethodAes, "AES", nullptr, false},
};
}  // namespace

std::span<const CodecInfo> codecTable() { return kCodecs; }

const CodecInfo* findCodec(std::uint16_t method) {
    // A linear scan over nine rows; the first row with the method wins.
    for (const CodecInfo& codec : kCodecs)
        if (codec.method == method)
            return &codec;
    return nullptr;
}

bool isSupportedMethod(std::uint16_t method) {
    const CodecInfo* codec = findCodec(method);
    return codec && codec->decoder;
}

std::unique_ptr<Decoder> makeDecoder(std::uint16_t method, InputStream& in, std::uint64_t expectedSize,
                                     std::uint16_t flags) {
    const CodecInfo* codec = findCodec(method);
    // Unknown methods and rows without a factory both give nullptr.
    return codec && codec->decoder ? codec->decoder(in, expectedSize, flags) : nullptr;
}

bool canEncodeMethod(std::uint16_t method) {
    const CodecInfo* codec = findCodec(method);
    return codec && codec->encodable;
}

}  // namespace qb::engine::codecs
