/*
 * Serves folder-listing rows to Qt views as a flat table whose column set depends on the layout:
 * the browser layout uses all five columns, the Add files layout the first four. columnsOf picks
 * the column table, and the column count, header, alignment and width queries all go through it,
 * so the two layouts stay consistent. Rows are only replaced as a whole by setRows, and data reads
 * them by row and column index.
 */
#include "browser/browser_list_model.h"

#include "browser/browser_listing.h"
#include "widgets/icons.h"
#include "widgets/report_columns.h"

using namespace Qt::StringLiterals;

namespace qb {

namespace {
// Each entry gives a column's header text, a width figure and its alignment, in Column enum order.
const ReportColumn kBrowserColumns[BrowserListModel::ColumnCount] = {
    {u"Name", 200, Qt::AlignLeft}, {u"Size", 80, Qt::AlignRight}, {u"Time", 120, Qt::AlignRight},
    {u"Attr", 40, Qt::AlignLeft},  {u"Extens", 60, Qt::AlignLeft},
};
// Sized by ExtensColumn, so it holds exactly the four columns before Extens.
const ReportColumn kAddFilesColumns[BrowserListModel::ExtensColumn] = {
    {u"Name", 170, Qt::AlignLeft}, {u"Size", 75, Qt::AlignRight}, {u"Date", 73, Qt::AlignLeft},
    {u"Attr", 45, Qt::AlignLeft},
};

std::span<const ReportColumn> columnsOf(BrowserListModel::Layout layout) {
    if (layout == BrowserListModel::Layout::AddFiles)
        return kAddFilesColumns;
    return kBrowserColumns;
}
}  // namespace

BrowserListModel::BrowserListModel(QObject* parent, Layout layout) : QAbstractTableModel(parent), m_layout(layout) {}

// Two times are measured, the 28th of month 9 and of month 12 at 23:58, so both a one-digit and a
// two-digit month are tried. The list has one entry per column of the layout; Name and Extens get
// no sample text.
QList<QStringList> BrowserListModel::widestCells(Layout layout) {
    QStringList times;
    for (int month : {9, 12})
        times << browserTimeText(QDateTime(QDate(2026, month, 28), QTime(23, 58)));
    QList<QStringList> widest(static_cast<qsizetype>(columnsOf(layout).size()));
    widest[SizeColumn] = {u"Folder"_s, u"9999999 Kb"_s};
    widest[TimeColumn] = times;
    widest[AttrColumn] = {u"RHSD"_s};
    return widest;
}

QList<int> BrowserListModel::columnWidths(const ReportListView& view, Layout layout, int available) {
    return reportColumnWidths(columnsOf(layout), widestCells(layout), view, available);
}

int BrowserListModel::rowCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : static_cast<int>(m_rows.size());
}

int BrowserListModel::columnCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : static_cast<int>(columnsOf(m_layout).size());
}

QVariant BrowserListModel::data(const QModelIndex& index, int role) const {
    // Indexes outside the current rows or the layout's columns give no data; this also keeps the
    // Extens text from AddFiles views.
    if (!index.isValid() || index.row() >= rowCount() || index.column() >= columnCount())
        return {};
    const BrowserRow& r = m_rows[static_cast<size_t>(index.row())];
    if (role == Qt::DisplayRole) {
        switch (index.column()) {
        case NameColumn: return r.name;
        case SizeColumn: return r.size;
        case TimeColumn: return r.time;
        case AttrColumn: return r.attr;
        case ExtensColumn: return r.extens;
        default: return {};
        }
    }
    // Only the Name cell carries an icon.
    if (role == Qt::DecorationRole && index.column() == NameColumn)
        return listIcon(r.icon);
    if (role == Qt::TextAlignmentRole)
        return reportCellAlignment(columnsOf(m_layout), index.column());
    return {};
}

QVariant BrowserListModel::headerData(int section, Qt::Orientation orientation, int role) const {
    return reportHeaderData(columnsOf(m_layout), section, orientation, role);
}

Qt::ItemFlags BrowserListModel::flags(const QModelIndex& index) const {
    return index.isValid() ? (Qt::ItemIsEnabled | Qt::ItemIsSelectable) : Qt::NoItemFlags;
}

void BrowserListModel::setRows(std::vector<BrowserRow> rows) {
    // A full reset rather than row insertions: attached views drop every index and selection they
    // held for the old rows.
    beginResetModel();
    m_rows = std::move(rows);
    endResetModel();
}

}  // namespace qb
