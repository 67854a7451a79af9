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

    // ---- Operations. -------------------------------------------------------
    // Each returns a ResultCode value and raises ProcessCompleted once, just
    // before it returns, while CurrentOperation() still reports it. Common to
    // all, and left out of the lists below:
    //   - a call made while another operation of this instance runs returns
    //     Busy at once, and raises nothing (not even ProcessCompleted);
    //   - Abort is cleared when the call starts and polled at safe points as
    //     the work goes; an abort seen there ends the call with Aborted;
    //   - an exception, a handler's included, ends the call with InternalError;
    //   - DiskNotEmpty is never raised, and BasePath, ZipOpenedFiles and
    //     SpanMultipleDisks are never read (archives are written in one piece).
    // Properties are read as the work reaches them, not all at the start: a
    // handler should change none while an operation runs.

    // ListArchive: ListingFile for each entry of ZipFilename that FilesToProcess
    // selects (every entry when it is empty), in directory order. Reads only
    // the central directory.
    //   reads    ZipFilename, FilesToProcess
    //   ignores  the rest
    //   raises   ListingFile; GlobalStatus (before the first entry, every
    //            ~100 ms, after the last); InsertDisk (a missing part of a split set)
    //   never    PreviewingFile, ZipPreprocessingFile, TestingFile, RemovingFile,
    //            FileStatus, InvalidPassword
    //   returns  Success; NothingToDo (the archive has entries, none selected);
    //            NoArchiveName, ArchiveNotFound, ArchiveUnreadable,
    //            NotAZipArchive, DamagedArchive, MissingSplitPart
    int ListArchive();

    // CompressFiles: adds the files FilesToProcess selects to ZipFilename (a new
    // archive when nothing is there), writing a whole new file that replaces
    // the old one only once it is complete; old entries are copied raw.
    //   reads    ZipFilename, FilesToProcess, FilesToExclude, PreservePaths,
    //            ProcessSubfolders, RequiredFileAttributes,
    //            ExcludedFileAttributes, OverwriteArchive, SkipIfExisting,
    //            SkipIfNotExisting, SkipIfOlderDate, SkipIfOlderVersion,
    //            CompressionLevel (clamped to 0..9), ExtraHeaders,
    //            EncryptionPassword, Encryption, UseTempFile, TempFolder,
    //            ThreadCount
    //   ignores  the rest (UnzipToFolder, the Sfx properties)
    //   raises   ZipPreprocessingFile (each selected file, before any file is
    //            read);
    //            FileStatus (each file added, bFileCompleted; before that,
    //            after each block of a file over 2 MiB); GlobalStatus (every
    //            ~100 ms from the walk on, and once the archive is written)
    //   never    ListingFile, PreviewingFile, TestingFile, RemovingFile,
    //            InsertDisk, InvalidPassword (old entries are never decoded)
    //   returns  Success; FilesSkipped (a skip flag, the handler or a name
    //            already taken left a file out); NothingToDo (nothing selected:
    //            no file is written); SourceFileUnreadable (a line named
    //            nothing or a file could not be read: the others are written,
    //            and when none could be, nothing is); NoArchiveName; the old
    //            archive's ArchiveUnreadable, NotAZipArchive, DamagedArchive,
    //            MissingSplitPart (it is left as it is); CannotCreateOutput,
    //            WriteError
    int CompressFiles();

    // ExtractFiles: writes the entries FilesToProcess selects (every entry when
    // it is empty) under UnzipToFolder; no file appears before its data
    // checked out.
    //   reads    ZipFilename, FilesToProcess, UnzipToFolder (empty: the current
    //            folder), PreservePaths, SkipIfExisting, SkipIfNotExisting,
    //            SkipIfOlderDate, SkipIfOlderVersion, EncryptionPassword,
    //            ThreadCount
    //   ignores  the rest, FilesToExclude and ProcessSubfolders included
    //   raises   FileStatus (each entry as its turn comes; every ~100 ms or
    //            1 MiB within one when entries run in order; bFileCompleted
    //            once it is written, not for one skipped or failed);
    //            GlobalStatus (every ~100 ms, and at the end); InsertDisk (a
    //            missing part of a split set); InvalidPassword (a password that
    //            does not fit; asked on the calling thread in archive order)
    //   never    ListingFile, PreviewingFile, ZipPreprocessingFile,
    //            TestingFile, RemovingFile
    //   returns  Success; FilesSkipped (a skip flag left an entry out and
    //            nothing failed); NothingToDo (none selected); the first
    //            entry's failure, once every entry was tried: CrcError,
    //            BrokenStream, AuthenticationFailed, TruncatedEntry,
    //            WrongPassword, UnsupportedMethod, UnsupportedEncryption,
    //            UnsafeEntryName, DamagedArchive, CannotCreateOutput,
    //            WriteError; MissingSplitPart or ArchiveUnreadable, which end
    //            the run at once; before any entry: NoArchiveName,
    //            ArchiveNotFound, ArchiveUnreadable, NotAZipArchive,
    //            DamagedArchive, MissingSplitPart, CannotCreateOutput (the
    //            destination folder)
    int ExtractFiles();

    // RemoveArchiveFiles: writes ZipFilename again without the entries
    // FilesToProcess selects (none when it is empty); the others are copied raw.
    //   reads    ZipFilename, FilesToProcess, UseTempFile, TempFolder
    //   ignores  the rest
    //   raises   for each entry removed: FileStatus, RemovingFile, FileStatus
    //            (bFileCompleted); GlobalStatus (every ~100 ms, and at the
    //            end); InsertDisk (a missing part of a split set, which is then
    //            refused)
    //   never    ListingFile, PreviewingFile, ZipPreprocessingFile,
    //            TestingFile, InvalidPassword
    //   returns  Success; NothingToDo (none selected: the file is not
    //            touched); NotSupported (a split archive); NoArchiveName,
    //            ArchiveNotFound, ArchiveUnreadable, NotAZipArchive,
    //            DamagedArchive, MissingSplitPart; CannotCreateOutput, WriteError
    int RemoveArchiveFiles();

    // TestArchive: reads the entries FilesToProcess selects (every entry when
    // it is empty) as ExtractFiles would, checking sizes, CRCs and
    // authentication codes, and writes nothing. testAll is ignored.
    //   reads    ZipFilename, FilesToProcess, EncryptionPassword, ThreadCount
    //   ignores  the rest
    //   raises   TestingFile (each selected entry, before it is checked);
    //            FileStatus, GlobalStatus, InsertDisk and InvalidPassword as
    //            ExtractFiles does
    //   never    ListingFile, PreviewingFile, ZipPreprocessingFile, RemovingFile
    //   returns  Success; NothingToDo (none selected); the first entry's
    //            failure, once every entry was checked: CrcError, BrokenStream,
    //            AuthenticationFailed, TruncatedEntry, WrongPassword,
    //            UnsupportedMethod, UnsupportedEncryption, DamagedArchive;
    //            MissingSplitPart or ArchiveUnreadable, which end the run at
    //            once; before any entry: NoArchiveName, ArchiveNotFound,
    //            ArchiveUnreadable, NotAZipArchive, DamagedArchive,
    //            MissingSplitPart
    int TestArchive(bool testAll = true);

    // WriteArchiveAs: writes destination through a temporary file and a
    // rename, so it may be ZipFilename itself. With SfxBinaryModule set, a
    // self-extractor: the module, its settings, then every entry of
    // ZipFilename copied raw. Otherwise a repaired copy of ZipFilename: the
    // entries whose data checks out, copied raw (repair.h).
    //   reads    ZipFilename, SfxBinaryModule, UseTempFile, TempFolder; for a
    //            self-extractor also SfxDefaultPassword,
    //            SfxDefaultUnzipToFolder and the SetSfxString / SetSfxMessage texts
    //   ignores  the rest, FilesToProcess included (every entry is written)
    //   raises   GlobalStatus (every ~100 ms while entries are copied)
    //   never    ListingFile, PreviewingFile, ZipPreprocessingFile,
    //            TestingFile, RemovingFile, FileStatus, InsertDisk (split sets
    //            are not read), InvalidPassword
    //   returns  Success; InvalidArgument (destination empty); NoArchiveName,
    //            ArchiveNotFound, ArchiveUnreadable; CannotCreateOutput,
    //            WriteError; for a self-extractor also InvalidSfxModule,
    //            NotAZipArchive, DamagedArchive, MissingSplitPart; for a
    //            repaired copy also RepairLostEntries (written, but some
    //            entries were lost) and NotAZipArchive (nothing looks like an
    //            entry: nothing is written)
    int WriteArchiveAs(const std::string& destination);

    // PreviewFiles: PreviewingFile for each file CompressFiles would take with
    // the same selection properties, in the order it would add them. Reads
    // no archive. compressedSizes is ignored: sizes are the files' own.
    //   reads    FilesToProcess, FilesToExclude, PreservePaths,
    //            ProcessSubfolders, RequiredFileAttributes, ExcludedFileAttributes
    //   ignores  the rest, ZipFilename and the skip flags included
    //   raises   PreviewingFile; GlobalStatus (at most every ~100 ms during the
    //            walk of the folders, every field 0)
    //   never    ListingFile, ZipPreprocessingFile, TestingFile, RemovingFile,
    //            FileStatus, InsertDisk, InvalidPassword
    //   returns  Success; NothingToDo (nothing selected); SourceFileUnreadable
    //            (a line named nothing; the files found are still reported)
    int PreviewFiles(bool compressedSizes = false);

    // Appends specifications to FilesToProcess, one a line.
    void AddFilesToProcess(const std::string& specifications);

    // Text for a result code; kind is accepted for compatibility and ignored.
    std::string GetResultDescription(int kind, int code) const;

    // What exactly went wrong in the last operation that failed (for example
    // which header of a damaged archive is bad), for logs and the command-line
    // tool; empty when the result code says it all. Cleared when an operation starts.
    const std::string& lastResultDetail() const { return m_lastResultDetail; }

    // The entry the last operation's result is about, when that result is the
    // failure of one entry (ExtractFiles and TestArchive: the first entry that
    // failed, for example the first damaged one); empty otherwise. Set before
    // ProcessCompleted is raised; cleared when an operation starts.
    const std::string& lastResultEntry() const { return m_lastResultEntry; }

    // Self-extractor texts (intro caption and message, ...), kept by index.
    void SetSfxMessage(int index, const std::string& text);
    void SetSfxString(int index, const std::string& text);
    const std::map<int, std::string>& sfxMessages() const { return m_sfxMessages; }
    const std::map<int, std::string>& sfxStrings() const { return m_sfxStrings; }

private:
    friend class OperationScope;
    std::atomic<std::uint16_t> m_current{0};
    std::string m_lastResultDetail;
    std::string m_lastResultEntry;
    std::map<int, std::string> m_sfxMessages;
    std::map<int, std::string> m_sfxStrings;
};

}  // namespace qb::engine
