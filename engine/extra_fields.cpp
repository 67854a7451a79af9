/*
 * Walks a ZIP extra-field block as a chain of records, each a 16-bit id and a 16-bit length
 * followed by that many bytes, and hands each known id to a small parser that fills the matching
 * flags and values of the one ExtraFields result. Each parser reads only within its own record's
 * length, so a short record sets only what fits. Unknown ids are skipped. A later record with the
 * same id overwrites values from an earlier one.
 */
#include "extra_fields.h"

#include "zip_format.h"

namespace qb::engine {

namespace {
using zip::le16;
using zip::le32;
using zip::le64;

// Only the wanted values are present, packed in this fixed order, so pos moves only past values
// actually read; e.g. with just compressedSize and localHeaderOffset wanted, they come from
// offsets 0 and 8.
void parseZip64(const unsigned char* p, std::size_t len, const Zip64Wanted& wanted, ExtraFields& out) {
    std::size_t pos = 0;
    if (wanted.uncompressedSize && pos + 8 <= len) {
        out.hasZip64UncompressedSize = true;
        out.zip64UncompressedSize = le64(p + pos);
        pos += 8;
    }
    if (wanted.compressedSize && pos + 8 <= len) {
        out.hasZip64CompressedSize = true;
        out.zip64CompressedSize = le64(p + pos);
        pos += 8;
    }
    if (wanted.localHeaderOffset && pos + 8 <= len) {
        out.hasZip64LocalHeaderOffset = true;
        out.zip64LocalHeaderOffset = le64(p + pos);
        pos += 8;
    }
    if (wanted.diskStart && pos + 4 <= len) {
        out.hasZip64DiskStart = true;
        out.zip64DiskStart = le32(p + pos);
    }
}

void parseExtendedTimestamp(const unsigned char* p, std::size_t len, ExtraFields& out) {
    if (len < 1)
        return;
    // Bits 1, 2 and 4 say which of the modification, access and creation times follow, in that
    // order, 4 bytes each.
    const unsigned flags = p[0];
    std::size_t pos = 1;
    auto take = [&](unsigned bit, bool& has, std::int64_t& value) {
        if (!(flags & bit) || pos + 4 > len)
            return;
        has = true;
        // Taken as signed 32-bit, so times before 1970 come out negative.
        value = static_cast<std::int32_t>(le32(p + pos));
        pos += 4;
    };
    take(1, out.hasUnixModified, out.unixModified);
    take(2, out.hasUnixAccessed, out.unixAccessed);
    take(4, out.hasUnixCreated, out.unixCreated);
}

void parseNtfs(const unsigned char* p, std::size_t len, ExtraFields& out) {
    // Four reserved bytes come first, then attribute records of tag and size.
    std::size_t pos = 4;  // reserved
    while (pos + 4 <= len) {
        std::uint16_t tag = le16(p + pos);
        std::uint16_t size = le16(p + pos + 2);
        pos += 4;
        // An attribute running past the field ends the NTFS parse.
        if (size > len - pos)
            return;
        if (tag == 1 && size >= 24) {
            out.hasNtfsTimes = true;
            out.ntfsModified = le64(p + pos);
            out.ntfsAccessed = le64(p + pos + 8);
            out.ntfsCreated = le64(p + pos + 16);
        }
        pos += size;
    }
}

void parseUnicodeText(const unsigned char* p, std::size_t len, bool& has, std::uint32_t& crc, std::string_view& text) {
    // Version byte must be 1; bytes 1 to 4 hold the CRC and the rest is the text, empty when len
    // is 5.
    if (len < 5 || p[0] != 1)
        return;
    has = true;
    crc = le32(p + 1);
    text = std::string_view(reinterpret_cast<const char*>(p + 5), len - 5);
}

void parseAes(const unsigned char* p, std::size_t len, ExtraFields& out) {
    // Layout: version (bytes 0-1), vendor "AE" (bytes 2-3), strength (byte 4), method (bytes 5-6).
    if (len < 7 || p[2] != 'A' || p[3] != 'E')
        return;
    out.hasAes = true;
    out.aesVersion = le16(p);
    out.aesStrength = p[4];
    out.aesMethod = le16(p + 5);
}
}  // namespace

void parseExtraFields(std::string_view block, const Zip64Wanted& wanted, ExtraFields& out) {
    out = ExtraFields{};
    const auto* p = reinterpret_cast<const unsigned char*>(block.data());
    std::size_t remaining = block.size();
    while (remaining >= 4) {
        std::uint16_t id = le16(p);
        std::uint16_t size = le16(p + 2);
        // No underflow since remaining is at least 4; an overrunning record ends the whole parse
        // but keeps what earlier records set.
        if (size > remaining - 4)
            return;
        const unsigned char* data = p + 4;
        switch (id) {
        case zip::kExtraZip64:
            parseZip64(data, size, wanted, out);
            break;
        case zip::kExtraExtendedTimestamp:
            parseExtendedTimestamp(data, size, out);
            break;
        case zip::kExtraNtfs:
            parseNtfs(data, size, out);
            break;
        case zip::kExtraUnicodePath:
            parseUnicodeText(data, size, out.hasUnicodePath, out.unicodePathCrc, out.unicodePath);
            break;
        case zip::kExtraUnicodeComment:
            parseUnicodeText(data, size, out.hasUnicodeComment, out.unicodeCommentCrc, out.unicodeComment);
            break;
        case zip::kExtraAes:
            parseAes(data, size, out);
            break;
        default:
            break;
        }
        // The header takes 4 bytes, so a record of size 9 advances 13.
        p += 4 + size;
        remaining -= 4 + size;
    }
}

}  // namespace qb::engine
