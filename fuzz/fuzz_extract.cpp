// Extracting and testing every entry of an archive.
//
// Input: one options byte, then the archive (in.zip).
//   bit 0: with the seeds' password (kPassword), else with none;
//   bit 1: without the stored folders (PreservePaths off).
// Whatever the archive holds, nothing may be written outside the destination.

#include "fuzz_support.h"

#include "engine/zip_engine.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace qb;
    if (size < 1)
        return 0;
    const std::uint8_t options = data[0];
    const std::string archive = fuzz::scratchPath("in.zip");
    fuzz::writeFile(archive, data + 1, size - 1);

    engine::ZipEngine zip;
    zip.ZipFilename = archive;
    zip.ThreadCount = 1;
    if (options & 1)
        zip.EncryptionPassword = std::string(fuzz::kPassword);
    zip.PreservePaths = (options & 2) == 0;
    zip.UnzipToFolder = fuzz::freshDestination();
    zip.ExtractFiles();
    fuzz::checkNothingEscaped();
    zip.TestArchive(true);
    fuzz::removeTree(zip.UnzipToFolder);
    return 0;
}
