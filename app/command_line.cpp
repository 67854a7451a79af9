/*
 * Handles the command line in two passes that share one option set. answerWithoutWindow scans the
 * raw argv for informational options before any QApplication exists; only if one is there does it
 * start a QCoreApplication and parse fully, so --help, --version and --paths work without a
 * display. Otherwise main creates the QApplication, which removes Qt's own options, and
 * windowArguments parses what is left and returns the positional arguments. Usage errors go to
 * standard error with status 2; --paths returns 1 when a helper file is missing.
 */
#include "app/command_line.h"

#include "platform/qt_platform_services.h"
#include "settings/settings_file.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>

#include <cstdio>
#include <cstring>

using namespace Qt::StringLiterals;

namespace qb {

namespace {

// The same status main returns when windowArguments gives nothing.
constexpr int kExitUsage = 2;

// The member order matters: `parser` is declared first, so it exists when the help and version
// options are registered in the following initialisers; the paths option is only created there and
// is added to the parser in the constructor.
struct Parser {
    QCommandLineParser parser;
    QCommandLineOption help = parser.addHelpOption();
    QCommandLineOption version = parser.addVersionOption();
    QCommandLineOption paths{u"paths"_s,
                             u"Print where Quillbark finds its RAR library, its self-extractor stub and its "
                             "settings file, then quit (status 1 when a helper is missing)."_s};

    Parser() {
        parser.setApplicationDescription(
            u"Quillbark: create, open, extract, test and repair ZIP archives; extract RAR archives.\n"
            "Exit status: 0 success, 1 a helper is missing (--paths), 2 a usage error."_s);
        parser.addOption(paths);
        parser.addPositionalArgument(u"archive"_s, u"The archive to open (without one, the file browser of the "
                                                    "current folder is shown; only the first is opened)."_s,
                                     u"[archive]"_s);
    }
};

// Text goes out in the local 8-bit encoding with a newline appended.
void printLine(std::FILE* to, const QString& text) {
    std::fputs(text.toLocal8Bit().constData(), to);
    std::fputc('\n', to);
}

int usageError(const QString& message) {
    printLine(stderr, u"quillbark: "_s + message);
    printLine(stderr, u"Try 'quillbark --help'."_s);
    return kExitUsage;
}

// One helper's line of --paths; false when the file is missing.
bool printHelper(const QString& what, const QString& path) {
    // isFile is false both for a missing path and for a folder of that name.
    const bool found = QFileInfo(path).isFile();
    printLine(stdout, what + u": "_s + path + (found ? QString() : u" (missing)"_s));
    return found;
}

// Both helpers are checked and printed before the result is combined, so each line appears even
// when the first helper is missing; the status is 0 only when both files are there.
int printPaths() {
    QtPlatformServices platform;
    const QDir folder(platform.executableFolder());
    printLine(stdout, u"program folder: "_s + folder.path());
    const bool rar = printHelper(u"RAR library"_s, folder.filePath(u"libunrar.so"_s));
    const bool sfx = printHelper(u"self-extractor stub"_s, folder.filePath(u"sfx.bin"_s));
    printLine(stdout, u"settings file: "_s + settingsFilePath(platform));
    return rar && sfx ? 0 : 1;
}

// Only these exact spellings count, so an argument like "--paths=x" does not start the
// informational pass.
bool isInformational(const char* arg) {
    for (const char* option : {"-h", "--help", "-?", "--help-all", "-v", "--version", "--paths"})
        if (std::strcmp(arg, option) == 0)
            return true;
    return false;
}

}  // namespace

std::optional<int> answerWithoutWindow(int argc, char** argv) {
    bool asked = false;
    // The scan stops at "--", so an archive named like an option after it still opens the window;
    // once one informational option is seen, `asked` stays true.
    for (int i = 1; i < argc && std::strcmp(argv[i], "--") != 0; ++i)
        asked = asked || isInformational(argv[i]);
    if (!asked)
        return std::nullopt;

    // A core application is enough here: nothing is shown, so no display connection is needed.
    QCoreApplication app(argc, argv);
    nameApplication();
    Parser p;
    // An unknown option fails the parse, and the usage error wins even when --help was given as
    // well.
    if (!p.parser.parse(QCoreApplication::arguments()))
        return usageError(p.parser.errorText());
    // Help is checked before version, and paths only when neither is set.
    if (p.parser.isSet(p.help)) {
        std::fputs(p.parser.helpText().toLocal8Bit().constData(), stdout);
        return 0;
    }
    if (p.parser.isSet(p.version)) {
        printLine(stdout, u"quillbark "_s + QCoreApplication::applicationVersion());
        return 0;
    }
    return printPaths();
}

// Parses the arguments left after QApplication took Qt's own; the result may be empty, and only
// its first entry is used by the window.
std::optional<QStringList> windowArguments(const QStringList& applicationArguments) {
    Parser p;
    if (!p.parser.parse(applicationArguments)) {
        // The caller turns the empty result into exit status 2; the returned status is not needed
        // here.
        usageError(p.parser.errorText());
        return std::nullopt;
    }
    return p.parser.positionalArguments();
}

void nameApplication() {
    // No display name: the platform would append it to every caption ("... — Quillbark").
    QCoreApplication::setApplicationName(u"Quillbark"_s);
    // QB_VERSION must be defined when this file is compiled; it is also what --version prints.
    QCoreApplication::setApplicationVersion(QStringLiteral(QB_VERSION));
}

}  // namespace qb
