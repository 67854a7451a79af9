#pragma once
// Decoders for the compression methods an archive entry may use. A decoder
// pulls compressed bytes from an InputStream and hands out plain bytes.
//
// Compressed data that cannot be decoded is ResultCode::BrokenStream; input
// that ends inside the stream (before its end marker, or before the size the
// stream needs) is ResultCode::TruncatedEntry. Either way the entry's data is
// bad and the archive itself may be fine. Errors of the input stream (a read
// error, a missing split part, an abort) are passed on unchanged. A decoder never hands out more than the entry's declared size
// plus one byte, so a stream that runs on is caught without unbounded output.
//
// One thread at a time; the input must outlive the decoder.

#include "engine/result_codes.h"

#include <cstddef>
#include <cstdint>
#include <memory>

namespace qb::engine::codecs {

class InputStream {
public:
    virtual ~InputStream() = default;
    // Reads up to cap bytes; got == 0 with Success means the end of the input.
    virtual ResultCode read(std::uint8_t* buffer, std::size_t cap, std::size_t& got) = 0;
};

class Decoder {
public:
    virtual ~Decoder() = default;
    // Hands out up to cap plain bytes; produced == 0 with Success means the
    // stream ended cleanly.
    virtual ResultCode read(std::uint8_t* out, std::size_t cap, std::size_t& produced) = 0;
};

// True when makeDecoder knows the method. Both look the method up in the
// codec table (codec_table.h).
bool isSupportedMethod(std::uint16_t method);

// A decoder for method over in, or nullptr for an unknown method.
// expectedSize is the entry's declared uncompressed size; flags its
// general-purpose flags (LZMA uses bit 1 for its end marker).
std::unique_ptr<Decoder> makeDecoder(std::uint16_t method, InputStream& in, std::uint64_t expectedSize,
                                     std::uint16_t flags);

std::unique_ptr<Decoder> makeStoredDecoder(InputStream& in);
std::unique_ptr<Decoder> makeInflateDecoder(InputStream& in);
std::unique_ptr<Decoder> makeDeflate64Decoder(InputStream& in);
std::unique_ptr<Decoder> makeBzip2Decoder(InputStream& in);
std::unique_ptr<Decoder> makeLzmaDecoder(InputStream& in, std::uint64_t expectedSize, bool endMarker);
std::unique_ptr<Decoder> makeXzDecoder(InputStream& in, std::uint64_t expectedSize);
std::unique_ptr<Decoder> makeZstdDecoder(InputStream& in);

// Input buffering shared by the library-backed decoders.
class BufferedInput {
public:
    static constexpr std::size_t kSize = 64 * 1024;
    explicit BufferedInput(InputStream& in) : m_in(in), m_buffer(new std::uint8_t[kSize]) {}
    // Refills when everything was consumed; Success with available()==0 at the end.
    ResultCode fill() {
        if (m_pos < m_len || m_eof)
            return ResultCode::Success;
        std::size_t got = 0;
        ResultCode rc = m_in.read(m_buffer.get(), kSize, got);
        if (rc != ResultCode::Success)
            return rc;
        m_pos = 0;
        m_len = got;
        m_eof = got == 0;
        return ResultCode::Success;
    }
    const std::uint8_t* data() const { return m_buffer.get() + m_pos; }
    std::size_t available() const { return m_len - m_pos; }
    void consume(std::size_t n) { m_pos += n; }
    bool atEnd() const { return m_eof && m_pos == m_len; }

private:
    InputStream& m_in;
    std::unique_ptr<std::uint8_t[]> m_buffer;
    std::size_t m_pos = 0;
    std::size_t m_len = 0;
    bool m_eof = false;
};

}  // namespace qb::engine::codecs
