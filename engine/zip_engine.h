#pragma once
// ZipEngine: the zip component the program drives. Set properties, call one
// operation, follow its events. No Qt here.
//
// Threading: an instance is used from one thread at a time. An operation runs
// inside its call and raises every event on the calling thread before it
// returns; handlers may set Abort, and may pump the caller's event loop (the
// window does), so the engine raises GlobalStatus at least every ~100 ms
// during long work. While an operation runs, CurrentOperation() reports it and
// a second operation on the same instance is refused with ResultCode::Busy.
// Internally, CPU work may run on worker threads; events and archive writes are
// sequenced on the calling thread.

#include "engine_events.h"
#include "result_codes.h"

#include <atomic>
#include <cstdint>
#include <functional>
#include <map>
#include <string>

namespace qb::engine {

// Values of CurrentOperation().
enum class Operation : std::uint16_t {
    Idle = 0,
    Preview = 1,
    List = 2,
    Compress = 3,
    Extract = 4,
    Remove = 5,
    Test = 6,
    WriteAs = 7,
};

// Encryption written when EncryptionPassword is set.
enum class EncryptionMethod : int { Aes256 = 0, ZipCrypto = 1 };

class ZipEngine {
public:
    ZipEngine();
    ~ZipEngine();
    ZipEngine(const ZipEngine&) = delete;
    ZipEngine& operator=(const ZipEngine&) = delete;

    // ---- Properties. They keep their values between operations. ----------
    std::string ZipFilename;
    std::string FilesToProcess;      // one specification a line (CRLF or LF)
    std::string FilesToExclude;      // one specification a line
    std::string BasePath;
    std::string EncryptionPassword;
    std::string UnzipToFolder;
    std::string TempFolder;
    bool PreservePaths = true;
    bool ProcessSubfolders = false;
    bool UseTempFile = true;
    // CompressFiles makes a new archive from the selected files alone: a file
    // already at ZipFilename is neither read nor added, and is replaced only
    // once the new archive is complete (a failure or an abort leaves it as it was).
    bool OverwriteArchive = false;
    bool ZipOpenedFiles = false;
    bool SkipIfExisting = false;
    bool SkipIfNotExisting = false;
    bool SkipIfOlderDate = false;
    bool SkipIfOlderVersion = false;
    int CompressionLevel = 6;        // 0 stores, 1..9
    int ExtraHeaders = 0;            // bit set 1, 2, 4, 8
    int RequiredFileAttributes = 0;  // FileAttribute bits
    int ExcludedFileAttributes = 0;  // FileAttribute bits
    int SpanMultipleDisks = 0;
    std::string SfxBinaryModule;
    std::string SfxDefaultPassword;
    std::string SfxDefaultUnzipToFolder;
    EncryptionMethod Encryption = EncryptionMethod::Aes256;
    int ThreadCount = 0;             // worker threads for CPU work; 0 = one per core

    // Setting Abort to true stops a running operation at its next safe point.
    // Each operation clears it when it starts.
    std::atomic<bool> Abort{false};

    // 0 when idle, else the running Operation's value.
    std::uint16_t CurrentOperation() const { return m_current.load(); }

    // ---- Events. ----------------------------------------------------------
    std::function<void(ListingFileArgs&)> ListingFile;
    std::function<void(PreviewingFileArgs&)> PreviewingFile;
    std::function<void(ZipPreprocessingFileArgs&)> ZipPreprocessingFile;
    std::function<void(TestingFileArgs&)> TestingFile;
    std::function<void(RemovingFileArgs&)> RemovingFile;
    std::function<void(FileStatusArgs&)> FileStatus;
    std::function<void(GlobalStatusArgs&)> GlobalStatus;
    std::function<void(ProcessCompletedArgs&)> ProcessCompleted;
    std::function<void(InsertDiskArgs&)> InsertDisk;
    std::function<void(DiskNotEmptyArgs&)> DiskNotEmpty;
    std::function<void(InvalidPasswordArgs&)> InvalidPassword;

    // ---- Operations. Each returns a ResultCode value and raises
    // ProcessCompleted once, just before it returns, while CurrentOperation()
    // still reports it. ---------------------------------------------------

    // Raises ListingFile for each entry of ZipFilename that FilesToProcess
    // selects (every entry when it is empty). Reads only the central directory.
    int ListArchive();
    int CompressFiles();
    int ExtractFiles();
    int RemoveArchiveFiles();
    int TestArchive(bool testAll = true);
    int WriteArchiveAs(const std::string& destination);
    int PreviewFiles(bool compressedSizes = false);

    // Appends specifications to FilesToProcess, one a line.
    void AddFilesToProcess(const std::string& specifications);

    // Text for a result code; kind is accepted for compatibility and ignored.
    std::string GetResultDescription(int kind, int code) const;

    // What exactly went wrong in the last operation that failed (for example
    // which header of a damaged archive is bad), for logs and the command-line
    // tool; empty when the result code says it all. Cleared when an operation starts.
    const std::string& lastResultDetail() const { return m_lastResultDetail; }

    // Self-extractor texts (intro caption and message, ...), kept by index.
    void SetSfxMessage(int index, const std::string& text);
    void SetSfxString(int index, const std::string& text);
    const std::map<int, std::string>& sfxMessages() const { return m_sfxMessages; }
    const std::map<int, std::string>& sfxStrings() const { return m_sfxStrings; }

private:
    friend class OperationScope;
    std::atomic<std::uint16_t> m_current{0};
    std::string m_lastResultDetail;
    std::map<int, std::string> m_sfxMessages;
    std::map<int, std::string> m_sfxStrings;
};

}  // namespace qb::engine
