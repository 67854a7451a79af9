// The archive a compression updates: the names (and times) of its entries,
// read once for the plan, and the raw copies of the entries that stay, read
// a second time in step with the writing.

#include "compressor.h"

#include "entry_copier.h"
#include "entry_info.h"

#include <cerrno>
#include <cstring>
#include <sys/stat.h>

namespace qb::engine::compress {

// The names (and, when a skip flag needs them, the times) of the entries at
// ZipFilename. Nothing to read with OverwriteArchive, no file or an empty one.
ResultCode Compressor::readExisting() {
    if (m_engine.OverwriteArchive)
        return ResultCode::Success;  // the file there is replaced, never read
    struct stat st {};
    if (::stat(m_engine.ZipFilename.c_str(), &st) != 0) {
        if (errno == ENOENT)
            return ResultCode::Success;  // a new archive
        m_scope.setDetail(m_engine.ZipFilename + ": " + std::strerror(errno));
        return ResultCode::ArchiveUnreadable;
    }
    if (S_ISREG(st.st_mode) && st.st_size == 0)
        return ResultCode::Success;  // an empty file becomes the archive
    if (ResultCode rc = FileByteSource::open(m_engine.ZipFilename, m_source); rc != ResultCode::Success) {
        m_scope.setDetail(m_engine.ZipFilename);
        return rc;
    }
    ZipReader reader(*m_source);
    if (ResultCode rc = reader.open(); rc != ResultCode::Success) {
        m_scope.setDetail(reader.detail());
        return rc;
    }
    m_archiveComment = reader.layout().rawComment;
    const bool needTimes = m_engine.SkipIfOlderDate || m_engine.SkipIfOlderVersion;
    // The declared count is only a hint: a damaged directory may claim anything.
    m_existing.reserve(static_cast<std::size_t>(std::min<std::uint64_t>(reader.layout().entryCount, 1u << 20)));
    CentralEntry entry;
    while (reader.next(entry)) {
        ExistingEntry& e = m_existing.emplace_back();
        e.index = entry.index;
        e.nameAt = m_existingNames.size();
        e.nameLength = static_cast<std::uint32_t>(entry.name.size());
        m_existingNames += entry.name;
        if (needTimes) {
            EntryInfo info;
            describeEntry(entry, info);
            e.modified = unixFromDateTime(info.dtLastModified);
        }
    }
    if (reader.status() != ResultCode::Success) {
        m_scope.setDetail(reader.detail());
        return reader.status();
    }
    return ResultCode::Success;
}

// Copies old entry index raw to out and records it in the new directory.
ResultCode Compressor::writeRaw(std::ptrdiff_t index, OutputFile& out, ZipWriter& writer) {
    // Entries are copied in directory order: step the second reader up to this one.
    const std::uint64_t wanted = m_existing[static_cast<std::size_t>(index)].index;
    if (!m_copyReader) {
        m_copyReader = std::make_unique<ZipReader>(*m_source);
        if (ResultCode rc = m_copyReader->open(); rc != ResultCode::Success) {
            m_scope.setDetail(m_copyReader->detail());
            return rc;
        }
    }
    while (!m_copyEntryValid || m_copyEntry.index < wanted) {
        if (!m_copyReader->next(m_copyEntry)) {
            m_scope.setDetail(m_copyReader->status() != ResultCode::Success ? m_copyReader->detail()
                                                                             : "the archive changed while being updated");
            return m_copyReader->status() != ResultCode::Success ? m_copyReader->status() : ResultCode::DamagedArchive;
        }
        m_copyEntryValid = true;
    }
    if (m_copyEntry.index != wanted) {
        m_scope.setDetail("the archive changed while being updated");
        return ResultCode::DamagedArchive;
    }
    EntryRecord record;
    std::string detail;
    ResultCode rc = copyEntryRaw(*m_source, m_copyEntry, out, record, detail, [&] {
        m_outputBytes = out.offset();
        maybeStatus();
        return !aborted();
    });
    if (rc != ResultCode::Success) {
        m_scope.setDetail(detail);
        return rc;
    }
    writer.addCentral(record);
    m_outputBytes = out.offset();
    return ResultCode::Success;
}

}  // namespace qb::engine::compress
