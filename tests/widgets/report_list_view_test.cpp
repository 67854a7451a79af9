#include "widgets/report_list_view.h"

#include <QAbstractTableModel>
#include <QContextMenuEvent>
#include <QHeaderView>
#include <QListView>
#include <QMenu>
#include <QSignalSpy>
#include <QTest>
#include <QTreeView>

#include <gtest/gtest.h>

#include <utility>

using namespace Qt::StringLiterals;

namespace qb {
namespace {

// Rows "name N" / "N"; sort() only records what it was asked.
class RecordingModel : public QAbstractTableModel {
public:
    explicit RecordingModel(int rows) : m_rows(rows) {}

    int rowCount(const QModelIndex& parent = {}) const override { return parent.isValid() ? 0 : m_rows; }
    int columnCount(const QModelIndex& parent = {}) const override { return parent.isValid() ? 0 : 2; }
    QVariant data(const QModelIndex& index, int role) const override {
        if (role != Qt::DisplayRole)
            return {};
        return index.column() == 0 ? u"name %1"_s.arg(index.row()) : QString::number(index.row());
    }
    QVariant headerData(int section, Qt::Orientation orientation, int role) const override {
        if (orientation == Qt::Horizontal && role == Qt::DisplayRole)
            return section == 0 ? u"Name"_s : u"Size"_s;
        return {};
    }
    void sort(int column, Qt::SortOrder order) override { sorts.emplace_back(column, order); }

    std::vector<std::pair<int, Qt::SortOrder>> sorts;

private:
    int m_rows;
};

struct ViewFixture : ::testing::Test {
    void SetUp() override {
        view.resize(400, 300);
        view.setModel(&model);
    }
    void clickHeading(int column) {
        QHeaderView* header = view.treeView()->header();
        const QPoint pos(header->sectionViewportPosition(column) + header->sectionSize(column) / 2,
                         header->height() / 2);
        QTest::mouseClick(header->viewport(), Qt::LeftButton, {}, pos);
    }
    // What the window system sends for a double click: press, release, double click, release.
    void doubleClick(Qt::MouseButton button, const QPoint& pos) {
        QWidget* viewport = view.treeView()->viewport();
        QTest::mouseClick(viewport, button, {}, pos);
        QTest::mouseDClick(viewport, button, {}, pos);
        QTest::mouseRelease(viewport, button, {}, pos);
    }
    QPoint rowCentre(int row) const {
        return view.treeView()->visualRect(model.index(row, 0)).center();
    }

    RecordingModel model{6};
    ReportListView view;
};

TEST_F(ViewFixture, HeadingClickSortsAscendingEveryTime) {
    view.setHeaderSorting(true);
    view.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&view));
    clickHeading(1);
    clickHeading(1);
    const std::vector<std::pair<int, Qt::SortOrder>> expected = {{1, Qt::AscendingOrder}, {1, Qt::AscendingOrder}};
    EXPECT_EQ(model.sorts, expected);
    const QHeaderView* header = view.treeView()->header();
    EXPECT_TRUE(header->isSortIndicatorShown());
    EXPECT_EQ(header->sortIndicatorSection(), 1);
    EXPECT_EQ(header->sortIndicatorOrder(), Qt::AscendingOrder);
}

TEST_F(ViewFixture, HeadingClickDoesNothingWithoutHeaderSorting) {
    view.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&view));
    clickHeading(0);
    EXPECT_TRUE(model.sorts.empty());
    EXPECT_FALSE(view.treeView()->header()->isSortIndicatorShown());
}

TEST_F(ViewFixture, SwitchingStyleKeepsSelectionAndCurrentRow) {
    view.selectRows({1, 3});
    view.setCurrentRow(3);
    view.setViewStyle(ReportListView::ViewStyle::List);
    EXPECT_EQ(view.currentView(), view.listView());
    EXPECT_EQ(view.selectedRows(), (QList<int>{1, 3}));
    EXPECT_EQ(view.listView()->selectionModel(), view.treeView()->selectionModel());
    EXPECT_TRUE(view.listView()->selectionModel()->isSelected(model.index(3, 0)));
    EXPECT_EQ(view.currentRow(), 3);
    view.setViewStyle(ReportListView::ViewStyle::Report);
    EXPECT_EQ(view.selectedRows(), (QList<int>{1, 3}));
}

TEST_F(ViewFixture, InvertSelectionLeavesRowsBeforeTheFirstAlone) {
    struct Case {
        QList<int> before;
        int firstRow;
        QList<int> after;
    };
    const Case cases[] = {
        {{0, 2}, 1, {0, 1, 3, 4, 5}},
        {{2}, 1, {1, 3, 4, 5}},
        {{}, 0, {0, 1, 2, 3, 4, 5}},
        {{0, 1, 2, 3, 4, 5}, 0, {}},
        {{1}, 6, {1}},
    };
    for (const Case& c : cases) {
        view.selectRows(c.before);
        view.invertSelection(c.firstRow);
        EXPECT_EQ(view.selectedRows(), c.after) << "first row " << c.firstRow;
    }
}

TEST(ReportListView, SelectionHelpersOnManyRows) {
    const int rows = 200000;
    RecordingModel model(rows);
    ReportListView view;
    view.setModel(&model);
    EXPECT_EQ(view.rowCount(), rows);

    view.selectAllRows();
    EXPECT_EQ(view.selectedRowCount(), rows);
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
    view.selectRows(even);
    EXPECT_EQ(view.selectedRows(), even);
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
    for (const bool accept : {true, false}) {
        for (const auto style : {ReportListView::ViewStyle::Report, ReportListView::ViewStyle::List}) {
            view.setViewStyle(style);
            view.setCurrentRow(0);
            int presses = 0;
            const auto connection = QObject::connect(&view, &ReportListView::keyPressed, [&](QKeyEvent* event) {
                ++presses;
                if (accept && event->key() == Qt::Key_Down)
                    event->accept();
            });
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
    QSignalSpy spy(&view, &ReportListView::rowActivated);
    view.setCurrentRow(2);
    QTest::keyClick(view.treeView(), Qt::Key_Return);
    ASSERT_EQ(spy.count(), 1);
    EXPECT_EQ(spy.takeFirst().at(0).toInt(), 2);

    doubleClick(Qt::LeftButton, rowCentre(4));
    ASSERT_EQ(spy.count(), 1);
    EXPECT_EQ(spy.takeFirst().at(0).toInt(), 4);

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
        QContextMenuEvent event(QContextMenuEvent::Mouse, QPoint(10, 5), viewport->mapToGlobal(QPoint(10, 5)));
        QCoreApplication::sendEvent(viewport, &event);
        EXPECT_EQ(spy.count(), 1);
        EXPECT_TRUE(menu.isVisible());
        menu.hide();
    }
}

} // namespace
} // namespace qb
