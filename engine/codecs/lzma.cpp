// LZMA (method 14) and xz (method 95) through liblzma.
//
// ZIP's LZMA entries start with a small header of their own: two version
// bytes, a 16-bit length of the properties (5), then the properties. The
// data that follows is raw LZMA1, ended either by an end marker (flag bit 1)
// or by reaching the uncompressed size.

#include "decoder.h"

#include <lzma.h>

#include <algorithm>
#include <cstring>

namespace qb::engine::codecs {

namespace {
class LzmaDecoderBase : public Decoder {
public:
    explicit LzmaDecoderBase(InputStream& in) : m_input(in) {}
    ~LzmaDecoderBase() override { lzma_end(&m_lz); }

    ResultCode read(std::uint8_t* out, std::size_t cap, std::size_t& produced) override {
        produced = 0;
        if (!m_started) {
            if (ResultCode rc = start(); rc != ResultCode::Success)
                return rc;
            m_started = true;
        }
        if (m_done || cap == 0)
            return ResultCode::Success;
        m_lz.next_out = out;
        m_lz.avail_out = cap;
        while (m_lz.avail_out == cap) {
            if (ResultCode rc = m_input.fill(); rc != ResultCode::Success)
                return rc;
            m_lz.next_in = m_input.data();
            m_lz.avail_in = m_input.available();
            lzma_ret r = lzma_code(&m_lz, m_input.atEnd() ? LZMA_FINISH : LZMA_RUN);
            m_input.consume(m_input.available() - m_lz.avail_in);
            if (r == LZMA_STREAM_END) {
                m_done = true;
                break;
            }
            if (r == LZMA_BUF_ERROR)
                return ResultCode::TruncatedEntry;  // liblzma needs more input than there is
            if (r != LZMA_OK)
                return r == LZMA_MEM_ERROR ? ResultCode::InternalError : ResultCode::BrokenStream;
            if (m_input.atEnd() && m_lz.avail_out == cap)
                return ResultCode::TruncatedEntry;  // no progress and no more input
        }
        produced = cap - m_lz.avail_out;
        return ResultCode::Success;
    }

protected:
    virtual ResultCode start() = 0;
    BufferedInput m_input;
    lzma_stream m_lz = LZMA_STREAM_INIT;
    bool m_started = false;
    bool m_done = false;
};

class ZipLzmaDecoder final : public LzmaDecoderBase {
public:
    ZipLzmaDecoder(InputStream& in, std::uint64_t size, bool endMarker)
        : LzmaDecoderBase(in), m_size(size), m_endMarker(endMarker) {}

private:
    ResultCode start() override {
        std::uint8_t header[9];
        std::size_t have = 0;
        while (have < sizeof header) {
            if (ResultCode rc = m_input.fill(); rc != ResultCode::Success)
                return rc;
            if (m_input.atEnd())
                return ResultCode::TruncatedEntry;
            std::size_t n = std::min(m_input.available(), sizeof header - have);
            std::memcpy(header + have, m_input.data(), n);
            m_input.consume(n);
            have += n;
        }
        if ((header[2] | (header[3] << 8)) != 5)
            return ResultCode::BrokenStream;
        lzma_options_lzma* options = nullptr;
        lzma_filter filters[2]{};
        filters[0].id = LZMA_FILTER_LZMA1EXT;
        filters[1].id = LZMA_VLI_UNKNOWN;
        // lzma_properties_decode allocates the options with the allocator below.
        if (lzma_properties_decode(&filters[0], nullptr, header + 4, 5) != LZMA_OK)
            return ResultCode::BrokenStream;
        options = static_cast<lzma_options_lzma*>(filters[0].options);
        // The decoder allocates the whole dictionary up front. It never has to
        // reach back further than the entry's own size (more output is damage),
        // so a dictionary larger than that only costs memory: an entry of a few
        // bytes may ask for 4 GiB.
        options->dict_size = static_cast<std::uint32_t>(
            std::clamp<std::uint64_t>(m_size, LZMA_DICT_SIZE_MIN, std::max<std::uint32_t>(options->dict_size, LZMA_DICT_SIZE_MIN)));
        // With an end marker the size is not needed; without one, stop exactly at it.
        const std::uint64_t size = m_endMarker ? UINT64_MAX : m_size;
        options->ext_flags = LZMA_LZMA1EXT_ALLOW_EOPM;
        options->ext_size_low = static_cast<std::uint32_t>(size);
        options->ext_size_high = static_cast<std::uint32_t>(size >> 32);
        lzma_ret r = lzma_raw_decoder(&m_lz, filters);
        free(options);
        return r == LZMA_OK ? ResultCode::Success : r == LZMA_MEM_ERROR ? ResultCode::InternalError : ResultCode::BrokenStream;
    }

    std::uint64_t m_size;
    bool m_endMarker;
};

class XzDecoder final : public LzmaDecoderBase {
public:
    XzDecoder(InputStream& in, std::uint64_t expectedSize) : LzmaDecoderBase(in), m_expectedSize(expectedSize) {}

private:
    ResultCode start() override {
        // Bounded memory: what `xz -9` needs (64 MiB of dictionary) is always
        // allowed; beyond it, no more than the entry's size could use, and never
        // more than 1 GiB. A stream that asks for more fails as damaged.
        constexpr std::uint64_t kAlways = 96ull << 20;
        constexpr std::uint64_t kNever = 1ull << 30;
        const std::uint64_t limit = std::min(kNever, std::max<std::uint64_t>(kAlways, m_expectedSize + (16ull << 20)));
        return lzma_stream_decoder(&m_lz, limit, LZMA_CONCATENATED) == LZMA_OK ? ResultCode::Success
                                                                              : ResultCode::InternalError;
    }

    std::uint64_t m_expectedSize;
};
}  // namespace

std::unique_ptr<Decoder> makeLzmaDecoder(InputStream& in, std::uint64_t expectedSize, bool endMarker) {
    return std::make_unique<ZipLzmaDecoder>(in, expectedSize, endMarker);
}
std::unique_ptr<Decoder> makeXzDecoder(InputStream& in, std::uint64_t expectedSize) {
    return std::make_unique<XzDecoder>(in, expectedSize);
}

}  // namespace qb::engine::codecs
