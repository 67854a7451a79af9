/*
 * Checks stored entry names and link targets as relative paths, then walks folders one component
 * at a time with openat and O_NOFOLLOW. safeComponents and flatName turn a stored name into usable
 * components before any file system call. openFolderAt walks those components from a duplicate of
 * the root descriptor, so the caller's rootFd is never closed. linkTargetStaysInside judges a
 * target by its text alone, counting its leading ".." components against the link's depth.
 */
#include "safe_path.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

namespace qb::engine {

namespace {
// Only the first two characters are checked, so "C:foo" counts as a drive letter as well as "C:".
bool isDriveLetter(std::string_view component) {
    return component.size() >= 2 && component[1] == ':' &&
           ((component[0] >= 'A' && component[0] <= 'Z') || (component[0] >= 'a' && component[0] <= 'z'));
}

// Calls f once for every piece between separators, empty pieces included. For example, "a//b\c"
// yields "a", "", "b", "c", and an empty name yields a single "".
template <typename F>
void forEachComponent(std::string_view name, F f) {
    std::size_t start = 0;
    // i runs one past the end so the last piece is passed to f without needing a trailing
    // separator.
    for (std::size_t i = 0; i <= name.size(); ++i) {
        if (i == name.size() || name[i] == '/' || name[i] == '\\') {
            f(name.substr(start, i - start));
            start = i + 1;
        }
    }
}
}  // namespace

ResultCode safeComponents(std::string_view name, std::vector<std::string>& out) {
    out.clear();
    if (name.find('\0') != std::string_view::npos)
        return ResultCode::UnsafeEntryName;
    if (!name.empty() && (name[0] == '/' || name[0] == '\\'))
        return ResultCode::UnsafeEntryName;
    bool unsafe = false;
    bool first = true;
    // Components keep being collected after an unsafe one is seen. out is cleared afterwards, so a
    // refusal always leaves it empty.
    forEachComponent(name, [&](std::string_view c) {
        // Only the first component can be a drive prefix: in "a/C:x" the "C:x" is kept as an
        // ordinary name.
        if (first && isDriveLetter(c))
            unsafe = true;
        first = false;
        if (c == "..")
            unsafe = true;
        else if (!c.empty() && c != ".")
            out.emplace_back(c);
    });
    if (unsafe) {
        out.clear();
        return ResultCode::UnsafeEntryName;
    }
    return ResultCode::Success;
}

// Keeps the last non-empty component. "dir/sub/" gives "sub", while "/" leaves out empty and is
// refused.
ResultCode flatName(std::string_view name, std::string& out) {
    out.clear();
    if (name.find('\0') != std::string_view::npos)
        return ResultCode::UnsafeEntryName;
    forEachComponent(name, [&](std::string_view c) {
        if (!c.empty())
            out.assign(c);
    });
    if (out.empty() || out == "." || out == ".." || isDriveLetter(out))
        return ResultCode::UnsafeEntryName;
    return ResultCode::Success;
}

bool linkTargetStaysInside(std::string_view target, std::size_t depth) {
    if (target.empty() || target[0] == '/' || target.find('\0') != std::string_view::npos)
        return false;
    // Example: "../../x" at depth 2 counts 2 climbs and is accepted, but at depth 1 it is refused.
    // "a/../b" is refused at any depth, because its ".." follows a name.
    std::size_t climbs = 0;
    bool descended = false;
    bool ok = true;
    std::size_t start = 0;
    for (std::size_t i = 0; i <= target.size(); ++i) {
        if (i != target.size() && target[i] != '/')
            continue;
        std::string_view c = target.substr(start, i - start);
        start = i + 1;
        if (c.empty() || c == ".")
            continue;
        if (c == "..") {
            // ".." after a name could climb out of a link that name stands for.
            if (descended)
                ok = false;
            ++climbs;
        } else {
            descended = true;
        }
    }
    return ok && climbs <= depth;
}

int openFolderAt(int rootFd, const std::vector<std::string>& parts, std::size_t count, bool create, ResultCode& rc) {
    rc = ResultCode::Success;
    // Works on a duplicate so each step can close fd without touching the caller's descriptor.
    // With count 0 the duplicate itself is returned.
    int fd = ::fcntl(rootFd, F_DUPFD_CLOEXEC, 0);
    if (fd < 0) {
        rc = ResultCode::CannotCreateOutput;
        return -1;
    }
    for (std::size_t i = 0; i < count && i < parts.size(); ++i) {
        const char* name = parts[i].c_str();
        int next = ::openat(fd, name, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
        // EEXIST is tolerated because the folder may appear between the failed openat and mkdirat.
        // The retried openat still applies O_NOFOLLOW, so a link created in that gap is not
        // followed.
        if (next < 0 && errno == ENOENT && create) {
            if (::mkdirat(fd, name, 0777) != 0 && errno != EEXIST) {
                rc = errno == ENOSPC || errno == EDQUOT ? ResultCode::DiskFull : ResultCode::CannotCreateOutput;
                ::close(fd);
                return -1;
            }
            next = ::openat(fd, name, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
        }
        if (next < 0) {
            // errno is saved before fstatat and close can change it. A symbolic link at this name
            // gives UnsafeEntryName whatever the openat error was.
            const int error = errno;
            struct stat st {};
            const bool link = ::fstatat(fd, name, &st, AT_SYMLINK_NOFOLLOW) == 0 && S_ISLNK(st.st_mode);
            ::close(fd);
            if (link)
                rc = ResultCode::UnsafeEntryName;
            else if (error == ENOENT && !create)
                rc = ResultCode::ArchiveNotFound;
            else
                rc = ResultCode::CannotCreateOutput;
            return -1;
        }
        ::close(fd);
        fd = next;
    }
    return fd;
}

}  // namespace qb::engine
