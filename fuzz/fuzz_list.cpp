// Opening and listing an archive, whole or as a split set.
//
// Input: one layout byte, then the archive.
//   layout % 3 == 0: one file, in.zip.
//   layout % 3 == 1: a disk set in.z01 [in.z02] in.zip (zip -s).
//   layout % 3 == 2: a byte split in.zip.001 in.zip.002 [in.zip.003].
// A split has 2 parts, or 3 when bit 3 of the layout byte is set; the sizes of
// all parts but the last follow the layout byte as 32-bit little-endian
// numbers (clamped to what is left), then come the parts' bytes.

#include "fuzz_support.h"

#include "engine/zip_engine.h"

#include <algorithm>
#include <vector>

namespace {

using namespace qb;

// Writes the parts and returns the name the engine opens.
std::string writeParts(const std::uint8_t* data, std::size_t size) {
    static const char* const kAll[] = {"in.zip", "in.z01", "in.z02", "in.zip.001", "in.zip.002", "in.zip.003"};
    for (const char* name : kAll)
        fuzz::removeTree(fuzz::scratchPath(name));
    const unsigned layout = data[0] % 3;
    const std::size_t parts = layout == 0 ? 1 : (data[0] & 8) ? 3 : 2;
    ++data;
    --size;
    const std::vector<std::string_view> contents = fuzz::takeParts(data, size, parts);
    std::vector<std::string> names;
    if (layout == 0)
        names = {"in.zip"};
    else if (layout == 1)
        names = parts == 2 ? std::vector<std::string>{"in.z01", "in.zip"}
                           : std::vector<std::string>{"in.z01", "in.z02", "in.zip"};
    else
        names = parts == 2 ? std::vector<std::string>{"in.zip.001", "in.zip.002"}
                           : std::vector<std::string>{"in.zip.001", "in.zip.002", "in.zip.003"};
    for (std::size_t i = 0; i < names.size(); ++i)
        fuzz::writeFile(fuzz::scratchPath(names[i]), reinterpret_cast<const std::uint8_t*>(contents[i].data()),
                        contents[i].size());
    return fuzz::scratchPath(layout == 2 ? "in.zip.001" : "in.zip");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size < 1)
        return 0;
    engine::ZipEngine zip;
    zip.ZipFilename = writeParts(data, size);
    zip.ThreadCount = 1;
    std::size_t names = 0;
    zip.ListingFile = [&](engine::ListingFileArgs& entry) { names += entry.sFilename.size() + entry.sComment.size(); };
    zip.ListArchive();
    return 0;
}
