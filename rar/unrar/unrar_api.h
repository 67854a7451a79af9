#pragma once
// The C interface of our RAR extraction library (libunrar.so). It follows the
// widely used UnRAR library interface: the same functions, record layouts,
// open modes, operations, callback messages and result codes, so a program
// written against that interface links or dlopens this library unchanged.
//
// Text: narrow names are UTF-8; wide names are wchar_t (UTF-32 on Linux).
// Every function may be called from any thread, but one archive handle must be
// used by one thread at a time. Callbacks run on the calling thread before the
// function that triggered them returns. No function throws.

#include <stddef.h>
#include <wchar.h>

#ifdef __cplusplus
extern "C" {
#endif

#if defined(__GNUC__)
#define QB_UNRAR_EXPORT __attribute__((visibility("default")))
#else
#define QB_UNRAR_EXPORT
#endif

/* Result codes. */
#define ERAR_SUCCESS 0
#define ERAR_END_ARCHIVE 10
#define ERAR_NO_MEMORY 11
#define ERAR_BAD_DATA 12
#define ERAR_BAD_ARCHIVE 13
#define ERAR_UNKNOWN_FORMAT 14
#define ERAR_EOPEN 15
#define ERAR_ECREATE 16
#define ERAR_ECLOSE 17
#define ERAR_EREAD 18
#define ERAR_EWRITE 19
#define ERAR_SMALL_BUF 20
#define ERAR_UNKNOWN 21
#define ERAR_MISSING_PASSWORD 22
#define ERAR_EREFERENCE 23
#define ERAR_BAD_PASSWORD 24
#define ERAR_LARGE_DICT 25

/* Open modes. */
#define RAR_OM_LIST 0
#define RAR_OM_EXTRACT 1
#define RAR_OM_LIST_INCSPLIT 2

/* RARProcessFile operations. */
#define RAR_SKIP 0
#define RAR_TEST 1
#define RAR_EXTRACT 2

/* Volume callback modes. */
#define RAR_VOL_ASK 0
#define RAR_VOL_NOTIFY 1

#define RAR_DLL_VERSION 8

/* RARHeaderDataEx.HashType */
#define RAR_HASH_NONE 0
#define RAR_HASH_CRC32 1
#define RAR_HASH_BLAKE2 2

/* RARHeaderData(Ex).Flags */
#define RHDF_SPLITBEFORE 0x01
#define RHDF_SPLITAFTER 0x02
#define RHDF_ENCRYPTED 0x04
#define RHDF_SOLID 0x10
#define RHDF_DIRECTORY 0x20

/* RARHeaderDataEx.RedirType */
#define FSREDIR_NONE 0
#define FSREDIR_UNIXSYMLINK 1
#define FSREDIR_WINSYMLINK 2
#define FSREDIR_JUNCTION 3
#define FSREDIR_HARDLINK 4
#define FSREDIR_FILECOPY 5

/* RAROpenArchiveDataEx.Flags (set by the open) */
#define ROADF_VOLUME 0x0001
#define ROADF_COMMENT 0x0002
#define ROADF_LOCK 0x0004
#define ROADF_SOLID 0x0008
#define ROADF_NEWNUMBERING 0x0010
#define ROADF_SIGNED 0x0020
#define ROADF_RECOVERY 0x0040
#define ROADF_ENCHEADERS 0x0080
#define ROADF_FIRSTVOLUME 0x0100

/* RAROpenArchiveDataEx.OpFlags (set by the caller) */
#define ROADOF_KEEPBROKEN 0x0001

typedef void* HANDLE;
typedef long LPARAM;
typedef unsigned int UINT;

/* Messages of the UNRARCALLBACK. */
enum UNRARCALLBACK_MESSAGES {
    UCM_CHANGEVOLUME,   /* P1: char* volume name (1024 bytes, may be rewritten), P2: RAR_VOL_* */
    UCM_PROCESSDATA,    /* P1: unsigned char* block, P2: its size; answer -1 stops */
    UCM_NEEDPASSWORD,   /* P1: char* buffer for the password, P2: its size */
    UCM_CHANGEVOLUMEW,  /* as UCM_CHANGEVOLUME with wchar_t* */
    UCM_NEEDPASSWORDW,  /* as UCM_NEEDPASSWORD with wchar_t* */
    UCM_LARGEDICT       /* P1: dictionary size in KB, P2: the limit; answer 1 allows */
};

/* Answer -1 to cancel the operation that raised the message. */
typedef int (*UNRARCALLBACK)(UINT msg, LPARAM UserData, LPARAM P1, LPARAM P2);
/* Older callbacks: answer 0 to cancel, non-zero to go on. */
typedef int (*CHANGEVOLPROC)(char* ArcName, int Mode);
typedef int (*PROCESSDATAPROC)(unsigned char* Addr, int Size);

struct RARHeaderData {
    char ArcName[260];
    char FileName[260];
    unsigned int Flags;
    unsigned int PackSize;
    unsigned int UnpSize;
    unsigned int HostOS;
    unsigned int FileCRC;
    unsigned int FileTime; /* MS-DOS date and time, local time */
    unsigned int UnpVer;
    unsigned int Method;
    unsigned int FileAttr;
    char* CmtBuf;
    unsigned int CmtBufSize;
    unsigned int CmtSize;
    unsigned int CmtState;
};

struct RARHeaderDataEx {
    char ArcName[1024];
    wchar_t ArcNameW[1024];
    char FileName[1024];
    wchar_t FileNameW[1024];
    unsigned int Flags;
    unsigned int PackSize;
    unsigned int PackSizeHigh;
    unsigned int UnpSize;
    unsigned int UnpSizeHigh;
    unsigned int HostOS;
    unsigned int FileCRC;
    unsigned int FileTime;
    unsigned int UnpVer;
    unsigned int Method;
    unsigned int FileAttr;
    char* CmtBuf;
    unsigned int CmtBufSize;
    unsigned int CmtSize;
    unsigned int CmtState;
    unsigned int DictSize; /* KB */
    unsigned int HashType;
    char Hash[32];
    unsigned int RedirType;
    wchar_t* RedirName; /* caller's buffer, or NULL */
    unsigned int RedirNameSize;
    unsigned int DirTarget;
    unsigned int MtimeLow; /* Windows FILETIME: 100 ns units since 1601 */
    unsigned int MtimeHigh;
    unsigned int CtimeLow;
    unsigned int CtimeHigh;
    unsigned int AtimeLow;
    unsigned int AtimeHigh;
    unsigned int Reserved[988];
};

struct RAROpenArchiveData {
    char* ArcName;
    unsigned int OpenMode;
    unsigned int OpenResult;
    char* CmtBuf;
    unsigned int CmtBufSize;
    unsigned int CmtSize;
    unsigned int CmtState;
};

struct RAROpenArchiveDataEx {
    char* ArcName;
    wchar_t* ArcNameW;
    unsigned int OpenMode;
    unsigned int OpenResult;
    char* CmtBuf;
    unsigned int CmtBufSize;
    unsigned int CmtSize;
    unsigned int CmtState;
    unsigned int Flags;
    UNRARCALLBACK Callback;
    LPARAM UserData;
    unsigned int OpFlags;
    wchar_t* CmtBufW;
    unsigned int Reserved[25];
};

QB_UNRAR_EXPORT HANDLE RAROpenArchive(struct RAROpenArchiveData* ArchiveData);
QB_UNRAR_EXPORT HANDLE RAROpenArchiveEx(struct RAROpenArchiveDataEx* ArchiveData);
QB_UNRAR_EXPORT int RARCloseArchive(HANDLE hArcData);
QB_UNRAR_EXPORT int RARReadHeader(HANDLE hArcData, struct RARHeaderData* HeaderData);
QB_UNRAR_EXPORT int RARReadHeaderEx(HANDLE hArcData, struct RARHeaderDataEx* HeaderData);
QB_UNRAR_EXPORT int RARProcessFile(HANDLE hArcData, int Operation, char* DestPath, char* DestName);
QB_UNRAR_EXPORT int RARProcessFileW(HANDLE hArcData, int Operation, wchar_t* DestPath, wchar_t* DestName);
QB_UNRAR_EXPORT void RARSetCallback(HANDLE hArcData, UNRARCALLBACK Callback, LPARAM UserData);
QB_UNRAR_EXPORT void RARSetChangeVolProc(HANDLE hArcData, CHANGEVOLPROC ChangeVolProc);
QB_UNRAR_EXPORT void RARSetProcessDataProc(HANDLE hArcData, PROCESSDATAPROC ProcessDataProc);
QB_UNRAR_EXPORT void RARSetPassword(HANDLE hArcData, char* Password);
QB_UNRAR_EXPORT int RARGetDllVersion(void);

#ifdef __cplusplus
}
#endif
