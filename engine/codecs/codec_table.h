#pragma once
// The ZIP compression methods the engine knows, in one table: the method
// number, the name listings show, how to decode it and whether the writer can
// produce it. Decoding (isSupportedMethod, makeDecoder), listings (methodName)
// and the writer all ask this table; a new method is one new row.

#include "decoder.h"

#include <cstdint>
#include <memory>
#include <span>

namespace qb::engine::codecs {

// Makes a decoder over in. expectedSize is the entry's declared uncompressed
// size, flags its general-purpose flags (see makeDecoder).
using DecoderFactory = std::unique_ptr<Decoder> (*)(InputStream& in, std::uint64_t expectedSize, std::uint16_t flags);

struct CodecInfo {
    std::uint16_t method;
    const char* name;        // as listings show it; nullptr: listed as "Method N"
    DecoderFactory decoder;  // nullptr: known, but not decoded here
    bool encodable;          // the writer can produce it
};

// Every row, in method order.
std::span<const CodecInfo> codecTable();

// The row of method, or nullptr for a method the table does not know.
const CodecInfo* findCodec(std::uint16_t method);

// True when the writer can produce method (stored and deflate).
bool canEncodeMethod(std::uint16_t method);

}  // namespace qb::engine::codecs
