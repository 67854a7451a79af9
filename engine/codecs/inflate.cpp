// Deflate (method 8) through zlib's streaming inflate.

#include "decoder.h"

#include <zlib.h>

#include <algorithm>

namespace qb::engine::codecs {

namespace {
class InflateDecoder final : public Decoder {
public:
    explicit InflateDecoder(InputStream& in) : m_input(in) {
        m_ok = inflateInit2(&m_z, -MAX_WBITS) == Z_OK;
    }
    ~InflateDecoder() override {
        if (m_ok)
            inflateEnd(&m_z);
    }

    ResultCode read(std::uint8_t* out, std::size_t cap, std::size_t& produced) override {
        produced = 0;
        if (!m_ok)
            return ResultCode::InternalError;
        if (m_done || cap == 0)
            return ResultCode::Success;
        cap = std::min<std::size_t>(cap, 1u << 30);
        m_z.next_out = out;
        m_z.avail_out = static_cast<uInt>(cap);
        while (m_z.avail_out == cap) {
            if (ResultCode rc = m_input.fill(); rc != ResultCode::Success)
                return rc;
            if (m_input.atEnd())
                return ResultCode::CrcError;  // the stream stops before its last block
            m_z.next_in = const_cast<Bytef*>(m_input.data());
            m_z.avail_in = static_cast<uInt>(m_input.available());
            int zr = inflate(&m_z, Z_NO_FLUSH);
            m_input.consume(m_input.available() - m_z.avail_in);
            if (zr == Z_STREAM_END) {
                m_done = true;
                break;
            }
            if (zr != Z_OK && zr != Z_BUF_ERROR)
                return ResultCode::CrcError;
        }
        produced = cap - m_z.avail_out;
        return ResultCode::Success;
    }

private:
    BufferedInput m_input;
    z_stream m_z{};
    bool m_ok = false;
    bool m_done = false;
};
}  // namespace

std::unique_ptr<Decoder> makeInflateDecoder(InputStream& in) { return std::make_unique<InflateDecoder>(in); }

}  // namespace qb::engine::codecs
