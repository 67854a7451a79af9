// WriteArchiveAs: a repaired copy of ZipFilename, or, with SfxBinaryModule
// set, a self-extractor made of the stub, its configuration block and the
// archive with every offset moved past them. Both write a new file through
// ArchiveReplacer, so writing onto the archive's own path is safe.

#include "zip_engine.h"

#include "archive_replacer.h"
#include "byte_source.h"
#include "entry_copier.h"
#include "operation_scope.h"
#include "progress_rate.h"
#include "repair.h"
#include "sfx_config.h"
#include "zip_reader.h"
#include "zip_writer.h"

#include <chrono>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace qb::engine {

namespace {

using Clock = std::chrono::steady_clock;

// Copies entries raw after whatever out already holds, then the directory.
ResultCode copyEntries(ZipEngine& engine, OperationScope& scope, ByteSource& source,
                       const std::vector<CentralEntry>& entries, const std::string& comment, OutputFile& out) {
    // The writer collects each copied entry's record, and finish writes the central directory and
    // comment after the last entry.
    ZipWriter writer(out);
    ProcessCompletedArgs& totals = scope.totals();
    auto lastStatus = Clock::now();
    for (std::size_t i = 0; i < entries.size(); ++i) {
        if (engine.Abort.load())
            return ResultCode::Aborted;
        EntryRecord record;
        std::string detail;
        // Lets copyEntryRaw stop in the middle of an entry once Abort is set.
        auto tick = [&] { return !engine.Abort.load(); };
        if (ResultCode rc = copyEntryRaw(source, entries[i], out, record, detail, tick); rc != ResultCode::Success) {
            scope.setDetail(detail);
            return rc;
        }
        writer.addCentral(record);
        ++totals.lFilesProcessed;
        totals.lBytesProcessed += static_cast<std::int64_t>(entries[i].uncompressedSize);
        // GlobalStatus is raised no more often than kStatusInterval, and only when a handler is
        // set.
        if (engine.GlobalStatus && Clock::now() - lastStatus >= kStatusInterval) {
            lastStatus = Clock::now();
            GlobalStatusArgs status;
            status.lFilesTotal = totals.lFilesTotal;
            status.lFilesProcessed = totals.lFilesProcessed;
            // max keeps a zero total from dividing by zero; 3 of 8 files gives 37.
            status.nFilesPercent = static_cast<int>(totals.lFilesProcessed * 100 / std::max<std::int64_t>(1, totals.lFilesTotal));
            status.lBytesProcessed = totals.lBytesProcessed;
            status.lBytesOutput = static_cast<std::int64_t>(out.offset());
            engine.GlobalStatus(status);
        }
    }
    writer.finish(comment);
    // Write failures are checked only here, after the directory was written, through out.error().
    if (out.error() != ResultCode::Success) {
        scope.setDetail(out.errorText());
        return out.error();
    }
    // out.offset counts everything written to out, so for a self-extractor it includes the stub
    // and configuration block.
    totals.lBytesOutput = static_cast<std::int64_t>(out.offset());
    return ResultCode::Success;
}

// Reads the whole module into stub. It rejects an empty path, a file that is missing, not regular
// or under 4 bytes, a short read, or one without the ELF signature.
ResultCode readStub(const std::string& path, std::string& stub, std::string& detail) {
    struct stat st {};
    if (path.empty() || ::stat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode) || st.st_size < 4) {
        detail = "no self-extractor module at '" + path + "'";
        return ResultCode::InvalidSfxModule;
    }
    int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
        detail = path + ": " + std::strerror(errno);
        return ResultCode::InvalidSfxModule;
    }
    stub.resize(static_cast<std::size_t>(st.st_size));
    std::size_t got = 0;
    while (got < stub.size()) {
        ssize_t n = ::read(fd, stub.data() + got, stub.size() - got);
        // EINTR retries the read; a premature end of file stops the loop and fails the size check
        // below.
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            break;
        got += static_cast<std::size_t>(n);
    }
    ::close(fd);
    if (got != stub.size() || stub.compare(0, 4, "\x7f" "ELF") != 0) {
        detail = path + " is not an executable program";
        return ResultCode::InvalidSfxModule;
    }
    return ResultCode::Success;
}

// The module is checked before the archive is opened, and every entry is collected before the
// output is begun, so a bad directory fails without the destination being touched.
ResultCode writeSelfExtractor(ZipEngine& engine, OperationScope& scope, const std::string& destination) {
    std::string stub;
    std::string detail;
    if (ResultCode rc = readStub(engine.SfxBinaryModule, stub, detail); rc != ResultCode::Success) {
        scope.setDetail(detail);
        return rc;
    }
    if (engine.ZipFilename.empty())
        return ResultCode::NoArchiveName;
    std::unique_ptr<FileByteSource> source;
    if (ResultCode rc = FileByteSource::open(engine.ZipFilename, source); rc != ResultCode::Success) {
        scope.setDetail(engine.ZipFilename);
        return rc;
    }
    ZipReader reader(*source);
    if (ResultCode rc = reader.open(); rc != ResultCode::Success) {
        scope.setDetail(reader.detail());
        return rc;
    }
    std::vector<CentralEntry> entries;
    CentralEntry entry;
    while (reader.next(entry))
        entries.push_back(entry);
    if (reader.status() != ResultCode::Success) {
        scope.setDetail(reader.detail());
        return reader.status();
    }
    scope.totals().lFilesTotal = static_cast<std::int64_t>(entries.size());

    SfxConfig config;
    config.strings = engine.sfxStrings();
    config.messages = engine.sfxMessages();
    config.defaultFolder = engine.SfxDefaultUnzipToFolder;
    if (!engine.SfxDefaultPassword.empty()) {
        config.passwordCheck = makePasswordCheck(engine.SfxDefaultPassword);
        // A default password that yields an empty check block ends the call with InternalError.
        if (config.passwordCheck.empty())
            return ResultCode::InternalError;
    }

    ArchiveReplacer replacer;
    if (ResultCode rc = replacer.begin(destination, engine.UseTempFile, engine.TempFolder); rc != ResultCode::Success) {
        scope.setDetail(replacer.detail());
        return rc;
    }
    replacer.makeExecutable();
    OutputFile out(replacer.fd());
    // The stub, then the configuration block; copyEntries writes after whatever out already holds,
    // so the entries follow both.
    out.write(stub);
    out.write(encodeSfxConfig(config));
    if (ResultCode rc = copyEntries(engine, scope, *source, entries, reader.layout().rawComment, out);
        rc != ResultCode::Success)
        return rc;
    // commit is reached only when every entry and the directory were written.
    if (ResultCode rc = replacer.commit(); rc != ResultCode::Success) {
        scope.setDetail(replacer.detail());
        return rc;
    }
    return ResultCode::Success;
}

// Recovers the entries whose data checks out and writes them; lost entries are still reported
// after the file is committed.
ResultCode writeRepairedCopy(ZipEngine& engine, OperationScope& scope, const std::string& destination) {
    if (engine.ZipFilename.empty())
        return ResultCode::NoArchiveName;
    std::unique_ptr<FileByteSource> source;
    if (ResultCode rc = FileByteSource::open(engine.ZipFilename, source); rc != ResultCode::Success) {
        scope.setDetail(engine.ZipFilename);
        return rc;
    }
    Recovery recovery;
    if (ResultCode rc = recoverEntries(*source, engine.Abort, recovery); rc != ResultCode::Success) {
        scope.setDetail(recovery.firstProblem);
        return rc;
    }
    // Lost entries count as both total and skipped: 10 recovered and 2 lost give a total of 12
    // with 2 skipped.
    scope.totals().lFilesTotal = static_cast<std::int64_t>(recovery.entries.size() + recovery.lost);
    scope.totals().lFilesSkipped = static_cast<std::int64_t>(recovery.lost);

    ArchiveReplacer replacer;
    if (ResultCode rc = replacer.begin(destination, engine.UseTempFile, engine.TempFolder); rc != ResultCode::Success) {
        scope.setDetail(replacer.detail());
        return rc;
    }
    OutputFile out(replacer.fd());
    if (ResultCode rc = copyEntries(engine, scope, *source, recovery.entries, recovery.rawComment, out);
        rc != ResultCode::Success)
        return rc;
    if (ResultCode rc = replacer.commit(); rc != ResultCode::Success) {
        scope.setDetail(replacer.detail());
        return rc;
    }
    // Checked after commit, so the copy is written even when it returns RepairLostEntries.
    if (recovery.lost > 0) {
        scope.setDetail(std::to_string(recovery.lost) + " entries lost; first: " + recovery.firstProblem);
        return ResultCode::RepairLostEntries;
    }
    // Problems that lost no entry are still given as detail while the call returns Success.
    if (!recovery.firstProblem.empty())
        scope.setDetail(recovery.firstProblem);
    return ResultCode::Success;
}

}  // namespace

int ZipEngine::WriteArchiveAs(const std::string& destination) {
    return runOperation(*this, Operation::WriteAs, [this, &destination](OperationScope& scope) {
        if (destination.empty())
            return ResultCode::InvalidArgument;
        // A non-empty SfxBinaryModule alone chooses a self-extractor over a repaired copy.
        if (!SfxBinaryModule.empty())
            return writeSelfExtractor(*this, scope, destination);
        return writeRepairedCopy(*this, scope, destination);
    });
}

}  // namespace qb::engine
