#pragma once
// The engine's result codes. Each number has one meaning for good: never reuse
// a retired number for something else. 0 is success; 526 and 527 are the two
// benign results that callers treat as success.

#include <string>

namespace qb::engine {

enum class ResultCode : int {
    Success = 0,

    // Problems with the archive itself: the operation ends.
    ArchiveNotFound = 500,      // no file at ZipFilename
    ArchiveUnreadable = 501,    // a folder, no permission, an I/O error
    NotAZipArchive = 502,       // no end-of-central-directory record
    DamagedArchive = 503,       // headers or offsets that do not add up
    MissingSplitPart = 504,     // a part of a split archive could not be found
    NoArchiveName = 505,        // ZipFilename is empty
    DirectoryTooLarge = 506,    // the central directory declares more entries or bytes than the file holds
    OverlappingEntries = 507,   // entries share their data (a zip bomb): refused

    // Problems with one entry or one file: the run goes on, the result says so.
    PathTooLong = 509,          // a name longer or deeper than the file system allows: refused
    CrcError = 510,             // decoded cleanly, but the CRC-32 differs (or the data runs past its size)
    WrongPassword = 511,
    UnsupportedMethod = 512,
    UnsupportedEncryption = 513,
    UnsafeEntryName = 514,      // entry would land outside the destination: refused
    SourceFileUnreadable = 515, // a file to add is missing or unreadable
    BrokenStream = 516,         // the compressed data cannot be decoded
    AuthenticationFailed = 517, // a WinZip AES entry's authentication code does not match: the data was changed
    TruncatedEntry = 518,       // the data ends before its stated size, or the file ends inside it

    // Writing.
    CannotCreateOutput = 520,
    WriteError = 521,           // a write failure (a full disk while writing an archive)
    InvalidSfxModule = 522,
    RepairLostEntries = 523,    // a repaired copy was written, but some entries were lost
    DiskFull = 524,             // extraction stopped before the disk was full

    // Benign results.
    FilesSkipped = 526,
    NothingToDo = 527,

    // Control.
    Aborted = 530,
    Busy = 531,                 // another operation of this instance is still running
    InvalidArgument = 532,
    NotSupported = 533,         // the operation is not available in this build
    InternalError = 599,
};

// True for 0, 526 and 527.
bool isSuccess(ResultCode code);
inline bool isSuccess(int code) { return isSuccess(static_cast<ResultCode>(code)); }

// Short English description of a code; unknown codes get a generic text with the number.
std::string describeResult(int code);

}  // namespace qb::engine
