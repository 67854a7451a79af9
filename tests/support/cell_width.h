#pragma once
// What Qt's own table needs to show `text` whole in a cell, in `font`: an
// independent measure of the room a cell takes, for tests of column widths.

#include <QFont>
#include <QStandardItemModel>
#include <QString>
#include <QTableView>

namespace qb::test {

inline int tableCellWidth(const QFont& font, const QString& text) {
    QStandardItemModel model(1, 1);
    model.setItem(0, 0, new QStandardItem(text));
    QTableView table;
    table.setShowGrid(false);
    table.setFont(font);
    table.setModel(&model);
    // Public in the base class: the widest cell of the column as the delegate draws it.
    return static_cast<const QAbstractItemView&>(table).sizeHintForColumn(0);
}

}  // namespace qb::test
