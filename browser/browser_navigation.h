#pragma once
// Browser navigation: opening a row, the browser list's keys, changing folder
// through the status bar's drive panel, and creating a folder.

class QKeyEvent;
class QString;

namespace qb {

class WindowContext;

// Enter or double click: the first selected row. A folder is entered, a ZIP
// archive is listed, any other file goes to the desktop's default application.
void openBrowserRow(WindowContext& window);

// The browser list's key table (Esc, keypad + * /, F3, F5, F7). Accepts the
// event when the key is one of them.
void browserKeyPressed(WindowContext& window, QKeyEvent* event);

// The drive panel: pick a folder, make it current and run the show step again.
void changeFolder(WindowContext& window);

// Create Directory: asks for a name and creates the folder in the browsed folder.
void createDirectory(WindowContext& window);

// True for names whose text after the first dot (before the last character) is "ZIP" in any case.
bool isZipRowName(const QString& name);

}  // namespace qb
