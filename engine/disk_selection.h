#pragma once
// Which files on disk a compression takes: shared by CompressFiles and
// PreviewFiles so that a preview reports exactly what a compression would add.
//
// Each line of FilesToProcess is one of:
//   - a file (or symbolic link, taken as a link): that file;
//   - a folder: the folder's own entry; with ProcessSubfolders also
//     everything below it;
//   - a folder plus a wildcard mask in the last component ("docs/*.txt"):
//     the files and folders in it whose names match; with ProcessSubfolders
//     the same mask applies in every subfolder (the walk enters every
//     subfolder, matching or not).
// Relative lines are taken against the process's current folder. FilesToExclude
// (same line format; a pattern with '/' is matched against the full path and
// the stored name, one without against the file name) and the attribute filters
// remove items; an excluded folder is not entered. Special files (devices,
// FIFOs, sockets) are never taken. Folders are walked in name order, so the
// result does not depend on the order the file system lists them in.
//
// Stored names follow docs/engine.md: with PreservePaths the path relative to
// the current folder when the file lies beneath it, else the full path without
// its leading '/'; without it, the file name alone. Names never hold "." or
// ".." components, nor a leading '/'. Folders end with '/'.

#include "result_codes.h"

#include <atomic>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace qb::engine {

struct DiskFile {
    std::string sourcePath;      // absolute, without "." or ".." components
    std::string storedName;      // as it would be stored
    std::uint32_t mode = 0;      // st_mode (lstat)
    std::int64_t size = 0;       // bytes; the target's length for a link; 0 for a folder
    std::int64_t mtime = 0;      // seconds since 1970 UTC
    std::int64_t atime = 0;
    std::int64_t ctime = 0;
    std::uint32_t mtimeNanos = 0;
    std::uint32_t uid = 0;
    std::uint32_t gid = 0;
    int attributes = 0;          // FileAttribute bits
    bool isFolder() const;
    bool isSymlink() const;
};

struct DiskSelectionOptions {
    std::string filesToProcess;
    std::string filesToExclude;
    bool preservePaths = true;
    bool processSubfolders = false;
    int requiredAttributes = 0;
    int excludedAttributes = 0;
};

struct DiskSelection {
    std::vector<DiskFile> files;          // in selection order, each source once
    std::vector<std::string> missing;     // lines naming nothing that exists, or unreadable folders
    std::uint64_t duplicateNames = 0;     // later files whose stored name was already taken (left out)
};

// Walks the selection. Success, or Aborted when abort became true. tick, when
// given, is called every few hundred items (the caller raises progress there;
// it may set abort).
ResultCode selectDiskFiles(const DiskSelectionOptions& options, const std::atomic<bool>& abort,
                           DiskSelection& out, const std::function<void()>& tick = {});

// FileAttribute bits of a file from its lstat mode and name (docs/engine.md).
int diskAttributes(std::uint32_t mode, const std::string& fileName);

// Makes a name safe to store: leading '/' and "." / ".." components are
// dropped, repeated '/' collapse. A folder keeps its trailing '/'.
// Returns an empty string when nothing is left.
std::string sanitizeStoredName(const std::string& name);

}  // namespace qb::engine
