#pragma once
// ZipReader: finds an archive's central directory and streams its records.
//
// open() locates the end-of-central-directory record (behind a comment or
// trailing junk), follows Zip64 records, and works out where the central
// directory really is, which also reveals data in front of the archive (a
// self-extractor stub) whose offsets were not adjusted. next() then reads one
// record at a time through a bounded buffer: memory does not grow with the
// number of entries.
//
// Every check of untrusted bytes funnels through damaged(), which records a
// detail text and yields ResultCode::DamagedArchive.
//
// Entries must not share data: two records pointing into the same local data
// (the non-recursive zip bomb) end the reading with OverlappingEntries. The
// check keeps 16 bytes per entry; entries in file order (every ordinary
// archive) are checked as they come, others once the directory is read.
//
// Results of open(): Success; NotAZipArchive (no end record, or an empty
// file); DamagedArchive (an end record whose fields do not add up, or a file
// that starts like a ZIP archive but has no usable end record);
// DirectoryTooLarge (the end record declares a directory larger, or more
// entries, than the file has room for);
// MissingSplitPart (the last part of a split archive read on its own, with the
// central directory on another part); or the source's read error.
//
// One thread at a time; the source must outlive the reader.

#include "byte_source.h"
#include "central_entry.h"
#include "result_codes.h"

#include <cstdint>
#include <string>
#include <vector>

namespace qb::engine {

struct ArchiveLayout {
    std::uint64_t entryCount = 0;        // entries the central directory declares
    std::uint64_t centralDirOffset = 0;  // where the central directory starts in the source
    std::uint64_t centralDirSize = 0;
    std::uint64_t endRecordOffset = 0;   // where the end-of-central-directory record is
    // Added to every offset stored in the archive. Non-zero when data was put in
    // front of the archive without adjusting its offsets (a self-extractor stub).
    std::uint64_t offsetShift = 0;
    std::uint64_t trailingBytes = 0;     // junk after the end record and its comment
    bool zip64 = false;                  // Zip64 end records were used
    std::uint32_t thisDisk = 0;
    std::uint32_t centralDirDisk = 0;
    std::string rawComment;              // archive comment as stored
    std::string comment;                 // archive comment, UTF-8
};

class ZipReader {
public:
    // Bytes of central directory held at once.
    static constexpr std::size_t kBufferSize = 1 << 20;
    // How far before the longest possible comment the end record is looked for,
    // to step over junk appended after an archive.
    static constexpr std::size_t kTrailingJunkWindow = 128 * 1024;

    explicit ZipReader(ByteSource& source) : m_source(source) {}

    ResultCode open();
    const ArchiveLayout& layout() const { return m_layout; }

    // Reads the next central-directory record into entry (its strings are reused).
    // Returns false at the end of the directory or on an error; status() tells which.
    // OverlappingEntries may come with any record, or at the end of the directory.
    bool next(CentralEntry& entry);

    // Success, or the error that stopped open() or next().
    ResultCode status() const { return m_status; }
    // What was wrong, for messages; empty on success.
    const std::string& detail() const { return m_detail; }

    std::uint64_t entriesRead() const { return m_index; }
    // Lowest local-header position among the entries read so far (the size of
    // any data in front of the first entry); UINT64_MAX before the first entry.
    std::uint64_t firstEntryOffset() const { return m_firstEntryOffset; }

private:
    struct Candidate;
    ResultCode fail(ResultCode code, std::string detail);
    ResultCode damaged(std::string detail) { return fail(ResultCode::DamagedArchive, std::move(detail)); }
    ResultCode examineEndRecord(std::uint64_t position, const unsigned char* record, Candidate& out);
    ResultCode readZip64End(std::uint64_t locatorPosition, Candidate& out, bool& found);
    ResultCode hasSignatureAt(std::uint64_t position, std::uint32_t signature, bool& yes);
    bool moreEntriesThanDeclared();
    bool noteExtent(const CentralEntry& entry);
    void checkExtentsAtEnd();
    // Where disk starts in the source: 0 unless the source is a split set.
    std::uint64_t diskStart(std::uint32_t disk) const {
        return m_source.partCount() > 1 && disk < m_source.partCount() ? m_source.partStart(disk) : 0;
    }
    bool ensure(std::size_t bytes);

    ByteSource& m_source;
    ArchiveLayout m_layout;
    ResultCode m_status = ResultCode::Success;
    std::string m_detail;

    std::vector<unsigned char> m_buffer;
    std::size_t m_pos = 0;            // next unparsed byte in m_buffer
    std::size_t m_end = 0;            // end of valid bytes in m_buffer
    std::uint64_t m_fetched = 0;      // central-directory bytes read from the source so far
    std::uint64_t m_index = 0;
    std::uint64_t m_firstEntryOffset = UINT64_MAX;

    // Where each entry's local header and data lie, for the overlap check.
    struct Extent {
        std::uint64_t start;
        std::uint64_t end;
    };
    std::vector<Extent> m_extents;
    bool m_extentsInOrder = true;       // every start so far at or after the one before
    std::uint64_t m_furthestEnd = 0;    // the furthest end so far, and the entry it belongs to
    std::uint64_t m_furthestStart = 0;
    std::uint64_t m_furthestIndex = 0;
};

}  // namespace qb::engine
