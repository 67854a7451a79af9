#pragma once
// Opening and listing archives: the Open archive and Refresh commands, the
// listing sequence every command that shows an archive ends with, and the
// handler that turns each listed entry into a row.

namespace qb::engine {
struct ListingFileArgs;
}

class QString;

namespace qb {

class WindowContext;

// Open archive: busy guard, the Open dialog, then the listing of the chosen file.
void openArchive(WindowContext& window);

// Refresh: lists the current archive again; falls back to the browser view when the
// browser is showing or the archive file is gone.
void refreshArchive(WindowContext& window);

// Makes `path` (absolute) the current archive, empties the archive list, shows
// the archive view and runs the listing sequence on the main engine.
void listArchiveAt(WindowContext& window, const QString& path);

// The listing sequence alone, on the current archive path: FilesToProcess "*.*",
// ZipFilename, ProcessSubfolders true, RequiredFileAttributes 0, ListArchive,
// ProcessSubfolders false. Returns the engine's result.
int runListingSequence(WindowContext& window);

// The main engine's ListingFile handler: appends one row to the archive list.
void onListingFile(WindowContext& window, const engine::ListingFileArgs& entry);

}  // namespace qb
