/*
 * Compiles a QLocale date or time format string into a flat list of parts, and supplies the small
 * scanners that read cell text against such parts. compileFormat walks the format once: each run
 * of one field letter becomes one token, quoted text and unknown characters become Literal parts,
 * and white space becomes a single Space part. skipSpace, readDigits, matchName and
 * onlyOptionalLeft are the steps a reader of a Pattern uses to move a position through the text.
 */
#include "widgets/date_time_pattern.h"

namespace qb::cell_text {

namespace {
// Neighbouring white space characters collapse into one Space part, and neighbouring other
// characters join one Literal part, so "d. M." compiles to Day, Literal ".", Space, Month, Literal
// ".".
void addLiteral(Pattern& pattern, QChar ch) {
    if (ch.isSpace()) {
        if (pattern.empty() || pattern.back().token != Token::Space)
            pattern.push_back({Token::Space, {}});
        return;
    }
    if (pattern.empty() || pattern.back().token != Token::Literal)
        pattern.push_back({Token::Literal, {}});
    pattern.back().literal.append(ch);
}
}  // namespace

Pattern compileFormat(const QString& format) {
    Pattern pattern;
    bool hasAmPm = false;
    const qsizetype n = format.size();
    qsizetype i = 0;
    while (i < n) {
        const QChar ch = format.at(i);
        // A quote opens quoted text. Two quotes in a row stand for one literal quote, whether they
        // are inside or outside quoted text. A quote that is never closed runs to the end of the
        // format.
        if (ch == u'\'') {
            ++i;
            if (i < n && format.at(i) == u'\'') {
                addLiteral(pattern, u'\'');
                ++i;
                continue;
            }
            while (i < n) {
                if (format.at(i) == u'\'') {
                    if (i + 1 < n && format.at(i + 1) == u'\'') {
                        addLiteral(pattern, u'\'');
                        i += 2;
                        continue;
                    }
                    ++i;
                    break;
                }
                addLiteral(pattern, format.at(i));
                ++i;
            }
            continue;
        }
        // run counts the repeats of ch, so "dddd" is one run of 4 and becomes one DayName part. A
        // run of a letter that is not a field becomes that many literal characters.
        qsizetype run = 1;
        while (i + run < n && format.at(i + run) == ch)
            ++run;
        switch (ch.unicode()) {
        case u'd':
            pattern.push_back({run >= 3 ? Token::DayName : Token::Day, {}});
            break;
        case u'M':
            pattern.push_back({run >= 3 ? Token::MonthName : Token::Month, {}});
            break;
        // Any run shorter than four, including "y" and "yyy", becomes a two-digit year.
        case u'y':
            pattern.push_back({run >= 4 ? Token::Year4 : Token::Year2, {}});
            break;
        case u'h':
            pattern.push_back({Token::Hour12, {}});
            break;
        case u'H':
            pattern.push_back({Token::Hour24, {}});
            break;
        case u'm':
            pattern.push_back({Token::Minute, {}});
            break;
        case u's':
            pattern.push_back({Token::Second, {}});
            break;
        case u'z':
            pattern.push_back({Token::Msec, {}});
            break;
        case u't':
            pattern.push_back({Token::Zone, {}});
            break;
        case u'A':
        case u'a':
            pattern.push_back({Token::AmPm, {}});
            hasAmPm = true;
            // "AP" and "ap" are one marker.
            if (run == 1 && i + 1 < n && (format.at(i + 1) == u'P' || format.at(i + 1) == u'p'))
                run = 2;
            break;
        default:
            for (qsizetype k = 0; k < run; ++k)
                addLiteral(pattern, ch);
            break;
        }
        i += run;
    }
    // Whether h means a 12-hour clock is known only once the whole format has been read. When no
    // AM/PM marker was seen, the Hour12 parts become Hour24 at the end.
    if (!hasAmPm) {
        for (Part& part : pattern) {
            if (part.token == Token::Hour12)
                part.token = Token::Hour24;
        }
    }
    return pattern;
}

void skipSpace(QStringView text, qsizetype& pos) {
    while (pos < text.size() && text.at(pos).isSpace())
        ++pos;
}

// Stops at the first character that fails either digit check, or after maxDigits digits, leaving
// pos just past the digits read. For example, "2024-01" with maxDigits 4 gives value 2024, count 4
// and pos at the '-'. When there are no digits, pos is unchanged, *value is 0 and the result is
// false.
bool readDigits(QStringView text, qsizetype& pos, int maxDigits, int* value, int* count) {
    int result = 0;
    int digits = 0;
    while (digits < maxDigits && pos < text.size()) {
        const int digit = text.at(pos).digitValue();
        if (digit < 0 || !text.at(pos).isDigit())
            break;
        result = result * 10 + digit;
        ++digits;
        ++pos;
    }
    if (count)
        *count = digits;
    *value = result;
    return digits > 0;
}

// Compares case-insensitively and keeps the longest match: with names "Jun" and "June", the text
// "June 3" gives index 1 and length 4. Only a strictly longer name replaces the best one, so among
// names of equal length the first wins. Because bestLength starts at 0, an empty name never
// matches. No match gives -1 and length 0.
int matchName(QStringView text, qsizetype pos, const QStringList& names, qsizetype* length) {
    int best = -1;
    qsizetype bestLength = 0;
    const QStringView rest = text.mid(pos);
    for (int i = 0; i < names.size(); ++i) {
        const QString& name = names.at(i);
        if (name.size() > bestLength && rest.startsWith(name, Qt::CaseInsensitive)) {
            best = i;
            bestLength = name.size();
        }
    }
    *length = bestLength;
    return best;
}

// A Space part may match an empty run and a Zone is optional, so text that ends early still
// matches when only these parts remain. A from at or past the end gives true.
bool onlyOptionalLeft(const Pattern& pattern, size_t from) {
    for (size_t k = from; k < pattern.size(); ++k) {
        if (pattern[k].token != Token::Space && pattern[k].token != Token::Zone)
            return false;
    }
    return true;
}

}  // namespace qb::cell_text
