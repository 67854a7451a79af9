// ExtractFiles: writes the selected entries under UnzipToFolder.
//
// Each file is written to a temporary name in its folder and renamed into
// place only once its data checked out (CRC, authentication code, size), so a
// failed or aborted entry leaves nothing half-written behind. Folders are
// walked without following links (safe_path.h). Folder permissions and times
// are applied at the end, when nothing more is written into them.
//
// This file holds the run: the selection, the worker threads, the commits in
// archive order and the folders at the end. One entry's way out is in
// extract_entry.cpp.

#include "extractor.h"

#include "entry_info.h"
#include "entry_matcher.h"
#include "safe_path.h"
#include "zip_reader.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <filesystem>

namespace qb::engine {

namespace extract {

namespace {
// Small entries travel to the workers in batches, so that handing work
// over costs little next to the work itself.
constexpr std::size_t kBatchEntries = 64;
constexpr std::uint64_t kBatchBytes = 1 << 20;

void submitBatch(OrderedPool& pool, std::unique_ptr<EntryBatch>& batch) {
    const bool needsWork = std::any_of(batch->jobs.begin(), batch->jobs.end(),
                                       [](const auto& job) { return job->produceData; });
    pool.submit(std::move(batch), needsWork);
}

// An entry produced but not to be committed leaves nothing: neither its
// temporary name nor a small file made right at its name (with O_EXCL, so
// nothing was there before).
void discard(EntryJob& job) {
    if (job.parent) {
        if (!job.temp.empty())
            ::unlinkat(job.parent->get(), job.temp.c_str(), 0);
        else if (job.createdAtName && job.rc == ResultCode::Success && !job.parts.empty())
            ::unlinkat(job.parent->get(), job.parts.back().c_str(), 0);
    }
    job.temp.clear();
    job.createdAtName = false;
}
}  // namespace

ResultCode Extractor::run() {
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

// Waits for the oldest batch, raising GlobalStatus meanwhile; commits its entries.
ResultCode Extractor::commitNext(OrderedPool& pool) {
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
void Extractor::drain(OrderedPool& pool) {
    while (pool.inFlight() > 0) {
        std::unique_ptr<PoolJob> done = pool.takeOldest(std::chrono::milliseconds(50));
        if (!done)
            continue;
        for (auto& job : static_cast<EntryBatch&>(*done).jobs)
            discard(*job);
    }
}

ResultCode Extractor::openDestination() {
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
    m_rootLength = std::filesystem::absolute(dest, ec).lexically_normal().string().size();
    const long nameMax = ::fpathconf(fd, _PC_NAME_MAX);
    if (nameMax > 0)
        m_nameMax = static_cast<std::size_t>(nameMax);
    return ResultCode::Success;
}

// In archive order on the calling thread: a wrong password found by a
// worker is asked for here; the output goes into place; events and totals.
// Returns what ends the run (Aborted, a missing part), else Success.
ResultCode Extractor::commit(EntryJob& job, bool begun) {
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
    // A full disk ends the run as well: every later entry would only fill it further.
    if (job.rc == ResultCode::MissingSplitPart || job.rc == ResultCode::ArchiveUnreadable ||
        job.rc == ResultCode::DiskFull) {
        m_scope.setDetail(job.detail);
        return job.rc;
    }
    if (job.rc != ResultCode::Success && m_result.code == ResultCode::Success)
        m_scope.setEntryFailure(job.entry.name, job.detail);
    m_result.note(job.rc);
    m_skippedAny = m_skippedAny || job.skipped;
    m_progress.endEntry(job.skipped || job.rc != ResultCode::Success);
    return ResultCode::Success;
}

ResultCode Extractor::finishFolders(ResultCode rc) {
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

}  // namespace extract

int ZipEngine::ExtractFiles() {
    return runOperation(*this, Operation::Extract, [this](OperationScope& scope) {
        extract::Extractor extractor(*this, scope);
        return extractor.run();
    });
}

}  // namespace qb::engine
