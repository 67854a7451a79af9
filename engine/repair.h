#pragma once
// Recovering the entries of a damaged archive, for WriteArchiveAs.
//
// The central directory is used when it can be read to its end; otherwise
// the file is scanned for local headers, and each one found becomes an entry
// (its sizes from the header, or, when the header defers them to a data
// descriptor, from the first descriptor whose packed size matches the
// distance to it). Either way an entry is kept only when its data checks
// out: it lies inside the file and, unless it is encrypted (which needs the
// password) or uses a method the engine cannot decode, it decompresses to the
// stored size and CRC. Everything else counts as lost.

#include "byte_source.h"
#include "central_entry.h"
#include "result_codes.h"

#include <atomic>
#include <cstdint>
#include <string>
#include <vector>

namespace qb::engine {

struct Recovery {
    std::vector<CentralEntry> entries;  // in archive order, each one checked
    std::uint64_t lost = 0;             // entries seen that could not be kept
    bool scanned = false;               // the local headers were scanned
    std::string rawComment;             // the archive comment, when the directory was read
    std::string firstProblem;           // what was wrong first, for the detail text
};

// Success (even with losses: see Recovery::lost), Aborted, or the source's
// read error. NotAZipArchive when nothing at all looks like an entry.
ResultCode recoverEntries(ByteSource& source, const std::atomic<bool>& abort, Recovery& out);

// Decompresses the entry and compares size and CRC, as testing does.
// Success; the data's damage (CrcError, BrokenStream, TruncatedEntry);
// UnsupportedMethod / UnsupportedEncryption when it cannot be checked;
// DamagedArchive when its local header is missing. On failure, detail (when
// given) says what is wrong, naming the entry.
ResultCode checkEntryData(ByteSource& source, const CentralEntry& entry, const std::atomic<bool>& abort,
                          std::string* detail = nullptr);

}  // namespace qb::engine
