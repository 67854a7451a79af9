// quillbark-zip a [-l LEVEL] [-p PASSWORD] [--zipcrypto] [-r] [--no-paths]
//                 [--update|--freshen|--new] [-t THREADS] [-x PATTERN]... ARCHIVE FILE...
// Adds files to an archive (creating it when needed). Stored names are
// relative to the current folder, as the engine makes them.

#include "commands.h"
#include "progress_line.h"

#include "engine/zip_engine.h"

#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>

namespace qb::tool {

namespace {
// The message goes to the caller through line.detail and the returned code is InvalidArgument.
int usage(CommandLine& line, std::string text) {
    *line.detail = std::move(text);
    return static_cast<int>(engine::ResultCode::InvalidArgument);
}
}  // namespace

int addCommand(CommandLine& line) {
    // Defaults are set before parsing: level 6 and stored paths, which -l and --no-paths override.
    engine::ZipEngine zip;
    zip.CompressionLevel = 6;
    zip.PreservePaths = true;
    bool quiet = false;
    std::size_t i = 0;
    // Returns the argument after the option and moves i onto it, or nullptr when the option is the
    // last argument; the option name is not used.
    auto value = [&](std::string_view option) -> const char* {
        if (i + 1 >= line.args.size())
            return nullptr;
        (void)option;
        return line.args[++i];
    };
    for (; i < line.args.size(); ++i) {
        std::string_view arg = line.args[i];
        // After "--" the next argument is the archive, even if it starts with '-'.
        if (arg == "--") {
            ++i;
            break;
        }
        if (arg == "-l" || arg == "-p" || arg == "-t" || arg == "-x") {
            const char* v = value(arg);
            if (!v)
                return usage(line, "option " + std::string(arg) + " needs a value");
            if (arg == "-l") {
                char* end = nullptr;
                long level = std::strtol(v, &end, 10);
                // Rejects an empty value, trailing characters such as "5x", and anything outside 0
                // to 9, so "12" is refused.
                if (*v == '\0' || *end != '\0' || level < 0 || level > 9)
                    return usage(line, "the level must be 0 to 9");
                zip.CompressionLevel = static_cast<int>(level);
            } else if (arg == "-p") {
                zip.EncryptionPassword = v;
            } else if (arg == "-t") {
                zip.ThreadCount = std::atoi(v);
            } else {
                // -x can be repeated; each pattern is appended with a newline, so "-x a -x b"
                // gives "a\nb\n".
                zip.FilesToExclude += std::string(v) + "\n";
            }
        } else if (arg == "--zipcrypto") {
            zip.Encryption = engine::EncryptionMethod::ZipCrypto;
        } else if (arg == "-r") {
            zip.ProcessSubfolders = true;
        } else if (arg == "--no-paths") {
            zip.PreservePaths = false;
        } else if (arg == "--update") {
            zip.SkipIfOlderDate = true;
        } else if (arg == "--freshen") {
            // --freshen is --update plus skipping files the archive does not already hold.
            zip.SkipIfNotExisting = true;
            zip.SkipIfOlderDate = true;
        } else if (arg == "--new") {
            zip.SkipIfExisting = true;
        } else if (arg == "-q") {
            quiet = true;
        } else if (arg.size() > 1 && arg[0] == '-') {
            return usage(line, "unknown option '" + std::string(arg) + "'");
        } else {
            // The first argument that is not an option ends the options; any later argument
            // starting with '-' is taken as a file.
            break;
        }
    }
    if (i >= line.args.size())
        return usage(line, "no archive given");
    zip.ZipFilename = line.args[i];
    if (++i >= line.args.size())
        return usage(line, "no files given");
    for (; i < line.args.size(); ++i)
        zip.AddFilesToProcess(line.args[i]);
    ProgressLine progress(!quiet);
    zip.GlobalStatus = [&](engine::GlobalStatusArgs& status) { progress.update(status); };
    if (!quiet) {
        // Per-file lines are printed only without -q, and the progress line is cleared first so
        // the two do not share a line.
        zip.FileStatus = [&](engine::FileStatusArgs& e) {
            if (e.bFileCompleted) {
                progress.clear();
                std::printf("  adding: %s (%d%%)\n", e.sFilename.c_str(), e.nCompressionRatio);
            }
        };
    }
    int code = zip.CompressFiles();
    // The progress line is cleared and stdout flushed before the engine's detail is passed back.
    progress.clear();
    std::fflush(stdout);
    *line.detail = zip.lastResultDetail();
    return code;
}

}  // namespace qb::tool
