#pragma once
// How the window shows a name it did not choose itself: an entry's name, a
// file's name, a path. Characters that would act instead of being seen are
// written out, so that "invoice<RLO>fdp.exe" cannot pass for "invoiceexe.pdf"
// and a newline cannot split a status line:
//
//   tab, line feed, carriage return      \t  \n  \r
//   other C0 controls (U+0000-U+001F), DEL  \x00 ... \x1F, \x7F (two upper-case hex digits)
//   C1 controls (U+0080-U+009F), the line and paragraph separators
//   (U+2028, U+2029) and the bidirectional controls U+061C, U+200E, U+200F,
//   U+202A-U+202E, U+2066-U+2069        \u{0085}, \u{202E} (four upper-case hex digits)
//
// Everything else, a backslash included, is shown as it is, so an ordinary
// name never changes, and showing an already shown text again changes nothing.
// Only the display is escaped: commands, matching and extraction use the name
// itself. quillbark-zip's text listing follows the same convention.

#include <QString>

namespace qb {

// The text as the window shows it; `text` itself (shared, not copied) when it holds nothing to escape.
QString shownName(const QString& text);

// True for a character shownName writes out.
bool isEscapedInShownName(char16_t c);

}  // namespace qb
