#pragma once
// The fixed columns of a report list: caption, width and alignment, the header data a model gives
// for them, and the widths a list first shows them at.
//
// A column's width is given in pixels at a small 8-point system font. A list scales it to the font
// it uses and widens it where that is not enough for its heading or for the widest text a cell of
// the column shows, so a ratio, a date or a caption is never cut at the first showing.

#include <QList>
#include <QString>
#include <QStringList>
#include <QVariant>

#include <span>

namespace qb {

class ReportListView;

struct ReportColumn {
    const char16_t* caption;
    int width;  // pixels at an 8-point font (see font_scale.h)
    Qt::Alignment alignment;
};

// What a table model's headerData() returns for `columns`: the caption and the alignment.
QVariant reportHeaderData(std::span<const ReportColumn> columns, int section, Qt::Orientation orientation, int role);

// The alignment of a cell in `column` (vertically centred).
QVariant reportCellAlignment(std::span<const ReportColumn> columns, int column);

// The room a cell of `view` needs to show `text` whole: the text in the cells' font and the
// style's margins on both sides.
int reportCellWidthFor(const ReportListView& view, const QString& text);

// The widths of `columns` as `view` first shows them. Each width is scaled to the view's font and
// then widened, where needed, to its heading as the header draws it (the sort arrow included when
// the header shows one) and to the widest of widest[i], texts a cell of column i may show; a
// missing or empty list adds nothing. The view's model must already be set. When `available` is
// not negative and the columns would take more, the first column (the names) gives up the excess,
// down to half its scaled width or its heading's width; beyond that the view scrolls sideways.
QList<int> reportColumnWidths(std::span<const ReportColumn> columns, const QList<QStringList>& widest,
                              const ReportListView& view, int available = -1);

}  // namespace qb
