/*
 * Lists the archive entries that match the selection, reading only the central directory. The
 * archive is opened (a split set through its parts), then ZipReader::next walks the entries; each
 * match is described, reported through ListingFile and added to the scope's totals, which
 * ProcessCompleted later reports. GlobalStatus is raised before the first entry, at most once per
 * kStatusInterval while walking, and once at the end. The result is Aborted, the reader's failure,
 * NothingToDo when there are entries but none match, or Success.
 */
#include "zip_engine.h"

#include "byte_source.h"
#include "entry_info.h"
#include "entry_matcher.h"
#include "operation_scope.h"
#include "progress_rate.h"
#include "read_session.h"
#include "zip_reader.h"

#include <chrono>
#include <limits>
#include <memory>

namespace qb::engine {

namespace {
using Clock = StatusClock;

// Clamps at the int64 maximum instead of wrapping, so huge stored sizes cannot turn the totals
// negative; for example, max plus 1 stays max.
std::int64_t addSaturating(std::int64_t a, std::int64_t b) {
    std::int64_t sum;
    return __builtin_add_overflow(a, b, &sum) ? std::numeric_limits<std::int64_t>::max() : sum;
}

ResultCode listEntries(ZipEngine& engine, OperationScope& scope) {
    if (engine.ZipFilename.empty())
        return ResultCode::NoArchiveName;

    // A split set is listed through its parts, asking for a missing one.
    std::unique_ptr<ByteSource> source;
    if (ResultCode rc = openArchive(engine, scope, source); rc != ResultCode::Success)
        return rc;
    ZipReader reader(*source);
    if (ResultCode rc = reader.open(); rc != ResultCode::Success) {
        scope.setDetail(reader.detail());
        return rc;
    }

    // Handlers may change the properties while the listing runs; the listing
    // goes on with the selection it started with.
    const EntryMatcher matcher(engine.FilesToProcess, EntryMatcher::WhenEmpty::All);
    const std::uint64_t entryCount = reader.layout().entryCount;
    ProcessCompletedArgs& totals = scope.totals();
    std::int64_t packedTotal = 0;
    std::uint64_t seen = 0;
    auto lastStatus = Clock::now();

    auto raiseGlobalStatus = [&] {
        if (!engine.GlobalStatus)
            return;
        GlobalStatusArgs status;
        status.lFilesTotal = static_cast<std::int64_t>(entryCount);
        status.lFilesProcessed = static_cast<std::int64_t>(seen);
        status.nFilesPercent = percentOf(seen, entryCount);
        status.nBytesPercent = status.nFilesPercent;
        // Only the central directory is read, so byte totals cover the entries listed so far.
        status.lBytesTotal = totals.lBytesTotal;
        status.lBytesProcessed = totals.lBytesProcessed;
        status.nCompressionRatio = totals.nCompressionRatio;
        engine.GlobalStatus(status);
    };

    CentralEntry entry;
    ListingFileArgs args;
    raiseGlobalStatus();  // the entry count is known before the first entry
    // Abort is polled before each entry. next returns false both at the end and on a read failure,
    // and reader.status() tells these apart after the loop.
    while (!engine.Abort.load(std::memory_order_relaxed) && reader.next(entry)) {
        ++seen;
        if (matcher.matches(entry.name)) {
            describeEntry(entry, args);
            ++totals.lFilesTotal;
            ++totals.lFilesProcessed;
            totals.lBytesTotal = addSaturating(totals.lBytesTotal, args.lSize);
            // Processed equals total because describing an entry is all the work a listing does
            // for it.
            totals.lBytesProcessed = totals.lBytesTotal;
            packedTotal = addSaturating(packedTotal, args.lCompressedSize);
            if (engine.ListingFile)
                engine.ListingFile(args);
        }
        // The clock is read only on every 16th entry (16, 32, 48 and so on), so a long directory
        // costs few clock reads.
        if ((seen & 15) == 0 && Clock::now() - lastStatus >= kStatusInterval) {
            totals.nCompressionRatio = compressionRatio(totals.lBytesTotal, packedTotal);
            raiseGlobalStatus();
            lastStatus = Clock::now();
        }
    }
    // The ratio is brought up to date again so that the totals ProcessCompleted sees are final
    // even when the loop ended between status ticks.
    totals.nCompressionRatio = compressionRatio(totals.lBytesTotal, packedTotal);
    // Abort is checked before the reader's status because an abort ends the loop with the reader
    // still reporting Success.
    if (engine.Abort.load())
        return ResultCode::Aborted;
    if (reader.status() != ResultCode::Success) {
        scope.setDetail(reader.detail());
        return reader.status();
    }
    raiseGlobalStatus();
    if (engine.Abort.load())
        return ResultCode::Aborted;
    // An archive whose entries all fail to match gives NothingToDo, while an empty archive gives
    // Success.
    if (seen > 0 && totals.lFilesTotal == 0)
        return ResultCode::NothingToDo;
    return ResultCode::Success;
}
}  // namespace

int ZipEngine::ListArchive() {
    return runOperation(*this, Operation::List, [this](OperationScope& scope) { return listEntries(*this, scope); });
}

}  // namespace qb::engine
