// One entry of an extraction: where it goes (name checks, folders, skip
// flags), then its data, decoded and checked, into a temporary file or link
// beside its final name (or, for a small file, right at its name). Runs on
// the calling thread or a worker; the commit in extract_operation.cpp puts
// the result in place.

#include "extractor.h"

#include "entry_info.h"
#include "safe_path.h"
#include "zip_format.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstring>
#include <random>

namespace qb::engine::extract {

namespace {
constexpr std::size_t kChunk = 256 * 1024;
constexpr std::size_t kMaxLinkTarget = 4096;
constexpr std::uint64_t kNtfsEpochOffset = 116444736000000000ull;

// Modification time of an entry in seconds since the epoch, or -1 if unknown.
std::int64_t entryTime(const CentralEntry& entry, const EntryInfo& info) {
    if (entry.extra.hasNtfsTimes && entry.extra.ntfsModified >= kNtfsEpochOffset)
        return static_cast<std::int64_t>((entry.extra.ntfsModified - kNtfsEpochOffset) / 10000000ull);
    if (entry.extra.hasUnixModified)
        return entry.extra.unixModified;
    return info.dtLastModified.isValid() ? unixFromDateTime(info.dtLastModified) : -1;
}

// Permission bits to give a file: the stored mode without set-uid, set-gid
// and sticky bits; for entries without one, what the umask allows, minus
// write permission for read-only DOS entries.
mode_t fileMode(const CentralEntry& entry, const EntryInfo& info, bool folder, mode_t mask) {
    if (info.nUnixMode != 0)
        return static_cast<mode_t>(info.nUnixMode & 0777);
    mode_t mode = (folder ? 0777 : 0666) & ~mask;
    if (entry.externalAttributes & zip::kDosReadOnly)
        mode &= static_cast<mode_t>(~0222);
    return mode;
}

ResultCode errnoToWrite(int error) {
    if (error == ENOSPC || error == EDQUOT)
        return ResultCode::DiskFull;
    return (error == EIO || error == EFBIG) ? ResultCode::WriteError : ResultCode::CannotCreateOutput;
}

ResultCode errnoToCreate(int error) {
    return (error == ENOSPC || error == EDQUOT) ? ResultCode::DiskFull : ResultCode::CannotCreateOutput;
}

// "cannot write NAME: reason", saying so plainly when the disk is full.
std::string failureText(const char* what, const std::string& name, int error) {
    std::string text = std::string(what) + " " + name + ": " + std::strerror(error);
    if (error == ENOSPC || error == EDQUOT)
        text += " (the disk is full)";
    return text;
}

// A long name, shortened for a message.
std::string shown(const std::string& name) {
    constexpr std::size_t kShown = 120;
    return name.size() <= kShown ? name : name.substr(0, kShown) + "... (" + std::to_string(name.size()) + " bytes)";
}

std::string megabytes(std::uint64_t bytes) {
    char text[32];
    std::snprintf(text, sizeof text, "%.1f MB", static_cast<double>(bytes) / 1e6);
    return text;
}

// Within a large file, the free space is read again after this many bytes.
constexpr std::uint64_t kRecheckBytes = 16 << 20;

// The folder a thread last wrote into (see Extractor::folderOf).
struct FolderCache {
    const Extractor* owner = nullptr;
    std::uint64_t run = 0;
    std::vector<std::string> parts;
    std::shared_ptr<Fd> fd;
};
thread_local FolderCache t_folderCache;

// Creates a fresh temporary name in folder with make(name); returns it, or empty on failure.
template <typename Make>
std::string makeTemporary(Make make, int& error) {
    thread_local std::minstd_rand random{std::random_device{}()};
    for (int attempt = 0; attempt < 100; ++attempt) {
        char name[32];
        std::snprintf(name, sizeof name, ".qb-%08x.tmp", static_cast<unsigned>(random()));
        if (make(name))
            return name;
        if (errno != EEXIST) {
            error = errno;
            return {};
        }
    }
    error = EEXIST;
    return {};
}

// Writes all of bytes to fd; false with errno set on failure.
bool writeAll(int fd, const std::uint8_t* bytes, std::size_t size) {
    for (std::size_t done = 0; done < size;) {
        ssize_t n = ::write(fd, bytes + done, size - done);
        if (n < 0) {
            if (errno == EINTR)
                continue;
            return false;
        }
        done += static_cast<std::size_t>(n);
    }
    return true;
}

std::string pathKey(const std::vector<std::string>& parts) {
    std::string key;
    for (const auto& p : parts) {
        key += p;
        key += '/';
    }
    return key;
}
}  // namespace

bool SpaceGuard::read(int folder) {
    struct statvfs st {};
    if (::fstatvfs(folder, &st) != 0)
        return false;
    m_free = static_cast<std::uint64_t>(st.f_bavail) * st.f_frsize;
    m_claimed = m_pending;
    m_sinceReading = 0;
    m_known = true;
    return true;
}

ResultCode SpaceGuard::claim(int folder, std::uint64_t bytes, bool& roomy, std::string& detail) {
    std::lock_guard lock(m_lock);
    auto left = [&] { return m_free > m_claimed ? m_free - m_claimed : 0; };
    if (!m_known || m_sinceReading >= kRereadBytes || left() < bytes + kReserve + kMargin) {
        if (!read(folder)) {
            roomy = false;  // a file system that does not tell: its errors will
            return ResultCode::Success;
        }
        if (left() < bytes || left() - bytes < kReserve) {
            roomy = false;
            detail = "stopped before the disk was full: " + megabytes(bytes) + " are needed, " + megabytes(left()) +
                     " are free (" + megabytes(kReserve) + " are kept free)";
            return ResultCode::DiskFull;
        }
    }
    roomy = left() >= bytes + kReserve + kMargin;
    m_claimed += bytes;
    m_pending += bytes;
    m_sinceReading += bytes;
    return ResultCode::Success;
}

ResultCode SpaceGuard::recheck(int folder, std::string& detail) {
    std::lock_guard lock(m_lock);
    if (!read(folder))
        return ResultCode::Success;
    if (m_free < m_claimed || m_free - m_claimed < kReserve) {
        detail = "stopped before the disk was full: " + megabytes(m_claimed) + " are still to be written, " +
                 megabytes(m_free) + " are free (" + megabytes(kReserve) + " are kept free)";
        return ResultCode::DiskFull;
    }
    return ResultCode::Success;
}

void SpaceGuard::settle(std::uint64_t bytes) {
    if (bytes == 0)
        return;
    std::lock_guard lock(m_lock);
    m_pending -= std::min(m_pending, bytes);
}

void setTimes(int fd, std::int64_t mtime) {
    if (mtime < 0)
        return;
    struct timespec times[2];
    times[0].tv_sec = static_cast<time_t>(mtime);
    times[0].tv_nsec = 0;
    times[1] = times[0];
    ::futimens(fd, times);
}

Extractor::~Extractor() {
    t_folderCache = FolderCache();
    EntryDataReader::releaseThreadBuffers();
}

void Extractor::produce(EntryJob& job, PasswordSource* passwords, Progress* progress) {
    job.producedWithPrompts = passwords == m_passwords;
    job.rc = produceData(job, passwords, progress);
}

// Name checks, folders and skip flags: everything decided before any data is read.
void Extractor::plan(EntryJob& job) {
    const CentralEntry& entry = job.entry;
    const EntryInfo& info = job.info;
    std::vector<std::string>& parts = job.parts;
    if (m_preservePaths) {
        if (safeComponents(entry.name, parts) != ResultCode::Success) {
            job.detail = "refused " + entry.name + ": it would be written outside the destination";
            job.rc = ResultCode::UnsafeEntryName;
            return;
        }
    } else {
        if (info.bFolder)
            return;  // flat extraction makes no folders
        std::string leaf;
        if (flatName(entry.name, leaf) != ResultCode::Success) {
            job.detail = "refused " + entry.name + ": it has no usable file name";
            job.rc = ResultCode::UnsafeEntryName;
            return;
        }
        parts.push_back(std::move(leaf));
    }
    if (pathTooLong(job)) {
        job.rc = ResultCode::PathTooLong;
        return;
    }
    job.mtime = entryTime(entry, info);

    if (info.bFolder) {
        ResultCode rc;
        Fd fd(openFolderAt(m_root.get(), parts, parts.size(), true, rc));
        if (fd.get() < 0) {
            job.detail = "cannot create the folder " + shown(entry.name) +
                         (rc == ResultCode::DiskFull ? std::string(": the disk is full") : std::string());
            job.rc = rc;
            return;
        }
        if (!parts.empty())
            m_folders.push_back({parts, fileMode(entry, info, true, m_umask), job.mtime});
        return;
    }
    if (parts.empty()) {
        job.detail = "refused " + entry.name + ": it has no file name";
        job.rc = ResultCode::UnsafeEntryName;
        return;
    }
    if (m_skipExisting || m_skipNotExisting || m_skipOlder) {
        struct stat st {};
        bool exists = false;
        ResultCode rc;
        Fd parent(openFolderAt(m_root.get(), parts, parts.size() - 1, false, rc));
        if (parent.get() >= 0)
            exists = ::fstatat(parent.get(), parts.back().c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0;
        if ((m_skipExisting && exists) || (m_skipNotExisting && !exists) ||
            (m_skipOlder && exists && job.mtime >= 0 && job.mtime <= static_cast<std::int64_t>(st.st_mtime))) {
            job.skipped = true;
            return;
        }
    }
    job.produceData = true;
}

// A name the file system cannot take (a component longer than its longest
// file name, or a whole path longer than PATH_MAX under the destination) is
// refused before anything is made for it.
bool Extractor::pathTooLong(EntryJob& job) const {
    std::size_t length = m_rootLength;
    for (const std::string& part : job.parts) {
        if (part.size() > m_nameMax) {
            job.detail = "refused " + shown(job.entry.name) + ": a name in its path is " +
                                                std::to_string(part.size()) + " bytes long, the file system takes " +
                                                std::to_string(m_nameMax);
            return true;
        }
        length += 1 + part.size();
    }
    if (length >= PATH_MAX) {
        job.detail = "refused " + shown(job.entry.name) + ": its path would be " +
                                            std::to_string(length) + " bytes long, more than the " +
                                            std::to_string(PATH_MAX - 1) + " the system allows";
        return true;
    }
    return false;
}

ResultCode Extractor::produceData(EntryJob& job, PasswordSource* passwords, Progress* progress) {
    const CentralEntry& entry = job.entry;
    job.written = 0;
    job.detail.clear();
    EntryDataReader data(*m_source, &m_engine.Abort);
    if (ResultCode rc = data.open(entry, passwords); rc != ResultCode::Success) {
        job.detail = data.detail().empty() ? entry.name : data.detail();
        return rc;
    }
    ResultCode rc;
    job.parent = folderOf(job.parts, rc);
    if (!job.parent) {
        job.detail = rc == ResultCode::UnsafeEntryName ? "refused " + entry.name + ": a folder on its path is a link"
                                                       : "cannot create the folder of " + shown(entry.name) +
                                                             (rc == ResultCode::DiskFull ? ": the disk is full" : "");
        return rc;
    }
    if (job.info.bSymlink)
        return writeLink(data, job);
    return writeFile(data, job, progress);
}

// The folder an entry goes into (created as needed). Entries of one
// folder usually follow each other, so each thread keeps the last folder
// it opened: walking the path again costs a system call per component.
std::shared_ptr<Fd> Extractor::folderOf(const std::vector<std::string>& parts, ResultCode& rc) {
    FolderCache& cache = t_folderCache;
    const std::size_t count = parts.size() - 1;
    if (cache.owner == this && cache.run == m_run && cache.fd && cache.parts.size() == count &&
        std::equal(cache.parts.begin(), cache.parts.end(), parts.begin())) {
        rc = ResultCode::Success;
        return cache.fd;
    }
    int fd = openFolderAt(m_root.get(), parts, count, true, rc);
    if (fd < 0)
        return nullptr;
    cache.owner = this;
    cache.run = m_run;
    cache.parts.assign(parts.begin(), parts.begin() + static_cast<std::ptrdiff_t>(count));
    cache.fd = std::make_shared<Fd>(fd);
    return cache.fd;
}

// A small entry is decoded and checked in memory first; then, when no
// other entry in flight has the same name and nothing is at that name yet,
// it is created right at its name (O_EXCL, never through a link), which
// saves the rename. Everything else goes to a temporary name first.
ResultCode Extractor::writeFile(EntryDataReader& data, EntryJob& job, Progress* progress) {
    const CentralEntry& entry = job.entry;
    const int folder = job.parent->get();
    // Created with its final permissions when the umask keeps them all,
    // which saves a chmod per file; otherwise private until chmod.
    const mode_t mode = fileMode(entry, job.info, false, m_umask);
    const bool exact = (mode & ~m_umask) == mode;
    thread_local std::unique_ptr<std::uint8_t[]> buffer;
    if (!buffer)
        buffer.reset(new std::uint8_t[kChunk + 1]);

    // Before anything is decoded: is there room for it?
    SpaceClaim claim(m_space);
    bool roomy = false;
    if (ResultCode rc = claim.take(folder, entry.uncompressedSize, roomy, job.detail); rc != ResultCode::Success) {
        job.detail = "cannot write " + shown(entry.name) + ": " + job.detail;
        return rc;
    }

    std::size_t pending = 0;  // checked bytes in buffer, not yet written
    const bool small = entry.uncompressedSize < kChunk;
    if (small) {
        for (;;) {
            std::size_t produced = 0;
            ResultCode rc = data.read(buffer.get() + pending, kChunk + 1 - pending, produced);
            if (rc != ResultCode::Success) {
                job.detail = data.detail().empty() ? entry.name : data.detail();
                return rc;
            }
            if (produced == 0)
                break;
            pending += produced;
        }
        // Close to a full disk a write may still fail: then only a temporary
        // name may ever be seen.
        if (roomy && mayCreateDirectly(job)) {
            const char* leaf = job.parts.back().c_str();
            Fd out(::openat(folder, leaf, O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, exact ? mode : 0600));
            if (out.get() >= 0) {
                bool ok = writeAll(out.get(), buffer.get(), pending);
                if (ok && !exact)
                    ::fchmod(out.get(), mode);
                if (ok)
                    setTimes(out.get(), job.mtime);
                ok = ok && ::close(out.release()) == 0;
                if (!ok) {
                    const int error = errno;
                    job.detail = failureText("cannot write", entry.name, error);
                    out.reset();
                    ::unlinkat(folder, leaf, 0);
                    return errnoToWrite(error);
                }
                job.written = pending;
                job.createdAtName = true;
                claim.wrote(pending);
                if (progress)
                    progress->entryBytes(job.written, data.compressedBytesRead());
                else
                    m_workerBytes.fetch_add(pending, std::memory_order_relaxed);
                return ResultCode::Success;
            }
            if (errno != EEXIST) {
                const int error = errno;
                job.detail = failureText("cannot create", entry.name, error);
                return errnoToCreate(error);
            }
        }
    }

    int fd = -1;
    int error = 0;
    std::string temp = makeTemporary(
        [&](const char* name) {
            fd = ::openat(folder, name, O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, exact ? mode : 0600);
            return fd >= 0;
        },
        error);
    if (temp.empty()) {
        job.detail = failureText("cannot create", entry.name, error);
        return errnoToCreate(error);
    }
    Fd out(fd);
    auto discard = [&](ResultCode rc) {
        out.reset();
        ::unlinkat(folder, temp.c_str(), 0);
        return rc;
    };
    for (;;) {
        std::size_t produced = pending;
        pending = 0;
        if (!small) {
            ResultCode rc = data.read(buffer.get(), kChunk, produced);
            if (rc != ResultCode::Success) {
                job.detail = data.detail().empty() ? entry.name : data.detail();
                return discard(rc);
            }
        }
        if (produced == 0)
            break;
        if (!writeAll(out.get(), buffer.get(), produced)) {
            const int error = errno;
            job.detail = failureText("cannot write", entry.name, error);
            return discard(errnoToWrite(error));
        }
        claim.wrote(produced);
        if (job.written / kRecheckBytes != (job.written + produced) / kRecheckBytes) {
            std::string why;
            if (ResultCode rc = m_space.recheck(folder, why); rc != ResultCode::Success) {
                job.detail = "cannot write " + shown(entry.name) + ": " + why;
                return discard(rc);
            }
        }
        job.written += produced;
        if (progress)
            progress->entryBytes(job.written, data.compressedBytesRead());
        else
            m_workerBytes.fetch_add(produced, std::memory_order_relaxed);
        if (m_engine.Abort.load())
            return discard(ResultCode::Aborted);
        if (small)
            break;
    }
    if (!exact)
        ::fchmod(out.get(), mode);
    setTimes(out.get(), job.mtime);
    if (::close(out.release()) != 0) {
        const int error = errno;
        job.detail = failureText("cannot write", entry.name, error);
        ::unlinkat(folder, temp.c_str(), 0);
        return errnoToWrite(error);
    }
    job.temp = std::move(temp);
    return ResultCode::Success;
}

// In order, every entry may be created at its name; in parallel only one
// that no other entry in flight shares its name with, so that of two
// entries of the same name the later still wins.
bool Extractor::mayCreateDirectly(const EntryJob& job) {
    if (!m_parallel)
        return true;
    std::lock_guard lock(m_namesLock);
    auto it = m_namesInFlight.find(pathKey(job.parts));
    return it != m_namesInFlight.end() && it->second == 1;
}

void Extractor::nameInFlight(const EntryJob& job, int change) {
    std::lock_guard lock(m_namesLock);
    const std::string key = pathKey(job.parts);
    if ((m_namesInFlight[key] += change) <= 0)
        m_namesInFlight.erase(key);
}

ResultCode Extractor::writeLink(EntryDataReader& data, EntryJob& job) {
    const CentralEntry& entry = job.entry;
    std::string target;
    std::uint8_t chunk[1024];
    for (;;) {
        std::size_t produced = 0;
        ResultCode rc = data.read(chunk, sizeof chunk, produced);
        if (rc != ResultCode::Success) {
            job.detail = data.detail().empty() ? entry.name : data.detail();
            return rc;
        }
        if (produced == 0)
            break;
        target.append(reinterpret_cast<const char*>(chunk), produced);
        if (target.size() > kMaxLinkTarget) {
            job.detail = "refused the link " + entry.name + ": its target is too long";
            return ResultCode::UnsafeEntryName;
        }
    }
    const std::size_t depth = m_preservePaths ? job.parts.size() - 1 : 0;
    if (!linkTargetStaysInside(target, depth)) {
        job.detail = "refused the link " + entry.name + " -> " + target + ": it points outside the destination";
        return ResultCode::UnsafeEntryName;
    }
    int error = 0;
    const int folder = job.parent->get();
    std::string temp = makeTemporary([&](const char* name) { return ::symlinkat(target.c_str(), folder, name) == 0; },
                                     error);
    if (temp.empty()) {
        job.detail = failureText("cannot create the link", entry.name, error);
        return errnoToCreate(error);
    }
    job.temp = std::move(temp);
    return ResultCode::Success;
}

void EntryJob::run() {
    FixedPassword fixed(password);
    owner->produce(*this, &fixed, nullptr);
}

}  // namespace qb::engine::extract
