/*
 * Turns a fixed table of ReportColumn entries into the header data and alignment a model reports,
 * and works out the widths a ReportListView first shows its columns at, from the scaled nominal
 * widths, the header's size hints and measured cell texts.
 */
#include "widgets/report_columns.h"

#include "widgets/font_scale.h"
#include "widgets/report_list_view.h"

#include <QFontMetricsF>
#include <QHeaderView>
#include <QStyle>
#include <QTableView>

#include <algorithm>
#include <cmath>

namespace qb {

// An out-of-range column yields an invalid QVariant, which a model passes on as no data. Otherwise
// the column's horizontal alignment gains vertical centring, so AlignRight becomes right and
// centred.
QVariant reportCellAlignment(std::span<const ReportColumn> columns, int column) {
    if (column < 0 || static_cast<size_t>(column) >= columns.size())
        return {};
    return QVariant::fromValue(columns[static_cast<size_t>(column)].alignment | Qt::AlignVCenter);
}

// Only horizontal sections have captions and alignments; vertical sections and other roles get an
// invalid QVariant.
QVariant reportHeaderData(std::span<const ReportColumn> columns, int section, Qt::Orientation orientation, int role) {
    if (orientation != Qt::Horizontal || section < 0 || static_cast<size_t>(section) >= columns.size())
        return {};
    if (role == Qt::DisplayRole)
        return QString::fromUtf16(columns[static_cast<size_t>(section)].caption);
    if (role == Qt::TextAlignmentRole)
        return reportCellAlignment(columns, section);
    return {};
}

int reportCellWidthFor(const ReportListView& view, const QString& text) {
    const QTableView* table = view.reportView();
    // A styled item view keeps the focus-frame margin and one pixel free on either side of a
    // cell's text, and elides the text when it is wider than what is left.
    const int margin = table->style()->pixelMetric(QStyle::PM_FocusFrameHMargin, nullptr, table) + 1;
    const double advance = QFontMetricsF(table->font()).horizontalAdvance(text);
    return static_cast<int>(std::ceil(advance)) + 2 * margin + 1;
}

QList<int> reportColumnWidths(std::span<const ReportColumn> columns, const QList<QStringList>& widest,
                              const ReportListView& view, int available) {
    const QFont font = view.reportView()->font();
    const QHeaderView* header = view.header();
    QList<int> widths;
    QList<int> headings;
    for (size_t i = 0; i < columns.size(); ++i) {
        const int column = static_cast<int>(i);
        int width = scaledToFont(columns[i].width, font);
        // Sections the header does not have contribute no heading width.
        const int heading = column < header->count() ? header->sectionSizeHint(column) : 0;
        width = std::max(width, heading);
        if (column < widest.size()) {
            for (const QString& text : widest[column])
                width = std::max(width, reportCellWidthFor(view, text));
        }
        widths.append(width);
        headings.append(heading);
    }
    // Only the first column shrinks. With widths 200, 80 and 80 (360) and 300 available, a scaled
    // first width of 180 and a 60-pixel heading, the floor is max(90, 60) = 90 and the first
    // column becomes max(90, 200 - 60) = 140.
    if (available >= 0 && !widths.isEmpty()) {
        int total = 0;
        for (int width : widths)
            total += width;
        const int scaledFirst = scaledToFont(columns.front().width, font);
        const int floor = std::max(scaledFirst / 2, headings.front());
        if (total > available)
            widths.front() = std::max(floor, widths.front() - (total - available));
    }
    return widths;
}

}  // namespace qb
