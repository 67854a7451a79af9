// Repairing an archive: WriteArchiveAs with no self-extractor stub, as
// `quillbark-zip repair` does.
//
// Input: the damaged archive (in.zip). When the engine says it wrote a copy,
// that copy must open and list cleanly: a repaired archive that is itself
// damaged is a fault.

#include "fuzz_support.h"

#include "engine/zip_engine.h"

#include <unistd.h>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace qb;
    const std::string archive = fuzz::scratchPath("in.zip");
    const std::string copy = fuzz::scratchPath("copy.zip");
    fuzz::writeFile(archive, data, size);
    fuzz::removeTree(copy);

    engine::ZipEngine zip;
    zip.ZipFilename = archive;
    zip.ThreadCount = 1;
    zip.SfxBinaryModule.clear();
    const int code = zip.WriteArchiveAs(copy);
    const bool wrote = engine::isSuccess(code) || code == static_cast<int>(engine::ResultCode::RepairLostEntries);
    if (wrote) {
        if (::access(copy.c_str(), F_OK) != 0)
            fuzz::fail("repair reported code " + std::to_string(code) + " but wrote no copy");
        engine::ZipEngine check;
        check.ZipFilename = copy;
        check.ThreadCount = 1;
        const int listed = check.ListArchive();
        if (!engine::isSuccess(listed))
            fuzz::fail("the repaired copy does not list: " + engine::describeResult(listed) + " " +
                       check.lastResultDetail());
    }
    fuzz::removeTree(copy);
    return 0;
}
