/*
 * Recovers the usable entries of an archive whose directory or data may be damaged. recoverEntries
 * trusts the central directory first and checks each listed entry by decoding its data. When the
 * directory cannot be read, it instead scans the whole file for local header signatures, parses
 * each candidate and finds deferred sizes through the data descriptor. Sound entries go to
 * Recovery::entries, while failed ones raise lost and leave their text in firstProblem if it is
 * still empty.
 */
#include "repair.h"

#include "codecs/decoder.h"
#include "entry_data_reader.h"
#include "entry_copier.h"
#include "extra_fields.h"
#include "name_decoding.h"
#include "zip_format.h"
#include "zip_reader.h"

#include <algorithm>
#include <cstring>
#include <vector>
#include <zlib.h>

namespace qb::engine {

namespace {

constexpr std::uint64_t kMax32 = 0xffffffffu;

// Reads the local header at position into entry. False when it does not look like one.
bool parseLocalHeader(ByteSource& source, std::uint64_t position, CentralEntry& entry) {
    unsigned char h[zip::kLocalHeaderSize];
    if (readExactly(source, position, h, sizeof h) != ResultCode::Success || zip::le32(h) != zip::kLocalHeaderSig)
        return false;
    const std::size_t nameLength = zip::le16(h + 26);
    const std::size_t extraLength = zip::le16(h + 28);
    // A header with an empty name is treated as a chance match of the signature, not as an entry.
    if (nameLength == 0)
        return false;
    entry = CentralEntry{};
    entry.versionNeeded = zip::le16(h + 4);
    entry.versionMadeBy = entry.versionNeeded & 0xff;  // host unknown: MS-DOS, attributes from the name
    entry.flags = zip::le16(h + 6);
    entry.method = zip::le16(h + 8);
    entry.dosTime = zip::le16(h + 10);
    entry.dosDate = zip::le16(h + 12);
    entry.crc = zip::le32(h + 14);
    entry.compressedSize = zip::le32(h + 18);
    entry.uncompressedSize = zip::le32(h + 22);
    entry.localHeaderPosition = position;
    entry.rawName.resize(nameLength);
    entry.rawExtra.resize(extraLength);
    if (readExactly(source, position + zip::kLocalHeaderSize, entry.rawName.data(), nameLength) != ResultCode::Success ||
        readExactly(source, position + zip::kLocalHeaderSize + nameLength, entry.rawExtra.data(), extraLength) !=
            ResultCode::Success)
        return false;
    Zip64Wanted wanted;
    // Zip64 values are only taken for size fields whose 32-bit value is saturated at kMax32.
    wanted.uncompressedSize = entry.uncompressedSize == kMax32;
    wanted.compressedSize = entry.compressedSize == kMax32;
    parseExtraFields(entry.rawExtra, wanted, entry.extra);
    if (entry.extra.hasZip64UncompressedSize)
        entry.uncompressedSize = entry.extra.zip64UncompressedSize;
    if (entry.extra.hasZip64CompressedSize)
        entry.compressedSize = entry.extra.zip64CompressedSize;
    // The Unicode path extra field is used only when it is valid UTF-8 and its CRC matches the raw
    // stored name, so a field that does not belong to this name is ignored. Otherwise the raw name
    // is decoded.
    if (entry.extra.hasUnicodePath && isValidUtf8(entry.extra.unicodePath) &&
        entry.extra.unicodePathCrc == crc32_z(0, reinterpret_cast<const Bytef*>(entry.rawName.data()), nameLength))
        entry.name.assign(entry.extra.unicodePath);
    else
        decodeStoredText(entry.rawName, entry.name);
    return true;
}

// Finds the data descriptor of an entry whose header deferred its sizes: the
// first descriptor signature after the data start whose packed size is the
// distance to it. Fills crc and sizes; false when there is none.
bool findDescriptor(ByteSource& source, std::uint64_t start, CentralEntry& entry) {
    std::vector<unsigned char> buffer(1 << 20);
    std::uint64_t pos = start;
    while (pos < source.size()) {
        const std::size_t want = static_cast<std::size_t>(std::min<std::uint64_t>(buffer.size(), source.size() - pos));
        if (readExactly(source, pos, buffer.data(), want) != ResultCode::Success)
            return false;
        for (std::size_t i = 0; i + 4 <= want; ++i) {
            // Testing one byte before decoding four keeps the byte-by-byte scan cheap.
            if (buffer[i] != 'P' || zip::le32(&buffer[i]) != zip::kDataDescriptorSig)
                continue;
            const std::uint64_t at = pos + i;
            DataDescriptor descriptor;
            // A signature is accepted only when the descriptor there agrees that the packed data
            // is at - start bytes long. A chance match inside compressed data usually fails this
            // test, and the scan goes on.
            if (!readDataDescriptor(source, entry, at, at - start, descriptor))
                continue;
            entry.crc = descriptor.crc;
            entry.compressedSize = descriptor.compressedSize;
            entry.uncompressedSize = descriptor.uncompressedSize;
            return true;
        }
        // A last read of fewer than four bytes cannot hold a signature, and stepping by want - 3
        // would then not move forward, so the loop ends.
        if (want < 4)
            break;
        // The last three bytes are read again. For example, with a 1 MiB window the next read
        // starts at pos + 1048573.
        pos += want - 3;  // a signature may straddle two reads
    }
    return false;
}

ResultCode keepIfSound(ByteSource& source, const CentralEntry& entry, const std::atomic<bool>& abort, Recovery& out) {
    std::uint64_t length = 0;
    std::string detail;
    // The entry's extent must be found before its data is decoded. A failure at either step counts
    // the entry as lost.
    ResultCode rc = measureEntry(source, entry, length, detail);
    if (rc == ResultCode::Success) {
        rc = checkEntryData(source, entry, abort, &detail);
        if (rc == ResultCode::UnsupportedMethod || rc == ResultCode::UnsupportedEncryption)
            rc = ResultCode::Success;  // cannot be checked here; it fits, so it is kept as it is
    }
    // Only an abort stops the whole recovery. Any other failure marks the entry as lost and still
    // returns Success, so the caller goes on to the next entry.
    if (rc == ResultCode::Aborted)
        return rc;
    if (rc == ResultCode::Success) {
        out.entries.push_back(entry);
    } else {
        ++out.lost;
        if (out.firstProblem.empty())
            out.firstProblem = detail;
    }
    return ResultCode::Success;
}

ResultCode scanLocalHeaders(ByteSource& source, const std::atomic<bool>& abort, Recovery& out) {
    out.scanned = true;
    std::vector<unsigned char> buffer(1 << 20);
    std::uint64_t pos = 0;
    // Stops once too few bytes remain for a full local header.
    while (pos + zip::kLocalHeaderSize <= source.size()) {
        if (abort.load(std::memory_order_relaxed))
            return ResultCode::Aborted;
        const std::size_t want = static_cast<std::size_t>(std::min<std::uint64_t>(buffer.size(), source.size() - pos));
        if (ResultCode rc = readExactly(source, pos, buffer.data(), want); rc != ResultCode::Success)
            return rc;
        // Unless an entry is kept, the next window starts three bytes before this one's end, so a
        // signature split across two windows is still seen.
        std::uint64_t next = pos + want - 3;
        for (std::size_t i = 0; i + 4 <= want; ++i) {
            if (buffer[i] != 'P' || zip::le32(&buffer[i]) != zip::kLocalHeaderSig)
                continue;
            CentralEntry entry;
            if (!parseLocalHeader(source, pos + i, entry))
                continue;
            const std::uint64_t start = pos + i + zip::kLocalHeaderSize + entry.rawName.size() + entry.rawExtra.size();
            // An entry whose sizes follow its data cannot be checked without them. If no matching
            // descriptor is found, the entry counts as lost and the scan moves to the next byte.
            if ((entry.flags & zip::kFlagDataDescriptor) && !findDescriptor(source, start, entry)) {
                ++out.lost;
                if (out.firstProblem.empty())
                    out.firstProblem = entry.name + ": its end cannot be found";
                continue;
            }
            const std::size_t before = out.entries.size();
            if (ResultCode rc = keepIfSound(source, entry, abort, out); rc != ResultCode::Success)
                return rc;
            if (out.entries.size() > before) {
                // Go on after the entry: its data may hold things that look like headers.
                std::uint64_t length = 0;
                std::string ignored;
                measureEntry(source, entry, length, ignored);
                // Skips the kept entry by its measured length from its header, so bytes inside its
                // data are not taken for headers. A lost entry does not skip, so a bad header
                // cannot hide the entries after it.
                next = pos + i + length;
                break;
            }
        }
        if (want < 4)
            break;
        pos = next;
    }
    return ResultCode::Success;
}

}  // namespace

ResultCode checkEntryData(ByteSource& source, const CentralEntry& entry, const std::atomic<bool>& abort,
                          std::string* detail) {
    // Encrypted data cannot be decoded without a password, so these entries return before any
    // reading.
    if (entry.flags & (zip::kFlagEncrypted | zip::kFlagStrongEncryption))
        return ResultCode::UnsupportedEncryption;
    if (!codecs::isSupportedMethod(entry.method))
        return ResultCode::UnsupportedMethod;
    // The same reading and checking as extraction and testing: local header,
    // decoder, size and CRC.
    EntryDataReader reader(source, &abort);
    // No password source is given, since encrypted entries were already turned away above.
    ResultCode rc = reader.open(entry, nullptr);
    std::vector<std::uint8_t> buffer(256 * 1024);
    while (rc == ResultCode::Success) {
        std::size_t produced = 0;
        rc = reader.read(buffer.data(), buffer.size(), produced);
        // The reader returned no more data and no error, which marks the end of the entry.
        if (rc == ResultCode::Success && produced == 0)
            return ResultCode::Success;
    }
    if (detail)
        *detail = reader.detail().empty() ? entry.name + ": " + describeResult(static_cast<int>(rc)) : reader.detail();
    return rc;
}

ResultCode recoverEntries(ByteSource& source, const std::atomic<bool>& abort, Recovery& out) {
    // The result is reset, so counts from an earlier call do not carry over.
    out = Recovery{};
    ZipReader reader(source);
    ResultCode opened = reader.open();
    if (opened == ResultCode::Success) {
        std::vector<CentralEntry> listed;
        CentralEntry entry;
        while (reader.next(entry))
            listed.push_back(entry);
        // When the directory is read to its end, each listed entry is checked and no scan runs,
        // even if every entry turns out lost.
        if (reader.status() == ResultCode::Success) {
            out.rawComment = reader.layout().rawComment;
            for (const CentralEntry& e : listed)
                if (ResultCode rc = keepIfSound(source, e, abort, out); rc != ResultCode::Success)
                    return rc;
            return ResultCode::Success;
        }
        // A directory that breaks off partway drops the entries already listed and falls back to
        // scanning, keeping the reader's detail as the reason.
        out.firstProblem = reader.detail();
    } else if (opened != ResultCode::NotAZipArchive && opened != ResultCode::DamagedArchive &&
               opened != ResultCode::DirectoryTooLarge && opened != ResultCode::OverlappingEntries &&
               opened != ResultCode::MissingSplitPart) {
        return opened;  // the file cannot even be read
    } else {
        // The open failed with one of the damage codes above, so its detail becomes the reason and
        // the scan begins.
        out.firstProblem = reader.detail();
    }
    // The scan can set firstProblem for its own first lost entry. The directory's reason is saved
    // here so it takes precedence afterwards.
    const std::string why = out.firstProblem;
    if (ResultCode rc = scanLocalHeaders(source, abort, out); rc != ResultCode::Success)
        return rc;
    // Finding nothing and losing nothing means the file holds no ZIP content at all.
    if (out.entries.empty() && out.lost == 0)
        return ResultCode::NotAZipArchive;
    if (!why.empty())
        out.firstProblem = why;
    return ResultCode::Success;
}

}  // namespace qb::engine
