#pragma once
// ArchiveListModel: the rows of the archive list (seven columns: Name, Size,
// Packed, Ratio, Time, Last Accessed, Path).
//
// Rows arrive one by one while the engine lists; append() only queues them and
// flush() publishes the queued rows to the views in one insertion, so a listing
// of 200,000 entries does not repaint per row. sort() orders the rows by one
// column with the report lists' cell rule (see widgets/cell_compare.h); rows
// appended afterwards are not re-sorted.

#include "archive_view/archive_row.h"
#include "engine/engine_events.h"

#include <QAbstractTableModel>
#include <QDate>
#include <QLocale>
#include <QStringList>
#include <QTime>

#include <string>
#include <string_view>
#include <vector>

namespace qb {

class ReportListView;

class ArchiveListModel : public QAbstractTableModel {
    Q_OBJECT
public:
    enum Column { NameColumn, SizeColumn, PackedColumn, RatioColumn, TimeColumn, DateColumn, PathColumn, ColumnCount };

    explicit ArchiveListModel(QObject* parent = nullptr);

    QModelIndex index(int row, int column, const QModelIndex& parent = {}) const override;
    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role) const override;
    Qt::ItemFlags flags(const QModelIndex& index) const override;
    void sort(int column, Qt::SortOrder order = Qt::AscendingOrder) override;

    // Queues the row of one listed entry; it shows after the next flush().
    void append(const engine::EntryInfo& entry);
    // Makes room for `rows` more rows: a listing knows its entry count up front.
    void reserve(qint64 rows);
    // Publishes the queued rows.
    void flush();
    // Removes every row, queued ones included (one reset).
    void clear();

    // Rows published so far, in their current order.
    const ArchiveRow& row(int r) const { return m_rows[static_cast<size_t>(r)]; }
    // The stored name of a row and its last component, unescaped (what cellText() shows of
    // them for the Path and Name columns is escaped).
    QString path(int r) const;
    QString name(int r) const;
    // The icon of a row: an index in the shared small image list.
    int icon(int r) const;
    // The text a cell shows: names and paths as shownName() writes them (widgets/shown_name.h),
    // so control and bidirectional characters are seen, not obeyed.
    QString cellText(int row, int column) const;
    // The text of a cell as commands hand it to the engine: the real name and path for the
    // Name and Path columns, cellText() for the others.
    QString entryText(int row, int column) const;

    // Texts a cell of each column may show at its widest: sizes below a gigabyte, a ratio of
    // 100%, the locale's long time and short date.
    static QList<QStringList> widestCells();
    // Column widths in pixels, as `view` (showing this model) first shows them.
    static QList<int> columnWidths(const ReportListView& view);

private:
    std::string_view storedName(int r) const;
    static QTime timeOf(const RowStamp& stamp);
    static QDate dateOf(const RowStamp& stamp);
    QString timeText(const QTime& t) const;
    QString dateText(const QDate& d) const;

    std::vector<ArchiveRow> m_rows;
    std::string m_names;  // the stored names of all rows, UTF-8, back to back
    size_t m_published = 0;
    QLocale m_locale;
    QString m_timeFormat;
    QString m_dateFormat;
};

}  // namespace qb
