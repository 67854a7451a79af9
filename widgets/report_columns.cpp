#include "widgets/report_columns.h"

namespace qb {

QVariant reportCellAlignment(std::span<const ReportColumn> columns, int column) {
    if (column < 0 || static_cast<size_t>(column) >= columns.size())
        return {};
    return QVariant::fromValue(columns[static_cast<size_t>(column)].alignment | Qt::AlignVCenter);
}

QVariant reportHeaderData(std::span<const ReportColumn> columns, int section, Qt::Orientation orientation, int role) {
    if (orientation != Qt::Horizontal || section < 0 || static_cast<size_t>(section) >= columns.size())
        return {};
    if (role == Qt::DisplayRole)
        return QString::fromUtf16(columns[static_cast<size_t>(section)].caption);
    if (role == Qt::TextAlignmentRole)
        return reportCellAlignment(columns, section);
    return {};
}

QList<int> reportColumnWidths(std::span<const ReportColumn> columns) {
    QList<int> widths;
    for (const ReportColumn& c : columns)
        widths.append(c.width);
    return widths;
}

}  // namespace qb
