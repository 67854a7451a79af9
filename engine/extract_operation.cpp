// ExtractFiles: writes the selected entries under UnzipToFolder.
//
// Each file is written to a temporary name in its folder and renamed into
// place only once its data checked out (CRC, authentication code, size), so a
// failed or aborted entry leaves nothing half-written behind. Folders are
// walked without following links (safe_path.h). Folder permissions and times
// are applied at the end, when nothing more is written into them.

#include "zip_engine.h"

#include "entry_data_reader.h"
#include "entry_info.h"
#include "entry_matcher.h"
#include "operation_scope.h"
#include "ordered_pool.h"
#include "read_session.h"
#include "safe_path.h"
#include "zip_format.h"
#include "zip_reader.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <mutex>
#include <cstring>
#include <filesystem>
#include <random>
#include <unordered_map>
#include <vector>

namespace qb::engine {

namespace {
constexpr std::size_t kChunk = 256 * 1024;
constexpr std::size_t kMaxLinkTarget = 4096;
constexpr std::uint64_t kNtfsEpochOffset = 116444736000000000ull;

class Fd {
public:
    explicit Fd(int fd = -1) : m_fd(fd) {}
    ~Fd() { reset(); }
    Fd(const Fd&) = delete;
    Fd& operator=(const Fd&) = delete;
    int get() const { return m_fd; }
    void reset(int fd = -1) {
        if (m_fd >= 0)
            ::close(m_fd);
        m_fd = fd;
    }
    int release() {
        int fd = m_fd;
        m_fd = -1;
        return fd;
    }

private:
    int m_fd;
};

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
mode_t currentUmask() {
    // Read once per operation: umask() can only be read by setting it.
    static std::mutex lock;
    std::lock_guard guard(lock);
    mode_t mask = ::umask(0);
    ::umask(mask);
    return mask;
}

mode_t fileMode(const CentralEntry& entry, const EntryInfo& info, bool folder, mode_t mask) {
    if (info.nUnixMode != 0)
        return static_cast<mode_t>(info.nUnixMode & 0777);
    mode_t mode = (folder ? 0777 : 0666) & ~mask;
    if (entry.externalAttributes & zip::kDosReadOnly)
        mode &= static_cast<mode_t>(~0222);
    return mode;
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

struct FolderFix {
    std::vector<std::string> parts;
    mode_t mode;
    std::int64_t mtime;
};

ResultCode errnoToWrite(int error) {
    return (error == ENOSPC || error == EDQUOT || error == EIO || error == EFBIG) ? ResultCode::WriteError
                                                                                  : ResultCode::CannotCreateOutput;
}

class Extractor;

// One selected entry on its way out: planned on the calling thread, its data
// produced (decoded into a temporary file) on a worker or the calling thread,
// then committed (renamed into place, reported) on the calling thread in
// archive order.
struct EntryJob {
    Extractor* owner = nullptr;
    CentralEntry entry;
    EntryInfo info;
    std::vector<std::string> parts;
    std::int64_t mtime = -1;
    bool produceData = false;     // false: settled while planning
    bool producedWithPrompts = false;
    std::string password;         // what a worker tries (it cannot ask)
    ResultCode rc = ResultCode::Success;
    bool skipped = false;
    std::string detail;
    std::shared_ptr<Fd> parent;   // the entry's folder, opened without following links
    std::string temp;             // finished output waiting to be renamed into place
    std::uint64_t written = 0;
    void run();
};

struct EntryBatch final : PoolJob {
    std::vector<std::unique_ptr<EntryJob>> jobs;
    void run() override {
        for (auto& job : jobs)
            if (job->produceData)
                job->run();
    }
};

// The folder a thread last wrote into (see Extractor::folderOf).
struct FolderCache {
    const Extractor* owner = nullptr;
    std::uint64_t run = 0;
    std::vector<std::string> parts;
    std::shared_ptr<Fd> fd;
};
thread_local FolderCache t_folderCache;

class Extractor {
public:
    Extractor(ZipEngine& engine, OperationScope& scope) : m_engine(engine), m_scope(scope), m_progress(engine, scope.totals()) {}
    // The calling thread outlives the run: its cached folder must not stay
    // open (it would keep a removable drive busy).
    ~Extractor() {
        t_folderCache = FolderCache();
        EntryDataReader::releaseThreadBuffers();
    }

    ResultCode run() {
        if (ResultCode rc = openArchive(m_engine, m_scope, m_source); rc != ResultCode::Success)
            return rc;
        const EntryMatcher matcher(m_engine.FilesToProcess, EntryMatcher::WhenEmpty::All);
        m_preservePaths = m_engine.PreservePaths;
        m_skipExisting = m_engine.SkipIfExisting;
        m_skipNotExisting = m_engine.SkipIfNotExisting;
        m_skipOlder = m_engine.SkipIfOlderDate || m_engine.SkipIfOlderVersion;

        std::uint64_t files = 0, bytes = 0;
        bool links = false;
        std::string detail;
        if (ResultCode rc = countSelection(*m_source, matcher, files, bytes, detail, &links); rc != ResultCode::Success) {
            m_scope.setDetail(detail);
            return rc;
        }
        m_progress.setTotals(files, bytes);
        if (files == 0)
            return ResultCode::NothingToDo;

        if (ResultCode rc = openDestination(); rc != ResultCode::Success)
            return rc;

        // Entries run in parallel only where the order cannot change the
        // outcome: links and the skip checks depend on what earlier entries
        // left on disk, so archives with links and skip flags run in order.
        const unsigned threads = OrderedPool::threadsFor(m_engine.ThreadCount);
        std::unique_ptr<OrderedPool> pool;
        if (threads > 1 && files > 1 && !links && !m_skipExisting && !m_skipNotExisting && !m_skipOlder)
            pool = std::make_unique<OrderedPool>(threads);
        m_parallel = pool != nullptr;
        const std::size_t window = threads * 16;  // batches: enough to keep workers busy past one large entry

        EnginePasswords passwords(m_engine);
        m_passwords = &passwords;
        ZipReader reader(*m_source);
        if (ResultCode rc = reader.open(); rc != ResultCode::Success) {
            m_scope.setDetail(reader.detail());
            return rc;
        }
        ResultCode stop = ResultCode::Success;
        CentralEntry entry;
        std::unique_ptr<EntryBatch> batch;
        std::uint64_t batchBytes = 0;
        while (stop == ResultCode::Success && reader.next(entry)) {
            if (m_engine.Abort.load()) {
                stop = ResultCode::Aborted;
                break;
            }
            if (!matcher.matches(entry.name))
                continue;
            auto job = std::make_unique<EntryJob>();
            job->owner = this;
            job->entry = entry;
            describeEntry(entry, job->info);
            plan(*job);
            if (!pool) {
                m_progress.beginEntry(job->entry);
                if (job->produceData)
                    produce(*job, &passwords, &m_progress);
                stop = commit(*job, true);
                continue;
            }
            job->password = passwords.password();
            if (job->produceData)
                nameInFlight(*job, +1);
            if (!batch)
                batch = std::make_unique<EntryBatch>();
            batchBytes += entry.uncompressedSize;
            batch->jobs.push_back(std::move(job));
            if (batch->jobs.size() >= kBatchEntries || batchBytes >= kBatchBytes) {
                submitBatch(*pool, batch);
                batchBytes = 0;
            }
            while (stop == ResultCode::Success && pool->inFlight() >= window)
                stop = commitNext(*pool);
        }
        if (pool && batch && stop == ResultCode::Success)
            submitBatch(*pool, batch);
        while (pool && stop == ResultCode::Success && pool->inFlight() > 0)
            stop = commitNext(*pool);
        if (pool && stop != ResultCode::Success)
            drain(*pool);
        if (stop != ResultCode::Success)
            return finishFolders(stop);
        if (reader.status() != ResultCode::Success) {
            m_scope.setDetail(reader.detail());
            m_result.note(reader.status());
        }
        ResultCode rc = finishFolders(m_result.code);
        m_progress.finish();
        if (rc == ResultCode::Success && m_skippedAny)
            return ResultCode::FilesSkipped;
        return rc;
    }

    // The data of one entry into a temporary file (or link) beside its final
    // name. passwords may ask the user (calling thread only); progress is
    // null on workers, which report through m_workerBytes instead.
    void produce(EntryJob& job, PasswordSource* passwords, Progress* progress) {
        job.producedWithPrompts = passwords == m_passwords;
        job.rc = produceData(job, passwords, progress);
    }

private:
    // Small entries travel to the workers in batches, so that handing work
    // over costs little next to the work itself.
    static constexpr std::size_t kBatchEntries = 64;
    static constexpr std::uint64_t kBatchBytes = 1 << 20;

    static void submitBatch(OrderedPool& pool, std::unique_ptr<EntryBatch>& batch) {
        const bool needsWork = std::any_of(batch->jobs.begin(), batch->jobs.end(),
                                           [](const auto& job) { return job->produceData; });
        pool.submit(std::move(batch), needsWork);
    }

    static void discard(EntryJob& job) {
        if (!job.temp.empty() && job.parent)
            ::unlinkat(job.parent->get(), job.temp.c_str(), 0);
        job.temp.clear();
    }

    // Waits for the oldest batch, raising GlobalStatus meanwhile; commits its entries.
    ResultCode commitNext(OrderedPool& pool) {
        for (;;) {
            std::unique_ptr<PoolJob> done = pool.takeOldest(std::chrono::milliseconds(50));
            if (done) {
                ResultCode stop = ResultCode::Success;
                for (auto& job : static_cast<EntryBatch&>(*done).jobs) {
                    if (stop == ResultCode::Success)
                        stop = commit(*job);
                    else
                        discard(*job);
                }
                return stop;
            }
            m_progress.background(m_workerBytes.load());
            if (m_engine.Abort.load())
                return ResultCode::Aborted;
        }
    }

    // After an abort or a fatal error: waits for the jobs in flight and
    // removes whatever they produced.
    void drain(OrderedPool& pool) {
        while (pool.inFlight() > 0) {
            std::unique_ptr<PoolJob> done = pool.takeOldest(std::chrono::milliseconds(50));
            if (!done)
                continue;
            for (auto& job : static_cast<EntryBatch&>(*done).jobs)
                discard(*job);
        }
    }

    ResultCode openDestination() {
        std::string dest = m_engine.UnzipToFolder.empty() ? std::string(".") : m_engine.UnzipToFolder;
        // Callers that build Windows-style paths end the folder with a backslash.
        if (dest.size() > 1 && dest.back() == '\\') {
            struct stat st {};
            std::string trimmed = dest.substr(0, dest.size() - 1);
            if (::stat(dest.c_str(), &st) != 0)
                dest = trimmed;
        }
        std::error_code ec;
        std::filesystem::create_directories(dest, ec);
        int fd = ::open(dest.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        if (fd < 0) {
            m_scope.setDetail("cannot open the destination folder " + dest + ": " + std::strerror(errno));
            return ResultCode::CannotCreateOutput;
        }
        m_root.reset(fd);
        return ResultCode::Success;
    }

    // Name checks, folders and skip flags: everything decided before any data is read.
    void plan(EntryJob& job) {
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
        job.mtime = entryTime(entry, info);

        if (info.bFolder) {
            ResultCode rc;
            Fd fd(openFolderAt(m_root.get(), parts, parts.size(), true, rc));
            if (fd.get() < 0) {
                job.detail = "cannot create the folder " + entry.name;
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

    ResultCode produceData(EntryJob& job, PasswordSource* passwords, Progress* progress) {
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
                                                           : "cannot create the folder of " + entry.name;
            return rc;
        }
        if (job.info.bSymlink)
            return writeLink(data, job);
        return writeFile(data, job, progress);
    }

    // The folder an entry goes into (created as needed). Entries of one
    // folder usually follow each other, so each thread keeps the last folder
    // it opened: walking the path again costs a system call per component.
    std::shared_ptr<Fd> folderOf(const std::vector<std::string>& parts, ResultCode& rc) {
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

    // Creates a fresh temporary name in folder with make(name); returns it, or empty on failure.
    template <typename Make>
    static std::string makeTemporary(Make make, int& error) {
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
    static bool writeAll(int fd, const std::uint8_t* bytes, std::size_t size) {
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

    // A small entry is decoded and checked in memory first; then, when no
    // other entry in flight has the same name and nothing is at that name yet,
    // it is created right at its name (O_EXCL, never through a link), which
    // saves the rename. Everything else goes to a temporary name first.
    ResultCode writeFile(EntryDataReader& data, EntryJob& job, Progress* progress) {
        const CentralEntry& entry = job.entry;
        const int folder = job.parent->get();
        // Created with its final permissions when the umask keeps them all,
        // which saves a chmod per file; otherwise private until chmod.
        const mode_t mode = fileMode(entry, job.info, false, m_umask);
        const bool exact = (mode & ~m_umask) == mode;
        thread_local std::unique_ptr<std::uint8_t[]> buffer;
        if (!buffer)
            buffer.reset(new std::uint8_t[kChunk + 1]);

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
            if (mayCreateDirectly(job)) {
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
                        job.detail = "cannot write " + entry.name + ": " + std::strerror(error);
                        out.reset();
                        ::unlinkat(folder, leaf, 0);
                        return errnoToWrite(error);
                    }
                    job.written = pending;
                    if (progress)
                        progress->entryBytes(job.written, data.compressedBytesRead());
                    else
                        m_workerBytes.fetch_add(pending, std::memory_order_relaxed);
                    return ResultCode::Success;
                }
                if (errno != EEXIST) {
                    job.detail = "cannot create " + entry.name + ": " + std::strerror(errno);
                    return ResultCode::CannotCreateOutput;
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
            job.detail = "cannot create " + entry.name + ": " + std::strerror(error);
            return ResultCode::CannotCreateOutput;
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
                job.detail = "cannot write " + entry.name + ": " + std::strerror(errno);
                return discard(errnoToWrite(errno));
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
            job.detail = "cannot write " + entry.name + ": " + std::strerror(errno);
            ::unlinkat(folder, temp.c_str(), 0);
            return errnoToWrite(errno);
        }
        job.temp = std::move(temp);
        return ResultCode::Success;
    }

    static std::string pathKey(const std::vector<std::string>& parts) {
        std::string key;
        for (const auto& p : parts) {
            key += p;
            key += '/';
        }
        return key;
    }

    // In order, every entry may be created at its name; in parallel only one
    // that no other entry in flight shares its name with, so that of two
    // entries of the same name the later still wins.
    bool mayCreateDirectly(const EntryJob& job) {
        if (!m_parallel)
            return true;
        std::lock_guard lock(m_namesLock);
        auto it = m_namesInFlight.find(pathKey(job.parts));
        return it != m_namesInFlight.end() && it->second == 1;
    }

    void nameInFlight(const EntryJob& job, int change) {
        std::lock_guard lock(m_namesLock);
        const std::string key = pathKey(job.parts);
        if ((m_namesInFlight[key] += change) <= 0)
            m_namesInFlight.erase(key);
    }

    ResultCode writeLink(EntryDataReader& data, EntryJob& job) {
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
            job.detail = "cannot create the link " + entry.name + ": " + std::strerror(error);
            return ResultCode::CannotCreateOutput;
        }
        job.temp = std::move(temp);
        return ResultCode::Success;
    }

    // In archive order on the calling thread: a wrong password found by a
    // worker is asked for here; the output goes into place; events and totals.
    // Returns what ends the run (Aborted, a missing part), else Success.
    ResultCode commit(EntryJob& job, bool begun = false) {
        if (m_parallel && job.produceData)
            nameInFlight(job, -1);
        if (m_engine.Abort.load()) {
            discard(job);
            return ResultCode::Aborted;
        }
        if (!begun)
            m_progress.beginEntry(job.entry);
        if (job.produceData && !job.producedWithPrompts) {
            m_workerBytes.fetch_sub(std::min(m_workerBytes.load(), job.written));
            if (job.rc == ResultCode::WrongPassword)
                produce(job, m_passwords, &m_progress);
        }
        m_progress.addOutput(job.written);
        if (job.rc == ResultCode::Success && !job.temp.empty()) {
            const int folder = job.parent->get();
            if (::renameat(folder, job.temp.c_str(), folder, job.parts.back().c_str()) != 0) {
                job.detail = "cannot create " + job.entry.name + ": " + std::strerror(errno);
                ::unlinkat(folder, job.temp.c_str(), 0);
                job.rc = ResultCode::CannotCreateOutput;
            }
            job.temp.clear();
        }
        job.parent.reset();
        if (job.rc == ResultCode::Aborted || m_engine.Abort.load())
            return ResultCode::Aborted;
        if (job.rc == ResultCode::MissingSplitPart || job.rc == ResultCode::ArchiveUnreadable) {
            m_scope.setDetail(job.detail);
            return job.rc;
        }
        if (job.rc != ResultCode::Success && m_result.code == ResultCode::Success)
            m_scope.setDetail(job.detail.empty() ? job.entry.name : job.detail);
        m_result.note(job.rc);
        m_skippedAny = m_skippedAny || job.skipped;
        m_progress.endEntry(job.skipped || job.rc != ResultCode::Success);
        return ResultCode::Success;
    }

    ResultCode finishFolders(ResultCode rc) {
        // Deepest first, so a folder made read-only does not stop its subfolders being fixed.
        for (auto it = m_folders.rbegin(); it != m_folders.rend(); ++it) {
            ResultCode ignored;
            Fd fd(openFolderAt(m_root.get(), it->parts, it->parts.size(), false, ignored));
            if (fd.get() < 0)
                continue;
            ::fchmod(fd.get(), it->mode);
            setTimes(fd.get(), it->mtime);
        }
        m_folders.clear();
        return rc;
    }

    ZipEngine& m_engine;
    OperationScope& m_scope;
    Progress m_progress;
    FirstFailure m_result;
    std::unique_ptr<ByteSource> m_source;
    PasswordSource* m_passwords = nullptr;
    Fd m_root;
    std::vector<FolderFix> m_folders;
    std::atomic<std::uint64_t> m_workerBytes{0};
    const mode_t m_umask = currentUmask();
    bool m_preservePaths = true;
    bool m_skipExisting = false;
    bool m_skipNotExisting = false;
    bool m_skipOlder = false;
    bool m_skippedAny = false;
    bool m_parallel = false;
    std::mutex m_namesLock;
    std::unordered_map<std::string, int> m_namesInFlight;  // at most the entries in flight
    // Tells this run's folder caches from those of an earlier run at the same address.
    const std::uint64_t m_run = s_runs.fetch_add(1) + 1;
    static inline std::atomic<std::uint64_t> s_runs{0};
};

void EntryJob::run() {
    FixedPassword fixed(password);
    owner->produce(*this, &fixed, nullptr);
}
}  // namespace

int ZipEngine::ExtractFiles() {
    return runOperation(*this, Operation::Extract, [this](OperationScope& scope) {
        Extractor extractor(*this, scope);
        return extractor.run();
    });
}

}  // namespace qb::engine
