/*
 * Maps ZIP method numbers to decoders with two switches and supplies the stored decoder, which
 * passes input through unchanged. isSupportedMethod accepts exactly the methods makeDecoder has a
 * case for, so a method it approves always gets a decoder.
 */
#include "decoder.h"

#include "engine/zip_format.h"

#include <algorithm>

namespace qb::engine::codecs {

namespace {
class StoredDecoder final : public Decoder {
public:
    explicit StoredDecoder(InputStream& in) : m_in(in) {}
    ResultCode read(std::uint8_t* out, std::size_t cap, std::size_t& produced) override {
        // Hands the input's bytes out as they are, so the entry ends exactly when the input
        // reports 0 bytes.
        return m_in.read(out, cap, produced);
    }

private:
    InputStream& m_in;
};
}  // namespace

std::unique_ptr<Decoder> makeStoredDecoder(InputStream& in) { return std::make_unique<StoredDecoder>(in); }

bool isSupportedMethod(std::uint16_t method) {
    switch (method) {
    case zip::kMethodStored:
    case zip::kMethodDeflate:
    case zip::kMethodDeflate64:
    case zip::kMethodBzip2:
    case zip::kMethodLzma:
    case zip::kMethodZstd:
    case 20:  // zstd under its early, deprecated number
    case zip::kMethodXz:
        return true;
    default:
        return false;
    }
}

std::unique_ptr<Decoder> makeDecoder(std::uint16_t method, InputStream& in, std::uint64_t expectedSize,
                                     std::uint16_t flags) {
    switch (method) {
    case zip::kMethodStored: return makeStoredDecoder(in);
    case zip::kMethodDeflate: return makeInflateDecoder(in);
    case zip::kMethodDeflate64: return makeDeflate64Decoder(in);
    case zip::kMethodBzip2: return makeBzip2Decoder(in);
    // Bit 0x0002 of the flags tells the LZMA decoder the stream carries an end marker.
    case zip::kMethodLzma: return makeLzmaDecoder(in, expectedSize, (flags & 0x0002) != 0);
    case zip::kMethodZstd:
    case 20: return makeZstdDecoder(in);
    case zip::kMethodXz: return makeXzDecoder(in);
    default: return nullptr;
    }
}

}  // namespace qb::engine::codecs
