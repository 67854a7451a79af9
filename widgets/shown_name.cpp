/*
 * Escapes characters that act on the display instead of being seen. shownName finds the first such
 * character and returns the input unchanged when there is none; otherwise it copies the clean
 * prefix and rewrites each later flagged character as a short escape or hex code.
 */
#include "widgets/shown_name.h"

#include <algorithm>

using namespace Qt::StringLiterals;

namespace qb {

bool isEscapedInShownName(char16_t c) {
    if (c < 0x20 || c == 0x7F || (c >= 0x80 && c <= 0x9F))
        return true;
    switch (c) {
    case 0x061C: case 0x200E: case 0x200F: case 0x2028: case 0x2029:
    case 0x202A: case 0x202B: case 0x202C: case 0x202D: case 0x202E:
    case 0x2066: case 0x2067: case 0x2068: case 0x2069:
        return true;
    default:
        return false;
    }
}

namespace {
void appendHex(QString& out, unsigned value, int digits) {
    static constexpr char16_t kDigits[] = u"0123456789ABCDEF";
    // Writes `digits` hex digits, most significant first: for 0x1B with 2 digits, the shift goes 4
    // then 0, giving "1B".
    for (int shift = (digits - 1) * 4; shift >= 0; shift -= 4)
        out += QChar(kDigits[(value >> shift) & 0xF]);
}
}  // namespace

QString shownName(const QString& text) {
    const auto first = std::find_if(text.cbegin(), text.cend(), [](QChar c) { return isEscapedInShownName(c.unicode()); });
    if (first == text.cend())
        return text;
    QString out;
    out.reserve(text.size() + 16);
    out.append(QStringView(text.cbegin(), first));
    for (auto it = first; it != text.cend(); ++it) {
        const char16_t c = it->unicode();
        if (!isEscapedInShownName(c)) {
            out += *it;
        } else if (c == u'\t') {
            out += u"\\t"_s;
        } else if (c == u'\n') {
            out += u"\\n"_s;
        } else if (c == u'\r') {
            out += u"\\r"_s;
        } else if (c < 0x20 || c == 0x7F) {
            out += u"\\x"_s;
            appendHex(out, c, 2);
        } else {
            out += u"\\u{"_s;
            appendHex(out, c, 4);
            out += u'}';
        }
    }
    return out;
}

}  // namespace qb
