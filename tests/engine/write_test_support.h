#pragma once
// Helpers of the writing-side tests: source trees on disk (files, folders,
// links, times), comparing trees, and running a compression from a chosen
// current folder (stored names are relative to it).

#include "test_support.h"

#include "engine/zip_engine.h"

#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <string>
#include <vector>

namespace qb::engine::test {

struct TreeItem {
    std::string name;          // relative; a trailing '/' makes a folder
    std::string content;       // a file's bytes, or a link's target when link is set
    bool link = false;
    std::int64_t mtime = 1'600'000'000;
};

// Creates the items under root and sets their times (folders last).
void makeTree(const std::filesystem::path& root, const std::vector<TreeItem>& items);

// Empty when both trees hold the same names, types, contents and link targets;
// otherwise a description of the first differences.
std::string treeDifferences(const std::filesystem::path& expected, const std::filesystem::path& actual);

// Name -> bytes of every entry of `archive`, as Python's zipfile reads them.
std::map<std::string, std::string> contents(const std::string& archive);

// Changes the current folder for the life of the object.
class CurrentFolder {
public:
    explicit CurrentFolder(const std::filesystem::path& folder);
    ~CurrentFolder();
    CurrentFolder(const CurrentFolder&) = delete;
    CurrentFolder& operator=(const CurrentFolder&) = delete;

private:
    std::filesystem::path m_previous;
};

// Runs CompressFiles from folder cwd on archive with the given lines; setup may
// adjust the engine first. Returns the result code.
int compressFrom(const std::filesystem::path& cwd, const std::string& archive, const std::string& lines,
                 const std::function<void(ZipEngine&)>& setup = {});

// Bytes that pseudo-random data of that length holds (deterministic).
std::string noise(std::size_t n, std::uint32_t seed = 2463534242u);
// Compressible text of about n bytes.
std::string prose(std::size_t n);

}  // namespace qb::engine::test
