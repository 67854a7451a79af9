// TestArchive: decompresses (and decrypts) the selected entries and checks
// each one's size, CRC and authentication code without writing anything.
// Entries are checked on worker threads and reported in archive order.

#include "zip_engine.h"

#include "entry_data_reader.h"
#include "entry_info.h"
#include "entry_matcher.h"
#include "operation_scope.h"
#include "ordered_pool.h"
#include "read_session.h"
#include "zip_reader.h"

#include <atomic>
#include <memory>
#include <vector>

namespace qb::engine {

namespace {
// Size of the read buffer each thread reuses for every entry it checks.
constexpr std::size_t kChunk = 256 * 1024;

// One selected entry's check. A worker runs it first with the password taken when it was queued;
// commit may rerun it on the calling thread. rc, detail and checked hold what commit reads back.
struct TestJob {
    ByteSource* source = nullptr;
    std::atomic<bool>* abort = nullptr;
    std::atomic<std::uint64_t>* workerBytes = nullptr;
    CentralEntry entry;
    std::string password;
    bool prompted = false;
    ResultCode rc = ResultCode::Success;
    std::string detail;
    std::uint64_t checked = 0;

    // Reads the whole entry; progress is null on workers.
    void check(PasswordSource& passwords, Progress* progress) {
        // thread_local, so the calling thread and each worker allocate their buffer once and keep
        // it for later entries.
        thread_local std::unique_ptr<std::uint8_t[]> buffer;
        if (!buffer)
            buffer.reset(new std::uint8_t[kChunk]);
        EntryDataReader data(*source, abort);
        // When open already fails (for example on the password), the loop never runs and that rc
        // is the job's result.
        rc = data.open(entry, &passwords);
        checked = 0;
        while (rc == ResultCode::Success) {
            std::size_t produced = 0;
            rc = data.read(buffer.get(), kChunk, produced);
            // Success with nothing produced marks the end of the entry's data; any other rc stops
            // the loop and stays as the result.
            if (rc != ResultCode::Success || produced == 0)
                break;
            checked += produced;
            // Only the calling thread reports to progress. Workers add to the shared workerBytes
            // counter, which commitNext reports through background() and commit takes back.
            if (progress)
                progress->entryBytes(checked, data.compressedBytesRead());
            else
                workerBytes->fetch_add(produced, std::memory_order_relaxed);
        }
        detail = data.detail();
    }
    void run() {
        // A worker gets a fixed password and never prompts; a password that does not fit leaves
        // WrongPassword for commit to retry on the calling thread.
        FixedPassword fixed(password);
        check(fixed, nullptr);
    }
};

// Small entries go to the workers in batches, so that handing work over
// costs little next to the work itself.
struct TestBatch final : PoolJob {
    // A batch is submitted at 64 entries or at 1 MiB of uncompressed size, whichever comes first;
    // three 400 KiB entries reach 1,228,800 bytes and go at the third.
    static constexpr std::size_t kEntries = 64;
    static constexpr std::uint64_t kBytes = 1 << 20;
    std::vector<std::unique_ptr<TestJob>> jobs;
    std::uint64_t bytes = 0;
    void run() override {
        for (auto& job : jobs)
            job->run();
    }
};

// Counts the selection for the totals, then walks the central directory in order. Each selected
// entry is checked inline or queued in batches, and every result is committed on this thread in
// archive order.
ResultCode testEntries(ZipEngine& engine, OperationScope& scope) {
    std::unique_ptr<ByteSource> source;
    if (ResultCode rc = openArchive(engine, scope, source); rc != ResultCode::Success)
        return rc;
    const EntryMatcher matcher(engine.FilesToProcess, EntryMatcher::WhenEmpty::All);
    Progress progress(engine, scope.totals());
    std::uint64_t files = 0, bytes = 0;
    std::string detail;
    if (ResultCode rc = countSelection(*source, matcher, files, bytes, detail); rc != ResultCode::Success) {
        scope.setDetail(detail);
        return rc;
    }
    progress.setTotals(files, bytes);
    // An empty selection ends here, after the totals are set and before the reader is opened.
    if (files == 0)
        return ResultCode::NothingToDo;

    ZipReader reader(*source);
    if (ResultCode rc = reader.open(); rc != ResultCode::Success) {
        scope.setDetail(reader.detail());
        return rc;
    }
    EnginePasswords passwords(engine);
    std::atomic<std::uint64_t> workerBytes{0};
    const unsigned threads = OrderedPool::threadsFor(engine.ThreadCount);
    std::unique_ptr<OrderedPool> pool;
    // A pool is made only for more than one thread and more than one selected file; otherwise
    // every entry is checked inline.
    if (threads > 1 && files > 1)
        pool = std::make_unique<OrderedPool>(threads);
    // window counts batches, not entries: with 4 threads up to 64 batches may be in flight before
    // commitNext has to run.
    const std::size_t window = threads * 16;  // batches: enough to keep workers busy past one large entry
    FirstFailure result;

    // In archive order: a password a worker could not find is asked for here.
    auto commit = [&](TestJob& job, bool begun) -> ResultCode {
        // begun is true on the inline path, which already called beginEntry before checking.
        if (!begun)
            progress.beginEntry(job.entry);
        if (!job.prompted) {
            // The bytes a worker added for this job come back off the shared counter, so they are
            // not counted twice once the entry's own progress is reported; min keeps the unsigned
            // subtraction from wrapping.
            workerBytes.fetch_sub(std::min(workerBytes.load(), job.checked));
            // The recheck uses EnginePasswords, which can ask through InvalidPassword, and now
            // reports progress directly.
            if (job.rc == ResultCode::WrongPassword)
                job.check(passwords, &progress);
        }
        if (job.rc == ResultCode::Aborted || engine.Abort.load())
            return ResultCode::Aborted;
        // These two end the whole run at once with the entry's detail; other failures let the
        // remaining entries be checked.
        if (job.rc == ResultCode::MissingSplitPart || job.rc == ResultCode::ArchiveUnreadable) {
            scope.setDetail(job.detail);
            return job.rc;
        }
        // Only a failure seen while result.code is still Success sets the entry name and detail on
        // the scope.
        if (job.rc != ResultCode::Success && result.code == ResultCode::Success)
            scope.setEntryFailure(job.entry.name, job.detail);
        result.note(job.rc);
        progress.endEntry(job.rc != ResultCode::Success);
        return ResultCode::Success;
    };
    // Waits at most 50 ms at a time for the oldest batch and commits its entries in order; between
    // waits it reports worker bytes and polls Abort.
    auto commitNext = [&]() -> ResultCode {
        for (;;) {
            if (std::unique_ptr<PoolJob> done = pool->takeOldest(std::chrono::milliseconds(50))) {
                for (auto& job : static_cast<TestBatch&>(*done).jobs)
                    if (ResultCode stop = commit(*job, false); stop != ResultCode::Success)
                        return stop;
                return ResultCode::Success;
            }
            progress.background(workerBytes.load());
            if (engine.Abort.load())
                return ResultCode::Aborted;
        }
    };

    ResultCode stop = ResultCode::Success;
    CentralEntry entry;
    TestingFileArgs args;
    std::unique_ptr<TestBatch> batch;
    while (stop == ResultCode::Success && reader.next(entry)) {
        if (engine.Abort.load()) {
            stop = ResultCode::Aborted;
            break;
        }
        if (!matcher.matches(entry.name))
            continue;
        describeEntry(entry, args);
        // The handler runs before the entry is checked or queued and may set Abort, which is
        // checked straight after.
        if (engine.TestingFile)
            engine.TestingFile(args);
        if (engine.Abort.load()) {
            stop = ResultCode::Aborted;
            break;
        }
        auto job = std::make_unique<TestJob>();
        job->source = source.get();
        job->abort = &engine.Abort;
        job->workerBytes = &workerBytes;
        job->entry = entry;
        if (!pool) {
            progress.beginEntry(job->entry);
            // prompted marks a job checked on the calling thread, so commit neither subtracts
            // worker bytes nor rechecks it.
            job->prompted = true;
            job->check(passwords, &progress);
            stop = commit(*job, true);
            continue;
        }
        // The password is read now, on the calling thread, so the worker needs no callback.
        job->password = passwords.password();
        if (!batch)
            batch = std::make_unique<TestBatch>();
        batch->bytes += job->entry.uncompressedSize;
        batch->jobs.push_back(std::move(job));
        // submit takes the batch and leaves it null, so the next entry starts a new one.
        if (batch->jobs.size() >= TestBatch::kEntries || batch->bytes >= TestBatch::kBytes)
            pool->submit(std::move(batch));
        // Blocks reading the directory while the window is full, committing one finished batch at
        // a time.
        while (stop == ResultCode::Success && pool->inFlight() >= window)
            stop = commitNext();
    }
    // The last, partly filled batch goes in only if the run has not stopped.
    if (pool && batch && stop == ResultCode::Success)
        pool->submit(std::move(batch));
    while (pool && stop == ResultCode::Success && pool->inFlight() > 0)
        stop = commitNext();
    if (stop != ResultCode::Success)
        return stop;  // the pool waits for its workers as it goes
    // A directory the reader could not finish is noted as a failure after every entry read so far
    // was committed.
    if (reader.status() != ResultCode::Success) {
        scope.setDetail(reader.detail());
        result.note(reader.status());
    }
    progress.finish();
    return result.code;
}
}  // namespace

// testAll is the classic "test every entry" switch; FilesToProcess selects
// the entries either way (empty: all), so both values read the same.
int ZipEngine::TestArchive(bool) {
    return runOperation(*this, Operation::Test, [this](OperationScope& scope) {
        const ResultCode rc = testEntries(*this, scope);
        // Runs after testEntries whatever it returned.
        EntryDataReader::releaseThreadBuffers();
        return rc;
    });
}

}  // namespace qb::engine
