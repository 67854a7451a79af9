// CompressFiles: adds the selected files to ZipFilename, writing a complete
// new archive through ArchiveReplacer (the old one stays untouched until the
// new one is on disk). Entries the update does not replace are copied raw.
//
// This file holds the run from start to result; compressor.h lists where its
// steps live.

#include "compressor.h"

#include "archive_replacer.h"
#include "entry_info.h"

#include <algorithm>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>

namespace qb::engine {

namespace compress {

ResultCode Compressor::run() {
    if (m_engine.ZipFilename.empty())
        return ResultCode::NoArchiveName;
    const DiskSelectionOptions options = settleArguments();
    if (ResultCode rc = selectDiskFiles(options, m_engine.Abort, m_selection, [this] { maybeStatus(); });
        rc != ResultCode::Success)
        return rc;
    if (ResultCode rc = readExisting(); rc != ResultCode::Success)
        return rc;
    leaveOutArchiveItself();
    countSelectionProblems();
    if (ResultCode rc = plan(); rc != ResultCode::Success)
        return rc;

    if (m_newFiles.empty()) {
        fillTotals();
        if (m_failures > 0) {
            m_scope.setDetail(m_firstFailure);
            return ResultCode::SourceFileUnreadable;
        }
        return m_skipped > 0 ? ResultCode::FilesSkipped : ResultCode::NothingToDo;
    }
    return writeArchive();
}

// What the call works with, taken when it starts; the selection options go to the walk.
DiskSelectionOptions Compressor::settleArguments() {
    m_level = std::clamp(m_engine.CompressionLevel, 0, 9);
    m_extraHeaders = m_engine.ExtraHeaders;
    m_encryption = m_engine.Encryption;

    DiskSelectionOptions options;
    options.filesToProcess = m_engine.FilesToProcess;
    options.filesToExclude = m_engine.FilesToExclude;
    options.preservePaths = m_engine.PreservePaths;
    options.processSubfolders = m_engine.ProcessSubfolders;
    options.requiredAttributes = m_engine.RequiredFileAttributes;
    options.excludedAttributes = m_engine.ExcludedFileAttributes;
    m_target = m_engine.ZipFilename;
    m_useTempFolder = m_engine.UseTempFile;
    m_tempFolder = m_engine.TempFolder;
    m_threads = m_engine.ThreadCount > 0 ? static_cast<unsigned>(m_engine.ThreadCount)
                                         : std::max(1u, std::thread::hardware_concurrency());
    return options;
}

// The archive itself is never added to itself.
void Compressor::leaveOutArchiveItself() {
    struct stat archive {};
    if (::stat(m_target.c_str(), &archive) != 0)
        return;
    DiskSelection& selection = m_selection;
    std::erase_if(selection.files, [&](const DiskFile& f) {
        struct stat st {};
        return ::lstat(selection.sourcePath(f), &st) == 0 && st.st_dev == archive.st_dev && st.st_ino == archive.st_ino;
    });
}

// Files that lost their stored name to an earlier one count as skipped; lines
// that named nothing, as failures.
void Compressor::countSelectionProblems() {
    m_skipped += m_selection.duplicateNames;
    for (const std::string& line : m_selection.missing) {
        ++m_failures;
        if (m_firstFailure.empty())
            m_firstFailure = line + ": not found or unreadable";
    }
}

// Writes the planned items into a new file and puts it in place, unless
// nothing could be added.
ResultCode Compressor::writeArchive() {
    ArchiveReplacer replacer;
    if (ResultCode rc = replacer.begin(m_target, m_useTempFolder, m_tempFolder); rc != ResultCode::Success) {
        m_scope.setDetail(replacer.detail());
        return rc;
    }
    m_pool = std::make_unique<CompressPool>(m_threads);
    ResultCode rc = writeAll(replacer);
    m_pool.reset();
    for (Item& item : m_items)
        if (item.work && item.work->fd >= 0)
            ::close(item.work->fd);
    fillTotals();
    if (rc != ResultCode::Success)
        return rc;  // the replacer discards the new file; the archive is untouched
    maybeStatus(true);
    if (aborted())
        return ResultCode::Aborted;
    if (m_added == 0) {
        // Every file failed: leave the archive as it was.
        m_scope.setDetail(m_firstFailure);
        return ResultCode::SourceFileUnreadable;
    }
    if (ResultCode committed = replacer.commit(); committed != ResultCode::Success) {
        m_scope.setDetail(replacer.detail());
        return committed;
    }
    if (m_failures > 0) {
        m_scope.setDetail(m_firstFailure);
        return ResultCode::SourceFileUnreadable;
    }
    return m_skipped > 0 ? ResultCode::FilesSkipped : ResultCode::Success;
}

// The totals ProcessCompleted reports.
void Compressor::fillTotals() {
    ProcessCompletedArgs& totals = m_scope.totals();
    totals.lFilesTotal = static_cast<std::int64_t>(m_filesTotal + m_skipped);
    totals.lFilesProcessed = static_cast<std::int64_t>(m_added);
    totals.lFilesSkipped = static_cast<std::int64_t>(m_skipped);
    totals.lBytesTotal = static_cast<std::int64_t>(m_bytesTotal + m_skippedBytes);
    totals.lBytesProcessed = static_cast<std::int64_t>(m_bytesDone);
    totals.lBytesSkipped = static_cast<std::int64_t>(m_skippedBytes);
    totals.lBytesOutput = static_cast<std::int64_t>(m_outputBytes);
    totals.nCompressionRatio = compressionRatio(static_cast<std::int64_t>(m_bytesDone), static_cast<std::int64_t>(m_packedDone));
}

void Compressor::raiseGlobalStatus() {
    m_lastStatus = Clock::now();
    GlobalStatusArgs status;
    status.lFilesTotal = static_cast<std::int64_t>(m_filesTotal);
    status.lFilesProcessed = static_cast<std::int64_t>(m_filesDone);
    status.lFilesSkipped = static_cast<std::int64_t>(m_skipped);
    status.nFilesPercent = percentOf(m_filesDone, m_filesTotal);
    status.lBytesTotal = static_cast<std::int64_t>(m_bytesTotal);
    status.lBytesProcessed = static_cast<std::int64_t>(m_bytesDone);
    status.lBytesSkipped = static_cast<std::int64_t>(m_skippedBytes);
    status.nBytesPercent = percentOf(m_bytesDone, m_bytesTotal);
    status.lBytesOutput = static_cast<std::int64_t>(m_outputBytes);
    status.nCompressionRatio = compressionRatio(static_cast<std::int64_t>(m_bytesDone), static_cast<std::int64_t>(m_packedDone));
    m_engine.GlobalStatus(status);
}

}  // namespace compress

int ZipEngine::CompressFiles() {
    return runOperation(*this, Operation::Compress, [this](OperationScope& scope) {
        compress::Compressor compressor(*this, scope);
        return compressor.run();
    });
}

}  // namespace qb::engine
