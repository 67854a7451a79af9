#pragma once
// The events the zip engine raises while an operation runs. Each event is a
// callback taking one argument record; fields keep the names the program's
// handlers use. Fields that are references-to-answer (bRetry, sNewPassword,
// bDiskInserted, xAction, and the modifiable fields of ZipPreprocessingFile)
// are plain members the handler may overwrite before it returns.
//
// Every event is raised on the thread that called the operation, before the
// operation returns. A handler may set the engine's Abort flag.

#include "date_time.h"

#include <cstdint>
#include <functional>
#include <string>

namespace qb::engine {

// Attribute bits the engine reports and filters on (xAttributes and the
// Required/ExcludedFileAttributes properties).
enum FileAttribute : int {
    AttrReadOnly = 1,
    AttrHidden = 2,
    AttrSystem = 4,
    AttrVolume = 8,
    AttrFolder = 16,
    AttrArchive = 32,
};

// Why an entry or file was left out (xReason, with bExcluded).
enum SkipReason : int {
    SkipNone = 0,
    SkipByAttributes = 1,
    SkipByExcludeList = 2,
    SkipExisting = 3,
    SkipNotExisting = 4,
    SkipOlderDate = 5,
    SkipOlderVersion = 6,
    SkipUnsafeName = 7,
};

// What an archive entry looks like to a handler: shared by ListingFile,
// TestingFile and RemovingFile.
struct EntryInfo {
    std::string sFilename;           // the stored name, '/' separated, decoded to UTF-8
    std::string sComment;            // entry comment, decoded like the name
    std::int64_t lSize = 0;          // uncompressed bytes
    std::int64_t lCompressedSize = 0;
    int nCompressionRatio = 0;       // percent saved, 0..100
    int xAttributes = 0;             // FileAttribute bits
    std::uint32_t lCRC = 0;
    DateTime dtLastModified;
    DateTime dtLastAccessed;         // falls back to dtLastModified when not stored
    DateTime dtCreated;              // falls back to dtLastModified when not stored
    int xMethod = 0;                 // ZIP method number (0 stored, 8 deflate, ...)
    bool bEncrypted = false;
    int lDiskNumber = 0;             // disk (part) holding the entry's local header
    bool bExcluded = false;
    int xReason = SkipNone;

    // Beyond the classic set: what Linux users expect to see.
    std::uint32_t nUnixMode = 0;     // st_mode bits when the archive stored them, else 0
    bool bFolder = false;
    bool bSymlink = false;
    int nEncryptionStrength = 0;     // 0 none, 1 ZipCrypto, 128/192/256 WinZip AES,
                                     // kEncryptionUnsupported for anything else
};

// nEncryptionStrength of an entry encrypted in a way the engine cannot read
// (PKWARE strong encryption, an AES entry without a valid AES extra field).
constexpr int kEncryptionUnsupported = -1;

struct ListingFileArgs : EntryInfo {};
struct TestingFileArgs : EntryInfo {};
struct RemovingFileArgs : EntryInfo {};

struct PreviewingFileArgs {
    std::string sFilename;           // the name as it would be stored
    std::string sSourceFilename;     // the file's full path on disk
    std::int64_t lSize = 0;
    int xAttributes = 0;
    DateTime dtLastModified;
    DateTime dtLastAccessed;
    DateTime dtCreated;
    bool bExcluded = false;
    int xReason = SkipNone;
};

struct ZipPreprocessingFileArgs {
    std::string sFilename;           // in/out: the name it will be stored under
    std::string sComment;            // in/out
    std::string sSourceFilename;     // the file's full path on disk
    std::int64_t lSize = 0;
    int xAttributes = 0;             // in/out
    DateTime dtLastModified;         // in/out
    DateTime dtLastAccessed;         // in/out
    DateTime dtCreated;              // in/out
    int xMethod = 8;                 // in/out
    bool bEncrypted = false;         // in/out
    std::string sPassword;           // in/out
    bool bExcluded = false;          // in/out: true leaves the file out
    int xReason = SkipNone;
    bool bExisting = false;          // an entry of that name is already in the archive
};

struct FileStatusArgs {
    std::string sFilename;
    std::int64_t lSize = 0;
    std::int64_t lCompressedSize = 0;
    std::int64_t lBytesProcessed = 0;
    int nBytesPercent = 0;
    int nCompressionRatio = 0;
    bool bFileCompleted = false;
};

struct GlobalStatusArgs {
    std::int64_t lFilesTotal = 0;
    std::int64_t lFilesProcessed = 0;
    std::int64_t lFilesSkipped = 0;
    int nFilesPercent = 0;
    std::int64_t lBytesTotal = 0;
    std::int64_t lBytesProcessed = 0;
    std::int64_t lBytesSkipped = 0;
    int nBytesPercent = 0;
    std::int64_t lBytesOutput = 0;
    int nCompressionRatio = 0;
};

struct ProcessCompletedArgs {
    std::int64_t lFilesTotal = 0;
    std::int64_t lFilesProcessed = 0;
    std::int64_t lFilesSkipped = 0;
    std::int64_t lBytesTotal = 0;
    std::int64_t lBytesProcessed = 0;
    std::int64_t lBytesSkipped = 0;
    std::int64_t lBytesOutput = 0;
    int nCompressionRatio = 0;
    int xResult = 0;                 // the same code the operation returns
};

struct InsertDiskArgs {
    int lDiskNumber = 0;             // the part wanted, 1-based; 0 for the last part
    bool bDiskInserted = false;      // answer: true to look again
};

// The answer to DiskNotEmpty: what to do with a target medium that holds files.
enum class DiskNotEmptyAction : int {
    Erase = 0,   // empty the medium, then write
    Append = 1,  // write after what is there
    Abort = 3,   // stop the operation
};

struct DiskNotEmptyArgs {
    DiskNotEmptyAction xAction = DiskNotEmptyAction::Abort;  // answer
};

struct InvalidPasswordArgs {
    std::string sFilename;           // the entry whose password was wrong
    std::string sNewPassword;        // answer: the password to try next
    bool bRetry = false;             // answer: true to try sNewPassword
};

}  // namespace qb::engine
