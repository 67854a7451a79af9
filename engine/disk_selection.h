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
#include <string_view>
#include <vector>

namespace qb::engine {

// One file, folder or link of a selection. Its path is kept in the
// selection's text, so a tree of many files costs little more than the
// bytes of its paths.
struct DiskFile {
    std::uint64_t pathAt = 0;    // where its absolute path starts in DiskSelection::text
    std::uint32_t pathLength = 0;
    std::uint32_t nameStart = 0; // the stored name is the path from here on (plus '/' for a folder)
    std::uint32_t mode = 0;      // st_mode (lstat)
    std::uint32_t mtimeNanos = 0;
    std::int64_t size = 0;       // bytes; the target's length for a link; 0 for a folder
    std::int64_t mtime = 0;      // seconds since 1970 UTC
    std::int64_t atime = 0;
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
    std::string text;                     // the files' paths, each followed by a NUL
    std::vector<std::string> missing;     // lines naming nothing that exists, or unreadable folders
    std::uint64_t duplicateNames = 0;     // later files whose stored name was already taken (left out)

    // Absolute path, NUL-terminated (usable as a C string).
    const char* sourcePath(const DiskFile& file) const { return text.data() + file.pathAt; }
    std::string_view sourcePathView(const DiskFile& file) const { return {sourcePath(file), file.pathLength}; }
    // The name the file would be stored under; folders end with '/'.
    std::string storedName(const DiskFile& file) const;
    // The stored name without a folder's trailing '/'.
    std::string_view storedStem(const DiskFile& file) const {
        return sourcePathView(file).substr(file.nameStart);
    }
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
