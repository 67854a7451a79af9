#pragma once
// Test: checks the selected entries (all when none is selected) and gives a verdict.
// Repair: writes a repaired copy of an archive the user picks.

namespace qb {

class MainWindow;

void testArchive(MainWindow& window);
void repairArchive(MainWindow& window);

}  // namespace qb
