// ReportTableView: the report style of ReportListView, a flat table of whole rows.
//
// A tree view lays out every row of its model whenever rows arrive or the order changes,
// which for a list of 200,000 entries costs more than listing them. A table only keeps
// the heights of its rows, and those are all the same here, so this view costs the same
// whatever the number of rows. It looks and behaves like a tree view used as a list
// (no root decoration, uniform row heights, focus shown on the whole row):
//  - every row is as high as the delegate asks for the first row (the tallest cell);
//  - the current row has one focus frame across all columns, and the row under the mouse
//    is hovered as a whole;
//  - the view scrolls by whole rows, and the first visible row is always whole (also at
//    the end of the list);
//  - Home and End go to the first and last row, Left and Right scroll sideways,
//    Page Up and Page Down move by a screenful as a tree does;
//  - a drag selection with a corner past the last column or row reaches to the end of the
//    list;
//  - typing selects the next row whose cell in the current column starts with the text.
#pragma once

#include <QElapsedTimer>
#include <QMetaObject>
#include <QPersistentModelIndex>
#include <QTableView>

#include <functional>
#include <vector>

namespace qb {

class ReportTableView : public QTableView {
    Q_OBJECT

public:
    explicit ReportTableView(QWidget* parent = nullptr);

    void setModel(QAbstractItemModel* model) override;
    void keyboardSearch(const QString& search) override;

    // Ends a press-and-move gesture that the owner turned into a drag of its own.
    void endGesture() { setState(NoState); }

    // The row under the mouse, -1 when none.
    int hoveredRow() const { return m_hovered.isValid() ? m_hovered.row() : -1; }

protected:
    void startDrag(Qt::DropActions supportedActions) override;
    QModelIndex moveCursor(CursorAction cursorAction, Qt::KeyboardModifiers modifiers) override;
    void setSelection(const QRect& rect, QItemSelectionModel::SelectionFlags command) override;
    void currentChanged(const QModelIndex& current, const QModelIndex& previous) override;
    void scrollContentsBy(int dx, int dy) override;
    void updateGeometries() override;
    void paintEvent(QPaintEvent* event) override;
    bool viewportEvent(QEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    // Makes every row as high as the first row asks; the header adopts it before it
    // makes sections for new rows, so a long list is never resized row by row.
    void updateRowHeight();
    // At the end of the list a table aligns the last row with the bottom edge, cutting
    // the first visible one; this puts the first visible row whole at the top again.
    void keepFirstRowWhole();

    std::vector<QMetaObject::Connection> m_modelConnections;
    QPersistentModelIndex m_hovered;
    QString m_search;
    QElapsedTimer m_searchClock;
};

}  // namespace qb
