#include "fuzz_support.h"

#include <algorithm>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <set>
#include <sys/resource.h>
#include <unistd.h>

namespace qb::fuzz {

namespace fs = std::filesystem;

namespace {

// The folders on the way from the scratch folder to a destination, and what
// each may hold.
const char* const kLevels[] = {"d1", "d2", "d3"};
const char* const kDestination = "out";

std::string g_scratch;
bool g_ownScratch = false;

void removeScratch() {
    if (!g_scratch.empty() && g_ownScratch) {
        std::error_code ec;
        fs::remove_all(g_scratch, ec);
    }
}

std::string makeScratch() {
    // scripts/fuzz.sh names one folder for all the processes of a run (one at
    // a time), so a process that dies leaves nothing behind it.
    if (const char* given = std::getenv("QB_FUZZ_SCRATCH"); given && *given) {
        std::error_code ec;
        fs::create_directories(given, ec);
        for (const auto& item : fs::directory_iterator(given, ec))
            removeTree(item.path().string());
        if (!ec)
            return given;
    }
    // A memory file system keeps each run fast; /tmp when there is none.
    for (const char* base : {"/dev/shm", "/tmp"}) {
        std::string pattern = std::string(base) + "/qb-fuzz-XXXXXX";
        if (::mkdtemp(pattern.data())) {
            g_ownScratch = true;
            return pattern;
        }
    }
    fail("cannot make a scratch folder");
}

}  // namespace

const std::string& scratch() {
    if (g_scratch.empty()) {
        g_scratch = makeScratch();
        std::atexit(removeScratch);
        // A run that inflates a small input into a huge file is cut short by
        // a failed write (EFBIG) rather than filling the memory file system.
        std::signal(SIGXFSZ, SIG_IGN);
        rlimit limit{};
        if (::getrlimit(RLIMIT_FSIZE, &limit) == 0) {
            limit.rlim_cur = std::min<rlim_t>(limit.rlim_max, rlim_t{256} << 20);
            ::setrlimit(RLIMIT_FSIZE, &limit);
        }
    }
    return g_scratch;
}

std::string scratchPath(std::string_view name) { return scratch() + "/" + std::string(name); }

void writeFile(const std::string& path, const std::uint8_t* data, std::size_t size) {
    std::error_code ec;
    fs::remove(path, ec);
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
    out.close();
    if (!out)
        fail("cannot write " + path);
}

std::string readFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

void removeTree(const std::string& path) {
    std::error_code ec;
    fs::remove_all(path, ec);
    if (ec) {
        // An extracted folder without write or search permission: open it up and retry.
        for (auto it = fs::recursive_directory_iterator(path, fs::directory_options::skip_permission_denied, ec);
             !ec && it != fs::recursive_directory_iterator(); it.increment(ec))
            fs::permissions(it->path(), fs::perms::owner_all, fs::perm_options::add, ec);
        fs::permissions(path, fs::perms::owner_all, fs::perm_options::add, ec);
        fs::remove_all(path, ec);
    }
}

std::string freshDestination() {
    std::string path = scratch();
    for (const char* level : kLevels)
        path += std::string("/") + level;
    path += std::string("/") + kDestination;
    removeTree(path);
    std::error_code ec;
    fs::create_directories(path, ec);
    if (ec)
        fail("cannot make " + path);
    return path;
}

void checkNothingEscaped() {
    // Each level may hold the next level only; the scratch folder itself also
    // holds the targets' own files, which are all named "in.*" or "copy.*".
    std::string path = scratch();
    for (std::size_t depth = 0; depth <= std::size(kLevels); ++depth) {
        const std::string expected = depth < std::size(kLevels) ? kLevels[depth] : kDestination;
        std::error_code ec;
        for (const auto& item : fs::directory_iterator(path, ec)) {
            const std::string name = item.path().filename().string();
            const bool own = depth == 0 && (name.rfind("in.", 0) == 0 || name.rfind("copy.", 0) == 0);
            if (name != expected && !own)
                fail("extraction wrote outside its destination: " + item.path().string());
        }
        path += "/" + expected;
    }
    // A link left in the destination must resolve inside it.
    const fs::path destination = fs::path(path).lexically_normal();
    std::error_code ec;
    for (auto it = fs::recursive_directory_iterator(destination, fs::directory_options::skip_permission_denied, ec);
         !ec && it != fs::recursive_directory_iterator(); it.increment(ec)) {
        if (!it->is_symlink(ec))
            continue;
        const fs::path target = fs::read_symlink(it->path(), ec);
        const fs::path resolved = (it->path().parent_path() / target).lexically_normal();
        const auto [end, rest] = std::mismatch(destination.begin(), destination.end(), resolved.begin(), resolved.end());
        if (target.is_absolute() || end != destination.end())
            fail("extraction made a link that leaves its destination: " + it->path().string() + " -> " +
                 target.string());
    }
}

void fail(const std::string& what) {
    std::fprintf(stderr, "fuzz check failed: %s\n", what.c_str());
    std::abort();
}

std::vector<std::string_view> takeParts(const std::uint8_t*& data, std::size_t& size, std::size_t parts) {
    std::vector<std::size_t> lengths;
    for (std::size_t i = 0; i + 1 < parts; ++i) {
        std::size_t length = 0;
        if (size >= 4) {
            length = static_cast<std::uint32_t>(data[0]) | static_cast<std::uint32_t>(data[1]) << 8 |
                     static_cast<std::uint32_t>(data[2]) << 16 | static_cast<std::uint32_t>(data[3]) << 24;
            data += 4;
            size -= 4;
        }
        lengths.push_back(length);
    }
    std::vector<std::string_view> out;
    for (std::size_t i = 0; i < parts; ++i) {
        const std::size_t length = i < lengths.size() ? std::min(lengths[i], size) : size;
        out.emplace_back(reinterpret_cast<const char*>(data), length);
        data += length;
        size -= length;
    }
    return out;
}

}  // namespace qb::fuzz
