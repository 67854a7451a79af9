// Stored entries (method 0): the bytes are handed out as they are.

#include "decoder.h"

namespace qb::engine::codecs {

namespace {
class StoredDecoder final : public Decoder {
public:
    explicit StoredDecoder(InputStream& in) : m_in(in) {}
    ResultCode read(std::uint8_t* out, std::size_t cap, std::size_t& produced) override {
        return m_in.read(out, cap, produced);
    }

private:
    InputStream& m_in;
};
}  // namespace

std::unique_ptr<Decoder> makeStoredDecoder(InputStream& in) { return std::make_unique<StoredDecoder>(in); }

}  // namespace qb::engine::codecs
