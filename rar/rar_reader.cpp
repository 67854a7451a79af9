/*
 * Loads the RAR library with dlopen, resolves the seven functions it needs, and drives one
 * extraction per ExtractArchive call: open the archive, read each header, skip or extract the
 * entry, and report through the optional handlers. The library's callbacks carry no user pointer,
 * so a RunningSlot publishes the running reader in g_running for the run and the static callbacks
 * read it back. Entry names are compared after foldName, and concernsOneEntry decides whether a
 * failed entry ends the run.
 */
#include "rar/rar_reader.h"

#include "rar/rar_error_text.h"

#include <atomic>
#include <clocale>
#include <cstring>
#include <cwctype>
#include <dlfcn.h>
#include <memory>
#include <unistd.h>

namespace qb::rar {

namespace {

// The reader whose ExtractArchive is in progress, or nullptr; the static callbacks read it to find
// their reader.
std::atomic<RarReader*> g_running{nullptr};

// Claims the process-wide slot for one run.
class RunningSlot {
public:
    explicit RunningSlot(RarReader* reader) {
        RarReader* expected = nullptr;
        // Succeeds only when the slot is empty, so a second run, from this reader or another, is
        // refused instead of replacing the first.
        m_owned = g_running.compare_exchange_strong(expected, reader);
    }
    ~RunningSlot() {
        if (m_owned)
            g_running.store(nullptr);
    }
    bool owned() const { return m_owned; }

private:
    bool m_owned = false;
};

// Letter case folded with the C library's Unicode tables; '\' counts as '/'.
std::wstring foldName(const std::string& name) {
    // Created once and never freed; when C.UTF-8 is unavailable, decoding uses the thread's
    // current locale.
    static const locale_t utf8 = ::newlocale(LC_CTYPE_MASK, "C.UTF-8", static_cast<locale_t>(nullptr));
    std::wstring out;
    std::mbstate_t state{};
    const char* p = name.data();
    std::size_t left = name.size();
    const locale_t previous = utf8 ? ::uselocale(utf8) : nullptr;
    while (left > 0) {
        wchar_t wc = 0;
        const std::size_t n = std::mbrtowc(&wc, p, left, &state);
        // An invalid or cut-off sequence is taken one byte at a time as its own value, with the
        // shift state reset, so decoding never stops early.
        if (n == static_cast<std::size_t>(-1) || n == static_cast<std::size_t>(-2)) {
            wc = static_cast<unsigned char>(*p);
            state = std::mbstate_t{};
            ++p;
            --left;
        } else {
            const std::size_t used = n == 0 ? 1 : n;
            p += used;
            left -= used;
        }
        // Example: "Docs\Readme.TXT" and "docs/readme.txt" fold to the same string.
        out.push_back(wc == L'\\' ? L'/' : static_cast<wchar_t>(std::towlower(static_cast<wint_t>(wc))));
    }
    if (utf8)
        ::uselocale(previous);
    return out;
}

// Failures that concern the current entry only: the library has moved past it
// and the run goes on with the next one. Any other failure ends the run.
bool concernsOneEntry(int code) {
    switch (code) {
    case ERAR_BAD_DATA:
    case ERAR_ECREATE:
    case ERAR_MISSING_PASSWORD:  // encrypted, and no password can be used
    case ERAR_BAD_PASSWORD:
        return true;
    default:
        return false;
    }
}

}  // namespace

std::string executableFolder() {
    char buf[4096];
    const ssize_t n = ::readlink("/proc/self/exe", buf, sizeof buf - 1);
    if (n <= 0)
        return ".";
    // readlink writes no terminating zero, so the string is built from the returned length.
    std::string path(buf, static_cast<std::size_t>(n));
    const auto slash = path.find_last_of('/');
    // "/opt/app/bin/tool" gives "/opt/app/bin", "/tool" gives "/", and a path without '/' or a
    // failed readlink gives ".".
    return slash == std::string::npos ? "." : (slash == 0 ? "/" : path.substr(0, slash));
}

RarReader::RarReader(const std::string& preferredFolder) {
    const std::string folder = preferredFolder.empty() ? executableFolder() : preferredFolder;
    // A failed load here leaves m_loaded false and falls back to the dynamic loader's own search
    // for the bare name.
    load(folder + "/libunrar.so");
    if (!m_loaded)
        load("libunrar.so");
}

RarReader::RarReader(LoadTag, const std::string& libraryPath) { load(libraryPath); }

RarReader RarReader::fromLibraryFile(const std::string& libraryPath) { return RarReader(LoadTag{}, libraryPath); }

RarReader::RarReader(RarReader&& other) noexcept
    : ArchiveName(std::move(other.ArchiveName)),
      FilesToExtract(std::move(other.FilesToExtract)),
      TargetDir(std::move(other.TargetDir)),
      Stop(other.Stop),
      OnError(std::move(other.OnError)),
      OnComment(std::move(other.OnComment)),
      OnVolumeChange(std::move(other.OnVolumeChange)),
      OnProcessData(std::move(other.OnProcessData)),
      OnExtracting(std::move(other.OnExtracting)),
      OnReqPassword(std::move(other.OnReqPassword)),
      OnExtract(std::move(other.OnExtract)),
      m_module(other.m_module),
      m_loaded(other.m_loaded),
      m_open(other.m_open),
      m_close(other.m_close),
      m_readHeader(other.m_readHeader),
      m_processFile(other.m_processFile),
      m_setChangeVolProc(other.m_setChangeVolProc),
      m_setProcessDataProc(other.m_setProcessDataProc),
      m_setPassword(other.m_setPassword) {
    other.m_module = nullptr;
    other.m_loaded = false;
}

RarReader::~RarReader() {
    if (m_module)
        ::dlclose(m_module);
}

void RarReader::load(const std::string& path) {
    // RTLD_NOW resolves all of the library's symbols at load, so a broken library fails here and
    // not in mid-extraction.
    void* module = ::dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (!module)
        return;
    auto find = [module](const char* name) { return ::dlsym(module, name); };
    m_open = reinterpret_cast<decltype(m_open)>(find("RAROpenArchive"));
    m_close = reinterpret_cast<decltype(m_close)>(find("RARCloseArchive"));
    m_readHeader = reinterpret_cast<decltype(m_readHeader)>(find("RARReadHeader"));
    m_processFile = reinterpret_cast<decltype(m_processFile)>(find("RARProcessFile"));
    m_setChangeVolProc = reinterpret_cast<decltype(m_setChangeVolProc)>(find("RARSetChangeVolProc"));
    m_setProcessDataProc = reinterpret_cast<decltype(m_setProcessDataProc)>(find("RARSetProcessDataProc"));
    m_setPassword = reinterpret_cast<decltype(m_setPassword)>(find("RARSetPassword"));
    // All seven functions are required; if any is missing the module is closed and the reader
    // stays unloaded, so ExtractArchive raises kLibraryMissing.
    m_loaded = m_open && m_close && m_readHeader && m_processFile && m_setChangeVolProc && m_setProcessDataProc && m_setPassword;
    if (m_loaded) {
        m_module = module;
    } else {
        ::dlclose(module);
    }
}

bool RarReader::matchesFilesToExtract(const std::string& name) const {
    // Both sides are folded, so any letter case or slash style in FilesToExtract matches the
    // archive's name.
    const std::wstring wanted = foldName(name);
    for (const std::string& candidate : FilesToExtract)
        if (foldName(candidate) == wanted)
            return true;
    return false;
}

void RarReader::raiseError(int code) {
    if (OnError)
        OnError(*this, code);
}

int RarReader::volumeCallback(char* arcName, int mode) {
    RarReader* self = g_running.load();
    if (!self || !self->OnVolumeChange)
        return 0;
    try {
        return self->OnVolumeChange(*self, std::string(arcName ? arcName : ""), mode);
    } catch (...) {
        return 0;  // nothing may unwind through the library
    }
}

int RarReader::dataCallback(unsigned char* addr, int size) {
    RarReader* self = g_running.load();
    if (!self || !self->OnProcessData)
        return 1;
    // m_position counts the bytes of the current entry, this block included; ExtractArchive resets
    // it before each entry.
    self->m_position += size;
    try {
        return self->OnProcessData(*self, addr, size, self->m_position);
    } catch (...) {
        return 0;
    }
}

bool RarReader::ExtractArchive() {
    if (!m_loaded) {
        raiseError(kLibraryMissing);
        return false;
    }
    if (ArchiveName.empty()) {
        raiseError(ERAR_BAD_ARCHIVE);
        return false;
    }
    // Holds the process-wide slot until this function returns on any path, when the destructor
    // frees it.
    RunningSlot slot(this);
    if (!slot.owned()) {
        raiseError(ERAR_UNKNOWN);  // another extraction is running in this process
        return false;
    }

    auto comment = std::make_unique<RarComment>();
    // Local copies give the library writable char pointers that stay fixed even if a handler
    // changes ArchiveName or TargetDir during the run.
    std::string archiveName = ArchiveName;
    RAROpenArchiveData open{};
    open.ArcName = archiveName.data();
    open.OpenMode = RAR_OM_EXTRACT;
    open.CmtBuf = comment->buffer;
    open.CmtBufSize = sizeof comment->buffer - 1;
    HANDLE handle = m_open(&open);
    std::string target = TargetDir;
    char* destination = target.empty() ? nullptr : target.data();

    if (open.OpenResult != 0) {
        if (handle)
            m_close(handle);
        raiseError(static_cast<int>(open.OpenResult));
        return false;
    }
    if (open.CmtState == 1 && OnComment) {
        comment->size = open.CmtSize;
        OnComment(*this, *comment);
    }
    if (OnVolumeChange)
        m_setChangeVolProc(handle, &RarReader::volumeCallback);
    auto header = std::make_unique<RARHeaderData>();
    header->CmtBuf = comment->buffer;
    header->CmtBufSize = sizeof comment->buffer - 1;
    if (OnProcessData)
        m_setProcessDataProc(handle, &RarReader::dataCallback);

    bool result = true;
    // Kept across entries: a handler sees the previous password and may leave it, and the library
    // is told only when the string is non-empty.
    std::string password;
    int read = m_readHeader(handle, header.get());
    while (read == 0) {
        const std::string name(header->FileName, ::strnlen(header->FileName, sizeof header->FileName));
        // Checked after a header is read and before its entry is touched; cleared so the next run
        // starts fresh, while failures so far still decide the result.
        if (Stop) {
            Stop = false;
            m_close(handle);
            return result;
        }
        // An entry not in FilesToExtract is skipped without notifications; a failed skip ends the
        // run.
        if (!FilesToExtract.empty() && !matchesFilesToExtract(name)) {
            const int code = m_processFile(handle, RAR_SKIP, nullptr, nullptr);
            if (code != 0) {
                raiseError(code);
                m_close(handle);
                return false;
            }
            read = m_readHeader(handle, header.get());
            continue;
        }
        if (OnExtracting)
            OnExtracting(*this, *header);
        // Reset so OnProcessData positions start at this entry: after two 4096-byte blocks the
        // position is 0 + 4096 + 4096 = 8192.
        m_position = 0;
        if ((header->Flags & RHDF_ENCRYPTED) && OnReqPassword) {
            OnReqPassword(*this, *header, password);
            if (!password.empty())
                m_setPassword(handle, password.data());
        }
        const int code = m_processFile(handle, RAR_EXTRACT, destination, nullptr);
        // OnExtract follows every processed entry, with false on failure, before the failure
        // itself is reported.
        if (OnExtract)
            OnExtract(*this, *header, code == 0);
        if (code != 0) {
            result = false;
            raiseError(code);
            // Damaged data, an uncreatable file and a missing or wrong password leave the run
            // going on, but result stays false.
            if (!concernsOneEntry(code)) {
                m_close(handle);
                return false;
            }
        }
        read = m_readHeader(handle, header.get());
    }
    if (read == ERAR_BAD_DATA)
        raiseError(ERAR_BAD_DATA);
    m_close(handle);
    return result;
}

}  // namespace qb::rar
