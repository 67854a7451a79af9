/*
 * Builds test inputs on disk and checks results: makeTree creates files, folders and links under a
 * root and then stamps their times, and treeDifferences compares two trees after describeTree
 * flattens each into a sorted map. CurrentFolder switches the working folder for one scope, which
 * compressFrom uses so the engine reads its lines relative to cwd. noise and prose make repeatable
 * bytes, and contents lists an archive's entries through Python's zipfile.
 */
#include "write_test_support.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <map>
#include <sys/stat.h>
#include <unistd.h>

namespace qb::engine::test {

namespace fs = std::filesystem;

void makeTree(const fs::path& root, const std::vector<TreeItem>& items) {
    fs::create_directories(root);
    for (const TreeItem& item : items) {
        const fs::path path = root / item.name;
        if (item.name.back() == '/') {
            fs::create_directories(path);
            continue;
        }
        fs::create_directories(path.parent_path());
        if (item.link)
            fs::create_symlink(item.content, path);
        else
            writeFile(path.string(), item.content);
    }
    // Times are set only after every item exists, so no later creation inside a folder moves its
    // time; AT_SYMLINK_NOFOLLOW stamps a link itself, not its target.
    for (auto it = items.rbegin(); it != items.rend(); ++it) {
        timespec times[2] = {{static_cast<time_t>(it->mtime), 0}, {static_cast<time_t>(it->mtime), 0}};
        ASSERT_EQ(utimensat(AT_FDCWD, (root / it->name).c_str(), times, AT_SYMLINK_NOFOLLOW), 0) << it->name;
    }
}

namespace {
// Folders get a trailing '/' in their key, so a file and a folder of one name never match; a root
// that does not exist gives an empty map.
std::map<std::string, std::string> describeTree(const fs::path& root) {
    std::map<std::string, std::string> out;
    std::error_code ec;
    if (!fs::exists(root, ec))
        return out;
    for (auto it = fs::recursive_directory_iterator(root); it != fs::recursive_directory_iterator(); ++it) {
        const fs::path rel = fs::relative(it->path(), root);
        if (it->is_symlink())
            out[rel.string()] = "link:" + fs::read_symlink(it->path()).string();
        else if (it->is_directory())
            out[rel.string() + "/"] = "folder";
        else
            out[rel.string()] = "file:" + readFile(it->path().string());
    }
    return out;
}
}  // namespace

std::string treeDifferences(const fs::path& expected, const fs::path& actual) {
    auto a = describeTree(expected);
    auto b = describeTree(actual);
    std::string out;
    // Both maps are sorted by name, so e.g. expected file "a" against actual folder "a/" reports
    // "missing a" then "extra a/".
    for (const auto& [name, what] : a) {
        auto found = b.find(name);
        if (found == b.end())
            out += "missing " + name + "\n";
        else if (found->second != what)
            out += "differs " + name + "\n";
    }
    for (const auto& [name, what] : b)
        if (!a.count(name))
            out += "extra " + name + "\n";
    return out;
}

CurrentFolder::CurrentFolder(const fs::path& folder) : m_previous(fs::current_path()) { fs::current_path(folder); }
CurrentFolder::~CurrentFolder() {
    std::error_code ec;
    // The error_code overload keeps the destructor from throwing if the previous folder is gone.
    fs::current_path(m_previous, ec);
}

int compressFrom(const fs::path& cwd, const std::string& archive, const std::string& lines,
                 const std::function<void(ZipEngine&)>& setup) {
    // Declared before zip, so the engine is destroyed while cwd is still current.
    CurrentFolder here(cwd);
    ZipEngine zip;
    zip.ZipFilename = archive;
    zip.FilesToProcess = lines;
    if (setup)
        setup(zip);
    return zip.CompressFiles();
}

std::string noise(std::size_t n, std::uint32_t seed) {
    std::string out(n, '\0');
    std::uint32_t x = seed;
    for (char& c : out) {
        // Xorshift32 steps; each byte is the low eight bits of the state, so equal seeds give
        // equal bytes.
        x ^= x << 13;
        x ^= x >> 17;
        x ^= x << 5;
        c = static_cast<char>(x);
    }
    return out;
}

std::string prose(std::size_t n) {
    static const char* words[] = {"archive ", "entry ", "deflate ", "stream ", "folder ", "quill ", "bark ", "zip\n"};
    std::string out;
    std::uint32_t x = 12345;
    while (out.size() < n) {
        x = x * 1103515245u + 12345u;
        out += words[(x >> 16) % 8];
    }
    // The loop overshoots by up to one word; cutting here makes the result exactly n bytes.
    out.resize(n);
    return out;
}

std::map<std::string, std::string> contents(const std::string& archive) {
    // The script prints, for each entry, its name, a NUL and its bytes as hex, e.g. "a" holding
    // "hi" gives "a", NUL, "6869".
    RunResult r = run({"python3", "-c",
                       "import sys,zipfile\nz=zipfile.ZipFile(sys.argv[1])\n"
                       "for n in z.namelist():\n  sys.stdout.write(n + '\\0' + z.read(n).hex() + '\\n')",
                       archive});
    EXPECT_EQ(r.exitCode, 0) << r.err;
    std::map<std::string, std::string> out;
    std::size_t start = 0;
    while (start < r.out.size()) {
        std::size_t end = r.out.find('\n', start);
        std::string line = r.out.substr(start, end - start);
        std::size_t zero = line.find('\0');
        std::string hex = line.substr(zero + 1);
        std::string bytes;
        for (std::size_t i = 0; i + 1 < hex.size(); i += 2)
            bytes += static_cast<char>(std::stoi(hex.substr(i, 2), nullptr, 16));
        out[line.substr(0, zero)] = bytes;
        start = end + 1;
    }
    return out;
}

}  // namespace qb::engine::test
