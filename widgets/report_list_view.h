// A list of rows shown either as a report (a table with headings) or as a list (names only,
// arranged in columns). Both views share one model and one selection, so switching the style
// keeps the rows, the selection and the current row.
#pragma once

#include <QList>
#include <QPointer>
#include <QWidget>

#include <vector>

class QAbstractItemModel;
class QAbstractItemView;
class QHeaderView;
class QItemSelection;
class QItemSelectionModel;
class QKeyEvent;
class QListView;
class QMenu;
class QStackedLayout;
class QTableView;

namespace qb {

class ReportTableView;

class ReportListView : public QWidget {
    Q_OBJECT

public:
    enum class ViewStyle { Report, List };

    explicit ReportListView(QWidget* parent = nullptr);
    ~ReportListView() override;

    // The model is not owned. Setting a model makes a new selection model (owned by this widget)
    // shared by both views.
    void setModel(QAbstractItemModel* model);
    QAbstractItemModel* model() const;
    QItemSelectionModel* selectionModel() const;

    // The report style's view (a table of whole rows) and its column headings.
    QTableView* reportView() const;
    QHeaderView* header() const;
    QListView* listView() const;
    // The view of the current style.
    QAbstractItemView* currentView() const;

    void setViewStyle(ViewStyle style);
    ViewStyle viewStyle() const;

    // Report style: widths of the columns from the left; missing entries leave a column as it is.
    void setColumnWidths(const QList<int>& widths);
    QList<int> columnWidths() const;

    // When on, a click on a heading calls model()->sort(column, Qt::AscendingOrder), every time,
    // and shows the ascending arrow on that heading. When off (the default), headings do nothing.
    void setHeaderSorting(bool enabled);
    bool headerSorting() const;
    // Shows the ascending arrow on `column` without sorting (-1 hides it), e.g. after a sort made
    // in code.
    void setSortIndicator(int column);

    // Selection helpers. They work on whole rows, select through ranges and stay fast on
    // hundreds of thousands of rows.
    int rowCount() const;
    QList<int> selectedRows() const; // ascending
    int selectedRowCount() const;
    void selectAllRows();
    void clearSelection();
    void setRowSelected(int row, bool selected);
    bool isRowSelected(int row) const;
    // Inverts rows firstRow..end; rows before firstRow keep their state.
    void invertSelection(int firstRow = 0);
    // Replaces the selection by exactly `rows` (any order, duplicates allowed).
    void selectRows(const QList<int>& rows);
    int currentRow() const; // -1 when none
    void setCurrentRow(int row);
    void scrollToRow(int row);

    // The menu shown on a right-click or the menu key in either style; not owned.
    void setContextMenu(QMenu* menu);
    QMenu* contextMenu() const;

    // When on, a press on a row (left or right button) followed by a move of at least
    // kDragThreshold pixels on either axis emits dragStartRequested() once, provided some row
    // is selected; smaller moves change nothing. The context menu of a right press on a row
    // then shows at the release instead, unless a drag started. Off by default.
    void setDragStartEnabled(bool enabled);
    static constexpr int kDragThreshold = 10;

signals:
    // A double click or Enter/Return on a row.
    void rowActivated(int row);
    // Every key press the views receive, before they handle it. A slot that accepts the event
    // (event->accept()) keeps the view from handling the key.
    void keyPressed(QKeyEvent* event);
    // A right-click or the menu key, with the position on screen; emitted before the context
    // menu, if any, is shown.
    void contextMenuRequested(const QPoint& globalPos);
    void dragStartRequested();
    void viewStyleChanged(ViewStyle style);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void onHeaderClicked(int column);
    // The press-and-move gesture that starts a drag; true when it takes the event.
    bool filterDragGesture(QAbstractItemView* view, QEvent* event);
    void showContextMenu(QAbstractItemView* view, const QPoint& viewportPos);
    void selectExactly(const QItemSelection& selection);
    QItemSelection selectionOfRows(const std::vector<bool>& selected) const;
    std::vector<bool> selectedRowMask() const;

    QStackedLayout* m_stack = nullptr;
    ReportTableView* m_report = nullptr;
    QListView* m_list = nullptr;
    QPointer<QAbstractItemModel> m_model;
    QItemSelectionModel* m_selection = nullptr;
    QMenu* m_contextMenu = nullptr;
    ViewStyle m_style = ViewStyle::Report;
    bool m_headerSorting = false;
    Qt::MouseButton m_doubleClickButton = Qt::NoButton;
    bool m_dragStartEnabled = false;
    bool m_gestureArmed = false;  // a press on a row that a move may turn into a drag
    bool m_menuPending = false;   // a right press's context menu, held back until the release
    QPoint m_pressPos;
};

} // namespace qb
