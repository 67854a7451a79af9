#include "browser/browser_list_model.h"

#include "widgets/icons.h"

using namespace Qt::StringLiterals;

namespace qb {

namespace {
struct ColumnSpec {
    const char16_t* caption;
    int width;
    Qt::Alignment alignment;
};
const ColumnSpec kColumns[BrowserListModel::ColumnCount] = {
    {u"Name", 200, Qt::AlignLeft}, {u"Size", 80, Qt::AlignRight}, {u"Time", 120, Qt::AlignRight},
    {u"Attr", 40, Qt::AlignLeft},  {u"Extens", 60, Qt::AlignLeft},
};
}  // namespace

BrowserListModel::BrowserListModel(QObject* parent) : QAbstractTableModel(parent) {
    for (int i = 0; i < 9; ++i)
        m_icons.append(QIcon(listImage(i)));
}

QList<int> BrowserListModel::columnWidths() {
    QList<int> widths;
    for (const ColumnSpec& c : kColumns)
        widths.append(c.width);
    return widths;
}

int BrowserListModel::rowCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : static_cast<int>(m_rows.size());
}

int BrowserListModel::columnCount(const QModelIndex& parent) const { return parent.isValid() ? 0 : ColumnCount; }

QVariant BrowserListModel::data(const QModelIndex& index, int role) const {
    if (!index.isValid() || index.row() >= rowCount())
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
    if (role == Qt::DecorationRole && index.column() == NameColumn)
        return m_icons.value(r.icon);
    if (role == Qt::TextAlignmentRole)
        return QVariant::fromValue(kColumns[index.column()].alignment | Qt::AlignVCenter);
    return {};
}

QVariant BrowserListModel::headerData(int section, Qt::Orientation orientation, int role) const {
    if (orientation != Qt::Horizontal || section < 0 || section >= ColumnCount)
        return {};
    if (role == Qt::DisplayRole)
        return QString::fromUtf16(kColumns[section].caption);
    if (role == Qt::TextAlignmentRole)
        return QVariant::fromValue(kColumns[section].alignment | Qt::AlignVCenter);
    return {};
}

Qt::ItemFlags BrowserListModel::flags(const QModelIndex& index) const {
    return index.isValid() ? (Qt::ItemIsEnabled | Qt::ItemIsSelectable) : Qt::NoItemFlags;
}

void BrowserListModel::setRows(std::vector<BrowserRow> rows) {
    beginResetModel();
    m_rows = std::move(rows);
    endResetModel();
}

}  // namespace qb
