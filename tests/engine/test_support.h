#pragma once
// Shared helpers of the engine tests: a fresh temporary folder per test,
// running peer tools and our command-line tool, and reading an archive both
// from its file and through a source that hands out 31 bytes at a time.

#include "engine/byte_source.h"
#include "engine/engine_events.h"
#include "engine/zip_reader.h"

#include <filesystem>
#include <string>
#include <vector>

namespace qb::engine::test {

class TempDir {
public:
    TempDir();
    ~TempDir();
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;
    const std::filesystem::path& path() const { return m_path; }
    std::string file(const std::string& name) const { return (m_path / name).string(); }

private:
    std::filesystem::path m_path;
};

void writeFile(const std::string& path, std::string_view bytes);
std::string readFile(const std::string& path);

struct RunResult {
    int exitCode = -1;
    std::string out;
    std::string err;
};
// Runs argv (no shell) in folder cwd (or the current one when empty).
RunResult run(const std::vector<std::string>& argv, const std::string& cwd = {});
bool haveTool(const std::string& name);

// Everything a reader run produced.
struct Listing {
    ResultCode code = ResultCode::InternalError;
    std::string detail;
    ArchiveLayout layout;
    std::uint64_t firstEntryOffset = 0;
    std::vector<EntryInfo> entries;
    std::vector<std::string> rawNames;
};
Listing readListing(ByteSource& source);

// Reads the archive from the file, then through 31-byte reads; fails the test
// if the two runs differ in any way. Returns the first.
Listing readBothWays(const std::string& path);

bool sameEntry(const EntryInfo& a, const EntryInfo& b);

}  // namespace qb::engine::test
