#pragma once
// Helpers of the extraction, testing and removal tests: a small tree of
// source files, reading a whole folder back, and reading every entry of an
// archive through EntryDataReader.

#include "engine/byte_source.h"
#include "engine/result_codes.h"

#include <filesystem>
#include <map>
#include <string>

namespace qb::engine::test {

// Writes the tree the interop archives are made from: compressible text with
// repeats further apart than 32 KiB (deflate64 reaches back further), random
// bytes, an empty file and a file two folders down.
void makeSourceTree(const std::filesystem::path& dir);

// Every regular file under dir by relative path ('/' separated) and its bytes;
// symbolic links as "-> target".
std::map<std::string, std::string> readTree(const std::filesystem::path& dir);

// Every file entry of the archive with its plain bytes, read through
// EntryDataReader with password; rc is the first failure (Success if none).
std::map<std::string, std::string> readEntries(ByteSource& source, const std::string& password, ResultCode& rc);

// Deterministic pseudo-random bytes.
std::string randomBytes(std::size_t size, std::uint32_t seed);

}  // namespace qb::engine::test
