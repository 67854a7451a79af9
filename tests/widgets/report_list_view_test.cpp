/*
 * Tests ReportListView, a widget that shows one model in a report (table) style and a list style
 * that share a single selection model. RecordingModel supplies rows that can be searched by
 * typing, logs sort requests instead of reordering, and can give row 0 a larger font. ViewFixture
 * sizes the view, sets the model and drives mouse and key events through QTest. Tests that click,
 * type or read geometry show the window and wait for it to be exposed first, because section
 * positions and row rects only hold after layout. The other tests call the selection helpers
 * directly, one of them on 200,000 rows.
 */
#include "widgets/report_list_view.h"

#include <QAbstractTableModel>
#include <QApplication>
#include <QContextMenuEvent>
#include <QHeaderView>
#include <QListView>
#include <QMenu>
#include <QScrollBar>
#include <QSignalSpy>
#include <QTest>
#include <QTableView>

#include <gtest/gtest.h>

#include <utility>

using namespace Qt::StringLiterals;

namespace qb {
namespace {

// Rows "name N" / "N"; sort() only records what it was asked. Row 0 can be given a large font.
class RecordingModel : public QAbstractTableModel {
public:
    // m_rows is the only source of the row count; addRows grows it inside an insert notification.
    explicit RecordingModel(int rows) : m_rows(rows) {}

    // A valid parent has no children, so the model stays a flat table with exactly two columns.
    int rowCount(const QModelIndex& parent = {}) const override { return parent.isValid() ? 0 : m_rows; }
    int columnCount(const QModelIndex& parent = {}) const override { return parent.isValid() ? 0 : 2; }
    QVariant data(const QModelIndex& index, int role) const override {
        // Only row 0 gets a font, and only once firstRowPointSize is above zero, so row 0's size
        // hint is taller than every other row's.
        if (role == Qt::FontRole && index.row() == 0 && firstRowPointSize > 0) {
            QFont font;
            font.setPointSize(firstRowPointSize);
            return font;
        }
        if (role != Qt::DisplayRole)
            return {};
        // Every column 0 text starts with "name", which lets typed text match many rows in turn.
        return index.column() == 0 ? u"name %1"_s.arg(index.row()) : QString::number(index.row());
    }
    void addRows(int count) {
        // The row range is inclusive: from 0 rows, adding 50 announces rows 0 to 49, appended
        // after any existing rows.
        beginInsertRows({}, m_rows, m_rows + count - 1);
        m_rows += count;
        endInsertRows();
    }
    QVariant headerData(int section, Qt::Orientation orientation, int role) const override {
        if (orientation == Qt::Horizontal && role == Qt::DisplayRole)
            return section == 0 ? u"Name"_s : u"Size"_s;
        return {};
    }
    // Rows never move, so the tests compare the list of requests rather than the row order.
    void sort(int column, Qt::SortOrder order) override { sorts.emplace_back(column, order); }

    std::vector<std::pair<int, Qt::SortOrder>> sorts;
    int firstRowPointSize = 0;

private:
    int m_rows;
};

struct ViewFixture : ::testing::Test {
    void SetUp() override {
        // A fixed size gives rows and headings room; tests that measure geometry still show the
        // window first.
        view.resize(400, 300);
        view.setModel(&model);
    }
    void clickHeading(int column) {
        QHeaderView* header = view.header();
        // The middle of the section in the header viewport's coordinates; sectionViewportPosition
        // already allows for horizontal scrolling.
        const QPoint pos(header->sectionViewportPosition(column) + header->sectionSize(column) / 2,
                         header->height() / 2);
        QTest::mouseClick(header->viewport(), Qt::LeftButton, {}, pos);
    }
    // What the window system sends for a double click: press, release, double click, release.
    void doubleClick(Qt::MouseButton button, const QPoint& pos) {
        // Mouse events go to the report view's viewport, the widget that receives mouse input in a
        // Qt item view.
        QWidget* viewport = view.reportView()->viewport();
        QTest::mouseClick(viewport, button, {}, pos);
        QTest::mouseDClick(viewport, button, {}, pos);
        QTest::mouseRelease(viewport, button, {}, pos);
    }
    QPoint rowCentre(int row) const {
        // The centre of the row's column 0 cell in viewport coordinates; it is only meaningful
        // once the view is laid out.
        return view.reportView()->visualRect(model.index(row, 0)).center();
    }

    // Six rows are enough for a selection in the middle and for rows before and after an inversion
    // start.
    RecordingModel model{6};
    ReportListView view;
};

// A second click on the same heading asks again for ascending order instead of switching to
// descending, and the indicator shows column 1 ascending.
TEST_F(ViewFixture, HeadingClickSortsAscendingEveryTime) {
    view.setHeaderSorting(true);
    view.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&view));
    // The selection is made before the clicks to check that a heading click leaves row selection
    // alone.
    view.selectRows({2});
    clickHeading(1);
    clickHeading(1);
    const std::vector<std::pair<int, Qt::SortOrder>> expected = {{1, Qt::AscendingOrder}, {1, Qt::AscendingOrder}};
    EXPECT_EQ(model.sorts, expected);
    const QHeaderView* header = view.header();
    EXPECT_TRUE(header->isSortIndicatorShown());
    EXPECT_EQ(header->sortIndicatorSection(), 1);
    EXPECT_EQ(header->sortIndicatorOrder(), Qt::AscendingOrder);
    EXPECT_EQ(view.selectedRows(), QList<int>{2});  // a heading never selects a column
}

// Header sorting is never switched on here, so a click neither reaches the model's sort() nor
// shows an indicator.
TEST_F(ViewFixture, HeadingClickDoesNothingWithoutHeaderSorting) {
    view.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&view));
    clickHeading(0);
    EXPECT_TRUE(model.sorts.empty());
    EXPECT_FALSE(view.header()->isSortIndicatorShown());
}

TEST_F(ViewFixture, SwitchingStyleKeepsSelectionAndCurrentRow) {
    // No show is needed: the selection and current row live in the selection model, not in the
    // widgets.
    view.selectRows({1, 3});
    view.setCurrentRow(3);
    view.setViewStyle(ReportListView::ViewStyle::List);
    EXPECT_EQ(view.currentView(), view.listView());
    EXPECT_EQ(view.selectedRows(), (QList<int>{1, 3}));
    // Both styles use the same selection model object, which is how a switch keeps the selection
    // without copying it.
    EXPECT_EQ(view.listView()->selectionModel(), view.reportView()->selectionModel());
    EXPECT_TRUE(view.listView()->selectionModel()->isSelected(model.index(3, 0)));
    EXPECT_EQ(view.currentRow(), 3);
    view.setViewStyle(ReportListView::ViewStyle::Report);
    EXPECT_EQ(view.selectedRows(), (QList<int>{1, 3}));
}

TEST_F(ViewFixture, SettingTheSameModelAgainKeepsTheSelectionWorking) {
    view.selectRows({1});
    // Setting the same model a second time must still leave the two views sharing one working
    // selection model.
    view.setModel(&model);
    EXPECT_EQ(view.selectedRows(), QList<int>{1});
    view.selectRows({3, 4});
    EXPECT_EQ(view.selectedRows(), (QList<int>{3, 4}));
    EXPECT_EQ(view.listView()->selectionModel(), view.reportView()->selectionModel());
}

TEST_F(ViewFixture, InvertSelectionLeavesRowsBeforeTheFirstAlone) {
    struct Case {
        QList<int> before;
        int firstRow;
        QList<int> after;
    };
    // Rows from firstRow on are toggled and earlier rows kept: {0, 2} from row 1 keeps 0, clears 2
    // and selects 1, 3, 4 and 5; a firstRow of 6, the row count, changes nothing.
    const Case cases[] = {
        {{0, 2}, 1, {0, 1, 3, 4, 5}},
        {{2}, 1, {1, 3, 4, 5}},
        {{}, 0, {0, 1, 2, 3, 4, 5}},
        {{0, 1, 2, 3, 4, 5}, 0, {}},
        {{1}, 6, {1}},
    };
    for (const Case& c : cases) {
        // The previous case's result is still selected, so each expectation depends on selectRows
        // replacing the whole selection.
        view.selectRows(c.before);
        view.invertSelection(c.firstRow);
        EXPECT_EQ(view.selectedRows(), c.after) << "first row " << c.firstRow;
    }
}

TEST(ReportListView, SelectionHelpersOnManyRows) {
    // No window is shown; the count checks that the selection helpers stay usable on a very large
    // model.
    const int rows = 200000;
    RecordingModel model(rows);
    ReportListView view;
    view.setModel(&model);
    EXPECT_EQ(view.rowCount(), rows);

    view.selectAllRows();
    EXPECT_EQ(view.selectedRowCount(), rows);
    // Clearing one row of a full selection, then inverting with no argument, leaves row 5 as the
    // only selected row.
    view.setRowSelected(5, false);
    EXPECT_FALSE(view.isRowSelected(5));
    EXPECT_TRUE(view.isRowSelected(6));
    view.invertSelection();
    EXPECT_EQ(view.selectedRows(), QList<int>{5});

    // Every other row: 100,000 separate ranges, which the selection model handles slowly when
    // asked row by row or to toggle.
    QList<int> even;
    for (int row = 0; row < rows; row += 2)
        even << row;
    // 100,000 single-row ranges, every even row from 0 to 199,998.
    view.selectRows(even);
    EXPECT_EQ(view.selectedRows(), even);
    // Inverting the even rows must give exactly the odd rows, 1 to 199,999.
    view.invertSelection();
    const QList<int> odd = view.selectedRows();
    ASSERT_EQ(odd.size(), rows / 2);
    EXPECT_EQ(odd.front(), 1);
    EXPECT_EQ(odd.back(), rows - 1);
    EXPECT_TRUE(view.isRowSelected(rows - 1));
    EXPECT_FALSE(view.isRowSelected(rows - 2));

    view.clearSelection();
    EXPECT_TRUE(view.selectedRows().isEmpty());
}

TEST_F(ViewFixture, AcceptedKeyPressIsNotHandledByTheView) {
    view.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&view));
    // Each combination of accept and style runs once: a handler that accepts Down keeps the
    // current row at 0, otherwise the view moves it to 1.
    for (const bool accept : {true, false}) {
        for (const auto style : {ReportListView::ViewStyle::Report, ReportListView::ViewStyle::List}) {
            view.setViewStyle(style);
            view.setCurrentRow(0);
            int presses = 0;
            // keyPressed carries the event before the view acts on it; the connection is made per
            // run and removed after, so exactly one handler counts each press.
            const auto connection = QObject::connect(&view, &ReportListView::keyPressed, [&](QKeyEvent* event) {
                ++presses;
                if (accept && event->key() == Qt::Key_Down)
                    event->accept();
            });
            // currentView is the widget of the active style, so the key goes to the table or the
            // list.
            QTest::keyClick(view.currentView(), Qt::Key_Down);
            QObject::disconnect(connection);
            EXPECT_EQ(presses, 1);
            EXPECT_EQ(view.currentRow(), accept ? 0 : 1) << "accept " << accept;
        }
    }
}

TEST_F(ViewFixture, EnterAndDoubleClickActivateARow) {
    view.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&view));
    // takeFirst removes each signal as it is checked, so every later count starts from zero.
    QSignalSpy spy(&view, &ReportListView::rowActivated);
    view.setCurrentRow(2);
    QTest::keyClick(view.reportView(), Qt::Key_Return);
    ASSERT_EQ(spy.count(), 1);
    EXPECT_EQ(spy.takeFirst().at(0).toInt(), 2);

    // A left double click on row 4 activates row 4, whatever the current row is.
    doubleClick(Qt::LeftButton, rowCentre(4));
    ASSERT_EQ(spy.count(), 1);
    EXPECT_EQ(spy.takeFirst().at(0).toInt(), 4);

    // A right-button double click must not activate a row.
    doubleClick(Qt::RightButton, rowCentre(4));
    EXPECT_EQ(spy.count(), 0);
}

TEST_F(ViewFixture, RightClickShowsTheContextMenuInBothStyles) {
    QMenu menu;
    menu.addAction(u"Extract"_s);
    view.setContextMenu(&menu);
    view.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&view));
    for (const auto style : {ReportListView::ViewStyle::Report, ReportListView::ViewStyle::List}) {
        view.setViewStyle(style);
        QSignalSpy spy(&view, &ReportListView::contextMenuRequested);
        QWidget* viewport = view.currentView()->viewport();
        // The event is sent straight to the viewport of the active style; the view emits
        // contextMenuRequested and pops up the menu given to setContextMenu.
        QContextMenuEvent event(QContextMenuEvent::Mouse, QPoint(10, 5), viewport->mapToGlobal(QPoint(10, 5)));
        QCoreApplication::sendEvent(viewport, &event);
        EXPECT_EQ(spy.count(), 1);
        EXPECT_TRUE(menu.isVisible());
        // Hiding the menu keeps the next style's visibility check from passing on the earlier
        // popup.
        menu.hide();
    }
}

// The report style is a list of whole rows: the keys move between rows and keep the column,
// Left and Right scroll sideways.
TEST(ReportListView, KeysMoveBetweenRows) {
    RecordingModel model(200);
    ReportListView view;
    view.resize(400, 300);
    view.setModel(&model);
    // Two 500-pixel columns in a 400-pixel window leave room to scroll sideways for Left and
    // Right.
    view.setColumnWidths({500, 500});
    view.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&view));
    QTableView* table = view.reportView();
    table->setFocus();
    // When the viewport holds a whole number of rows, for example 270 pixels of 30-pixel rows,
    // growing the window by half a row leaves a cut row at the bottom.
    if (table->viewport()->height() % table->rowHeight(0) == 0) {
        // Part of a row below the last whole one, so the end of the list can show a cut row.
        view.resize(400, 300 + table->rowHeight(0) / 2);
        // Processing events lets the resize take effect before the viewport is measured again.
        QCoreApplication::processEvents();
    }
    ASSERT_NE(table->viewport()->height() % table->rowHeight(0), 0);
    // The number of whole rows that fit; PageDown from row 0 is expected to land on that row, for
    // example 9 when 285 pixels hold 30-pixel rows.
    const int page = table->viewport()->height() / table->rowHeight(0);
    ASSERT_GT(page, 2);
    view.setCurrentRow(0);
    struct Step {
        Qt::Key key;
        int row;
    };
    // Up at row 0 and Down at row 199 stay put; Right and Left keep row 199 and column 0 and only
    // scroll.
    const Step steps[] = {
        {Qt::Key_Down, 1},     {Qt::Key_Up, 0},   {Qt::Key_Up, 0},     {Qt::Key_PageDown, page},
        {Qt::Key_Home, 0},     {Qt::Key_End, 199}, {Qt::Key_Down, 199}, {Qt::Key_Right, 199},
        {Qt::Key_Left, 199},
    };
    for (const Step& step : steps) {
        // The scroll position before each key, which Right and Left are compared with.
        const int scrolled = table->horizontalScrollBar()->value();
        QTest::keyClick(table, step.key);
        EXPECT_EQ(view.currentRow(), step.row) << QKeySequence(step.key).toString().toStdString();
        EXPECT_EQ(table->currentIndex().column(), 0) << QKeySequence(step.key).toString().toStdString();
        if (step.key == Qt::Key_Right) {
            EXPECT_GT(table->horizontalScrollBar()->value(), scrolled);
        } else if (step.key == Qt::Key_Left) {
            EXPECT_LT(table->horizontalScrollBar()->value(), scrolled);
        }
    }
    // At the end of the list the first visible row is still whole.
    EXPECT_EQ(table->rowViewportPosition(table->rowAt(0)), 0);
    EXPECT_LE(table->rowViewportPosition(199), table->viewport()->height());
    QTest::keyClick(table, Qt::Key_Tab);
    EXPECT_EQ(view.currentRow(), 199);  // Tab leaves the list alone
}

// Rows inserted into an empty, shown list, in two batches, all take the height row 0's size hint
// asks for.
TEST(ReportListView, EveryRowIsAsHighAsTheFirstAsks) {
    RecordingModel model(0);
    model.firstRowPointSize = 30;
    ReportListView view;
    view.resize(400, 300);
    view.setModel(&model);
    view.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&view));
    QTableView* table = view.reportView();
    model.addRows(50);  // rows arrive in an empty list
    model.addRows(50);
    // The assertion that row 0 is taller than row 1 keeps the test from passing when every row has
    // the same default height.
    const int first = table->sizeHintForIndex(model.index(0, 0)).height();
    ASSERT_GT(first, table->sizeHintForIndex(model.index(1, 0)).height());
    for (const int row : {0, 1, 49, 50, 99})
        EXPECT_EQ(table->rowHeight(row), first) << "row " << row;
}

TEST_F(ViewFixture, TypingSelectsTheNextRowStartingWithTheText) {
    view.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&view));
    QTableView* table = view.reportView();
    table->setFocus();
    view.setCurrentRow(2);
    QTest::keyClicks(table, u"n"_s);
    // Row 2 also starts with "n", but the search begins at the row after the current one.
    EXPECT_EQ(view.currentRow(), 3);  // the next one, not the current row
    QTest::keyClicks(table, u"n"_s);
    EXPECT_EQ(view.currentRow(), 4);  // the same key again steps on
    // Waiting longer than the keyboard input interval starts a new search, so "name 1" is not
    // appended to "nn"; from row 4 it skips "name 5", wraps past "name 0" and stops at row 1.
    QTest::qWait(QApplication::keyboardInputInterval() + 100);
    QTest::keyClicks(table, u"name 1"_s);
    EXPECT_EQ(view.currentRow(), 1);  // a longer text, found after wrapping around
}

} // namespace
} // namespace qb
