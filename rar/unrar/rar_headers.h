#pragma once
// A light walk over the block headers of one RAR volume (RAR 1.5-4.x and RAR 5).
// libarchive decodes the data; this walk supplies what libarchive does not
// report: the archive flags, volume numbering, the comment block, and per entry
// the stored CRC, method, host OS, DOS time, attributes and the encryption of
// RAR 5 data. Every length read from the file is checked before use; a damaged
// header ends the walk with `damaged` set, never a crash.

#include <cstdint>
#include <string>
#include <vector>

namespace qb::unrar {

struct ScannedEntry {
    std::string name;          // as stored, '\' turned into '/'; RAR 4 Unicode names decoded when present
    std::uint32_t flags = 0;   // RHDF_* bits
    std::uint64_t packSize = 0;
    std::uint64_t unpSize = 0;
    std::uint32_t hostOs = 0;
    std::uint32_t crc = 0;
    bool crcPresent = false;   // RAR 5 may store a BLAKE2 hash instead, or nothing
    std::uint32_t dosTime = 0;
    std::uint32_t unpVer = 0;
    std::uint32_t method = 0;  // 0x30 (stored) .. 0x35
    std::uint32_t attr = 0;
    std::uint32_t dictKB = 0;
    std::uint64_t mtime = 0, ctime = 0, atime = 0;  // Windows FILETIME, 0 when absent
    std::uint32_t redirType = 0;
    std::string redirTarget;
    bool dirTarget = false;
    std::string hash;          // RAR 5 BLAKE2sp of the data, when stored
    bool directory = false;
    bool encrypted = false;
    bool splitBefore = false;
    bool splitAfter = false;
};

// The stored comment block: its raw data and how to decode it.
struct ScannedComment {
    bool present = false;
    int format = 0;            // 4 or 5
    std::uint32_t method = 0;  // RAR 4 method byte, or RAR 5 compression info
    std::uint32_t unpVer = 0;
    std::uint32_t crc = 0;
    std::uint64_t unpSize = 0;
    std::uint32_t fileFlags = 0;
    std::string packed;        // at most 1 MB is kept
};

struct ScannedVolume {
    int format = 0;               // 0: not a RAR archive, 4 or 5
    bool isVolume = false;
    bool notLastVolume = false;   // a later volume follows
    bool firstVolume = false;
    bool newNumbering = false;    // name.partN.rar rather than name.rNN
    bool solid = false;
    bool locked = false;
    bool recovery = false;
    bool encryptedHeaders = false;
    bool isSigned = false;
    long volumeNumber = -1;       // from 0; -1 when the volume does not say
    bool damaged = false;         // the walk stopped at a bad or truncated header
    std::int64_t markerOffset = 0;
    ScannedComment comment;
    std::vector<ScannedEntry> entries;  // file headers in order, continuations included
};

// Walks the headers of the volume at `path`. Returns false when the file cannot
// be opened (errno set); a file that is not RAR gives format 0.
bool scanVolume(const std::string& path, ScannedVolume& out);

std::uint32_t crc32Update(std::uint32_t crc, const void* data, std::size_t size);

// Local time as an MS-DOS date/time word pair; 0 for times before 1980.
std::uint32_t unixToDosTime(std::int64_t seconds);
std::int64_t dosToUnixTime(std::uint32_t dos);
std::uint64_t unixToFileTime(std::int64_t seconds, std::uint32_t nanoseconds);

}  // namespace qb::unrar
