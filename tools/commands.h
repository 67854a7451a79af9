#pragma once
// The commands of quillbark-zip. Each command parses its own arguments, runs
// one engine operation and returns the engine's result code (or
// ResultCode::InvalidArgument for a usage error); main() reports it.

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
    const char* usage;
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
