// The Deflate64 decoder alone, over input in memory.
//
// Input: one byte choosing the piece sizes, then the compressed stream. The
// input stream hands out odd-sized pieces and the output is read in other
// odd-sized pieces, so every boundary case of the decoder's buffering is met.

#include "fuzz_support.h"

#include "engine/codecs/decoder.h"

#include <algorithm>
#include <cstring>
#include <vector>

namespace {

using namespace qb::engine;

class PieceInput final : public codecs::InputStream {
public:
    PieceInput(const std::uint8_t* data, std::size_t size, std::size_t piece)
        : m_data(data), m_size(size), m_piece(piece) {}
    ResultCode read(std::uint8_t* buffer, std::size_t cap, std::size_t& got) override {
        got = std::min({cap, m_piece, m_size - m_pos});
        std::memcpy(buffer, m_data + m_pos, got);
        m_pos += got;
        return ResultCode::Success;
    }

private:
    const std::uint8_t* m_data;
    std::size_t m_size;
    std::size_t m_piece;
    std::size_t m_pos = 0;
};

// The most a Deflate64 stream can expand: a match of 65538 bytes costs at
// least 18 bits (its 16 extra length bits, one-bit length and distance
// codes). More output than that is a runaway decoder.
std::size_t outputLimit(std::size_t inputSize) { return inputSize * (65538 * 8 / 18 + 1) + 65536; }

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size < 1)
        return 0;
    static const std::size_t kInPieces[] = {1, 3, 7, 61, 509, 4093, 65537, 1u << 20};
    static const std::size_t kOutPieces[] = {1, 5, 13, 127, 1021, 8191, 65539, 1u << 20};
    const std::size_t inPiece = kInPieces[data[0] & 7];
    const std::size_t outPiece = kOutPieces[(data[0] >> 3) & 7];
    PieceInput input(data + 1, size - 1, inPiece);
    std::unique_ptr<codecs::Decoder> decoder = codecs::makeDeflate64Decoder(input);
    std::vector<std::uint8_t> out(outPiece);
    std::size_t total = 0;
    for (;;) {
        std::size_t produced = 0;
        const ResultCode rc = decoder->read(out.data(), out.size(), produced);
        if (rc != ResultCode::Success || produced == 0)
            break;
        if (produced > out.size())
            qb::fuzz::fail("the decoder handed out more than asked for");
        total += produced;
        if (total > outputLimit(size))
            qb::fuzz::fail("the decoder handed out more than its input can hold");
    }
    return 0;
}
