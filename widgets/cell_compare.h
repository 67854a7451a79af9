// The sort rule of the report lists: how two cells of one column compare.
//
// Two cells compare as date-times when both read as a date, a time, or a date followed by a
// time in the user's formats (the locale's short date format, its long or short time format; a
// time alone is a date-time on day 0). Otherwise they compare as numbers when both read as a
// number (the text before the first blank, the locale's group separators ignored: "1,234 Kb" is
// 1234, "57%" is not a number). Otherwise they compare as text, case-sensitively, in the order of
// the user's language.
//
// Sorting many rows: compute one CellKey per row once, then sort with sortOrder() (or
// std::stable_sort with compareCellKeys); never parse inside the comparison.
#pragma once

#include <QDateTime>
#include <QList>
#include <QLocale>
#include <QString>

#include <memory>

namespace qb {

struct CellKey {
    enum class Kind { DateTime, Number, Text };

    Kind kind = Kind::Text;
    // Number: the number. DateTime: seconds since day 0 (1899-12-30 00:00) of the wall-clock
    // date and time. Text: unused.
    double value = 0.0;
    // The cell's text as shown: compared when the kinds of two keys differ, and for Text keys.
    QString shown;

    // Keys for models that hold typed data and need not parse their display text. `shown` is the
    // cell's displayed text, used only when this key meets a key of another kind.
    static CellKey number(double value, const QString& shown = {});
    static CellKey dateTime(const QDateTime& when, const QString& shown = {});
    static CellKey dateTime(double secondsSinceDayZero, const QString& shown = {});
    static CellKey text(const QString& shown);
};

// Reads cells' texts as date-times, numbers or text, in that order, using one locale's formats.
// Construct once per sort (it prepares the locale's formats), then call read() per cell.
class CellKeyReader {
public:
    explicit CellKeyReader(const QLocale& locale = QLocale::system());
    ~CellKeyReader();
    CellKeyReader(const CellKeyReader&) = delete;
    CellKeyReader& operator=(const CellKeyReader&) = delete;

    CellKey read(const QString& text) const;

    // Just the date-time part of the rule: seconds since day 0, or false when `text` is not a
    // date, a time, or a date followed by a time.
    bool readDateTime(QStringView text, double* secondsSinceDayZero) const;
    // Just the number part of the rule.
    bool readNumber(QStringView text, double* number) const;

private:
    struct Formats;
    std::unique_ptr<Formats> m_formats;
};

// The same as CellKeyReader(locale).read(text); keeps the prepared formats of the last locale.
CellKey cellKeyFromText(const QString& text, const QLocale& locale = QLocale::system());

// <0, 0 or >0 as a sorts before, with or after b. Keys of the same kind compare by value (text
// keys by QString::localeAwareCompare); keys of different kinds compare as their texts.
int compareCellKeys(const CellKey& a, const CellKey& b);

// Both texts read with cellKeyFromText, then compared. For single comparisons; sorts should
// compute the keys once.
int compareCellTexts(const QString& a, const QString& b, const QLocale& locale = QLocale::system());

// The order of `keys` sorted ascending by compareCellKeys: result[i] is the index in `keys` of
// the i-th row. Equal keys keep their original order. Text comparisons use collation keys made
// once per row, so this stays fast on hundreds of thousands of rows.
QList<int> sortOrder(const QList<CellKey>& keys);

} // namespace qb
