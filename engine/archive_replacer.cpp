/*
 * Writes a replacement archive into a hidden temporary file made with mkostemp and moves it over
 * the target with rename. begin resolves the target, picks the folder for the temporary file and
 * creates it with the target's permissions; the caller writes through fd(), then calls commit, or
 * discard, which the destructor also calls. The temporary path is cleared once renamed, so a later
 * discard never removes the committed archive.
 */
#include "archive_replacer.h"

#include "file_mode.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace qb::engine {

namespace {

// "a.zip" gives ".", "/a.zip" gives "/", and "/x/a.zip" gives "/x".
std::string folderOf(const std::string& path) {
    std::size_t slash = path.rfind('/');
    if (slash == std::string::npos)
        return ".";
    return slash == 0 ? "/" : path.substr(0, slash);
}

std::string fileNameOf(const std::string& path) {
    std::size_t slash = path.rfind('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

int makeTemp(const std::string& folder, const std::string& name, std::string& pathOut) {
    // For folder "/x" and name "a.zip" the pattern is "/x/.a.zip.qbtmp-XXXXXX"; the root folder is
    // dropped so the path does not start with "//".
    std::string pattern = (folder == "/" ? std::string() : folder) + "/." + name + ".qbtmp-XXXXXX";
    // mkostemp rewrites the X's in place, so it needs a writable, terminated copy of the pattern.
    std::vector<char> buffer(pattern.begin(), pattern.end());
    buffer.push_back('\0');
    int fd = mkostemp(buffer.data(), O_CLOEXEC);
    if (fd >= 0)
        pathOut.assign(buffer.data());
    return fd;
}

void syncFolder(const std::string& folder) {
    // Failures to open or sync the folder are ignored; the rename has already happened.
    int dfd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (dfd >= 0) {
        ::fsync(dfd);
        ::close(dfd);
    }
}

}  // namespace

ArchiveReplacer::~ArchiveReplacer() { discard(); }

ResultCode ArchiveReplacer::begin(const std::string& target, bool useTempFolder, const std::string& tempFolder) {
    // Any file left from an earlier begin is removed first.
    discard();
    m_target = target;
    // Replacing a link to an archive replaces the archive, not the link.
    struct stat link {};
    if (::lstat(target.c_str(), &link) == 0 && S_ISLNK(link.st_mode)) {
        // When the link cannot be resolved, the link path itself stays the target.
        if (char* real = ::realpath(target.c_str(), nullptr)) {
            m_target = real;
            std::free(real);
        }
    }
    const std::string folder = folderOf(m_target);
    const std::string name = fileNameOf(m_target);
    struct stat folderStat {};
    if (::stat(folder.c_str(), &folderStat) != 0 || !S_ISDIR(folderStat.st_mode)) {
        m_detail = "no folder " + folder;
        return ResultCode::CannotCreateOutput;
    }
    if (useTempFolder && !tempFolder.empty()) {
        // Only on the same file system can the rename be atomic.
        struct stat tempStat {};
        std::string temp = tempFolder;
        // Trailing slashes are stripped, but "/" is kept whole.
        while (temp.size() > 1 && temp.back() == '/')
            temp.pop_back();
        // A temp folder that is missing, not a folder or on another device is passed over, and the
        // file goes beside the target.
        if (::stat(temp.c_str(), &tempStat) == 0 && S_ISDIR(tempStat.st_mode) && tempStat.st_dev == folderStat.st_dev)
            m_fd = makeTemp(temp, name, m_tempPath);
    }
    if (m_fd < 0)
        m_fd = makeTemp(folder, name, m_tempPath);
    if (m_fd < 0) {
        m_detail = "cannot create a file in " + folder + ": " + std::strerror(errno);
        return ResultCode::CannotCreateOutput;
    }
    struct stat old {};
    // Only an existing regular target lends its permission bits; otherwise the file gets 0666
    // within the umask.
    if (::stat(m_target.c_str(), &old) == 0 && S_ISREG(old.st_mode)) {
        ::fchmod(m_fd, old.st_mode & 07777);
    } else {
        ::fchmod(m_fd, 0666 & ~currentUmask());
    }
    return ResultCode::Success;
}

// Sets 0777 within the umask, replacing the bits that begin copied from the old archive.
void ArchiveReplacer::makeExecutable() {
    if (m_fd < 0)
        return;
    ::fchmod(m_fd, 0777 & ~currentUmask());
}

ResultCode ArchiveReplacer::commit() {
    if (m_fd < 0)
        return ResultCode::InternalError;
    // On a failed sync the temporary file is removed and the target is left as it was.
    if (::fsync(m_fd) != 0) {
        m_detail = std::string("cannot write ") + m_tempPath + ": " + std::strerror(errno);
        discard();
        return ResultCode::WriteError;
    }
    int rc = ::close(m_fd);
    m_fd = -1;
    // errno here comes from close or rename, whichever failed.
    if (rc != 0 || ::rename(m_tempPath.c_str(), m_target.c_str()) != 0) {
        m_detail = "cannot replace " + m_target + ": " + std::strerror(errno);
        ::unlink(m_tempPath.c_str());
        m_tempPath.clear();
        return ResultCode::WriteError;
    }
    // Cleared so discard and the destructor do not unlink this path, which now names the committed
    // archive.
    m_tempPath.clear();
    syncFolder(folderOf(m_target));
    return ResultCode::Success;
}

// A second call does nothing, because both steps reset the state they act on.
void ArchiveReplacer::discard() {
    if (m_fd >= 0) {
        ::close(m_fd);
        m_fd = -1;
    }
    if (!m_tempPath.empty()) {
        ::unlink(m_tempPath.c_str());
        m_tempPath.clear();
    }
}

}  // namespace qb::engine
