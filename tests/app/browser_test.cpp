// The file browser: its rows, navigation, folder creation and the selection commands.
#include "app/command_table.h"
#include "browser/browser_list_model.h"
#include "browser/browser_listing.h"
#include "browser/browser_navigation.h"
#include "settings/configure_dialog.h"
#include "support/window_fixture.h"
#include "widgets/flat_tool_bar.h"
#include "widgets/report_list_view.h"

#include <QAction>
#include <QDir>
#include <QFile>
#include <QTest>
#include <QTableView>

#include <sys/stat.h>

using namespace Qt::StringLiterals;

namespace qb::test {
namespace {

// Tests the window's file browser mode. The first test checks pure rules for sizes, extensions,
// icons, zip detection and time text. The others list real folders on disk and drive the browser
// through keys, menu actions and dialog answers. Each fixture test writes files under path(),
// makes that folder current through startIn so the window's first listing shows it, and finds rows
// in browserModel by name. Answers to input, message and folder prompts are queued on platform
// before the key or action that asks, and the recorded calls are checked afterwards.
void writeBytes(const QString& path, qsizetype size) {
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(QByteArray(size, 'x'));
}

class BrowserTest : public WindowTest {
protected:
    // Starts in a fresh folder of the test, made current.
    void startIn(const QString& folder) {
        // mkpath must come first because setCurrent fails on a folder that does not exist; start()
        // runs last so the window lists this folder.
        QDir().mkpath(folder);
        ASSERT_TRUE(QDir::setCurrent(folder));
        start();
    }
    QStringList names() const {
        QStringList out;
        for (int r = 0; r < window->browserModel().rowCount(); ++r)
            out << window->browserModel().row(r).name;
        return out;
    }
    // Gives -1 when no row has the name, which the tests use to show a row has not appeared.
    int rowOf(const QString& name) const { return names().indexOf(name); }
    void select(const QString& name) {
        // Clears first so exactly one row ends up selected.
        window->browserList().clearSelection();
        window->browserList().setRowSelected(rowOf(name), true);
    }
    void key(int k, Qt::KeyboardModifiers mods = Qt::NoModifier) {
        // Keys go to the inner report view, the widget holding the rows, not to the window.
        QTest::keyClick(window->browserList().reportView(), Qt::Key(k), mods);
    }
};

TEST(BrowserRules, KilobytesExtensionsIconsAndZipNames) {
    struct Kb {
        qint64 bytes, kb;
    };
    // Sizes round to the nearest kilobyte with halves going to the even value. 512 bytes is 0.5 Kb
    // and gives 0, 1536 gives 2, 2560 gives 2 and 3584 gives 4, while 513 tips over to 1. The last
    // case passes a size beyond 32 bits, 4882812.5 Kb, which rounds down to 4882812.
    for (const Kb c : {Kb{0, 0}, Kb{511, 0}, Kb{512, 0}, Kb{513, 1}, Kb{1536, 2}, Kb{2560, 2}, Kb{3584, 4},
                       Kb{5'000'000'000LL, 4882812}})
        EXPECT_EQ(roundedKilobytes(c.bytes), c.kb) << c.bytes;

    struct Name {
        const char16_t* name;
        const char16_t* extens;
        int icon;
        bool zip;
    };
    // The extension is everything after the first dot, uppercased, so archive.tar.gz gives TAR.GZ
    // and a.b.zip gives B.ZIP; a trailing dot or no dot gives an empty text. Icon 7 is for EXE,
    // BAT and COM, icon 8 for HTM and HTML, and every other name gets 0. Only an extension of
    // exactly ZIP, in any case, makes a zip row.
    const Name names[] = {
        {u"archive.tar.gz", u"TAR.GZ", 0, false}, {u".profile", u"PROFILE", 0, false},
        {u"readme.", u"", 0, false},              {u"SETUP.exe", u"EXE", 7, false},
        {u"run.Bat", u"BAT", 7, false},           {u"cmd.COM", u"COM", 7, false},
        {u"index.HTM", u"HTM", 8, false},         {u"page.html", u"HTML", 8, false},
        {u"notes.txt", u"TXT", 0, false},         {u"backup.zip", u"ZIP", 0, true},
        {u"OLD.Zip", u"ZIP", 0, true},            {u"a.b.zip", u"B.ZIP", 0, false},
        {u"zip", u"", 0, false},                  {u"README", u"", 0, false},
    };
    for (const Name& n : names) {
        const QString name = QString::fromUtf16(n.name);
        EXPECT_EQ(extensText(name), QString::fromUtf16(n.extens)) << name.toStdString();
        EXPECT_EQ(browserFileIcon(name), n.icon) << name.toStdString();
        EXPECT_EQ(isZipRowName(name), n.zip) << name.toStdString();
    }
    // Day, month and hour carry no leading zero, the minute has two digits, and the seconds are
    // dropped.
    EXPECT_EQ(browserTimeText(QDateTime(QDate(2026, 12, 7), QTime(9, 5, 30)), QLocale::c()), u"7.12.2026 9:05"_s);
}

// The listing's fast way of writing file times gives the same texts as the format.
TEST_F(BrowserTest, FileTimesReadAsTheFormatWritesThem) {
    const QString folder = path(u"times"_s);
    QDir().mkpath(folder);
    const qint64 stamps[] = {1'700'000'001, 1'700'000'002, 1'700'000'003, 1'600'000'000, 946'684'799,
                             1'710'000'000, 1'735'689'540};
    for (qint64 stamp : stamps) {
        const QString file = folder + u"/f"_s + QString::number(stamp);
        writeBytes(file, 1);
        QFile f(file);
        ASSERT_TRUE(f.open(QIODevice::ReadWrite));
        ASSERT_TRUE(f.setFileTime(QDateTime::fromSecsSinceEpoch(stamp), QFileDevice::FileModificationTime));
    }
    // Three locales check that the fast path follows browserTimeText in each one, not only in the
    // C locale.
    for (const QLocale& locale : {QLocale::c(), QLocale(QLocale::German), QLocale(QLocale::Arabic, QLocale::Egypt)}) {
        for (const BrowserRow& row : listFolder(folder, locale).rows) {
            // The parent row is not one of the stamped files.
            if (row.name == u".."_s)
                continue;
            const qint64 stamp = row.name.mid(1).toLongLong();
            // The expected time clears the lowest bit of the stamp, so the odd stamp 1'700'000'001
            // is expected to read as 1'700'000'000; times are compared in local time.
            const QDateTime when = QDateTime::fromSecsSinceEpoch(stamp - (stamp & 1)).toLocalTime();
            EXPECT_EQ(row.time, browserTimeText(when, locale)) << row.name.toStdString();
        }
    }
}

TEST_F(BrowserTest, ListsFoldersFirstWithExactRowsAndSummary) {
    const QString folder = path(u"tree"_s);
    QDir().mkpath(folder + u"/sub"_s);
    QDir().mkpath(folder + u"/.hidden"_s);
    writeBytes(folder + u"/small.bin"_s, 512);
    writeBytes(folder + u"/mid.bin"_s, 1536);
    writeBytes(folder + u"/two.bin"_s, 2560);
    writeBytes(folder + u"/page.html"_s, 10);
    writeBytes(folder + u"/archive.tar.gz"_s, 0);
    writeBytes(folder + u"/.profile"_s, 0);
    writeBytes(folder + u"/readme."_s, 0);
    writeBytes(folder + u"/tool"_s, 100);
    ::chmod(QFile::encodeName(folder + u"/tool"_s).constData(), 0555);
    startIn(folder);

    ASSERT_TRUE(window->browserViewShowing());
    struct Expected {
        const char16_t *name, *size, *attr, *extens;
        int icon;
    };
    // Every folder, the parent row included, shows Folder as its size and D as its attribute. A
    // name starting with a dot adds H, and a hidden folder gets icon 1 instead of 2. Both 1536 and
    // 2560 bytes show as 2 Kb under the rounding rule.
    const Expected expected[] = {
        {u"..", u"Folder", u"D", u"", 2},          {u"sub", u"Folder", u"D", u"", 2},
        {u".hidden", u"Folder", u"HD", u"", 1},    {u"small.bin", u"0 Kb", u"", u"BIN", 0},
        {u"mid.bin", u"2 Kb", u"", u"BIN", 0},     {u"two.bin", u"2 Kb", u"", u"BIN", 0},
        {u"page.html", u"0 Kb", u"", u"HTML", 8},  {u"archive.tar.gz", u"0 Kb", u"", u"TAR.GZ", 0},
        {u".profile", u"0 Kb", u"H", u"PROFILE", 0}, {u"readme.", u"0 Kb", u"", u"", 0},
        {u"tool", u"0 Kb", u"R", u"", 0},
    };
    const int rows = window->browserModel().rowCount();
    ASSERT_EQ(rows, int(std::size(expected)));
    // Only folders-first is required, so rows are found by name and only the boundary between the
    // last folder and the first file is checked.
    int lastFolderRow = -1, firstFileRow = rows;
    for (const Expected& e : expected) {
        const int r = rowOf(QString::fromUtf16(e.name));
        ASSERT_GE(r, 0) << QString::fromUtf16(e.name).toStdString();
        const BrowserRow& row = window->browserModel().row(r);
        EXPECT_EQ(row.size, QString::fromUtf16(e.size)) << row.name.toStdString();
        EXPECT_EQ(row.attr, QString::fromUtf16(e.attr)) << row.name.toStdString();
        EXPECT_EQ(row.extens, QString::fromUtf16(e.extens)) << row.name.toStdString();
        EXPECT_EQ(row.icon, e.icon) << row.name.toStdString();
        EXPECT_FALSE(row.time.isEmpty());
        if (row.size == u"Folder"_s)
            lastFolderRow = std::max(lastFolderRow, r);
        else
            firstFileRow = std::min(firstFileRow, r);
    }
    EXPECT_LT(lastFolderRow, firstFileRow) << "folders come first";
    // The count of 2 covers sub and .hidden but not the parent row.
    EXPECT_EQ(panel(5), u" 2 Folders and 4 kB in files"_s);
    EXPECT_TRUE(window->currentArchivePath().isEmpty());
}

TEST_F(BrowserTest, EnterOpensFoldersParentsArchivesAndOtherFiles) {
    const QString top = path(u"top"_s);
    QDir().mkpath(top + u"/inner"_s);
    writeBytes(top + u"/README"_s, 3);
    writeBytes(top + u"/data.tar.zip"_s, 3);
    startIn(top);
    const QString archive = makeZip(u"top/Report.ZIP"_s, {{"a.txt", "a"}});
    // The zip is written after start, and Browser1Click runs before its row is selected so that
    // Report.ZIP is in the list.
    window->Browser1Click();

    select(u"inner"_s);
    key(Qt::Key_Return);
    EXPECT_EQ(QDir::currentPath(), top + u"/inner"_s);
    // The list now shows the inside of inner, so inner itself has no row.
    EXPECT_EQ(rowOf(u"inner"_s), -1);

    select(u".."_s);
    key(Qt::Key_Return);
    EXPECT_EQ(QDir::currentPath(), top);
    EXPECT_GE(rowOf(u"inner"_s), 0);

    // Return and keypad Enter both hand plain files to the shell; data.tar.zip counts as plain
    // because its extension is TAR.ZIP, not ZIP.
    select(u"README"_s);
    key(Qt::Key_Return);
    select(u"data.tar.zip"_s);
    key(Qt::Key_Enter);
    EXPECT_EQ(platform.shellOpened, (QStringList{u"README"_s, u"data.tar.zip"_s}));

    // An uppercase .ZIP name opens as an archive: the browser view hides and panel 5 reports the
    // item count and the archive path.
    select(u"Report.ZIP"_s);
    key(Qt::Key_Return);
    EXPECT_FALSE(window->browserViewShowing());
    EXPECT_EQ(window->currentArchivePath(), archive);
    EXPECT_EQ(panel(5), u" Show 1 items  "_s + archive);
}

TEST_F(BrowserTest, EnterActsOnTheTopmostSelectedRowOnly) {
    const QString top = path(u"multi"_s);
    for (const char16_t* f : {u"a", u"b", u"c"})
        QDir().mkpath(top + u"/"_s + QString::fromUtf16(f));
    startIn(top);
    window->browserList().clearSelection();
    // Selecting in reverse row order shows that the choice follows row position, not the order of
    // selection.
    for (const char16_t* f : {u"c", u"b", u"a"})
        window->browserList().setRowSelected(rowOf(QString::fromUtf16(f)), true);
    const QString topmost = window->browserModel().row(window->browserList().selectedRows().first()).name;
    key(Qt::Key_Return);
    EXPECT_EQ(QDir::currentPath(), top + u"/"_s + topmost);
}

TEST_F(BrowserTest, F7CreatesAFolderOrSaysItExists) {
    const QString top = path(u"mk"_s);
    QDir().mkpath(top + u"/old"_s);
    startIn(top);

    platform.answerInput(u"fresh"_s);
    key(Qt::Key_F7);
    EXPECT_TRUE(QFileInfo(top + u"/fresh"_s).isDir());
    ASSERT_GE(rowOf(u"fresh"_s), 0);
    EXPECT_EQ(window->browserModel().row(rowOf(u"fresh"_s)).size, u"Folder"_s);
    const auto inputs = platform.callsOfKind(u"input"_s);
    ASSERT_EQ(inputs.size(), 1);
    EXPECT_EQ(inputs[0].caption, u"New Directory"_s);
    EXPECT_EQ(inputs[0].text, u"Type name | "_s);

    QDir().mkpath(top + u"/appeared"_s);  // shows only after a refresh
    platform.answerInput(u"old"_s);
    // An existing name brings a message, so its OK answer is queued too. The folder appeared was
    // made behind the window's back and shows whether the list was reread.
    platform.answerMessage(OkButton);
    key(Qt::Key_F7);
    EXPECT_EQ(platform.callsOfKind(u"message"_s).last().text, u"Sorry, directory alredy exists"_s);
    EXPECT_EQ(rowOf(u"appeared"_s), -1) << "no refresh after the message";

    // A null answer acts as Cancel on the prompt.
    platform.answerInput(std::nullopt);
    key(Qt::Key_F7);
    EXPECT_GE(rowOf(u"appeared"_s), 0) << "Cancel ends in a plain refresh";
}

TEST_F(BrowserTest, CreateDirectoryOnlyInTheBrowser) {
    const QString archive = makeZip(u"x.zip"_s, {{"a", "a"}});
    // Starting with an archive path shows the archive view, so the browser-only command answers
    // with a message instead.
    start({archive});
    platform.answerMessage(OkButton);
    window->commands().action(u"CreateDirectory1"_s)->trigger();
    const auto messages = platform.callsOfKind(u"message"_s);
    ASSERT_EQ(messages.size(), 1);
    EXPECT_EQ(messages[0].caption, u"Quillbark"_s);
    EXPECT_EQ(messages[0].text, u"Sorry, only for Browser Mode"_s);
}

TEST_F(BrowserTest, RefreshKeysAndEscape) {
    const QString top = path(u"keys"_s);
    startIn(top);
    writeBytes(top + u"/new.txt"_s, 1);
    // Escape does not reread the folder; the file written after start appears only after Ctrl+F5.
    key(Qt::Key_Escape);
    EXPECT_EQ(rowOf(u"new.txt"_s), -1);
    key(Qt::Key_F5, Qt::ControlModifier);
    EXPECT_GE(rowOf(u"new.txt"_s), 0);
    select(u"new.txt"_s);
    // F3 starts the editor on the selected file's bare name.
    key(Qt::Key_F3);
    EXPECT_EQ(platform.editorStarted, (QStringList{u"new.txt"_s}));
}

TEST_F(BrowserTest, InvertSelectionKeepsTheFirstBrowserRow) {
    const QString top = path(u"inv"_s);
    QDir().mkpath(top);
    for (const char16_t* f : {u"a", u"b", u"c"})
        writeBytes(top + u"/"_s + QString::fromUtf16(f), 1);
    startIn(top);
    const int rows = window->browserModel().rowCount();
    window->browserList().clearSelection();
    // Row 0 is the parent row. Inverting with it selected still ends with every row selected, so
    // that first row stays selected instead of being cleared.
    window->browserList().setRowSelected(0, true);
    window->InvertSelection1Click();
    EXPECT_EQ(window->browserList().selectedRows().size(), rows);

    // Keypad star inverts again, clearing every row except row 0, and keypad plus then selects all
    // rows.
    key(Qt::Key_Asterisk, Qt::KeypadModifier);
    EXPECT_EQ(window->browserList().selectedRows(), QList<int>{0});
    key(Qt::Key_Plus, Qt::KeypadModifier);
    EXPECT_EQ(window->browserList().selectedRows().size(), rows);
}

TEST_F(BrowserTest, InvertSelectionInTheArchiveSelectsEverythingWhenNothingIs) {
    const QString archive = makeZip(u"sel.zip"_s, {{"a", "a"}, {"b", "b"}, {"c", "c"}});
    start({archive});
    window->archiveList().clearSelection();
    // With nothing selected in the archive list, inverting selects all three entries.
    window->commands().action(u"InvertSelection3"_s)->trigger();
    EXPECT_EQ(window->archiveList().selectedRows().size(), 3);
    // SelectAll1 acts on the archive list while that list is shown.
    window->SelectAll1Click();
    EXPECT_EQ(window->archiveList().selectedRows().size(), 3);
}

TEST_F(BrowserTest, DisplayStyleAndToolbarToggle) {
    const QString archive = makeZip(u"st.zip"_s, {{"a", "a"}});
    start({archive});
    // The style is set on the browser list even while the archive view is the one showing.
    window->commands().action(u"ShortView1"_s)->trigger();
    EXPECT_EQ(window->browserList().viewStyle(), ReportListView::ViewStyle::List);
    EXPECT_FALSE(window->browserViewShowing());
    window->commands().action(u"Details1"_s)->trigger();
    EXPECT_EQ(window->browserList().viewStyle(), ReportListView::ViewStyle::Report);

    QAction* toolbar = window->commands().action(u"Viewtoolbar1"_s);
    // Each trigger flips both the check mark and the toolbar's visibility.
    toolbar->trigger();
    EXPECT_FALSE(toolbar->isChecked());
    EXPECT_TRUE(window->commands().toolBar()->isHidden());
    toolbar->trigger();
    EXPECT_TRUE(toolbar->isChecked());
    EXPECT_FALSE(window->commands().toolBar()->isHidden());
}

TEST_F(BrowserTest, DrivePanelChangesFolderAndRunsTheShowStepAgain) {
    const QString first = path(u"first"_s);
    const QString second = path(u"second"_s);
    QDir().mkpath(second);
    writeBytes(second + u"/there.txt"_s, 1);
    startIn(first);
    // A typed but unsaved temporary folder lets the test see whether detection rewrites it.
    window->dialogs().Form10->setTemporaryFolder(u"/typed/but/unsaved/"_s);

    // A cancelled picker leaves the current folder as it was.
    platform.answerFolder(std::nullopt);
    window->changeFolderFromDrivePanel();
    EXPECT_EQ(QDir::currentPath(), first);

    platform.answerFolder(second);
    // A chosen folder becomes current and is listed, and detection runs again, resetting the
    // temporary folder to platform.temp.
    window->changeFolderFromDrivePanel();
    EXPECT_EQ(QDir::currentPath(), second);
    EXPECT_GE(rowOf(u"there.txt"_s), 0);
    EXPECT_EQ(window->dialogs().Form10->temporaryFolder(), platform.temp) << "Detect ran again";
    const auto pickers = platform.callsOfKind(u"folder"_s);
    ASSERT_EQ(pickers.size(), 2);
    EXPECT_EQ(pickers[0].caption, u"Please specify directory to UnZip"_s);
}

}  // namespace
}  // namespace qb::test
