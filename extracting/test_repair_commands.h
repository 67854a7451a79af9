#pragma once
// Test: checks the selected entries (all when none is selected) and gives a verdict.
// Repair: writes a repaired copy of an archive the user picks.

namespace qb {

class WindowContext;

void testArchive(WindowContext& window);
void repairArchive(WindowContext& window);

}  // namespace qb
