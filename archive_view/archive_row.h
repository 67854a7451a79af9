#pragma once
// ArchiveRow: one row of the archive list, kept as typed values; the texts of
// the cells are made when the row is shown (a list of 200,000 entries formats
// only the rows on screen).

#include <QDate>
#include <QString>
#include <QTime>

namespace qb::engine {
struct EntryInfo;
}

namespace qb {

struct ArchiveRow {
    QString path;          // the entry name exactly as the engine reported it (Path column)
    qsizetype nameStart = 0;
    qsizetype nameLength = 0;
    qint64 size = 0;
    qint64 packed = 0;
    int ratio = 0;
    QTime time;            // time of day of the entry's creation timestamp
    QDate date;            // date of the same timestamp
    int icon = 0;          // index in the shared small image list

    QString name() const { return path.mid(nameStart, nameLength); }
};

// The row for one listed entry: Name is the part after the last separator ('/',
// or '\' for names made on Windows; a folder entry's trailing separator is not
// part of its name); the icon follows the upper-cased extension of Name
// (.EXE .BAT .COM: 7; .HTM .HTML: 8; a folder: 2; else 0).
ArchiveRow archiveRowFromEntry(const engine::EntryInfo& entry);

// The icon index for an entry's file name.
int entryIconFor(const QString& name, bool isFolder);

}  // namespace qb
