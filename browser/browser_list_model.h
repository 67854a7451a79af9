#pragma once
// BrowserListModel: the rows of a folder listing in the order they were added;
// the list is never re-sorted. The browser list shows Name, Size, Time, Attr and
// Extens; the Add files dialog the first four, headed Name, Size, Date, Attr.

#include <QAbstractTableModel>
#include <QList>
#include <QString>
#include <QStringList>

#include <vector>

namespace qb {

class ReportListView;

struct BrowserRow {
    QString name;
    QString size;     // "Folder", or "N Kb"
    QString time;
    QString attr;
    QString extens;   // empty for folders
    int icon = 0;     // a ListImage (widgets/icons.h)
};

class BrowserListModel : public QAbstractTableModel {
    Q_OBJECT
public:
    enum Column { NameColumn, SizeColumn, TimeColumn, AttrColumn, ExtensColumn, ColumnCount };
    enum class Layout { Browser, AddFiles };

    explicit BrowserListModel(QObject* parent = nullptr, Layout layout = Layout::Browser);

    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role) const override;
    Qt::ItemFlags flags(const QModelIndex& index) const override;

    // Replaces every row at once.
    void setRows(std::vector<BrowserRow> rows);
    const BrowserRow& row(int r) const { return m_rows[static_cast<size_t>(r)]; }

    // Texts a cell of each column of `layout` may show at its widest: "Folder", a size of some
    // gigabytes, a late date and time of day, all four attribute letters.
    static QList<QStringList> widestCells(Layout layout = Layout::Browser);
    // Column widths in pixels, as `view` (showing a model of `layout`) first shows them; see
    // reportColumnWidths() for `available`.
    static QList<int> columnWidths(const ReportListView& view, Layout layout = Layout::Browser, int available = -1);

private:
    Layout m_layout;
    std::vector<BrowserRow> m_rows;
};

}  // namespace qb
