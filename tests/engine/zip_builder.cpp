/*
 * Writes ZIP archives field by field in little-endian order: build emits the prefix, a local
 * header plus data per entry, a central header per entry and the end records, then trailing bytes.
 * Offsets written into the directory count from the prefix's end unless adjustOffsets is set,
 * while BuiltLayout records true file positions so tests can patch fields. buildZip and layoutOf
 * run the same build, so equal inputs give matching bytes and offsets.
 */
#include "zip_builder.h"

#include <zlib.h>

namespace qb::engine::test {

// Low byte first, e.g. le16(0x1234) gives bytes 0x34 then 0x12; le32 and le64 join two halves the
// same way.
std::string le16(std::uint16_t v) { return {static_cast<char>(v & 0xff), static_cast<char>(v >> 8)}; }
std::string le32(std::uint32_t v) { return le16(static_cast<std::uint16_t>(v)) + le16(static_cast<std::uint16_t>(v >> 16)); }
std::string le64(std::uint64_t v) { return le32(static_cast<std::uint32_t>(v)) + le32(static_cast<std::uint32_t>(v >> 32)); }

std::uint32_t crcOf(std::string_view bytes) {
    return static_cast<std::uint32_t>(
        crc32(0L, reinterpret_cast<const Bytef*>(bytes.data()), static_cast<uInt>(bytes.size())));
}

std::string extraField(std::uint16_t id, std::string_view data) {
    return le16(id) + le16(static_cast<std::uint16_t>(data.size())) + std::string(data);
}

std::string unicodePathExtra(std::string_view headerName, std::string_view utf8Name) {
    // Version 1, then the CRC of headerName rather than of the entry's stored name, so passing a
    // different string yields a field whose CRC does not match the header.
    return extraField(0x7075, std::string(1, '\x01') + le32(crcOf(headerName)) + std::string(utf8Name));
}

std::string extendedTimestampExtra(std::uint8_t flags, const std::vector<std::int32_t>& times) {
    std::string data(1, static_cast<char>(flags));
    for (std::int32_t t : times)
        data += le32(static_cast<std::uint32_t>(t));
    return extraField(0x5455, data);
}

std::string ntfsTimesExtra(std::uint64_t modified, std::uint64_t accessed, std::uint64_t created) {
    // Four reserved bytes, then attribute tag 1 of size 24 holding the three 64-bit times.
    return extraField(0x000a, le32(0) + le16(1) + le16(24) + le64(modified) + le64(accessed) + le64(created));
}

std::string aesExtra(std::uint8_t strength, std::uint16_t method) {
    return extraField(0x9901, le16(2) + "AE" + std::string(1, static_cast<char>(strength)) + le16(method));
}

namespace {
struct Built {
    std::string bytes;
    BuiltLayout layout;
};

Built build(const std::vector<TestEntry>& entries, const ArchiveOptions& o) {
    Built out;
    std::string& z = out.bytes;
    z = o.prefix;
    // With a 100-byte prefix the first header sits at file position 100; its stored offset is 0
    // unless adjustOffsets is set, while the layout keeps 100.
    const std::uint64_t base = o.adjustOffsets ? 0 : o.prefix.size();
    std::vector<std::uint64_t> offsets;
    for (const TestEntry& e : entries) {
        offsets.push_back(z.size() - base);
        out.layout.localHeaderOffsets.push_back(z.size());
        std::uint32_t crc = e.crc.value_or(crcOf(e.data));
        auto packed32 = static_cast<std::uint32_t>(e.data.size());
        auto size32 = static_cast<std::uint32_t>(e.size.value_or(e.data.size()));
        // Only the local header gets CRC 0 and the given sizes; the central header still carries
        // the real values.
        if (e.deferredSizes) {
            crc = 0;
            packed32 = size32 = *e.deferredSizes;
        }
        z += le32(0x04034b50) + le16(20) + le16(e.flags) + le16(e.method) + le16(e.dosTime) + le16(e.dosDate) +
             le32(crc) + le32(packed32) + le32(size32) + le16(static_cast<std::uint16_t>(e.name.size())) +
             le16(static_cast<std::uint16_t>(e.localExtra.size())) + e.name + e.localExtra + e.data + e.afterData;
    }
    const std::uint64_t cdStart = z.size();
    out.layout.centralDirOffset = cdStart;
    for (std::size_t i = 0; i < entries.size(); ++i) {
        const TestEntry& e = entries[i];
        const std::uint32_t crc = e.crc.value_or(crcOf(e.data));
        const std::uint64_t size = e.size.value_or(e.data.size());
        std::string extra = e.centralExtra;
        std::uint32_t packed32 = static_cast<std::uint32_t>(e.data.size());
        std::uint32_t size32 = static_cast<std::uint32_t>(size);
        std::uint32_t offset32 = static_cast<std::uint32_t>(offsets[i]);
        if (e.zip64) {
            // Uncompressed size, compressed size, then offset, placed before any caller extra,
            // with the 32-bit fields saturated; the local header keeps its 32-bit sizes.
            extra = extraField(0x0001, le64(size) + le64(e.data.size()) + le64(offsets[i])) + extra;
            packed32 = size32 = offset32 = 0xffffffff;
        }
        z += le32(0x02014b50) + le16(e.versionMadeBy) + le16(20) + le16(e.flags) + le16(e.method) + le16(e.dosTime) +
             le16(e.dosDate) + le32(crc) + le32(packed32) + le32(size32) +
             le16(static_cast<std::uint16_t>(e.name.size())) + le16(static_cast<std::uint16_t>(extra.size())) +
             le16(static_cast<std::uint16_t>(e.comment.size())) + le16(0) + le16(0) + le32(e.externalAttributes) +
             le32(offset32) + e.name + extra + e.comment;
    }
    const std::uint64_t cdSize = z.size() - cdStart;
    const std::uint64_t cdOffset = cdStart - base;
    const auto count = static_cast<std::uint64_t>(entries.size());
    if (o.zip64End) {
        const std::uint64_t eocd64 = z.size() - base;
        // The Zip64 record is 56 bytes and its locator 20, so a test finds the record at
        // endRecordOffset - 76; the 44 is the record's length after its first 12 bytes.
        z += le32(0x06064b50) + le64(44) + le16(45) + le16(45) + le32(0) + le32(0) + le64(count) + le64(count) +
             le64(cdSize) + le64(cdOffset);
        z += le32(0x07064b50) + le32(0) + le64(eocd64) + le32(1);
        out.layout.endRecordOffset = z.size();
        z += le32(0x06054b50) + le16(0) + le16(0) + le16(0xffff) + le16(0xffff) + le32(0xffffffff) +
             le32(0xffffffff) + le16(static_cast<std::uint16_t>(o.comment.size())) + o.comment;
    } else {
        out.layout.endRecordOffset = z.size();
        // Counts, size and offset are truncated to their field widths without checks.
        z += le32(0x06054b50) + le16(0) + le16(0) + le16(static_cast<std::uint16_t>(count)) +
             le16(static_cast<std::uint16_t>(count)) + le32(static_cast<std::uint32_t>(cdSize)) +
             le32(static_cast<std::uint32_t>(cdOffset)) + le16(static_cast<std::uint16_t>(o.comment.size())) +
             o.comment;
    }
    z += o.trailing;
    return out;
}
}  // namespace

std::string buildZip(const std::vector<TestEntry>& entries, const ArchiveOptions& options) {
    return build(entries, options).bytes;
}

BuiltLayout layoutOf(const std::vector<TestEntry>& entries, const ArchiveOptions& options) {
    return build(entries, options).layout;
}

}  // namespace qb::engine::test
