// Zstandard (method 93) through libzstd; consecutive frames are read as one stream.

#include "decoder.h"

#include <zstd.h>
#include <zstd_errors.h>

namespace qb::engine::codecs {

namespace {
class ZstdDecoder final : public Decoder {
public:
    explicit ZstdDecoder(InputStream& in) : m_input(in), m_ctx(ZSTD_createDStream()) {
        if (m_ctx)
            ZSTD_initDStream(m_ctx);
    }
    ~ZstdDecoder() override { ZSTD_freeDStream(m_ctx); }

    // Loops until at least one byte is produced, because a call can take input such as a frame
    // header without giving output. With no more input and no frame open, it returns Success with
    // produced 0.
    ResultCode read(std::uint8_t* out, std::size_t cap, std::size_t& produced) override {
        produced = 0;
        // Null when ZSTD_createDStream failed in the constructor.
        if (!m_ctx)
            return ResultCode::InternalError;
        if (cap == 0)
            return ResultCode::Success;
        ZSTD_outBuffer output{out, cap, 0};
        while (output.pos == 0) {
            if (ResultCode rc = m_input.fill(); rc != ResultCode::Success)
                return rc;
            if (m_input.atEnd()) {
                // Ending between frames is the normal end; inside one it is truncation.
                if (m_frameOpen)
                    return ResultCode::TruncatedEntry;
                break;
            }
            ZSTD_inBuffer input{m_input.data(), m_input.available(), 0};
            std::size_t r = ZSTD_decompressStream(m_ctx, &output, &input);
            // Only the bytes libzstd took are consumed; the rest stay buffered for the next pass.
            m_input.consume(input.pos);
            if (ZSTD_isError(r))
                return ZSTD_getErrorCode(r) == ZSTD_error_memory_allocation ? ResultCode::InternalError
                                                                            : ResultCode::BrokenStream;
            // Zero means a frame has been fully decoded and flushed, so input may end cleanly
            // here. The same stream then starts on the next frame, if there is one.
            m_frameOpen = r != 0;
        }
        produced = output.pos;
        return ResultCode::Success;
    }

private:
    BufferedInput m_input;
    ZSTD_DStream* m_ctx;
    bool m_frameOpen = false;
};
}  // namespace

std::unique_ptr<Decoder> makeZstdDecoder(InputStream& in) { return std::make_unique<ZstdDecoder>(in); }

}  // namespace qb::engine::codecs
