#include "zip_reader.h"

#include "name_decoding.h"
#include "zip_format.h"

#include <zlib.h>

#include <algorithm>
#include <cstring>

namespace qb::engine {

using zip::le16;
using zip::le32;
using zip::le64;

namespace {
bool signatureAt(const unsigned char* p, std::uint32_t signature) { return le32(p) == signature; }

std::uint32_t crc32Of(std::string_view bytes) {
    uLong crc = crc32(0L, Z_NULL, 0);
    const auto* p = reinterpret_cast<const Bytef*>(bytes.data());
    std::size_t left = bytes.size();
    while (left > 0) {
        uInt chunk = static_cast<uInt>(std::min<std::size_t>(left, 1u << 30));
        crc = crc32(crc, p, chunk);
        p += chunk;
        left -= chunk;
    }
    return static_cast<std::uint32_t>(crc);
}

std::string entryText(std::uint64_t index) { return "entry " + std::to_string(index + 1); }
}  // namespace

// What one end-of-central-directory record says, once checked.
struct ZipReader::Candidate {
    std::uint32_t thisDisk = 0;
    std::uint32_t centralDirDisk = 0;
    std::uint64_t entryCount = 0;
    std::uint64_t centralDirSize = 0;
    std::uint64_t centralDirOffset = 0;  // as stored
    std::uint64_t endOfCentralDir = 0;   // where the records after the directory begin
    std::uint16_t commentLength = 0;
    bool zip64 = false;
    bool consistent = false;
    bool onOtherPart = false;            // the directory starts on a part we do not have
    std::uint64_t shift = 0;
    std::string problem;
    ResultCode problemCode = ResultCode::DamagedArchive;
};

ResultCode ZipReader::fail(ResultCode code, std::string detail) {
    if (m_status == ResultCode::Success) {
        m_status = code;
        m_detail = std::move(detail);
    }
    return m_status;
}

ResultCode ZipReader::hasSignatureAt(std::uint64_t position, std::uint32_t signature, bool& yes) {
    yes = false;
    if (position > m_source.size() || m_source.size() - position < 4)
        return ResultCode::Success;
    unsigned char bytes[4];
    ResultCode rc = readExactly(m_source, position, bytes, sizeof bytes);
    if (rc != ResultCode::Success)
        return rc;
    yes = signatureAt(bytes, signature);
    return ResultCode::Success;
}

ResultCode ZipReader::open() {
    const std::uint64_t size = m_source.size();
    if (size == 0)
        return fail(ResultCode::NotAZipArchive, "the file is empty");

    const std::uint64_t window =
        std::min<std::uint64_t>(size, zip::kEndOfCentralDirSize + zip::kMaxCommentLength + kTrailingJunkWindow);
    const std::uint64_t tailStart = size - window;
    std::vector<unsigned char> tail(static_cast<std::size_t>(window));
    if (ResultCode rc = readExactly(m_source, tailStart, tail.data(), tail.size()); rc != ResultCode::Success)
        return fail(rc, "the archive could not be read");

    // Scanning from the end: the consistent record whose comment reaches
    // exactly to the end of the file wins, the outermost one if several do (an
    // archive comment may itself hold a record). Failing that (junk was
    // appended), the last consistent record wins. Either way a stray signature
    // inside the comment or in trailing junk cannot hide the real record.
    bool sawOtherPart = false;
    bool sawPlausibleDamage = false;
    std::string damageText;
    ResultCode damageCode = ResultCode::DamagedArchive;
    Candidate chosen;
    std::size_t chosenPos = 0;
    if (window >= zip::kEndOfCentralDirSize) {
        for (std::size_t pos = tail.size() - zip::kEndOfCentralDirSize + 1; pos-- > 0;) {
            if (tail[pos] != 'P' || !signatureAt(&tail[pos], zip::kEndOfCentralDirSig))
                continue;
            Candidate c;
            if (ResultCode rc = examineEndRecord(tailStart + pos, &tail[pos], c); rc != ResultCode::Success)
                return fail(rc, "the archive could not be read");
            const bool reachesEnd = tailStart + pos + zip::kEndOfCentralDirSize + c.commentLength == size;
            if (c.consistent) {
                // Further back and also reaching the end means the record found
                // before lies inside this one's comment.
                if (reachesEnd || !chosen.consistent) {
                    chosen = std::move(c);
                    chosenPos = pos;
                }
                continue;
            }
            sawOtherPart = sawOtherPart || c.onOtherPart;
            // A record that reaches exactly to the end of the file is almost
            // certainly the real one, so its faults make the archive damaged
            // rather than "not a ZIP archive".
            if (reachesEnd && !sawPlausibleDamage) {
                sawPlausibleDamage = true;
                damageText = c.problem;
                damageCode = c.problemCode;
            }
        }
    }
    if (chosen.consistent) {
        m_layout.endRecordOffset = tailStart + chosenPos;
        m_layout.rawComment.assign(reinterpret_cast<const char*>(&tail[chosenPos + zip::kEndOfCentralDirSize]),
                                   chosen.commentLength);
    }

    if (!chosen.consistent) {
        if (sawOtherPart)
            return fail(ResultCode::MissingSplitPart,
                        "the central directory is on another part of a split archive");
        if (sawPlausibleDamage)
            return fail(damageCode, damageText);
        bool localHeader = false;
        if (ResultCode rc = hasSignatureAt(0, zip::kLocalHeaderSig, localHeader); rc != ResultCode::Success)
            return fail(rc, "the archive could not be read");
        bool spanMarker = false;
        if (ResultCode rc = hasSignatureAt(0, zip::kSpanningMarkerSig, spanMarker); rc != ResultCode::Success)
            return fail(rc, "the archive could not be read");
        if (localHeader || spanMarker)
            return damaged("the end of the central directory is missing (the archive may be truncated)");
        return fail(ResultCode::NotAZipArchive, "no end-of-central-directory record was found");
    }

    m_layout.entryCount = chosen.entryCount;
    m_layout.centralDirSize = chosen.centralDirSize;
    m_layout.offsetShift = chosen.shift;
    m_layout.centralDirOffset = chosen.centralDirOffset + chosen.shift;
    m_layout.zip64 = chosen.zip64;
    m_layout.thisDisk = chosen.thisDisk;
    m_layout.centralDirDisk = chosen.centralDirDisk;
    m_layout.trailingBytes = size - (m_layout.endRecordOffset + zip::kEndOfCentralDirSize + chosen.commentLength);
    decodeStoredText(m_layout.rawComment, m_layout.comment);

    m_buffer.resize(static_cast<std::size_t>(std::min<std::uint64_t>(m_layout.centralDirSize, kBufferSize)));
    return ResultCode::Success;
}

ResultCode ZipReader::examineEndRecord(std::uint64_t position, const unsigned char* record, Candidate& c) {
    const std::uint64_t size = m_source.size();
    c.thisDisk = le16(record + 4);
    c.centralDirDisk = le16(record + 6);
    c.entryCount = le16(record + 10);
    c.centralDirSize = le32(record + 12);
    c.centralDirOffset = le32(record + 16);
    c.commentLength = le16(record + 20);
    c.endOfCentralDir = position;

    if (position + zip::kEndOfCentralDirSize + c.commentLength > size) {
        c.problem = "the archive comment runs past the end of the file";
        return ResultCode::Success;
    }

    if (position >= zip::kZip64LocatorSize) {
        bool locator = false;
        if (ResultCode rc = hasSignatureAt(position - zip::kZip64LocatorSize, zip::kZip64LocatorSig, locator);
            rc != ResultCode::Success)
            return rc;
        if (locator) {
            bool found = false;
            if (ResultCode rc = readZip64End(position - zip::kZip64LocatorSize, c, found); rc != ResultCode::Success)
                return rc;
            if (!found) {
                c.problem = "the Zip64 end-of-central-directory record is missing";
                return ResultCode::Success;
            }
        }
    }

    // In a split set each disk's offsets count from the start of that disk.
    c.centralDirOffset += diskStart(c.centralDirDisk);

    if (c.thisDisk != c.centralDirDisk && m_source.partCount() == 1) {
        c.onOtherPart = true;
        c.problem = "the central directory is on another part of a split archive";
        return ResultCode::Success;
    }
    // Checked before anything is sized from them: declared sizes and counts
    // are only believed when the file has room for them.
    if (c.centralDirSize > c.endOfCentralDir) {
        c.problem = "the archive declares a central directory of " + std::to_string(c.centralDirSize) +
                    " bytes, more than the " + std::to_string(c.endOfCentralDir) + " bytes in front of its end record";
        c.problemCode = ResultCode::DirectoryTooLarge;
        return ResultCode::Success;
    }
    if (c.entryCount > c.centralDirSize / zip::kCentralHeaderSize) {
        c.problem = "the archive declares " + std::to_string(c.entryCount) + " entries, more than its central directory of " +
                    std::to_string(c.centralDirSize) + " bytes can hold";
        c.problemCode = ResultCode::DirectoryTooLarge;
        return ResultCode::Success;
    }

    // Where the directory is, against where the record says it is: the
    // difference is data put in front of the archive without adjusting offsets.
    const std::uint64_t actual = c.endOfCentralDir - c.centralDirSize;
    if (c.entryCount == 0) {
        c.consistent = true;
        return ResultCode::Success;
    }
    if (c.centralDirOffset <= actual) {
        bool yes = false;
        if (ResultCode rc = hasSignatureAt(c.centralDirOffset, zip::kCentralHeaderSig, yes); rc != ResultCode::Success)
            return rc;
        if (yes) {
            c.consistent = true;
            return ResultCode::Success;
        }
        if (actual > c.centralDirOffset) {
            if (ResultCode rc = hasSignatureAt(actual, zip::kCentralHeaderSig, yes); rc != ResultCode::Success)
                return rc;
            if (yes) {
                c.shift = actual - c.centralDirOffset;
                c.consistent = true;
                return ResultCode::Success;
            }
        }
    }
    c.problem = "the central directory is not where the end-of-central-directory record says";
    return ResultCode::Success;
}

ResultCode ZipReader::readZip64End(std::uint64_t locatorPosition, Candidate& c, bool& found) {
    found = false;
    unsigned char locator[zip::kZip64LocatorSize];
    if (ResultCode rc = readExactly(m_source, locatorPosition, locator, sizeof locator); rc != ResultCode::Success)
        return rc;
    const std::uint64_t stated = le64(locator + 8);

    // The record is where the locator says, or, when a stub was put in front
    // without adjusting offsets, right before the locator.
    unsigned char record[zip::kZip64EndOfCentralDirSize];
    std::uint64_t where = 0;
    auto tryAt = [&](std::uint64_t position, bool mustTouchLocator) -> ResultCode {
        if (position > locatorPosition || locatorPosition - position < zip::kZip64EndOfCentralDirSize)
            return ResultCode::Success;
        if (ResultCode rc = readExactly(m_source, position, record, sizeof record); rc != ResultCode::Success)
            return rc;
        if (!signatureAt(record, zip::kZip64EndOfCentralDirSig))
            return ResultCode::Success;
        const std::uint64_t recordSize = le64(record + 4);
        const std::uint64_t room = locatorPosition - position - 12;
        if (recordSize < zip::kZip64EndOfCentralDirSize - 12 || recordSize > room || (mustTouchLocator && recordSize != room))
            return ResultCode::Success;
        found = true;
        where = position;
        return ResultCode::Success;
    };
    if (ResultCode rc = tryAt(stated, false); rc != ResultCode::Success)
        return rc;
    if (!found && locatorPosition >= zip::kZip64EndOfCentralDirSize)
        if (ResultCode rc = tryAt(locatorPosition - zip::kZip64EndOfCentralDirSize, true); rc != ResultCode::Success)
            return rc;
    if (!found)
        return ResultCode::Success;

    c.zip64 = true;
    c.thisDisk = le32(record + 16);
    c.centralDirDisk = le32(record + 20);
    c.entryCount = le64(record + 32);
    c.centralDirSize = le64(record + 40);
    c.centralDirOffset = le64(record + 48);
    c.endOfCentralDir = where;
    return ResultCode::Success;
}

bool ZipReader::moreEntriesThanDeclared() {
    // Writers that leave out the Zip64 records keep only the low 16 bits of a
    // larger entry count. Go on while whole central-directory records remain
    // inside the stated directory size.
    if (m_layout.zip64 || m_layout.entryCount % 0x10000 != m_index % 0x10000)
        return false;
    const std::uint64_t remaining = (m_end - m_pos) + (m_layout.centralDirSize - m_fetched);
    if (remaining < zip::kCentralHeaderSize || !ensure(4) || !signatureAt(m_buffer.data() + m_pos, zip::kCentralHeaderSig))
        return false;
    m_layout.entryCount += 0x10000;
    return true;
}

// The local header and data of an entry span at least its fixed header and
// its packed size (the name and extra field of the local header are left out,
// so that a local name differing from the central one cannot make a false
// alarm). An entry whose data cannot lie in the file at all is damaged, which
// reading it reports; it takes no part in the check.
bool ZipReader::noteExtent(const CentralEntry& e) {
    // A lone last part of a disk set read on its own: only its own disk's data is here.
    if (m_source.partCount() <= 1 && m_layout.thisDisk != 0 && e.diskStart != m_layout.thisDisk)
        return true;
    const std::uint64_t size = m_source.size();
    const std::uint64_t start = e.localHeaderPosition;
    if (start >= size || size - start < zip::kLocalHeaderSize || size - start - zip::kLocalHeaderSize < e.compressedSize)
        return true;
    const std::uint64_t end = start + zip::kLocalHeaderSize + e.compressedSize;
    if (m_extentsInOrder && !m_extents.empty() && start < m_extents.back().start)
        m_extentsInOrder = false;
    if (m_extentsInOrder && !m_extents.empty() && start < m_furthestEnd) {
        fail(ResultCode::OverlappingEntries, "the data of " + entryText(e.index) + " overlaps that of " +
                                                 entryText(m_furthestIndex) + " (local headers at offsets " +
                                                 std::to_string(m_furthestStart) + " and " + std::to_string(start) +
                                                 ")");
        return false;
    }
    m_extents.push_back({start, end});
    if (end > m_furthestEnd) {
        m_furthestEnd = end;
        m_furthestStart = start;
        m_furthestIndex = e.index;
    }
    return true;
}

// Entries out of file order are checked once all are known.
void ZipReader::checkExtentsAtEnd() {
    if (!m_extentsInOrder) {
        std::sort(m_extents.begin(), m_extents.end(),
                  [](const Extent& a, const Extent& b) { return a.start < b.start || (a.start == b.start && a.end < b.end); });
        std::uint64_t furthest = 0, furthestStart = 0;
        for (std::size_t i = 0; i < m_extents.size(); ++i) {
            if (i > 0 && m_extents[i].start < furthest) {
                fail(ResultCode::OverlappingEntries, "the data of two entries overlap (local headers at offsets " +
                                                         std::to_string(furthestStart) + " and " +
                                                         std::to_string(m_extents[i].start) + ")");
                break;
            }
            if (m_extents[i].end > furthest) {
                furthest = m_extents[i].end;
                furthestStart = m_extents[i].start;
            }
        }
    }
    m_extents.clear();
    m_extents.shrink_to_fit();
}

bool ZipReader::ensure(std::size_t bytes) {
    std::size_t available = m_end - m_pos;
    if (available >= bytes)
        return true;
    const std::uint64_t unread = m_layout.centralDirSize - m_fetched;
    if (available + unread < bytes)
        return false;
    if (available > 0 && m_pos > 0)
        std::memmove(m_buffer.data(), m_buffer.data() + m_pos, available);
    m_pos = 0;
    m_end = available;
    const std::size_t want = static_cast<std::size_t>(std::min<std::uint64_t>(m_buffer.size() - available, unread));
    if (ResultCode rc = readExactly(m_source, m_layout.centralDirOffset + m_fetched, m_buffer.data() + m_end, want);
        rc != ResultCode::Success) {
        fail(rc, rc == ResultCode::DamagedArchive ? "the archive ends inside its central directory"
                                                  : "the central directory could not be read");
        return false;
    }
    m_end += want;
    m_fetched += want;
    return m_end >= bytes;
}

bool ZipReader::next(CentralEntry& e) {
    if (m_status != ResultCode::Success)
        return false;
    if (m_index >= m_layout.entryCount && !moreEntriesThanDeclared()) {
        if (m_status == ResultCode::Success)
            checkExtentsAtEnd();
        return false;
    }
    if (!ensure(zip::kCentralHeaderSize)) {
        damaged("the central directory ends inside " + entryText(m_index));
        return false;
    }
    const unsigned char* h = m_buffer.data() + m_pos;
    if (!signatureAt(h, zip::kCentralHeaderSig)) {
        damaged("the central-directory header of " + entryText(m_index) + " is missing");
        return false;
    }
    const std::size_t nameLength = le16(h + 28);
    const std::size_t extraLength = le16(h + 30);
    const std::size_t commentLength = le16(h + 32);
    const std::size_t recordLength = zip::kCentralHeaderSize + nameLength + extraLength + commentLength;
    if (!ensure(recordLength)) {
        damaged("the name, extra field or comment of " + entryText(m_index) + " runs past the central directory");
        return false;
    }
    h = m_buffer.data() + m_pos;

    e.index = m_index;
    e.versionMadeBy = le16(h + 4);
    e.versionNeeded = le16(h + 6);
    e.flags = le16(h + 8);
    e.method = le16(h + 10);
    e.dosTime = le16(h + 12);
    e.dosDate = le16(h + 14);
    e.crc = le32(h + 16);
    e.compressedSize = le32(h + 20);
    e.uncompressedSize = le32(h + 24);
    e.diskStart = le16(h + 34);
    e.internalAttributes = le16(h + 36);
    e.externalAttributes = le32(h + 38);
    e.localHeaderOffset = le32(h + 42);

    const char* text = reinterpret_cast<const char*>(h + zip::kCentralHeaderSize);
    e.rawName.assign(text, nameLength);
    e.rawExtra.assign(text + nameLength, extraLength);
    e.rawComment.assign(text + nameLength + extraLength, commentLength);

    Zip64Wanted wanted;
    wanted.uncompressedSize = e.uncompressedSize == zip::kZip64Marker32;
    wanted.compressedSize = e.compressedSize == zip::kZip64Marker32;
    wanted.localHeaderOffset = e.localHeaderOffset == zip::kZip64Marker32;
    wanted.diskStart = e.diskStart == zip::kZip64Marker16;
    parseExtraFields(e.rawExtra, wanted, e.extra);
    if (e.extra.hasZip64UncompressedSize)
        e.uncompressedSize = e.extra.zip64UncompressedSize;
    if (e.extra.hasZip64CompressedSize)
        e.compressedSize = e.extra.zip64CompressedSize;
    if (e.extra.hasZip64LocalHeaderOffset)
        e.localHeaderOffset = e.extra.zip64LocalHeaderOffset;
    if (e.extra.hasZip64DiskStart)
        e.diskStart = e.extra.zip64DiskStart;
    e.localHeaderPosition = e.localHeaderOffset + m_layout.offsetShift + diskStart(e.diskStart);
    m_firstEntryOffset = std::min(m_firstEntryOffset, e.localHeaderPosition);
    if (!noteExtent(e))
        return false;

    // A Unicode Path field only counts while it still describes the header
    // name: a tool that renamed the entry without updating it leaves a stale CRC.
    if (e.extra.hasUnicodePath && e.extra.unicodePathCrc == crc32Of(e.rawName) && isValidUtf8(e.extra.unicodePath))
        e.name.assign(e.extra.unicodePath);
    else
        decodeStoredText(e.rawName, e.name);
    if (commentLength == 0)
        e.comment.clear();
    else if (e.extra.hasUnicodeComment && e.extra.unicodeCommentCrc == crc32Of(e.rawComment) &&
             isValidUtf8(e.extra.unicodeComment))
        e.comment.assign(e.extra.unicodeComment);
    else
        decodeStoredText(e.rawComment, e.comment);

    m_pos += recordLength;
    ++m_index;
    return true;
}

}  // namespace qb::engine
