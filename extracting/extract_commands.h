#pragma once
// Extraction of archive entries to a folder the user picks, the desktop, or a
// removable drive.

namespace qb {

class MainWindow;

// "Extract..": the selected entries (all entries when none is selected) to a picked folder.
void extractSelected(MainWindow& window);
// "Extract All": every entry of the archive to a picked folder.
void extractAll(MainWindow& window);
// Pop-up "To Desktop": the selected entries to the desktop folder.
void extractToDesktop(MainWindow& window);
// Pop-up "To FloppyDrive A:": the selected entries to the first mounted removable drive.
void extractToRemovableDrive(MainWindow& window);

}  // namespace qb
