#pragma once
// ArchiveRow: one row of the archive list, kept as typed values. The entry's
// name lives as UTF-8 in the model's name store (one buffer for all rows, so a
// listing of 200,000 entries makes no allocation per row); the texts of the
// cells are made only when a row is shown.

#include <QDate>
#include <QTime>

#include <cstdint>
#include <string_view>

namespace qb {

struct ArchiveRow {
    std::uint64_t pathOffset = 0;  // where the stored name starts in the name store
    std::uint32_t pathBytes = 0;   // its length in bytes (the Path column)
    std::uint32_t nameStart = 0;   // the Name column: bytes into the path ...
    std::uint32_t nameBytes = 0;   // ... and its length
    qint64 size = 0;
    qint64 packed = 0;
    int ratio = 0;
    int icon = 0;                  // index in the shared small image list
    QTime time;                    // time of day of the entry's creation timestamp
    QDate date;                    // date of the same timestamp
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

// The icon for a Name: .EXE .BAT .COM (any case) give 7, .HTM .HTML give 8, a
// folder gives 2, anything else 0.
int entryIconFor(std::string_view name, bool isFolder);

}  // namespace qb
