// quillbark-zip repair DAMAGED OUT: writes a copy of DAMAGED with every entry
// that can be recovered and whose data checks out.

#include "commands.h"

#include "engine/zip_engine.h"

namespace qb::tool {

int repairCommand(CommandLine& line) {
    if (line.args.size() != 2) {
        *line.detail = "repair needs the damaged archive and the output file";
        return static_cast<int>(engine::ResultCode::InvalidArgument);
    }
    engine::ZipEngine zip;
    zip.ZipFilename = line.args[0];
    zip.SfxBinaryModule.clear();  // a repaired copy is always a plain archive
    int code = zip.WriteArchiveAs(line.args[1]);
    *line.detail = zip.lastResultDetail();
    return code;
}

}  // namespace qb::tool
