/*
 * Turns a cell's text into a sort key. CellKeyReader builds a locale's date and time patterns and
 * its names once, and read then tries a date-time, then a number, and otherwise keeps the text.
 * Two keys of the same non-text kind compare by value, and every other pair compares by locale
 * collation of the shown text. cellKeyFromText keeps one reader per thread and rebuilds it when
 * the locale changes. sortOrder returns a stable permutation of row indices.
 */
#include "widgets/cell_compare.h"

#include "widgets/date_time_pattern.h"

#include <QCollator>
#include <QCollatorSortKey>

#include <algorithm>
#include <cmath>
#include <numeric>
#include <optional>
#include <vector>

namespace qb {

namespace {

using namespace cell_text;

constexpr double kSecondsPerDay = 86400.0;
// Day 0 of the date-time values: the epoch that spreadsheet-style date serials count from.
const qint64 kDayZeroJulian = QDate(1899, 12, 30).toJulianDay();

// Filled in by readPattern. year -1 means no year was read, which makes secondsOf reject a date,
// and pm -1 means no AM/PM marker.
struct Fields {
    int day = 0;
    int month = 0;
    int year = -1;
    int hour = 0;
    int minute = 0;
    int second = 0;
    int msec = 0;
    int pm = -1; // -1 no marker, 0 AM, 1 PM
    bool hour12 = false;
};

} // namespace

struct CellKeyReader::Formats {
    QLocale locale;
    Pattern date;
    std::vector<Pattern> times; // long format first, then the short one when it differs
    // 48 names: for the long and then the short format, 12 format names followed by 12 standalone
    // names. index % 12 + 1 maps any of them to a month. Example: index 27 gives 4 (April).
    QStringList monthNames;     // index % 12 + 1 is the month
    // Format and standalone names are interleaved. They are only matched to skip a weekday, never
    // stored.
    QStringList dayNames;
    // The locale's own text plus the literal "AM", so English markers are read in any locale.
    QStringList amNames;
    QStringList pmNames;
    QString groupSeparator;
    QString decimalPoint;
    QString negativeSign;
    QString positiveSign;

    bool readPattern(const Pattern& pattern, QStringView text, qsizetype& pos, Fields& fields) const;
    std::optional<double> secondsOf(const Fields& fields, bool hasDate, bool hasTime) const;
};

bool CellKeyReader::Formats::readPattern(const Pattern& pattern, QStringView text, qsizetype& pos,
                                         Fields& fields) const {
    for (size_t k = 0; k < pattern.size(); ++k) {
        const Part& part = pattern[k];
        // Only Space and Zone may match at the end of the text. Any other part with no text left
        // fails.
        if (pos >= text.size() && part.token != Token::Space && part.token != Token::Zone)
            return false;
        int value = 0;
        int digits = 0;
        qsizetype length = 0;
        switch (part.token) {
        case Token::Day:
            if (!readDigits(text, pos, 2, &fields.day))
                return false;
            break;
        case Token::Month:
            if (!readDigits(text, pos, 2, &fields.month))
                return false;
            break;
        case Token::Year2:
        case Token::Year4:
            if (!readDigits(text, pos, 4, &value, &digits))
                return false;
            // Two-digit years fall in 1950..2049.
            if (digits <= 2)
                value += value < 50 ? 2000 : 1900;
            fields.year = value;
            break;
        case Token::Hour12:
        case Token::Hour24:
            if (!readDigits(text, pos, 2, &fields.hour))
                return false;
            fields.hour12 = part.token == Token::Hour12;
            break;
        case Token::Minute:
            if (!readDigits(text, pos, 2, &fields.minute))
                return false;
            break;
        case Token::Second:
            if (!readDigits(text, pos, 2, &fields.second))
                return false;
            break;
        case Token::Msec:
            if (!readDigits(text, pos, 3, &fields.msec, &digits))
                return false;
            // Scales a short fraction to milliseconds. Example: ".5" gives 500 and ".05" gives 50.
            for (; digits < 3; ++digits)
                fields.msec *= 10;
            break;
        case Token::MonthName: {
            const int index = matchName(text, pos, monthNames, &length);
            if (index < 0)
                return false;
            fields.month = index % 12 + 1;
            pos += length;
            break;
        }
        case Token::DayName:
            if (matchName(text, pos, dayNames, &length) < 0)
                return false;
            pos += length;
            break;
        case Token::AmPm: {
            qsizetype pmLength = 0;
            matchName(text, pos, amNames, &length);
            matchName(text, pos, pmNames, &pmLength);
            if (length == 0 && pmLength == 0)
                return false;
            // The longer of the AM and PM matches decides. On equal lengths the marker is AM.
            fields.pm = pmLength > length ? 1 : 0;
            pos += std::max(length, pmLength);
            break;
        }
        case Token::Zone:
            // A zone name such as "UTC", "CET" or "GMT+01:00"; absent is fine.
            if (pos < text.size() && text.at(pos).isLetter()) {
                while (pos < text.size() && !text.at(pos).isSpace() && text.at(pos) != u')')
                    ++pos;
            }
            break;
        case Token::Space:
            skipSpace(text, pos);
            break;
        case Token::Literal:
            if (!text.mid(pos).startsWith(part.literal, Qt::CaseInsensitive))
                return false;
            pos += part.literal.size();
            break;
        }
        // When the text ends and onlyOptionalLeft accepts the remaining parts, the match succeeds
        // without them.
        if (pos >= text.size() && onlyOptionalLeft(pattern, k + 1))
            return true;
    }
    // Reaching the end of the pattern succeeds even if text remains, so callers check that pos
    // reached the end.
    return true;
}

std::optional<double> CellKeyReader::Formats::secondsOf(const Fields& fields, bool hasDate,
                                                        bool hasTime) const {
    double seconds = 0.0;
    if (hasDate) {
        if (fields.year < 0)
            return std::nullopt;
        const QDate date(fields.year, fields.month, fields.day);
        if (!date.isValid())
            return std::nullopt;
        // Days counted from 1899-12-30. Example: 1900-01-01 is day 2, which gives 172800 seconds.
        seconds = static_cast<double>(date.toJulianDay() - kDayZeroJulian) * kSecondsPerDay;
    }
    if (hasTime) {
        int hour = fields.hour;
        if (fields.hour12 || fields.pm >= 0) {
            if (fields.pm >= 0) {
                if (hour < 1 || hour > 12)
                    return std::nullopt;
                // With a marker the hour must be 1..12. Example: 12 AM becomes 0, 12 PM becomes 12
                // and 3 PM becomes 15. An Hour12 field without a marker is kept as read.
                hour = hour % 12 + (fields.pm == 1 ? 12 : 0);
            }
        }
        // Rejects impossible times such as 25:00 or 10:61 instead of letting them roll over.
        if (hour > 23 || fields.minute > 59 || fields.second > 59)
            return std::nullopt;
        seconds += hour * 3600.0 + fields.minute * 60.0 + fields.second + fields.msec / 1000.0;
    }
    return seconds;
}

// The long time format is stored first, so the fuller form is tried before the short one.
CellKeyReader::CellKeyReader(const QLocale& locale) : m_formats(std::make_unique<Formats>()) {
    Formats& f = *m_formats;
    f.locale = locale;
    f.date = compileFormat(locale.dateFormat(QLocale::ShortFormat));
    f.times.push_back(compileFormat(locale.timeFormat(QLocale::LongFormat)));
    if (locale.timeFormat(QLocale::ShortFormat) != locale.timeFormat(QLocale::LongFormat))
        f.times.push_back(compileFormat(locale.timeFormat(QLocale::ShortFormat)));
    for (const QLocale::FormatType type : {QLocale::LongFormat, QLocale::ShortFormat}) {
        for (int month = 1; month <= 12; ++month)
            f.monthNames << locale.monthName(month, type);
        for (int month = 1; month <= 12; ++month)
            f.monthNames << locale.standaloneMonthName(month, type);
        for (int day = 1; day <= 7; ++day)
            f.dayNames << locale.dayName(day, type) << locale.standaloneDayName(day, type);
    }
    f.amNames << locale.amText() << QStringLiteral("AM");
    f.pmNames << locale.pmText() << QStringLiteral("PM");
    f.groupSeparator = locale.groupSeparator();
    f.decimalPoint = locale.decimalPoint();
    f.negativeSign = locale.negativeSign();
    f.positiveSign = locale.positiveSign();
}

CellKeyReader::~CellKeyReader() = default;

// A date must either use up the whole text or be followed by a time that does. Each time pattern
// starts again from the same position, and the first valid result wins. If that fails, the text is
// read as a time alone. The output is written only on success.
bool CellKeyReader::readDateTime(QStringView text, double* secondsSinceDayZero) const {
    const Formats& f = *m_formats;
    text = text.trimmed();
    if (text.isEmpty())
        return false;

    Fields fields;
    qsizetype pos = 0;
    if (f.readPattern(f.date, text, pos, fields)) {
        if (pos >= text.size()) {
            if (const auto seconds = f.secondsOf(fields, true, false)) {
                *secondsSinceDayZero = *seconds;
                return true;
            }
            return false;
        }
        const qsizetype timeStart = pos;
        for (const Pattern& time : f.times) {
            Fields withTime = fields;
            pos = timeStart;
            skipSpace(text, pos);
            if (f.readPattern(time, text, pos, withTime) && pos >= text.size()) {
                if (const auto seconds = f.secondsOf(withTime, true, true)) {
                    *secondsSinceDayZero = *seconds;
                    return true;
                }
            }
        }
    }
    // A time alone gives seconds within a day with no date offset. Example: "13:00" gives 46800.
    for (const Pattern& time : f.times) {
        Fields timeFields;
        pos = 0;
        if (f.readPattern(time, text, pos, timeFields) && pos >= text.size()) {
            if (const auto seconds = f.secondsOf(timeFields, false, true)) {
                *secondsSinceDayZero = *seconds;
                return true;
            }
        }
    }
    return false;
}

// Leading blanks are skipped, and the first character must be a digit, a sign or the decimal
// point. Group separators are dropped, and the number ends at the first other blank. Example: with
// group "," and point ".", "1,234.5 kg" gives "1234.5", which reads as 1234.5.
bool CellKeyReader::readNumber(QStringView text, double* number) const {
    const Formats& f = *m_formats;
    qsizetype start = 0;
    while (start < text.size() && text.at(start).isSpace())
        ++start;
    if (start >= text.size())
        return false;
    const QChar first = text.at(start);
    const QStringView head = text.mid(start);
    const auto startsWith = [head](const QString& s) { return !s.isEmpty() && head.startsWith(s); };
    // Rules out words such as "inf" and "nan" before any work.
    if (!first.isDigit() && first != u'-' && first != u'+' && !startsWith(f.decimalPoint)
        && !startsWith(f.negativeSign) && !startsWith(f.positiveSign))
        return false;

    // The number ends at the first blank; a group separator that is itself a space is no blank.
    QString digits;
    digits.reserve(head.size());
    qsizetype i = 0;
    while (i < head.size()) {
        // The separator is tested before the blank test, so a group separator that is a space is
        // removed instead of ending the number.
        if (!f.groupSeparator.isEmpty() && head.mid(i).startsWith(f.groupSeparator)) {
            i += f.groupSeparator.size();
            continue;
        }
        if (head.at(i).isSpace())
            break;
        digits.append(head.at(i));
        ++i;
    }
    bool ok = false;
    const double value = f.locale.toDouble(digits, &ok);
    // Rejects text the locale cannot parse, as well as infinite and NaN results.
    if (!ok || !std::isfinite(value))
        return false;
    *number = value;
    return true;
}

CellKey CellKeyReader::read(const QString& text) const {
    double value = 0.0;
    // A date-time reading takes precedence, so text that both readers accept sorts as a date-time.
    if (readDateTime(text, &value))
        return CellKey::dateTime(value, text);
    if (readNumber(text, &value))
        return CellKey::number(value, text);
    return CellKey::text(text);
}

CellKey CellKey::number(double value, const QString& shown) {
    return CellKey{Kind::Number, value, shown};
}

CellKey CellKey::dateTime(const QDateTime& when, const QString& shown) {
    // An invalid QDateTime becomes a text key, so it sorts by its shown text.
    if (!when.isValid())
        return text(shown);
    const double seconds = static_cast<double>(when.date().toJulianDay() - kDayZeroJulian) * kSecondsPerDay
                           + when.time().msecsSinceStartOfDay() / 1000.0;
    return CellKey{Kind::DateTime, seconds, shown};
}

CellKey CellKey::dateTime(double secondsSinceDayZero, const QString& shown) {
    return CellKey{Kind::DateTime, secondsSinceDayZero, shown};
}

CellKey CellKey::text(const QString& shown) {
    return CellKey{Kind::Text, 0.0, shown};
}

CellKey cellKeyFromText(const QString& text, const QLocale& locale) {
    // thread_local gives each thread its own reader, and the reader is rebuilt whenever the locale
    // differs from the last call.
    thread_local std::unique_ptr<CellKeyReader> reader;
    thread_local QLocale readerLocale;
    if (!reader || readerLocale != locale) {
        reader = std::make_unique<CellKeyReader>(locale);
        readerLocale = locale;
    }
    return reader->read(text);
}

int compareCellKeys(const CellKey& a, const CellKey& b) {
    // Mixed kinds, for example a number against a date, fall back to comparing the shown texts.
    if (a.kind == b.kind && a.kind != CellKey::Kind::Text) {
        if (a.value < b.value)
            return -1;
        return a.value > b.value ? 1 : 0;
    }
    return QString::localeAwareCompare(a.shown, b.shown);
}

int compareCellTexts(const QString& a, const QString& b, const QLocale& locale) {
    // Builds a new reader, and so recompiles the locale's formats, on every call.
    const CellKeyReader reader(locale);
    return compareCellKeys(reader.read(a), reader.read(b));
}

QList<int> sortOrder(const QList<CellKey>& keys) {
    QList<int> order(keys.size());
    // Starts from the identity order, and an empty list returns an empty order.
    std::iota(order.begin(), order.end(), 0);
    if (keys.isEmpty())
        return order;

    const CellKey::Kind firstKind = keys.first().kind;
    const bool oneKind = std::all_of(keys.begin(), keys.end(),
                                     [firstKind](const CellKey& key) { return key.kind == firstKind; });
    // When every key has the same non-text kind, a stable sort by value keeps rows with equal
    // values in their original order.
    if (oneKind && firstKind != CellKey::Kind::Text) {
        std::stable_sort(order.begin(), order.end(),
                         [&keys](int a, int b) { return keys[a].value < keys[b].value; });
        return order;
    }

    // The same collation QString::localeAwareCompare uses, turned into byte keys once per row.
    const QCollator collator{QLocale()};
    std::vector<QCollatorSortKey> textKeys;
    textKeys.reserve(static_cast<size_t>(keys.size()));
    for (const CellKey& key : keys)
        textKeys.push_back(collator.sortKey(key.shown));
    std::stable_sort(order.begin(), order.end(), [&keys, &textKeys](int a, int b) {
        const CellKey& ka = keys[a];
        const CellKey& kb = keys[b];
        // Same as compareCellKeys: values for two keys of the same non-text kind, collation keys
        // for every other pair.
        if (ka.kind == kb.kind && ka.kind != CellKey::Kind::Text)
            return ka.value < kb.value;
        return textKeys[static_cast<size_t>(a)].compare(textKeys[static_cast<size_t>(b)]) < 0;
    });
    return order;
}

} // namespace qb
