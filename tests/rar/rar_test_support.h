#pragma once
// Shared helpers of the RAR tests: fixture paths, a fresh folder per test,
// reading files back and their CRC-32.

#include "rar/rar4_writer.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>

namespace qb::test {

// A RAR archive of tests/fixtures/rar (README there says where each comes from);
// empty when it is not there.
inline std::string rarFixture(const std::string& name) {
    const std::filesystem::path p = std::filesystem::path(QB_RAR_FIXTURES) / name;
    return std::filesystem::exists(p) ? p.string() : std::string();
}

inline std::string readFile(const std::filesystem::path& p) {
    std::ifstream in(p, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

// name (relative, '/' separated) -> content of every regular file below `root`.
inline std::map<std::string, std::string> filesBelow(const std::filesystem::path& root) {
    std::map<std::string, std::string> out;
    for (const auto& e : std::filesystem::recursive_directory_iterator(root))
        if (std::filesystem::is_regular_file(std::filesystem::symlink_status(e.path())))
            out[std::filesystem::relative(e.path(), root).generic_string()] = readFile(e.path());
    return out;
}

class ScratchFolder {
public:
    ScratchFolder() {
        std::string pattern = (std::filesystem::temp_directory_path() / "qb-rar-XXXXXX").string();
        m_path = ::mkdtemp(pattern.data()) ? pattern : std::string();
    }
    ~ScratchFolder() {
        std::error_code ec;
        std::filesystem::remove_all(m_path, ec);
    }
    ScratchFolder(const ScratchFolder&) = delete;
    ScratchFolder& operator=(const ScratchFolder&) = delete;
    const std::filesystem::path& path() const { return m_path; }
    std::string operator/(const std::string& name) const { return (m_path / name).string(); }

private:
    std::filesystem::path m_path;
};

#define QB_REQUIRE_FIXTURE(var, name)                                   \
    const std::string var = ::qb::test::rarFixture(name);               \
    if (var.empty())                                                     \
        GTEST_SKIP() << "fixture " << (name) << " is not available";

// The entries of the fixtures, as their README lists them.
struct KnownEntry {
    const char* name;
    std::size_t size;
    std::uint32_t crc;
};

inline const std::vector<KnownEntry>& rar4NormalFiles() {
    static const std::vector<KnownEntry> files = {
        {"LibarchiveAddingTest.html", 20111, 0x5e05a663},
        {"testdir/test.txt", 20, 0xbec8a242},
        {"testdir/LibarchiveAddingTest.html", 20111, 0x5e05a663},
    };
    return files;
}

inline const std::vector<KnownEntry>& rar5VolumeFiles() {
    static const std::vector<KnownEntry> files = {
        {"cebula.txt", 814, 0x7e5ec49e}, {"test.bin", 1200, 0x7cca70cd},  {"test1.bin", 4096, 0x7e13b2c6},
        {"test2.bin", 4096, 0xf166afcb}, {"test3.bin", 4096, 0x9fb123d9}, {"test4.bin", 4096, 0x10c43ed4},
        {"test5.bin", 4096, 0xb9d155f2}, {"test6.bin", 4096, 0x36a448ff}, {"elf-Linux-ARMv7-ls", 90808, 0x886f91eb},
    };
    return files;
}

constexpr const char* kRar5Volume1 = "test_read_format_rar5_multiarchive_solid.part01.rar";

// Copies the four volumes of the RAR 5 set into `folder`, leaving out part `missing` (0: none).
inline std::string copyVolumes(const std::filesystem::path& folder, int missing) {
    std::string first;
    for (int part = 1; part <= 4; ++part) {
        const std::string name = "test_read_format_rar5_multiarchive_solid.part0" + std::to_string(part) + ".rar";
        const std::string from = rarFixture(name);
        if (from.empty())
            return {};
        if (part != missing)
            std::filesystem::copy_file(from, folder / name);
        if (part == 1)
            first = (folder / name).string();
    }
    return first;
}

}  // namespace qb::test
