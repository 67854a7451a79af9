// quillbark-zip: the command-line front end of the zip engine.
//
// quillbark-zip COMMAND [OPTIONS] ARCHIVE [PATTERN...]
// Exit status 0 when the engine reports success or one of the benign results
// (some files skipped, nothing to do), 1 otherwise. The last line written to
// standard error is always "result N: DESCRIPTION".

#include "commands.h"

#include "engine/result_codes.h"

#include <array>
#include <cstdio>
#include <cstring>
#include <string>

namespace {

using qb::tool::Command;

constexpr std::array kCommands{
    Command{"l", "l [--json] ARCHIVE [PATTERN...]   list the entries (PATTERN: names or wildcards)", qb::tool::listCommand},
    Command{"x", "x [-p PASSWORD] [-o DIR] [--flat] ARCHIVE [PATTERN...]   extract", qb::tool::extractCommand},
    Command{"t", "t [-p PASSWORD] ARCHIVE [PATTERN...]   test the entries", qb::tool::testCommand},
    Command{"d", "d ARCHIVE PATTERN...   remove the entries", qb::tool::deleteCommand},
    Command{"a", "a [-l LEVEL] [-p PASSWORD] [--zipcrypto] [-r] [--no-paths] [--update|--freshen|--new] [-t THREADS] [-x PATTERN] [-q] ARCHIVE FILE...   add files", qb::tool::addCommand},
    Command{"repair", "repair DAMAGED OUT   write a repaired copy", qb::tool::repairCommand},
    Command{"sfx", "sfx ARCHIVE OUT [--caption TEXT] [--message TEXT] [--folder DIR] [--password PW] [--stub FILE]   make a self-extractor", qb::tool::sfxCommand},
};

void printUsage() {
    std::fputs("usage: quillbark-zip COMMAND ...\n", stderr);
    for (const Command& command : kCommands)
        std::fprintf(stderr, "  quillbark-zip %s\n", command.usage);
}

int report(int code, const std::string& detail) {
    if (!detail.empty())
        std::fprintf(stderr, "quillbark-zip: %s\n", detail.c_str());
    std::fprintf(stderr, "result %d: %s\n", code, qb::engine::describeResult(code).c_str());
    return qb::engine::isSuccess(code) ? 0 : 1;
}

}  // namespace

int main(int argc, char** argv) {
    const int invalid = static_cast<int>(qb::engine::ResultCode::InvalidArgument);
    if (argc < 2) {
        printUsage();
        return report(invalid, "no command given");
    }
    for (const Command& command : kCommands) {
        if (std::strcmp(argv[1], command.name) != 0)
            continue;
        std::string detail;
        qb::tool::CommandLine line{std::span<char*>(argv + 2, static_cast<std::size_t>(argc - 2)), &detail};
        int code = command.run(line);
        if (code == invalid)
            printUsage();
        return report(code, detail);
    }
    printUsage();
    return report(invalid, std::string("unknown command '") + argv[1] + "'");
}
