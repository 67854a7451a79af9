// The exported C functions: argument checks, record filling, and a barrier
// that keeps every C++ exception inside the library.

#include "rar/unrar/rar_archive.h"
#include "rar/unrar/text.h"
#include "rar/unrar/unrar_api.h"

#include <algorithm>
#include <cstring>
#include <new>

using qb::unrar::EntryHeader;
using qb::unrar::OpenOutcome;
using qb::unrar::OpenRequest;
using qb::unrar::RarArchive;

namespace {

template <typename F>
int guarded(F&& f, int onFailure) noexcept {
    // Runs f and turns any exception into a result code: bad_alloc becomes ERAR_NO_MEMORY and
    // anything else becomes onFailure; being noexcept, nothing crosses into the C caller.
    try {
        return f();
    } catch (const std::bad_alloc&) {
        return ERAR_NO_MEMORY;
    } catch (...) {
        return onFailure;
    }
}

// A HANDLE is the RarArchive pointer itself, handed out by openArchive and deleted by
// RARCloseArchive.
RarArchive* archiveOf(HANDLE h) { return static_cast<RarArchive*>(h); }

// Fills the comment fields of an open record; sizes include the closing zero.
void fillComment(const OpenOutcome& o, char* buf, unsigned bufSize, wchar_t* bufW, unsigned& size, unsigned& state) {
    // Both outputs start at zero, so a record with no comment or no buffer reports size 0 and
    // state 0.
    size = 0;
    state = 0;
    if (!o.hasComment || (!buf && !bufW) || bufSize == 0)
        return;
    if (o.commentState != 1) {
        state = o.commentState;
        return;
    }
    const std::size_t needed = o.comment.size() + 1;
    // Example: comment "abc" with bufSize 3 needs 4, so state is ERAR_SMALL_BUF, buf gets "ab"
    // plus a zero, and size is 3.
    state = needed > bufSize ? ERAR_SMALL_BUF : 1;
    if (buf) {
        const std::size_t n = std::min<std::size_t>(o.comment.size(), bufSize - 1);
        std::memcpy(buf, o.comment.data(), n);
        buf[n] = '\0';
        size = static_cast<unsigned>(n + 1);
    }
    if (bufW) {
        const std::wstring wide = qb::unrar::utf8ToWide(o.comment);
        // The wide buffer is taken to hold bufSize wchar_t elements; when both buffers exist, size
        // follows the narrow copy.
        qb::unrar::copyWide(bufW, bufSize, wide);
        if (!buf)
            size = static_cast<unsigned>(std::min<std::size_t>(wide.size(), bufSize - 1) + 1);
    }
}

HANDLE openArchive(const OpenRequest& request, unsigned& result, OpenOutcome& outcome) {
    // The unique_ptr deletes the archive if open fails or throws; only a successful open hands the
    // pointer out.
    auto archive = std::make_unique<RarArchive>();
    outcome = archive->open(request);
    result = outcome.result;
    if (result != ERAR_SUCCESS)
        return nullptr;
    return archive.release();
}

void splitSize(std::uint64_t v, unsigned& low, unsigned& high) {
    // Splits into 32-bit halves: 0x100000005 gives low 5 and high 1.
    low = static_cast<unsigned>(v & 0xffffffffu);
    high = static_cast<unsigned>(v >> 32);
}

// The fields the plain and the extended header records share.
template <typename Record>
void fillCommonFields(Record& d, const EntryHeader& e) {
    d.HostOS = e.hostOs;
    d.FileCRC = e.crc;
    d.FileTime = e.dosTime;
    d.UnpVer = e.unpVer;
    d.Method = e.method;
    d.FileAttr = e.attr;
    d.CmtSize = 0;
    d.CmtState = 0;
}

}  // namespace

extern "C" {

HANDLE RAROpenArchive(struct RAROpenArchiveData* d) {
    if (!d)
        return nullptr;
    HANDLE h = nullptr;
    d->OpenResult = static_cast<unsigned>(guarded(
        [&] {
            OpenRequest request;
            request.path = d->ArcName ? d->ArcName : "";
            request.mode = d->OpenMode;
            OpenOutcome outcome;
            unsigned result = 0;
            h = openArchive(request, result, outcome);
            // The comment fields are filled from the outcome whatever the open result, while h
            // stays null unless the open succeeded.
            fillComment(outcome, d->CmtBuf, d->CmtBufSize, nullptr, d->CmtSize, d->CmtState);
            return static_cast<int>(result);
        },
        ERAR_UNKNOWN));
    return h;
}

HANDLE RAROpenArchiveEx(struct RAROpenArchiveDataEx* d) {
    if (!d)
        return nullptr;
    HANDLE h = nullptr;
    d->OpenResult = static_cast<unsigned>(guarded(
        [&] {
            OpenRequest request;
            // A non-empty wide name takes precedence over the narrow one, and it is read up to
            // 65536 characters.
            if (d->ArcNameW && d->ArcNameW[0])
                request.path = qb::unrar::wideToUtf8(d->ArcNameW, 65536);
            else
                request.path = d->ArcName ? d->ArcName : "";
            request.mode = d->OpenMode;
            request.callback = d->Callback;
            request.userData = d->UserData;
            request.keepBroken = (d->OpFlags & ROADOF_KEEPBROKEN) != 0;
            OpenOutcome outcome;
            unsigned result = 0;
            h = openArchive(request, result, outcome);
            d->Flags = outcome.flags;
            fillComment(outcome, d->CmtBuf, d->CmtBufSize, d->CmtBufW, d->CmtSize, d->CmtState);
            return static_cast<int>(result);
        },
        ERAR_UNKNOWN));
    return h;
}

int RARCloseArchive(HANDLE h) {
    if (!h)
        return ERAR_ECLOSE;
    return guarded(
        [&] {
            // After this the handle must not be used again; a null handle gets ERAR_ECLOSE without
            // anything being touched.
            delete archiveOf(h);
            return ERAR_SUCCESS;
        },
        ERAR_ECLOSE);
}

int RARReadHeader(HANDLE h, struct RARHeaderData* d) {
    if (!h || !d)
        return ERAR_UNKNOWN;
    return guarded(
        [&] {
            EntryHeader e;
            const int rc = archiveOf(h)->readHeader(e);
            if (rc)
                return rc;
            qb::unrar::copyNarrow(d->ArcName, sizeof d->ArcName, e.arcName);
            qb::unrar::copyNarrow(d->FileName, sizeof d->FileName, e.name);
            d->Flags = e.flags;
            unsigned high = 0;
            // The plain record has no high words, so only the low 32 bits of each size reach it;
            // the high half goes to a local that is dropped.
            splitSize(e.packSize, d->PackSize, high);
            splitSize(e.unpSize, d->UnpSize, high);
            fillCommonFields(*d, e);
            return ERAR_SUCCESS;
        },
        ERAR_UNKNOWN);
}

int RARReadHeaderEx(HANDLE h, struct RARHeaderDataEx* d) {
    if (!h || !d)
        return ERAR_UNKNOWN;
    return guarded(
        [&] {
            EntryHeader e;
            const int rc = archiveOf(h)->readHeader(e);
            if (rc)
                return rc;
            qb::unrar::copyNarrow(d->ArcName, sizeof d->ArcName, e.arcName);
            // 1024 matches the wide fields' element count; copyWide truncates longer names and
            // always terminates.
            qb::unrar::copyWide(d->ArcNameW, 1024, qb::unrar::utf8ToWide(e.arcName));
            qb::unrar::copyNarrow(d->FileName, sizeof d->FileName, e.name);
            qb::unrar::copyWide(d->FileNameW, 1024, qb::unrar::utf8ToWide(e.name));
            d->Flags = e.flags;
            splitSize(e.packSize, d->PackSize, d->PackSizeHigh);
            splitSize(e.unpSize, d->UnpSize, d->UnpSizeHigh);
            fillCommonFields(*d, e);
            d->DictSize = e.dictKB;
            d->HashType = e.hashType;
            // Zeroed first so that a hash shorter than 32 bytes leaves nothing from the caller's
            // earlier use of the record.
            std::memset(d->Hash, 0, sizeof d->Hash);
            std::memcpy(d->Hash, e.hash.data(), std::min(e.hash.size(), sizeof d->Hash));
            d->RedirType = e.redirType;
            // The redirection target is written only into a buffer the caller supplied, bounded by
            // RedirNameSize.
            if (d->RedirName && d->RedirNameSize > 0)
                qb::unrar::copyWide(d->RedirName, d->RedirNameSize, qb::unrar::utf8ToWide(e.redirTarget));
            d->DirTarget = e.dirTarget ? 1 : 0;
            splitSize(e.mtime, d->MtimeLow, d->MtimeHigh);
            splitSize(e.ctime, d->CtimeLow, d->CtimeHigh);
            splitSize(e.atime, d->AtimeLow, d->AtimeHigh);
            return ERAR_SUCCESS;
        },
        ERAR_UNKNOWN);
}

int RARProcessFile(HANDLE h, int operation, char* destPath, char* destName) {
    if (!h)
        return ERAR_UNKNOWN;
    return guarded(
        [&] {
            std::optional<std::string> path, name;
            // An empty string counts as no destination, the same as null, so processFile gets
            // nullopt in both cases.
            if (destPath && destPath[0])
                path = std::string(destPath);
            if (destName && destName[0])
                name = std::string(destName);
            return archiveOf(h)->processFile(operation, path, name);
        },
        ERAR_UNKNOWN);
}

int RARProcessFileW(HANDLE h, int operation, wchar_t* destPath, wchar_t* destName) {
    if (!h)
        return ERAR_UNKNOWN;
    return guarded(
        [&] {
            std::optional<std::string> path, name;
            if (destPath && destPath[0])
                path = qb::unrar::wideToUtf8(destPath, 65536);
            if (destName && destName[0])
                name = qb::unrar::wideToUtf8(destName, 65536);
            return archiveOf(h)->processFile(operation, path, name);
        },
        ERAR_UNKNOWN);
}

void RARSetCallback(HANDLE h, UNRARCALLBACK callback, LPARAM userData) {
    if (h)
        archiveOf(h)->setCallback(callback, userData);
}

void RARSetChangeVolProc(HANDLE h, CHANGEVOLPROC proc) {
    if (h)
        archiveOf(h)->setChangeVolProc(proc);
}

void RARSetProcessDataProc(HANDLE h, PROCESSDATAPROC proc) {
    if (h)
        archiveOf(h)->setProcessDataProc(proc);
}

void RARSetPassword(HANDLE h, char* password) {
    if (!h)
        return;
    // RARSetPassword has no result to report, so guarded only keeps exceptions inside and its code
    // is dropped.
    guarded(
        [&] {
            archiveOf(h)->setPassword(password ? password : "");
            return 0;
        },
        0);
}

int RARGetDllVersion(void) { return RAR_DLL_VERSION; }

}  // extern "C"
