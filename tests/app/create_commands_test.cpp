// New, Add and Create new archive from browser, end to end through the
// scripted services: what lands in the archive, the add modes, the password,
// Cancel at each step, and a replaced file that survives a failed compression.
#include "adding/add_files_dialog.h"
#include "adding/password_dialog.h"
#include "archive_view/archive_list_model.h"
#include "archive_view/progress_feedback.h"
#include "browser/browser_list_model.h"
#include "support/window_fixture.h"
#include "widgets/panel_status_bar.h"
#include "widgets/report_list_view.h"

#include <QAbstractButton>
#include <QAction>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>

#include "app/command_table.h"

using namespace Qt::StringLiterals;

namespace qb::test {
namespace {

// Returns the whole file, or an empty array when it cannot be opened, so a missing file never
// equals a non-empty snapshot taken earlier.
QByteArray readAll(const QString& file) {
    QFile f(file);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// Setting a file time needs an open handle, hence ReadWrite. An ASSERT inside this void helper
// returns only from the helper, so the calling test carries on after a failure here.
void setModified(const QString& file, const QDateTime& when) {
    QFile f(file);
    ASSERT_TRUE(f.open(QIODevice::ReadWrite));
    ASSERT_TRUE(f.setFileTime(when, QFileDevice::FileModificationTime));
}

// Each test starts from a work folder holding two top-level files and a Data folder nested two
// levels deep, and makes work the current directory.
class CreateCommandsTest : public WindowTest {
protected:
    void SetUp() override {
        WindowTest::SetUp();
        writeFile(u"work/a.txt"_s, "alpha");
        writeFile(u"work/b.txt"_s, "bravo");
        writeFile(u"work/Data/c.txt"_s, "charlie");
        writeFile(u"work/Data/sub/d.txt"_s, "delta");
        // The dialog scripts below pick a.txt, b.txt, Data and ".." as rows by name, so the Add
        // files dialog is expected to list this folder.
        ASSERT_TRUE(QDir::setCurrent(path(u"work"_s)));
    }
    // Runs a command through its action, as a menu or toolbar would, rather than calling the
    // window's handler directly.
    void trigger(const char16_t* item) { window->commands().action(QString::fromUtf16(item))->trigger(); }

    // Scripts the Add files dialog: checks its captions, picks `names` and the
    // action item, then presses its Add button (or Cancel).
    void pickInDialog(const QString& title, const QString& button, const QStringList& names, int action = 0,
                      bool cancel = false, std::function<void(AddFilesDialog&)> before = {}) {
        // The handler runs later, when the command opens its modal dialog and after this function
        // has returned, so the lambda captures its arguments by value.
        platform.answerModal([=](QDialog& d) {
            auto& dialog = static_cast<AddFilesDialog&>(d);
            EXPECT_EQ(dialog.windowTitle(), title);
            EXPECT_EQ(dialog.addButton()->text(), button);
            ReportListView& list = *dialog.fileList();
            const auto& model = static_cast<const BrowserListModel&>(*list.model());
            // Clears first so that only the named rows end up selected, whatever the dialog
            // preselected. A name with no row in the listing is simply not picked.
            list.clearSelection();
            for (int r = 0; r < model.rowCount(); ++r)
                if (names.contains(model.row(r).name))
                    list.setRowSelected(r, true);
            // The add mode is chosen by position: the cases below use 0 for Add + replace, 1 for
            // Add new files and 2 for Update files.
            dialog.actionItems()[static_cast<std::size_t>(action)]->click();
            // The hook runs after the rows and the mode are set and just before the final button
            // press, so it can open the password dialog or delete a picked file at the last
            // moment.
            if (before)
                before(dialog);
            QTest::mouseClick(cancel ? dialog.cancelButton() : dialog.addButton(), Qt::LeftButton);
            // Returning the dialog's result makes the scripted answer Accepted or Rejected,
            // matching the button that was pressed.
            return d.result();
        });
    }
    // Sorted, so comparisons do not depend on the order in which the engine stored the entries.
    QStringList sortedEntries(const QString& archive) {
        QStringList names = entryNames(archive);
        names.sort();
        return names;
    }
    // Lists the fixture's root, hidden files included, so a leftover temporary file shows up in
    // before/after comparisons.
    QStringList folderContents() { return QDir(m_dir.path()).entryList(QDir::Files | QDir::Hidden); }
};

TEST_F(CreateCommandsTest, NewMakesAnArchiveOfExactlyThePickedFilesAndFolders) {
    start();
    // A password left on the engine from an earlier operation must not reach the new archive; the
    // end of the test checks that it was cleared.
    window->XceedZip1.EncryptionPassword = "left from before";
    // Data is expanded recursively into c.txt and sub/d.txt. b.txt is not picked, so it is absent
    // from the archive, and picking ".." adds nothing.
    pickInDialog(u"Create new Archive - add files"_s, u"Create"_s, {u"a.txt"_s, u"Data"_s, u".."_s});
    // The answer has no extension, yet the archive is expected at made.ZIP, so the command appends
    // the filter's extension.
    platform.answerSaveFile(path(u"made"_s));
    trigger(u"ToolButton4");

    const auto saves = platform.callsOfKind(u"save"_s);
    ASSERT_EQ(saves.size(), 1);
    EXPECT_EQ(saves[0].caption, u"Create archive"_s);
    EXPECT_EQ(saves[0].text, u"Standard ZIP Archive (*.ZIP *.zip) | NewArchive.ZIP"_s);
    EXPECT_EQ(saves[0].buttons, 1) << "the Save dialog asks before it replaces a file";

    const QString archive = path(u"made.ZIP"_s);
    const QStringList expected = {u"Data/c.txt"_s, u"Data/sub/d.txt"_s, u"a.txt"_s};
    EXPECT_EQ(sortedEntries(archive), expected);
    // The engine's own listing and unzipNames must agree on the same three stored paths.
    EXPECT_EQ(unzipNames(archive), expected);
    EXPECT_EQ(window->currentArchivePath(), archive);
    // Once the archive is created, the window leaves the browser and lists the new archive's three
    // rows.
    EXPECT_FALSE(window->browserViewShowing());
    EXPECT_EQ(window->archiveModel().rowCount(), 3);
    EXPECT_EQ(window->windowTitle(), u"Quillbark :: "_s + archive);
    EXPECT_TRUE(window->XceedZip1.EncryptionPassword.empty());
    EXPECT_TRUE(window->Memo1.isEmpty());
    EXPECT_EQ(window->statusPanels().gaugeStyle(), PanelStatusBar::GaugeStyle::Percentage);
}

TEST_F(CreateCommandsTest, AddModesAgainstOlderAndNewerCopies) {
    // The archive's entries are dated 2021; on disk old.txt is older, new.txt newer.
    const QString archive = makeZip(u"work/set.zip"_s, {{"old.txt", "old archived"}, {"new.txt", "new archived"}});
    setModified(writeFile(u"work/old.txt"_s, "old on disk"), QDateTime(QDate(2020, 1, 1), QTime(12, 0)));
    setModified(writeFile(u"work/new.txt"_s, "new on disk"), QDateTime(QDate(2022, 1, 1), QTime(12, 0)));
    writeFile(u"work/extra.txt"_s, "extra on disk");
    struct Case {
        const char* label;
        int action;
        const char* oldText;
        const char* newText;
        bool extraAdded;
    };
    // Add + replace overwrites both entries and adds extra.txt. Add new files keeps both archived
    // copies and adds only extra.txt, which the archive lacks. Update replaces only new.txt, whose
    // disk copy is newer than 2021, and adds nothing.
    const Case cases[] = {{"Add + replace", 0, "old on disk", "new on disk", true},
                          {"Add new files", 1, "old archived", "new archived", true},
                          {"Update files", 2, "old archived", "new on disk", false}};
    // The bytes are captured once, so every case can restore the same starting archive.
    const QByteArray original = readAll(archive);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        QFile::remove(archive);
        QFile out(archive);
        ASSERT_TRUE(out.open(QIODevice::WriteOnly));
        out.write(original);
        out.close();
        // Each case gets a fresh window that reopens the restored archive, so nothing from the
        // previous case's window carries over.
        window.reset();
        start({archive});
        pickInDialog(u"Add files to Archive"_s, u"Add"_s, {u"old.txt"_s, u"new.txt"_s, u"extra.txt"_s}, c.action);
        trigger(u"AddandUpdateallfiles1");
        const auto contents = entryContents(archive);
        EXPECT_EQ(contents.at(u"old.txt"_s), QByteArray(c.oldText));
        EXPECT_EQ(contents.at(u"new.txt"_s), QByteArray(c.newText));
        EXPECT_EQ(contents.count(u"extra.txt"_s), c.extraAdded ? 1u : 0u);
        // The listing must match the archive after the add, one row per entry.
        EXPECT_EQ(window->archiveModel().rowCount(), static_cast<int>(contents.size()));
        EXPECT_TRUE(window->XceedZip1.EncryptionPassword.empty());
    }
}

TEST_F(CreateCommandsTest, APasswordFromTheDialogServesOneOperation) {
    start();
    // The password button is pressed from inside the Add files dialog. The next queued modal
    // answer is therefore consumed by the password dialog that opens from it.
    pickInDialog(u"Create new Archive - add files"_s, u"Create"_s, {u"a.txt"_s}, 0, false, [](AddFilesDialog& d) {
        QTest::mouseClick(d.passwordButton(), Qt::LeftButton);
    });
    platform.answerModal([](QDialog& d) {
        auto& password = static_cast<PasswordDialog&>(d);
        QTest::keyClicks(password.passwordField(), u"s3cret"_s);
        QTest::mouseClick(password.okButton(), Qt::LeftButton);
        return d.result();
    });
    platform.answerSaveFile(path(u"locked.zip"_s));
    trigger(u"Newarchive1");
    // The engine's password is empty again after the command, even though the archive checked
    // below is encrypted.
    EXPECT_TRUE(window->XceedZip1.EncryptionPassword.empty());

    // A separate ZipEngine reads the result, so none of the window engine's state affects the
    // check. The listing counts encrypted entries, and one is expected for the single file a.txt.
    // Testing with the password must then return 0.
    engine::ZipEngine reader;
    reader.ZipFilename = path(u"locked.zip"_s).toStdString();
    int encrypted = 0;
    reader.ListingFile = [&](engine::ListingFileArgs& e) { encrypted += e.bEncrypted ? 1 : 0; };
    ASSERT_EQ(reader.ListArchive(), 0);
    EXPECT_EQ(encrypted, 1);
    reader.EncryptionPassword = "s3cret";
    EXPECT_EQ(reader.TestArchive(), 0);
}

TEST_F(CreateCommandsTest, CancelAtAnyStepChangesNothing) {
    const QString archive = makeZip(u"open.zip"_s, {{"x.txt", "x"}});
    const QByteArray before = readAll(archive);
    // Add with an archive open, cancelled in the dialog.
    start({archive});
    pickInDialog(u"Add files to Archive"_s, u"Add"_s, {u"a.txt"_s}, 0, true);
    trigger(u"AddandUpdateallfiles1");
    EXPECT_EQ(readAll(archive), before);
    EXPECT_EQ(window->currentArchivePath(), archive);
    EXPECT_TRUE(window->XceedZip1.EncryptionPassword.empty());

    // New, cancelled in the dialog: the archive is closed, nothing is made.
    const QStringList files = folderContents();
    pickInDialog(u"Create new Archive - add files"_s, u"Create"_s, {u"a.txt"_s}, 0, true);
    trigger(u"Newarchive1");
    EXPECT_TRUE(window->currentArchivePath().isEmpty());
    EXPECT_TRUE(window->browserViewShowing());

    // New, cancelled in the Save dialog.
    pickInDialog(u"Create new Archive - add files"_s, u"Create"_s, {u"a.txt"_s});
    // std::nullopt answers the Save dialog as though it were cancelled.
    platform.answerSaveFile(std::nullopt);
    trigger(u"Newarchive1");
    EXPECT_EQ(window->statusPanels().gaugeStyle(), PanelStatusBar::GaugeStyle::Percentage);
    EXPECT_TRUE(window->XceedZip1.EncryptionPassword.empty());

    // Create new archive from browser, cancelled in the Save dialog.
    window->Browser1Click();
    // Selects the browser's last row so the command has something to archive before its Save
    // dialog is cancelled.
    window->browserList().selectRows({window->browserList().rowCount() - 1});
    platform.answerSaveFile(std::nullopt);
    trigger(u"NewArchive2");
    EXPECT_EQ(window->statusPanels().gaugeStyle(), PanelStatusBar::GaugeStyle::Percentage);

    EXPECT_EQ(folderContents(), files);
    // work still holds only a.txt and b.txt, so no archive appeared beside the sources either.
    EXPECT_EQ(QDir(path(u"work"_s)).entryList(QDir::Files | QDir::Hidden).size(), 2);
    EXPECT_EQ(readAll(archive), before);
}

// A file chosen in the Save dialog is replaced by the new archive (never added
// to), and only once that archive is complete.
TEST_F(CreateCommandsTest, AReplacedFileSurvivesAFailedCompression) {
    struct Case {
        const char* label;
        bool vanish;  // the only picked file disappears before compression
        bool abort;   // the person presses Abort during compression
    };
    const Case cases[] = {{"replaced", false, false}, {"source vanished", true, false}, {"aborted", false, true}};
    // The window is started once. Each case recreates keep.zip and a.txt, undoing a vanished
    // source or a replaced archive left by the previous case.
    start();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        const QString existing = makeZip(u"keep.zip"_s, {{"old.txt", "precious"}});
        const QByteArray before = readAll(existing);
        writeFile(u"work/a.txt"_s, "alpha");
        // Goes back to the browser on every round, because a successful case leaves the new
        // archive open.
        window->Browser1Click();
        // Removes a.txt after it has been selected but before Create is pressed, so compression
        // finds its only source gone.
        pickInDialog(u"Create new Archive - add files"_s, u"Create"_s, {u"a.txt"_s}, 0, false, [&](AddFilesDialog&) {
            if (c.vanish)
                QFile::remove(path(u"work/a.txt"_s));
        });
        platform.answerSaveFile(existing);
        // Each failing case shows one message box; it is answered with OK, and its caption is
        // checked afterwards.
        if (c.vanish || c.abort)
            platform.answerMessage(OkButton);
        // The original callback is kept so that the abort wrapper can chain to it and so it can be
        // put back right after the command.
        auto notice = window->XceedZip1.ZipPreprocessingFile;
        if (c.abort)
            window->XceedZip1.ZipPreprocessingFile = [&](engine::ZipPreprocessingFileArgs& e) {
                notice(e);
                // Triggering ToolButton2 from the per-file callback presses Abort while
                // compression is under way.
                window->commands().action(u"ToolButton2"_s)->trigger();
            };
        trigger(u"Newarchive1");
        window->XceedZip1.ZipPreprocessingFile = notice;
        if (c.vanish || c.abort) {
            EXPECT_EQ(readAll(existing), before);
            EXPECT_EQ(platform.calls().back().caption, u"Quillbark"_s);
        } else {
            // On success the file holds a.txt alone and no longer old.txt, so the new archive
            // replaced it rather than being added to it.
            EXPECT_EQ(entryContents(existing), (std::map<QString, QByteArray>{{u"a.txt"_s, "alpha"}}));
        }
        // No temporary file matching *qbtmp* may remain in the root after any case, whether it
        // failed or succeeded.
        QStringList strays = QDir(m_dir.path()).entryList({u"*qbtmp*"_s}, QDir::Files | QDir::Hidden);
        EXPECT_TRUE(strays.isEmpty()) << strays.join(u", "_s).toStdString();
    }
}

TEST_F(CreateCommandsTest, CreateFromBrowserExpandsTheSelectedFolders) {
    start();
    ASSERT_TRUE(window->browserViewShowing());
    QStringList specifications;
    // Wraps PreviewingFile on the second engine to record FilesToProcess every time a file is
    // previewed, then chains to the original callback.
    auto collect = window->XceedZip2.PreviewingFile;
    window->XceedZip2.PreviewingFile = [&](engine::PreviewingFileArgs& e) {
        specifications << QString::fromStdString(window->XceedZip2.FilesToProcess);
        collect(e);
    };
    auto selectNamed = [&](const QStringList& wanted) {
        QList<int> rows;
        for (int r = 0; r < window->browserModel().rowCount(); ++r)
            if (wanted.contains(window->browserModel().row(r).name))
                rows << r;
        window->browserList().selectRows(rows);
    };
    // Only "..": nothing happens.
    selectNamed({u".."_s});
    trigger(u"NewArchive2");
    EXPECT_TRUE(platform.callsOfKind(u"save"_s).isEmpty());

    selectNamed({u"Data"_s, u"a.txt"_s, u".."_s});
    const QString archive = path(u"browser.zip"_s);
    platform.answerSaveFile(archive);
    trigger(u"NewArchive2");
    window->XceedZip2.PreviewingFile = collect;
    // The specification is recorded once per previewed file, so repeats are dropped. Only the Data
    // folder appears, as an absolute wildcard, although a.txt still ends up in the archive.
    specifications.removeDuplicates();
    EXPECT_EQ(specifications, QStringList{path(u"work/Data/*"_s)});
    QStringList files;
    // entryContents returns a std::map, so the names come out in sorted order.
    for (const auto& [name, content] : entryContents(archive))
        files << name;
    EXPECT_EQ(files, (QStringList{u"Data/c.txt"_s, u"Data/sub/d.txt"_s, u"a.txt"_s}));
    EXPECT_EQ(window->currentArchivePath(), archive);
    EXPECT_FALSE(window->browserViewShowing());
}

TEST_F(CreateCommandsTest, CommandsRefuseWhileTheEngineWorks) {
    struct Case {
        const char16_t* item;
        QString caption;
        QString text;
    };
    const Case cases[] = {
        {u"Newarchive1", u"Not Allowed"_s, u"Some operation of Quillbark Running..."_s},
        {u"AddandUpdateallfiles1", u"Not Allowed"_s, u"Some operation of Quillbark Running..."_s},
        {u"NewArchive2", u"Not Allowed"_s, u"Some operation of Quillbark Running..."_s},
        {u"EXEFile1", u"Quillbark"_s, u"Quillbark ZIP are Working at this time..."_s},
    };
    const QString archive = makeZip(u"busy.zip"_s, {{"x.txt", "x"}});
    start({archive});
    for (const Case& c : cases) {
        // One OK answer is queued for each case's refusal box.
        platform.answerMessage(OkButton);
        auto row = window->XceedZip1.ListingFile;
        // The listing callback fires while Refresh keeps the engine busy, so triggering the
        // command from it runs the command mid-operation. Capturing c by reference is sound
        // because the callback is restored before the next iteration.
        window->XceedZip1.ListingFile = [&](engine::ListingFileArgs& e) {
            row(e);
            trigger(c.item);
        };
        window->Refresh1Click();
        window->XceedZip1.ListingFile = row;
        // The last platform call is the refusal box. EXEFile1 answers with a different caption and
        // text from the three creation commands.
        const PlatformCall last = platform.calls().back();
        EXPECT_EQ(last.caption, c.caption) << QString::fromUtf16(c.item).toStdString();
        EXPECT_EQ(last.text, c.text);
    }
}

}  // namespace
}  // namespace qb::test
