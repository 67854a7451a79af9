/*
 * Creates extracted files, folders and links below a chosen root without following symbolic links
 * in the archive-named folders, and rejects names that would leave the root. A file passes through
 * OutputFile in order: openBelow or openAt makes a hidden, randomly named temporary file with
 * O_EXCL, expectSize records its size, and write and padTo append with periodic free-space checks.
 * commit then sets the mode and time and renames the file onto its final name, and until it
 * succeeds the destructor removes the temporary file. Links are also made under a temporary name
 * and moved into place by placeFinal, which never replaces a folder.
 */
#include "rar/unrar/safe_output.h"

#include "rar/unrar/unrar_api.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <random>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>

namespace qb::unrar {

namespace {

// Cached in a function-local static, so the set-and-restore runs on the first call only and later
// umask changes are not seen.
unsigned currentUmask() {
    static const unsigned mask = [] {
        // Read once: umask() can only be read by setting it.
        const mode_t m = ::umask(022);
        ::umask(m);
        return static_cast<unsigned>(m);
    }();
    return mask;
}

// Owns one descriptor and closes it on reset or destruction; release hands ownership back as a
// plain int.
class Fd {
public:
    explicit Fd(int fd = -1) : m_fd(fd) {}
    Fd(const Fd&) = delete;
    Fd& operator=(const Fd&) = delete;
    ~Fd() { reset(-1); }
    void reset(int fd) {
        if (m_fd >= 0)
            ::close(m_fd);
        m_fd = fd;
    }
    int get() const { return m_fd; }
    int release() {
        const int fd = m_fd;
        m_fd = -1;
        return fd;
    }

private:
    int m_fd;
};

// Opens `root` (followed: the caller chose it) and then each of `folders`
// below it without following links, creating missing ones when `create`.
int openFolderChain(const std::string& root, const std::vector<std::string>& folders, bool create, Fd& out) {
    // An empty root means the current folder; each later step opens relative to the previous
    // folder's descriptor rather than by a joined path.
    Fd dir(::open(root.empty() ? "." : root.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (dir.get() < 0)
        return ERAR_ECREATE;
    for (const std::string& name : folders) {
        // O_NOFOLLOW makes a symbolic link in place of a folder fail the open.
        int fd = ::openat(dir.get(), name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
        if (fd < 0 && errno == ENOENT && create) {
            // EEXIST means another creator made the folder meanwhile; the reopen below decides.
            if (::mkdirat(dir.get(), name.c_str(), 0777) != 0 && errno != EEXIST)
                return ERAR_ECREATE;
            fd = ::openat(dir.get(), name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
        }
        if (fd < 0)
            return ERAR_ECREATE;  // a link, a file in the way, or no access
        dir.reset(fd);
    }
    out.reset(dir.release());
    return ERAR_SUCCESS;
}

// The free space is read again after this many bytes of one file.
constexpr std::int64_t kRecheckBytes = 16 << 20;

// True when `bytes` more can be written in the folder and kDiskReserve stays
// free (also when the file system does not tell its free space).
bool roomFor(int dirFd, std::uint64_t bytes) {
    struct statvfs st {};
    if (::fstatvfs(dirFd, &st) != 0)
        return true;
    // Space available to this user; e.g. 1000 free blocks of 4096 bytes give 4096000 bytes.
    const std::uint64_t free = static_cast<std::uint64_t>(st.f_bavail) * st.f_frsize;
    return free >= bytes && free - bytes >= kDiskReserve;
}

std::string tempNameFor(const std::string& finalName) {
    // One generator per thread, seeded once, so concurrent extractions share no state.
    static thread_local std::mt19937_64 random{std::random_device{}()};
    // Long names are cut to 200 bytes, so with the leading dot and the 18-byte suffix the
    // temporary name stays at most 219 bytes.
    std::string base = finalName.size() > 200 ? finalName.substr(0, 200) : finalName;
    char suffix[24];
    // 48 random bits as 12 hex digits; a value of 0x2a for a.txt gives .a.txt.00000000002a.part.
    std::snprintf(suffix, sizeof suffix, ".%012llx.part", static_cast<unsigned long long>(random() & 0xffffffffffffull));
    return "." + base + suffix;
}

// Splits "a/b/c" into its folder and leaf; the folder may be empty.
void splitPath(const std::string& path, std::string& folder, std::string& leaf) {
    const auto slash = path.find_last_of('/');
    if (slash == std::string::npos) {
        folder.clear();
        leaf = path;
    } else {
        // '/x' gives folder '/' and leaf 'x'; 'a/b/c' gives 'a/b' and 'c'.
        folder = slash == 0 ? "/" : path.substr(0, slash);
        leaf = path.substr(slash + 1);
    }
}

// Does not follow a link, so a link to a folder counts as not a folder.
bool isFolderAt(int dirFd, const std::string& name) {
    struct stat st {};
    return ::fstatat(dirFd, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0 && S_ISDIR(st.st_mode);
}

// Renames `temp` over `final` in `dirFd`; a folder of that name is never replaced.
int placeFinal(int dirFd, const std::string& temp, const std::string& final) {
    if (isFolderAt(dirFd, final)) {
        ::unlinkat(dirFd, temp.c_str(), 0);
        return ERAR_ECREATE;
    }
    // Renaming over an existing file makes ext4 flush the new data at once
    // (its replace-by-rename safeguard), which slows extraction over an
    // earlier one many times: remove the old name first.
    ::unlinkat(dirFd, final.c_str(), 0);
    // On a failed rename the temporary entry is removed, so no .part name is left behind.
    if (::renameat(dirFd, temp.c_str(), dirFd, final.c_str()) != 0) {
        ::unlinkat(dirFd, temp.c_str(), 0);
        return ERAR_ECREATE;
    }
    return ERAR_SUCCESS;
}

// Up to 16 tries when a random temporary name is already taken; any other failure ends at once.
int symlinkIn(int dirFd, const std::string& leaf, const std::string& target) {
    for (int attempt = 0; attempt < 16; ++attempt) {
        const std::string temp = tempNameFor(leaf);
        if (::symlinkat(target.c_str(), dirFd, temp.c_str()) == 0)
            return placeFinal(dirFd, temp, leaf);
        if (errno != EEXIST)
            return ERAR_ECREATE;
    }
    return ERAR_ECREATE;
}

}  // namespace

// Splits an archive name on '/' or '\\' into parts that stay below the root. Empty and '.' parts
// are dropped; an absolute name, a '..' part, a zero byte or a name with no parts left gives
// nullopt. E.g. 'a//./b' gives {a, b}, while './' gives nullopt.
std::optional<std::vector<std::string>> safeComponents(const std::string& name) {
    if (name.empty() || name[0] == '/' || name[0] == '\\')
        return std::nullopt;
    std::vector<std::string> parts;
    std::string part;
    auto flush = [&]() -> bool {
        if (part == "..")
            return false;
        if (!part.empty() && part != ".")
            parts.push_back(part);
        part.clear();
        return true;
    };
    for (const char c : name) {
        if (c == '/' || c == '\\') {
            if (!flush())
                return std::nullopt;
        } else if (c == '\0') {
            return std::nullopt;
        } else {
            part += c;
        }
    }
    if (!flush() || parts.empty())
        return std::nullopt;
    return parts;
}

// Tracks the depth below the root while walking target: it starts at the link's own depth, '..'
// goes up one and any other part down one, and the link fails once the depth drops below 0. A link
// in {a} to '../b' goes 1, 0, 1 and stays inside; '../../x' reaches -1 and fails.
bool linkStaysInside(const std::vector<std::string>& linkFolder, const std::string& target) {
    if (target.empty() || target[0] == '/' || target[0] == '\\')
        return false;
    long depth = static_cast<long>(linkFolder.size());
    std::string part;
    auto step = [&]() {
        if (part == "..")
            --depth;
        else if (!part.empty() && part != ".")
            ++depth;
        part.clear();
        return depth >= 0;
    };
    for (const char c : target) {
        if (c == '/' || c == '\\') {
            if (!step())
                return false;
        } else {
            part += c;
        }
    }
    return step();
}

// Closes the file first, then removes the temporary name unless commit renamed it.
OutputFile::~OutputFile() {
    if (m_fd >= 0)
        ::close(m_fd);
    if (!m_committed && m_dirFd >= 0 && !m_tempName.empty())
        ::unlinkat(m_dirFd, m_tempName.c_str(), 0);
    if (m_dirFd >= 0)
        ::close(m_dirFd);
}

// All but the last component are folders, created as needed; the last is the final file name,
// which must not already be a folder.
int OutputFile::openBelow(const std::string& root, const std::vector<std::string>& components) {
    if (components.empty())
        return ERAR_ECREATE;
    Fd dir;
    const std::vector<std::string> folders(components.begin(), components.end() - 1);
    if (const int rc = openFolderChain(root, folders, true, dir))
        return rc;
    m_finalName = components.back();
    if (isFolderAt(dir.get(), m_finalName))
        return ERAR_ECREATE;
    for (int attempt = 0; attempt < 16; ++attempt) {
        m_tempName = tempNameFor(m_finalName);
        // O_EXCL with O_NOFOLLOW never opens an existing file or link, and mode 0600 keeps the
        // file private until commit sets its mode.
        m_fd = ::openat(dir.get(), m_tempName.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
        if (m_fd >= 0 || errno != EEXIST)
            break;
    }
    if (m_fd < 0) {
        m_tempName.clear();
        return ERAR_ECREATE;
    }
    // The folder descriptor is kept so commit renames relative to it rather than to a path.
    m_dirFd = dir.release();
    return ERAR_SUCCESS;
}

int OutputFile::openAt(const std::string& path) {
    std::string folder, leaf;
    splitPath(path, folder, leaf);
    if (leaf.empty() || leaf == "." || leaf == "..")
        return ERAR_ECREATE;
    // The folder part is opened as a root, following links, and must already exist since no
    // folders are left to create.
    return openBelow(folder, {leaf});
}

int OutputFile::expectSize(std::uint64_t size) {
    m_expected = size;
    // Without an open folder there is nothing to check; the size is also kept for the checks in
    // write.
    return m_dirFd < 0 || roomFor(m_dirFd, size) ? ERAR_SUCCESS : ERAR_EWRITE;
}

int OutputFile::write(const void* data, std::size_t size) {
    // Checks space only when this write crosses a 16 MiB boundary: at 16,700,000 bytes written, a
    // 100,000-byte write passes 16,777,216 and triggers it.
    if (m_written / kRecheckBytes != (m_written + static_cast<std::int64_t>(size)) / kRecheckBytes) {
        const auto done = static_cast<std::uint64_t>(m_written);
        // The remaining expected bytes, or this write's size once past the expected size or
        // without one.
        const std::uint64_t rest = m_expected > done ? m_expected - done : size;
        if (!roomFor(m_dirFd, rest))
            return ERAR_EWRITE;
    }
    const auto* p = static_cast<const char*>(data);
    while (size > 0) {
        // write may store fewer bytes than asked; the loop resumes where it stopped and retries on
        // EINTR.
        const ssize_t n = ::write(m_fd, p, size);
        if (n < 0) {
            if (errno == EINTR)
                continue;
            return ERAR_EWRITE;
        }
        p += n;
        size -= static_cast<std::size_t>(n);
        m_written += n;
    }
    return ERAR_SUCCESS;
}

int OutputFile::padTo(std::int64_t offset) {
    static const char zeros[4096] = {};
    // Zero-fills up to offset in pieces of at most 4096 bytes: from 1000 to 10000 it writes 4096,
    // 4096 and 808. An offset at or below the bytes written writes nothing.
    while (m_written < offset) {
        const auto n = static_cast<std::size_t>(std::min<std::int64_t>(offset - m_written, sizeof zeros));
        if (const int rc = write(zeros, n))
            return rc;
    }
    return ERAR_SUCCESS;
}

int OutputFile::commit(const OutputAttributes& attributes) {
    // The mode is cut to permission bits and narrowed by the umask as creation would have done,
    // since the temporary file was made 0600.
    if (m_fd < 0)
        return ERAR_ECREATE;
    ::fchmod(m_fd, attributes.mode & 0777 & ~currentUmask());
    if (attributes.hasMtime) {
        // UTIME_OMIT leaves the access time unchanged; only the modification time is set.
        const struct timespec times[2] = {{0, UTIME_OMIT}, {static_cast<time_t>(attributes.mtime), attributes.mtimeNsec}};
        ::futimens(m_fd, times);
    }
    const int closed = ::close(m_fd);
    m_fd = -1;
    // On a close failure m_committed stays false, so the destructor removes the temporary file.
    if (closed != 0)
        return ERAR_ECLOSE;
    if (const int rc = placeFinal(m_dirFd, m_tempName, m_finalName))
        return rc;
    m_committed = true;
    return ERAR_SUCCESS;
}

int makeDirectoryBelow(const std::string& root, const std::vector<std::string>& components, unsigned mode) {
    Fd dir;
    if (const int rc = openFolderChain(root, components, true, dir))
        return rc;
    // 0700 is added so the owner can still enter and fill the folder; mode 0 leaves the mode
    // mkdirat gave it.
    if (mode)
        ::fchmod(dir.get(), (mode | 0700) & 0777 & ~currentUmask());
    return ERAR_SUCCESS;
}

int makeDirectoryAt(const std::string& path, unsigned mode) {
    // Follows links in path as the caller named it; an existing folder is accepted.
    if (::mkdir(path.c_str(), 0777) != 0 && errno != EEXIST)
        return ERAR_ECREATE;
    struct stat st {};
    if (::stat(path.c_str(), &st) != 0 || !S_ISDIR(st.st_mode))
        return ERAR_ECREATE;
    if (mode)
        ::chmod(path.c_str(), (mode | 0700) & 0777 & ~currentUmask());
    return ERAR_SUCCESS;
}

int makeSymlinkBelow(const std::string& root, const std::vector<std::string>& components, const std::string& target) {
    if (components.empty())
        return ERAR_ECREATE;
    Fd dir;
    const std::vector<std::string> folders(components.begin(), components.end() - 1);
    if (const int rc = openFolderChain(root, folders, true, dir))
        return rc;
    // The target is stored as given; symlinkIn does not examine it.
    return symlinkIn(dir.get(), components.back(), target);
}

int makeSymlinkAt(const std::string& path, const std::string& target) {
    std::string folder, leaf;
    splitPath(path, folder, leaf);
    Fd dir;
    // The folder must already exist; an empty folder part means the current one.
    if (leaf.empty() || openFolderChain(folder, {}, false, dir) != ERAR_SUCCESS)
        return ERAR_ECREATE;
    return symlinkIn(dir.get(), leaf, target);
}

int makeHardLinkBelow(const std::string& root, const std::vector<std::string>& components,
                      const std::vector<std::string>& targetComponents) {
    if (components.empty() || targetComponents.empty())
        return ERAR_ECREATE;
    Fd dir, targetDir;
    const std::vector<std::string> folders(components.begin(), components.end() - 1);
    const std::vector<std::string> targetFolders(targetComponents.begin(), targetComponents.end() - 1);
    // The target's folders are opened without being created.
    if (openFolderChain(root, folders, true, dir) || openFolderChain(root, targetFolders, false, targetDir))
        return ERAR_ECREATE;
    struct stat st {};
    // The target must itself be a regular file, not a link or folder.
    if (::fstatat(targetDir.get(), targetComponents.back().c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0 || !S_ISREG(st.st_mode))
        return ERAR_ECREATE;
    for (int attempt = 0; attempt < 16; ++attempt) {
        const std::string temp = tempNameFor(components.back());
        if (::linkat(targetDir.get(), targetComponents.back().c_str(), dir.get(), temp.c_str(), 0) == 0)
            return placeFinal(dir.get(), temp, components.back());
        if (errno != EEXIST)
            return ERAR_ECREATE;
    }
    return ERAR_ECREATE;
}

}  // namespace qb::unrar
