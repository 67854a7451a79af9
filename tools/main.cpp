// quillbark-zip: the command-line front end of the zip engine.
//
// quillbark-zip COMMAND [OPTIONS] ARCHIVE [PATTERN...]
// Exit status: 0 when the engine reports success or one of the benign results
// (some files skipped, nothing to do), 1 when the operation failed, 2 for a
// usage error. After running a command, the last line written to standard
// error is always "result N: DESCRIPTION". --help and --version print to
// standard output and exit 0.

#include "commands.h"

#include "engine/result_codes.h"

#include <array>
#include <cstdio>
#include <cstring>
#include <string>
#include <string_view>

#ifndef QB_VERSION
// The fallback that --version prints when the build defines no version.
#define QB_VERSION "unknown"
#endif

namespace {

using qb::tool::Command;

// Success (0) is returned directly, and these are the other two exit statuses described above.
constexpr int kExitFailed = 1;
constexpr int kExitUsage = 2;

// main matches the first argument against each name exactly, in this order. printUsage lists the
// commands in the same order. printCommandHelp prints the options text as it stands, so each
// options string ends in a newline.
constexpr std::array kCommands{
    Command{"l", "l [--json] ARCHIVE [PATTERN...]", "list the entries",
            "  --json      one JSON object per entry instead of the table\n"
            "  PATTERN     names or wildcards (* and ?) of the entries to list\n",
            qb::tool::listCommand},
    Command{"x", "x [-p PASSWORD] [-o DIR] [--flat] [-q] ARCHIVE [PATTERN...]", "extract",
            "  -p PASSWORD the password of encrypted entries\n"
            "  -o DIR      extract into DIR (default: the current folder)\n"
            "  --flat      leave out the entries' folders\n"
            "  -q          no progress line\n",
            qb::tool::extractCommand},
    Command{"t", "t [-p PASSWORD] [-q] ARCHIVE [PATTERN...]", "test the entries",
            "  -p PASSWORD the password of encrypted entries\n"
            "  -q          no progress line\n",
            qb::tool::testCommand},
    Command{"d", "d [-q] ARCHIVE PATTERN...", "remove the entries",
            "  -q          no progress line\n"
            "  PATTERN     at least one: a removal never means every entry\n",
            qb::tool::deleteCommand},
    Command{"a",
            "a [-l LEVEL] [-p PASSWORD] [--zipcrypto] [-r] [--no-paths] [--update|--freshen|--new] [-t THREADS] "
            "[-x PATTERN] [-q] ARCHIVE FILE...",
            "add files",
            "  -l LEVEL    compression level 0 (store) to 9 (default 6)\n"
            "  -p PASSWORD encrypt the new entries (AES-256 unless --zipcrypto)\n"
            "  --zipcrypto the traditional ZIP encryption instead of AES\n"
            "  -r          go into folders\n"
            "  --no-paths  store names without their folders\n"
            "  --update    add new files and replace older entries\n"
            "  --freshen   only replace older entries\n"
            "  --new       only add files not in the archive\n"
            "  -t THREADS  compression threads (default: one per core)\n"
            "  -x PATTERN  leave out matching files (may be repeated)\n"
            "  -q          no per-file lines and no progress line\n",
            qb::tool::addCommand},
    Command{"repair", "repair [-q] DAMAGED OUT", "write a repaired copy",
            "  -q          no progress line\n"
            "  OUT gets every entry of DAMAGED that can be recovered and whose data checks out\n",
            qb::tool::repairCommand},
    Command{"sfx", "sfx [--caption TEXT] [--message TEXT] [--folder DIR] [--password PW] [--stub FILE] [-q] ARCHIVE OUT",
            "make a self-extractor",
            "  --caption TEXT   the title of the self-extractor's window\n"
            "  --message TEXT   a message shown before extracting\n"
            "  --folder DIR     the default destination folder\n"
            "  --password PW    the password it offers for encrypted entries\n"
            "  --stub FILE      the stub to use (default: sfx.bin beside this program)\n"
            "  -q               no progress line\n",
            qb::tool::sfxCommand},
};

// Shared by the general help and every command's help, so both describe the same exit statuses.
constexpr const char* kExitStatusText =
    "Exit status: 0 success (also when files were skipped or there was nothing to do),\n"
    "1 the operation failed, 2 a usage error. The last line on standard error names\n"
    "the engine's result: \"result N: DESCRIPTION\".\n";

// Goes to standard output for --help and to standard error for a usage error. %-7s pads names to
// seven columns so the summaries line up ("repair" has six characters).
void printUsage(std::FILE* to) {
    std::fputs("usage: quillbark-zip COMMAND [OPTIONS] ARCHIVE ...\n"
               "       quillbark-zip COMMAND --help\n"
               "       quillbark-zip --help | --version\n\nCommands:\n",
               to);
    for (const Command& command : kCommands)
        std::fprintf(to, "  %-7s %s\n", command.name, command.summary);
}

void printHelp() {
    printUsage(stdout);
    std::fputs("\nquillbark-zip COMMAND --help describes a command's options.\n\n", stdout);
    std::fputs(kExitStatusText, stdout);
}

void printCommandHelp(const Command& command) {
    // The options text ends in its own newline, so the extra \n leaves a blank line before the
    // exit status text.
    std::printf("quillbark-zip %s: %s\n\nusage: quillbark-zip %s\n\nOptions:\n%s\n%s", command.name, command.summary,
                command.usage, command.options, kExitStatusText);
}

bool isHelp(std::string_view arg) { return arg == "--help" || arg == "-h"; }

// True when the command's arguments ask for help (before any "--").
bool asksForHelp(int argc, char** argv) {
    // Starts at 2 to skip the program and command names. Example: "x -- --help" runs the
    // extraction, because "--" ends the search first.
    for (int i = 2; i < argc; ++i) {
        if (std::strcmp(argv[i], "--") == 0)
            return false;
        if (isHelp(argv[i]))
            return true;
    }
    return false;
}

// The result line is always written last, after the optional detail, so scripts can read it from
// the end of standard error. isSuccess decides between 0 and 1, which also turns the benign
// results into 0.
int report(int code, const std::string& detail) {
    if (!detail.empty())
        std::fprintf(stderr, "quillbark-zip: %s\n", detail.c_str());
    std::fprintf(stderr, "result %d: %s\n", code, qb::engine::describeResult(code).c_str());
    return qb::engine::isSuccess(code) ? 0 : kExitFailed;
}

// The usage text comes before report, so the "result" line still comes last. report's exit value
// is replaced by 2.
int usageError(const std::string& detail, const Command* command) {
    const int invalid = static_cast<int>(qb::engine::ResultCode::InvalidArgument);
    if (command)
        std::fprintf(stderr, "usage: quillbark-zip %s\nTry 'quillbark-zip %s --help'.\n", command->usage, command->name);
    else
        printUsage(stderr);
    report(invalid, detail);
    return kExitUsage;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 2)
        return usageError("no command given", nullptr);
    // --help, -h and --version are recognised only in place of the command.
    if (isHelp(argv[1])) {
        printHelp();
        return 0;
    }
    if (std::strcmp(argv[1], "--version") == 0) {
        std::printf("quillbark-zip %s\n", QB_VERSION);
        return 0;
    }
    for (const Command& command : kCommands) {
        if (std::strcmp(argv[1], command.name) != 0)
            continue;
        // Checked before the command parses anything, so a help request wins over any other
        // argument error.
        if (asksForHelp(argc, argv)) {
            printCommandHelp(command);
            return 0;
        }
        std::string detail;
        // argc is at least 2 here, so the span is empty when only the command was given. The
        // command may leave a message in detail for report.
        qb::tool::CommandLine line{std::span<char*>(argv + 2, static_cast<std::size_t>(argc - 2)), &detail};
        const int code = command.run(line);
        // A command's InvalidArgument is treated as a usage error, so it exits with 2 and shows
        // that command's usage.
        if (code == static_cast<int>(qb::engine::ResultCode::InvalidArgument))
            return usageError(detail, &command);
        return report(code, detail);
    }
    return usageError(std::string("unknown command '") + argv[1] + "'", nullptr);
}
