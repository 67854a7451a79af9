/*
 * Opens a ZIP archive that may be a single file, a byte split named .001, .002, ..., or a disk set
 * of .z01 ... with the .zip last, and presents its parts as one MultiPartByteSource.
 * openArchiveSource decides which kind it has. A .001 suffix starts a byte split, probed piece by
 * piece. Otherwise the end record's disk number on a .zip name turns the file into a disk set,
 * whose part names are built and opened in order. A missing part goes through the AskForPart
 * callback, which can retry or give up. MultiPartByteSource owns every part's descriptor and gives
 * each part a start offset.
 */
#include "split_source.h"

#include "zip_format.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <vector>

namespace qb::engine {

namespace {
using zip::le16;
using zip::le32;

// Case-sensitive, so ".Zip" matches neither ".zip" nor ".ZIP".
bool endsWith(const std::string& s, const char* suffix) {
    const std::string_view t(suffix);
    return s.size() >= t.size() && s.compare(s.size() - t.size(), t.size(), t) == 0;
}

// Opens one regular file for reading. Success, ArchiveNotFound or ArchiveUnreadable.
ResultCode openPart(const std::string& path, MultiPartByteSource::Part& part) {
    // part is written only on Success, so a failed attempt leaves it as it was and a retry can
    // reuse it.
    int fd = -1;
    std::uint64_t size = 0;
    if (ResultCode rc = openRegularFile(path, fd, size); rc != ResultCode::Success)
        return rc;
    part.fd = fd;
    part.size = size;
    return ResultCode::Success;
}

// Empties the vector after closing, so a second call closes nothing twice.
void closeParts(std::vector<MultiPartByteSource::Part>& parts) {
    for (auto& p : parts)
        if (p.fd >= 0)
            ::close(p.fd);
    parts.clear();
}

// The number of the disk holding the end record (its "this disk" field), or
// 0 when no end record is found. Only a hint for recognising a disk set: the
// reader checks the record properly later.
std::uint32_t lastDiskNumber(ByteSource& source) {
    const std::uint64_t size = source.size();
    // The window is the end record plus the longest possible comment, clamped to the file size. A
    // file shorter than an end record returns 0.
    const std::uint64_t window = std::min<std::uint64_t>(size, zip::kEndOfCentralDirSize + zip::kMaxCommentLength);
    std::vector<unsigned char> tail(static_cast<std::size_t>(window));
    if (window < zip::kEndOfCentralDirSize || readExactly(source, size - window, tail.data(), tail.size()) != ResultCode::Success)
        return 0;
    // Scans backwards from the last position where a whole end record fits, so the record nearest
    // the end is tried first. The post-decrement test stops at 0 without unsigned wraparound.
    for (std::size_t pos = tail.size() - zip::kEndOfCentralDirSize + 1; pos-- > 0;) {
        if (le32(&tail[pos]) != zip::kEndOfCentralDirSig)
            continue;
        // A candidate counts only when its comment length reaches exactly to the end of the file.
        // This skips signature bytes that happen to occur inside a comment.
        if (pos + zip::kEndOfCentralDirSize + le16(&tail[pos + 20]) != tail.size())
            continue;
        std::uint32_t disk = le16(&tail[pos + 4]);
        // When the 16-bit disk field holds the ZIP64 marker and a ZIP64 locator sits right before
        // the record, the locator's total disk count minus one is used instead; a total of 0 gives
        // 0.
        if (disk == zip::kZip64Marker16 && pos >= zip::kZip64LocatorSize &&
            le32(&tail[pos - zip::kZip64LocatorSize]) == zip::kZip64LocatorSig) {
            std::uint32_t total = le32(&tail[pos - zip::kZip64LocatorSize + 16]);
            disk = total > 0 ? total - 1 : 0;
        }
        return disk;
    }
    return 0;
}

// For example, numbered("a", ".z", 3, 2) gives "a.z03". width is a minimum, so larger numbers get
// more digits.
std::string numbered(const std::string& stem, const char* prefix, unsigned number, int width) {
    char digits[16];
    std::snprintf(digits, sizeof digits, "%0*u", width, number);
    return stem + prefix + digits;
}

// Opens every part by name, asking for missing ones; number 0 stands for the last.
ResultCode openNamedParts(const std::vector<std::string>& names, bool lastIsZero, const AskForPart& ask,
                          std::vector<MultiPartByteSource::Part>& parts, std::string& detail) {
    for (std::size_t i = 0; i < names.size(); ++i) {
        MultiPartByteSource::Part part;
        for (;;) {
            ResultCode rc = openPart(names[i], part);
            if (rc == ResultCode::Success)
                break;
            // Part i is reported to ask as number i+1, except the last name, which is reported as
            // 0 when lastIsZero.
            const int number = (lastIsZero && i + 1 == names.size()) ? 0 : static_cast<int>(i + 1);
            // With no callback, or when it returns false, every part opened so far is closed and
            // parts ends empty.
            if (!ask || !ask(number)) {
                detail = "part " + names[i] + " of the split archive is missing";
                closeParts(parts);
                return ResultCode::MissingSplitPart;
            }
        }
        parts.push_back(part);
    }
    return ResultCode::Success;
}
}  // namespace

// Each part's start is the sum of the sizes before it, overwriting any start passed in. m_size
// ends as the total of all sizes.
MultiPartByteSource::MultiPartByteSource(std::vector<Part> parts, bool disks) : m_parts(std::move(parts)), m_disks(disks) {
    for (auto& p : m_parts) {
        p.start = m_size;
        m_size += p.size;
    }
}

MultiPartByteSource::~MultiPartByteSource() { closeParts(m_parts); }

ReadResult MultiPartByteSource::readAt(std::uint64_t offset, void* buffer, std::size_t length) {
    // Offsets at or past the end, and zero-length reads, give a default ReadResult.
    if (offset >= m_size || length == 0)
        return {};
    // The part holding offset: the last one starting at or before it.
    auto it = std::upper_bound(m_parts.begin(), m_parts.end(), offset,
                               [](std::uint64_t value, const Part& p) { return value < p.start; });
    // it - 1 is valid: offset < m_size means there is at least one part, and the first part starts
    // at 0.
    const Part& part = *(it - 1);
    const std::uint64_t inPart = offset - part.start;
    // Reads stop at a part boundary; callers loop.
    length = static_cast<std::size_t>(std::min<std::uint64_t>(length, part.size - inPart));
    for (;;) {
        // Retried only on EINTR. A short count is returned as it is, and any other failure reads
        // as ArchiveUnreadable.
        ssize_t n = ::pread(part.fd, buffer, length, static_cast<off_t>(inPart));
        if (n >= 0)
            return {static_cast<std::size_t>(n), ResultCode::Success};
        if (errno != EINTR)
            return {0, ResultCode::ArchiveUnreadable};
    }
}

ResultCode openArchiveSource(const std::string& path, const AskForPart& askForPart, std::unique_ptr<ByteSource>& out,
                             std::string& detail) {
    out.reset();

    // A byte split, opened by its first piece.
    if (endsWith(path, ".001")) {
        // The stem drops only ".001", so "a.zip.001" gives "a.zip" and the pieces are "a.zip.002"
        // and so on.
        const std::string stem = path.substr(0, path.size() - 4);
        std::vector<MultiPartByteSource::Part> parts;
        MultiPartByteSource::Part first;
        if (ResultCode rc = openPart(path, first); rc != ResultCode::Success) {
            detail = path;
            return rc;
        }
        parts.push_back(first);
        // Tries pieces 2 to 99999 in order. The loop ends at the first missing piece once the
        // pieces so far look complete.
        for (unsigned n = 2; n < 100000; ++n) {
            MultiPartByteSource::Part part;
            if (openPart(numbered(stem, ".", n, 3), part) != ResultCode::Success) {
                // A gap before a later piece, or a set whose end record is not
                // there yet, means a piece is missing: ask for it.
                MultiPartByteSource::Part later;
                // If piece n+1 exists, piece n is a hole. The later descriptor is only evidence of
                // that, so it is closed at once.
                bool gap = openPart(numbered(stem, ".", n + 1, 3), later) == ResultCode::Success;
                if (gap)
                    ::close(later.fd);
                bool complete = false;
                if (!gap) {
                    std::vector<MultiPartByteSource::Part> copy;
                    for (auto& p : parts)
                        copy.push_back({::dup(p.fd), p.size, 0});
                    MultiPartByteSource probe(std::move(copy), false);
                    unsigned char sig[4];
                    const std::uint64_t size = probe.size();
                    // Cheap test: an end record in the last bytes (the reader does the real work).
                    std::vector<unsigned char> tail(static_cast<std::size_t>(
                        std::min<std::uint64_t>(size, zip::kEndOfCentralDirSize + zip::kMaxCommentLength)));
                    if (!tail.empty() && readExactly(probe, size - tail.size(), tail.data(), tail.size()) == ResultCode::Success) {
                        // Any end-record signature in the last window counts, a looser test than
                        // the one lastDiskNumber applies.
                        for (std::size_t i = 0; i + 4 <= tail.size() && !complete; ++i) {
                            std::copy(&tail[i], &tail[i] + 4, sig);
                            complete = le32(sig) == zip::kEndOfCentralDirSig;
                        }
                    }
                }
                if (complete)
                    break;
                if (!askForPart || !askForPart(static_cast<int>(n))) {
                    detail = "piece " + numbered(stem, ".", n, 3) + " of the split archive is missing";
                    closeParts(parts);
                    return ResultCode::MissingSplitPart;
                }
                // The loop's ++n undoes this, so the same piece is tried again after askForPart
                // returns true.
                --n;  // look again for the same piece
                continue;
            }
            parts.push_back(part);
        }
        out = std::make_unique<MultiPartByteSource>(std::move(parts), false);
        return ResultCode::Success;
    }

    std::unique_ptr<FileByteSource> file;
    if (ResultCode rc = FileByteSource::open(path, file); rc != ResultCode::Success) {
        detail = path;
        return rc;
    }
    const std::uint32_t disk = lastDiskNumber(*file);
    const bool zipName = endsWith(path, ".zip") || endsWith(path, ".ZIP");
    // Only a .zip name with a disk number from 1 to 9999 becomes a disk set. Everything else is
    // served as the single file already opened.
    if (disk == 0 || !zipName || disk > 9999) {
        out = std::move(file);
        return ResultCode::Success;
    }
    // The single-file source is released here because the .zip is opened again as the last part of
    // the set.
    file.reset();

    // A disk set: name.z01 ... name.zNN, then the .zip itself as the last disk.
    const std::string stem = path.substr(0, path.size() - 4);
    // The part suffix follows the case of the extension: ".ZIP" gives ".Z01" and ".zip" gives
    // ".z01".
    const char* prefix = endsWith(path, ".ZIP") ? ".Z" : ".z";
    std::vector<std::string> names;
    for (std::uint32_t n = 1; n <= disk; ++n)
        names.push_back(numbered(stem, prefix, n, 2));
    names.push_back(path);
    std::vector<MultiPartByteSource::Part> parts;
    if (ResultCode rc = openNamedParts(names, true, askForPart, parts, detail); rc != ResultCode::Success)
        return rc;
    // With disks set to true, partCount and partStart report each file as a separate disk.
    out = std::make_unique<MultiPartByteSource>(std::move(parts), true);
    return ResultCode::Success;
}

}  // namespace qb::engine
