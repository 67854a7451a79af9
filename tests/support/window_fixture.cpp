/*
 * Sets up and checks one main window per test against scripted platform services. SetUp points
 * every folder query of the services into the test's own temporary folder. start builds the
 * windows against those services, and TearDown checks that the script was used up before it
 * destroys the window and restores the current folder. The archive helpers build and read ZIP
 * files through python3's zipfile, Info-ZIP's unzip or the engine's own listing, so a test can
 * compare what the program writes with independent readers. Helpers report problems with non-fatal
 * EXPECTs and still return what they gathered.
 */
#include "support/window_fixture.h"

#include "app/startup.h"
#include "widgets/panel_status_bar.h"

#include <QApplication>
#include <QDir>
#include <QFileInfo>
#include <QFile>
#include <QProcess>

using namespace Qt::StringLiterals;

namespace qb::test {

void WindowTest::SetUp() {
    // Saved before anything else, because the code under test may change the current folder and
    // TearDown puts it back.
    m_startFolder = QDir::currentPath();
    // A fatal failure here ends SetUp, so no folder below is built from an invalid path.
    ASSERT_TRUE(m_dir.isValid());
    // The temporary folder keeps a trailing slash, as the services' default value does.
    platform.temp = m_dir.path() + u"/tmp/"_s;
    platform.exeFolder = m_dir.path() + u"/exe"_s;
    platform.desktop = m_dir.path() + u"/desktop"_s;
    platform.config = m_dir.path() + u"/config"_s;
    // Only the temporary and executable folders are created; desktop and config stay absent until
    // the code under test makes them.
    QDir().mkpath(platform.temp);
    QDir().mkpath(platform.exeFolder);
}

void WindowTest::TearDown() {
    EXPECT_EQ(platform.unusedAnswers(), 0) << "scripted answers left unused";
    EXPECT_EQ(QApplication::activeModalWidget(), nullptr) << "a modal window is still open";
    // The window is destroyed before the current folder is restored, so anything it does while
    // closing still sees the folder the test left.
    window.reset();
    QDir::setCurrent(m_startFolder);
}

void WindowTest::start(const QStringList& arguments) {
    // The scripted services are passed in, so every dialog the windows raise takes its answer from
    // the script.
    window = createWindows(platform, arguments);
    window->show();
    // Lets the work queued by show run, so the test begins after the window's show step.
    settle();
}

void WindowTest::settle() {
    // Events posted while earlier ones are handled get processed in later rounds, up to five
    // levels deep.
    for (int i = 0; i < 5; ++i)
        QCoreApplication::processEvents();
}

QString WindowTest::makeZip(const QString& name, const std::map<std::string, std::string>& entries) {
    const QString archive = path(name);
    // The script takes the archive path, then name/content pairs. Each entry is deflated and gets
    // the fixed date the header describes.
    QString script = u"import sys, zipfile\n"
                     "z = zipfile.ZipFile(sys.argv[1], 'w', zipfile.ZIP_DEFLATED)\n"
                     "args = sys.argv[2:]\n"
                     "for i in range(0, len(args), 2):\n"
                     "    info = zipfile.ZipInfo(args[i], (2021, 3, 4, 5, 6, 8))\n"
                     "    info.compress_type = zipfile.ZIP_DEFLATED\n"
                     "    z.writestr(info, args[i + 1])\n"
                     "z.close()\n"_s;
    QStringList args = {u"-c"_s, script, archive};
    // std::map iterates in key order, so entries are written sorted by name: {"b.txt", "a/"} gives
    // "a/" first, then "b.txt".
    for (const auto& [entry, content] : entries)
        args << QString::fromStdString(entry) << QString::fromStdString(content);
    QProcess python;
    python.start(u"python3"_s, args);
    EXPECT_TRUE(python.waitForFinished(30000));
    EXPECT_EQ(python.exitCode(), 0) << python.readAllStandardError().toStdString();
    return archive;
}

QString WindowTest::writeFile(const QString& name, const QByteArray& bytes) {
    const QString p = path(name);
    // Parent folders are made first, so a name like "sub/dir/a.txt" can be written.
    QDir().mkpath(QFileInfo(p).absolutePath());
    QFile f(p);
    EXPECT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(bytes);
    return p;
}

QStringList WindowTest::entryNames(const QString& archive) {
    engine::ZipEngine zip;
    zip.ZipFilename = archive.toStdString();
    QStringList names;
    // The engine calls ListingFile once per entry during ListArchive, so the names come out in the
    // archive's stored order.
    zip.ListingFile = [&names](engine::ListingFileArgs& e) { names << QString::fromStdString(e.sFilename); };
    // A non-zero result fails the test and names the archive, but the names collected so far are
    // still returned.
    EXPECT_EQ(zip.ListArchive(), 0) << archive.toStdString();
    return names;
}

QStringList WindowTest::unzipNames(const QString& archive) {
    QProcess unzip;
    unzip.start(u"unzip"_s, {u"-Z1"_s, archive});
    EXPECT_TRUE(unzip.waitForFinished(30000));
    EXPECT_EQ(unzip.exitCode(), 0) << unzip.readAllStandardError().toStdString();
    // -Z1 prints one name per line. Empty pieces, such as the one after the final newline, are
    // dropped, and sorting removes any dependence on stored order.
    QStringList names = QString::fromUtf8(unzip.readAllStandardOutput()).split(u'\n', Qt::SkipEmptyParts);
    names.sort();
    return names;
}

std::map<QString, QByteArray> WindowTest::entryContents(const QString& archive) {
    // Prints each file entry as two lines, its name and then its content in hex, so binary content
    // passes through the text output unchanged; folders are skipped.
    const QString script = u"import sys, zipfile\n"
                           "z = zipfile.ZipFile(sys.argv[1])\n"
                           "for i in z.infolist():\n"
                           "    if not i.is_dir():\n"
                           "        sys.stdout.write(i.filename + '\\n' + z.read(i).hex() + '\\n')\n"_s;
    QProcess python;
    python.start(u"python3"_s, {u"-c"_s, script, archive});
    EXPECT_TRUE(python.waitForFinished(30000));
    EXPECT_EQ(python.exitCode(), 0) << python.readAllStandardError().toStdString();
    // The output ends with a newline, so the split leaves an empty last element. The i + 1 bound
    // pairs name and hex lines and ignores it: for one entry ["a.txt", "6869", ""] only i = 0 is
    // read.
    const QList<QByteArray> lines = python.readAllStandardOutput().split('\n');
    std::map<QString, QByteArray> out;
    for (qsizetype i = 0; i + 1 < lines.size(); i += 2)
        out[QString::fromUtf8(lines[i])] = QByteArray::fromHex(lines[i + 1]);
    return out;
}

// Reads what the window's status panel at this index currently holds.
QString WindowTest::panel(int index) const { return window->statusPanels().panelText(index); }

}  // namespace qb::test
