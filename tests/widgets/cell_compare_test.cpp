/*
 * Tests the comparison that sorts list cells. compareCellTexts decides by the kind both texts
 * share (date-time, number or text). CellKeyReader and cellKeyFromText turn a text into a kind
 * plus a numeric value, and sortOrder returns row indexes in sorted order. Expected texts are
 * formatted with QLocale at run time, so the cases hold in whatever locale the tests run in and,
 * in the last test, in a fixed list of named locales. Results are checked by sign only and in both
 * argument orders.
 */
#include "widgets/cell_compare.h"

#include <QDate>
#include <QDateTime>
#include <QLocale>
#include <QTime>

#include <gtest/gtest.h>

#include <algorithm>
#include <numeric>

using namespace Qt::StringLiterals;

namespace qb {
namespace {

// Maps any comparison result to -1, 0 or 1 (42 gives 1 - 0 = 1), so the tests do not depend on the
// magnitude a comparison returns.
int sign(int value) {
    return (value > 0) - (value < 0);
}

QString shortDate(const QDate& date) {
    return QLocale::system().toString(date, QLocale::ShortFormat);
}

QString longTime(const QTime& time) {
    return QLocale::system().toString(time, QLocale::LongFormat);
}

// Joins the two formats with one space, the form that the date-and-time cases expect to be read as
// one date-time.
QString dateAndTime(const QDate& date, const QTime& time) {
    return shortDate(date) + u' ' + longTime(time);
}

// The texts are made in the system locale's own formats, so the cases hold in any locale. Each
// pair is chosen so that comparing as plain text would give another answer in common locales.
TEST(CellCompare, ComparesByTheKindBothCellsShare) {
    const QLocale locale = QLocale::system();
    const QString kb = u" Kb"_s;
    struct Case {
        QString a;
        QString b;
        int expected;
    };
    // The mixed-kind cases take their expected sign from localeAwareCompare itself, so they check
    // only that the comparison falls back to text, not which text order a locale gives.
    const Case cases[] = {
        // Dates by date, not by text ("1/10/24" against "12/25/23").
        {shortDate(QDate(2024, 1, 10)), shortDate(QDate(2023, 12, 25)), 1},
        {shortDate(QDate(2024, 2, 9)), shortDate(QDate(2024, 2, 10)), -1},
        {shortDate(QDate(2024, 2, 9)), shortDate(QDate(2024, 2, 9)), 0},
        // Times by time ("9:05:00" against "10:00:00").
        {longTime(QTime(9, 5, 0)), longTime(QTime(10, 0, 0)), -1},
        {longTime(QTime(23, 59, 59)), longTime(QTime(0, 0, 1)), 1},
        // A time alone is on day 0, before any date of our time.
        {longTime(QTime(23, 0, 0)), shortDate(QDate(2000, 1, 1)), -1},
        // A date followed by a time.
        {dateAndTime(QDate(2024, 1, 10), QTime(9, 0, 0)), dateAndTime(QDate(2024, 1, 10), QTime(10, 0, 0)), -1},
        {dateAndTime(QDate(2024, 1, 10), QTime(9, 0, 0)), shortDate(QDate(2024, 1, 10)), 1},
        // Numbers: the text before the first blank, group separators ignored.
        {locale.toString(1234) + kb, locale.toString(999) + kb, 1},
        {locale.toString(1234567) + kb, locale.toString(1234568) + kb, -1},
        {locale.toString(20) + kb, locale.toString(20), 0},
        {locale.toString(-1.5), locale.toString(0.25), -1},
        // "57%" is no number: text.
        {u"57%"_s, u"100%"_s, 1},
        // Different kinds fall back to their texts.
        {u"10"_s, u"abc"_s, sign(QString::localeAwareCompare(u"10"_s, u"abc"_s))},
        {u""_s, u"5"_s, sign(QString::localeAwareCompare(u""_s, u"5"_s))},
        {u"12abc"_s, u"9"_s, sign(QString::localeAwareCompare(u"12abc"_s, u"9"_s))},
        {u"same"_s, u"same"_s, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE((c.a + u" <> "_s + c.b).toStdString());
        EXPECT_EQ(sign(compareCellTexts(c.a, c.b)), c.expected);
        // Swapping the arguments must flip the sign, which also requires equal pairs to stay at 0
        // both ways.
        EXPECT_EQ(sign(compareCellTexts(c.b, c.a)), -c.expected);
    }
}

TEST(CellCompare, TextIsCaseSensitive) {
    // Each pair differs only by letter case, so a 0 here would mean the text comparison folds
    // case.
    EXPECT_NE(compareCellTexts(u"readme"_s, u"README"_s), 0);
    EXPECT_NE(compareCellTexts(u"a"_s, u"A"_s), 0);
}

TEST(CellCompare, ReadsTheKindAndValueOfACell) {
    const QLocale locale = QLocale::system();
    const CellKeyReader reader(locale);
    struct Case {
        QString text;
        CellKey::Kind kind;
        double value; // checked for numbers only
    };
    const Case cases[] = {
        {locale.toString(1234) + u" Kb"_s, CellKey::Kind::Number, 1234},
        {locale.toString(7), CellKey::Kind::Number, 7},
        {u"57%"_s, CellKey::Kind::Text, 0},
        {u"inf"_s, CellKey::Kind::Text, 0},
        {u""_s, CellKey::Kind::Text, 0},
        {u"report.txt"_s, CellKey::Kind::Text, 0},
        {shortDate(QDate(2021, 6, 30)), CellKey::Kind::DateTime, 0},
        {longTime(QTime(12, 30, 15)), CellKey::Kind::DateTime, 0},
        {dateAndTime(QDate(2021, 6, 30), QTime(12, 30, 15)), CellKey::Kind::DateTime, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text.toStdString());
        const CellKey key = reader.read(c.text);
        EXPECT_EQ(key.kind, c.kind);
        // The key must keep the original text unchanged, including a " Kb" suffix.
        EXPECT_EQ(key.shown, c.text);
        // Only numbers have their value checked; date-time values are covered by the tests below.
        if (c.kind == CellKey::Kind::Number) {
            EXPECT_DOUBLE_EQ(key.value, c.value);
        }
    }
}

// A model that keeps typed dates must sort them exactly as their texts would be.
TEST(CellCompare, TypedDateTimeKeysMatchParsedText) {
    const QDateTime when(QDate(2019, 11, 3), QTime(17, 4, 55));
    const CellKey typed = CellKey::dateTime(when);
    const CellKey parsed = cellKeyFromText(dateAndTime(when.date(), when.time()));
    ASSERT_EQ(parsed.kind, CellKey::Kind::DateTime);
    EXPECT_DOUBLE_EQ(parsed.value, typed.value);
    // A time alone counts from day 0, so 00:00:30 reads as 30 seconds; this is why a time sorts
    // before any date.
    EXPECT_DOUBLE_EQ(cellKeyFromText(longTime(QTime(0, 0, 30))).value, 30.0);
}

TEST(CellCompare, SortOrderMatchesTheComparisonAndIsStable) {
    const QLocale locale = QLocale::system();
    QList<CellKey> keys;
    // Mixes every kind, with duplicates ("beta" and 300 twice) and case variants, so both the
    // order across kinds and the stability among equal keys are exercised.
    const QStringList texts = {
        locale.toString(300),      u"beta"_s,  shortDate(QDate(2020, 5, 1)), u"Beta"_s,
        locale.toString(12) + u" Kb"_s, u"alpha"_s, locale.toString(300), shortDate(QDate(2001, 1, 1)),
        u"57%"_s,                  u"100%"_s,  longTime(QTime(8, 0, 0)),     locale.toString(4),
        u""_s,                     u"beta"_s,  locale.toString(-3),          u"zeta"_s,
    };
    for (const QString& text : texts)
        keys << cellKeyFromText(text, locale);
    // A key built directly from a value joins the parsed ones; its value 12 equals that of the "12
    // Kb" text, so their relative order tests stability.
    keys << CellKey::number(12, u"12 typed"_s);

    QList<int> expected(keys.size());
    std::iota(expected.begin(), expected.end(), 0);
    // The reference is a stable sort of row indexes by compareCellKeys, so equal keys keep their
    // input order, and sortOrder must return exactly these indexes.
    std::stable_sort(expected.begin(), expected.end(),
                     [&keys](int a, int b) { return compareCellKeys(keys[a], keys[b]) < 0; });
    EXPECT_EQ(sortOrder(keys), expected);
}

TEST(CellCompare, SortsALargeColumn) {
    const QLocale locale = QLocale::system();
    const int rows = 200000;
    QList<CellKey> numbers;
    QList<CellKey> names;
    numbers.reserve(rows);
    names.reserve(rows);
    const CellKeyReader reader(locale);
    for (int i = 0; i < rows; ++i) {
        // 7919 shares no factor with 200000, so i * 7919 mod 200000 permutes 0..199999 (row 1 gets
        // 7919). Every value appears once, which the strict check below needs, and the product
        // stays below INT_MAX.
        const int scrambled = (i * 7919) % rows;
        numbers << reader.read(locale.toString(scrambled) + u" Kb"_s);
        // Base-36 suffixes such as "a" for 10 or "2s" for 100 make the text order differ from the
        // numeric one.
        names << reader.read(u"file_"_s + QString::number(scrambled, 36));
    }
    const QList<int> byNumber = sortOrder(numbers);
    ASSERT_EQ(byNumber.size(), rows);
    for (int i = 1; i < rows; ++i)
        ASSERT_LT(numbers[byNumber[i - 1]].value, numbers[byNumber[i]].value);
    const QList<int> byName = sortOrder(names);
    // Only every 997th neighbouring pair is compared with localeAwareCompare, so the check stays
    // short over 200000 rows.
    for (int i = 1; i < rows; i += 997)
        ASSERT_LE(QString::localeAwareCompare(names[byName[i - 1]].shown, names[byName[i]].shown), 0);
}

} // namespace
} // namespace qb

namespace qb {
namespace {

// Every locale's own formats read back to the same date-time, whatever their order, names,
// digits, AM/PM markers or zone names.
TEST(CellCompare, ReadsDatesAndTimesInManyLocales) {
    const QDate date(2023, 11, 7);
    const QTime time(16, 4, 9);
    const QDateTime when(date, time);
    // A date alone must read as the value of that date at midnight.
    const double dateSeconds = CellKey::dateTime(QDateTime(date, QTime(0, 0))).value;
    // A time alone is seconds from midnight: 16 * 3600 + 4 * 60 + 9 = 57849.
    const double timeSeconds = 16 * 3600 + 4 * 60 + 9;
    for (const char* name : {"C", "en_US", "en_GB", "de_DE", "fr_FR", "ja_JP", "ko_KR", "zh_CN", "ru_RU",
                             "ar_EG", "fa_IR", "hi_IN", "bg_BG", "sv_SE", "pt_BR"}) {
        const QLocale locale(QString::fromLatin1(name));
        const CellKeyReader reader(locale);
        const QString dateText = locale.toString(date, QLocale::ShortFormat);
        const QString timeText = locale.toString(time, QLocale::LongFormat);
        // Built from 16:04 with no seconds, so its expected value is 57840 whether or not the
        // short format shows seconds.
        const QString shortTimeText = locale.toString(QTime(16, 4), QLocale::ShortFormat);
        struct Case {
            QString text;
            double value;
        };
        const Case cases[] = {
            {dateText, dateSeconds},
            {timeText, timeSeconds},
            {shortTimeText, 16 * 3600 + 4 * 60},
            {dateText + u' ' + timeText, CellKey::dateTime(when).value},
        };
        for (const Case& c : cases) {
            SCOPED_TRACE(std::string(name) + ": " + c.text.toStdString());
            const CellKey key = reader.read(c.text);
            EXPECT_EQ(key.kind, CellKey::Kind::DateTime);
            EXPECT_DOUBLE_EQ(key.value, c.value);
        }
        // Numbers in the same locale are no dates.
        EXPECT_EQ(reader.read(locale.toString(1234567)).kind, CellKey::Kind::Number) << name;
    }
}

} // namespace
} // namespace qb
