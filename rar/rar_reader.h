#pragma once
// RarReader (the component RAR1): extracts the entries of a RAR archive into a
// folder through the RAR library (libunrar.so), loaded at run time. It walks
// the entries, picks the ones to extract, honours a stop request, and turns the
// library's progress into notifications for its owner.
//
// Plain C++; every notification is raised on the thread that called
// ExtractArchive, before it returns. The library's callbacks carry no context,
// so one process-wide slot names the running reader: only one extraction can
// run at a time in the process, and a second one is refused.

#include "rar/unrar/unrar_api.h"

#include <cstdint>
#include <functional>
#include <set>
#include <string>

namespace qb::rar {

// The archive comment as handed to OnComment: its size, then the buffer.
struct RarComment {
    unsigned int size = 0;
    char buffer[65536] = {};
};

class RarReader {
public:
    // Loads libunrar.so from `preferredFolder` when it is there, else by the
    // system's usual search. An empty folder means the executable's own.
    explicit RarReader(const std::string& preferredFolder = std::string());
    // Loads exactly the library file at `libraryPath` (no search).
    static RarReader fromLibraryFile(const std::string& libraryPath);
    ~RarReader();
    RarReader(RarReader&& other) noexcept;
    RarReader(const RarReader&) = delete;
    RarReader& operator=(const RarReader&) = delete;
    RarReader& operator=(RarReader&&) = delete;

    // ---- Properties. ----
    std::string ArchiveName;
    // Names of the entries to extract, with their folder part; empty: all.
    // Lookups ignore letter case and treat '\' and '/' alike.
    std::set<std::string> FilesToExtract;
    // Destination folder; empty passes no destination (the current folder).
    std::string TargetDir;
    // Stop request: honoured before the next entry, then reset to false.
    bool Stop = false;
    bool LoadedDLL() const { return m_loaded; }

    // ---- Notifications (each optional). ----
    std::function<void(RarReader& sender, int error)> OnError;
    std::function<void(RarReader& sender, RarComment& comment)> OnComment;
    // mode 0: the library asks for a volume it cannot find; 1: it switched volumes.
    std::function<int(RarReader& sender, const std::string& arcName, int mode)> OnVolumeChange;
    // `position`: bytes of the current entry handed out so far, this block included.
    std::function<int(RarReader& sender, unsigned char* addr, int blockSize, std::int64_t position)> OnProcessData;
    std::function<void(RarReader& sender, RARHeaderData& file)> OnExtracting;
    std::function<void(RarReader& sender, RARHeaderData& file, std::string& password)> OnReqPassword;
    std::function<void(RarReader& sender, RARHeaderData& file, bool result)> OnExtract;

    // Extracts ArchiveName into TargetDir. True when no failure was reported
    // for the open or for an entry. A damaged or uncreatable entry, and one
    // whose password is missing or wrong, is reported with OnError and the run
    // goes on with the next entry; any other failure ends the run.
    bool ExtractArchive();

private:
    struct LoadTag {};
    RarReader(LoadTag, const std::string& libraryPath);
    void load(const std::string& path);
    bool matchesFilesToExtract(const std::string& name) const;
    void raiseError(int code);

    static int volumeCallback(char* arcName, int mode);
    static int dataCallback(unsigned char* addr, int size);

    void* m_module = nullptr;
    bool m_loaded = false;
    HANDLE (*m_open)(RAROpenArchiveData*) = nullptr;
    int (*m_close)(HANDLE) = nullptr;
    int (*m_readHeader)(HANDLE, RARHeaderData*) = nullptr;
    int (*m_processFile)(HANDLE, int, char*, char*) = nullptr;
    void (*m_setChangeVolProc)(HANDLE, CHANGEVOLPROC) = nullptr;
    void (*m_setProcessDataProc)(HANDLE, PROCESSDATAPROC) = nullptr;
    void (*m_setPassword)(HANDLE, char*) = nullptr;
    std::int64_t m_position = 0;
};

// The folder of the running executable, from /proc/self/exe.
std::string executableFolder();

}  // namespace qb::rar
