/*
 * Gives archive readers positioned reads over an open regular file, a borrowed memory range, or
 * another source cut into small pieces, plus readExactly, which loops over any of them.
 * FileByteSource::open goes through openRegularFile and owns the descriptor until destruction. Its
 * readAt and MemoryByteSource's clamp each request to the size fixed at construction and report
 * the end as 0 bytes with Success. ChunkedByteSource only shortens requests before forwarding
 * them, so readExactly is what turns short reads into whole buffers.
 */
#include "byte_source.h"

#include <algorithm>
#include <cerrno>
#include <cstring>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace qb::engine {

ResultCode readExactly(ByteSource& source, std::uint64_t offset, void* buffer, std::size_t length) {
    auto* out = static_cast<unsigned char*>(buffer);
    while (length > 0) {
        ReadResult r = source.readAt(offset, out, length);
        if (r.error != ResultCode::Success)
            return r.error;
        // A source that stops early, e.g. 10 bytes asked and 6 then 0 returned, means the archive
        // is shorter than its headers claim.
        if (r.bytes == 0)
            return ResultCode::DamagedArchive;
        out += r.bytes;
        offset += r.bytes;
        length -= r.bytes;
    }
    return ResultCode::Success;
}

ResultCode openRegularFile(const std::string& path, int& fd, std::uint64_t& size) {
    // O_NONBLOCK: opening a FIFO for reading must not wait for a writer.
    fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0)
        return (errno == ENOENT || errno == ENOTDIR) ? ResultCode::ArchiveNotFound : ResultCode::ArchiveUnreadable;
    struct stat st {};
    // A folder, device or FIFO opens fine but fails here; the descriptor is closed and fd reset so
    // the caller holds nothing.
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode) || st.st_size < 0) {
        ::close(fd);
        fd = -1;
        return ResultCode::ArchiveUnreadable;
    }
    size = static_cast<std::uint64_t>(st.st_size);
    return ResultCode::Success;
}

ResultCode FileByteSource::open(const std::string& path, std::unique_ptr<FileByteSource>& out) {
    // Cleared first so a failed open leaves out empty.
    out.reset();
    int fd = -1;
    std::uint64_t size = 0;
    if (ResultCode rc = openRegularFile(path, fd, size); rc != ResultCode::Success)
        return rc;
    out.reset(new FileByteSource(fd, size));
    return ResultCode::Success;
}

FileByteSource::~FileByteSource() { ::close(m_fd); }

ReadResult FileByteSource::readAt(std::uint64_t offset, void* buffer, std::size_t length) {
    if (offset >= m_size)
        return {};
    // Clamped to the end: with size 100, offset 90 and length 50, 10 bytes are read.
    length = static_cast<std::size_t>(std::min<std::uint64_t>(length, m_size - offset));
    for (;;) {
        ssize_t n = ::pread(m_fd, buffer, length, static_cast<off_t>(offset));
        if (n >= 0)
            return {static_cast<std::size_t>(n), ResultCode::Success};
        // Interrupted by a signal: the same read is retried; any other error ends it.
        if (errno != EINTR)
            return {0, ResultCode::ArchiveUnreadable};
    }
}

ReadResult MemoryByteSource::readAt(std::uint64_t offset, void* buffer, std::size_t length) {
    if (offset >= m_bytes.size())
        return {};
    std::size_t n = static_cast<std::size_t>(std::min<std::uint64_t>(length, m_bytes.size() - offset));
    std::memcpy(buffer, m_bytes.data() + offset, n);
    return {n, ResultCode::Success};
}

ReadResult ChunkedByteSource::readAt(std::uint64_t offset, void* buffer, std::size_t length) {
    return m_inner.readAt(offset, buffer, std::min(length, m_maxChunk));
}

}  // namespace qb::engine
