#pragma once
// Browser Mode: leaves the archive and shows the browser list of the current folder.

namespace qb {

class MainWindow;

// Busy guard; gauge to its percentage style; the current archive path cleared;
// the browser list shown and rebuilt.
void browserMode(MainWindow& window);

}  // namespace qb
