#pragma once
// Writing the ZIP format: local headers, the central directory and the end
// records, with Zip64 fields exactly when a value does not fit (more than
// 65,534 entries, sizes or offsets of 4 GiB and more).
//
// OutputFile buffers writes to a file descriptor and remembers the first
// failure (a full disk, an I/O error); every later call is a no-op, so callers
// check error() once at the points that matter. ZipWriter collects the central
// records as entries are written and puts the directory and end records after
// them. One thread at a time.

#include "central_entry.h"
#include "result_codes.h"

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace qb::engine {

class OutputFile {
public:
    // fd is owned by the caller. startOffset: where the descriptor's position is.
    explicit OutputFile(int fd, std::uint64_t startOffset = 0);
    ~OutputFile();
    OutputFile(const OutputFile&) = delete;
    OutputFile& operator=(const OutputFile&) = delete;

    void write(const void* data, std::size_t size);
    void write(std::string_view bytes) { write(bytes.data(), bytes.size()); }
    // Overwrites bytes already written at offset (flushes first).
    void patch(std::uint64_t offset, const void* data, std::size_t size);
    // Writes out the buffer.
    void flush();
    // Drops everything written from offset on (a file that failed half-way).
    void truncate(std::uint64_t offset);
    // Bytes written so far (buffered included) plus startOffset.
    std::uint64_t offset() const { return m_offset; }
    // Success, or WriteError after the first failure; errorText() says why.
    ResultCode error() const { return m_error; }
    const std::string& errorText() const { return m_errorText; }

private:
    void fail(int err);
    // Writes all of it to the descriptor (retrying short writes), or records the failure.
    void writeOut(const std::uint8_t* bytes, std::size_t size);
    int m_fd;
    std::uint64_t m_offset;
    std::vector<std::uint8_t> m_buffer;
    ResultCode m_error = ResultCode::Success;
    std::string m_errorText;
};

// One entry as the central directory describes it. Sizes and the offset are
// the real values; the writer saturates the 32-bit fields and adds a Zip64
// field as needed. centralExtra must not hold a Zip64 field of its own.
struct EntryRecord {
    std::uint16_t versionMadeBy = (3 << 8) | 30;  // Unix, 3.0
    std::uint16_t versionNeeded = 20;
    std::uint16_t flags = 0;
    std::uint16_t method = 0;
    std::uint16_t dosTime = 0;
    std::uint16_t dosDate = 0;
    std::uint32_t crc = 0;
    std::uint64_t compressedSize = 0;
    std::uint64_t uncompressedSize = 0;
    std::uint64_t localHeaderOffset = 0;
    std::uint16_t internalAttributes = 0;
    std::uint32_t externalAttributes = 0;
    std::string rawName;
    std::string centralExtra;
    std::string rawComment;
};

// The central view of an entry read from an existing archive, ready to be
// written again at a new offset (its Zip64 field is dropped: the writer makes
// a fresh one).
EntryRecord recordFromCentral(const CentralEntry& entry);

// Removes every field with header id from an extra block (malformed tails are dropped).
std::string withoutExtraField(std::string_view block, std::uint16_t id);

// Serialises a local header. With zip64Sizes the 32-bit size fields are
// saturated and a Zip64 field holding both sizes comes first in the extra
// block, so the sizes can be patched later (see localPatchOffsets).
std::string localHeader(const EntryRecord& entry, std::string_view localExtra, bool zip64Sizes);

// Where, from the start of a local header made by localHeader(), the CRC and
// the sizes lie: crc at 14; sizes at 18/22, or in the Zip64 field at
// 30 + name + 4 (uncompressed, then compressed) when zip64Sizes.
constexpr std::size_t kLocalCrcOffset = 14;
std::size_t localZip64SizesOffset(const EntryRecord& entry);

// DOS date and time words for a Unix time, in local time (1980 at the earliest).
void dosDateTime(std::int64_t unixSeconds, std::uint16_t& dosDate, std::uint16_t& dosTime);

class ZipWriter {
public:
    explicit ZipWriter(OutputFile& out) : m_out(out) {}

    // Adds entry's central record (entry.localHeaderOffset must be set).
    void addCentral(const EntryRecord& entry);
    std::uint64_t entryCount() const { return m_count; }

    // Writes the central directory and the end records (Zip64 ones when needed).
    void finish(std::string_view rawArchiveComment);

private:
    OutputFile& m_out;
    std::vector<std::string> m_central;
    std::uint64_t m_centralSize = 0;
    std::uint64_t m_count = 0;
};

}  // namespace qb::engine
