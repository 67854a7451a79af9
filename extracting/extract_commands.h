#pragma once
// Extraction of archive entries to a folder the user picks, the desktop, or a
// removable drive.

namespace qb {

class WindowContext;

// "Extract..": the selected entries (all entries when none is selected) to a picked folder.
void extractSelected(WindowContext& window);
// "Extract All": every entry of the archive to a picked folder.
void extractAll(WindowContext& window);
// Pop-up "To Desktop": the selected entries to the desktop folder.
void extractToDesktop(WindowContext& window);
// Pop-up "To FloppyDrive A:": the selected entries to the first mounted removable drive.
void extractToRemovableDrive(WindowContext& window);

}  // namespace qb
