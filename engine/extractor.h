#pragma once
// Extractor: the state and steps of one ExtractFiles call. Private to the
// engine; its parts live in
//   extract_operation.cpp  the run: selection, threads, commits in archive
//                          order, folder permissions and times at the end
//   extract_entry.cpp      one entry: its place on disk (name checks, folders,
//                          skip flags), its data into a file or link

#include "zip_engine.h"

#include "central_entry.h"
#include "entry_data_reader.h"
#include "file_mode.h"
#include "operation_scope.h"
#include "ordered_pool.h"
#include "read_session.h"

#include <sys/types.h>
#include <unistd.h>

#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <unordered_map>
#include <vector>

namespace qb::engine::extract {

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

// The process's umask. Read once per operation: umask() can only be read by setting it.

// Sets the modification and access times of fd to mtime (seconds); nothing when mtime < 0.
void setTimes(int fd, std::int64_t mtime);

// Keeps an extraction from filling the disk. Every file claims its size
// before it is written; a claim that would leave less than kReserve bytes
// free is refused with DiskFull. Free space is read with fstatvfs on the
// file's folder: afresh for every claim once the disk is within kMargin of
// the reserve, otherwise after every kRereadBytes claimed. What files being
// written still have to write counts against the free space, so worker
// threads writing at once cannot overshoot together.
class SpaceGuard {
public:
    static constexpr std::uint64_t kReserve = 1 << 20;
    static constexpr std::uint64_t kMargin = 64 << 20;
    static constexpr std::uint64_t kRereadBytes = 64 << 20;

    // Claims bytes for a file about to be written in folder. DiskFull, with
    // detail, when they do not fit; roomy tells whether kMargin stays free besides.
    ResultCode claim(int folder, std::uint64_t bytes, bool& roomy, std::string& detail);
    // Reads the free space again (during a long write): DiskFull when less
    // than what the files being written still need, plus the reserve, is free.
    ResultCode recheck(int folder, std::string& detail);
    // Bytes of a claim that reached the disk, or that will not be written after all.
    void settle(std::uint64_t bytes);

private:
    bool read(int folder);
    std::mutex m_lock;
    bool m_known = false;
    std::uint64_t m_free = 0;          // at the last reading
    std::uint64_t m_claimed = 0;       // claimed since the last reading, or still to be written then
    std::uint64_t m_pending = 0;       // claimed and not yet written
    std::uint64_t m_sinceReading = 0;  // claimed since the last reading
};

// One file's claim on the free space; what is not written is given back at the end.
class SpaceClaim {
public:
    explicit SpaceClaim(SpaceGuard& guard) : m_guard(guard) {}
    ~SpaceClaim() { m_guard.settle(m_left); }
    SpaceClaim(const SpaceClaim&) = delete;
    SpaceClaim& operator=(const SpaceClaim&) = delete;
    ResultCode take(int folder, std::uint64_t bytes, bool& roomy, std::string& detail) {
        // Whole blocks, and one at least: a thousand tiny files take a thousand blocks.
        constexpr std::uint64_t kBlock = 4096;
        bytes = bytes / kBlock * kBlock + kBlock;
        ResultCode rc = m_guard.claim(folder, bytes, roomy, detail);
        if (rc == ResultCode::Success)
            m_left = bytes;
        return rc;
    }
    void wrote(std::uint64_t bytes) {
        bytes = bytes < m_left ? bytes : m_left;
        m_left -= bytes;
        m_guard.settle(bytes);
    }

private:
    SpaceGuard& m_guard;
    std::uint64_t m_left = 0;
};

struct FolderFix {
    std::vector<std::string> parts;
    mode_t mode;
    std::int64_t mtime;
};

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
    bool createdAtName = false;   // a small file made right at its name (not yet reported)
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

class Extractor {
public:
    Extractor(ZipEngine& engine, OperationScope& scope) : m_engine(engine), m_scope(scope), m_progress(engine, scope.totals()) {}
    // The calling thread outlives the run: its cached folder must not stay
    // open (it would keep a removable drive busy).
    ~Extractor();

    ResultCode run();

    // The data of one entry into a temporary file (or link) beside its final
    // name. passwords may ask the user (calling thread only); progress is
    // null on workers, which report through m_workerBytes instead.
    void produce(EntryJob& job, PasswordSource* passwords, Progress* progress);

private:
    // The run (extract_operation.cpp).
    ResultCode commitNext(OrderedPool& pool);
    void drain(OrderedPool& pool);
    ResultCode openDestination();
    ResultCode commit(EntryJob& job, bool begun = false);
    ResultCode finishFolders(ResultCode rc);

    // One entry (extract_entry.cpp).
    void plan(EntryJob& job);
    ResultCode produceData(EntryJob& job, PasswordSource* passwords, Progress* progress);
    std::shared_ptr<Fd> folderOf(const std::vector<std::string>& parts, ResultCode& rc);
    bool pathTooLong(EntryJob& job) const;
    ResultCode writeFile(EntryDataReader& data, EntryJob& job, Progress* progress);
    bool mayCreateDirectly(const EntryJob& job);
    void nameInFlight(const EntryJob& job, int change);
    ResultCode writeLink(EntryDataReader& data, EntryJob& job);

    ZipEngine& m_engine;
    OperationScope& m_scope;
    Progress m_progress;
    FirstFailure m_result;
    std::unique_ptr<ByteSource> m_source;
    PasswordSource* m_passwords = nullptr;
    Fd m_root;
    std::size_t m_rootLength = 0;       // of the destination's absolute path
    std::size_t m_nameMax = 255;        // longest file name the destination takes
    SpaceGuard m_space;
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

}  // namespace qb::engine::extract
