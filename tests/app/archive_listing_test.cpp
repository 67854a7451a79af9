// Opening, listing, refreshing and sorting archives in the window.
#include "archive_view/archive_commands.h"
#include "archive_view/archive_list_model.h"
#include "archive_view/archive_row.h"
#include "archive_view/progress_feedback.h"
#include "engine/engine_events.h"
#include "extracting/delete_files_dialog.h"
#include "support/window_fixture.h"
#include "widgets/panel_status_bar.h"
#include "widgets/report_list_view.h"

#include <QFile>
#include <QDialog>
#include <QHeaderView>
#include <QPushButton>
#include <QTest>
#include <QTableView>

#include <algorithm>
#include <map>

using namespace Qt::StringLiterals;

namespace qb::test {
namespace {

// Adds nothing to WindowTest. Each test calls start itself, with or without an archive to open.
class ArchiveListingTest : public WindowTest {};

// The Name cell is the part after the last "/" or "\\". A trailing "/" marks a folder with icon 2,
// named after its last part. Icon 7 goes to exe, bat and com, and icon 8 to html and htm, in any
// case. Only the final extension counts, so archive.tar.gz and exe.txt get 0. The Path cell keeps
// the stored name, and stored names are read as UTF-8.
TEST(ArchiveRowTest, NameAndIconFollowTheEntryName) {
    struct Case {
        const char* stored;
        const char16_t* name;
        int icon;
    };
    const Case cases[] = {
        {"docs/readme.html", u"readme.html", 8}, {"setup.exe", u"setup.exe", 7},
        {"tools/run.Bat", u"run.Bat", 7},        {"INDEX.HTM", u"INDEX.HTM", 8},
        {"cmd.com", u"cmd.com", 7},              {"archive.tar.gz", u"archive.tar.gz", 0},
        {"README", u"README", 0},                {"win\\made\\x.txt", u"x.txt", 0},
        {"folder/sub/", u"sub", 2},              {"exe.txt", u"exe.txt", 0},
        {"r\xc3\xa9sum\xc3\xa9.Html", u"r\u00e9sum\u00e9.Html", 8},
    };
    // The model is used on its own, without a window. append queues a row and flush publishes the
    // queued rows.
    ArchiveListModel model;
    for (const Case& c : cases) {
        engine::EntryInfo e;
        e.sFilename = c.stored;
        model.append(e);
    }
    model.flush();
    ASSERT_EQ(model.rowCount(), int(std::size(cases)));
    for (int r = 0; r < model.rowCount(); ++r) {
        const Case& c = cases[r];
        EXPECT_EQ(model.cellText(r, ArchiveListModel::NameColumn), QString::fromUtf16(c.name)) << c.stored;
        EXPECT_EQ(model.icon(r), c.icon) << c.stored;
        EXPECT_EQ(model.cellText(r, ArchiveListModel::PathColumn), QString::fromUtf8(c.stored)) << c.stored;
    }
}

// Size and Packed show plain byte counts, and Ratio adds "%". Both headers end with a space.
TEST(ArchiveRowTest, CellsShowSizesRatioAndTheSameTimestampTwice) {
    ArchiveListModel model;
    engine::EntryInfo e;
    e.sFilename = "data/stored.bin";
    e.lSize = 1000;
    e.lCompressedSize = 1000;
    e.nCompressionRatio = 57;
    e.dtCreated = {2021, 3, 4, 5, 6, 8};
    model.append(e);
    model.flush();
    ASSERT_EQ(model.rowCount(), 1);
    // The expected time uses the locale's long format with its 't' removed and trimmed, so no time
    // zone shows. The date uses the short format.
    QString timeFormat = QLocale::system().timeFormat(QLocale::LongFormat);
    timeFormat.remove(u't');
    EXPECT_EQ(model.cellText(0, ArchiveListModel::NameColumn), u"stored.bin"_s);
    EXPECT_EQ(model.cellText(0, ArchiveListModel::SizeColumn), u"1000"_s);
    EXPECT_EQ(model.cellText(0, ArchiveListModel::PackedColumn), u"1000"_s);
    EXPECT_EQ(model.cellText(0, ArchiveListModel::RatioColumn), u"57%"_s);
    EXPECT_EQ(model.cellText(0, ArchiveListModel::TimeColumn), QLocale::system().toString(QTime(5, 6, 8), timeFormat.trimmed()));
    EXPECT_EQ(model.cellText(0, ArchiveListModel::DateColumn), QLocale::system().toString(QDate(2021, 3, 4), QLocale::ShortFormat));
    EXPECT_EQ(model.cellText(0, ArchiveListModel::PathColumn), u"data/stored.bin"_s);
    EXPECT_EQ(model.headerData(1, Qt::Horizontal, Qt::DisplayRole).toString(), u"Size "_s);
    EXPECT_EQ(model.headerData(2, Qt::Horizontal, Qt::DisplayRole).toString(), u"Packed "_s);
}

// Date and time are judged separately. February 30 and month 13 blank only the date. Hour 24 and
// second 300 blank only the time. Year 70000 still shows. A default DateTime blanks both cells.
TEST(ArchiveRowTest, TimestampCellsFollowTheValidityOfEachPart) {
    struct Case {
        engine::DateTime stored;
        bool dateShown;
        bool timeShown;
    };
    const Case cases[] = {
        {{2021, 3, 4, 5, 6, 8}, true, true},
        {{2021, 2, 30, 10, 0, 0}, false, true},   // no such day: the time still shows
        {{2021, 1, 1, 24, 0, 0}, true, false},    // no such hour
        {{2021, 1, 1, 10, 0, 300}, true, false},  // a field too large for a byte stays invalid
        {{2021, 13, 1, 10, 0, 0}, false, true},
        {{70000, 6, 1, 10, 0, 0}, true, true},    // years are kept whole
        {{}, false, false},                       // the archive stored no time
    };
    ArchiveListModel model;
    for (const Case& c : cases) {
        engine::EntryInfo e;
        e.sFilename = "x";
        e.dtCreated = c.stored;
        model.append(e);
    }
    model.flush();
    QString timeFormat = QLocale::system().timeFormat(QLocale::LongFormat);
    timeFormat.remove(u't');
    for (int r = 0; r < model.rowCount(); ++r) {
        const engine::DateTime& dt = cases[r].stored;
        // The expected text is built the same way for valid parts and is empty for invalid ones.
        const QString date = cases[r].dateShown
                                 ? QLocale::system().toString(QDate(dt.year, dt.month, dt.day), QLocale::ShortFormat)
                                 : QString();
        const QString time = cases[r].timeShown
                                 ? QLocale::system().toString(QTime(dt.hour, dt.minute, dt.second), timeFormat.trimmed())
                                 : QString();
        EXPECT_EQ(model.cellText(r, ArchiveListModel::DateColumn), date) << "row " << r;
        EXPECT_EQ(model.cellText(r, ArchiveListModel::TimeColumn), time) << "row " << r;
    }
}

// Time sorts by time of day, with the date breaking ties: noon in 1999 comes before noon-too in
// 2022. Date sorts by date, with the time breaking ties: early (01:02) comes before noon-too
// (12:00) on 2022-01-02. An empty cell sorts first, which is why bad-day leads the Date order and
// none leads both.
TEST(ArchiveRowTest, TimeAndDateSortByValueWithEmptyCellsFirst) {
    struct Entry {
        const char* name;
        engine::DateTime created;
    };
    const Entry entries[] = {
        {"late", {2020, 5, 1, 23, 0, 0}},
        {"early", {2022, 1, 2, 1, 2, 3}},
        {"none", {}},
        {"noon", {1999, 12, 31, 12, 0, 0}},
        {"noon-too", {2022, 1, 2, 12, 0, 0}},
        {"bad-day", {2021, 2, 30, 6, 0, 0}},  // an empty date, a valid time
    };
    // With an entry that has no time, and without one (then every time is a date-time).
    for (const bool withUndated : {true, false}) {
        ArchiveListModel model;
        for (const Entry& entry : entries) {
            // isValid() drops only "none" here. bad-day stays in both runs, since it appears in
            // both expected lists.
            if (withUndated || entry.created.isValid()) {
                engine::EntryInfo e;
                e.sFilename = entry.name;
                e.dtCreated = entry.created;
                model.append(e);
            }
        }
        auto names = [&] {
            QStringList out;
            for (int r = 0; r < model.rowCount(); ++r)
                out << model.cellText(r, ArchiveListModel::NameColumn);
            return out;
        };
        const QStringList first = withUndated ? QStringList{u"none"_s} : QStringList{};
        model.sort(ArchiveListModel::TimeColumn);
        EXPECT_EQ(names(), first + QStringList({u"early"_s, u"bad-day"_s, u"noon"_s, u"noon-too"_s, u"late"_s}))
            << withUndated;
        model.sort(ArchiveListModel::DateColumn);
        EXPECT_EQ(names(), first + QStringList({u"bad-day"_s, u"noon"_s, u"late"_s, u"early"_s, u"noon-too"_s}))
            << withUndated;
    }
}

// Rows queued after the last flush are not counted and have no valid index. The model is flat, so
// an index with a parent, a negative row or a column past the last one is invalid too.
TEST(ArchiveRowTest, QueuedRowsHaveNoIndexUntilPublished) {
    ArchiveListModel model;
    engine::EntryInfo e;
    e.sFilename = "a";
    model.append(e);
    model.append(e);
    model.flush();
    model.append(e);
    EXPECT_EQ(model.rowCount(), 2);
    EXPECT_TRUE(model.index(1, ArchiveListModel::ColumnCount - 1).isValid());
    EXPECT_FALSE(model.index(2, 0).isValid());
    EXPECT_FALSE(model.index(0, ArchiveListModel::ColumnCount).isValid());
    EXPECT_FALSE(model.index(-1, 0).isValid());
    EXPECT_FALSE(model.index(0, 0, model.index(0, 0)).isValid());
    model.flush();
    EXPECT_TRUE(model.index(2, 0).isValid());
}

// answerOpenFile makes the platform's open dialog return the archive. The checks cover the
// dialog's caption and ZIP filter, the switch away from the browser, and panel 5's " Show 2 items
// " text followed by the path.
TEST_F(ArchiveListingTest, OpenListsTheChosenArchive) {
    start();
    const QString archive = makeZip(u"two.zip"_s, {{"one.txt", "1"}, {"two.txt", "22"}});
    platform.answerOpenFile(archive);
    window->Opennewarchive1Click();
    const auto dialogs = platform.callsOfKind(u"open"_s);
    ASSERT_EQ(dialogs.size(), 1);
    EXPECT_EQ(dialogs[0].caption, u"Open New ZIP Archive"_s);
    EXPECT_TRUE(dialogs[0].text.startsWith(u"Archive ("_s));
    EXPECT_TRUE(dialogs[0].text.contains(u"*.ZIP"_s));
    EXPECT_FALSE(window->browserViewShowing());
    EXPECT_EQ(window->currentArchivePath(), archive);
    EXPECT_EQ(window->archiveModel().rowCount(), 2);
    EXPECT_EQ(panel(5), u" Show 2 items  "_s + archive);
}

// nullopt stands for a cancelled open dialog, which must keep the archive and rows already open.
TEST_F(ArchiveListingTest, CancelledOpenChangesNothing) {
    const QString archive = makeZip(u"a.zip"_s, {{"x", "x"}});
    start({archive});
    platform.answerOpenFile(std::nullopt);
    window->Opennewarchive1Click();
    EXPECT_EQ(window->currentArchivePath(), archive);
    EXPECT_EQ(window->archiveModel().rowCount(), 1);
}

// A text file named .zip yields one message carrying XceedZip1's description of result 502. The
// list stays empty, yet the path and the window title switch to the file.
TEST_F(ArchiveListingTest, NotAZipKeepsTheViewAndShowsTheEngineTextOnce) {
    start();
    QFile text(path(u"notes.zip"_s));
    ASSERT_TRUE(text.open(QIODevice::WriteOnly));
    text.write("these are notes, not an archive\n");
    text.close();
    platform.answerOpenFile(text.fileName());
    platform.answerMessage(OkButton);
    window->Opennewarchive1Click();
    const auto messages = platform.callsOfKind(u"message"_s);
    ASSERT_EQ(messages.size(), 1);
    EXPECT_EQ(messages[0].caption, u"Quillbark"_s);
    EXPECT_EQ(messages[0].text, QString::fromStdString(window->XceedZip1.GetResultDescription(0, 502)));
    EXPECT_EQ(window->archiveModel().rowCount(), 0);
    EXPECT_FALSE(window->browserViewShowing());
    EXPECT_EQ(window->currentArchivePath(), text.fileName());
    EXPECT_EQ(window->windowTitle(), u"Quillbark :: "_s + text.fileName());
}

TEST_F(ArchiveListingTest, RefreshListsAgainWithoutKeepingOldRows) {
    const QString archive = makeZip(u"r.zip"_s, {{"a", "a"}, {"b", "b"}});
    start({archive});
    // Rewriting the same file adds a third entry. Refresh must show 3 rows, not the 2 old ones
    // plus 3 new.
    makeZip(u"r.zip"_s, {{"a", "a"}, {"b", "b"}, {"c", "c"}});
    window->Refresh1Click();
    EXPECT_EQ(window->archiveModel().rowCount(), 3);
    EXPECT_EQ(panel(5), u" Show 3 items  "_s + archive);
}

// When the archive is deleted, Refresh goes back to the browser and clears the path without
// showing a message.
TEST_F(ArchiveListingTest, RefreshFallsBackToTheBrowserWhenTheArchiveVanished) {
    const QString archive = makeZip(u"gone.zip"_s, {{"a", "a"}});
    start({archive});
    ASSERT_TRUE(QFile::remove(archive));
    window->Refresh1Click();
    EXPECT_TRUE(window->browserViewShowing());
    EXPECT_TRUE(window->currentArchivePath().isEmpty());
    EXPECT_TRUE(platform.callsOfKind(u"message"_s).isEmpty());
}

TEST_F(ArchiveListingTest, RefreshInTheBrowserLeavesTheArchiveAlone) {
    start();
    window->Refresh1Click();
    EXPECT_TRUE(window->browserViewShowing());
    EXPECT_TRUE(window->currentArchivePath().isEmpty());
}

// Browser mode hides the archive list and forgets the open archive's path.
TEST_F(ArchiveListingTest, BrowserModeLeavesTheArchive) {
    const QString archive = makeZip(u"b.zip"_s, {{"a", "a"}});
    start({archive});
    window->Browser1Click();
    EXPECT_TRUE(window->browserViewShowing());
    EXPECT_TRUE(window->archiveList().isHidden());
    EXPECT_TRUE(window->currentArchivePath().isEmpty());
}

// The sizes 10, 9 and 100 sort as 9, 10, 100, which is numeric order; by text it would be 10, 100,
// 9. A second click on the same header must stay ascending.
TEST_F(ArchiveListingTest, HeaderClicksSortAscendingByValueEveryTime) {
    const QString archive = makeZip(u"s.zip"_s, {{"ten.bin", std::string(10, 'x')},
                                                 {"nine.bin", std::string(9, 'y')},
                                                 {"hundred.bin", std::string(100, 'z')}});
    start({archive});
    QHeaderView* header = window->archiveList().header();
    auto clickColumn = [&](int column) {
        // The click lands in the middle of the column's header section.
        const int x = header->sectionViewportPosition(column) + header->sectionSize(column) / 2;
        QTest::mouseClick(header->viewport(), Qt::LeftButton, {}, QPoint(x, header->height() / 2));
    };
    auto names = [&] {
        QStringList out;
        for (int r = 0; r < window->archiveModel().rowCount(); ++r)
            out << window->archiveModel().cellText(r, ArchiveListModel::NameColumn);
        return out;
    };
    for (int i = 0; i < 2; ++i) {
        clickColumn(ArchiveListModel::SizeColumn);
        EXPECT_EQ(names(), (QStringList{u"nine.bin"_s, u"ten.bin"_s, u"hundred.bin"_s}));
        EXPECT_EQ(header->sortIndicatorSection(), int(ArchiveListModel::SizeColumn));
        EXPECT_EQ(header->sortIndicatorOrder(), Qt::AscendingOrder);
    }
    clickColumn(ArchiveListModel::NameColumn);
    EXPECT_EQ(names(), (QStringList{u"hundred.bin"_s, u"nine.bin"_s, u"ten.bin"_s}));
}

// a has the smallest size (1 byte), so the size sort moves it to the first row. The selection must
// follow the entry, not stay on its old row number.
TEST_F(ArchiveListingTest, SortKeepsTheSelectedEntriesSelected) {
    const QString archive = makeZip(u"k.zip"_s, {{"b", "22"}, {"a", "1"}, {"c", "333"}});
    start({archive});
    ReportListView& list = window->archiveList();
    // The row of a is found by its path, because the order in which the archive lists its entries
    // is not assumed.
    const int rowOfA = [&] {
        for (int r = 0; r < 3; ++r)
            if (window->archiveModel().cellText(r, ArchiveListModel::PathColumn) == u"a"_s)
                return r;
        return -1;
    }();
    list.setRowSelected(rowOfA, true);
    window->archiveModel().sort(ArchiveListModel::SizeColumn);
    ASSERT_EQ(list.selectedRows().size(), 1);
    EXPECT_EQ(window->archiveModel().cellText(list.selectedRows().first(), ArchiveListModel::PathColumn), u"a"_s);
}

// Names with controls and bidirectional marks show written out (widgets/shown_name.h) in the
// Name and Path cells and their tooltips, and sort by what shows; the commands still hand the
// engine the real names.
TEST_F(ArchiveListingTest, NamesThatWouldActShowEscapedAndSortByWhatShows) {
    struct Case {
        const char* stored;
        const char16_t* name;  // the Name cell
        const char16_t* path;  // the Path cell
        int size;
    };
    const Case cases[] = {
        {"e/invoice\u202Efdp.exe", u"invoice\\u{202E}fdp.exe", u"e/invoice\\u{202E}fdp.exe", 3},
        {"b\nline.txt", u"b\\nline.txt", u"b\\nline.txt", 7},
        {"d\tab\x07.txt", u"d\\tab\\x07.txt", u"d\\tab\\x07.txt", 1},
        {"c\u2067x\u2069\u200E\u200F\u061C", u"c\\u{2067}x\\u{2069}\\u{200E}\\u{200F}\\u{061C}",
         u"c\\u{2067}x\\u{2069}\\u{200E}\\u{200F}\\u{061C}", 6},
        {"a\x1b[2J\x7f", u"a\\x1B[2J\\x7F", u"a\\x1B[2J\\x7F", 2},
        {"f\u0085\u2028\u2029", u"f\\u{0085}\\u{2028}\\u{2029}", u"f\\u{0085}\\u{2028}\\u{2029}", 5},
        {"dir\r/g\u00e9.txt", u"g\u00e9.txt", u"dir\\r/g\u00e9.txt", 4},
    };
    // The map keys are the stored names. The sizes 1 to 7 make the size order distinct and tie
    // each row to its case.
    std::map<std::string, std::string> entries;
    for (const Case& c : cases)
        entries[c.stored] = std::string(static_cast<size_t>(c.size), 'x');
    start({makeZip(u"names.zip"_s, entries)});
    ArchiveListModel& model = window->archiveModel();
    ASSERT_EQ(model.rowCount(), int(std::size(cases)));

    // Each row shows the escaped form of its own entry, and the commands get the entry's name.
    auto checkRows = [&] {
        for (int r = 0; r < model.rowCount(); ++r) {
            // entryText gives the stored name, not the escaped one, so the case can be matched
            // whatever the row order.
            const QString stored = model.entryText(r, ArchiveListModel::PathColumn);
            const auto c = std::find_if(std::begin(cases), std::end(cases),
                                        [&](const Case& k) { return QString::fromUtf8(k.stored) == stored; });
            ASSERT_NE(c, std::end(cases)) << stored.toStdString();
            EXPECT_EQ(model.cellText(r, ArchiveListModel::NameColumn), QString::fromUtf16(c->name)) << c->stored;
            EXPECT_EQ(model.cellText(r, ArchiveListModel::PathColumn), QString::fromUtf16(c->path)) << c->stored;
            const QModelIndex name = model.index(r, ArchiveListModel::NameColumn);
            EXPECT_EQ(model.data(name, Qt::DisplayRole).toString(), QString::fromUtf16(c->name)) << c->stored;
            EXPECT_EQ(model.data(name, Qt::ToolTipRole).toString(), QString::fromUtf16(c->name)) << c->stored;
            EXPECT_EQ(model.cellText(r, ArchiveListModel::SizeColumn), QString::number(c->size)) << c->stored;
        }
    };
    auto shownNames = [&] {
        QStringList out;
        for (int r = 0; r < model.rowCount(); ++r)
            out << model.cellText(r, ArchiveListModel::NameColumn).left(1);
        return out;
    };
    checkRows();
    model.sort(ArchiveListModel::NameColumn);
    EXPECT_EQ(shownNames(), (QStringList{u"a"_s, u"b"_s, u"c"_s, u"d"_s, u"f"_s, u"g"_s, u"i"_s}));
    checkRows();
    model.sort(ArchiveListModel::SizeColumn, Qt::DescendingOrder);
    EXPECT_EQ(shownNames(), (QStringList{u"b"_s, u"c"_s, u"f"_s, u"g"_s, u"i"_s, u"a"_s, u"d"_s}));
    checkRows();

    // Deleting the selected deceptive entry removes that entry and nothing else.
    for (int r = 0; r < model.rowCount(); ++r)
        window->archiveList().setRowSelected(r, model.cellText(r, ArchiveListModel::NameColumn).startsWith(u'i'));
    // The modal answer presses OK in the delete dialog, so the removal runs on the selected
    // invoice row alone.
    platform.answerModal([&](QDialog& d) {
        QTest::mouseClick(static_cast<DeleteFilesDialog&>(d).okButton(), Qt::LeftButton);
        return d.result();
    });
    window->RemovefilesDEL1Click();
    EXPECT_EQ(model.rowCount(), int(std::size(cases)) - 1);
    for (int r = 0; r < model.rowCount(); ++r)
        EXPECT_FALSE(model.cellText(r, ArchiveListModel::NameColumn).startsWith(u'i')) << r;
}

// Whatever reports an entry's name in the status bar shows it written out.
TEST_F(ArchiveListingTest, StatusBarShowsNamesEscaped) {
    // TestingFile and RemovingFile put the escaped entry path in the message panel. FileStatus
    // puts "[40%] " before the name, without its folder part.
    start();
    const std::string stored = "x/invoice\u202Efdp.exe\nline2";
    const QString shown = u"invoice\\u{202E}fdp.exe\\nline2"_s;
    engine::TestingFileArgs testing;
    testing.sFilename = stored;
    window->XceedZip1.TestingFile(testing);
    EXPECT_EQ(panel(MessagePanel), u"x/"_s + shown);
    engine::RemovingFileArgs removing;
    removing.sFilename = stored;
    window->XceedZip1.RemovingFile(removing);
    EXPECT_EQ(panel(MessagePanel), u"x/"_s + shown);
    engine::FileStatusArgs status;
    status.sFilename = stored;
    status.nBytesPercent = 40;
    window->XceedZip1.FileStatus(status);
    EXPECT_EQ(panel(MessagePanel), u"[40%] "_s + shown);
}

}  // namespace
}  // namespace qb::test
