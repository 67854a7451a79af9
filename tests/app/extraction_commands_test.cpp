// Extraction, View and Execute, Test, Repair, Delete and the engine's prompts, through the window.
#include "app/command_table.h"
#include "archive_view/archive_list_model.h"
#include "engine/engine_events.h"
#include "engine/result_codes.h"
#include "extracting/delete_files_dialog.h"
#include "extracting/engine_prompts.h"
#include "extracting/medium_info_dialog.h"
#include "settings/configure_dialog.h"
#include "support/window_fixture.h"
#include "widgets/report_list_view.h"

#include <QAction>
#include <QCheckBox>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QPushButton>
#include <QTest>
#include <QTableView>

#include <cstring>
#include <functional>

using namespace Qt::StringLiterals;

namespace qb::test {
namespace {

class ExtractionCommandsTest : public WindowTest {
protected:
    void SetUp() override {
        WindowTest::SetUp();
        // Four entries, three of them under docs; SetUp opens the archive and requires all four to
        // be listed.
        archive = makeZip(u"docs.zip"_s, {{"a.txt", "alpha"}, {"docs/b.txt", "bravo"}, {"docs/c.txt", "charlie"},
                                          {"docs/readme.txt", "read me"}});
        start({archive});
        ASSERT_EQ(window->archiveModel().rowCount(), 4);
    }
    // Paths that have no row are skipped silently.
    void selectPaths(const QStringList& paths) {
        window->archiveList().clearSelection();
        for (int r = 0; r < window->archiveModel().rowCount(); ++r)
            if (paths.contains(window->archiveModel().cellText(r, ArchiveListModel::PathColumn)))
                window->archiveList().setRowSelected(r, true);
    }
    static QByteArray read(const QString& file) {
        QFile f(file);
        // An unopenable file reads as "<missing>", so an absent file can be told apart from an
        // empty one.
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<missing>");
    }
    QString archive;
};

TEST_F(ExtractionCommandsTest, ExtractHandsOverThePathsOfTheSelectedRows) {
    const QString target = path(u"out"_s);
    QDir().mkpath(target);
    selectPaths({u"a.txt"_s, u"docs/b.txt"_s, u"docs/c.txt"_s});
    platform.answerFolder(target);
    window->commands().action(u"ToolButton9"_s)->trigger();
    ASSERT_EQ(platform.callsOfKind(u"folder"_s).size(), 1);
    EXPECT_EQ(platform.callsOfKind(u"folder"_s)[0].caption, u"Please specify directory to UnZip"_s);
    // Each stored path of a selected row is followed by CRLF, in list order.
    EXPECT_EQ(window->XceedZip1.FilesToProcess, "a.txt\r\ndocs/b.txt\r\ndocs/c.txt\r\n");
    // The destination is handed over with a trailing slash added to the picked folder.
    EXPECT_EQ(window->XceedZip1.UnzipToFolder, (target + u"/"_s).toStdString());
    EXPECT_EQ(read(target + u"/docs/b.txt"_s), "bravo");
    EXPECT_FALSE(QFile::exists(target + u"/docs/readme.txt"_s));
    EXPECT_EQ(window->archiveList().selectedRows().size(), 3) << "the list keeps its selection";
    EXPECT_TRUE(window->Memo1.isEmpty());
}

TEST_F(ExtractionCommandsTest, CancelledPickerKeepsTheNamesAndExtractAllTakesEverything) {
    selectPaths({u"a.txt"_s});
    platform.answerFolder(std::nullopt);
    window->UnZipSelected1Click();
    // After the folder picker is cancelled, Memo1 still holds the selected names, one per line.
    EXPECT_EQ(window->Memo1.lines(), QStringList{u"a.txt"_s});

    const QString target = path(u"all"_s);
    QDir().mkpath(target);
    platform.answerFolder(target);
    // Extract all takes all four entries, although only a.txt is selected.
    window->commands().action(u"UnZipAllfiles1"_s)->trigger();
    for (const char16_t* f : {u"a.txt", u"docs/b.txt", u"docs/c.txt", u"docs/readme.txt"})
        EXPECT_TRUE(QFile::exists(target + u"/"_s + QString::fromUtf16(f))) << QString::fromUtf16(f).toStdString();
}

TEST_F(ExtractionCommandsTest, ExtractionSettingsComeFromTheDialog) {
    // The checkbox is read from Form10 when the extraction runs, and it carries over to the engine
    // as SkipIfExisting.
    window->dialogs().Form10->findChild<QCheckBox*>(u"SkipIfExisting"_s)->setChecked(true);
    const QString target = path(u"skip"_s);
    QDir().mkpath(target);
    QFile existing(target + u"/a.txt"_s);
    ASSERT_TRUE(existing.open(QIODevice::WriteOnly));
    existing.write("mine");
    existing.close();
    selectPaths({u"a.txt"_s});
    platform.answerFolder(target);
    window->UnZipSelected1Click();
    EXPECT_TRUE(window->XceedZip1.SkipIfExisting);
    // The pre-existing file keeps its own content because extraction skipped it.
    EXPECT_EQ(read(target + u"/a.txt"_s), "mine");
}

TEST_F(ExtractionCommandsTest, NothingInTheBrowserView) {
    window->Browser1Click();
    window->UnZipSelected1Click();
    window->UnZipAllfiles1Click();
    window->RemovefilesDEL1Click();
    window->View1Click();
    // None of the four commands reaches the platform in the browser view, not even with a message.
    EXPECT_TRUE(platform.calls().isEmpty());
}

TEST_F(ExtractionCommandsTest, PopupDestinationsUseThePathColumn) {
    QDir().mkpath(platform.desktop);
    selectPaths({u"docs/c.txt"_s});
    window->commands().action(u"ToDesktop1"_s)->trigger();
    EXPECT_EQ(window->XceedZip1.FilesToProcess, "docs/c.txt\r\n");
    // The entry is written under its stored path, docs/ included, beneath the desktop folder.
    EXPECT_EQ(read(platform.desktop + u"/docs/c.txt"_s), "charlie");

    platform.answerMessage(OkButton);
    window->commands().action(u"ToFloppyDriveA1"_s)->trigger();
    EXPECT_EQ(platform.callsOfKind(u"message"_s).last().text, u"No removable drive is mounted."_s);

    const QString stick = path(u"stick"_s);
    QDir().mkpath(stick);
    // With a removable volume listed, that volume becomes the target; the fixed root is not used.
    platform.volumes = {{u"/"_s, u"root"_s, VolumeType::Fixed}, {stick, u"USB"_s, VolumeType::Removable}};
    window->ToFloppyDriveA1Click();
    EXPECT_EQ(read(stick + u"/docs/c.txt"_s), "charlie");
}

TEST_F(ExtractionCommandsTest, ViewOpensTheCopyWhereItWasWritten) {
    selectPaths({u"docs/readme.txt"_s, u"docs/c.txt"_s});
    window->dialogs().Form10->setTemporaryFolder(platform.temp);
    window->XceedZip1.PreservePaths = true;
    window->View1Click();
    // Two rows are selected, but only one editor is started.
    ASSERT_EQ(platform.editorStarted.size(), 1);
    const QString own = window->privateTempFolder();
    const QString expected = own + u"/docs/c.txt"_s;  // the first selected row in list order
    EXPECT_EQ(platform.editorStarted[0], expected);
    EXPECT_EQ(read(expected), "charlie");
    // The private folder is a direct child of the configured temporary folder; platform.temp ends
    // with a slash.
    EXPECT_EQ(QFileInfo(own).absolutePath() + u'/', platform.temp);
}

// View and Execute write into the run's own folder, never over a file another
// program left in the temporary folder; that folder goes with the window.
TEST_F(ExtractionCommandsTest, ExecuteExtractsFlatIntoTheRunsOwnFolder) {
    writeFile(u"tmp/readme.txt"_s, "someone else's");
    selectPaths({u"docs/readme.txt"_s});
    window->dialogs().Form10->setTemporaryFolder(platform.temp);
    window->XceedZip1.PreservePaths = false;
    // Pressing Return in the list runs Execute on the selected row.
    QTest::keyClick(window->archiveList().reportView(), Qt::Key_Return);
    const QString own = window->privateTempFolder();
    ASSERT_EQ(platform.shellOpened.size(), 1);
    EXPECT_EQ(platform.shellOpened[0], own + u"/readme.txt"_s);
    EXPECT_EQ(read(own + u"/readme.txt"_s), "read me");
    EXPECT_EQ(read(platform.temp + u"readme.txt"_s), "someone else's");
    // Execute extracted flat, yet PreservePaths reads true afterwards, so the engine setting is
    // put back once the extraction is done.
    EXPECT_TRUE(window->XceedZip1.PreservePaths);
    // The mask 0x0077 covers the group and other permission bits; none of them may be set.
    EXPECT_EQ(QFile(own).permissions() & 0x0077, QFileDevice::Permissions()) << "only the owner may enter it";
    // Destroying the window removes its private folder, while the other program's file stays where
    // it was.
    window.reset();
    EXPECT_FALSE(QFileInfo::exists(own));
    EXPECT_EQ(read(platform.temp + u"readme.txt"_s), "someone else's");
}

TEST_F(ExtractionCommandsTest, ExecuteExplainsWhyItCannotRun) {
    window->dialogs().Form10->setTemporaryFolder(path(u"no-such-folder"_s));
    selectPaths({u"a.txt"_s});
    platform.answerMessage(OkButton);
    window->View2Click();
    EXPECT_EQ(platform.callsOfKind(u"message"_s).last().text,
              u"The TEMP Directory specified in Enviroment Option dos not exist"_s);
    window->View1Click();  // View says nothing

    window->Browser1Click();
    platform.answerMessage(OkButton);
    window->View2Click();
    EXPECT_EQ(platform.callsOfKind(u"message"_s).last().text, u"This function is aviable only in opened archive"_s);
    // Exactly two messages in total, so View added none.
    EXPECT_EQ(platform.callsOfKind(u"message"_s).size(), 2);
}

TEST_F(ExtractionCommandsTest, TestGivesAVerdict) {
    selectPaths({u"docs/b.txt"_s, u"a.txt"_s});
    platform.answerMessage(OkButton);
    window->commands().action(u"Testfiles1"_s)->trigger();
    // Test receives the names without their folder part, docs/b.txt becoming b.txt, and in list
    // order.
    EXPECT_EQ(window->XceedZip1.FilesToProcess, "a.txt\r\nb.txt\r\n");
    const auto messages = platform.callsOfKind(u"message"_s);
    ASSERT_EQ(messages.size(), 1);
    EXPECT_EQ(messages[0].caption, u"Test Result"_s);
    EXPECT_EQ(messages[0].text, u"The tested zip file is good!"_s);

    window->Browser1Click();
    platform.answerMessage(OkButton);
    window->Testfiles1Click();
    EXPECT_EQ(platform.callsOfKind(u"message"_s).last().text, u"Please open archive first."_s);
    EXPECT_EQ(platform.callsOfKind(u"message"_s).last().caption, u"Not Allowed"_s);
}

TEST_F(ExtractionCommandsTest, FailingTestShowsTheEngineTextThenTheVerdict) {
    // Flip a byte of the first entry's data.
    QFile f(archive);
    ASSERT_TRUE(f.open(QIODevice::ReadWrite));
    QByteArray bytes = f.readAll();
    // The first occurrence of the name is in the local header. Skipping its five characters plus
    // two more lands inside the stored data, and the XOR changes that byte whatever its value.
    const qsizetype at = bytes.indexOf("a.txt") + 5 + 2;
    bytes[at] = char(bytes[at] ^ 0x55);
    f.seek(0);
    f.write(bytes);
    f.close();
    // Two answers are queued: one for the engine's error text and one for the verdict.
    platform.answerMessage(OkButton);
    platform.answerMessage(OkButton);
    window->Testfiles1Click();
    const auto messages = platform.callsOfKind(u"message"_s);
    ASSERT_EQ(messages.size(), 2);
    EXPECT_EQ(messages[0].caption, u"Quillbark"_s);
    // The engine's text ends with the damaged entry's name on a line of its own.
    EXPECT_TRUE(messages[0].text.endsWith(u"\na.txt"_s)) << messages[0].text.toStdString();
    EXPECT_EQ(messages[1].caption, u"Result"_s);
    EXPECT_EQ(messages[1].text, u"Error detected, archive is broken..."_s);
}

// The engine's description of a failed test or extraction is followed by the
// name of the first damaged entry, on a line of its own.
TEST_F(ExtractionCommandsTest, DamageMessagesNameTheFirstDamagedEntry) {
    const QByteArray original = read(archive);
    // The archive was written by Python's zipfile: no extra fields, entries in name order.
    auto centralRecord = [&](const QByteArray& z, const char* name) { return z.indexOf(name, z.indexOf("PK\1\2")) - 46; };
    // With no extra field, the entry's data starts right after the first occurrence of its name,
    // which is in the local header.
    auto dataStart = [&](const QByteArray& z, const char* name) { return z.indexOf(name) + qsizetype(std::strlen(name)); };
    // Writes a 32-bit value least significant byte first, the byte order of ZIP header fields.
    auto put32 = [](QByteArray& z, qsizetype at, quint32 v) {
        for (int i = 0; i < 4; ++i)
            z[at + i] = char((v >> (8 * i)) & 0xff);
    };
    struct Case {
        const char* what;
        std::function<void(QByteArray&)> damage;
        engine::ResultCode code;
        const char16_t* entry;
    };
    using engine::ResultCode;
    // Offsets into the central header follow the ZIP layout: +16 is the CRC-32, +20 the compressed
    // size and +10 the method. ORing 0x06 into the first data byte sets both block-type bits of
    // the first deflate block header.
    const Case cases[] = {
        {"wrong CRC", [&](QByteArray& z) { z[centralRecord(z, "docs/b.txt") + 16] ^= 0x01; }, ResultCode::CrcError,
         u"docs/b.txt"},
        {"reserved block type", [&](QByteArray& z) { z[dataStart(z, "docs/c.txt")] |= 0x06; }, ResultCode::BrokenStream,
         u"docs/c.txt"},
        {"stream cut short", [&](QByteArray& z) { put32(z, centralRecord(z, "docs/readme.txt") + 20, 2); },
         ResultCode::TruncatedEntry, u"docs/readme.txt"},
        {"unknown method", [&](QByteArray& z) { z[centralRecord(z, "a.txt") + 10] = 77; }, ResultCode::UnsupportedMethod,
         u"a.txt"},
        {"two damaged entries", [&](QByteArray& z) {
             // docs/c.txt precedes docs/readme.txt in the archive, so it is the entry named, with
             // BrokenStream as the result.
             put32(z, centralRecord(z, "docs/readme.txt") + 20, 2);
             z[dataStart(z, "docs/c.txt")] |= 0x06;
         },
         ResultCode::BrokenStream, u"docs/c.txt"},
    };
    for (const Case& c : cases) {
        QByteArray bytes = original;
        c.damage(bytes);
        ASSERT_NE(bytes, original) << c.what;
        // Overwrites the archive that is open in the window, so the next command reads the damaged
        // bytes.
        writeFile(u"docs.zip"_s, bytes);
        // The expected message is the engine's description of the result code, a newline, then the
        // entry's name.
        const QString expected = QString::fromStdString(engine::describeResult(static_cast<int>(c.code))) + u'\n' +
                                 QString::fromUtf16(c.entry);

        platform.answerMessage(OkButton);
        platform.answerMessage(OkButton);
        window->Testfiles1Click();
        auto messages = platform.callsOfKind(u"message"_s);
        ASSERT_GE(messages.size(), 2) << c.what;
        EXPECT_EQ(messages[messages.size() - 2].text, expected) << c.what;
        EXPECT_EQ(messages.last().text, u"Error detected, archive is broken..."_s) << c.what;

        // Each case extracts into its own folder, with spaces in its label turned into dashes, so
        // no case sees another's output.
        const QString target = path(u"out-"_s + QString::fromUtf8(c.what).replace(u' ', u'-'));
        QDir().mkpath(target);
        platform.answerFolder(target);
        // Only one answer is queued here: the extraction shows the engine's text alone, with no
        // verdict box after it.
        platform.answerMessage(OkButton);
        window->commands().action(u"UnZipAllfiles1"_s)->trigger();
        messages = platform.callsOfKind(u"message"_s);
        EXPECT_EQ(messages.last().text, expected) << c.what;
        EXPECT_EQ(messages.last().caption, u"Quillbark"_s) << c.what;
        // The entries the damage left alone are written all the same.
        EXPECT_EQ(read(target + u"/docs/b.txt"_s), c.code == ResultCode::CrcError ? QByteArray("<missing>") : QByteArray("bravo"))
            << c.what;
    }
    // Every queued answer was used, so each expected prompt was actually shown.
    EXPECT_EQ(platform.unusedAnswers(), 0);

    // A failure that is not one entry's names none.
    writeFile(u"docs.zip"_s, QByteArray("not an archive at all"));
    platform.answerMessage(OkButton);
    platform.answerMessage(OkButton);
    window->Testfiles1Click();
    const auto messages = platform.callsOfKind(u"message"_s);
    // A file that is not an archive at all yields only describeResult(502), with no newline and no
    // entry name.
    EXPECT_EQ(messages[messages.size() - 2].text, QString::fromStdString(engine::describeResult(502)));
}

TEST_F(ExtractionCommandsTest, RepairWritesACopyAndSaysSo) {
    // Cancelling the picker ends Repair at once, after a single platform call.
    platform.answerOpenFile(std::nullopt);
    window->commands().action(u"ToolButton8"_s)->trigger();
    EXPECT_EQ(platform.calls().size(), 1);

    // A leftover SfxBinaryModule must not affect the repaired copy; Repair clears it.
    window->XceedZip1.SfxBinaryModule = "/left/over/sfx.bin";
    platform.answerOpenFile(archive);
    platform.answerSaveFile(path(u"REPAIR.ZIP"_s));
    platform.answerMessage(OkButton);
    window->ToolButton8Click();
    EXPECT_EQ(platform.callsOfKind(u"open"_s).last().caption, u"Select Archive to Repair"_s);
    EXPECT_EQ(platform.callsOfKind(u"save"_s).last().caption, u"Repaired file Saved As"_s);
    EXPECT_TRUE(platform.callsOfKind(u"save"_s).last().text.endsWith(u"REPAIR.ZIP"_s));
    EXPECT_EQ(platform.callsOfKind(u"message"_s).last().text, u"Archive repaired..."_s);
    EXPECT_TRUE(window->XceedZip1.SfxBinaryModule.empty());
    EXPECT_TRUE(QFile::exists(path(u"REPAIR.ZIP"_s)));
    // The archive already open stays the current one after the repair.
    EXPECT_EQ(window->currentArchivePath(), archive);
}

TEST_F(ExtractionCommandsTest, DeleteAfterConfirmationAndAbortLeavesAll) {
    // UseTempFile is true while the dialog is shown and false again afterwards, whether the dialog
    // was aborted or confirmed.
    window->XceedZip1.UseTempFile = false;
    selectPaths({u"docs/b.txt"_s, u"a.txt"_s});
    const QByteArray before = read(archive);
    bool tempFileDuringDialog = false;
    platform.answerModal([&](QDialog& d) {
        tempFileDuringDialog = window->XceedZip1.UseTempFile;
        QTest::mouseClick(static_cast<DeleteFilesDialog&>(d).abortButton(), Qt::LeftButton);
        return d.result();
    });
    window->commands().action(u"RemovefilesDEL1"_s)->trigger();
    EXPECT_TRUE(tempFileDuringDialog);
    EXPECT_FALSE(window->XceedZip1.UseTempFile);
    EXPECT_EQ(read(archive), before);
    EXPECT_TRUE(window->Memo1.isEmpty());
    EXPECT_EQ(platform.callsOfKind(u"modal"_s).last().caption, u"Form3"_s);

    platform.answerModal([&](QDialog& d) {
        QTest::mouseClick(static_cast<DeleteFilesDialog&>(d).okButton(), Qt::LeftButton);
        return d.result();
    });
    // With OK queued as the dialog's answer, pressing Escape in the list ends with the two
    // selected entries removed.
    QTest::keyClick(window->archiveList().reportView(), Qt::Key_Escape);
    ASSERT_EQ(window->archiveModel().rowCount(), 2);
    QStringList left;
    for (int r = 0; r < 2; ++r)
        left << window->archiveModel().cellText(r, ArchiveListModel::PathColumn);
    left.sort();
    EXPECT_EQ(left, (QStringList{u"docs/c.txt"_s, u"docs/readme.txt"_s}));
    EXPECT_FALSE(window->XceedZip1.UseTempFile);

    window->archiveList().clearSelection();
    window->RemovefilesDEL1Click();  // nothing selected: no dialog
    // The count stays at two modals, so the empty selection opened no dialog.
    EXPECT_EQ(platform.callsOfKind(u"modal"_s).size(), 2);
}

TEST_F(ExtractionCommandsTest, PromptsAnswerTheEngine) {
    engine::InvalidPasswordArgs pw;
    pw.sNewPassword = "given";
    platform.answerInput(u"Lwfqkyz Gftzwazb"_s);
    // A typed answer sets bRetry and replaces the password the engine passed in.
    askPassword(*window, pw);
    EXPECT_TRUE(pw.bRetry);
    EXPECT_EQ(pw.sNewPassword, "Lwfqkyz Gftzwazb");
    const PlatformCall prompt = platform.callsOfKind(u"input"_s).last();
    EXPECT_EQ(prompt.caption, u"Type a correct password"_s);
    EXPECT_EQ(prompt.text, u"Here: | Lwfqkyz Gftzwazb"_s);

    engine::InvalidPasswordArgs cancelled;
    cancelled.sNewPassword = "given";
    cancelled.bRetry = true;
    // A cancelled input sets bRetry to false and leaves the given password unchanged.
    platform.answerInput(std::nullopt);
    askPassword(*window, cancelled);
    EXPECT_FALSE(cancelled.bRetry);
    EXPECT_EQ(cancelled.sNewPassword, "given");

    struct Disk {
        int number;
        MessageButton answer;
        const char16_t* text;
        bool inserted;
    };
    // Disk number 0 asks for the last disk of the set, while any other number is named in the
    // message. OK means the disk was inserted; Cancel means it was not.
    const Disk disks[] = {
        {0, OkButton, u"This file is part of a multidisk zip file. Please insert the last disk of the set.", true},
        {12, CancelButton, u"Please insert disk #12.", false},
    };
    for (const Disk& d : disks) {
        engine::InsertDiskArgs q;
        q.lDiskNumber = d.number;
        platform.answerMessage(d.answer);
        askDisk(*window, q);
        EXPECT_EQ(q.bDiskInserted, d.inserted);
        EXPECT_EQ(platform.callsOfKind(u"message"_s).last().text, QString::fromUtf16(d.text));
        EXPECT_EQ(platform.callsOfKind(u"message"_s).last().caption, u"Information"_s);
        EXPECT_EQ(platform.callsOfKind(u"message"_s).last().icon, MessageIcon::Information);
    }

    using Action = engine::DiskNotEmptyAction;
    struct Medium {
        const char16_t* button;  // empty: closed with the close box
        Action action;
    };
    for (const Medium m : {Medium{u"AppendButton", Action::Append}, Medium{u"EraseButton", Action::Erase},
                           Medium{u"AbortButton", Action::Abort}, Medium{u"", Action::Abort}}) {
        const QString button = QString::fromUtf16(m.button);
        platform.answerModal([button](QDialog& d) {
            // With no button name, nothing is clicked and the dialog's result when closed is used,
            // which maps to Abort.
            if (!button.isEmpty())
                QTest::mouseClick(d.findChild<QPushButton*>(button), Qt::LeftButton);
            return d.result();
        });
        engine::DiskNotEmptyArgs q;
        // 99 is outside the enum's listed values, so the check fails if askMedium never writes
        // xAction.
        q.xAction = static_cast<Action>(99);
        askMedium(*window, q);
        EXPECT_EQ(q.xAction, m.action) << button.toStdString();
    }
}

}  // namespace
}  // namespace qb::test
