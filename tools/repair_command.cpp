// quillbark-zip repair [-q] DAMAGED OUT: writes a copy of DAMAGED with every
// entry that can be recovered and whose data checks out (-q: no progress line).

#include "commands.h"
#include "progress_line.h"

#include <cstring>

#include "engine/zip_engine.h"

namespace qb::tool {

int repairCommand(CommandLine& line) {
    std::span<char*> args = line.args;
    const bool quiet = !args.empty() && std::strcmp(args[0], "-q") == 0;
    if (quiet)
        args = args.subspan(1);
    if (args.size() != 2) {
        *line.detail = "repair needs the damaged archive and the output file";
        return static_cast<int>(engine::ResultCode::InvalidArgument);
    }
    engine::ZipEngine zip;
    zip.ZipFilename = args[0];
    zip.SfxBinaryModule.clear();  // a repaired copy is always a plain archive
    ProgressLine progress(!quiet);
    zip.GlobalStatus = [&](engine::GlobalStatusArgs& status) { progress.update(status); };
    int code = zip.WriteArchiveAs(args[1]);
    progress.clear();
    *line.detail = zip.lastResultDetail();
    return code;
}

}  // namespace qb::tool
