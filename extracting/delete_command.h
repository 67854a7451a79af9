#pragma once
// Delete: removes the selected entries after the "Delete files" confirmation.

namespace qb {

class MainWindow;

void deleteEntries(MainWindow& window);

}  // namespace qb
