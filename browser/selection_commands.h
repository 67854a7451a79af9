#pragma once
// Selection and display commands of the window's two lists: the menu items,
// the keypad keys of both lists and the browser's own key table run them.

namespace qb {

class WindowContext;

// Selects every row of the visible list.
void selectAll(WindowContext& window);

// Inverts the selection of the visible list; in the browser its first row keeps its state.
void invertSelection(WindowContext& window);

// The browser list's display style (report or names-only list), whichever view shows.
void showBrowserInReportStyle(WindowContext& window);
void showBrowserInListStyle(WindowContext& window);

}  // namespace qb
