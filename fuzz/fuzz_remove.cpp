// Removing one entry from an archive.
//
// Input: one byte choosing the entry (its index in the listing, modulo the
// number of entries), then the archive (in.zip). A removal that fails must
// leave the archive byte for byte as it was; one that succeeds on an archive
// that listed cleanly must leave one that still does.

#include "fuzz_support.h"

#include "engine/zip_engine.h"

#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace qb;
    if (size < 1)
        return 0;
    const std::uint8_t choice = data[0];
    const std::string archive = fuzz::scratchPath("in.zip");
    fuzz::writeFile(archive, data + 1, size - 1);

    std::vector<std::string> names;
    bool listedCleanly = false;
    {
        engine::ZipEngine lister;
        lister.ZipFilename = archive;
        lister.ThreadCount = 1;
        lister.ListingFile = [&](engine::ListingFileArgs& entry) { names.push_back(entry.sFilename); };
        listedCleanly = engine::isSuccess(lister.ListArchive());
    }
    if (names.empty())
        return 0;

    engine::ZipEngine zip;
    zip.ZipFilename = archive;
    zip.ThreadCount = 1;
    zip.FilesToProcess = names[choice % names.size()];
    const int code = zip.RemoveArchiveFiles();
    const std::string after = fuzz::readFile(archive);
    if (!engine::isSuccess(code)) {
        if (after != std::string(reinterpret_cast<const char*>(data + 1), size - 1))
            fuzz::fail("a failed removal (" + engine::describeResult(code) + ") changed the archive");
        return 0;
    }
    if (!listedCleanly)
        return 0;
    engine::ZipEngine check;
    check.ZipFilename = archive;
    check.ThreadCount = 1;
    const int listed = check.ListArchive();
    if (!engine::isSuccess(listed))
        fuzz::fail("the archive does not list after a removal: " + engine::describeResult(listed) + " " +
                   check.lastResultDetail());
    return 0;
}
