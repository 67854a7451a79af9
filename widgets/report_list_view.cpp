/*
 * Shows one model either as a table of columns or as a wrapping list of names, stacked so that
 * only one is visible, with a single selection model shared by both so the selection and current
 * row survive a switch. setModel() must come before the selection helpers, which turn the
 * selection into sorted row lists, masks and whole-row ranges and back, and do nothing without a
 * model. An event filter on both views and their viewports turns Return, Enter and left
 * double-clicks into rowActivated, lets keyPressed receivers take keys first, and, while drag
 * starts are enabled, tells a drag from a click so that dragStartRequested is emitted and a
 * right-button menu waits for the release.
 */
#include "widgets/report_list_view.h"

#include "widgets/report_table_view.h"

#include <QAbstractItemModel>
#include <QContextMenuEvent>
#include <QHeaderView>
#include <QItemSelectionModel>
#include <QKeyEvent>
#include <QListView>
#include <QMenu>
#include <QMouseEvent>
#include <QStackedLayout>
#include <QStyledItemDelegate>

#include <algorithm>
#include <cstdlib>
#include <functional>
#include <utility>

namespace qb {

namespace {

// The owner starts its own drags (ReportListView::dragStartRequested); model data is never dragged.
class NameList : public QListView {
public:
    using QListView::QListView;
    // setState() is protected in QAbstractItemView, so this wrapper lets the owner drop the view
    // out of whatever press state it is in once a drag has been handed off.
    void endGesture() { setState(NoState); }

protected:
    void startDrag(Qt::DropActions) override {}
};

// Sizes list items from the width of their text plus what the style adds around it, measured
// once, so laying out hundreds of thousands of names costs one text measurement per item.
class NameDelegate : public QStyledItemDelegate {
public:
    using QStyledItemDelegate::QStyledItemDelegate;

    // The base delegate is asked once per font and per with-or-without-icon case, and the width it
    // adds beyond the text is kept. If "abc" first measures 40 with an 18-pixel text, the extra is
    // 24, and a later name 100 pixels wide gets 124 without another full layout.
    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override {
        const QString text = index.data(Qt::DisplayRole).toString();
        const QFontMetrics metrics(option.font);
        // A new font invalidates both cached measurements, since the style's padding and the text
        // widths both depend on it.
        if (option.font != m_font) {
            m_font = option.font;
            m_measured[0] = m_measured[1] = false;
        }
        const int withIcon = index.data(Qt::DecorationRole).isValid() ? 1 : 0;
        if (!m_measured[withIcon]) {
            const QSize full = QStyledItemDelegate::sizeHint(option, index);
            // A pixel or two to spare: the advance of a whole text may round differently.
            m_extraWidth[withIcon] = full.width() - metrics.horizontalAdvance(text) + 2;
            m_height[withIcon] = full.height();
            m_measured[withIcon] = true;
        }
        return QSize(metrics.horizontalAdvance(text) + m_extraWidth[withIcon], m_height[withIcon]);
    }

private:
    // mutable because sizeHint() is const but fills this cache.
    mutable QFont m_font;
    mutable bool m_measured[2] = {false, false};
    mutable int m_extraWidth[2] = {0, 0};
    mutable int m_height[2] = {0, 0};
};

// Both views select whole rows, several at a time, never edit, and leave context menus and drags
// to this widget; setDragStartEnabled() turns Qt's drag state back on.
void setUpView(QAbstractItemView* view) {
    view->setSelectionMode(QAbstractItemView::ExtendedSelection);
    view->setSelectionBehavior(QAbstractItemView::SelectRows);
    view->setEditTriggers(QAbstractItemView::NoEditTriggers);
    view->setContextMenuPolicy(Qt::CustomContextMenu);
    view->setDragEnabled(false);
    view->setDragDropMode(QAbstractItemView::NoDragDrop);
}

// Row ranges [top, bottom] of the selection's top-level ranges, sorted and merged.
std::vector<std::pair<int, int>> mergedRowRanges(const QItemSelection& selection) {
    std::vector<std::pair<int, int>> ranges;
    ranges.reserve(static_cast<size_t>(selection.size()));
    for (const QItemSelectionRange& range : selection) {
        if (range.isValid() && !range.parent().isValid())
            ranges.emplace_back(range.top(), range.bottom());
    }
    std::sort(ranges.begin(), ranges.end());
    std::vector<std::pair<int, int>> merged;
    for (const auto& range : ranges) {
        if (!merged.empty() && range.first <= merged.back().second + 1)
            merged.back().second = std::max(merged.back().second, range.second);
        else
            merged.push_back(range);
    }
    return merged;
}

} // namespace

ReportListView::ReportListView(QWidget* parent) : QWidget(parent) {
    m_report = new ReportTableView(this);
    auto* list = new NameList(this);
    m_list = list;
    m_report->setObjectName(QStringLiteral("reportView"));
    m_list->setObjectName(QStringLiteral("listView"));

    setUpView(m_report);
    m_report->setSortingEnabled(false);
    // The header stays unclickable and shows no arrow until setHeaderSorting() enables them.
    QHeaderView* columns = m_report->horizontalHeader();
    columns->setStretchLastSection(false);
    columns->setSectionsMovable(false);
    columns->setSectionsClickable(false);
    columns->setSortIndicatorShown(false);
    columns->setDefaultAlignment(Qt::AlignLeft | Qt::AlignVCenter);

    setUpView(m_list);
    m_list->setViewMode(QListView::ListMode);
    m_list->setFlow(QListView::TopToBottom);
    m_list->setWrapping(true);
    m_list->setResizeMode(QListView::Adjust);
    m_list->setMovement(QListView::Static);
    m_list->setModelColumn(0);
    // Item widths follow each name, so a long list is laid out in batches between events.
    m_list->setItemDelegate(new NameDelegate(m_list));
    m_list->setLayoutMode(QListView::Batched);
    // Each batch lays out 5000 items before the event loop runs again.
    m_list->setBatchSize(5000);

    m_stack = new QStackedLayout(this);
    m_stack->setContentsMargins(0, 0, 0, 0);
    m_stack->addWidget(m_report);
    m_stack->addWidget(m_list);
    m_stack->setCurrentWidget(m_report);
    // The table is shown first; the focus proxy sends focus given to this widget to whichever view
    // is shown.
    setFocusProxy(m_report);

    // The filter on the view sees key presses; the one on its viewport sees the mouse events that
    // drive drags, menus and double-clicks.
    for (QAbstractItemView* view : {static_cast<QAbstractItemView*>(m_report), static_cast<QAbstractItemView*>(m_list)}) {
        view->installEventFilter(this);
        view->viewport()->installEventFilter(this);
        connect(view, &QWidget::customContextMenuRequested, this,
                [this, view](const QPoint& pos) { showContextMenu(view, pos); });
        // The viewport filter records the button of the double-click before the view handles it,
        // so only a left double-click on a row activates it.
        connect(view, &QAbstractItemView::doubleClicked, this, [this](const QModelIndex& index) {
            if (m_doubleClickButton == Qt::LeftButton && index.isValid())
                emit rowActivated(index.row());
        });
    }
    connect(columns, &QHeaderView::sectionClicked, this, &ReportListView::onHeaderClicked);
}

ReportListView::~ReportListView() = default;

void ReportListView::setModel(QAbstractItemModel* model) {
    // The same model again: the views would keep their selection model, the shared one, and it
    // would be deleted below as if it were theirs.
    if (model && model == m_model)
        return;
    // Each view makes its own selection model in setModel(); both are replaced by one shared
    // model, and the previous shared one is deleted only after neither view uses it any longer.
    QItemSelectionModel* oldShared = m_selection;
    m_model = model;
    m_report->setModel(model);
    QItemSelectionModel* reportOwn = m_report->selectionModel();
    m_list->setModel(model);
    QItemSelectionModel* listOwn = m_list->selectionModel();
    m_list->setModelColumn(0);
    if (model) {
        m_selection = new QItemSelectionModel(model, this);
        m_report->setSelectionModel(m_selection);
        m_list->setSelectionModel(m_selection);
        delete reportOwn;
        delete listOwn;
    } else {
        // Without a model there is no shared selection, and every selection helper below returns
        // empty or does nothing.
        m_selection = nullptr;
    }
    delete oldShared;
}

QAbstractItemModel* ReportListView::model() const {
    return m_model;
}

QItemSelectionModel* ReportListView::selectionModel() const {
    return m_selection;
}

QTableView* ReportListView::reportView() const {
    return m_report;
}

QHeaderView* ReportListView::header() const {
    return m_report->horizontalHeader();
}

QListView* ReportListView::listView() const {
    return m_list;
}

QAbstractItemView* ReportListView::currentView() const {
    if (m_style == ViewStyle::Report)
        return m_report;
    return m_list;
}

// The newly shown view takes focus only if the old one had it, and the current row is scrolled
// into view because the two views scroll independently.
void ReportListView::setViewStyle(ViewStyle style) {
    if (style == m_style)
        return;
    const bool hadFocus = currentView()->hasFocus();
    m_style = style;
    QAbstractItemView* view = currentView();
    m_stack->setCurrentWidget(view);
    setFocusProxy(view);
    if (hadFocus)
        view->setFocus();
    if (m_selection && m_selection->currentIndex().isValid())
        view->scrollTo(m_selection->currentIndex());
    emit viewStyleChanged(style);
}

ReportListView::ViewStyle ReportListView::viewStyle() const {
    return m_style;
}

// A negative width leaves that column as it is.
void ReportListView::setColumnWidths(const QList<int>& widths) {
    QHeaderView* columns = header();
    for (int column = 0; column < widths.size(); ++column) {
        if (widths[column] >= 0)
            columns->resizeSection(column, widths[column]);
    }
}

QList<int> ReportListView::columnWidths() const {
    QList<int> widths;
    const QHeaderView* columns = header();
    for (int column = 0; column < columns->count(); ++column)
        widths << columns->sectionSize(column);
    return widths;
}

void ReportListView::setHeaderSorting(bool enabled) {
    m_headerSorting = enabled;
    QHeaderView* columns = header();
    columns->setSectionsClickable(enabled);
    columns->setSortIndicatorShown(enabled);
    columns->setSortIndicator(-1, Qt::AscendingOrder);  // no arrow until the first click
    // Sections do not highlight with the selection while sorting is on.
    columns->setHighlightSections(false);
}

bool ReportListView::headerSorting() const {
    return m_headerSorting;
}

void ReportListView::setSortIndicator(int column) {
    header()->setSortIndicator(column, Qt::AscendingOrder);
}

// Without header sorting or a model, a click on a heading does nothing.
void ReportListView::onHeaderClicked(int column) {
    if (!m_headerSorting || !m_model)
        return;
    // The heading flips its arrow on every click; our lists always sort ascending.
    header()->setSortIndicator(column, Qt::AscendingOrder);
    // The model does the sorting; this widget only keeps the arrow ascending.
    m_model->sort(column, Qt::AscendingOrder);
}

int ReportListView::rowCount() const {
    return m_model ? m_model->rowCount() : 0;
}

// The merged ranges give ascending rows with no duplicates, cut off at the model's row count.
QList<int> ReportListView::selectedRows() const {
    QList<int> rows;
    if (!m_selection)
        return rows;
    const int count = rowCount();
    for (const auto& [top, bottom] : mergedRowRanges(m_selection->selection())) {
        for (int row = top; row <= bottom && row < count; ++row)
            rows.push_back(row);
    }
    return rows;
}

// Sums the lengths of the merged ranges without listing rows, so overlapping ranges are not
// counted twice.
int ReportListView::selectedRowCount() const {
    if (!m_selection)
        return 0;
    int total = 0;
    for (const auto& [top, bottom] : mergedRowRanges(m_selection->selection()))
        total += bottom - top + 1;
    return total;
}

std::vector<bool> ReportListView::selectedRowMask() const {
    const int count = rowCount();
    std::vector<bool> mask(static_cast<size_t>(count), false);
    if (!m_selection)
        return mask;
    for (const auto& [top, bottom] : mergedRowRanges(m_selection->selection())) {
        for (int row = top; row <= bottom && row < count; ++row)
            mask[static_cast<size_t>(row)] = true;
    }
    return mask;
}

// Each run of set entries becomes one range over every column. A mask of false, true, true, false,
// true gives rows 1 to 2 and row 4 alone.
QItemSelection ReportListView::selectionOfRows(const std::vector<bool>& selected) const {
    QItemSelection selection;
    if (!m_model || m_model->columnCount() == 0)
        return selection;
    const int lastColumn = m_model->columnCount() - 1;
    const int count = static_cast<int>(selected.size());
    int row = 0;
    while (row < count) {
        if (!selected[static_cast<size_t>(row)]) {
            ++row;
            continue;
        }
        const int top = row;
        while (row < count && selected[static_cast<size_t>(row)])
            ++row;
        selection.append(QItemSelectionRange(m_model->index(top, 0), m_model->index(row - 1, lastColumn)));
    }
    return selection;
}

void ReportListView::selectExactly(const QItemSelection& selection) {
    if (!m_selection)
        return;
    // Clearing first keeps the selection model from intersecting the old ranges with the new
    // ones, which costs the product of their counts.
    m_selection->clearSelection();
    if (!selection.isEmpty())
        m_selection->select(selection, QItemSelectionModel::Select);
}

// One range covering every cell replaces the whole selection in a single step.
void ReportListView::selectAllRows() {
    const int count = rowCount();
    if (!m_selection || count == 0 || m_model->columnCount() == 0)
        return;
    m_selection->select(QItemSelection(m_model->index(0, 0), m_model->index(count - 1, m_model->columnCount() - 1)),
                        QItemSelectionModel::ClearAndSelect);
}

void ReportListView::clearSelection() {
    if (m_selection)
        m_selection->clearSelection();
}

void ReportListView::setRowSelected(int row, bool selected) {
    if (!m_selection || row < 0 || row >= rowCount() || m_model->columnCount() == 0)
        return;
    const QItemSelection range(m_model->index(row, 0), m_model->index(row, m_model->columnCount() - 1));
    m_selection->select(range, selected ? QItemSelectionModel::Select : QItemSelectionModel::Deselect);
}

// Rows are selected whole, so column 0 stands for the row.
bool ReportListView::isRowSelected(int row) const {
    if (!m_selection || row < 0 || row >= rowCount())
        return false;
    return m_selection->isSelected(m_model->index(row, 0));
}

// Rows before firstRow keep their state: with firstRow 2, a mask of true, false, true, false
// becomes true, false, false, true.
void ReportListView::invertSelection(int firstRow) {
    std::vector<bool> mask = selectedRowMask();
    for (size_t row = static_cast<size_t>(std::max(firstRow, 0)); row < mask.size(); ++row)
        mask[row] = !mask[row];
    selectExactly(selectionOfRows(mask));
}

// Rows out of range are dropped and duplicates select once; the result replaces the whole
// selection.
void ReportListView::selectRows(const QList<int>& rows) {
    std::vector<bool> mask(static_cast<size_t>(rowCount()), false);
    for (const int row : rows) {
        if (row >= 0 && static_cast<size_t>(row) < mask.size())
            mask[static_cast<size_t>(row)] = true;
    }
    selectExactly(selectionOfRows(mask));
}

int ReportListView::currentRow() const {
    if (!m_selection)
        return -1;
    const QModelIndex current = m_selection->currentIndex();
    return current.isValid() ? current.row() : -1;
}

// NoUpdate moves the current row without touching the selection; a row out of range clears the
// current row.
void ReportListView::setCurrentRow(int row) {
    if (!m_selection)
        return;
    if (row < 0 || row >= rowCount()) {
        m_selection->setCurrentIndex(QModelIndex(), QItemSelectionModel::NoUpdate);
        return;
    }
    m_selection->setCurrentIndex(m_model->index(row, 0), QItemSelectionModel::NoUpdate);
}

// Only the view being shown scrolls.
void ReportListView::scrollToRow(int row) {
    if (m_model && row >= 0 && row < rowCount())
        currentView()->scrollTo(m_model->index(row, 0));
}

void ReportListView::setContextMenu(QMenu* menu) {
    m_contextMenu = menu;
}

QMenu* ReportListView::contextMenu() const {
    return m_contextMenu;
}

void ReportListView::setDragStartEnabled(bool enabled) {
    m_dragStartEnabled = enabled;
    // Qt's own drag state keeps a press on a selected row from collapsing the selection.
    m_report->setDragEnabled(enabled);
    m_list->setDragEnabled(enabled);
}

// Returns true to consume the event. A press on a row arms the gesture; moves inside the threshold
// are swallowed so the view starts neither a rubber band nor a new selection. Past the threshold
// the gesture is disarmed, a drag is requested if any row is selected, and the view leaves its
// press state. A mouse-made menu request while armed is held back and shown at the release of the
// right button.
bool ReportListView::filterDragGesture(QAbstractItemView* view, QEvent* event) {
    switch (event->type()) {
    case QEvent::MouseButtonPress: {
        const auto* mouse = static_cast<QMouseEvent*>(event);
        m_pressPos = mouse->position().toPoint();
        // A press on empty space does not arm, so the view's own rubber-band selection works
        // there.
        m_gestureArmed = view->indexAt(m_pressPos).isValid();
        m_menuPending = false;
        return false;
    }
    case QEvent::ContextMenu:
        // A right press on a row may become a drag: its menu waits for the release.
        if (m_gestureArmed && static_cast<QContextMenuEvent*>(event)->reason() == QContextMenuEvent::Mouse) {
            m_menuPending = true;
            return true;
        }
        return false;
    case QEvent::MouseMove: {
        const auto* mouse = static_cast<QMouseEvent*>(event);
        if (!m_gestureArmed || !(mouse->buttons() & (Qt::LeftButton | Qt::RightButton)))
            return false;
        const QPoint moved = mouse->position().toPoint() - m_pressPos;
        if (std::abs(moved.x()) < kDragThreshold && std::abs(moved.y()) < kDragThreshold)
            return true;  // not yet: no rubber band, no selection change either
        m_gestureArmed = false;
        m_menuPending = false;
        if (selectedRowCount() > 0)
            emit dragStartRequested();
        if (view == m_report)
            m_report->endGesture();
        else
            static_cast<NameList*>(m_list)->endGesture();
        return true;
    }
    case QEvent::MouseButtonRelease: {
        m_gestureArmed = false;
        // The held-back menu opens at the release point, and only when the right button is the one
        // released.
        if (m_menuPending && static_cast<QMouseEvent*>(event)->button() == Qt::RightButton) {
            m_menuPending = false;
            showContextMenu(view, static_cast<QMouseEvent*>(event)->position().toPoint());
        }
        return false;
    }
    default:
        return false;
    }
}

// The signal is emitted before the popup, so receivers connected directly can update the menu
// before it appears.
void ReportListView::showContextMenu(QAbstractItemView* view, const QPoint& viewportPos) {
    const QPoint globalPos = view->viewport()->mapToGlobal(viewportPos);
    emit contextMenuRequested(globalPos);
    if (m_contextMenu)
        m_contextMenu->popup(globalPos);
}

// Key presses go to keyPressed receivers first with the event marked ignored; a receiver that
// accepts it consumes it. Otherwise the old accepted flag is restored, and Return or Enter with no
// modifier other than Shift or keypad activates a row, so keypad Enter counts too.
bool ReportListView::eventFilter(QObject* watched, QEvent* event) {
    const bool isView = watched == m_report || watched == m_list;
    if (isView && event->type() == QEvent::KeyPress) {
        auto* key = static_cast<QKeyEvent*>(event);
        const bool wasAccepted = key->isAccepted();
        key->ignore();
        emit keyPressed(key);
        if (key->isAccepted())
            return true;
        key->setAccepted(wasAccepted);
        const bool plain = (key->modifiers() & ~(Qt::KeypadModifier | Qt::ShiftModifier)) == Qt::NoModifier;
        if ((key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter) && plain) {
            // The current row, or the first selected one when the selection was
            // made without moving the current row (by a command).
            int row = currentRow();
            if (row < 0 || !isRowSelected(row)) {
                const QList<int> selected = selectedRows();
                if (!selected.isEmpty())
                    row = selected.first();
            }
            if (row >= 0) {
                emit rowActivated(row);
                return true;
            }
        }
        return false;
    }
    // Viewport events: the double-click button is recorded for the doubleClicked handler, then the
    // drag filter may consume the event.
    if (!isView && (watched == m_report->viewport() || watched == m_list->viewport())) {
        if (event->type() == QEvent::MouseButtonDblClick)
            m_doubleClickButton = static_cast<QMouseEvent*>(event)->button();
        QAbstractItemView* view = watched == m_report->viewport() ? static_cast<QAbstractItemView*>(m_report) : m_list;
        if (m_dragStartEnabled && filterDragGesture(view, event))
            return true;
    }
    return QWidget::eventFilter(watched, event);
}

} // namespace qb
