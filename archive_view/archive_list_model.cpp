#include "archive_view/archive_list_model.h"

#include "engine/engine_events.h"
#include "widgets/cell_compare.h"
#include "widgets/icons.h"
#include "widgets/report_columns.h"

#include <algorithm>

using namespace Qt::StringLiterals;

namespace qb {

namespace {

const ReportColumn kColumns[ArchiveListModel::ColumnCount] = {
    {u"Name", 120, Qt::AlignLeft},          {u"Size ", 70, Qt::AlignRight},
    {u"Packed ", 65, Qt::AlignRight},       {u"Ratio", 40, Qt::AlignLeft},
    {u"Time", 80, Qt::AlignLeft},           {u"Last Accessed", 80, Qt::AlignLeft},
    {u"Path", 180, Qt::AlignLeft},
};

// The long time format without a time-zone field: an entry's time of day has no zone.
QString timeFormatWithoutZone(const QLocale& locale) {
    QString format = locale.timeFormat(QLocale::LongFormat);
    format.remove(u't');
    return format.trimmed();
}

}  // namespace

ArchiveListModel::ArchiveListModel(QObject* parent)
    : QAbstractTableModel(parent),
      m_locale(QLocale::system()),
      m_timeFormat(timeFormatWithoutZone(m_locale)),
      m_dateFormat(m_locale.dateFormat(QLocale::ShortFormat)) {}

QList<int> ArchiveListModel::columnWidths() { return reportColumnWidths(kColumns); }

int ArchiveListModel::rowCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : static_cast<int>(m_published);
}

int ArchiveListModel::columnCount(const QModelIndex& parent) const { return parent.isValid() ? 0 : ColumnCount; }

QString ArchiveListModel::timeText(const QTime& t) const { return t.isValid() ? m_locale.toString(t, m_timeFormat) : QString(); }

QString ArchiveListModel::dateText(const QDate& d) const { return d.isValid() ? m_locale.toString(d, m_dateFormat) : QString(); }

QString ArchiveListModel::path(int r) const {
    const ArchiveRow& row = m_rows[static_cast<size_t>(r)];
    return QString::fromUtf8(m_names.data() + row.pathOffset, row.pathBytes);
}

QString ArchiveListModel::name(int r) const {
    const ArchiveRow& row = m_rows[static_cast<size_t>(r)];
    return QString::fromUtf8(m_names.data() + row.pathOffset + row.nameStart, row.nameBytes);
}

QString ArchiveListModel::cellText(int r, int column) const {
    const ArchiveRow& row = m_rows[static_cast<size_t>(r)];
    switch (column) {
    case NameColumn: return name(r);
    case SizeColumn: return QString::number(row.size);
    case PackedColumn: return QString::number(row.packed);
    case RatioColumn: return QString::number(row.ratio) + u'%';
    case TimeColumn: return timeText(row.time);
    case DateColumn: return dateText(row.date);
    case PathColumn: return path(r);
    default: return {};
    }
}

QVariant ArchiveListModel::data(const QModelIndex& index, int role) const {
    if (!index.isValid() || index.row() >= rowCount())
        return {};
    switch (role) {
    case Qt::DisplayRole:
    case Qt::ToolTipRole:
        return cellText(index.row(), index.column());
    case Qt::DecorationRole:
        if (index.column() == NameColumn)
            return listIcon(m_rows[static_cast<size_t>(index.row())].icon);
        return {};
    case Qt::TextAlignmentRole:
        return reportCellAlignment(kColumns, index.column());
    default:
        return {};
    }
}

QVariant ArchiveListModel::headerData(int section, Qt::Orientation orientation, int role) const {
    return reportHeaderData(kColumns, section, orientation, role);
}

Qt::ItemFlags ArchiveListModel::flags(const QModelIndex& index) const {
    if (!index.isValid())
        return Qt::NoItemFlags;
    return Qt::ItemIsEnabled | Qt::ItemIsSelectable | Qt::ItemIsDragEnabled;
}

void ArchiveListModel::append(const engine::EntryInfo& entry) {
    const std::string_view stored = entry.sFilename;
    const NamePart part = namePartOf(stored);
    ArchiveRow& row = m_rows.emplace_back();
    row.pathOffset = m_names.size();
    row.pathBytes = static_cast<std::uint32_t>(stored.size());
    row.nameStart = part.start;
    row.nameBytes = part.length;
    m_names.append(stored);
    row.size = entry.lSize;
    row.packed = entry.lCompressedSize;
    row.ratio = entry.nCompressionRatio;
    const engine::DateTime& dt = entry.dtCreated;
    if (dt.isValid()) {
        // Entries of one archive mostly share a few dates: reuse the last one.
        if (dt.year != m_lastDay.year || dt.month != m_lastDay.month || dt.day != m_lastDay.day) {
            m_lastDay = dt;
            m_lastDate = QDate(dt.year, dt.month, dt.day);
        }
        row.date = m_lastDate;
        row.time = QTime(dt.hour, dt.minute, dt.second);
    }
    row.icon = entryIconFor(stored.substr(part.start, part.length), entry.bFolder || part.folder);
}

void ArchiveListModel::reserve(qint64 rows) {
    constexpr qint64 kMostRows = 4'000'000;  // beyond that, growth is left to the vector
    if (rows <= 0)
        return;
    const auto extra = static_cast<size_t>(std::min(rows, kMostRows));
    m_rows.reserve(m_rows.size() + extra);
    m_names.reserve(m_names.size() + extra * 40);
}

void ArchiveListModel::flush() {
    if (m_published == m_rows.size())
        return;
    beginInsertRows({}, static_cast<int>(m_published), static_cast<int>(m_rows.size()) - 1);
    m_published = m_rows.size();
    endInsertRows();
}

void ArchiveListModel::clear() {
    beginResetModel();
    // The next listing is most often the same archive again (Refresh, or the
    // list after an update): keep the storage unless it is large.
    constexpr size_t kKeptBytes = size_t{64} << 20;
    if (m_rows.capacity() * sizeof(ArchiveRow) + m_names.capacity() > kKeptBytes) {
        std::vector<ArchiveRow>().swap(m_rows);
        std::string().swap(m_names);
    } else {
        m_rows.clear();
        m_names.clear();
    }
    m_published = 0;
    endResetModel();
}

void ArchiveListModel::sort(int column, Qt::SortOrder order) {
    if (column < 0 || column >= ColumnCount)
        return;
    flush();
    const size_t n = m_rows.size();
    const CellKeyReader reader(m_locale);
    QList<CellKey> keys;
    keys.reserve(static_cast<qsizetype>(n));
    for (size_t r = 0; r < n; ++r) {
        const ArchiveRow& row = m_rows[r];
        switch (column) {
        case SizeColumn: keys.push_back(CellKey::number(static_cast<double>(row.size), QString::number(row.size))); break;
        case PackedColumn: keys.push_back(CellKey::number(static_cast<double>(row.packed), QString::number(row.packed))); break;
        case TimeColumn:
            keys.push_back(row.time.isValid() ? CellKey::dateTime(QDateTime(QDate(1899, 12, 30), row.time), timeText(row.time))
                                              : CellKey::text(QString()));
            break;
        case DateColumn:
            keys.push_back(row.date.isValid() ? CellKey::dateTime(QDateTime(row.date, QTime(0, 0)), dateText(row.date))
                                              : CellKey::text(QString()));
            break;
        default: keys.push_back(reader.read(cellText(static_cast<int>(r), column))); break;
        }
    }
    // Ascending, stable; rows that compare equal keep their order.
    QList<int> byKey = sortOrder(keys);
    if (order == Qt::DescendingOrder)
        std::reverse(byKey.begin(), byKey.end());

    emit layoutAboutToBeChanged({}, QAbstractItemModel::VerticalSortHint);
    std::vector<int> newRowOf(n);
    std::vector<ArchiveRow> sorted;
    sorted.reserve(n);
    for (size_t i = 0; i < n; ++i) {
        const auto from = static_cast<size_t>(byKey[static_cast<qsizetype>(i)]);
        newRowOf[from] = static_cast<int>(i);
        sorted.push_back(std::move(m_rows[from]));
    }
    m_rows = std::move(sorted);
    const QModelIndexList from = persistentIndexList();
    QModelIndexList to;
    to.reserve(from.size());
    for (const QModelIndex& idx : from)
        to.append(index(newRowOf[static_cast<size_t>(idx.row())], idx.column()));
    changePersistentIndexList(from, to);
    emit layoutChanged({}, QAbstractItemModel::VerticalSortHint);
}

}  // namespace qb
