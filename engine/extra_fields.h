#pragma once
// Parsing the extra-field block of a ZIP header.
//
// Extra fields are advisory: a field whose length runs past the block ends
// the parse quietly, and a field with a bad layout is ignored. The sizes and
// offset in a Zip64 field are taken only for the header values that were
// saturated (0xffffffff / 0xffff), in the order the format fixes.

#include <cstdint>
#include <string_view>

namespace qb::engine {

// Which header fields were saturated and so are expected in the Zip64 field.
struct Zip64Wanted {
    bool uncompressedSize = false;
    bool compressedSize = false;
    bool localHeaderOffset = false;
    bool diskStart = false;
};

struct ExtraFields {
    // Zip64 extended information (0x0001).
    bool hasZip64UncompressedSize = false;
    bool hasZip64CompressedSize = false;
    bool hasZip64LocalHeaderOffset = false;
    bool hasZip64DiskStart = false;
    std::uint64_t zip64UncompressedSize = 0;
    std::uint64_t zip64CompressedSize = 0;
    std::uint64_t zip64LocalHeaderOffset = 0;
    std::uint32_t zip64DiskStart = 0;

    // Extended timestamp (0x5455): seconds since 1970 UTC. A central header
    // usually carries only the modification time.
    bool hasUnixModified = false;
    bool hasUnixAccessed = false;
    bool hasUnixCreated = false;
    std::int64_t unixModified = 0;
    std::int64_t unixAccessed = 0;
    std::int64_t unixCreated = 0;

    // NTFS times (0x000a, tag 1): 100 ns ticks since 1601 UTC.
    bool hasNtfsTimes = false;
    std::uint64_t ntfsModified = 0;
    std::uint64_t ntfsAccessed = 0;
    std::uint64_t ntfsCreated = 0;

    // Info-ZIP Unicode Path (0x7075) and Unicode Comment (0x6375): UTF-8 text and
    // the CRC-32 of the header bytes it stands for. The views point into the
    // block that was parsed.
    bool hasUnicodePath = false;
    std::uint32_t unicodePathCrc = 0;
    std::string_view unicodePath;
    bool hasUnicodeComment = false;
    std::uint32_t unicodeCommentCrc = 0;
    std::string_view unicodeComment;

    // WinZip AES (0x9901): AE-1 or AE-2, key strength 1/2/3 (128/192/256 bits)
    // and the compression method the encrypted data uses.
    bool hasAes = false;
    std::uint16_t aesVersion = 0;
    std::uint8_t aesStrength = 0;
    std::uint16_t aesMethod = 0;
};

// Parses block into out (which is reset first).
void parseExtraFields(std::string_view block, const Zip64Wanted& wanted, ExtraFields& out);

}  // namespace qb::engine
