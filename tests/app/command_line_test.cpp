// The program's own command line, run as a person runs it: informational
// options print to standard output and exit 0 without a display; a usage error
// goes to standard error with status 2.
#include <QProcess>
#include <QProcessEnvironment>

#include <gtest/gtest.h>

using namespace Qt::StringLiterals;

namespace qb::test {
namespace {

struct ProgramRun {
    int exitCode = -1;
    QString out;
    QString err;
};

ProgramRun runProgram(const QStringList& arguments, bool withDisplay) {
    QProcess process;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.remove(u"DISPLAY"_s);
    environment.remove(u"WAYLAND_DISPLAY"_s);
    if (withDisplay)
        environment.insert(u"QT_QPA_PLATFORM"_s, u"offscreen"_s);
    else
        environment.remove(u"QT_QPA_PLATFORM"_s);
    process.setProcessEnvironment(environment);
    process.start(QStringLiteral(QB_APP_PATH), arguments);
    EXPECT_TRUE(process.waitForFinished(30000)) << arguments.join(u' ').toStdString();
    return {process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1,
            QString::fromLocal8Bit(process.readAllStandardOutput()),
            QString::fromLocal8Bit(process.readAllStandardError())};
}

TEST(CommandLine, ConventionsTable) {
    const struct {
        QStringList arguments;
        bool withDisplay;
        int exitCode;
        QString inOut;  // expected in standard output; empty: nothing is checked there
        QString inErr;  // expected in standard error; empty: it must stay empty
    } cases[] = {
        {{u"--help"_s}, false, 0, u"--paths"_s, {}},
        {{u"-h"_s}, false, 0, u"[archive]"_s, {}},
        {{u"--version"_s}, false, 0, u"quillbark "_s QB_VERSION, {}},
        {{u"--paths"_s}, false, 0, u"self-extractor stub: "_s, {}},
        {{u"--bogus"_s}, true, 2, {}, u"Unknown option 'bogus'"_s},
        {{u"--bogus"_s, u"--help"_s}, false, 2, {}, u"Try 'quillbark --help'."_s},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.arguments.join(u' ').toStdString());
        const ProgramRun r = runProgram(c.arguments, c.withDisplay);
        EXPECT_EQ(r.exitCode, c.exitCode) << r.err.toStdString();
        if (!c.inOut.isEmpty()) {
            EXPECT_TRUE(r.out.contains(c.inOut)) << r.out.toStdString();
        }
        if (c.inErr.isEmpty()) {
            EXPECT_EQ(r.err, QString());
        } else {
            EXPECT_TRUE(r.err.contains(c.inErr)) << r.err.toStdString();
        }
    }
}

}  // namespace
}  // namespace qb::test
