#pragma once
// The commands of quillbark-zip. Each command parses its own arguments, runs
// one engine operation and returns the engine's result code (or
// ResultCode::InvalidArgument for a usage error); main() reports it. Commands
// that run long show a ProgressLine unless given -q.

#include <span>
#include <string>

namespace qb::tool {

struct CommandLine {
    std::span<char*> args;     // the arguments after the command name
    std::string* detail;       // set to explain a usage error or a failure
};

using CommandFunction = int (*)(CommandLine&);

struct Command {
    const char* name;
    const char* usage;    // the arguments, after "quillbark-zip "
    const char* summary;  // what it does, a few words
    const char* options;  // one line per option, for COMMAND --help
    CommandFunction run;
};

int listCommand(CommandLine& line);
int extractCommand(CommandLine& line);  // x
int testCommand(CommandLine& line);     // t
int deleteCommand(CommandLine& line);   // d
int addCommand(CommandLine& line);
int repairCommand(CommandLine& line);
int sfxCommand(CommandLine& line);

}  // namespace qb::tool
