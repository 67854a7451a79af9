#pragma once
// SmallDisk: a tmpfs of a few megabytes mounted for one test, to see what
// extraction does when a disk fills up. Mounting needs root (or the mount
// capability); where it is refused, the test is skipped with the reason.
// Header-only, for the engine and the RAR library tests alike.

#include <sys/mount.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <set>
#include <string>
#include <system_error>

namespace qb::test {

class SmallDisk {
public:
    // A tmpfs of `bytes` (rounded up to whole pages) with the extra mount
    // options in `options` (for example "nr_inodes=8").
    explicit SmallDisk(std::uint64_t bytes, const std::string& options = {}) {
        std::string pattern = (std::filesystem::temp_directory_path() / "qb-disk-XXXXXX").string();
        if (!::mkdtemp(pattern.data())) {
            m_why = std::string("mkdtemp: ") + std::strerror(errno);
            return;
        }
        m_path = pattern;
        std::string data = "size=" + std::to_string(bytes) + ",mode=0755";
        if (!options.empty())
            data += "," + options;
        if (::mount("tmpfs", m_path.c_str(), "tmpfs", MS_NOSUID | MS_NODEV, data.c_str()) != 0) {
            m_why = "cannot mount a tmpfs (" + std::string(std::strerror(errno)) + "): the test needs root";
            return;
        }
        m_mounted = true;
    }
    ~SmallDisk() {
        if (m_mounted)
            ::umount2(m_path.c_str(), MNT_DETACH);
        if (!m_path.empty()) {
            std::error_code ec;
            std::filesystem::remove_all(m_path, ec);
        }
    }
    SmallDisk(const SmallDisk&) = delete;
    SmallDisk& operator=(const SmallDisk&) = delete;

    bool mounted() const { return m_mounted; }
    const std::string& why() const { return m_why; }
    const std::filesystem::path& path() const { return m_path; }

    // Everything below path(), '/' separated, folders with a trailing '/'.
    std::set<std::string> contents() const {
        std::set<std::string> out;
        for (const auto& e : std::filesystem::recursive_directory_iterator(m_path))
            out.insert(std::filesystem::relative(e.path(), m_path).generic_string() + (e.is_directory() ? "/" : ""));
        return out;
    }

private:
    std::filesystem::path m_path;
    std::string m_why;
    bool m_mounted = false;
};

}  // namespace qb::test

#define QB_REQUIRE_SMALL_DISK(disk)    \
    do {                               \
        if (!(disk).mounted())         \
            GTEST_SKIP() << (disk).why(); \
    } while (false)
