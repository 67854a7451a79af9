// Extract RAR Archive: the prompts, the library check, the status bar and the
// messages of a run, with the real RAR library next to the "executable".
#include "app/command_table.h"
#include "archive_view/progress_feedback.h"
#include "rar/rar4_writer.h"
#include "rar/rar_command.h"
#include "rar/rar_reader.h"
#include "support/window_fixture.h"
#include "widgets/panel_status_bar.h"

#include <QAction>
#include <QDir>
#include <QFile>
#include <QFileInfo>

using namespace Qt::StringLiterals;

namespace qb::test {
namespace {

// A RAR archive of tests/fixtures/rar; empty when it is not there.
QString rarFixture(const QString& name) {
    // QB_RAR_FIXTURES is a build-time macro naming the fixture folder. Returning an empty string
    // lets a test skip instead of fail when a fixture is absent.
    const QString p = QString::fromUtf8(QB_RAR_FIXTURES) + u'/' + name;
    return QFileInfo::exists(p) ? p : QString();
}

// Every regular file below `root`, as relative paths.
QStringList filesBelow(const QString& root) {
    QStringList out;
    QDir dir(root);
    // Hidden entries are included, and folders are listed so the function can recurse into them.
    // Only non-folder entries end up in the result, each prefixed with its parent folders.
    const auto infos = dir.entryInfoList(QDir::Files | QDir::Dirs | QDir::NoDotAndDotDot | QDir::Hidden);
    for (const QFileInfo& i : infos) {
        if (i.isDir())
            for (const QString& below : filesBelow(i.filePath()))
                out << i.fileName() + u'/' + below;
        else
            out << i.fileName();
    }
    // Each level is sorted. Expected lists can therefore be written in sorted order, such as
    // "five.txt" before "four.txt" before "one.txt".
    out.sort();
    return out;
}

class RarCommandTest : public WindowTest {
protected:
    void installLibrary() {
        // The real unrar library is copied into the fake executable folder as libunrar.so. Tests
        // call this before start() whenever they need the library found.
        ASSERT_TRUE(QFile::copy(QString::fromUtf8(QB_UNRAR_LIBRARY), platform.exeFolder + u"/libunrar.so"_s));
    }
    QString destination(const QString& name) {
        const QString d = path(name);
        // The folder is created up front because the folder prompt answer is expected to name an
        // existing directory.
        QDir().mkpath(d);
        return d;
    }
    void runCommand() { window->commands().action(u"ExtractRARArchive1"_s)->trigger(); }
    QList<PlatformCall> messages() const { return platform.callsOfKind(u"message"_s); }
};

TEST_F(RarCommandTest, ExtractsTheChosenArchiveIntoTheChosenFolder) {
    const QString archive = rarFixture(u"test_read_format_rar_compress_normal.rar"_s);
    if (archive.isEmpty())
        GTEST_SKIP() << "fixture not available";
    installLibrary();
    start();
    EXPECT_TRUE(window->commands().action(u"ExtractRARArchive1"_s)->isEnabled());
    const QString dest = destination(u"out"_s);
    platform.answerOpenFile(archive);
    platform.answerFolder(dest);
    runCommand();

    const auto calls = platform.calls();
    // Exactly two prompts are expected, in order: the archive chooser with a RAR filter, then the
    // destination folder chooser.
    ASSERT_EQ(calls.size(), 2);
    EXPECT_EQ(calls[0].kind, u"open"_s);
    EXPECT_EQ(calls[0].caption, u"Extract RAR Archive"_s);
    EXPECT_TRUE(calls[0].text.contains(u"*.RAR"_s));
    EXPECT_EQ(calls[1].kind, u"folder"_s);
    EXPECT_EQ(calls[1].caption, u"Please specify directory to UnRar"_s);
    EXPECT_EQ(filesBelow(dest), (QStringList{u"LibarchiveAddingTest.html"_s, u"testdir/LibarchiveAddingTest.html"_s,
                                             u"testdir/test.txt"_s, u"testlink"_s}));
    EXPECT_EQ(window->statusPanels().gaugePosition(), 0);
    EXPECT_EQ(panel(MessagePanel), u" "_s);
    // After the run the reader keeps the chosen folder as its TargetDir. The RAR archive is never
    // opened as the current archive.
    EXPECT_EQ(QString::fromStdString(rarReaderOf(*window).TargetDir), dest);
    EXPECT_TRUE(window->currentArchivePath().isEmpty()) << "a RAR archive is never listed";
}

TEST_F(RarCommandTest, NotificationsDriveTheStatusBar) {
    installLibrary();
    start();
    rar::RarReader& reader = rarReaderOf(*window);
    window->statusPanels().setGaugeStyle(PanelStatusBar::GaugeStyle::Animated);
    // A zeroed header is filled with just a name and an unpacked size of 200, which the progress
    // callbacks measure against.
    RARHeaderData header{};
    std::strcpy(header.FileName, "folder/name.txt");
    header.UnpSize = 200;
    reader.OnExtracting(reader, header);
    EXPECT_EQ(panel(MessagePanel), u"folder/name.txt"_s);
    // The gauge follows the last argument against UnpSize: 50 of 200 gives 25, and 200 of 200
    // gives 100. The test expects each callback to return 1.
    EXPECT_EQ(reader.OnProcessData(reader, nullptr, 50, 50), 1);
    EXPECT_EQ(window->statusPanels().gaugePosition(), 25);
    EXPECT_EQ(reader.OnProcessData(reader, nullptr, 150, 200), 1);
    EXPECT_EQ(window->statusPanels().gaugePosition(), 100);
    // Finishing an entry clears the gauge and the message panel but leaves the gauge style as it
    // was.
    reader.OnExtract(reader, header, true);
    EXPECT_EQ(window->statusPanels().gaugePosition(), 0);
    EXPECT_EQ(panel(MessagePanel), u" "_s);
    EXPECT_EQ(window->statusPanels().gaugeStyle(), PanelStatusBar::GaugeStyle::Animated) << "the style is left alone";
    // A volume-change notification for an existing name returns 1 without showing any box.
    EXPECT_EQ(reader.OnVolumeChange(reader, "/some/where.part02.rar", 1), 1);
    EXPECT_TRUE(messages().isEmpty());
}

TEST_F(RarCommandTest, CancellingEitherPromptDoesNothing) {
    installLibrary();
    start();
    // The first run cancels the archive prompt. The second picks an archive and then cancels the
    // folder prompt.
    platform.answerOpenFile(std::nullopt);
    runCommand();
    const QString archive = path(u"some.rar"_s);
    rar4::write(archive.toStdString(), {{"a.txt", "a"}});
    platform.answerOpenFile(archive);
    platform.answerFolder(std::nullopt);
    runCommand();
    EXPECT_TRUE(messages().isEmpty());
    // The archive name chosen in the second run remains on the reader even though nothing was
    // extracted.
    EXPECT_EQ(QString::fromStdString(rarReaderOf(*window).ArchiveName), archive) << "the name stays set";
    EXPECT_FALSE(QFileInfo::exists(path(u"a.txt"_s)));
}

TEST_F(RarCommandTest, LibraryMissingNextToTheExecutable) {
    start();
    platform.answerMessage(OkButton);
    runCommand();
    ASSERT_EQ(platform.calls().size(), 1);
    EXPECT_EQ(platform.calls()[0].caption, u"Not found"_s);
    EXPECT_EQ(platform.calls()[0].text, u"Sorry, UnRar DLL not found..."_s);
    EXPECT_EQ(platform.calls()[0].buttons, static_cast<int>(OkButton));
}

TEST_F(RarCommandTest, LibraryPresentButUnusableReportsCode50) {
    // A plain text file stands in for libunrar.so. The file is there but cannot be loaded as a
    // library, which must give an error box rather than the "not found" box.
    QFile fake(platform.exeFolder + u"/libunrar.so"_s);
    ASSERT_TRUE(fake.open(QIODevice::WriteOnly));
    fake.write("not a shared library");
    fake.close();
    start();
    const QString archive = path(u"some.rar"_s);
    rar4::write(archive.toStdString(), {{"a.txt", "a"}});
    platform.answerOpenFile(archive);
    platform.answerFolder(destination(u"out"_s));
    // One OK answer is queued for the single error box. The prompts before it are still answered,
    // so the failure shows up only once extraction is attempted.
    platform.answerMessage(OkButton);
    runCommand();
    const auto shown = messages();
    ASSERT_EQ(shown.size(), 1);
    EXPECT_EQ(shown[0].caption, u"Error"_s);
    EXPECT_EQ(shown[0].icon, MessageIcon::Error);
    EXPECT_EQ(shown[0].text, u"UNRAR.dll not found"_s);
}

TEST_F(RarCommandTest, EachFailureShowsItsErrorText) {
    installLibrary();
    start();
    struct Case {
        // A case with no entries writes `bytes` as the archive file as it stands.
        std::vector<rar4::Entry> entries;  // empty: `bytes` (by default a file that is not an archive)
        QStringList errors;
        QStringList extracted;
        std::string bytes = "plain text, no archive";
    };
    // `locked` builds an entry whose last flag is set. In the expectations, such entries are the
    // ones reported as encrypted and skipped.
    const auto locked = [](const std::string& name) { return rar4::Entry{name, "secret", rar4::Entry::File, false, false, true}; };
    std::vector<rar4::Entry> manyLocked = {{"open.txt", "o"}};
    QString manyText = u"12 files are encrypted and need a password, which this program cannot use: they were skipped.\n"_s;
    // Twelve locked entries are added, but the expected message names only the first ten and then
    // says "(and 2 more)".
    for (int i = 1; i <= 12; ++i) {
        manyLocked.push_back(locked("locked" + std::to_string(i) + ".txt"));
        if (i <= 10)
            manyText += u"\nlocked%1.txt"_s.arg(i);
    }
    manyText += u"\n(and 2 more)"_s;
    const std::vector<Case> cases = {
        {{{"one.txt", "1"}, {"two.txt", "2", rar4::Entry::File, true}, {"three.txt", "3"}, {"four.txt", "4"}, {"five.txt", "5"}},
         {u"CRC error, data damaged"_s},
         {u"five.txt"_s, u"four.txt"_s, u"one.txt"_s, u"three.txt"_s}},
        {{{"../outside.txt", "x"}, {"inside.txt", "y"}}, {u"File create error"_s}, {u"inside.txt"_s}},
        {{}, {u"File is not valid RAR archive"_s}, {}},
        // Encrypted entries are skipped and named in one message at the end of the run.
        {{locked("locked.txt"), {"open.txt", "o"}},
         {u"The file is encrypted and needs a password, which this program cannot use: it was skipped.\n\nlocked.txt"_s},
         {u"open.txt"_s}},
        {{{"one.txt", "1"}, locked("locked.txt"), {"two.txt", "2"}, {"three.txt", "3", rar4::Entry::File, true}, locked("more/locked.txt"),
          {"four.txt", "4"}},
         {u"CRC error, data damaged"_s,
          u"2 files are encrypted and need a password, which this program cannot use: they were skipped.\n\nlocked.txt\nmore/locked.txt"_s},
         {u"four.txt"_s, u"one.txt"_s, u"two.txt"_s}},
        {manyLocked, {manyText}, {u"open.txt"_s}},
        {{},
         {u"The archive is encrypted, its file names as well, and needs a password, which this program cannot use: nothing was extracted."_s},
         {},
         rar4::headerEncryptedArchive()},
    };
    int n = 0;
    for (const Case& c : cases) {
        const QString archive = path(u"case%1.rar"_s.arg(++n));
        if (c.entries.empty()) {
            QFile f(archive);
            ASSERT_TRUE(f.open(QIODevice::WriteOnly));
            f.write(c.bytes.data(), static_cast<qint64>(c.bytes.size()));
        } else {
            rar4::write(archive.toStdString(), c.entries);
        }
        const QString dest = destination(u"out%1"_s.arg(n));
        const qsizetype before = messages().size();
        platform.answerOpenFile(archive);
        platform.answerFolder(dest);
        // One OK answer is queued per expected error box, so a missing or extra box shows up
        // either in the text comparison or in the unused-answer count at the end.
        for (qsizetype i = 0; i < c.errors.size(); ++i)
            platform.answerMessage(OkButton);
        runCommand();
        QStringList errors;
        // Only boxes shown after `before` are gathered, which keeps each case's errors apart from
        // those of earlier cases.
        for (qsizetype i = before; i < messages().size(); ++i) {
            EXPECT_EQ(messages()[i].caption, u"Error"_s);
            errors << messages()[i].text;
        }
        EXPECT_EQ(errors, c.errors) << n;
        EXPECT_EQ(filesBelow(dest), c.extracted) << n;
    }
    EXPECT_FALSE(QFileInfo::exists(path(u"outside.txt"_s)));
    EXPECT_EQ(platform.unusedAnswers(), 0);
}

TEST_F(RarCommandTest, MissingVolumeAsksForTheDiskThenGivesUp) {
    QStringList volumes;
    for (int part = 1; part <= 4; ++part) {
        const QString name = u"test_read_format_rar5_multiarchive_solid.part0%1.rar"_s.arg(part);
        const QString from = rarFixture(name);
        if (from.isEmpty())
            GTEST_SKIP() << "RAR 5 volumes not available";
        // Parts 1, 2 and 4 are copied, but part 3 is not. `volumes` still lists the path part 3
        // would have, which the disk prompt is expected to name.
        if (part != 3) {
            ASSERT_TRUE(QFile::copy(from, path(name)));
        }
        volumes << path(name);
    }
    installLibrary();
    start();
    const QString dest = destination(u"out"_s);
    platform.answerOpenFile(volumes[0]);
    platform.answerFolder(dest);
    // Four answers are queued: three for repeated "Insert disk" prompts and one for the final
    // error.
    for (int i = 0; i < 4; ++i)
        platform.answerMessage(OkButton);
    runCommand();
    const auto shown = messages();
    ASSERT_EQ(shown.size(), 4);
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(shown[i].caption, u"Information"_s);
        EXPECT_EQ(shown[i].icon, MessageIcon::Information);
        EXPECT_EQ(shown[i].text, u"Insert disk with "_s + volumes[2]);
    }
    EXPECT_EQ(shown[3].caption, u"Error"_s);
    EXPECT_EQ(shown[3].text, u"File open error"_s);
    // Eight files come out of the parts before the missing volume. The entry spanning into part 3
    // is not among them.
    EXPECT_EQ(filesBelow(dest).size(), 8) << "the entries before the missing part are there, the spanning one is not";
    EXPECT_EQ(window->statusPanels().gaugePosition(), 0);
}

TEST_F(RarCommandTest, RefusedWhileAZipOperationRuns) {
    installLibrary();
    start();
    const QString zip = makeZip(u"busy.zip"_s, {{"a", "1"}});
    auto original = window->XceedZip1.ListingFile;
    bool done = false;
    // The same one-shot ListingFile wrapper as in the progress tests: the RAR command is tried
    // from the first listing event of a ZIP.
    window->XceedZip1.ListingFile = [&, original](engine::ListingFileArgs& e) {
        original(e);
        if (done)
            return;
        done = true;
        platform.answerMessage(OkButton);
        runCommand();
    };
    platform.answerOpenFile(zip);
    window->Opennewarchive1Click();
    window->XceedZip1.ListingFile = original;
    const auto shown = messages();
    ASSERT_EQ(shown.size(), 1);
    EXPECT_EQ(shown[0].caption, u"Not Allowed"_s);
    EXPECT_EQ(shown[0].text, u"Some operation of Quillbark Running..."_s);
    // The only open prompt is the ZIP's own, so the refused RAR command stopped before asking for
    // an archive.
    EXPECT_EQ(platform.callsOfKind(u"open"_s).size(), 1) << "only the zip's own prompt";
}

TEST_F(RarCommandTest, DroppedArchiveRunUsesTheSamePrompt) {
    installLibrary();
    start();
    const QString archive = path(u"dropped.rar"_s);
    rar4::write(archive.toStdString(), {{"x/y.txt", "why"}});
    const QString dest = destination(u"out"_s);
    platform.answerFolder(dest);
    // A RAR extraction started directly with a path skips the archive chooser, leaving the folder
    // prompt as the only call.
    runRarExtraction(*window, archive);
    ASSERT_EQ(platform.calls().size(), 1);
    EXPECT_EQ(platform.calls()[0].caption, u"Please specify directory to UnRar"_s);
    EXPECT_EQ(filesBelow(dest), QStringList{u"x/y.txt"_s});
}

// A file manager's "Open with Quillbark" on a RAR archive: the window shows
// the browser and extracts the archive through the same prompt, once; a ZIP
// with a .rar name is still listed as a ZIP.
TEST_F(RarCommandTest, CommandLineRarArchiveIsExtracted) {
    installLibrary();
    const QString archive = path(u"opened.rar"_s);
    rar4::write(archive.toStdString(), {{"x/y.txt", "why"}});
    const QString dest = destination(u"out"_s);
    platform.answerFolder(dest);
    // The archive is passed on the command line. settle() gives the extraction time to run before
    // the prompts and files are checked.
    start({archive});
    settle();
    EXPECT_TRUE(window->browserViewShowing());
    EXPECT_TRUE(window->currentArchivePath().isEmpty());
    ASSERT_EQ(platform.calls().size(), 1);
    EXPECT_EQ(platform.calls()[0].caption, u"Please specify directory to UnRar"_s);
    EXPECT_EQ(filesBelow(dest), QStringList{u"x/y.txt"_s});
}

TEST_F(RarCommandTest, CommandLineZipNamedRarIsListed) {
    const QString zip = makeZip(u"really-a-zip.zip"_s, {{"a.txt", "alpha"}});
    const QString misnamed = path(u"misnamed.rar"_s);
    // A ZIP renamed to .rar is used to show that a command-line archive is treated by its content
    // and not by its extension.
    ASSERT_TRUE(QFile::rename(zip, misnamed));
    start({misnamed});
    EXPECT_FALSE(window->browserViewShowing());
    EXPECT_EQ(window->currentArchivePath(), misnamed);
    // No prompt at all appears, since the misnamed ZIP is listed directly and the RAR path is
    // never taken.
    EXPECT_TRUE(platform.calls().isEmpty());
}

}  // namespace
}  // namespace qb::test
