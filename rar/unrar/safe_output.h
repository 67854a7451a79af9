#pragma once
// Writing one entry below a destination folder without ever leaving it.
//
// The entry's stored name is split into components; an absolute name, a ".."
// component or an empty name is refused. Folders on the way are opened one by
// one with O_NOFOLLOW, so a symbolic link inside the destination (planted by
// an earlier entry or already there) is never followed. A file is written to a
// hidden temporary name in its final folder and renamed over the final name
// only after all its data arrived intact; on any failure the temporary file is
// removed and nothing of the entry remains.
//
// A full disk: a file whose size would leave less than kDiskReserve bytes free
// is given up before it is written (ERAR_EWRITE, the published code for a
// write failure), and the free space is read again every 16 MiB written, so
// that extraction stops before the disk is full; a write the disk refuses
// anyway ends the same way.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace qb::unrar {

// Splits a stored name ('/' or '\' separated) into safe components; nothing
// when the name is absolute, climbs with "..", or has no component at all.
std::optional<std::vector<std::string>> safeComponents(const std::string& name);

// True when a symbolic link stored at `linkFolder` (components below the
// destination) with target `target` stays inside the destination.
bool linkStaysInside(const std::vector<std::string>& linkFolder, const std::string& target);

struct OutputAttributes {
    unsigned mode = 0644;       // permission bits; set-id bits are dropped
    std::int64_t mtime = 0;     // seconds; 0 leaves the time of writing
    long mtimeNsec = 0;
    bool hasMtime = false;
};

// Bytes of free space extraction leaves on the destination's file system.
constexpr std::uint64_t kDiskReserve = 1 << 20;

// One file being written. Result codes are the library's ERAR_* values.
class OutputFile {
public:
    OutputFile() = default;
    OutputFile(const OutputFile&) = delete;
    OutputFile& operator=(const OutputFile&) = delete;
    ~OutputFile();  // removes the temporary file unless commit() succeeded

    // Below `root` (empty: the current folder) at `components`, creating the
    // folders on the way.
    int openBelow(const std::string& root, const std::vector<std::string>& components);
    // At exactly `path`, a name the caller chose (its folder must exist).
    int openAt(const std::string& path);

    // The file will hold `size` bytes: ERAR_EWRITE when writing them would
    // leave less than kDiskReserve free (nothing is written then).
    int expectSize(std::uint64_t size);
    int write(const void* data, std::size_t size);
    // Fills a hole up to `offset` (sparse data) with zeros.
    int padTo(std::int64_t offset);
    std::int64_t written() const { return m_written; }
    // Sets mode and time, then renames the temporary file to the final name.
    int commit(const OutputAttributes& attributes);

private:
    int m_dirFd = -1;
    int m_fd = -1;
    std::string m_tempName;
    std::string m_finalName;
    std::int64_t m_written = 0;
    std::uint64_t m_expected = 0;
    bool m_committed = false;
};

// Creates a folder below `root` (existing folders are fine).
int makeDirectoryBelow(const std::string& root, const std::vector<std::string>& components, unsigned mode);
int makeDirectoryAt(const std::string& path, unsigned mode);

// A symbolic link below `root`; the target must already be checked.
int makeSymlinkBelow(const std::string& root, const std::vector<std::string>& components, const std::string& target);
int makeSymlinkAt(const std::string& path, const std::string& target);

// A hard link below `root` to the earlier entry at `targetComponents`.
int makeHardLinkBelow(const std::string& root, const std::vector<std::string>& components,
                      const std::vector<std::string>& targetComponents);

}  // namespace qb::unrar
