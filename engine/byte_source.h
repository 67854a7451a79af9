#pragma once
// ByteSource: random access to the bytes of an archive.
//
// Readers never assume a read fills their buffer: readAt may return fewer
// bytes than asked for (a pipe-like source, a part boundary of a split set, a
// test source that hands out a few bytes at a time), so they loop, usually
// through readExactly().
//
// A split archive (name.z01, name.z02, ..., name.zip, or name.zip.001, ...)
// will be one ByteSource that presents its parts as one logical byte range;
// partCount() and partStart() map the disk numbers stored in the archive onto
// that range, and readAt reports a part that cannot be found (after asking
// for it) with ResultCode::MissingSplitPart or Aborted. A plain file is one
// part starting at 0.
//
// A source is used by one thread at a time, except that readAt of the
// file-backed sources (FileByteSource, the split-archive source) and of
// MemoryByteSource may be called from several threads at once (they use pread
// and keep no read position): extraction and testing read entries in parallel.
// ChunkedByteSource is as safe as the source it wraps.

#include "result_codes.h"

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

namespace qb::engine {

struct ReadResult {
    std::size_t bytes = 0;                   // bytes placed in the buffer; 0 at the end
    ResultCode error = ResultCode::Success;  // anything else: the read failed
};

class ByteSource {
public:
    virtual ~ByteSource() = default;

    // Total number of bytes.
    virtual std::uint64_t size() const = 0;

    // Reads up to length bytes at offset. Returns fewer (possibly 0) at the end
    // of the source, and may return fewer at any time.
    virtual ReadResult readAt(std::uint64_t offset, void* buffer, std::size_t length) = 0;

    // Parts of a split archive, in disk-number order.
    virtual std::uint32_t partCount() const { return 1; }
    virtual std::uint64_t partStart(std::uint32_t) const { return 0; }
};

// Reads exactly length bytes at offset. Success; DamagedArchive when the source
// ends first (the archive is shorter than its headers say); otherwise the
// source's own error.
ResultCode readExactly(ByteSource& source, std::uint64_t offset, void* buffer, std::size_t length);

// A regular file read with pread.
// Opens a regular file for reading: its descriptor (the caller closes it) and
// size. Success; ArchiveNotFound when nothing is there; ArchiveUnreadable for
// a folder, a device or FIFO, or a file that cannot be opened. Never blocks on a FIFO.
ResultCode openRegularFile(const std::string& path, int& fd, std::uint64_t& size);

class FileByteSource final : public ByteSource {
public:
    // Opens path, with the results of openRegularFile.
    static ResultCode open(const std::string& path, std::unique_ptr<FileByteSource>& out);
    ~FileByteSource() override;
    FileByteSource(const FileByteSource&) = delete;
    FileByteSource& operator=(const FileByteSource&) = delete;

    std::uint64_t size() const override { return m_size; }
    ReadResult readAt(std::uint64_t offset, void* buffer, std::size_t length) override;

private:
    FileByteSource(int fd, std::uint64_t size) : m_fd(fd), m_size(size) {}
    int m_fd;
    std::uint64_t m_size;
};

// Bytes held in memory (the caller keeps them alive).
class MemoryByteSource final : public ByteSource {
public:
    explicit MemoryByteSource(std::string_view bytes) : m_bytes(bytes) {}
    std::uint64_t size() const override { return m_bytes.size(); }
    ReadResult readAt(std::uint64_t offset, void* buffer, std::size_t length) override;

private:
    std::string_view m_bytes;
};

// Hands out another source's bytes at most maxChunk bytes per call. Tests and
// fuzzing read every archive through it to find buffer-boundary faults.
class ChunkedByteSource final : public ByteSource {
public:
    ChunkedByteSource(ByteSource& inner, std::size_t maxChunk) : m_inner(inner), m_maxChunk(maxChunk) {}
    std::uint64_t size() const override { return m_inner.size(); }
    ReadResult readAt(std::uint64_t offset, void* buffer, std::size_t length) override;
    std::uint32_t partCount() const override { return m_inner.partCount(); }
    std::uint64_t partStart(std::uint32_t disk) const override { return m_inner.partStart(disk); }

private:
    ByteSource& m_inner;
    std::size_t m_maxChunk;
};

}  // namespace qb::engine
