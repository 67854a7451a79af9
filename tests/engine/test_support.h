#pragma once
// Shared helpers of the engine tests: a fresh temporary folder per test,
// running peer tools and our command-line tool, and reading an archive both
// from its file and through a source that hands out 31 bytes at a time.

#include "engine/byte_source.h"
#include "engine/engine_events.h"
#include "engine/zip_reader.h"

#include <filesystem>
#include <initializer_list>
#include <string>
#include <vector>

namespace qb::engine::test {

class TempDir {
public:
    TempDir();
    explicit TempDir(const std::filesystem::path& under);  // a new folder in `under`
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

// For a check with a peer tool inside a larger test: true when `name` is
// installed; when it is not, false, and a failure where the build requires
// the peer tools (see QB_REQUIRE_TOOLS).
bool peerTool(const std::string& name);

// The first of `names` that is not installed; empty when all are.
std::string missingTool(std::initializer_list<std::string> names);

// The peer tools a test compares against. Where the build requires them (the
// ci and asan presets: QB_PEER_TOOLS_REQUIRED), a missing one fails the test
// with its name; elsewhere the test is skipped, saying which tool is missing.
#if QB_PEER_TOOLS_REQUIRED
#define QB_NO_TOOL_(missing) FAIL() << (missing) << " is not installed (./test.sh installs every peer tool)"
#else
#define QB_NO_TOOL_(missing) GTEST_SKIP() << (missing) << " is not installed"
#endif
#define QB_REQUIRE_TOOLS(...)                                                                   \
    do {                                                                                        \
        const std::string qbMissingTool = ::qb::engine::test::missingTool({__VA_ARGS__});      \
        if (!qbMissingTool.empty())                                                             \
            QB_NO_TOOL_(qbMissingTool);                                                         \
    } while (false)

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
