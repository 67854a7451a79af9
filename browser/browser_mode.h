#pragma once
// Browser Mode: leaves the archive and shows the browser list of the current folder.

namespace qb {

class WindowContext;

// Busy guard; gauge to its percentage style; the current archive path cleared;
// the browser list shown and rebuilt.
void browserMode(WindowContext& window);

}  // namespace qb
