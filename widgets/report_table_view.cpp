/*
 * Implements the report style's table as a QTableView that paints, moves and searches by whole
 * rows, with RowDelegate painting each cell as one segment of its row. While painting, RowDelegate
 * reads the view's hovered row and header order; it leaves cells unframed, and the view draws one
 * row-wide focus frame after the cells. Row height comes from the first row's cells and is stored
 * as the vertical header's default section size whenever the model, its first row, the font or the
 * style changes. Cursor keys, drag selection and type-to-search are replaced so they move or
 * select by row and keep the current column.
 */
#include "widgets/report_table_view.h"

#include <QApplication>
#include <QHeaderView>
#include <QHoverEvent>
#include <QPainter>
#include <QScrollBar>
#include <QStyledItemDelegate>

#include <algorithm>

namespace qb {

namespace {

// Paints cells as parts of one row: the focus frame is the view's (one per row), the hover
// state covers the whole row, and each cell knows whether it begins, continues or ends it.
class RowDelegate : public QStyledItemDelegate {
public:
    // The view is both the parent that owns the delegate and the source of the hovered row and
    // header order used in paint().
    explicit RowDelegate(ReportTableView* view) : QStyledItemDelegate(view), m_view(view) {}

    void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override {
        QStyleOptionViewItem opt = option;
        // Cells never draw their own focus frame; paintEvent() draws a single one around the whole
        // current row.
        opt.state &= ~QStyle::State_HasFocus;
        // Every cell of the hovered row gets the hover state, not just the cell under the mouse.
        opt.state.setFlag(QStyle::State_MouseOver, index.row() == m_view->hoveredRow());
        opt.viewItemPosition = positionOf(index.column());
        // Only enabled cells have their palette group set, to Active or Inactive according to the
        // window's active state.
        if (opt.state & QStyle::State_Enabled)
            opt.palette.setCurrentColorGroup((opt.state & QStyle::State_Active) ? QPalette::Active : QPalette::Inactive);
        QStyledItemDelegate::paint(painter, opt, index);
    }

private:
    // Walks the header in visual order to find the nearest visible column on each side (-1 when
    // there is none), and picks the cell's place in the row from those neighbours.
    QStyleOptionViewItem::ViewItemPosition positionOf(int column) const {
        const QHeaderView* header = m_view->horizontalHeader();
        const int count = header->count();
        const int visual = header->visualIndex(column);
        int previous = -1;
        for (int v = visual - 1; v >= 0 && previous < 0; --v) {
            if (!header->isSectionHidden(header->logicalIndex(v)))
                previous = header->logicalIndex(v);
        }
        int next = -1;
        for (int v = visual + 1; v < count && next < 0; ++v) {
            if (!header->isSectionHidden(header->logicalIndex(v)))
                next = header->logicalIndex(v);
        }
        if (count == 1 || (next == 0 && previous == -1) || (column == 0 && next == -1))
            return QStyleOptionViewItem::OnlyOne;
        if (column == header->logicalIndex(0) || (next != 0 && previous == -1))
            return QStyleOptionViewItem::Beginning;
        if (next == 0 || next == -1)
            return QStyleOptionViewItem::End;
        return QStyleOptionViewItem::Middle;
    }

    ReportTableView* m_view;
};

}  // namespace

ReportTableView::ReportTableView(QWidget* parent) : QTableView(parent) {
    setItemDelegate(new RowDelegate(this));
    setShowGrid(false);
    setWordWrap(false);
    // With Tab navigation off, Tab moves focus out of the view instead of between cells.
    setTabKeyNavigation(false);
    setCornerButtonEnabled(false);
    setHorizontalScrollMode(ScrollPerPixel);
    QHeaderView* rows = verticalHeader();
    rows->hide();
    // A minimum of 1 lets updateRowHeight() set any height the delegate asks for, and Fixed stops
    // rows from being resized one by one.
    rows->setMinimumSectionSize(1);
    rows->setSectionResizeMode(QHeaderView::Fixed);
    horizontalHeader()->setHighlightSections(false);
}

void ReportTableView::setModel(QAbstractItemModel* model) {
    // Returning early for the same model keeps the connections below from being made twice.
    if (model == this->model())
        return;
    for (const QMetaObject::Connection& connection : m_modelConnections)
        disconnect(connection);
    m_modelConnections.clear();
    if (model) {
        // Connected before the table and its header connect to the model, so the rows'
        // height is settled before the header makes sections for the new rows.
        m_modelConnections = {
            connect(model, &QAbstractItemModel::rowsInserted, this,
                    [this](const QModelIndex& parent, int first, int) {
                        // Only a first row inserted at the top level can change the measured
                        // height, for example the first rows arriving in an empty list.
                        if (!parent.isValid() && first == 0)
                            updateRowHeight();
                    }),
            connect(model, &QAbstractItemModel::modelReset, this, [this] { updateRowHeight(); }),
            connect(model, &QAbstractItemModel::layoutChanged, this, [this] { updateRowHeight(); }),
            connect(model, &QAbstractItemModel::dataChanged, this, [this](const QModelIndex& topLeft) {
                // Only a change whose top-left cell is in row 0 triggers a new measurement.
                if (topLeft.row() == 0 && !topLeft.parent().isValid())
                    updateRowHeight();
            }),
        };
    }
    // The base call is followed by a measurement for the rows the model already holds.
    QTableView::setModel(model);
    updateRowHeight();
}

void ReportTableView::updateRowHeight() {
    const QAbstractItemModel* model = this->model();
    // With no rows there is nothing to measure, so the height stays as it was.
    if (!model || model->rowCount(rootIndex()) == 0 || !itemDelegate())
        return;
    QStyleOptionViewItem option;
    initViewItemOption(&option);
    option.rect.setWidth(-1);  // measured without a width, as for a list of uniform rows

    // The columns from the one at the left edge of the view, or all of them before the
    // header is laid out.
    const QHeaderView* columns = horizontalHeader();
    int count = columns->count();
    const bool noSections = count == 0;
    int start = -1;
    // A visible, laid-out view measures from the column at its left edge onward; otherwise every
    // column the model has is measured.
    if (count && isVisible())
        start = columns->visualIndexAt(0);
    else
        count = model->columnCount(rootIndex());
    // visualIndexAt() returns -1 when no section is at x 0, which is clamped to the first column.
    start = std::max(start, 0);

    int height = -1;
    for (int column = start; column < count; ++column) {
        // Before the header has sections, visual and logical order are taken to be the same.
        const int logical = noSections ? column : columns->logicalIndex(column);
        if (columns->isSectionHidden(logical))
            continue;
        const QModelIndex index = model->index(0, logical, rootIndex());
        if (index.isValid())
            height = std::max(height, itemDelegateForIndex(index)->sizeHint(option, index).height());
    }
    // The tallest cell wins, e.g. cells asking 18, 22 and 20 give 22; an unchanged height is not
    // set again, so the header is not laid out anew.
    if (height > 0 && height != verticalHeader()->defaultSectionSize())
        verticalHeader()->setDefaultSectionSize(height);
}

// The owner starts its own drags (ReportListView::dragStartRequested); model data is never dragged.
void ReportTableView::startDrag(Qt::DropActions) {}

QModelIndex ReportTableView::moveCursor(CursorAction cursorAction, Qt::KeyboardModifiers) {
    const QAbstractItemModel* model = this->model();
    if (!model)
        return {};
    const QHeaderView* columns = horizontalHeader();
    const int rows = model->rowCount(rootIndex());
    const QModelIndex current = currentIndex();
    // With no current row, the first visible column in visual order of row 0 is used, or nothing
    // when the model has no rows or every column is hidden.
    if (!current.isValid()) {
        int visual = 0;
        while (visual < columns->count() && columns->isSectionHidden(columns->logicalIndex(visual)))
            ++visual;
        if (rows > 0 && visual < columns->count())
            return model->index(0, columns->logicalIndex(visual), rootIndex());
        return {};
    }
    // In right-to-left layouts the horizontal scroll bar runs the other way, so the two arrows are
    // swapped.
    if (isRightToLeft()) {
        if (cursorAction == MoveRight)
            cursorAction = MoveLeft;
        else if (cursorAction == MoveLeft)
            cursorAction = MoveRight;
    }
    const int row = current.row();
    const auto rowIndex = [&](int r) { return model->index(r, current.column(), rootIndex()); };
    switch (cursorAction) {
    case MoveNext:
    case MoveDown:
        // Movement keeps the current column and clamps at the ends: Down on the last of 5 rows
        // gives min(5, 4) = 4.
        return rowIndex(std::min(row + 1, rows - 1));
    case MovePrevious:
    case MoveUp:
        return rowIndex(std::max(row - 1, 0));
    case MoveLeft:
    case MoveRight: {
        // Rows are selected whole: the arrows scroll the columns instead.
        QScrollBar* bar = horizontalScrollBar();
        // The current index is returned unchanged, so neither the current row nor the selection
        // moves. The header geometry and the viewport are refreshed by hand.
        bar->setValue(bar->value() + (cursorAction == MoveLeft ? -bar->singleStep() : bar->singleStep()));
        updateGeometries();
        viewport()->update();
        return current;
    }
    case MovePageUp: {
        // rowAt() gives -1 above the first row, which becomes row 0. With 20-pixel rows and a
        // 200-pixel viewport, a row at y 40 pages down to the row at y 240, ten rows on.
        const int target = rowAt(rowViewportPosition(row) - viewport()->height());
        return rowIndex(target < 0 ? 0 : target);
    }
    case MovePageDown: {
        const int target = rowAt(rowViewportPosition(row) + viewport()->height());
        // -1 below the last row becomes the last row.
        return rowIndex(target < 0 ? rows - 1 : target);
    }
    case MoveHome:
        return rowIndex(0);
    case MoveEnd:
        return rowIndex(rows - 1);
    }
    return current;
}

void ReportTableView::setSelection(const QRect& rect, QItemSelectionModel::SelectionFlags command) {
    QItemSelectionModel* selection = selectionModel();
    const QAbstractItemModel* model = this->model();
    if (!selection || !model || rect.isNull())
        return;
    // The corners are normalised whatever direction the drag went; in right-to-left layouts the
    // top-left corner takes the larger x.
    const QPoint topLeftPoint(isRightToLeft() ? std::max(rect.left(), rect.right()) : std::min(rect.left(), rect.right()),
                              std::min(rect.top(), rect.bottom()));
    const QPoint bottomRightPoint(isRightToLeft() ? std::min(rect.left(), rect.right()) : std::max(rect.left(), rect.right()),
                                  std::max(rect.top(), rect.bottom()));
    QModelIndex topLeft = indexAt(topLeftPoint);
    QModelIndex bottomRight = indexAt(bottomRightPoint);
    // When both corners miss every item, only a command carrying Clear changes the selection.
    if (!topLeft.isValid() && !bottomRight.isValid()) {
        if (command & QItemSelectionModel::Clear)
            selection->clear();
        return;
    }
    // A corner past the last column or row stands for the end of the list.
    const int rows = model->rowCount(rootIndex());
    const QHeaderView* columns = horizontalHeader();
    // A missing corner is replaced: top-left by the first cell, bottom-right by the last row in
    // the column at the last visual position.
    if (!topLeft.isValid())
        topLeft = model->index(0, 0, rootIndex());
    if (!bottomRight.isValid())
        bottomRight = model->index(rows - 1, columns->logicalIndex(columns->count() - 1), rootIndex());
    // If either corner cell is disabled, the selection stays as it is.
    if (!(model->flags(topLeft) & Qt::ItemIsEnabled) || !(model->flags(bottomRight) & Qt::ItemIsEnabled))
        return;
    selection->select(QItemSelection(topLeft, bottomRight), command);
}

void ReportTableView::keyboardSearch(const QString& search) {
    const QAbstractItemModel* model = this->model();
    if (!model || model->rowCount(rootIndex()) == 0 || model->columnCount(rootIndex()) == 0)
        return;
    const int rows = model->rowCount(rootIndex());
    QModelIndex start = currentIndex().isValid() ? currentIndex() : model->index(0, 0, rootIndex());

    bool skipRow = false;
    // restart() returns the time since the previous key and restarts the clock, which measures the
    // gap between keystrokes.
    const bool clockWasRunning = m_searchClock.isValid();
    const qint64 elapsed = clockWasRunning ? m_searchClock.restart() : 0;
    if (!clockWasRunning)
        m_searchClock.start();
    // An empty search, the first key, or a gap longer than the application's keyboard input
    // interval starts a new search. If a row is current, that search begins on the row after it.
    if (search.isEmpty() || !clockWasRunning || elapsed > QApplication::keyboardInputInterval()) {
        m_search = search;
        skipRow = currentIndex().isValid();
    } else {
        m_search += search;
    }
    // The same key again ("aaa") steps through the rows starting with it.
    bool sameKey = false;
    if (m_search.size() > 1) {
        // sameKey holds when every character equals the last one, as in "aaa". Then only "a" is
        // searched, starting on the next row, so repeated presses step from match to match.
        sameKey = m_search.count(m_search.back()) == m_search.size();
        if (sameKey)
            skipRow = true;
    }
    // Stepping past the last row wraps to row 0.
    if (skipRow)
        start = model->index(start.row() + 1 < rows ? start.row() + 1 : 0, start.column(), rootIndex());

    const QString text = sameKey ? QString(m_search.front()) : m_search;
    // Matching runs down the start column, wraps around, and stops at the first hit.
    const QModelIndexList match = model->match(start, Qt::DisplayRole, text, 1, Qt::MatchStartsWith | Qt::MatchWrap);
    if (!match.isEmpty())
        setCurrentIndex(match.first().sibling(match.first().row(), start.column()));
}

void ReportTableView::currentChanged(const QModelIndex& current, const QModelIndex& previous) {
    QTableView::currentChanged(current, previous);
    // The focus frame spans the row: repaint the old and the new current row whole.
    for (const QModelIndex& index : {previous, current}) {
        if (index.isValid())
            viewport()->update(QRect(0, rowViewportPosition(index.row()), viewport()->width(), rowHeight(index.row())));
    }
}

void ReportTableView::scrollContentsBy(int dx, int dy) {
    QTableView::scrollContentsBy(dx, dy);
    // Only vertical scrolling can cut the first visible row.
    if (dy != 0)
        keepFirstRowWhole();
}

void ReportTableView::updateGeometries() {
    QTableView::updateGeometries();
    keepFirstRowWhole();
}

void ReportTableView::keepFirstRowWhole() {
    const QScrollBar* bar = verticalScrollBar();
    // This applies only when scrolling by items with the bar at its maximum; a bar whose maximum
    // is 0 has nothing to scroll.
    if (verticalScrollMode() != ScrollPerItem || bar->value() != bar->maximum() || bar->maximum() == 0)
        return;
    QHeaderView* rows = verticalHeader();
    const int before = rows->offset();
    // In per-item mode the bar's value is a row number, so the header offset is set to the top of
    // that row.
    rows->setOffsetToSectionPosition(bar->value());
    if (rows->offset() != before)
        viewport()->update();
}

void ReportTableView::paintEvent(QPaintEvent* event) {
    QTableView::paintEvent(event);
    // One focus frame around the whole current row.
    const QModelIndex current = currentIndex();
    if (!hasFocus() || !current.isValid())
        return;
    const int y = rowViewportPosition(current.row());
    const int height = rowHeight(current.row());
    // Nothing is drawn when the repainted region misses the current row.
    if (!event->region().intersects(QRect(0, y, viewport()->width(), height)))
        return;

    QStyleOptionViewItem option;
    initViewItemOption(&option);
    option.showDecorationSelected = style()->styleHint(QStyle::SH_ItemView_ShowDecorationSelected, nullptr, this);
    QStyleOptionFocusRect frame;
    frame.QStyleOption::operator=(option);
    // Setting this flag makes styles that draw focus frames only after keyboard navigation still
    // draw this one.
    frame.state |= QStyle::State_KeyboardFocusChange;
    const QPalette::ColorGroup group = (option.state & QStyle::State_Enabled) ? QPalette::Normal : QPalette::Disabled;
    // Rows are selected whole, so column 0 stands for the row. The frame's background is Highlight
    // on a selected row and Window otherwise.
    const bool selected = selectionModel() && selectionModel()->isSelected(current.sibling(current.row(), 0));
    frame.backgroundColor = option.palette.color(group, selected ? QPalette::Highlight : QPalette::Window);
    const QHeaderView* columns = horizontalHeader();
    // Depending on the style hint, the frame starts at the view's left edge or at logical column
    // 0, and it reaches the end of the header, shifted by the horizontal scroll.
    const int x = option.showDecorationSelected ? 0 : columns->sectionPosition(0);
    const QRect focusRect(x - columns->offset(), y, columns->length() - x, height);
    frame.rect = style()->visualRect(layoutDirection(), viewport()->rect(), focusRect);
    QPainter painter(viewport());
    style()->drawPrimitive(QStyle::PE_FrameFocusRect, &frame, &painter);
}

bool ReportTableView::viewportEvent(QEvent* event) {
    switch (event->type()) {
    case QEvent::HoverEnter:
    case QEvent::HoverMove: {
        // Kept as a model index, so the hovered row follows its item when the rows are
        // sorted, until the mouse moves again.
        const QModelIndex index = indexAt(static_cast<QHoverEvent*>(event)->position().toPoint());
        // The hovered index is stored as a persistent index, so sorting moves it along with its
        // item.
        m_hovered = index;
        break;
    }
    case QEvent::HoverLeave:
        // Leaving the viewport clears the hover, so hoveredRow() returns -1.
        m_hovered = QPersistentModelIndex();
        break;
    default:
        break;
    }
    return QTableView::viewportEvent(event);
}

void ReportTableView::changeEvent(QEvent* event) {
    QTableView::changeEvent(event);
    // A new font or style can change the size the delegate asks for, so rows are measured again.
    if (event->type() == QEvent::FontChange || event->type() == QEvent::StyleChange)
        updateRowHeight();
}

}  // namespace qb
