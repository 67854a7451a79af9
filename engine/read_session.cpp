/*
 * Holds the read-side helpers used over an existing archive: opening it with prompts for missing
 * disks, asking for a new password, counting the selected entries and reporting progress. Progress
 * keeps m_committed, the bytes of all entries already ended. beginEntry anchors the current entry
 * at that count, entryBytes and background add partial work on top of it, and endEntry moves the
 * anchor forward by the entry's full declared size. The calls go setTotals, then beginEntry,
 * entryBytes and endEntry for each entry, then finish.
 */
#include "read_session.h"

#include "progress_rate.h"

#include "entry_info.h"
#include "split_source.h"
#include "zip_reader.h"

#include <algorithm>

namespace qb::engine {

namespace {
using Clock = StatusClock;
// A large entry also reports its progress after each of these many bytes.
constexpr std::uint64_t kFileStatusBytes = 1 << 20;

}  // namespace

ResultCode openArchive(ZipEngine& engine, OperationScope& scope, std::unique_ptr<ByteSource>& source) {
    if (engine.ZipFilename.empty())
        return ResultCode::NoArchiveName;
    // Asked for each missing split part. It returns false, giving up, when no handler is set, when
    // the disk was not inserted, or when an abort arrives before or during the prompt.
    AskForPart ask = [&engine](int number) {
        if (!engine.InsertDisk || engine.Abort.load())
            return false;
        InsertDiskArgs args;
        args.lDiskNumber = number;
        engine.InsertDisk(args);
        return args.bDiskInserted && !engine.Abort.load();
    };
    std::string detail;
    ResultCode rc = openArchiveSource(engine.ZipFilename, ask, source, detail);
    // A part that went missing after an abort is reported as Aborted, since the abort is why the
    // prompt declined.
    if (rc == ResultCode::MissingSplitPart && engine.Abort.load())
        rc = ResultCode::Aborted;
    if (rc != ResultCode::Success) {
        scope.setDetail(detail);
        return rc;
    }
    // The reader here only checks that the archive opens, and it is discarded when this function
    // returns.
    ZipReader reader(*source);
    if (rc = reader.open(); rc != ResultCode::Success)
        scope.setDetail(reader.detail());
    return rc;
}

bool EnginePasswords::retry(const std::string& entryName) {
    if (!m_engine.InvalidPassword || m_engine.Abort.load())
        return false;
    InvalidPasswordArgs args;
    args.sFilename = entryName;
    m_engine.InvalidPassword(args);
    if (!args.bRetry || m_engine.Abort.load())
        return false;
    m_current = args.sNewPassword;
    return true;
}

ResultCode countSelection(ByteSource& source, const EntryMatcher& matcher, std::uint64_t& files, std::uint64_t& bytes,
                          std::string& detail, bool* links) {
    if (links)
        *links = false;
    files = 0;
    bytes = 0;
    ZipReader reader(source);
    if (ResultCode rc = reader.open(); rc != ResultCode::Success) {
        detail = reader.detail();
        return rc;
    }
    CentralEntry entry;
    while (reader.next(entry)) {
        if (!matcher.matches(entry.name))
            continue;
        ++files;
        bytes += entry.uncompressedSize;
        if (links && !*links) {
            EntryInfo info;
            describeEntry(entry, info);
            *links = info.bSymlink;
        }
    }
    detail = reader.detail();
    // When the reader stops on damage, its failure is returned, and files and bytes count only the
    // entries read before that point.
    return reader.status();
}

void Progress::setTotals(std::uint64_t files, std::uint64_t bytes) {
    m_totals.lFilesTotal = static_cast<std::int64_t>(files);
    m_totals.lBytesTotal = static_cast<std::int64_t>(bytes);
    m_lastGlobal = Clock::now();
}

void Progress::beginEntry(const CentralEntry& entry) {
    m_name = entry.name;
    m_size = entry.uncompressedSize;
    m_packed = entry.compressedSize;
    m_plainDone = 0;
    m_packedDone = 0;
    m_bytesBefore = m_committed;
    m_lastFile = Clock::now();
    m_lastFileBytes = 0;
    fileStatus(false);
}

void Progress::entryBytes(std::uint64_t plain, std::uint64_t packed) {
    m_plainDone = plain;
    m_packedDone = packed;
    // Clamped to the entry's declared size. For example, with a size of 1000 and plain at 1200,
    // only 1000 is added, so the global count does not run ahead of the entry.
    m_totals.lBytesProcessed = m_bytesBefore + static_cast<std::int64_t>(std::min(plain, m_size));
    const auto now = Clock::now();
    // FileStatus goes out after 100 ms or after 1 MiB more plain bytes, whichever comes first.
    // GlobalStatus is throttled separately in global.
    if (now - m_lastFile >= kStatusInterval || plain - m_lastFileBytes >= kFileStatusBytes) {
        m_lastFile = now;
        m_lastFileBytes = plain;
        fileStatus(false);
    }
    global(false);
}

void Progress::endEntry(bool skipped) {
    if (skipped) {
        ++m_totals.lFilesSkipped;
        m_totals.lBytesSkipped += static_cast<std::int64_t>(m_size);
    } else {
        m_plainDone = m_size;
        m_packedDone = m_packed;
        fileStatus(true);
    }
    ++m_totals.lFilesProcessed;
    // Skipped or not, the full declared size is committed, so the processed bytes reach the total
    // either way.
    m_committed = m_bytesBefore + static_cast<std::int64_t>(m_size);
    m_totals.lBytesProcessed = m_committed;
    m_packedTotal += m_packed;
    global(false);
}

void Progress::background(std::uint64_t bytes) {
    // Background bytes are added on top of the committed bytes but never past lBytesTotal, so the
    // bytes percentage cannot exceed 100.
    m_totals.lBytesProcessed = std::min(m_totals.lBytesTotal, m_committed + static_cast<std::int64_t>(bytes));
    global(false);
}

void Progress::fileStatus(bool completed) {
    if (!m_engine.FileStatus)
        return;
    FileStatusArgs args;
    args.sFilename = m_name;
    args.lSize = static_cast<std::int64_t>(m_size);
    args.lCompressedSize = static_cast<std::int64_t>(m_packed);
    args.lBytesProcessed = static_cast<std::int64_t>(m_plainDone);
    args.nBytesPercent = percentOf(m_plainDone, m_size);
    args.nCompressionRatio = compressionRatio(args.lSize, args.lCompressedSize);
    args.bFileCompleted = completed;
    m_engine.FileStatus(args);
}

void Progress::global(bool force) {
    const auto now = Clock::now();
    // The throttle clock advances even when no GlobalStatus handler is set.
    if (!force && now - m_lastGlobal < kStatusInterval)
        return;
    m_lastGlobal = now;
    if (!m_engine.GlobalStatus)
        return;
    GlobalStatusArgs args;
    args.lFilesTotal = m_totals.lFilesTotal;
    args.lFilesProcessed = m_totals.lFilesProcessed;
    args.lFilesSkipped = m_totals.lFilesSkipped;
    args.nFilesPercent = percentOf(static_cast<std::uint64_t>(m_totals.lFilesProcessed), static_cast<std::uint64_t>(m_totals.lFilesTotal));
    args.lBytesTotal = m_totals.lBytesTotal;
    args.lBytesProcessed = m_totals.lBytesProcessed;
    args.lBytesSkipped = m_totals.lBytesSkipped;
    args.nBytesPercent = percentOf(static_cast<std::uint64_t>(m_totals.lBytesProcessed), static_cast<std::uint64_t>(m_totals.lBytesTotal));
    args.lBytesOutput = m_totals.lBytesOutput;
    args.nCompressionRatio = compressionRatio(m_totals.lBytesProcessed, static_cast<std::int64_t>(m_packedTotal));
    m_engine.GlobalStatus(args);
}

void Progress::finish() {
    // The ratio of processed plain bytes to the packed bytes of ended entries is stored in the
    // totals before the forced final GlobalStatus.
    m_totals.nCompressionRatio = compressionRatio(m_totals.lBytesProcessed, static_cast<std::int64_t>(m_packedTotal));
    global(true);
}

}  // namespace qb::engine
