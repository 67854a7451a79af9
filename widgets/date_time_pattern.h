#pragma once
// The date and time formats of the user's locale as patterns the report
// lists' sort rule reads cell text with, and the small text scanners it
// reads them with. Internal to the widgets library.

#include <QString>
#include <QStringList>
#include <QStringView>

#include <vector>

namespace qb::cell_text {

enum class Token {
    Day,       // d, dd
    DayName,   // ddd, dddd: read and ignored
    Month,     // M, MM
    MonthName, // MMM, MMMM
    Year2,     // yy
    Year4,     // yyyy
    Hour12,    // h, hh with an AM/PM marker
    Hour24,    // H, HH, or h, hh without an AM/PM marker
    Minute,    // m, mm
    Second,    // s, ss
    Msec,      // z, zzz
    AmPm,      // AP, ap, A, a
    Zone,      // t: optional, read and ignored
    Space,     // any run of white space, possibly empty
    Literal,
};

struct Part {
    Token token;
    QString literal;
};

using Pattern = std::vector<Part>;

// Turns a QLocale date or time format into the parts read by readPattern().
Pattern compileFormat(const QString& format);

// Moves pos past white space.
void skipSpace(QStringView text, qsizetype& pos);

// Reads up to maxDigits decimal digits at pos into *value (and their number
// into *count); false when there is none.
bool readDigits(QStringView text, qsizetype& pos, int maxDigits, int* value, int* count = nullptr);

// The index of the longest entry of `names` that `text` starts with at `pos`, or -1.
int matchName(QStringView text, qsizetype pos, const QStringList& names, qsizetype* length);

// True when the parts from `from` on may all match nothing (white space, a zone).
bool onlyOptionalLeft(const Pattern& pattern, size_t from);

}  // namespace qb::cell_text
