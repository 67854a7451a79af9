/*
 * Turns one central-directory record into the EntryInfo that handlers see. Sizes are clamped into
 * signed 64-bit fields, and the ratio is computed from the clamped values. The encryption strength
 * and the effective method come from the AES extra field when it is present. The type, Unix mode
 * and attributes depend on whether the host stored a Unix mode. The times take NTFS first, then
 * the Unix extended fields, then DOS. Every helper here is stateless.
 */
#include "entry_info.h"

#include "codecs/codec_table.h"
#include "zip_format.h"

#include <algorithm>
#include <cstdio>
#include <limits>

namespace qb::engine {

namespace {
// Values above INT64_MAX become INT64_MAX, so a huge size never shows up as negative in the signed
// fields.
std::int64_t clampSize(std::uint64_t value) {
    constexpr auto kMax = static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max());
    return static_cast<std::int64_t>(value > kMax ? kMax : value);
}

// Unix permissions are stored by Unix-like hosts, and by 7-Zip's older Unix
// builds with a DOS host and the 0x8000 "Unix extension" bit.
bool storesUnixMode(std::uint8_t host, std::uint32_t external) {
    // When the upper 16 bits of the external attributes are zero, no mode was stored, whatever the
    // host says.
    if ((external >> 16) == 0)
        return false;
    if (zip::hostStoresUnixMode(host))
        return true;
    return (host == zip::kHostDos || host == zip::kHostNtfs || host == zip::kHostVfat) && (external & 0x8000);
}

// Trailing separators are skipped before the last component is taken, so "dir/.cache/" counts as
// hidden, while "a/b", "" and "///" do not.
bool lastComponentIsHidden(const std::string& name) {
    std::size_t end = name.size();
    while (end > 0 && (name[end - 1] == '/' || name[end - 1] == '\\'))
        --end;
    std::size_t start = end;
    while (start > 0 && name[start - 1] != '/' && name[start - 1] != '\\')
        --start;
    return start < end && name[start] == '.';
}

// FILETIME zero means "not set" to the tools that write the NTFS field.
DateTime fromNtfs(std::uint64_t fileTime, const DateTime& fallback) {
    return fileTime == 0 ? fallback : dateTimeFromFileTime(fileTime);
}
}  // namespace

// Example: size 1000 and packed 250 give saved 750, then (75000 + 500) / 1000 = 75. If packed is
// at least size, the result is 0 and never negative.
int compressionRatio(std::int64_t size, std::int64_t packed) {
    if (size <= 0 || packed >= size)
        return 0;
    if (packed <= 0)
        return 100;
    const std::int64_t saved = size - packed;
    // Below 2^56, saved*100 + size/2 stays under 2^63, so integer math cannot overflow; larger
    // sizes use long double instead.
    if (size < (std::int64_t{1} << 56))
        return static_cast<int>((saved * 100 + size / 2) / size);
    return static_cast<int>(static_cast<long double>(saved) * 100 / static_cast<long double>(size) + 0.5L);
}

const char* methodName(int method, char* buffer) {
    if (method >= 0 && method <= 0xffff) {
        const codecs::CodecInfo* codec = codecs::findCodec(static_cast<std::uint16_t>(method));
        if (codec && codec->name)
            return codec->name;
    }
    // The fallback text is written into the caller's buffer and cut off at 16 bytes.
    std::snprintf(buffer, 16, "Method %d", method);
    return buffer;
}

void describeEntry(const CentralEntry& e, EntryInfo& out) {
    out.sFilename = e.name;
    out.sComment = e.comment;
    out.lSize = clampSize(e.uncompressedSize);
    out.lCompressedSize = clampSize(e.compressedSize);
    out.nCompressionRatio = compressionRatio(out.lSize, out.lCompressedSize);
    out.lCRC = e.crc;
    // The disk number is capped at INT_MAX so the cast to int keeps its sign.
    out.lDiskNumber = static_cast<int>(std::min<std::uint32_t>(e.diskStart, std::numeric_limits<int>::max()));
    out.bExcluded = false;
    out.xReason = SkipNone;

    // Encryption, and the method the data really uses under WinZip AES.
    out.bEncrypted = (e.flags & zip::kFlagEncrypted) != 0;
    out.xMethod = e.method;
    out.nEncryptionStrength = 0;
    if (e.method == zip::kMethodAes && e.extra.hasAes) {
        out.xMethod = e.extra.aesMethod;
        // AES strength codes 1, 2 and 3 map to 128, 192 and 256 bits (64 + 64*code); any other
        // code is reported as unsupported.
        out.nEncryptionStrength = (e.extra.aesStrength >= 1 && e.extra.aesStrength <= 3) ? 64 + 64 * e.extra.aesStrength
                                                                                           : kEncryptionUnsupported;
    } else if (out.bEncrypted) {
        // An entry that is encrypted but has no AES field is unsupported if it has the
        // strong-encryption flag or the AES method without its field; otherwise its strength is 1.
        out.nEncryptionStrength = (e.flags & zip::kFlagStrongEncryption) || e.method == zip::kMethodAes
                                      ? kEncryptionUnsupported
                                      : 1;
    }

    // Type and permissions.
    const auto host = static_cast<std::uint8_t>(e.versionMadeBy >> 8);
    const bool hasMode = storesUnixMode(host, e.externalAttributes);
    out.nUnixMode = hasMode ? (e.externalAttributes >> 16) : 0;
    // With no stored mode the type bits are 0, so the folder flag can only come from the name or
    // the DOS bit, and the symlink flag stays false.
    const std::uint32_t type = out.nUnixMode & zip::kModeTypeMask;
    out.bFolder = (!e.name.empty() && e.name.back() == '/') || (e.externalAttributes & zip::kDosDirectory) ||
                  type == zip::kModeDirectory;
    out.bSymlink = type == zip::kModeSymlink;
    // Only Unix-like hosts get attributes built from the mode. A DOS-host entry with the 0x8000
    // bit keeps its Unix mode but takes the DOS branch below.
    if (hasMode && zip::hostStoresUnixMode(host)) {
        int attributes = out.bFolder ? AttrFolder : AttrArchive;
        if (!(out.nUnixMode & zip::kModeOwnerWrite))
            attributes |= AttrReadOnly;
        if (lastComponentIsHidden(e.name))
            attributes |= AttrHidden;
        out.xAttributes = attributes;
    } else {
        // The low six bits of the external attributes are kept as DOS attributes, and the folder
        // bit is added.
        out.xAttributes = static_cast<int>(e.externalAttributes & 0x3f) | (out.bFolder ? AttrFolder : 0);
    }

    // Times: NTFS and extended timestamps are UTC and finer than DOS time, so
    // they win when present; access and creation times fall back to the
    // modification time.
    const ExtraFields& x = e.extra;
    // An NTFS modification time of 0 counts as not set, so the Unix or DOS time is used instead.
    if (x.hasNtfsTimes && x.ntfsModified != 0)
        out.dtLastModified = dateTimeFromFileTime(x.ntfsModified);
    else if (x.hasUnixModified)
        out.dtLastModified = dateTimeFromUnix(x.unixModified);
    else
        out.dtLastModified = dateTimeFromDos(e.dosDate, e.dosTime);
    // When an NTFS field is present, the Unix access and creation times are ignored even if they
    // exist.
    if (x.hasNtfsTimes) {
        out.dtLastAccessed = fromNtfs(x.ntfsAccessed, out.dtLastModified);
        out.dtCreated = fromNtfs(x.ntfsCreated, out.dtLastModified);
    } else {
        out.dtLastAccessed = x.hasUnixAccessed ? dateTimeFromUnix(x.unixAccessed) : out.dtLastModified;
        out.dtCreated = x.hasUnixCreated ? dateTimeFromUnix(x.unixCreated) : out.dtLastModified;
    }
}

}  // namespace qb::engine
