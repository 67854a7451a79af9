#pragma once
// EntryMatcher: which entries of an archive a FilesToProcess text selects.
//
// Each line (CRLF or LF separated; blank lines ignored) is one pattern with
// the wildcards '*' (any run of characters, '/' included) and '?' (one byte).
// "*" and "*.*" select every entry. A pattern containing '/' is matched
// against the whole stored name, and a final "*.*" component in it means
// "*". A pattern without '/' is matched against the file-name part of the
// name (after the last '/' or '\', ignoring a trailing one on a folder), so it
// selects entries in any folder; it also matches a whole name that uses '\'
// as its separator (archives made on Windows). Matching is case-sensitive.
//
// Immutable after construction; safe to share between threads.

#include <string>
#include <string_view>
#include <vector>

namespace qb::engine {

// Wildcard match of the whole text against pattern ('*' and '?').
bool wildcardMatch(std::string_view pattern, std::string_view text);

class EntryMatcher {
public:
    // What a text without patterns selects: every entry for listing,
    // extracting and testing, no entry for removing.
    enum class WhenEmpty { All, None };

    EntryMatcher(std::string_view patterns, WhenEmpty whenEmpty);

    bool matches(std::string_view storedName) const;
    bool matchesEverything() const { return m_all; }
    bool matchesNothing() const { return !m_all && m_patterns.empty(); }

private:
    struct Pattern {
        std::string text;
        bool wholeName;
    };
    std::vector<Pattern> m_patterns;
    bool m_all = false;
};

}  // namespace qb::engine
