#pragma once
// ArchiveReplacer: writes a new archive beside (or, when allowed, in the
// temporary folder on the same file system as) the one it replaces, then puts
// it in place with one rename. Until commit() succeeds the target is left byte
// for byte, whatever happens: a failed write, an abort, a full disk, or the
// process being killed (which leaves only a stray hidden temporary file).
//
// commit() flushes the new file to the disk (fsync) before the rename and the
// folder after it, so a crash right after a successful commit keeps the new
// archive, and a crash before it keeps the old one. The new file gets the old
// archive's permission bits, or the usual ones for a new file.
//
// One thread at a time. The destructor discards an uncommitted file.

#include "result_codes.h"

#include <string>

namespace qb::engine {

class ArchiveReplacer {
public:
    ArchiveReplacer() = default;
    ~ArchiveReplacer();
    ArchiveReplacer(const ArchiveReplacer&) = delete;
    ArchiveReplacer& operator=(const ArchiveReplacer&) = delete;

    // Creates the temporary file for target. With useTempFolder and a usable
    // tempFolder on the target's file system, it goes there; else beside the
    // target. Success or CannotCreateOutput (detail() says why).
    ResultCode begin(const std::string& target, bool useTempFolder, const std::string& tempFolder);

    // Makes the new file executable (a self-extractor), within the umask.
    void makeExecutable();

    // The temporary file's descriptor, open for writing at offset 0.
    int fd() const { return m_fd; }
    const std::string& tempPath() const { return m_tempPath; }

    // Syncs, closes and renames the temporary file over the target.
    // Success, or WriteError (the target is unchanged and the file removed).
    ResultCode commit();

    // Removes the temporary file (nothing when already committed).
    void discard();

    const std::string& detail() const { return m_detail; }

private:
    std::string m_target;
    std::string m_tempPath;
    std::string m_detail;
    int m_fd = -1;
};

}  // namespace qb::engine
