// Make EXE File and the SFX Extractor dialog: the refusals, the dialog's
// fields and checks, and a real self-extractor written through it.
#include "adding/sfx_dialog.h"
#include "app/command_table.h"
#include "support/window_fixture.h"

#include <QAction>
#include <QApplication>
#include <QDir>
#include <QFile>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QProcess>
#include <QPushButton>
#include <QTest>

using namespace Qt::StringLiterals;

namespace qb::test {
namespace {

class SfxCommandTest : public WindowTest {
protected:
    // Triggers the same action the menu's Make EXE File command uses.
    void makeSfx() { window->commands().action(u"EXEFile1"_s)->trigger(); }
    SfxDialog& dialog() { return *window->dialogs().Form7; }
    // The stub is copied in as sfx.bin in the program folder, where the refusal message says it
    // must be. Tests that skip this step get that refusal.
    void installStub() { ASSERT_TRUE(QFile::copy(QStringLiteral(QB_SFX_STUB_PATH), platform.exeFolder + u"/sfx.bin"_s)); }
    // This is the output file the dialog is expected to offer each time it opens.
    QString defaultOutput() const { return QDir::homePath() + u"/archive.run"_s; }
};

TEST_F(SfxCommandTest, NoOpenArchiveIsRefused) {
    start();
    platform.answerMessage(OkButton);
    makeSfx();
    // A single recorded call means the dialog itself was never shown.
    ASSERT_EQ(platform.calls().size(), 1);
    EXPECT_EQ(platform.calls()[0].caption, u"Quillbark"_s);
    EXPECT_EQ(platform.calls()[0].text, u"Please open some ZIP archive first..."_s);
}

TEST_F(SfxCommandTest, FieldsDefaultsAndTabOrder) {
    start();
    const SfxDialog& d = dialog();
    EXPECT_EQ(d.windowTitle(), u"SFX Extractor "_s);
    EXPECT_EQ(d.size(), QSize(382, 310));
    EXPECT_EQ(d.outputFolder(), u"%t\\My Data\\"_s);
    EXPECT_EQ(d.introCaption(), u"Welcome to Self  Extractor"_s);
    EXPECT_EQ(d.introMessage(),
              u"Welcome to automatic UnZIP Extractor. Press Exit Button\r\nbreak unzip data to your computer.\r\n"_s);
    EXPECT_TRUE(d.password().isEmpty());
    EXPECT_EQ(d.passwordField()->echoMode(), QLineEdit::Normal);
    EXPECT_EQ(d.outputFolderField()->toolTip(),
              u"%p - Program Files   %w - Windows Folder   %t - temporary   %d - selectable "_s);
    const QList<QWidget*> order = {d.outputFolderField(), d.passwordField(), d.introMessageField(),
                                   d.introCaptionField(), d.outputFileField()};
    // Where Tab goes next: the next widget in the chain that takes focus by Tab.
    auto afterTab = [](QWidget* w) {
        // The do-while never returns the starting widget itself, and it passes over widgets
        // without Tab focus such as labels.
        do
            w = w->nextInFocusChain();
        while (!(w->focusPolicy() & Qt::TabFocus));
        return w;
    };
    // Checking each adjacent pair means Tab visits the five fields in exactly this order.
    for (qsizetype i = 0; i + 1 < order.size(); ++i)
        EXPECT_EQ(afterTab(order[i]), order[i + 1]) << i;
}

TEST_F(SfxCommandTest, OkChecksTheOutputFileAndTheStub) {
    const QString archive = makeZip(u"a.zip"_s, {{"x.txt", "x"}});
    start({archive});
    // An empty output file, then a missing stub: the dialog stays open each time.
    platform.answerModal([&](QDialog& d) {
        EXPECT_EQ(dialog().outputFile(), defaultOutput());
        dialog().outputFileField()->clear();
        // OK with an empty output file raises the first message and keeps the dialog open.
        QTest::mouseClick(dialog().okButton(), Qt::LeftButton);
        dialog().outputFileField()->setText(path(u"out.run"_s));
        // Now there is an output file but no stub, since installStub was not called, so OK raises
        // the second message.
        QTest::mouseClick(dialog().okButton(), Qt::LeftButton);
        EXPECT_NE(d.result(), QDialog::Accepted);
        QTest::mouseClick(dialog().cancelButton(), Qt::LeftButton);
        return d.result();
    });
    // One OK is queued for each of the two refusals, in the order they come.
    platform.answerMessage(OkButton);
    platform.answerMessage(OkButton);
    makeSfx();
    const auto messages = platform.callsOfKind(u"message"_s);
    ASSERT_EQ(messages.size(), 2);
    EXPECT_EQ(messages[0].caption, u"Quillbark"_s);
    EXPECT_EQ(messages[0].text, u"Not define Output file"_s);
    EXPECT_EQ(messages[1].text, u"SFX Module not found. Please put SFX.BIN to Quillbark Folder"_s);
    // After a refused OK the engine has no stub module set and no output file exists.
    EXPECT_TRUE(window->XceedZip1.SfxBinaryModule.empty());
    EXPECT_FALSE(QFile::exists(path(u"out.run"_s)));

    // Opened again: the output file is the default again, the rest as left.
    dialog().introCaptionField()->setText(u"kept"_s);
    // On reopening, the output field resets to the default, while the caption typed between the
    // two runs is kept.
    platform.answerModal([&](QDialog& d) {
        EXPECT_EQ(dialog().outputFile(), defaultOutput());
        EXPECT_EQ(dialog().introCaption(), u"kept"_s);
        QTest::mouseClick(dialog().cancelButton(), Qt::LeftButton);
        return d.result();
    });
    makeSfx();
}

TEST_F(SfxCommandTest, WritesASelfExtractorThatOthersReadAndThatRuns) {
    const QString archive = makeZip(u"data.zip"_s, {{"docs/readme.txt", "read me"}, {"top.txt", "top"}});
    installStub();
    start({archive});
    const QString program = path(u"setup.run"_s);
    platform.answerModal([&](QDialog& d) {
        dialog().outputFileField()->setText(program);
        dialog().introCaptionField()->setText(u"My caption"_s);
        QTest::mouseClick(dialog().okButton(), Qt::LeftButton);
        return d.result();
    });
    makeSfx();
    const engine::ZipEngine& e = window->XceedZip1;
    // The engine receives the dialog's fields: the stub's full path, the folder text as typed, an
    // empty password, the caption at sfxStrings index 1 and the intro message at sfxMessages index
    // 3.
    EXPECT_EQ(e.SfxBinaryModule, (platform.exeFolder + u"/sfx.bin"_s).toStdString());
    EXPECT_EQ(e.SfxDefaultUnzipToFolder, "%t\\My Data\\");
    EXPECT_EQ(e.SfxDefaultPassword, "");
    EXPECT_EQ(e.sfxStrings().at(1), "My caption");
    EXPECT_EQ(e.sfxMessages().at(3),
              "Welcome to automatic UnZIP Extractor. Press Exit Button\r\nbreak unzip data to your computer.\r\n");
    EXPECT_EQ(window->currentArchivePath(), archive);
    ASSERT_TRUE(QFile::exists(program));

    // Listing the program with the external unzip tool shows the result is a zip archive that
    // another reader can open.
    QProcess unzip;
    unzip.start(u"unzip"_s, {u"-l"_s, program});
    ASSERT_TRUE(unzip.waitForFinished(30000));
    EXPECT_EQ(unzip.exitCode(), 0);
    const QString listed = QString::fromUtf8(unzip.readAllStandardOutput());
    EXPECT_TRUE(listed.contains(u"docs/readme.txt"_s) && listed.contains(u"top.txt"_s)) << listed.toStdString();

    // Run in its text mode: confirm the intro, name the folder.
    const QString target = path(u"unpacked"_s);
    QProcess run;
    run.start(program, {u"--text"_s});
    ASSERT_TRUE(run.waitForStarted(10000));
    // "y" confirms the intro and the next line names the target folder. Closing the write channel
    // ends the program's input.
    run.write((u"y\n"_s + target + u"\n"_s).toUtf8());
    run.closeWriteChannel();
    ASSERT_TRUE(run.waitForFinished(30000));
    EXPECT_EQ(run.exitCode(), 0) << run.readAllStandardError().toStdString();
    EXPECT_TRUE(run.readAllStandardOutput().contains("== My caption =="));
    QFile readme(target + u"/docs/readme.txt"_s);
    ASSERT_TRUE(readme.open(QIODevice::ReadOnly));
    EXPECT_EQ(readme.readAll(), "read me");
}

}  // namespace
}  // namespace qb::test
