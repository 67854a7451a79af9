#pragma once
// Selection and display commands of the main window's two lists and toolbar.

namespace qb {

class MainWindow;

// Selects every row of the visible list.
void selectAll(MainWindow& window);

// Inverts the selection of the visible list; in the browser its first row keeps its state.
void invertSelection(MainWindow& window);

// The browser list's display style (report or names-only list), whichever view shows.
void showBrowserInReportStyle(MainWindow& window);
void showBrowserInListStyle(MainWindow& window);

// Shows or hides the toolbar to match the "View toolbar" item's check mark.
void applyToolbarVisibility(MainWindow& window);

}  // namespace qb
