// RemoveArchiveFiles: writes the archive again without the selected entries.
//
// The entries that stay are copied raw (local header, data, data descriptor),
// never recompressed; the central directory is rebuilt with their new offsets
// (Zip64 where a value needs it) by ZipWriter. The new archive goes through
// ArchiveReplacer (a temporary file on the archive's own file system, synced,
// renamed over the original, the folder synced), so a failure or an abort at
// any point leaves the original byte for byte.

#include "zip_engine.h"

#include "archive_replacer.h"
#include "entry_copier.h"
#include "entry_data_reader.h"
#include "entry_info.h"
#include "entry_matcher.h"
#include "operation_scope.h"
#include "read_session.h"
#include "split_source.h"
#include "zip_format.h"
#include "zip_reader.h"
#include "zip_writer.h"

#include <algorithm>
#include <cstdint>
#include <memory>
#include <string>

namespace qb::engine {

namespace {
class Remover {
public:
    Remover(ZipEngine& engine, OperationScope& scope) : m_engine(engine), m_scope(scope), m_progress(engine, scope.totals()) {}

    ResultCode run() {
        const EntryMatcher matcher(m_engine.FilesToProcess, EntryMatcher::WhenEmpty::None);
        if (m_engine.ZipFilename.empty())
            return ResultCode::NoArchiveName;
        if (matcher.matchesNothing())
            return ResultCode::NothingToDo;
        std::unique_ptr<ByteSource> source;
        if (ResultCode rc = openArchive(m_engine, m_scope, source); rc != ResultCode::Success)
            return rc;
        if (dynamic_cast<MultiPartByteSource*>(source.get())) {
            m_scope.setDetail("entries cannot be removed from a split archive");
            return ResultCode::NotSupported;
        }

        // First pass: what goes, and where the entries start.
        std::uint64_t removed = 0, removedBytes = 0;
        std::uint64_t firstEntry = UINT64_MAX;
        {
            ZipReader reader(*source);
            if (ResultCode rc = reader.open(); rc != ResultCode::Success)
                return fail(rc, reader.detail());
            CentralEntry e;
            while (reader.next(e)) {
                if (matcher.matches(e.name)) {
                    ++removed;
                    removedBytes += e.uncompressedSize;
                }
            }
            if (reader.status() != ResultCode::Success)
                return fail(reader.status(), reader.detail());
            firstEntry = reader.firstEntryOffset();
        }
        m_progress.setTotals(removed, removedBytes);
        if (removed == 0)
            return ResultCode::NothingToDo;

        // Until commit() the original stays as it is; an early return discards the new file.
        ArchiveReplacer replacer;
        if (ResultCode rc = replacer.begin(m_engine.ZipFilename, m_engine.UseTempFile, m_engine.TempFolder);
            rc != ResultCode::Success)
            return fail(rc, replacer.detail());
        if (ResultCode rc = write(*source, matcher, firstEntry, replacer.fd()); rc != ResultCode::Success)
            return rc;
        if (m_engine.Abort.load())
            return ResultCode::Aborted;
        if (ResultCode rc = replacer.commit(); rc != ResultCode::Success)
            return fail(rc, replacer.detail());
        m_progress.finish();
        return ResultCode::Success;
    }

private:
    ResultCode fail(ResultCode rc, const std::string& detail) {
        m_scope.setDetail(detail);
        return rc;
    }

    ResultCode writeFailed(const OutputFile& out) {
        return fail(ResultCode::WriteError, "cannot write the new archive: " + out.errorText());
    }

    // The new archive: the stub, the entries that stay, their directory and the end records.
    ResultCode write(ByteSource& source, const EntryMatcher& matcher, std::uint64_t firstEntry, int fd) {
        OutputFile out(fd);
        ZipWriter writer(out);

        // Data in front of the first entry (a self-extractor stub) stays.
        if (firstEntry != UINT64_MAX && firstEntry > 0)
            if (ResultCode rc = copy(source, out, 0, firstEntry); rc != ResultCode::Success)
                return rc;

        ZipReader reader(source);
        if (ResultCode rc = reader.open(); rc != ResultCode::Success)
            return fail(rc, reader.detail());
        CentralEntry e;
        RemovingFileArgs args;
        while (reader.next(e)) {
            if (m_engine.Abort.load())
                return ResultCode::Aborted;
            if (matcher.matches(e.name)) {
                describeEntry(e, args);
                m_progress.beginEntry(e);
                if (m_engine.RemovingFile)
                    m_engine.RemovingFile(args);
                if (m_engine.Abort.load())
                    return ResultCode::Aborted;
                m_progress.endEntry(false);
                continue;
            }
            LocalHeaderInfo local;
            std::string detail;
            if (ResultCode rc = readLocalHeader(source, e, local, detail); rc != ResultCode::Success)
                return fail(rc == ResultCode::TruncatedEntry ? ResultCode::DamagedArchive : rc, detail);
            std::uint64_t end = local.dataPosition + e.compressedSize;
            end += dataDescriptorLength(source, e, local.flags, end);
            EntryRecord record = recordFromCentral(e);
            record.localHeaderOffset = out.offset();
            if (ResultCode rc = copy(source, out, local.headerPosition, end - local.headerPosition); rc != ResultCode::Success)
                return rc;
            writer.addCentral(record);
        }
        if (reader.status() != ResultCode::Success)
            return fail(reader.status(), reader.detail());

        writer.finish(reader.layout().rawComment);
        if (out.error() != ResultCode::Success)
            return writeFailed(out);
        return ResultCode::Success;
    }

    ResultCode copy(ByteSource& source, OutputFile& out, std::uint64_t from, std::uint64_t length) {
        if (!m_buffer)
            m_buffer.reset(new std::uint8_t[kChunk]);
        while (length > 0) {
            const std::size_t n = static_cast<std::size_t>(std::min<std::uint64_t>(length, kChunk));
            if (ResultCode rc = readExactly(source, from, m_buffer.get(), n); rc != ResultCode::Success)
                return fail(rc, "the archive could not be read");
            out.write(m_buffer.get(), n);
            if (out.error() != ResultCode::Success)
                return writeFailed(out);
            from += n;
            length -= n;
            m_progress.addOutput(n);
            m_progress.global(false);
            if (m_engine.Abort.load())
                return ResultCode::Aborted;
        }
        return ResultCode::Success;
    }

    static constexpr std::size_t kChunk = 1 << 20;
    ZipEngine& m_engine;
    OperationScope& m_scope;
    Progress m_progress;
    std::unique_ptr<std::uint8_t[]> m_buffer;
};
}  // namespace

int ZipEngine::RemoveArchiveFiles() {
    return runOperation(*this, Operation::Remove, [this](OperationScope& scope) {
        Remover remover(*this, scope);
        return remover.run();
    });
}

}  // namespace qb::engine
