/*
 * Splits a stored entry name into the slice the Name column shows and picks a list icon for it;
 * ArchiveListModel runs namePartOf first, then hands that slice and the folder flag to
 * entryIconFor when a row is shown.
 */
#include "archive_view/archive_row.h"

#include "widgets/icons.h"

namespace qb {

namespace {
bool isSeparator(char c) { return c == '/' || c == '\\'; }

// `upper` must already be upper case; only ASCII letters are folded, so other UTF-8 bytes compare
// unchanged.
bool equalsIgnoringAsciiCase(std::string_view a, std::string_view upper) {
    if (a.size() != upper.size())
        return false;
    for (size_t i = 0; i < a.size(); ++i) {
        char c = a[i];
        if (c >= 'a' && c <= 'z')
            c = static_cast<char>(c - 'a' + 'A');
        if (c != upper[i])
            return false;
    }
    return true;
}
}  // namespace

// Trailing separators are skipped first: "docs/img/" gives end 8 and start 5, so {5, 3, true} for
// "img"; an empty or all-separator name gives length 0.
NamePart namePartOf(std::string_view stored) {
    size_t end = stored.size();
    while (end > 0 && isSeparator(stored[end - 1]))
        --end;
    size_t start = end;
    while (start > 0 && !isSeparator(stored[start - 1]))
        --start;
    return {static_cast<std::uint32_t>(start), static_cast<std::uint32_t>(end - start), end < stored.size()};
}

int entryIconFor(std::string_view name, bool isFolder) {
    if (isFolder)
        return ListFolder;
    const size_t dot = name.rfind('.');
    if (dot == std::string_view::npos)
        return ListFile;
    const std::string_view ext = name.substr(dot);
    if (equalsIgnoringAsciiCase(ext, ".EXE") || equalsIgnoringAsciiCase(ext, ".BAT") ||
        equalsIgnoringAsciiCase(ext, ".COM"))
        return ListProgram;
    if (equalsIgnoringAsciiCase(ext, ".HTM") || equalsIgnoringAsciiCase(ext, ".HTML"))
        return ListWebPage;
    return ListFile;
}

}  // namespace qb
