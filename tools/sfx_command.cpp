// quillbark-zip sfx ARCHIVE OUT [--caption TEXT] [--message TEXT] [--folder DIR]
//                   [--password PW] [--stub FILE] [-q]
// Makes a self-extractor of ARCHIVE. The stub is sfx.bin next to this program
// unless --stub names another.

#include "commands.h"
#include "progress_line.h"

#include "engine/sfx_config.h"
#include "engine/zip_engine.h"

#include <climits>
#include <string>
#include <string_view>
#include <unistd.h>

namespace qb::tool {

namespace {
// Builds a path next to the running executable from the /proc/self/exe link by keeping everything
// up to the last '/' and appending name. If readlink fails, the bare name is returned and resolves
// against the current folder.
std::string besideThisProgram(const char* name) {
    char buffer[PATH_MAX];
    // readlink does not add a terminating zero, so the string is built from the returned length n.
    ssize_t n = ::readlink("/proc/self/exe", buffer, sizeof buffer - 1);
    if (n <= 0)
        return name;
    std::string path(buffer, static_cast<std::size_t>(n));
    // With no '/' in the path, rfind gives npos and npos + 1 wraps to 0, which leaves just the
    // name.
    return path.substr(0, path.rfind('/') + 1) + name;
}
}  // namespace

int sfxCommand(CommandLine& line) {
    engine::ZipEngine zip;
    // The default stub is set before parsing, so a --stub anywhere on the line replaces it.
    zip.SfxBinaryModule = besideThisProgram("sfx.bin");
    std::vector<std::string> positional;
    bool quiet = false;
    // Options and positional arguments may be mixed in any order. A value option takes the next
    // argument even when it begins with '-'.
    for (std::size_t i = 0; i < line.args.size(); ++i) {
        std::string_view arg = line.args[i];
        const bool takesValue = arg == "--caption" || arg == "--message" || arg == "--folder" || arg == "--password" ||
                                arg == "--stub";
        if (takesValue) {
            if (i + 1 >= line.args.size()) {
                *line.detail = "option " + std::string(arg) + " needs a value";
                return static_cast<int>(engine::ResultCode::InvalidArgument);
            }
            // ++i steps over the value, so it is not parsed again as an option or positional.
            std::string value = line.args[++i];
            if (arg == "--caption")
                zip.SetSfxString(engine::kSfxIntroCaption, value);
            else if (arg == "--message")
                zip.SetSfxMessage(engine::kSfxIntroMessage, value);
            else if (arg == "--folder")
                zip.SfxDefaultUnzipToFolder = value;
            else if (arg == "--password")
                zip.SfxDefaultPassword = value;
            else
                zip.SfxBinaryModule = value;
        } else if (arg == "-q") {
            quiet = true;
        } else if (arg.size() > 1 && arg[0] == '-') {
            *line.detail = "unknown option '" + std::string(arg) + "'";
            return static_cast<int>(engine::ResultCode::InvalidArgument);
        } else {
            // A lone "-" lands here as a positional argument, because the option test needs more
            // than one character.
            positional.emplace_back(arg);
        }
    }
    // The first positional is the source archive and the second is the output file. The order of
    // options does not matter.
    if (positional.size() != 2) {
        *line.detail = "sfx needs the archive and the output file";
        return static_cast<int>(engine::ResultCode::InvalidArgument);
    }
    zip.ZipFilename = positional[0];
    ProgressLine progress(!quiet);
    zip.GlobalStatus = [&](engine::GlobalStatusArgs& status) { progress.update(status); };
    int code = zip.WriteArchiveAs(positional[1]);
    // Erased before returning so the "result" line that main prints does not share a line with the
    // progress text.
    progress.clear();
    *line.detail = zip.lastResultDetail();
    return code;
}

}  // namespace qb::tool
