// quillbark-zip x, t and d: extract, test and remove entries.
//   x [-p PASSWORD] [-o DIR] [--flat] [-q] ARCHIVE [PATTERN...]  into DIR (default:
//     the current folder), with folders unless --flat; every entry without patterns.
//   t [-p PASSWORD] [-q] ARCHIVE [PATTERN...]
//   d [-q] ARCHIVE PATTERN...  (at least one pattern: a removal never means "all")
// -q: no progress line.

#include "commands.h"
#include "progress_line.h"

#include "engine/zip_engine.h"

#include <cstdio>
#include <cstring>
#include <string>

namespace qb::tool {

namespace {
// The results of parsing: patterns holds every pattern, each followed by a newline, and is empty
// when none is given.
struct Options {
    std::string password;
    std::string folder;
    bool flat = false;
    bool quiet = false;
    std::string archive;
    std::string patterns;
};

// Parses the options shared by x, t and d; allowed is the set of option letters.
bool parse(CommandLine& line, Options& o, bool allowFolder, bool allowPassword) {
    std::size_t i = 0;
    for (; i < line.args.size(); ++i) {
        const char* a = line.args[i];
        // -p and -o take a value only when one follows; given as the last argument they reach the
        // unknown-option branch and are refused.
        if (allowPassword && std::strcmp(a, "-p") == 0 && i + 1 < line.args.size()) {
            o.password = line.args[++i];
        } else if (allowFolder && std::strcmp(a, "-o") == 0 && i + 1 < line.args.size()) {
            o.folder = line.args[++i];
        } else if (allowFolder && std::strcmp(a, "--flat") == 0) {
            o.flat = true;
        } else if (std::strcmp(a, "-q") == 0) {
            o.quiet = true;
        } else if (std::strcmp(a, "--") == 0) {
            ++i;
            break;
        } else if (a[0] == '-' && a[1] != '\0') {
            *line.detail = std::string("unknown option '") + a + "'";
            return false;
        } else {
            break;
        }
    }
    if (i >= line.args.size()) {
        *line.detail = "no archive given";
        return false;
    }
    // After the archive every argument is a pattern, including ones that start with '-'.
    o.archive = line.args[i++];
    for (; i < line.args.size(); ++i) {
        o.patterns += line.args[i];
        o.patterns += '\n';
    }
    return true;
}
}  // namespace

int extractCommand(CommandLine& line) {
    Options o;
    if (!parse(line, o, true, true))
        return static_cast<int>(engine::ResultCode::InvalidArgument);
    engine::ZipEngine zip;
    zip.ZipFilename = o.archive;
    zip.FilesToProcess = o.patterns;
    // Without -o entries are extracted into the current folder.
    zip.UnzipToFolder = o.folder.empty() ? std::string(".") : o.folder;
    zip.PreservePaths = !o.flat;
    zip.EncryptionPassword = o.password;
    ProgressLine progress(!o.quiet);
    zip.GlobalStatus = [&](engine::GlobalStatusArgs& status) { progress.update(status); };
    int code = zip.ExtractFiles();
    progress.clear();
    *line.detail = zip.lastResultDetail();
    return code;
}

int testCommand(CommandLine& line) {
    Options o;
    // t takes -p but not -o or --flat.
    if (!parse(line, o, false, true))
        return static_cast<int>(engine::ResultCode::InvalidArgument);
    engine::ZipEngine zip;
    zip.ZipFilename = o.archive;
    zip.FilesToProcess = o.patterns;
    zip.EncryptionPassword = o.password;
    ProgressLine progress(!o.quiet);
    zip.GlobalStatus = [&](engine::GlobalStatusArgs& status) { progress.update(status); };
    // Each tested entry is printed on its own line, after clearing the progress line and flushed
    // at once.
    zip.TestingFile = [&](engine::TestingFileArgs& args) {
        progress.clear();
        std::printf("testing %s\n", args.sFilename.c_str());
        std::fflush(stdout);
    };
    int code = zip.TestArchive(true);
    progress.clear();
    std::fflush(stdout);
    *line.detail = zip.lastResultDetail();
    return code;
}

int deleteCommand(CommandLine& line) {
    Options o;
    // d takes no -p, -o or --flat; only -q and "--" are accepted.
    if (!parse(line, o, false, false))
        return static_cast<int>(engine::ResultCode::InvalidArgument);
    // The check comes before the engine is created, so d never runs with an empty pattern list.
    if (o.patterns.empty()) {
        *line.detail = "no entries named: give at least one pattern";
        return static_cast<int>(engine::ResultCode::InvalidArgument);
    }
    engine::ZipEngine zip;
    zip.ZipFilename = o.archive;
    zip.FilesToProcess = o.patterns;
    ProgressLine progress(!o.quiet);
    zip.GlobalStatus = [&](engine::GlobalStatusArgs& status) { progress.update(status); };
    // Each removed entry is named on its own line, after clearing the progress line.
    zip.RemovingFile = [&](engine::RemovingFileArgs& args) {
        progress.clear();
        std::printf("removing %s\n", args.sFilename.c_str());
        std::fflush(stdout);
    };
    int code = zip.RemoveArchiveFiles();
    progress.clear();
    std::fflush(stdout);
    *line.detail = zip.lastResultDetail();
    return code;
}

}  // namespace qb::tool
