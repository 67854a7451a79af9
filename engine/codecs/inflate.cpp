// Deflate (method 8), streamed through ISA-L's inflate: about twice zlib's
// speed on one core, with the same bounded memory.

#include "decoder.h"

#include <isa-l/igzip_lib.h>

#include <algorithm>

namespace qb::engine::codecs {

namespace {
class InflateDecoder final : public Decoder {
public:
    explicit InflateDecoder(InputStream& in) : m_input(in), m_state(std::make_unique<inflate_state>()) {
        isal_inflate_init(m_state.get());
        m_state->crc_flag = ISAL_DEFLATE;  // raw deflate: the archive carries its own CRC
    }

    ResultCode read(std::uint8_t* out, std::size_t cap, std::size_t& produced) override {
        produced = 0;
        if (m_done || cap == 0)
            return ResultCode::Success;
        cap = std::min<std::size_t>(cap, 1u << 30);
        inflate_state& s = *m_state;
        s.next_out = out;
        s.avail_out = static_cast<std::uint32_t>(cap);
        int idleCalls = 0;
        while (s.avail_out == cap) {
            if (ResultCode rc = m_input.fill(); rc != ResultCode::Success)
                return rc;
            const std::size_t available = m_input.available();
            s.next_in = const_cast<std::uint8_t*>(m_input.data());
            s.avail_in = static_cast<std::uint32_t>(available);
            const int r = isal_inflate(&s);
            const std::size_t consumed = available - s.avail_in;
            m_input.consume(consumed);
            if (s.block_state == ISAL_BLOCK_FINISH) {
                m_done = true;
                break;
            }
            if (r < 0)
                return ResultCode::BrokenStream;
            // With the input used up, the decoder may still hand out what it
            // holds; a call that neither takes nor gives means the stream
            // stops before its last block.
            if (consumed == 0 && s.avail_out == cap && m_input.atEnd() && ++idleCalls > 1)
                return ResultCode::TruncatedEntry;
        }
        produced = cap - s.avail_out;
        return ResultCode::Success;
    }

private:
    BufferedInput m_input;
    std::unique_ptr<inflate_state> m_state;
    bool m_done = false;
};
}  // namespace

std::unique_ptr<Decoder> makeInflateDecoder(InputStream& in) { return std::make_unique<InflateDecoder>(in); }

}  // namespace qb::engine::codecs
