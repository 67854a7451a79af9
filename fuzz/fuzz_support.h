#pragma once
// What the fuzz targets share: one scratch folder per process on a memory
// file system, input written to files there, and the checks that extraction
// stayed inside its destination.
//
// Input layout shared by the targets: the first byte (or few) chooses
// options, the rest is the archive. fuzz/make_seeds.sh writes its seeds in
// the same layout.

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace qb::fuzz {

// The password the seed archives are encrypted with.
inline constexpr std::string_view kPassword = "fuzz-password";

// This process's scratch folder (made on first use, emptied by no one but
// the targets; removed when the process exits).
const std::string& scratch();

// scratch() + "/" + name.
std::string scratchPath(std::string_view name);

// Writes bytes to path, replacing it. Aborts when that fails: a harness that
// cannot write its input would report nothing at all.
void writeFile(const std::string& path, const std::uint8_t* data, std::size_t size);
std::string readFile(const std::string& path);

// Removes path and everything under it; a missing path is fine.
void removeTree(const std::string& path);

// A destination folder three levels below the scratch folder, made empty.
// checkNothingEscaped() then aborts when anything appeared beside it or
// beside any of the folders above it (an entry written outside its
// destination through "..", an absolute name or a link).
std::string freshDestination();
void checkNothingEscaped();

// Splits input into parts for a multi-file archive: takes one 4-byte
// little-endian length per part but the last (0 when the input is shorter),
// then hands out the parts, each cut to what is left; the last takes the rest.
std::vector<std::string_view> takeParts(const std::uint8_t*& data, std::size_t& size, std::size_t parts);

// Aborts with a message: a fault the sanitizers cannot see (a wrong result).
[[noreturn]] void fail(const std::string& what);

}  // namespace qb::fuzz
