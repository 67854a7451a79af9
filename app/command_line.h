#pragma once
// The program's command line: quillbark [--help] [--version] [--paths] [ARCHIVE]
// Exit status: 0 after --help, --version, or a normal run; 1 when --paths finds a
// helper missing; 2 for a usage error (told on standard error).

#include <QStringList>

#include <optional>

namespace qb {

// Answers --help, --version and --paths, which need no display and no window:
// the exit status when one of them was given (or the command line is wrong),
// nothing when the window should start.
std::optional<int> answerWithoutWindow(int argc, char** argv);

// The window's arguments (the archive to open) from the application's
// arguments, once Qt has taken its own; nothing after telling a usage error
// on standard error.
std::optional<QStringList> windowArguments(const QStringList& applicationArguments);

// The application's name and version, as --version and the settings folder use them.
void nameApplication();

}  // namespace qb
