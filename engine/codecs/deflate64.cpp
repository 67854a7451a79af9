// Deflate64 (method 9, "enhanced deflate"), decoded by hand because no
// packaged library reads it. It is deflate with a 64 KiB window, length code
// 285 meaning 3 + a 16-bit extra value, and distance codes 30 and 31 in use.
// Decoding is canonical Huffman one bit at a time: simple and plainly correct,
// fast enough for a method that few archives use.

#include "decoder.h"

#include <algorithm>
#include <array>
#include <cstring>

namespace qb::engine::codecs {

namespace {
// The longest Huffman code deflate allows; decode() gives up after this many bits.
constexpr int kMaxBits = 15;
// A 64 KiB history, the largest distance Deflate64 can refer to; the mask wraps the running output
// count into it.
constexpr std::size_t kWindowSize = 1 << 16;
constexpr std::size_t kWindowMask = kWindowSize - 1;

// Indexed by length symbol minus 257. The last entry is Deflate64's symbol 285: base 3 with 16
// extra bits, so 3 to 65538, where plain deflate has a fixed 258.
constexpr std::array<std::uint16_t, 29> kLengthBase{3,  4,  5,  6,  7,  8,  9,  10, 11,  13,  15,  17,  19,  23, 27,
                                                    31, 35, 43, 51, 59, 67, 83, 99, 115, 131, 163, 195, 227, 3};
constexpr std::array<std::uint8_t, 29> kLengthExtra{0, 0, 0, 0, 0, 0, 0, 0, 1, 1, 1, 1, 2, 2, 2,
                                                    2, 3, 3, 3, 3, 4, 4, 4, 4, 5, 5, 5, 5, 16};
// Indexed by distance symbol; codes 30 and 31, with 14 extra bits each, reach 32769 to 49152 and
// 49153 to 65536.
constexpr std::array<std::uint32_t, 32> kDistBase{1,    2,    3,    4,    5,     7,     9,     13,    17,    25,   33,
                                                  49,   65,   97,   129,  193,   257,   385,   513,   769,   1025, 1537,
                                                  2049, 3073, 4097, 6145, 8193,  12289, 16385, 24577, 32769, 49153};
constexpr std::array<std::uint8_t, 32> kDistExtra{0, 0, 0, 0, 1, 1, 2, 2,  3,  3,  4,  4,  5,  5,  6,  6,
                                                  7, 7, 8, 8, 9, 9, 10, 10, 11, 11, 12, 12, 13, 13, 14, 14};

struct Huffman {
    // count[len] is how many symbols have a code of that length; symbol lists the symbols ordered
    // by code length, then by symbol value, which is canonical code order.
    std::array<std::uint16_t, kMaxBits + 1> count{};
    std::array<std::uint16_t, 288> symbol{};

    // False for an over-subscribed set of lengths. Incomplete sets are allowed
    // (a single distance code is legal); decoding a missing code fails later.
    bool build(const std::uint8_t* lengths, int n) {
        count.fill(0);
        for (int i = 0; i < n; ++i)
            ++count[lengths[i]];
        // All lengths are zero: an empty code is accepted, and any decode with it then fails.
        if (count[0] == n)
            return true;
        // left counts the unused codes at each length; going negative means too many codes, e.g.
        // lengths {1,1,1} leave 2 - 3 = -1 at length 1.
        int left = 1;
        for (int len = 1; len <= kMaxBits; ++len) {
            left <<= 1;
            left -= count[len];
            if (left < 0)
                return false;
        }
        // offs[len] is where the first symbol of that length goes in symbol; lengths {2,1,2} for
        // A, B, C give count[1]=1 and count[2]=2, so symbol becomes B, A, C.
        std::array<std::uint16_t, kMaxBits + 1> offs{};
        for (int len = 1; len < kMaxBits; ++len)
            offs[len + 1] = static_cast<std::uint16_t>(offs[len] + count[len]);
        for (int i = 0; i < n; ++i)
            if (lengths[i] != 0)
                symbol[offs[lengths[i]]++] = static_cast<std::uint16_t>(i);
        return true;
    }
};

class Deflate64Decoder final : public Decoder {
public:
    // The window keeps the last 64 KiB of output for back-references and is written for every byte
    // handed out, stored blocks included.
    explicit Deflate64Decoder(InputStream& in) : m_input(in), m_window(new std::uint8_t[kWindowSize]) {}

    ResultCode read(std::uint8_t* out, std::size_t cap, std::size_t& produced) override {
        produced = 0;
        while (produced < cap && m_error == ResultCode::Success) {
            // A pending match is copied first, possibly across several calls, byte by byte so an
            // overlapping copy repeats itself: distance 1, length 4 after 'a' gives 'aaaa'.
            if (m_copyLength > 0) {
                std::size_t n = std::min<std::size_t>(m_copyLength, cap - produced);
                for (std::size_t i = 0; i < n; ++i) {
                    std::uint8_t b = m_window[(m_written - m_copyDistance) & kWindowMask];
                    m_window[m_written++ & kWindowMask] = b;
                    out[produced++] = b;
                }
                m_copyLength -= static_cast<std::uint32_t>(n);
                continue;
            }
            switch (m_state) {
            case State::Header:
                // Reaching the end of the block marked last ends the stream; later calls return 0
                // bytes.
                if (m_last) {
                    m_state = State::Done;
                    break;
                }
                readHeader();
                break;
            case State::Stored:
                if (m_storedLeft == 0) {
                    m_state = State::Header;
                    break;
                }
                {
                    std::uint8_t b = nextByte();
                    if (m_error != ResultCode::Success)
                        break;
                    m_window[m_written++ & kWindowMask] = b;
                    out[produced++] = b;
                    --m_storedLeft;
                }
                break;
            case State::Codes:
                decodeSymbol(out, produced);
                break;
            case State::Done:
                return ResultCode::Success;
            }
        }
        if (m_error != ResultCode::Success)
            return m_error;
        return ResultCode::Success;
    }

private:
    enum class State { Header, Stored, Codes, Done };

    // Any input error or premature end is parked in m_error and 0 returned; callers check m_error
    // after the read.
    std::uint8_t nextByte() {
        if (ResultCode rc = m_input.fill(); rc != ResultCode::Success) {
            m_error = rc;
            return 0;
        }
        if (m_input.atEnd()) {
            m_error = ResultCode::TruncatedEntry;
            return 0;
        }
        std::uint8_t b = *m_input.data();
        m_input.consume(1);
        return b;
    }

    // Bits are taken least-significant first from whole bytes, so fewer than 8 unused bits stay
    // buffered after each call; bits(0) returns 0 without reading.
    std::uint32_t bits(int need) {
        while (m_bitCount < need) {
            std::uint8_t b = nextByte();
            if (m_error != ResultCode::Success)
                return 0;
            m_bitBuffer |= static_cast<std::uint64_t>(b) << m_bitCount;
            m_bitCount += 8;
        }
        std::uint32_t value = static_cast<std::uint32_t>(m_bitBuffer & ((1ull << need) - 1));
        m_bitBuffer >>= need;
        m_bitCount -= need;
        return value;
    }

    // Reads the code one bit at a time, most-significant first, comparing it with the first code
    // of each length: for A=1, B=2, C=2 bits, bit 0 gives A, while bits 1,1 give code 3 = first 2
    // + 1, so C.
    int decode(const Huffman& h) {
        int code = 0, first = 0, index = 0;
        for (int len = 1; len <= kMaxBits; ++len) {
            code |= static_cast<int>(bits(1));
            if (m_error != ResultCode::Success)
                return -1;
            int count = h.count[len];
            if (code - count < first)
                return h.symbol[index + (code - first)];
            index += count;
            first += count;
            first <<= 1;
            code <<= 1;
        }
        // No code of up to 15 bits matched: the bits name a code the set does not define.
        m_error = ResultCode::BrokenStream;
        return -1;
    }

    void fail() { m_error = ResultCode::BrokenStream; }

    void readHeader() {
        m_last = bits(1) != 0;
        std::uint32_t type = bits(2);
        if (m_error != ResultCode::Success)
            return;
        if (type == 0) {
            // Stored blocks start on a byte boundary; the buffered bits are the rest of the
            // header's byte, so dropping them aligns the input.
            m_bitBuffer = 0;
            m_bitCount = 0;
            std::uint8_t b[4];
            for (auto& x : b)
                x = nextByte();
            if (m_error != ResultCode::Success)
                return;
            std::uint32_t len = b[0] | (b[1] << 8);
            std::uint32_t nlen = b[2] | (b[3] << 8);
            // NLEN must be the one's complement of LEN, e.g. LEN 5 with NLEN 0xFFFA.
            if (len != (~nlen & 0xffff))
                return fail();
            m_storedLeft = len;
            m_state = State::Stored;
        } else if (type == 1) {
            // Fixed codes: literals 0-143 use 8 bits, 144-255 9, 256-279 7, 280-287 8, and all 32
            // distance codes 5 bits; symbols 286 and 287 get codes, but decodeSymbol rejects them.
            std::uint8_t lengths[288 + 32];
            std::fill(lengths, lengths + 144, 8);
            std::fill(lengths + 144, lengths + 256, 9);
            std::fill(lengths + 256, lengths + 280, 7);
            std::fill(lengths + 280, lengths + 288, 8);
            std::fill(lengths + 288, lengths + 320, 5);
            m_lengthCodes.build(lengths, 288);
            m_distanceCodes.build(lengths + 288, 32);
            m_state = State::Codes;
        } else if (type == 2) {
            readDynamicTables();
        } else {
            fail();
        }
    }

    void readDynamicTables() {
        static constexpr std::uint8_t kOrder[19] = {16, 17, 18, 0, 8, 7, 9, 6, 10, 5, 11, 4, 12, 3, 13, 2, 14, 1, 15};
        // Header counts: 257-288 literal/length codes, 1-32 distance codes and 4-19 code-length
        // codes.
        const int nlen = static_cast<int>(bits(5)) + 257;
        const int ndist = static_cast<int>(bits(5)) + 1;
        const int ncode = static_cast<int>(bits(4)) + 4;
        if (m_error != ResultCode::Success)
            return;
        if (nlen > 288)
            return fail();
        // Zeroed so code-length codes not sent (beyond ncode) have length 0; the array is then
        // reused for literal/length and distance lengths in one run, which repeats may cross.
        std::uint8_t lengths[288 + 32]{};
        for (int i = 0; i < ncode; ++i)
            lengths[kOrder[i]] = static_cast<std::uint8_t>(bits(3));
        Huffman codeCodes;
        if (m_error != ResultCode::Success || !codeCodes.build(lengths, 19))
            return fail();
        int index = 0;
        while (index < nlen + ndist) {
            int symbol = decode(codeCodes);
            if (m_error != ResultCode::Success)
                return;
            if (symbol < 16) {
                lengths[index++] = static_cast<std::uint8_t>(symbol);
                continue;
            }
            std::uint8_t value = 0;
            int repeat;
            // 16 repeats the previous length 3-6 times, 17 writes 3-10 zeros and 18 writes 11-138
            // zeros.
            if (symbol == 16) {
                if (index == 0)
                    return fail();
                value = lengths[index - 1];
                repeat = 3 + static_cast<int>(bits(2));
            } else if (symbol == 17) {
                repeat = 3 + static_cast<int>(bits(3));
            } else {
                repeat = 11 + static_cast<int>(bits(7));
            }
            if (m_error != ResultCode::Success)
                return;
            // A repeat may not run past the declared number of lengths.
            if (index + repeat > nlen + ndist)
                return fail();
            while (repeat-- > 0)
                lengths[index++] = value;
        }
        // Symbol 256 ends the block, so a table without a code for it could never finish.
        if (lengths[256] == 0)
            return fail();
        if (!m_lengthCodes.build(lengths, nlen) || !m_distanceCodes.build(lengths + nlen, ndist))
            return fail();
        m_state = State::Codes;
    }

    void decodeSymbol(std::uint8_t* out, std::size_t& produced) {
        int symbol = decode(m_lengthCodes);
        if (m_error != ResultCode::Success)
            return;
        if (symbol < 256) {
            std::uint8_t b = static_cast<std::uint8_t>(symbol);
            m_window[m_written++ & kWindowMask] = b;
            out[produced++] = b;
            return;
        }
        // End of block: the header state decides between another block and the end of the stream.
        if (symbol == 256) {
            m_state = State::Header;
            return;
        }
        symbol -= 257;
        if (symbol >= 29)
            return fail();
        // For example, symbol 265 is index 8: base 11 plus 1 extra bit, so 11 or 12.
        std::uint32_t length = kLengthBase[static_cast<std::size_t>(symbol)] +
                               bits(kLengthExtra[static_cast<std::size_t>(symbol)]);
        int distSymbol = decode(m_distanceCodes);
        // An error from the length's extra bits also surfaces here, since m_error stays set.
        if (m_error != ResultCode::Success)
            return;
        if (distSymbol < 0 || distSymbol >= 32)
            return fail();
        std::uint32_t distance = kDistBase[static_cast<std::size_t>(distSymbol)] +
                                 bits(kDistExtra[static_cast<std::size_t>(distSymbol)]);
        if (m_error != ResultCode::Success)
            return;
        // A distance reaching before the first byte written is rejected; with this check the copy
        // reads only window bytes already written.
        if (distance > kWindowSize || distance > m_written)
            return fail();
        // The copy itself runs in read(), which may split it across calls.
        m_copyLength = length;
        m_copyDistance = distance;
    }

    BufferedInput m_input;
    std::unique_ptr<std::uint8_t[]> m_window;
    std::uint64_t m_written = 0;
    std::uint64_t m_bitBuffer = 0;
    int m_bitCount = 0;
    State m_state = State::Header;
    bool m_last = false;
    std::uint32_t m_storedLeft = 0;
    std::uint32_t m_copyLength = 0;
    std::uint32_t m_copyDistance = 0;
    Huffman m_lengthCodes;
    Huffman m_distanceCodes;
    ResultCode m_error = ResultCode::Success;
};
}  // namespace

std::unique_ptr<Decoder> makeDeflate64Decoder(InputStream& in) { return std::make_unique<Deflate64Decoder>(in); }

}  // namespace qb::engine::codecs
