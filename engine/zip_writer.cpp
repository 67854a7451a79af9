/*
 * Writes ZIP archive bytes to a file descriptor. OutputFile appends through a 1 MiB buffer, tracks
 * the logical offset, rewrites earlier bytes with pwrite and keeps only the first write failure.
 * The free functions build local headers, central records and DOS timestamps. ZipWriter gathers
 * central records in memory, and finish writes them at the current offset followed by the end
 * records, so all entry data must already be written when finish runs.
 */
#include "zip_writer.h"

#include "zip_format.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <ctime>
#include <unistd.h>

namespace qb::engine {

namespace {

constexpr std::size_t kBufferSize = 1 << 20;
constexpr std::uint64_t kMax32 = 0xffffffffu;
constexpr std::size_t kCentralChunk = 1 << 20;

using zip::put16;
using zip::put32;
using zip::put64;

// Saturates a value for a 32-bit field. For example, 100 stays 100, while 5 GiB (5368709120)
// becomes the Zip64 marker and the real value goes into the Zip64 extra field.
std::uint32_t clamp32(std::uint64_t v) { return v >= kMax32 ? zip::kZip64Marker32 : static_cast<std::uint32_t>(v); }

}  // namespace

OutputFile::OutputFile(int fd, std::uint64_t startOffset) : m_fd(fd), m_offset(startOffset) {
    m_buffer.reserve(kBufferSize);
}

OutputFile::~OutputFile() = default;

// Only the first failure is kept, so errorText() names the first cause. An err of 0 stands for a
// write that returned zero bytes with no errno.
void OutputFile::fail(int err) {
    if (m_error != ResultCode::Success)
        return;
    m_error = ResultCode::WriteError;
    m_errorText = err == 0 ? std::string("short write") : std::string(std::strerror(err));
}

void OutputFile::writeOut(const std::uint8_t* bytes, std::size_t size) {
    std::size_t done = 0;
    while (m_error == ResultCode::Success && done < size) {
        ssize_t n = ::write(m_fd, bytes + done, size - done);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0) {
            fail(n < 0 ? errno : 0);
            break;
        }
        done += static_cast<std::size_t>(n);
    }
}

// The buffer is cleared even when writing failed, so those bytes are dropped while the error stays
// recorded.
void OutputFile::flush() {
    writeOut(m_buffer.data(), m_buffer.size());
    m_buffer.clear();
}

void OutputFile::write(const void* data, std::size_t size) {
    if (m_error != ResultCode::Success)
        return;
    // The offset advances before the bytes reach the descriptor, so offset() counts buffered data.
    // For example, 900 KiB buffered plus a 200 KiB piece exceeds 1 MiB, so the 900 KiB are flushed
    // and the 200 KiB start a fresh buffer. A 3 MiB piece is written straight out after the flush.
    m_offset += size;
    const auto* bytes = static_cast<const std::uint8_t*>(data);
    if (m_buffer.size() + size > kBufferSize) {
        flush();
        if (size >= kBufferSize) {
            // Large pieces go straight out: no second copy.
            writeOut(bytes, size);
            return;
        }
    }
    m_buffer.insert(m_buffer.end(), bytes, bytes + size);
}

void OutputFile::patch(std::uint64_t offset, const void* data, std::size_t size) {
    // Flushing first puts the bytes being overwritten on the descriptor, so a later flush cannot
    // land stale data over the patch.
    flush();
    std::size_t done = 0;
    const auto* bytes = static_cast<const std::uint8_t*>(data);
    while (m_error == ResultCode::Success && done < size) {
        ssize_t n = ::pwrite(m_fd, bytes + done, size - done, static_cast<off_t>(offset + done));
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0) {
            fail(n < 0 ? errno : 0);
            break;
        }
        done += static_cast<std::size_t>(n);
    }
}

void OutputFile::truncate(std::uint64_t offset) {
    flush();
    if (m_error != ResultCode::Success)
        return;
    // Truncating alone would leave the file position past the new end. The lseek makes the next
    // write land at offset, matching m_offset.
    if (::ftruncate(m_fd, static_cast<off_t>(offset)) != 0 || ::lseek(m_fd, static_cast<off_t>(offset), SEEK_SET) < 0)
        fail(errno);
    m_offset = offset;
}

// Walks the block as records of a 16-bit id and a 16-bit length followed by that many bytes,
// copying those whose id differs. For example, a 20-byte Zip64 record followed by a 9-byte record,
// filtered on the Zip64 id, yields the 9 bytes. An overrunning record or a leftover under 4 bytes
// ends the walk and is dropped.
std::string withoutExtraField(std::string_view block, std::uint16_t id) {
    std::string out;
    std::size_t pos = 0;
    while (pos + 4 <= block.size()) {
        const auto* p = reinterpret_cast<const unsigned char*>(block.data() + pos);
        std::uint16_t fieldId = zip::le16(p);
        std::size_t length = zip::le16(p + 2);
        if (pos + 4 + length > block.size())
            break;
        if (fieldId != id)
            out.append(block.substr(pos, 4 + length));
        pos += 4 + length;
    }
    return out;
}

// localHeaderOffset stays 0, so the caller must set it before addCentral. The old Zip64 field is
// stripped because addCentral builds a new one from the real values.
EntryRecord recordFromCentral(const CentralEntry& entry) {
    EntryRecord record;
    record.versionMadeBy = entry.versionMadeBy;
    record.versionNeeded = entry.versionNeeded;
    record.flags = entry.flags;
    record.method = entry.method;
    record.dosTime = entry.dosTime;
    record.dosDate = entry.dosDate;
    record.crc = entry.crc;
    record.compressedSize = entry.compressedSize;
    record.uncompressedSize = entry.uncompressedSize;
    record.internalAttributes = entry.internalAttributes;
    record.externalAttributes = entry.externalAttributes;
    record.rawName = entry.rawName;
    record.centralExtra = withoutExtraField(entry.rawExtra, zip::kExtraZip64);
    record.rawComment = entry.rawComment;
    return record;
}

std::string localHeader(const EntryRecord& entry, std::string_view localExtra, bool zip64Sizes) {
    std::string out;
    out.reserve(zip::kLocalHeaderSize + entry.rawName.size() + localExtra.size() + 20);
    put32(out, zip::kLocalHeaderSig);
    // Zip64 needs version 4.5 to extract, so a lower stored version is raised to 45.
    put16(out, zip64Sizes ? std::max<std::uint16_t>(entry.versionNeeded, 45) : entry.versionNeeded);
    put16(out, entry.flags);
    put16(out, entry.method);
    put16(out, entry.dosTime);
    put16(out, entry.dosDate);
    put32(out, entry.crc);
    put32(out, zip64Sizes ? zip::kZip64Marker32 : static_cast<std::uint32_t>(entry.compressedSize));
    put32(out, zip64Sizes ? zip::kZip64Marker32 : static_cast<std::uint32_t>(entry.uncompressedSize));
    put16(out, static_cast<std::uint16_t>(entry.rawName.size()));
    put16(out, static_cast<std::uint16_t>(localExtra.size() + (zip64Sizes ? 20 : 0)));
    out += entry.rawName;
    if (zip64Sizes) {
        put16(out, zip::kExtraZip64);
        put16(out, 16);
        put64(out, entry.uncompressedSize);
        put64(out, entry.compressedSize);
    }
    out += localExtra;
    return out;
}

// Skips the fixed header, the name, and the Zip64 field's id and length words. For example, with
// the 30-byte header and a 7-byte name, the uncompressed size starts at 41 and the compressed size
// at 49.
std::size_t localZip64SizesOffset(const EntryRecord& entry) {
    return zip::kLocalHeaderSize + entry.rawName.size() + 4;
}

// Packs the years since 1980, the month and the day; then the hour, the minute, and the seconds
// halved (two-second resolution). For example, 13:45:31 gives (13<<11)|(45<<5)|15 = 28079.
void dosDateTime(std::int64_t unixSeconds, std::uint16_t& dosDate, std::uint16_t& dosTime) {
    std::time_t t = static_cast<std::time_t>(unixSeconds);
    std::tm tm {};
    if (!localtime_r(&t, &tm) || tm.tm_year < 80) {
        dosDate = (0 << 9) | (1 << 5) | 1;  // 1980-01-01
        dosTime = 0;
        return;
    }
    if (tm.tm_year > 207) {  // past 2107: the latest DOS time
        dosDate = static_cast<std::uint16_t>((127 << 9) | (12 << 5) | 31);
        dosTime = static_cast<std::uint16_t>((23 << 11) | (59 << 5) | 29);
        return;
    }
    dosDate = static_cast<std::uint16_t>(((tm.tm_year - 80) << 9) | ((tm.tm_mon + 1) << 5) | tm.tm_mday);
    dosTime = static_cast<std::uint16_t>((tm.tm_hour << 11) | (tm.tm_min << 5) | (tm.tm_sec / 2));
}

// The Zip64 payload holds only the values that overflow, in the order uncompressed size,
// compressed size, offset. For example, sizes of 6 GiB and 5 GiB at offset 100 give a 20-byte
// field, the marker in both size fields and 100 as the offset.
void ZipWriter::addCentral(const EntryRecord& entry) {
    std::string zip64;
    if (entry.uncompressedSize >= kMax32)
        put64(zip64, entry.uncompressedSize);
    if (entry.compressedSize >= kMax32)
        put64(zip64, entry.compressedSize);
    if (entry.localHeaderOffset >= kMax32)
        put64(zip64, entry.localHeaderOffset);
    std::string extra;
    if (!zip64.empty()) {
        put16(extra, zip::kExtraZip64);
        put16(extra, static_cast<std::uint16_t>(zip64.size()));
        extra += zip64;
    }
    // An extra block is limited to 64 KiB; a copied one that would overflow loses its tail fields.
    extra += std::string_view(entry.centralExtra).substr(0, 0xffff - extra.size());

    // Records go in chunks of about 1 MiB: a directory of many entries then
    // costs its own size, not up to twice that after a doubling.
    if (m_central.empty() || m_central.back().size() + 46 + entry.rawName.size() + extra.size() + entry.rawComment.size() >
                                 kCentralChunk) {
        // 46 is the fixed central header size. A record that would push the current chunk past
        // kCentralChunk starts a new chunk, and a larger record simply grows its own chunk.
        m_central.emplace_back();
        m_central.back().reserve(kCentralChunk);
    }
    std::string& out = m_central.back();
    const std::size_t before = out.size();
    put32(out, zip::kCentralHeaderSig);
    put16(out, entry.versionMadeBy);
    put16(out, zip64.empty() ? entry.versionNeeded : std::max<std::uint16_t>(entry.versionNeeded, 45));
    put16(out, entry.flags);
    put16(out, entry.method);
    put16(out, entry.dosTime);
    put16(out, entry.dosDate);
    put32(out, entry.crc);
    put32(out, clamp32(entry.compressedSize));
    put32(out, clamp32(entry.uncompressedSize));
    put16(out, static_cast<std::uint16_t>(entry.rawName.size()));
    put16(out, static_cast<std::uint16_t>(extra.size()));
    put16(out, static_cast<std::uint16_t>(entry.rawComment.size()));
    put16(out, 0);  // disk number start
    put16(out, entry.internalAttributes);
    put32(out, entry.externalAttributes);
    put32(out, clamp32(entry.localHeaderOffset));
    out += entry.rawName;
    out += extra;
    out += entry.rawComment;
    m_centralSize += out.size() - before;
    ++m_count;
}

void ZipWriter::finish(std::string_view rawArchiveComment) {
    // The directory starts where the entry data ended, so its offset is read before any chunk is
    // written.
    const std::uint64_t centralOffset = m_out.offset();
    for (std::string& chunk : m_central) {
        m_out.write(chunk);
        std::string().swap(chunk);
    }
    std::vector<std::string>().swap(m_central);
    const std::uint64_t centralSize = m_centralSize;

    // Because 0xffff is itself the 16-bit marker, 65,535 entries already need Zip64, as does a
    // directory size or offset at or above kMax32.
    const bool zip64 = m_count >= 0xffff || centralSize >= kMax32 || centralOffset >= kMax32;
    std::string end;
    if (zip64) {
        const std::uint64_t zip64EndOffset = m_out.offset();
        put32(end, zip::kZip64EndOfCentralDirSig);
        // The size counts the record without its 4-byte signature and this 8-byte size field,
        // hence minus 12.
        put64(end, zip::kZip64EndOfCentralDirSize - 12);
        put16(end, (3 << 8) | 45);
        put16(end, 45);
        put32(end, 0);  // this disk
        put32(end, 0);  // disk with the directory
        put64(end, m_count);
        put64(end, m_count);
        put64(end, centralSize);
        put64(end, centralOffset);
        put32(end, zip::kZip64LocatorSig);
        put32(end, 0);
        put64(end, zip64EndOffset);
        put32(end, 1);  // total disks
    }
    const std::string_view comment = rawArchiveComment.substr(0, zip::kMaxCommentLength);
    put32(end, zip::kEndOfCentralDirSig);
    put16(end, 0);
    put16(end, 0);
    const std::uint16_t count16 = m_count >= 0xffff ? zip::kZip64Marker16 : static_cast<std::uint16_t>(m_count);
    put16(end, count16);
    put16(end, count16);
    put32(end, clamp32(centralSize));
    put32(end, clamp32(centralOffset));
    put16(end, static_cast<std::uint16_t>(comment.size()));
    end += comment;
    m_out.write(end);
    // Failures are only recorded, so the caller checks m_out.error() after finish.
    m_out.flush();
}

}  // namespace qb::engine
