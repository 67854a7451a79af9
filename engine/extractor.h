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
