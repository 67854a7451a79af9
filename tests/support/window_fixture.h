#pragma once
// WindowTest: a fresh main window with scripted platform services and a fresh
// temporary folder per test. Tear-down checks that every scripted answer was
// used and that no modal window is left open.

#include "app/main_window.h"
#include "support/scripted_platform_services.h"

#include <QString>
#include <QStringList>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <string>

#include <ostream>

// Readable QString values in test failure messages.
inline void PrintTo(const QString& text, std::ostream* os) { *os << '"' << text.toStdString() << '"'; }
inline void PrintTo(const QStringList& list, std::ostream* os) {
    *os << '[' << list.join(QStringLiteral(", ")).toStdString() << ']';
}

namespace qb::test {

class WindowTest : public ::testing::Test {
protected:
    void SetUp() override;
    void TearDown() override;

    // Creates the windows with these command-line arguments, shows the main
    // window and lets its show step run.
    void start(const QStringList& arguments = {});
    // Processes pending events (queued calls, paints) a few times.
    static void settle();

    QString path(const QString& name) const { return m_dir.filePath(name); }
    // Writes a ZIP archive with Python's zipfile: entry name -> content; names
    // ending in '/' are folders. Entries are deflated, dated 2021-03-04 05:06:08.
    QString makeZip(const QString& name, const std::map<std::string, std::string>& entries);
    // Writes `bytes` to the file `name` of the test's folder (folders made as needed); its full path.
    QString writeFile(const QString& name, const QByteArray& bytes);
    // The stored names of an archive's entries, in order, as the engine lists them.
    static QStringList entryNames(const QString& archive);
    // The same through Info-ZIP's `unzip -Z1`, sorted; empty when it fails.
    static QStringList unzipNames(const QString& archive);
    // Entry name -> content, read by Python's zipfile (folders left out).
    static std::map<QString, QByteArray> entryContents(const QString& archive);

    QString panel(int index) const;

    QString m_startFolder;  // the current folder before the test, restored after it
    QTemporaryDir m_dir;
    ScriptedPlatformServices platform;
    std::unique_ptr<MainWindow> window;
};

}  // namespace qb::test
