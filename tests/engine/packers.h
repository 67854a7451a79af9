#pragma once
// Entry data made in-process by the compression libraries the engine links
// (and by our own WinZip AES code), for tests that build archives of every
// method the engine reads.

#include <cstdint>
#include <string>

namespace qb::engine::test {

// The data of one entry with its method and general-purpose flags.
struct Packed {
    std::uint16_t method = 0;
    std::uint16_t flags = 0;
    std::string data;
};

std::string xzOf(const std::string& plain);
// One Zstandard frame with its content checksum, as the zstd program writes by default.
std::string zstdFrameOf(const std::string& plain, int level);
// 100k blocks, so that a long text spans several of them.
std::string bzip2Of(const std::string& plain);
// Raw deflate, as ZIP stores it (no zlib header or trailer).
std::string deflateOf(const std::string& plain);
// ZIP's LZMA entry: two version bytes, the properties' length (5) and the
// properties, then raw LZMA1. With an end marker, flag bit 1 says so; without
// one, the decoder stops at the uncompressed size.
Packed zipLzmaOf(const std::string& plain, bool endMarker);
// WinZip AES: salt, password verifier, `data` encrypted, authentication code.
std::string aesEntryData(const std::string& password, int bits, const std::string& data);

}  // namespace qb::engine::test
