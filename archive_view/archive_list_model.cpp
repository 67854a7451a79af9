#include "archive_view/archive_list_model.h"

#include "engine/engine_events.h"
#include "widgets/cell_compare.h"
#include "widgets/icons.h"
#include "widgets/report_columns.h"
#include "widgets/shown_name.h"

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

QList<QStringList> ArchiveListModel::widestCells() {
    const QLocale locale = QLocale::system();
    const QString timeFormat = timeFormatWithoutZone(locale);
    const QString dateFormat = locale.dateFormat(QLocale::ShortFormat);
    // Digits are about equally wide in most faces; names of months and days, and AM and PM, are not.
    QStringList times;
    for (int hour : {0, 10, 11, 12, 22, 23})
        times << locale.toString(QTime(hour, 58, 58), timeFormat);
    QStringList dates;
    for (int month = 1; month <= 12; ++month)
        dates << locale.toString(QDate(2026, month, 28), dateFormat);
    for (int day = 21; day <= 27; ++day)
        dates << locale.toString(QDate(2026, 9, day), dateFormat);
    const QStringList sizes = {u"999999999"_s};
    QList<QStringList> widest(ColumnCount);
    widest[SizeColumn] = sizes;
    widest[PackedColumn] = sizes;
    widest[RatioColumn] = {u"100%"_s};
    widest[TimeColumn] = times;
    widest[DateColumn] = dates;
    return widest;
}

QList<int> ArchiveListModel::columnWidths(const ReportListView& view) {
    return reportColumnWidths(kColumns, widestCells(), view);
}

int ArchiveListModel::rowCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : static_cast<int>(m_published);
}

int ArchiveListModel::columnCount(const QModelIndex& parent) const { return parent.isValid() ? 0 : ColumnCount; }

QTime ArchiveListModel::timeOf(const RowStamp& stamp) {
    return stamp.isSet() ? QTime(stamp.hour, stamp.minute, stamp.second) : QTime();
}

QDate ArchiveListModel::dateOf(const RowStamp& stamp) {
    return stamp.isSet() ? QDate(stamp.year, stamp.month, stamp.day) : QDate();
}

QString ArchiveListModel::timeText(const QTime& t) const { return t.isValid() ? m_locale.toString(t, m_timeFormat) : QString(); }

QString ArchiveListModel::dateText(const QDate& d) const { return d.isValid() ? m_locale.toString(d, m_dateFormat) : QString(); }

std::string_view ArchiveListModel::storedName(int r) const {
    const ArchiveRow& row = m_rows[static_cast<size_t>(r)];
    return std::string_view(m_names).substr(row.pathOffset, row.pathBytes);
}

QString ArchiveListModel::path(int r) const {
    const std::string_view stored = storedName(r);
    return QString::fromUtf8(stored.data(), static_cast<qsizetype>(stored.size()));
}

QString ArchiveListModel::name(int r) const {
    const std::string_view stored = storedName(r);
    const NamePart part = namePartOf(stored);
    return QString::fromUtf8(stored.data() + part.start, part.length);
}

int ArchiveListModel::icon(int r) const {
    const std::string_view stored = storedName(r);
    const NamePart part = namePartOf(stored);
    return entryIconFor(stored.substr(part.start, part.length), row(r).folder || part.folder);
}

QString ArchiveListModel::cellText(int r, int column) const {
    const ArchiveRow& row = m_rows[static_cast<size_t>(r)];
    switch (column) {
    case NameColumn: return shownName(name(r));
    case SizeColumn: return QString::number(row.size);
    case PackedColumn: return QString::number(row.packed);
    case RatioColumn: return QString::number(row.ratio) + u'%';
    case TimeColumn: return timeText(timeOf(row.stamp));
    case DateColumn: return dateText(dateOf(row.stamp));
    case PathColumn: return shownName(path(r));
    default: return {};
    }
}

QString ArchiveListModel::entryText(int r, int column) const {
    switch (column) {
    case NameColumn: return name(r);
    case PathColumn: return path(r);
    default: return cellText(r, column);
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
            return listIcon(icon(index.row()));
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

QModelIndex ArchiveListModel::index(int row, int column, const QModelIndex& parent) const {
    // Views ask for indexes per cell and per row all the time: answer without
    // the two virtual size calls of the generic check. Queued rows have none.
    if (parent.isValid() || row < 0 || column < 0 || static_cast<size_t>(row) >= m_published || column >= ColumnCount)
        return {};
    return createIndex(row, column);
}

Qt::ItemFlags ArchiveListModel::flags(const QModelIndex& index) const {
    if (!index.isValid())
        return Qt::NoItemFlags;
    // A flat list: no row ever has children, and views need not ask.
    return Qt::ItemIsEnabled | Qt::ItemIsSelectable | Qt::ItemIsDragEnabled | Qt::ItemNeverHasChildren;
}

namespace {
// A field of a timestamp in one byte; anything else becomes 255, which is no
// valid month, day, hour, minute or second either.
std::uint8_t stampField(int value) { return value >= 0 && value < 255 ? static_cast<std::uint8_t>(value) : 255; }
}  // namespace

void ArchiveListModel::append(const engine::EntryInfo& entry) {
    // Runs once per listed entry: copies plain values only. The Name column, the
    // icon and every text are made when a row is shown.
    const std::string_view stored = entry.sFilename;
    ArchiveRow& row = m_rows.emplace_back();
    row.pathOffset = m_names.size();
    row.pathBytes = static_cast<std::uint32_t>(stored.size());
    m_names.append(stored);
    row.size = entry.lSize;
    row.packed = entry.lCompressedSize;
    row.ratio = entry.nCompressionRatio;
    const engine::DateTime& dt = entry.dtCreated;
    if (dt.isValid()) {
        row.stamp.year = dt.year;
        row.stamp.month = stampField(dt.month);
        row.stamp.day = stampField(dt.day);
        row.stamp.hour = stampField(dt.hour);
        row.stamp.minute = stampField(dt.minute);
        row.stamp.second = stampField(dt.second);
    }
    row.folder = entry.bFolder;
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
    // Typed columns compare by value. A key's text is only compared when it meets a key of
    // another kind, so it is made only when some row's cell is empty.
    const bool dated = column == TimeColumn || column == DateColumn;
    const bool someUndated = dated && std::any_of(m_rows.begin(), m_rows.end(), [column](const ArchiveRow& row) {
        return column == TimeColumn ? !timeOf(row.stamp).isValid() : !dateOf(row.stamp).isValid();
    });
    const double dayZero = static_cast<double>(QDate(1899, 12, 30).toJulianDay());
    for (size_t r = 0; r < n; ++r) {
        const ArchiveRow& row = m_rows[r];
        switch (column) {
        case SizeColumn: keys.push_back(CellKey::number(static_cast<double>(row.size))); break;
        case PackedColumn: keys.push_back(CellKey::number(static_cast<double>(row.packed))); break;
        case TimeColumn: {
            // A time alone is that wall-clock time on day 0.
            const QTime time = timeOf(row.stamp);
            keys.push_back(time.isValid() ? CellKey::dateTime(time.msecsSinceStartOfDay() / 1000.0,
                                                              someUndated ? timeText(time) : QString())
                                          : CellKey::text(QString()));
            break;
        }
        case DateColumn: {
            const QDate date = dateOf(row.stamp);
            keys.push_back(date.isValid() ? CellKey::dateTime((static_cast<double>(date.toJulianDay()) - dayZero) * 86400.0,
                                                              someUndated ? dateText(date) : QString())
                                          : CellKey::text(QString()));
            break;
        }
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
