/*
 * Parses a list of wildcard patterns, one per line, and tests stored entry names against them with
 * '*' and '?' comparing bytes exactly. A pattern that contains '/' is matched against the whole
 * stored name. Any other pattern is matched against the last name component, and also against the
 * whole name when that name contains a backslash. A line "*" or "*.*", or an empty list with
 * WhenEmpty::All, makes the matcher accept every name.
 */
#include "entry_matcher.h"

namespace qb::engine {

namespace {
bool isBlank(std::string_view line) {
    return line.find_first_not_of(" \t") == std::string_view::npos;
}

// Example: "a/b/c/" is trimmed to "a/b/c", then the part after the last separator gives "c". For
// "/" the result is empty.
std::string_view fileNamePart(std::string_view name) {
    std::size_t end = name.size();
    while (end > 0 && (name[end - 1] == '/' || name[end - 1] == '\\'))
        --end;
    std::size_t start = name.find_last_of("/\\", end == 0 ? 0 : end - 1);
    start = (start == std::string_view::npos || start >= end) ? 0 : start + 1;
    return name.substr(start, end - start);
}
}  // namespace

// Example: with "a*c" against "abxc", 'a' matches and '*' records the position. Then 'b' and 'x'
// each fail against 'c' and move the star's start forward. Finally 'c' matches, and the whole
// pattern is used up, so the result is true.
bool wildcardMatch(std::string_view pattern, std::string_view text) {
    // Greedy scan that backtracks only to the last '*': linear in practice,
    // never exponential.
    std::size_t p = 0, t = 0;
    std::size_t starP = std::string_view::npos, starT = 0;
    while (t < text.size()) {
        if (p < pattern.size() && (pattern[p] == '?' || pattern[p] == text[t])) {
            ++p;
            ++t;
        } else if (p < pattern.size() && pattern[p] == '*') {
            starP = p++;
            starT = t;
        } else if (starP != std::string_view::npos) {
            p = starP + 1;
            t = ++starT;
        } else {
            return false;
        }
    }
    // Stars left at the end of the pattern match empty text.
    while (p < pattern.size() && pattern[p] == '*')
        ++p;
    return p == pattern.size();
}

EntryMatcher::EntryMatcher(std::string_view patterns, WhenEmpty whenEmpty) {
    std::size_t start = 0;
    // The <= lets the text after the last newline be handled; a trailing newline leaves a blank
    // line, which is skipped.
    while (start <= patterns.size()) {
        std::size_t end = patterns.find('\n', start);
        if (end == std::string_view::npos)
            end = patterns.size();
        std::string_view line = patterns.substr(start, end - start);
        // This strips the '\r' from CRLF line endings.
        if (!line.empty() && line.back() == '\r')
            line.remove_suffix(1);
        start = end + 1;
        if (isBlank(line))
            continue;
        if (line == "*" || line == "*.*") {
            m_all = true;
            continue;
        }
        Pattern pattern{std::string(line), line.find('/') != std::string_view::npos};
        if (pattern.wholeName && pattern.text.size() >= 4 && pattern.text.ends_with("/*.*"))
            pattern.text.resize(pattern.text.size() - 2);
        m_patterns.push_back(std::move(pattern));
    }
    // An empty list matches nothing unless the caller asked for all names.
    if (m_patterns.empty() && !m_all && whenEmpty == WhenEmpty::All)
        m_all = true;
    // The patterns are dropped because m_all makes matches() return before it looks at them.
    if (m_all)
        m_patterns.clear();
}

bool EntryMatcher::matches(std::string_view storedName) const {
    if (m_all)
        return true;
    for (const Pattern& pattern : m_patterns) {
        if (pattern.wholeName) {
            if (wildcardMatch(pattern.text, storedName))
                return true;
        } else if (wildcardMatch(pattern.text, fileNamePart(storedName)) ||
                   (storedName.find('\\') != std::string_view::npos && wildcardMatch(pattern.text, storedName))) {
            return true;
        }
    }
    return false;
}

}  // namespace qb::engine
