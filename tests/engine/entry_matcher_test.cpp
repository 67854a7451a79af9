/*
 * Checks EntryMatcher, which decides from a newline-separated pattern list whether an archive
 * entry name is selected. One table-driven test runs each pattern and name pair through a matcher
 * built with WhenEmpty::All. A second test shows that an empty or blank-only pattern list selects
 * everything or nothing, depending on the WhenEmpty value given at construction.
 */
#include "engine/entry_matcher.h"

#include <gtest/gtest.h>

namespace qb::engine {
namespace {

TEST(EntryMatcher, SelectsEntriesByPattern) {
    // Each row pairs a pattern list with an entry name and the expected selection; patterns in a
    // list may be separated by "\n" or "\r\n".
    const struct {
        const char* patterns;
        const char* name;
        bool selected;
    } cases[] = {
        {"*.*", "a/b/c", true},
        {"*.*", "noext", true},
        {"*", "dir/", true},
        {"*.txt", "notes.txt", true},
        {"*.txt", "deep/down/notes.txt", true},   // no '/': any folder
        {"*.txt", "notes.txt.bak", false},
        {"*.TXT", "notes.txt", false},            // case-sensitive
        {"n?tes.txt", "docs/notes.txt", true},
        {"n?tes.txt", "docs/nootes.txt", false},
        {"notes.txt", "docs/notes.txt", true},
        {"docs", "docs/", true},                   // a folder entry by its own name
        {"docs", "docs/notes.txt", false},
        {"docs/*", "docs/a/b.txt", true},          // with '/': the whole name
        {"docs/*", "other/docs/a.txt", false},
        {"docs/*.*", "docs/README", true},
        {"docs/notes.txt", "docs/notes.txt", true},
        {"docs/notes.txt", "old/docs/notes.txt", false},
        {"b.txt", "win\\path\\b.txt", true},       // '\' separates too
        {"win\\path\\b.txt", "win\\path\\b.txt", true},
        {"a.txt\r\nb.txt", "x/b.txt", true},
        {"a.txt\nb.txt\n", "a.txt", true},
        {"\r\n\r\n", "anything", true},            // only blank lines: every entry
        {"c.txt", "a.txt", false},
        {"*a*b*c*", "xxaxxbxxcxx", true},
        {"*a*b*c*", "xxaxxcxxbxx", false},
    };
    for (const auto& c : cases) {
        // A fresh matcher for each row keeps the rows independent. WhenEmpty::All only matters for
        // the blank-only row, where it makes every entry selected.
        EntryMatcher m(c.patterns, EntryMatcher::WhenEmpty::All);
        // The message shows both strings, so a failing row can be found among the others.
        EXPECT_EQ(m.matches(c.name), c.selected) << "'" << c.patterns << "' vs '" << c.name << "'";
    }
}

TEST(EntryMatcher, EmptySelectionDependsOnTheOperation) {
    EXPECT_TRUE(EntryMatcher("", EntryMatcher::WhenEmpty::All).matches("a"));
    EXPECT_FALSE(EntryMatcher("", EntryMatcher::WhenEmpty::None).matches("a"));
    // Line breaks and spaces alone count as an empty selection, so None still selects nothing
    // here.
    EXPECT_FALSE(EntryMatcher("\r\n  \n", EntryMatcher::WhenEmpty::None).matches("a"));
    // A non-empty list is matched normally whatever WhenEmpty says, and "*.*" selects a name with
    // no dot, as the "noext" row also shows.
    EXPECT_TRUE(EntryMatcher("*.*", EntryMatcher::WhenEmpty::None).matches("a"));
}

}  // namespace
}  // namespace qb::engine
