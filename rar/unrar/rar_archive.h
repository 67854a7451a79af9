#pragma once
// RarArchive: one open archive behind a library handle. It reads the entries
// through libarchive's RAR and RAR 5 readers, with the volumes fed by our own
// callbacks (so a missing or wrong volume can be asked for), and adds what
// libarchive leaves out: header fields, comments, encryption checks, the
// per-entry size check, and safe output.
//
// Not thread-safe: one handle is used by one thread at a time. Nothing throws
// out of the public functions; every failure is an ERAR_* code.

#include "rar/unrar/rar_headers.h"
#include "rar/unrar/safe_output.h"
#include "rar/unrar/unrar_api.h"

#include <clocale>
#include <memory>
#include <optional>
#include <string>
#include <vector>

struct archive;
struct archive_entry;

namespace qb::unrar {

struct OpenRequest {
    std::string path;       // UTF-8
    unsigned mode = RAR_OM_EXTRACT;
    UNRARCALLBACK callback = nullptr;
    LPARAM userData = 0;
    bool keepBroken = false;  // ROADOF_KEEPBROKEN: keep what a damaged entry gave
};

struct OpenOutcome {
    unsigned result = ERAR_SUCCESS;
    unsigned flags = 0;        // ROADF_*
    bool hasComment = false;
    std::string comment;       // raw bytes as stored (UTF-8 for RAR 5)
    unsigned commentState = 0; // 0 none, 1 read, else an ERAR_* code
};

// Everything a header record reports about one entry.
struct EntryHeader {
    std::string arcName;
    std::string name;          // '/' separated, UTF-8 when the archive says so
    unsigned flags = 0;
    std::uint64_t packSize = 0;
    std::uint64_t unpSize = 0;
    unsigned hostOs = 3;
    unsigned crc = 0;
    unsigned dosTime = 0;
    unsigned unpVer = 29;
    unsigned method = 0x33;
    unsigned attr = 0;
    unsigned dictKB = 0;
    unsigned redirType = 0;
    std::string redirTarget;
    bool dirTarget = false;
    unsigned hashType = 0;     // RAR_HASH_*
    std::string hash;          // BLAKE2sp, 32 bytes, when hashType says so
    std::uint64_t mtime = 0, ctime = 0, atime = 0;  // Windows FILETIME
};

class RarArchive {
public:
    ~RarArchive();

    OpenOutcome open(const OpenRequest& request);
    int readHeader(EntryHeader& header);
    // `destPath`/`destName`: nothing when the caller passed NULL.
    int processFile(int operation, const std::optional<std::string>& destPath, const std::optional<std::string>& destName);
    void setCallback(UNRARCALLBACK callback, LPARAM userData) {
        m_callback = callback;
        m_userData = userData;
    }
    void setChangeVolProc(CHANGEVOLPROC proc) { m_changeVolProc = proc; }
    void setProcessDataProc(PROCESSDATAPROC proc) { m_processDataProc = proc; }
    void setPassword(const std::string& password) {
        m_password = password;
        m_passwordSet = true;
    }

    // libarchive's client callbacks (see rar_archive.cpp).
    struct Slot {
        RarArchive* owner = nullptr;
        std::size_t index = 0;
        std::string path;
        int fd = -1;
        bool validated = false;
    };
    int openSlot(Slot& slot);
    void closeSlot(Slot& slot);
    long readSlot(Slot& slot, const void** buffer);
    std::int64_t skipSlot(Slot& slot, std::int64_t request);

private:
    class LocaleScope;

    void buildVolumeList(const ScannedVolume& first);
    void decodeComment(const ScannedComment& comment, OpenOutcome& out);
    bool startReader();
    void stopReader();
    bool reopenAndSkip();
    bool askForVolume(std::string& name, int mode);
    bool obtainPassword();
    bool deliver(const void* data, std::size_t size);
    int dataFailure() const;
    int skipData();
    int extractEntry(int operation, const std::optional<std::string>& destPath, const std::optional<std::string>& destName);
    const ScannedEntry* scannedForCurrent() const;
    OutputAttributes attributesOfCurrent() const;
    int keepBroken(std::optional<OutputFile>& out, int code);

    std::string m_firstPath;
    unsigned m_mode = RAR_OM_EXTRACT;
    UNRARCALLBACK m_callback = nullptr;
    LPARAM m_userData = 0;
    CHANGEVOLPROC m_changeVolProc = nullptr;
    PROCESSDATAPROC m_processDataProc = nullptr;
    std::string m_password;
    bool m_passwordSet = false;
    bool m_keepBroken = false;

    ScannedVolume m_main;
    std::vector<std::unique_ptr<Slot>> m_slots;
    std::vector<ScannedEntry> m_entries;  // whole files, in order
    bool m_entriesComplete = false;       // every volume was walked without damage

    struct archive* m_reader = nullptr;
    struct archive_entry* m_entry = nullptr;
    bool m_haveHeader = false;
    std::size_t m_consumed = 0;  // headers handed out so far
    bool m_needReopen = false;
    bool m_dead = false;
    bool m_volumeRefused = false;
    bool m_readError = false;
    locale_t m_utf8 = nullptr;
    std::unique_ptr<char[]> m_buffer;
};

}  // namespace qb::unrar
