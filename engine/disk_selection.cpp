/*
 * Turns newline-separated lists of paths to include and exclude into a DiskSelection for an
 * archive. Each line is made absolute against the current folder; a wildcard in its last component
 * lists that folder, and a folder line adds itself and, when asked, everything below it. Each
 * candidate passes the exclusion patterns, the type and attribute filters, then two hash sets that
 * drop a path already taken and count a stored name already taken. Kept paths are appended,
 * NUL-terminated, to one shared text buffer that each DiskFile indexes, while the abort flag is
 * polled per item and tick runs once every 256 items.
 */
#include "disk_selection.h"

#include "engine_events.h"
#include "entry_matcher.h"
#include "flat_index_set.h"
#include "zip_format.h"

#include <algorithm>
#include <cerrno>
#include <climits>
#include <dirent.h>
#include <fcntl.h>
#include <string_view>
#include <sys/stat.h>
#include <unistd.h>

namespace qb::engine {

namespace {

// Empty lines and a trailing '\r' are dropped; the loop runs while start <= size so a last line
// without '\n' is still taken. Example: "a\r\n\nb" gives "a" and "b".
std::vector<std::string> splitLines(const std::string& text) {
    std::vector<std::string> lines;
    std::size_t start = 0;
    while (start <= text.size()) {
        std::size_t end = text.find('\n', start);
        if (end == std::string::npos)
            end = text.size();
        std::string line = text.substr(start, end - start);
        if (!line.empty() && line.back() == '\r')
            line.pop_back();
        if (!line.empty())
            lines.push_back(std::move(line));
        start = end + 1;
    }
    return lines;
}

// Absolute path with "." and ".." resolved lexically (links are not followed,
// so a stored path names the file the way the person wrote it).
// True when `path` is absolute and already in normal form: no empty, "." or
// ".." component and no trailing '/' (what an expanded folder hands over).
bool isNormalAbsolute(std::string_view path) {
    // "/" alone fails this test and takes the slow path in normalAbsolute, which returns "/"
    // anyway.
    if (path.size() < 2 || path[0] != '/' || path.back() == '/')
        return false;
    for (std::size_t i = 0; i < path.size(); ++i) {
        if (path[i] != '/')
            continue;
        // Up to three bytes after each '/' are enough to spot an empty, "." or ".." component.
        const std::string_view next = path.substr(i + 1, 3);
        if (next.empty() || next[0] == '/' || next == "." || next == ".." || next.starts_with("./") ||
            next.starts_with("../"))
            return false;
    }
    return true;
}

std::string normalAbsolute(const std::string& path, const std::string& cwd) {
    if (isNormalAbsolute(path))
        return path;
    // Relative lines are joined to the current folder. Example: with cwd "/w", "x/../y.txt"
    // resolves to "/w/y.txt".
    std::string joined = (!path.empty() && path[0] == '/') ? path : cwd + "/" + path;
    std::vector<std::string_view> parts;
    std::string_view rest(joined);
    while (!rest.empty()) {
        std::size_t slash = rest.find('/');
        std::string_view part = rest.substr(0, slash);
        rest = slash == std::string_view::npos ? std::string_view() : rest.substr(slash + 1);
        if (part.empty() || part == ".")
            continue;
        // ".." above the root is ignored, so "/../x" gives "/x".
        if (part == "..") {
            if (!parts.empty())
                parts.pop_back();
            continue;
        }
        parts.push_back(part);
    }
    std::string out;
    for (std::string_view part : parts) {
        out += '/';
        out += part;
    }
    // A path whose components all cancel out gives "/".
    return out.empty() ? "/" : out;
}

std::string baseName(const std::string& absolute) {
    std::size_t slash = absolute.rfind('/');
    // For "/" the result is empty.
    return slash == std::string::npos ? absolute : absolute.substr(slash + 1);
}

// takeLine tests only the last component, so wildcards in folder parts are looked up literally.
bool hasWildcard(std::string_view text) { return text.find_first_of("*?") != std::string_view::npos; }

// Holds one walk's state: the current folder, the exclusion patterns, the parent-folder cache used
// by statLine and the two sets that index m_out.files. It writes straight into the caller's
// DiskSelection.
class Walker {
public:
    Walker(const DiskSelectionOptions& options, const std::atomic<bool>& abort, DiskSelection& out,
           const std::function<void()>& tick)
        : m_options(options), m_abort(abort), m_out(out), m_tick(tick) {
        char buffer[PATH_MAX];
        // If the current folder cannot be read, "/" is used, so relative lines resolve from the
        // root.
        m_cwd = getcwd(buffer, sizeof buffer) ? normalAbsolute(buffer, "/") : std::string("/");
        for (std::string& line : splitLines(options.filesToExclude))
            m_excludes.push_back(std::move(line));
    }

    ~Walker() {
        if (m_parentFd >= 0)
            ::close(m_parentFd);
    }
    Walker(const Walker&) = delete;
    Walker& operator=(const Walker&) = delete;

    ResultCode run() {
        for (const std::string& line : splitLines(m_options.filesToProcess)) {
            if (m_abort.load(std::memory_order_relaxed))
                return ResultCode::Aborted;
            // A list of many single files (an expanded folder) reports nothing else for a while.
            if (m_tick && (++m_seen & 255) == 0)
                m_tick();
            takeLine(line);
        }
        // One last load catches an abort raised during the final line.
        return m_abort.load() ? ResultCode::Aborted : ResultCode::Success;
    }

private:
    // lstat of an absolute path. Lines of one folder usually follow each other
    // (an expanded folder lists its files together): the folder is opened once
    // and its files are looked up relative to it, not walked from the root each time.
    int statLine(const std::string& absolute, struct stat& st) {
        const std::size_t slash = absolute.rfind('/');
        if (slash == std::string::npos || slash + 1 >= absolute.size())
            return ::lstat(absolute.c_str(), &st);
        // A file directly in "/" has slash 0; its parent is kept as "/" rather than empty.
        const std::string_view parent(absolute.data(), slash == 0 ? 1 : slash);
        // Reopens only when the parent changes; while open keeps failing, each line retries it and
        // falls back to lstat.
        if (m_parentFd < 0 || parent != m_parent) {
            if (m_parentFd >= 0)
                ::close(m_parentFd);
            m_parent.assign(parent);
            m_parentFd = ::open(m_parent.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        }
        if (m_parentFd < 0)
            return ::lstat(absolute.c_str(), &st);
        // AT_SYMLINK_NOFOLLOW gives lstat behaviour, so a link is reported as itself, not its
        // target.
        return ::fstatat(m_parentFd, absolute.c_str() + slash + 1, &st, AT_SYMLINK_NOFOLLOW);
    }

    void takeLine(const std::string& line) {
        std::string absolute = normalAbsolute(line, m_cwd);
        std::string last = baseName(absolute);
        struct stat st {};
        if (hasWildcard(last)) {
            std::string folder = absolute.substr(0, absolute.size() - last.size());
            if (folder.size() > 1)
                folder.pop_back();
            if (lstat(folder.c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) {
                // Missing entries record the line as written, not the resolved path.
                m_out.missing.push_back(line);
                return;
            }
            walkFolder(folder, last, line);
            return;
        }
        if (statLine(absolute, st) != 0) {
            m_out.missing.push_back(line);
            return;
        }
        if (S_ISDIR(st.st_mode)) {
            // An excluded folder is skipped together with everything below it.
            if (excludedByName(absolute))
                return;
            consider(absolute, st);
            if (m_options.processSubfolders)
                walkFolder(absolute, "*", line);
            return;
        }
        if (!excludedByName(absolute))
            consider(absolute, st);
    }

    // Takes the items of folder that match mask; recurses when asked.
    void walkFolder(const std::string& folder, const std::string& mask, const std::string& line, int depth = 0) {
        std::vector<std::string> names;
        // The folder stays open while its items are looked at, which spares a walk
        // from the root for each of them; past a sane depth paths are used instead,
        // so a very deep tree cannot use up the open files.
        const int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        // Listing goes through a duplicate because closedir closes the descriptor it was given,
        // while fd must stay open for fstatat.
        const int listFd = fd >= 0 ? ::dup(fd) : -1;
        DIR* dir = listFd >= 0 ? fdopendir(listFd) : nullptr;
        if (!dir) {
            if (listFd >= 0)
                ::close(listFd);
            if (fd >= 0)
                ::close(fd);
            // A folder that cannot be listed is reported by its path, not by the line.
            m_out.missing.push_back(folder);
            return;
        }
        while (dirent* item = readdir(dir)) {
            std::string_view name(item->d_name);
            if (name != "." && name != "..")
                names.emplace_back(name);
        }
        // Names are read in full and the stream closed before any recursion, so each level holds
        // at most one descriptor.
        closedir(dir);
        // At depth 256 or more statFd is -1, which switches the loop below and the final close to
        // the path-based branch.
        const int statFd = depth < kMaxOpenDepth ? fd : -1;
        if (statFd < 0)
            ::close(fd);
        // Sorting makes the walk order, and so which of two items with the same stored name is
        // kept, independent of the file system's listing order.
        std::sort(names.begin(), names.end());
        const std::string prefix = folder == "/" ? folder : folder + "/";
        for (const std::string& name : names) {
            if (m_abort.load(std::memory_order_relaxed))
                break;
            if (m_tick && (++m_seen & 255) == 0)
                m_tick();
            std::string path = prefix + name;
            struct stat st {};
            const int found = statFd >= 0 ? ::fstatat(statFd, name.c_str(), &st, AT_SYMLINK_NOFOLLOW)
                                          : ::lstat(path.c_str(), &st);
            if (found != 0)
                continue;  // vanished since the folder was read
            if (excludedByName(path))
                continue;
            // The mask gates only what is taken; with processSubfolders every subfolder is still
            // entered, so a mask such as "*.txt" finds matches at any depth.
            if (wildcardMatch(mask, name))
                consider(path, st);
            if (S_ISDIR(st.st_mode) && m_options.processSubfolders)
                walkFolder(path, mask, line, depth + 1);
        }
        if (statFd >= 0)
            ::close(statFd);
    }

    bool excludedByName(const std::string& absolute) const {
        if (m_excludes.empty())
            return false;
        const std::string name = baseName(absolute);
        const std::string stored = storedName(absolute);
        for (const std::string& pattern : m_excludes) {
            // A pattern containing '/' is tried against both the absolute path and the stored
            // name; one without is compared with the last component alone.
            if (pattern.find('/') != std::string::npos) {
                if (wildcardMatch(pattern, absolute) || wildcardMatch(pattern, stored))
                    return true;
            } else if (wildcardMatch(pattern, name)) {
                return true;
            }
        }
        return false;
    }

    // Where the stored name starts in absolute; npos for the current folder
    // itself or "/", which are not stored. The stored name is always a tail of
    // the path: relative to the current folder, the file name alone, or the
    // path without its leading '/'.
    std::size_t nameStart(const std::string& absolute) const {
        // Examples with cwd "/w": with preservePaths, "/w/a/b" gives 3 ("a/b") and "/etc/x" gives
        // 1 ("etc/x"); without it, "/w/a/b" gives 5 ("b").
        std::size_t start = 1;
        if (!m_options.preservePaths) {
            start = absolute.rfind('/') + 1;
        } else if (absolute == m_cwd) {
            return std::string::npos;
        } else if (m_cwd != "/" && absolute.size() > m_cwd.size() && absolute.compare(0, m_cwd.size(), m_cwd) == 0 &&
                   absolute[m_cwd.size()] == '/') {
            // Reached only when the byte after the cwd prefix is '/', so "/wx" is not taken as
            // lying under "/w"; with cwd "/" the default start of 1 is already right.
            start = m_cwd.size() + 1;
        }
        // "/" gives start 1, equal to its size, hence npos.
        return start >= absolute.size() ? std::string::npos : start;
    }

    std::string storedName(const std::string& absolute) const {
        const std::size_t start = nameStart(absolute);
        return start == std::string::npos ? std::string() : absolute.substr(start);
    }

    static std::uint64_t hashOf(std::string_view text, bool folder) {
        // The folder constant puts a folder and a file with the same stored name under different
        // hashes, matching the isFolder test in consider.
        return std::hash<std::string_view>{}(text) ^ (folder ? 0x9e3779b97f4a7c15ull : 0);
    }

    void consider(const std::string& absolute, const struct stat& st) {
        const bool folder = S_ISDIR(st.st_mode);
        // Devices, pipes and sockets are dropped.
        if (!folder && !S_ISREG(st.st_mode) && !S_ISLNK(st.st_mode))
            return;
        const std::size_t start = nameStart(absolute);
        if (start == std::string::npos)
            return;  // the current folder itself, or "/"
        DiskFile file;
        file.mode = static_cast<std::uint32_t>(st.st_mode);
        file.size = folder ? 0 : static_cast<std::int64_t>(st.st_size);
        file.mtime = st.st_mtim.tv_sec;
        file.mtimeNanos = static_cast<std::uint32_t>(st.st_mtim.tv_nsec);
        file.atime = st.st_atim.tv_sec;
        file.uid = st.st_uid;
        file.gid = st.st_gid;
        file.attributes = diskAttributes(file.mode, baseName(absolute));
        // Every required bit must be set, and any excluded bit rejects the item.
        if ((file.attributes & m_options.requiredAttributes) != m_options.requiredAttributes)
            return;
        if ((file.attributes & m_options.excludedAttributes) != 0)
            return;
        const std::string_view name = std::string_view(absolute).substr(start);
        const std::uint64_t pathHash = hashOf(absolute, false);
        const std::uint64_t nameHash = hashOf(name, folder);
        const auto& files = m_out.files;
        // The same source path reached twice, by two lines or by a line and a walk, is dropped
        // silently; a non-negative result from find means a match.
        if (m_sources.find(pathHash, [&](std::uint32_t i) { return m_out.sourcePathView(files[i]) == absolute; }) >= 0)
            return;
        // A different path under a stored name already taken, such as two "a.txt" from different
        // folders without preservePaths, is counted and the later one dropped.
        if (m_names.find(nameHash, [&](std::uint32_t i) {
                return files[i].isFolder() == folder && m_out.storedStem(files[i]) == name;
            }) >= 0) {
            ++m_out.duplicateNames;
            return;
        }
        // The path is stored once in the shared text with a NUL after it; pathAt, pathLength and
        // nameStart locate it and the stored name inside it.
        file.pathAt = m_out.text.size();
        file.pathLength = static_cast<std::uint32_t>(absolute.size());
        file.nameStart = static_cast<std::uint32_t>(start);
        m_out.text += absolute;
        m_out.text += '\0';
        // Read before push_back, so it is the index the new file is about to get.
        const auto index = static_cast<std::uint32_t>(files.size());
        m_sources.insert(pathHash, index);
        m_names.insert(nameHash, index);
        m_out.files.push_back(file);
    }

    const DiskSelectionOptions& m_options;
    const std::atomic<bool>& m_abort;
    DiskSelection& m_out;
    const std::function<void()>& m_tick;
    static constexpr int kMaxOpenDepth = 256;

    // Shared by run and walkFolder, so the tick interval counts lines and listed items together.
    std::uint64_t m_seen = 0;
    std::string m_parent;  // the folder m_parentFd holds open (statLine)
    // -1 when no folder is held; the destructor closes any open one.
    int m_parentFd = -1;
    std::string m_cwd;
    std::vector<std::string> m_excludes;
    FlatIndexSet m_sources;
    FlatIndexSet m_names;
};

}  // namespace

// Folders get a trailing '/' after the stem.
std::string DiskSelection::storedName(const DiskFile& file) const {
    std::string name(storedStem(file));
    if (file.isFolder())
        name += '/';
    return name;
}

bool DiskFile::isFolder() const { return (mode & zip::kModeTypeMask) == zip::kModeDirectory; }
bool DiskFile::isSymlink() const { return (mode & zip::kModeTypeMask) == zip::kModeSymlink; }

int diskAttributes(std::uint32_t mode, const std::string& fileName) {
    int attributes = 0;
    const std::uint32_t type = mode & zip::kModeTypeMask;
    // A folder gets only AttrFolder; regular files and links get AttrArchive; any other type gets
    // AttrSystem.
    if (type == zip::kModeDirectory)
        attributes |= AttrFolder;
    else if (type == zip::kModeRegular || type == zip::kModeSymlink)
        attributes |= AttrArchive;  // as the reader reports entries that are not folders
    else
        attributes |= AttrSystem;
    // Read-only means the owner write bit is clear; symlinks are never marked read-only.
    if (type != zip::kModeSymlink && (mode & zip::kModeOwnerWrite) == 0)
        attributes |= AttrReadOnly;
    // A name starting with '.' is hidden; an empty name is not.
    if (!fileName.empty() && fileName[0] == '.')
        attributes |= AttrHidden;
    return attributes;
}

std::string sanitizeStoredName(const std::string& name) {
    const bool folder = !name.empty() && name.back() == '/';
    std::string out;
    std::string_view rest(name);
    while (!rest.empty()) {
        std::size_t slash = rest.find('/');
        std::string_view part = rest.substr(0, slash);
        rest = slash == std::string_view::npos ? std::string_view() : rest.substr(slash + 1);
        // Empty, "." and ".." parts are dropped, not resolved: "../a//./b/" gives "a/b/".
        if (part.empty() || part == "." || part == "..")
            continue;
        if (!out.empty())
            out += '/';
        out += part;
    }
    // A name made only of such parts gives an empty string, even for a folder.
    if (folder && !out.empty())
        out += '/';
    return out;
}

ResultCode selectDiskFiles(const DiskSelectionOptions& options, const std::atomic<bool>& abort, DiskSelection& out,
                           const std::function<void()>& tick) {
    // Resetting out first means a reused selection starts empty and any earlier data is discarded.
    out = DiskSelection{};
    Walker walker(options, abort, out, tick);
    const ResultCode rc = walker.run();
    // The walk's growth left slack: give it back before the caller adds its own tables.
    out.files.shrink_to_fit();
    out.text.shrink_to_fit();
    return rc;
}

}  // namespace qb::engine
