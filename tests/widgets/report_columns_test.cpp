#include "tests/support/cell_width.h"
#include "widgets/report_columns.h"
#include "widgets/report_list_view.h"

#include <QAbstractTableModel>
#include <QHeaderView>
#include <QStandardItemModel>
#include <QTableView>

#include <gtest/gtest.h>

#include <cmath>
#include <numeric>
#include <vector>

using namespace Qt::StringLiterals;

namespace qb {
namespace {

using test::tableCellWidth;

// A model headed by `columns`, without rows.
class ColumnsModel : public QAbstractTableModel {
public:
    explicit ColumnsModel(std::vector<ReportColumn> columns) : m_columns(std::move(columns)) {}
    int rowCount(const QModelIndex& = {}) const override { return 0; }
    int columnCount(const QModelIndex& parent = {}) const override {
        return parent.isValid() ? 0 : static_cast<int>(m_columns.size());
    }
    QVariant data(const QModelIndex&, int) const override { return {}; }
    QVariant headerData(int section, Qt::Orientation orientation, int role) const override {
        return reportHeaderData(m_columns, section, orientation, role);
    }
    const std::vector<ReportColumn>& columns() const { return m_columns; }

private:
    std::vector<ReportColumn> m_columns;
};

QFont fontOfSize(double points) {
    QFont font;
    font.setPointSizeF(points);
    return font;
}

struct ListFixture : ::testing::Test {
    void show(std::vector<ReportColumn> columns, double points, bool sorting = false) {
        model = std::make_unique<ColumnsModel>(std::move(columns));
        view = std::make_unique<ReportListView>();
        view->setFont(fontOfSize(points));
        view->setModel(model.get());
        view->setHeaderSorting(sorting);
    }
    QList<int> widths(const QList<QStringList>& widest = {}, int available = -1) {
        return reportColumnWidths(model->columns(), widest, *view, available);
    }
    std::unique_ptr<ColumnsModel> model;
    std::unique_ptr<ReportListView> view;
};

// Widths are given at 8 points; other sizes scale them, where the content needs no more.
TEST_F(ListFixture, WidthsScaleWithThePointSize) {
    for (double points : {6.0, 8.0, 9.0, 12.0, 16.0}) {
        SCOPED_TRACE(points);
        show({{u"Name", 300, Qt::AlignLeft}, {u"Size", 150, Qt::AlignRight}}, points);
        const double scale = points / 8.0;
        EXPECT_EQ(widths(), (QList<int>{int(std::lround(300 * scale)), int(std::lround(150 * scale))}));
    }
}

// Narrow columns are widened to their heading (the arrow included where the list sorts) and to
// the widest text their cells show.
TEST_F(ListFixture, HeadingsAndWidestTextsFit) {
    const std::vector<ReportColumn> narrow = {
        {u"Name", 120, Qt::AlignLeft},        {u"Ratio", 10, Qt::AlignLeft}, {u"Time", 10, Qt::AlignLeft},
        {u"Last Accessed", 10, Qt::AlignLeft}, {u"Attr", 10, Qt::AlignLeft},
    };
    const QList<QStringList> widest = {{}, {u"100%"_s, u"7%"_s}, {u"23:58:58"_s}, {u"28 Sep 2026"_s, u"1 May 2026"_s}};
    for (bool sorting : {false, true}) {
        for (double points : {7.0, 8.0, 9.0, 12.0}) {
            SCOPED_TRACE(std::to_string(points) + (sorting ? " sorting" : ""));
            show(narrow, points, sorting);
            const QList<int> w = widths(widest);
            ASSERT_EQ(w.size(), 5);
            for (int c = 0; c < 5; ++c) {
                EXPECT_GE(w[c], view->header()->sectionSizeHint(c)) << "heading of column " << c;
                if (c < widest.size()) {
                    for (const QString& text : widest[c])
                        EXPECT_GE(w[c], tableCellWidth(view->reportView()->font(), text)) << text.toStdString();
                }
            }
        }
    }
    // The arrow needs room of its own.
    show(narrow, 9, false);
    const int plain = widths(widest)[3];
    show(narrow, 9, true);
    EXPECT_GT(widths(widest)[3], plain);
}

// Given the room the list has, the first column gives up what the others take beyond it, but no
// more than down to half its width or its heading.
TEST_F(ListFixture, FirstColumnGivesUpTheExcess) {
    show({{u"Name", 160, Qt::AlignLeft}, {u"Size", 80, Qt::AlignRight}, {u"Date", 80, Qt::AlignLeft}}, 8);
    const QList<int> natural = widths();
    const int total = std::accumulate(natural.begin(), natural.end(), 0);
    struct Case {
        int available;
        int first;
    };
    const Case cases[] = {
        {-1, natural[0]},
        {total + 50, natural[0]},
        {total, natural[0]},
        {total - 30, natural[0] - 30},
        {total - natural[0] / 2, natural[0] - natural[0] / 2},
        {total - natural[0], natural[0] / 2}, // stops at half: the list scrolls sideways
        {0, natural[0] / 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.available);
        const QList<int> w = widths({}, c.available);
        EXPECT_EQ(w[0], c.first);
        EXPECT_EQ(w.mid(1), natural.mid(1));
        EXPECT_GE(w[0], view->header()->sectionSizeHint(0));
    }
}

} // namespace
} // namespace qb
