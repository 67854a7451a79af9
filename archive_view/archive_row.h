#pragma once
// ArchiveRow: one row of the archive list, kept as plain values. The entry's
// name lives as UTF-8 in the model's name store (one buffer for all rows, so a
// listing of 200,000 entries makes no allocation per row); the texts of the
// cells, the Name column and the icon are made only when a row is shown.

#include <QtGlobal>

#include <cstdint>
#include <string_view>

namespace qb {

// The entry's timestamp as the engine reported it, field by field. The Qt date
// and time are made from it only when a cell is shown or sorted, with the same
// validity rules. A field that does not fit a byte is kept as 255, which no
// date or time accepts either.
struct RowStamp {
    std::int32_t year = 0;  // 0: the archive stored no time
    std::uint8_t month = 0;
    std::uint8_t day = 0;
    std::uint8_t hour = 0;
    std::uint8_t minute = 0;
    std::uint8_t second = 0;

    bool isSet() const { return year != 0; }
};

// The Name column and the icon are worked out from the stored name when a row
// is shown, not when it is listed.
struct ArchiveRow {
    std::uint64_t pathOffset = 0;  // where the stored name starts in the name store
    std::uint32_t pathBytes = 0;   // its length in bytes (the Path column)
    std::int32_t ratio = 0;
    qint64 size = 0;
    qint64 packed = 0;
    RowStamp stamp;                // the entry's creation timestamp
    bool folder = false;           // the engine reported a folder entry
};

// Where the Name column's text lies in a stored name: the part after the last
// separator ('/', or '\' for names made on Windows); a folder entry's trailing
// separator is not part of its name. Returns {start, length} in bytes.
struct NamePart {
    std::uint32_t start;
    std::uint32_t length;
    bool folder;  // the name ended with a separator
};
NamePart namePartOf(std::string_view storedName);

// The icon for a Name, a ListImage (widgets/icons.h): .EXE .BAT .COM (any case)
// give ListProgram, .HTM .HTML give ListWebPage, a folder gives ListFolder,
// anything else ListFile.
int entryIconFor(std::string_view name, bool isFolder);

}  // namespace qb
