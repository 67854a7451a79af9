// PreviewFiles: reports the files a compression with the same selection
// properties would take, through the selection code CompressFiles uses.

#include "zip_engine.h"

#include "disk_selection.h"
#include "operation_scope.h"
#include "progress_rate.h"

#include <algorithm>
#include <chrono>

namespace qb::engine {

namespace {

// Builds DiskSelectionOptions from the engine's selection properties and walks the disk. It then
// raises PreviewingFile once per selected file and counts each file as both total and processed,
// so the totals report the whole selection as done.
ResultCode previewFiles(ZipEngine& engine, OperationScope& scope) {
    DiskSelectionOptions options;
    options.filesToProcess = engine.FilesToProcess;
    options.filesToExclude = engine.FilesToExclude;
    options.preservePaths = engine.PreservePaths;
    options.processSubfolders = engine.ProcessSubfolders;
    options.requiredAttributes = engine.RequiredFileAttributes;
    options.excludedAttributes = engine.ExcludedFileAttributes;
    DiskSelection selection;
    auto lastStatus = std::chrono::steady_clock::now();
    // Passed to selectDiskFiles as its tick and throttled to one GlobalStatus per kStatusInterval.
    // For example, with ticks every 30 ms, a status goes out at the fourth tick (120 ms), and the
    // count restarts from then.
    auto tick = [&] {
        // The walk of a large tree reports nothing else: keep the caller's window alive.
        if (!engine.GlobalStatus || std::chrono::steady_clock::now() - lastStatus < kStatusInterval)
            return;
        lastStatus = std::chrono::steady_clock::now();
        GlobalStatusArgs status;
        engine.GlobalStatus(status);
    };
    if (ResultCode rc = selectDiskFiles(options, engine.Abort, selection, tick); rc != ResultCode::Success)
        return rc;

    ProcessCompletedArgs& totals = scope.totals();
    PreviewingFileArgs args;
    for (const DiskFile& file : selection.files) {
        if (engine.Abort.load())
            return ResultCode::Aborted;
        args = PreviewingFileArgs{};
        args.sFilename = selection.storedName(file);
        args.sSourceFilename = selection.sourcePath(file);
        args.lSize = file.size;
        args.xAttributes = file.attributes;
        args.dtLastModified = dateTimeFromUnix(file.mtime);
        args.dtLastAccessed = dateTimeFromUnix(file.atime);
        args.dtCreated = args.dtLastModified;
        ++totals.lFilesTotal;
        ++totals.lFilesProcessed;
        // A negative size counts as 0 bytes. Processed bytes are set equal to the running total,
        // so byte progress stays at 100 percent.
        totals.lBytesTotal += std::max<std::int64_t>(0, file.size);
        totals.lBytesProcessed = totals.lBytesTotal;
        if (engine.PreviewingFile)
            engine.PreviewingFile(args);
    }
    if (engine.Abort.load())
        return ResultCode::Aborted;
    // Files that matched but could not be read fail the preview only after every readable file was
    // reported, and only the first of them is named in the detail.
    if (!selection.missing.empty()) {
        scope.setDetail(selection.missing.front() + ": not found or unreadable");
        return ResultCode::SourceFileUnreadable;
    }
    // An empty selection with nothing missing is reported as NothingToDo rather than Success.
    return selection.files.empty() ? ResultCode::NothingToDo : ResultCode::Success;
}

}  // namespace

// compressedSizes is accepted for compatibility: sizes reported are the files' own.
int ZipEngine::PreviewFiles(bool) {
    // The compressedSizes flag is ignored, and runOperation supplies the OperationScope whose
    // totals the loop fills.
    return runOperation(*this, Operation::Preview, [this](OperationScope& scope) { return previewFiles(*this, scope); });
}

}  // namespace qb::engine
