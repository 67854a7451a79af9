// RemoveArchiveFiles: writes the archive again without the selected entries.
//
// The entries that stay are copied raw (local header, data, data descriptor),
// never recompressed; the central directory is rebuilt with their new offsets
// (Zip64 where a value needs it). The new archive goes to a temporary file on
// the archive's own file system and replaces the original by rename, so a
// failure or an abort at any point leaves the original byte for byte.

#include "zip_engine.h"

#include "entry_data_reader.h"
#include "entry_info.h"
#include "entry_matcher.h"
#include "operation_scope.h"
#include "read_session.h"
#include "split_source.h"
#include "zip_format.h"
#include "zip_reader.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <vector>

namespace qb::engine {

namespace {
using zip::le16;
using zip::le32;
using zip::le64;

void put16(std::string& s, std::uint16_t v) {
    s.push_back(static_cast<char>(v & 0xff));
    s.push_back(static_cast<char>(v >> 8));
}
void put32(std::string& s, std::uint32_t v) {
    put16(s, static_cast<std::uint16_t>(v & 0xffff));
    put16(s, static_cast<std::uint16_t>(v >> 16));
}
void put64(std::string& s, std::uint64_t v) {
    put32(s, static_cast<std::uint32_t>(v & 0xffffffffu));
    put32(s, static_cast<std::uint32_t>(v >> 32));
}

// Buffered writes to the new archive; the first failure sticks.
class Output {
public:
    explicit Output(int fd) : m_fd(fd) { m_buffer.reserve(kSize); }
    ResultCode write(const void* data, std::size_t size) {
        const auto* p = static_cast<const char*>(data);
        m_position += size;
        if (m_buffer.size() + size > kSize && flush() != ResultCode::Success)
            return m_error;
        if (size >= kSize)
            return writeAll(p, size);
        m_buffer.append(p, size);
        return m_error;
    }
    ResultCode write(const std::string& s) { return write(s.data(), s.size()); }
    ResultCode flush() {
        if (!m_buffer.empty() && m_error == ResultCode::Success)
            writeAll(m_buffer.data(), m_buffer.size());
        m_buffer.clear();
        return m_error;
    }
    std::uint64_t position() const { return m_position; }
    int error() const { return m_errno; }

private:
    static constexpr std::size_t kSize = 1 << 20;
    ResultCode writeAll(const char* p, std::size_t size) {
        while (size > 0 && m_error == ResultCode::Success) {
            ssize_t n = ::write(m_fd, p, size);
            if (n < 0) {
                if (errno == EINTR)
                    continue;
                m_errno = errno;
                m_error = ResultCode::WriteError;
                break;
            }
            p += n;
            size -= static_cast<std::size_t>(n);
        }
        return m_error;
    }
    int m_fd;
    std::string m_buffer;
    std::uint64_t m_position = 0;
    ResultCode m_error = ResultCode::Success;
    int m_errno = 0;
};

// Length of the data descriptor after an entry's data: the layout whose CRC
// and sizes agree with the central directory, else the usual one.
std::uint64_t descriptorLength(ByteSource& source, const CentralEntry& entry, std::uint64_t at) {
    unsigned char d[24]{};
    const std::uint64_t available = at < source.size() ? source.size() - at : 0;
    const std::size_t n = static_cast<std::size_t>(std::min<std::uint64_t>(sizeof d, available));
    if (readExactly(source, at, d, n) != ResultCode::Success)
        return 0;
    const bool signature = n >= 4 && le32(d) == zip::kDataDescriptorSig;
    const unsigned char* p = d + (signature ? 4 : 0);
    const std::size_t base = signature ? 4 : 0;
    const bool zip64 = entry.compressedSize >= zip::kZip64Marker32 || entry.uncompressedSize >= zip::kZip64Marker32 ||
                       entry.extra.hasZip64CompressedSize || entry.extra.hasZip64UncompressedSize;
    if (n >= base + 12 && le32(p) == entry.crc && le32(p + 4) == (entry.compressedSize & 0xffffffffu) &&
        le32(p + 8) == (entry.uncompressedSize & 0xffffffffu) && !zip64)
        return base + 12;
    if (n >= base + 20 && le32(p) == entry.crc && le64(p + 4) == entry.compressedSize && le64(p + 12) == entry.uncompressedSize)
        return base + 20;
    return base + (zip64 ? 20 : 12);
}

// The extra block of a central record with its Zip64 field rebuilt for the
// values that need it (sizes that were already kept there, and the new offset).
std::string rebuildExtra(const CentralEntry& e, bool zip64Offset, std::uint64_t offset) {
    std::string out;
    const std::string& raw = e.rawExtra;
    std::size_t i = 0;
    while (i + 4 <= raw.size()) {
        const auto* p = reinterpret_cast<const unsigned char*>(raw.data() + i);
        std::size_t length = le16(p + 2);
        if (i + 4 + length > raw.size())
            break;
        if (le16(p) != zip::kExtraZip64)
            out.append(raw, i, 4 + length);
        i += 4 + length;
    }
    if (i < raw.size())
        out.append(raw, i, std::string::npos);
    std::string field;
    if (e.extra.hasZip64UncompressedSize)
        put64(field, e.uncompressedSize);
    if (e.extra.hasZip64CompressedSize)
        put64(field, e.compressedSize);
    if (zip64Offset)
        put64(field, offset);
    if (!field.empty()) {
        std::string header;
        put16(header, zip::kExtraZip64);
        put16(header, static_cast<std::uint16_t>(field.size()));
        out.insert(0, header + field);
    }
    return out;
}

std::string centralRecord(const CentralEntry& e, std::uint64_t offset) {
    const bool zip64Offset = offset >= zip::kZip64Marker32;
    std::string extra = rebuildExtra(e, zip64Offset, offset);
    std::string r;
    put32(r, zip::kCentralHeaderSig);
    put16(r, e.versionMadeBy);
    std::uint16_t needed = e.versionNeeded;
    if (zip64Offset && (needed & 0xff) < 45)
        needed = static_cast<std::uint16_t>((needed & 0xff00) | 45);
    put16(r, needed);
    put16(r, e.flags);
    put16(r, e.method);
    put16(r, e.dosTime);
    put16(r, e.dosDate);
    put32(r, e.crc);
    put32(r, e.extra.hasZip64CompressedSize ? zip::kZip64Marker32 : static_cast<std::uint32_t>(e.compressedSize));
    put32(r, e.extra.hasZip64UncompressedSize ? zip::kZip64Marker32 : static_cast<std::uint32_t>(e.uncompressedSize));
    put16(r, static_cast<std::uint16_t>(e.rawName.size()));
    put16(r, static_cast<std::uint16_t>(extra.size()));
    put16(r, static_cast<std::uint16_t>(e.rawComment.size()));
    put16(r, 0);  // disk: the new archive is one file
    put16(r, e.internalAttributes);
    put32(r, e.externalAttributes);
    put32(r, zip64Offset ? zip::kZip64Marker32 : static_cast<std::uint32_t>(offset));
    r += e.rawName;
    r += extra;
    r += e.rawComment;
    return r;
}

std::string endRecords(std::uint64_t count, std::uint64_t cdOffset, std::uint64_t cdSize, const std::string& comment) {
    std::string r;
    const bool zip64 = count >= 0xffff || cdOffset >= zip::kZip64Marker32 || cdSize >= zip::kZip64Marker32;
    if (zip64) {
        const std::uint64_t recordOffset = cdOffset + cdSize;
        put32(r, zip::kZip64EndOfCentralDirSig);
        put64(r, zip::kZip64EndOfCentralDirSize - 12);
        put16(r, (3 << 8) | 45);
        put16(r, 45);
        put32(r, 0);
        put32(r, 0);
        put64(r, count);
        put64(r, count);
        put64(r, cdSize);
        put64(r, cdOffset);
        put32(r, zip::kZip64LocatorSig);
        put32(r, 0);
        put64(r, recordOffset);
        put32(r, 1);
    }
    put32(r, zip::kEndOfCentralDirSig);
    put16(r, 0);
    put16(r, 0);
    put16(r, zip64 ? 0xffff : static_cast<std::uint16_t>(count));
    put16(r, zip64 ? 0xffff : static_cast<std::uint16_t>(count));
    put32(r, zip64 ? zip::kZip64Marker32 : static_cast<std::uint32_t>(cdSize));
    put32(r, zip64 ? zip::kZip64Marker32 : static_cast<std::uint32_t>(cdOffset));
    put16(r, static_cast<std::uint16_t>(comment.size()));
    r += comment;
    return r;
}

std::string folderOf(const std::string& path) {
    auto slash = path.rfind('/');
    if (slash == std::string::npos)
        return ".";
    return slash == 0 ? "/" : path.substr(0, slash);
}

class Remover {
public:
    Remover(ZipEngine& engine, OperationScope& scope) : m_engine(engine), m_scope(scope), m_progress(engine, scope.totals()) {}
    ~Remover() {
        if (m_tempFd >= 0)
            ::close(m_tempFd);
        if (!m_tempPath.empty())
            ::unlink(m_tempPath.c_str());
    }

    ResultCode run() {
        const EntryMatcher matcher(m_engine.FilesToProcess, EntryMatcher::WhenEmpty::None);
        if (m_engine.ZipFilename.empty())
            return ResultCode::NoArchiveName;
        if (matcher.matchesNothing())
            return ResultCode::NothingToDo;
        std::unique_ptr<ByteSource> source;
        if (ResultCode rc = openArchive(m_engine, m_scope, source); rc != ResultCode::Success)
            return rc;
        if (dynamic_cast<MultiPartByteSource*>(source.get())) {
            m_scope.setDetail("entries cannot be removed from a split archive");
            return ResultCode::NotSupported;
        }

        // First pass: what goes, and where the entries start.
        std::uint64_t removed = 0, kept = 0, removedBytes = 0, keptBytes = 0;
        std::uint64_t firstEntry = UINT64_MAX;
        {
            ZipReader reader(*source);
            if (ResultCode rc = reader.open(); rc != ResultCode::Success)
                return fail(rc, reader.detail());
            CentralEntry e;
            while (reader.next(e)) {
                if (matcher.matches(e.name)) {
                    ++removed;
                    removedBytes += e.uncompressedSize;
                } else {
                    ++kept;
                    keptBytes += e.compressedSize;
                }
            }
            if (reader.status() != ResultCode::Success)
                return fail(reader.status(), reader.detail());
            firstEntry = reader.firstEntryOffset();
        }
        m_progress.setTotals(removed, removedBytes);
        if (removed == 0)
            return ResultCode::NothingToDo;

        if (ResultCode rc = createTemporary(); rc != ResultCode::Success)
            return rc;
        Output out(m_tempFd);

        // Data in front of the first entry (a self-extractor stub) stays.
        if (firstEntry != UINT64_MAX && firstEntry > 0)
            if (ResultCode rc = copy(*source, out, 0, firstEntry); rc != ResultCode::Success)
                return rc;

        std::vector<std::uint64_t> offsets;
        offsets.reserve(static_cast<std::size_t>(kept));
        std::string archiveComment;
        {
            ZipReader reader(*source);
            if (ResultCode rc = reader.open(); rc != ResultCode::Success)
                return fail(rc, reader.detail());
            archiveComment = reader.layout().rawComment;
            CentralEntry e;
            RemovingFileArgs args;
            while (reader.next(e)) {
                if (m_engine.Abort.load())
                    return ResultCode::Aborted;
                if (matcher.matches(e.name)) {
                    describeEntry(e, args);
                    m_progress.beginEntry(e);
                    if (m_engine.RemovingFile)
                        m_engine.RemovingFile(args);
                    if (m_engine.Abort.load())
                        return ResultCode::Aborted;
                    m_progress.endEntry(false);
                    continue;
                }
                LocalHeaderInfo local;
                std::string detail;
                if (ResultCode rc = readLocalHeader(*source, e, local, detail); rc != ResultCode::Success)
                    return fail(rc, detail);
                std::uint64_t end = local.dataPosition + e.compressedSize;
                if (local.flags & zip::kFlagDataDescriptor)
                    end += descriptorLength(*source, e, end);
                offsets.push_back(out.position());
                if (ResultCode rc = copy(*source, out, local.headerPosition, end - local.headerPosition); rc != ResultCode::Success)
                    return rc;
            }
            if (reader.status() != ResultCode::Success)
                return fail(reader.status(), reader.detail());
        }

        const std::uint64_t cdOffset = out.position();
        {
            ZipReader reader(*source);
            if (ResultCode rc = reader.open(); rc != ResultCode::Success)
                return fail(rc, reader.detail());
            CentralEntry e;
            std::size_t index = 0;
            while (reader.next(e)) {
                if (matcher.matches(e.name))
                    continue;
                if (index >= offsets.size())
                    return fail(ResultCode::DamagedArchive, "the central directory changed while it was read");
                out.write(centralRecord(e, offsets[index++]));
            }
            if (reader.status() != ResultCode::Success)
                return fail(reader.status(), reader.detail());
        }
        const std::uint64_t cdSize = out.position() - cdOffset;
        out.write(endRecords(offsets.size(), cdOffset, cdSize, archiveComment));
        if (out.flush() != ResultCode::Success)
            return fail(ResultCode::WriteError, std::string("cannot write the new archive: ") + std::strerror(out.error()));
        if (m_engine.Abort.load())
            return ResultCode::Aborted;
        return replaceOriginal();
    }

private:
    ResultCode fail(ResultCode rc, const std::string& detail) {
        m_scope.setDetail(detail);
        return rc;
    }

    ResultCode createTemporary() {
        char resolved[PATH_MAX];
        if (!::realpath(m_engine.ZipFilename.c_str(), resolved))
            return fail(ResultCode::ArchiveUnreadable, m_engine.ZipFilename);
        m_target = resolved;
        struct stat archive {};
        if (::stat(m_target.c_str(), &archive) != 0)
            return fail(ResultCode::ArchiveUnreadable, m_target);
        m_mode = archive.st_mode & 07777;

        std::vector<std::string> folders;
        if (m_engine.UseTempFile && !m_engine.TempFolder.empty()) {
            // Only a folder on the archive's file system can be renamed from.
            std::string folder = m_engine.TempFolder;
            while (folder.size() > 1 && (folder.back() == '/' || folder.back() == '\\'))
                folder.pop_back();
            struct stat st {};
            if (::stat(folder.c_str(), &st) == 0 && S_ISDIR(st.st_mode) && st.st_dev == archive.st_dev)
                folders.push_back(folder);
        }
        folders.push_back(folderOf(m_target));
        for (const std::string& folder : folders) {
            std::string pattern = folder + "/.qb-remove-XXXXXX";
            std::vector<char> name(pattern.begin(), pattern.end());
            name.push_back('\0');
            int fd = ::mkostemp(name.data(), O_CLOEXEC);
            if (fd >= 0) {
                m_tempFd = fd;
                m_tempPath = name.data();
                return ResultCode::Success;
            }
        }
        return fail(ResultCode::CannotCreateOutput, "cannot create a temporary file beside " + m_target + ": " +
                                                        std::strerror(errno));
    }

    ResultCode copy(ByteSource& source, Output& out, std::uint64_t from, std::uint64_t length) {
        if (!m_buffer)
            m_buffer.reset(new std::uint8_t[kChunk]);
        while (length > 0) {
            const std::size_t n = static_cast<std::size_t>(std::min<std::uint64_t>(length, kChunk));
            if (ResultCode rc = readExactly(source, from, m_buffer.get(), n); rc != ResultCode::Success)
                return fail(rc, "the archive could not be read");
            if (out.write(m_buffer.get(), n) != ResultCode::Success)
                return fail(ResultCode::WriteError, std::string("cannot write the new archive: ") + std::strerror(out.error()));
            from += n;
            length -= n;
            m_progress.addOutput(n);
            m_progress.global(false);
            if (m_engine.Abort.load())
                return ResultCode::Aborted;
        }
        return ResultCode::Success;
    }

    ResultCode replaceOriginal() {
        ::fchmod(m_tempFd, m_mode);
        if (::fsync(m_tempFd) != 0 || ::close(m_tempFd) != 0) {
            m_tempFd = -1;
            return fail(ResultCode::WriteError, std::string("cannot write the new archive: ") + std::strerror(errno));
        }
        m_tempFd = -1;
        if (::rename(m_tempPath.c_str(), m_target.c_str()) != 0)
            return fail(ResultCode::CannotCreateOutput, "cannot replace " + m_target + ": " + std::strerror(errno));
        m_tempPath.clear();
        m_progress.finish();
        return ResultCode::Success;
    }

    static constexpr std::size_t kChunk = 1 << 20;
    ZipEngine& m_engine;
    OperationScope& m_scope;
    Progress m_progress;
    std::string m_target;
    std::string m_tempPath;
    int m_tempFd = -1;
    mode_t m_mode = 0644;
    std::unique_ptr<std::uint8_t[]> m_buffer;
};
}  // namespace

int ZipEngine::RemoveArchiveFiles() {
    OperationScope scope(*this, Operation::Remove);
    if (!scope.started())
        return static_cast<int>(ResultCode::Busy);
    try {
        Remover remover(*this, scope);
        return scope.finish(remover.run());
    } catch (...) {
        return scope.finish(ResultCode::InternalError);
    }
}

}  // namespace qb::engine
