// The Add files dialog and its password dialog: listing and navigation, the
// Add button's mask, level and skip flags, folder expansion, Cancel.
#include "adding/add_files_dialog.h"
#include "adding/folder_expansion.h"
#include "adding/password_dialog.h"
#include "browser/browser_list_model.h"
#include "support/window_fixture.h"
#include "widgets/icons.h"
#include "widgets/report_list_view.h"

#include <QAbstractButton>
#include <QDir>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTableView>
#include <QTest>
#include <QToolButton>

using namespace Qt::StringLiterals;

namespace qb::test {
namespace {

// Fixture for the Add files dialog. Each test starts with the window running, the dialog prepared
// and the process's current folder set to work. The dialog lists whatever folder is current, so
// every navigation check compares QDir::currentPath() with work().
class AddFilesDialogTest : public WindowTest {
protected:
    // A folder with two files and a folder holding a file and a subfolder, made current.
    void SetUp() override {
        WindowTest::SetUp();
        // Two files sit at the top and four under Data, one of them in sub and one with no
        // extension. The mask test needs noext and sub, because only the "*.*" mask brings them
        // in.
        writeFile(u"work/a.txt"_s, "a");
        writeFile(u"work/b.doc"_s, "b");
        writeFile(u"work/Data/c.txt"_s, "c");
        writeFile(u"work/Data/d.doc"_s, "d");
        writeFile(u"work/Data/sub/e.txt"_s, "e");
        writeFile(u"work/Data/noext"_s, "n");
        // ASSERT stops the test before start() if the folder cannot be changed, because every
        // listing check depends on work being current.
        ASSERT_TRUE(QDir::setCurrent(path(u"work"_s)));
        // start() runs only after the current folder is set, so the dialog's first listing is of
        // work.
        start();
        // Tests that loop call prepare again before each round, so that choices made in one round
        // do not carry into the next.
        dialog().prepare(u"Add files to Archive"_s, u"Add"_s);
    }
    // The test drives the window's own dialog instance, so the Add button's effects land on the
    // window's XceedZip1, XceedZip2 and Memo1, where the tests read them.
    AddFilesDialog& dialog() { return *window->dialogs().Form2; }
    // The cast relies on the file list's model being a BrowserListModel. row(r) exposes the name,
    // size text, attribute text, time and icon shown in row r.
    const BrowserListModel& rows() { return static_cast<const BrowserListModel&>(*dialog().fileList()->model()); }
    // Names come back in display order, so indexOf gives the row number to select or read.
    QStringList names() {
        QStringList out;
        for (int r = 0; r < rows().rowCount(); ++r)
            out << rows().row(r).name;
        return out;
    }
    void select(const QStringList& wanted) {
        // Clearing first makes each call leave exactly the wanted rows selected, whatever an
        // earlier step selected.
        dialog().fileList()->clearSelection();
        for (const QString& name : wanted)
            dialog().fileList()->setRowSelected(names().indexOf(name), true);
    }
    // The key goes to the table view inside the file list, the widget a user's Enter would reach.
    void pressEnter() { QTest::keyClick(dialog().fileList()->reportView(), Qt::Key_Return); }
    // The scratch list with the test's folder cut off the front.
    QStringList scratch() {
        QStringList out;
        // Memo1 holds absolute paths. Removing the work prefix turns, for example,
        // ".../work/Data/c.txt" into "Data/c.txt".
        for (const QString& line : window->Memo1.lines())
            out << QString(line).remove(path(u"work/"_s));
        // Sorting makes the comparison independent of the order in which files were reported.
        // Upper case sorts first, so "Data/..." comes before "a.txt".
        out.sort();
        return out;
    }
    QString work() { return path(u"work"_s); }
};

// Folders (".." and Data) must take the first two rows and the two files the rest. Only the set
// within each group is compared, not the order inside it. A one-byte file shows "0 Kb".
TEST_F(AddFilesDialogTest, ListsFoldersFirstWithTheFourColumns) {
    EXPECT_EQ(dialog().folderLabel()->text(), work());
    QStringList folders = names().mid(0, 2);
    folders.sort();
    EXPECT_EQ(folders, (QStringList{u".."_s, u"Data"_s}));
    QStringList files = names().mid(2);
    files.sort();
    EXPECT_EQ(files, (QStringList{u"a.txt"_s, u"b.doc"_s}));
    const int data = names().indexOf(u"Data"_s);
    EXPECT_EQ(rows().row(data).size, u"Folder"_s);
    EXPECT_EQ(rows().row(data).attr, u"D"_s);
    EXPECT_EQ(rows().row(data).icon, ListFolder);
    EXPECT_EQ(rows().row(names().indexOf(u"a.txt"_s)).size, u"0 Kb"_s);
    EXPECT_EQ(rows().row(names().indexOf(u"a.txt"_s)).icon, ListFile);
    QStringList headings;
    for (int c = 0; c < rows().columnCount(); ++c)
        headings << rows().headerData(c, Qt::Horizontal, Qt::DisplayRole).toString();
    EXPECT_EQ(headings, (QStringList{u"Name"_s, u"Size"_s, u"Date"_s, u"Attr"_s}));
    // The Date column must be at least as wide as the Data row's whole time text.
    const QList<int> widths = dialog().fileList()->columnWidths();
    EXPECT_GE(widths[2], dialog().fileList()->fontMetrics().horizontalAdvance(rows().row(data).time))
        << "a whole date fits";
}

// Enter on a folder row changes the process's current folder and relists it. The label follows,
// and sub appears.
TEST_F(AddFilesDialogTest, EnterAndDoubleClickNavigate) {
    select({u"Data"_s});
    pressEnter();
    EXPECT_EQ(QDir::currentPath(), work() + u"/Data"_s);
    EXPECT_EQ(dialog().folderLabel()->text(), work() + u"/Data"_s);
    EXPECT_TRUE(names().contains(u"sub"_s));

    // Entering resets both choices.
    dialog().compressionItems()[0]->click();
    dialog().actionItems()[2]->click();
    select({u".."_s});
    QTableView* view = dialog().fileList()->reportView();
    const QRect cell = view->visualRect(view->model()->index(names().indexOf(u".."_s), 0));
    // The single click selects the ".." row at its first cell. The double-click on the same point
    // then enters it.
    QTest::mouseClick(view->viewport(), Qt::LeftButton, Qt::NoModifier, cell.center());
    QTest::mouseDClick(view->viewport(), Qt::LeftButton, Qt::NoModifier, cell.center());
    EXPECT_EQ(QDir::currentPath(), work());
    EXPECT_TRUE(dialog().actionItems()[0]->isChecked());
    EXPECT_TRUE(dialog().compressionItems()[1]->isChecked());

    // A file, or no row at all: the folder stays.
    select({u"a.txt"_s});
    pressEnter();
    // With no row selected, Enter must leave the folder as it is.
    dialog().fileList()->clearSelection();
    pressEnter();
    EXPECT_EQ(QDir::currentPath(), work());
}

// platform.volumes supplies the mounted volumes. The Removable entry points at work/Data, so
// entering it leads to a real folder. The test expects /media/cd not to be enterable.
TEST_F(AddFilesDialogTest, DriveModeListsMountedVolumes) {
    platform.volumes = {{u"/"_s, u"root"_s, VolumeType::Fixed},
                        {path(u"work/Data"_s), u"stick"_s, VolumeType::Removable},
                        {u"/net"_s, u"share"_s, VolumeType::Remote},
                        {u"/media/cd"_s, u"cd"_s, VolumeType::CdRom},
                        {u"/run/other"_s, u"tmpfs"_s, VolumeType::Other}};
    // Drive mode replaces the listing with volumes but leaves the folder label at work.
    QTest::mouseClick(dialog().driveButton(), Qt::LeftButton);
    EXPECT_TRUE(dialog().driveMode());
    struct Row {
        QString name, type;
        int icon;
    };
    // Each volume type maps to a type text in the Size column and an icon. Removable shows "Floppy
    // drive", and Other shows no text with the hard disk icon.
    const Row expected[] = {{u"/"_s, u"Hard drive"_s, ListHardDisk},
                            {path(u"work/Data"_s), u"Floppy drive"_s, ListFloppyDrive},
                            {u"/net"_s, u"Network drive"_s, ListNetworkDrive},
                            {u"/media/cd"_s, u"CDROM"_s, ListCdDrive},
                            {u"/run/other"_s, QString(), ListHardDisk}};
    // ASSERT keeps the loop below from indexing rows that do not exist.
    ASSERT_EQ(rows().rowCount(), 5);
    for (int r = 0; r < 5; ++r) {
        EXPECT_EQ(rows().row(r).name, expected[r].name);
        EXPECT_EQ(rows().row(r).size, expected[r].type);
        EXPECT_EQ(rows().row(r).icon, expected[r].icon);
    }
    EXPECT_EQ(dialog().folderLabel()->text(), work());

    // A drive that cannot be entered: the same folder again, drive mode off.
    select({u"/media/cd"_s});
    pressEnter();
    EXPECT_FALSE(dialog().driveMode());
    EXPECT_EQ(QDir::currentPath(), work());
    EXPECT_TRUE(names().contains(u"a.txt"_s));

    // Drive mode is switched on again. Entering the volume at work/Data moves there and turns
    // drive mode off.
    QTest::mouseClick(dialog().driveButton(), Qt::LeftButton);
    select({path(u"work/Data"_s)});
    pressEnter();
    EXPECT_FALSE(dialog().driveMode());
    EXPECT_EQ(QDir::currentPath(), work() + u"/Data"_s);
}

TEST_F(AddFilesDialogTest, MaskDecidesWhatAFolderGives) {
    struct Case {
        QString mask;
        QString specification;  // handed to the preview engine, after the folder
        QStringList files;
    };
    const Case cases[] = {
        {QString(), u"Data/*.*"_s, {u"Data/c.txt"_s, u"Data/d.doc"_s, u"Data/sub/e.txt"_s}},
        // Folders that match are reported too: an empty one is kept where folders are stored.
        {u"*.*"_s, u"Data/*"_s, {u"Data/c.txt"_s, u"Data/d.doc"_s, u"Data/noext"_s, u"Data/sub"_s, u"Data/sub/e.txt"_s}},
        {u"*.txt"_s, u"Data/*.txt"_s, {u"Data/c.txt"_s, u"Data/sub/e.txt"_s}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.mask.toStdString());
        QStringList specifications;
        // The existing handler is kept and wrapped, so files are still collected while the
        // specification is recorded. It is put back after the click so the next case starts clean.
        auto collect = window->XceedZip2.PreviewingFile;
        window->XceedZip2.PreviewingFile = [&](engine::PreviewingFileArgs& e) {
            specifications << QString::fromStdString(window->XceedZip2.FilesToProcess);
            collect(e);
        };
        dialog().prepare(u"Add files to Archive"_s, u"Add"_s);
        dialog().maskField()->setText(c.mask);
        select({u"Data"_s, u"a.txt"_s, u".."_s});
        QTest::mouseClick(dialog().addButton(), Qt::LeftButton);
        window->XceedZip2.PreviewingFile = collect;
        // The handler records the specification once per previewed file. Removing duplicates
        // leaves one entry per folder expanded.
        specifications.removeDuplicates();
        EXPECT_EQ(specifications, QStringList{work() + u"/"_s + c.specification});
        // Subfolders are processed, which is why Data/sub/e.txt appears.
        EXPECT_TRUE(window->XceedZip2.ProcessSubfolders);
        // The file as it is, ".." never.
        EXPECT_EQ(scratch(), QStringList(c.files) << u"a.txt"_s);
        EXPECT_EQ(dialog().result(), QDialog::Accepted);
        EXPECT_EQ(dialog().maskField()->text(), c.mask) << "the mask keeps its text";
    }
}

// pathInFolder joins with exactly one separator, including at the root "/" and after a trailing
// slash. An absolute name, as listed in drive mode, comes back unchanged.
TEST(FolderPaths, OneSeparatorAndAbsoluteNamesStandForThemselves) {
    EXPECT_EQ(pathInFolder(u"/"_s, u"Data"_s), u"/Data"_s);
    EXPECT_EQ(pathInFolder(u"/"_s, u"a.txt"_s), u"/a.txt"_s);
    EXPECT_EQ(pathInFolder(u"/home/me"_s, u"a.txt"_s), u"/home/me/a.txt"_s);
    EXPECT_EQ(pathInFolder(u"/home/me/"_s, u"a.txt"_s), u"/home/me/a.txt"_s);
    EXPECT_EQ(pathInFolder(u"/home/me"_s, u"/media/stick"_s), u"/media/stick"_s);
}

// Compression items 0 to 3 set XceedZip1's level to 9, 6, 1 and 0. Action item 0 clears all four
// skip flags. Item 1 skips existing files, older dates and older versions. Item 2 skips files that
// do not exist, and older versions.
TEST_F(AddFilesDialogTest, LevelAndSkipFlagsFollowTheChoices) {
    const int levels[] = {9, 6, 1, 0};
    for (int item = 0; item < 4; ++item) {
        dialog().prepare(u"Add files to Archive"_s, u"Add"_s);
        dialog().compressionItems()[static_cast<std::size_t>(item)]->click();
        QTest::mouseClick(dialog().addButton(), Qt::LeftButton);
        EXPECT_EQ(window->XceedZip1.CompressionLevel, levels[item]) << item;
    }
    struct Flags {
        bool existing, notExisting, olderDate, olderVersion;
    };
    const Flags flags[] = {{false, false, false, false}, {true, false, true, true}, {false, true, false, true}};
    for (int item = 0; item < 3; ++item) {
        dialog().prepare(u"Add files to Archive"_s, u"Add"_s);
        dialog().actionItems()[static_cast<std::size_t>(item)]->click();
        QTest::mouseClick(dialog().addButton(), Qt::LeftButton);
        const engine::ZipEngine& e = window->XceedZip1;
        EXPECT_EQ(e.SkipIfExisting, flags[item].existing) << item;
        EXPECT_EQ(e.SkipIfNotExisting, flags[item].notExisting) << item;
        EXPECT_EQ(e.SkipIfOlderDate, flags[item].olderDate) << item;
        EXPECT_EQ(e.SkipIfOlderVersion, flags[item].olderVersion) << item;
    }
}

// The engine values are preset so the test can prove that Cancel leaves them alone, even after
// choices were clicked. The leftover line shows that Escape empties Memo1 of lines the dialog
// never added.
TEST_F(AddFilesDialogTest, CancelEmptiesTheScratchListAndSetsNothing) {
    engine::ZipEngine& e = window->XceedZip1;
    e.CompressionLevel = 3;
    e.SkipIfNotExisting = true;
    window->Memo1.add(u"left over"_s);
    dialog().compressionItems()[0]->click();
    dialog().actionItems()[1]->click();
    select({u"a.txt"_s});
    QTest::keyClick(&dialog(), Qt::Key_Escape);
    EXPECT_TRUE(window->Memo1.isEmpty());
    EXPECT_EQ(dialog().result(), QDialog::Rejected);
    EXPECT_EQ(e.CompressionLevel, 3);
    EXPECT_TRUE(e.SkipIfNotExisting);
    EXPECT_FALSE(e.SkipIfExisting);

    window->Memo1.add(u"left over"_s);
    // The Cancel button must empty the list just as Escape does.
    QTest::mouseClick(dialog().cancelButton(), Qt::LeftButton);
    EXPECT_TRUE(window->Memo1.isEmpty());
}

// Fifty files in Data/many keep the expansion running long enough to interrupt it. The handler
// clicks Cancel as soon as Memo1 holds three lines. The Add button must be enabled again
// afterwards.
TEST_F(AddFilesDialogTest, CancelDuringAFolderExpansionStopsItAndAddsNothing) {
    for (int i = 0; i < 50; ++i)
        writeFile(u"work/Data/many/f"_s + QString::number(i), "x");
    auto collect = window->XceedZip2.PreviewingFile;
    window->XceedZip2.PreviewingFile = [&](engine::PreviewingFileArgs& e) {
        collect(e);
        if (window->Memo1.lines().size() == 3)
            QTest::mouseClick(dialog().cancelButton(), Qt::LeftButton);
    };
    select({u"Data"_s});
    QTest::mouseClick(dialog().addButton(), Qt::LeftButton);
    window->XceedZip2.PreviewingFile = collect;
    EXPECT_TRUE(window->Memo1.isEmpty());
    EXPECT_EQ(dialog().result(), QDialog::Rejected);
    EXPECT_TRUE(dialog().addButton()->isEnabled());
}

// Typing a password and pressing OK sets EncryptionPassword. OK on an empty field clears it and
// shows one "Password is disabled" message. Cancel keeps the old value. The field must be empty
// both when the dialog opens and after it closes.
TEST_F(AddFilesDialogTest, PasswordDialogSetsClearsOrKeepsThePassword) {
    struct Case {
        const char16_t* typed;
        bool ok;
        const char* before;
        const char* after;
        bool disabledMessage;
    };
    const Case cases[] = {{u"s3cret", true, "", "s3cret", false},
                          {u"", true, "old", "", true},
                          {u"ignored", false, "old", "old", false}};
    for (const Case& c : cases) {
        window->XceedZip1.EncryptionPassword = c.before;
        platform.answerModal([&](QDialog& d) {
            auto& password = static_cast<PasswordDialog&>(d);
            EXPECT_TRUE(password.passwordField()->text().isEmpty()) << "the field is empty when it opens";
            EXPECT_EQ(password.passwordField()->echoMode(), QLineEdit::Password);
            QTest::keyClicks(password.passwordField(), QString::fromUtf16(c.typed));
            QTest::mouseClick(c.ok ? password.okButton() : password.cancelButton(), Qt::LeftButton);
            return d.result();
        });
        if (c.disabledMessage)
            platform.answerMessage(OkButton);
        // Counting earlier messages first means only the ones raised by this click are compared.
        const qsizetype messagesBefore = platform.callsOfKind(u"message"_s).size();
        QTest::mouseClick(dialog().passwordButton(), Qt::LeftButton);
        EXPECT_EQ(window->XceedZip1.EncryptionPassword, c.after);
        const auto messages = platform.callsOfKind(u"message"_s);
        ASSERT_EQ(messages.size() - messagesBefore, c.disabledMessage ? 1 : 0);
        if (c.disabledMessage) {
            EXPECT_EQ(messages.back().caption, u"Info"_s);
            EXPECT_EQ(messages.back().text, u"Password is disabled"_s);
        }
        EXPECT_TRUE(window->dialogs().PasswordDlg->passwordField()->text().isEmpty());
    }
}

}  // namespace
}  // namespace qb::test
