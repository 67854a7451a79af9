// bzip2 (method 12) through libbz2.

#include "decoder.h"

#include <bzlib.h>

#include <algorithm>

namespace qb::engine::codecs {

namespace {
class Bzip2Decoder final : public Decoder {
public:
    // Stays usable only if libbz2 initialised; otherwise every read returns InternalError and the
    // destructor skips cleanup.
    explicit Bzip2Decoder(InputStream& in) : m_input(in) { m_ok = BZ2_bzDecompressInit(&m_bz, 0, 0) == BZ_OK; }
    ~Bzip2Decoder() override {
        if (m_ok)
            BZ2_bzDecompressEnd(&m_bz);
    }

    ResultCode read(std::uint8_t* out, std::size_t cap, std::size_t& produced) override {
        produced = 0;
        if (!m_ok)
            return ResultCode::InternalError;
        if (m_done || cap == 0)
            return ResultCode::Success;
        // avail_out is an unsigned int, so one call hands out at most 1 GiB.
        cap = std::min<std::size_t>(cap, 1u << 30);
        m_bz.next_out = reinterpret_cast<char*>(out);
        m_bz.avail_out = static_cast<unsigned>(cap);
        // Feeds input until at least one byte comes out, so a call returns as soon as any output
        // exists.
        while (m_bz.avail_out == cap) {
            if (ResultCode rc = m_input.fill(); rc != ResultCode::Success)
                return rc;
            // The input ran out before bzip2's end-of-stream marker.
            if (m_input.atEnd())
                return ResultCode::TruncatedEntry;
            m_bz.next_in = const_cast<char*>(reinterpret_cast<const char*>(m_input.data()));
            m_bz.avail_in = static_cast<unsigned>(m_input.available());
            int r = BZ2_bzDecompress(&m_bz);
            // Consumes exactly what libbz2 took; leftover input stays buffered for the next pass,
            // since fill() refills only when everything was consumed.
            m_input.consume(m_input.available() - m_bz.avail_in);
            if (r == BZ_STREAM_END) {
                // Later calls return 0 bytes with Success, the decoder's clean end.
                m_done = true;
                break;
            }
            if (r != BZ_OK)
                return r == BZ_MEM_ERROR ? ResultCode::InternalError : ResultCode::BrokenStream;
        }
        produced = cap - m_bz.avail_out;
        return ResultCode::Success;
    }

private:
    BufferedInput m_input;
    bz_stream m_bz{};
    bool m_ok = false;
    bool m_done = false;
};
}  // namespace

std::unique_ptr<Decoder> makeBzip2Decoder(InputStream& in) { return std::make_unique<Bzip2Decoder>(in); }

}  // namespace qb::engine::codecs
