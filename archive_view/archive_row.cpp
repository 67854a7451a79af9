#include "archive_view/archive_row.h"

#include "engine/engine_events.h"

using namespace Qt::StringLiterals;

namespace qb {

int entryIconFor(const QString& name, bool isFolder) {
    if (isFolder)
        return 2;
    const qsizetype dot = name.lastIndexOf(u'.');
    if (dot < 0)
        return 0;
    const QString ext = name.mid(dot).toUpper();
    if (ext == u".EXE"_s || ext == u".BAT"_s || ext == u".COM"_s)
        return 7;
    if (ext == u".HTM"_s || ext == u".HTML"_s)
        return 8;
    return 0;
}

ArchiveRow archiveRowFromEntry(const engine::EntryInfo& entry) {
    ArchiveRow row;
    row.path = QString::fromUtf8(entry.sFilename.data(), static_cast<qsizetype>(entry.sFilename.size()));
    qsizetype end = row.path.size();
    while (end > 0 && (row.path[end - 1] == u'/' || row.path[end - 1] == u'\\'))
        --end;
    qsizetype start = end;
    while (start > 0 && row.path[start - 1] != u'/' && row.path[start - 1] != u'\\')
        --start;
    row.nameStart = start;
    row.nameLength = end - start;
    row.size = entry.lSize;
    row.packed = entry.lCompressedSize;
    row.ratio = entry.nCompressionRatio;
    const engine::DateTime& dt = entry.dtCreated;
    if (dt.isValid()) {
        row.date = QDate(dt.year, dt.month, dt.day);
        row.time = QTime(dt.hour, dt.minute, dt.second);
    }
    const bool folder = entry.bFolder || end < row.path.size();
    row.icon = entryIconFor(row.name(), folder);
    return row;
}

}  // namespace qb
