#pragma once
// The fixed columns of a report list: caption, width in pixels and alignment,
// and the header data a model gives for them.

#include <QList>
#include <QString>
#include <QVariant>

#include <span>

namespace qb {

struct ReportColumn {
    const char16_t* caption;
    int width;
    Qt::Alignment alignment;
};

// What a table model's headerData() returns for `columns`: the caption and the alignment.
QVariant reportHeaderData(std::span<const ReportColumn> columns, int section, Qt::Orientation orientation, int role);

// The alignment of a cell in `column` (vertically centred).
QVariant reportCellAlignment(std::span<const ReportColumn> columns, int column);

QList<int> reportColumnWidths(std::span<const ReportColumn> columns);

}  // namespace qb
